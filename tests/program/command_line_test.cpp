// Both programs' command lines: help, version, unknown options and an output that cannot be
// written behave alike in the window and the runner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

using testing_support::Command;
using testing_support::Output;
using testing_support::runCommand;

// Starts the built programs as child processes and judges them by exit status and by what they
// print. The rows are written once and run for each program in the list, with the name or the tape
// option filled in per program. The second test builds a small directory with several paths to one
// tape and checks after each refusal that the tape is unchanged. Its rows share that directory, so
// a refused run must leave nothing behind that alters a later row.
struct Program {
    std::string name, path;
};

std::vector<Program> programs()
{
    std::vector<Program> list = {{"zephyra-headless", ZEPHYRA_HEADLESS_PATH}};
#ifdef ZEPHYRA_WINDOW_PATH
    // Added when the build supplies the window program's path. Without it the rows meant for
    // "zephyra" alone are skipped.
    list.push_back({"zephyra", ZEPHYRA_WINDOW_PATH});
#endif
    return list;
}

TEST(CommandLine, BothProgramsAnswerAlike)
{
    struct Case {
        std::vector<std::string> args;
        Output output;
        int status;
        // An empty text matches any beginning, so such a row does not restrict standard output.
        // Standard error differs: an empty text there is checked again below as "nothing at all".
        std::string outStart;  // standard output begins with it ("NAME" stands for the program)
        std::string err;       // standard error begins with it
    };
    // "--version --bogus" succeeds because the version is answered before the second option is
    // judged. The last three rows give otherwise good options an output that fails, which turns
    // status 0 into 2.
    const Case cases[] = {
        {{"--help"}, Output::File, 0, "usage: NAME ", ""},
        {{"-h"}, Output::File, 0, "usage: NAME ", ""},
        {{"--version", "--bogus"}, Output::File, 0, "NAME " ZEPHYRA_VERSION "\n", ""},
        {{"--bogus"}, Output::File, 2, "", "NAME: unknown option '--bogus'\nusage: NAME "},
        {{"-"}, Output::File, 2, "", "NAME: unknown option '-'\nusage: NAME "},
        {{"--\x1b[2J"}, Output::File, 2, "", "NAME: unknown option '--\\x1B[2J'\n"},
        {{"--help"}, Output::Full, 2, "", "NAME: cannot write to standard output: No space left on device\n"},
        {{"--version"}, Output::Closed, 2, "", "NAME: cannot write to standard output: it is closed\n"},
        {{"-h"}, Output::BrokenPipe, 2, "", "NAME: cannot write to standard output: Broken pipe\n"},
    };
    auto named = [](std::string text, const std::string& name) {
        // The search restarts at the beginning after each replacement, so it ends because no
        // program name contains "NAME" itself.
        for (std::size_t at; (at = text.find("NAME")) != std::string::npos;)
            text.replace(at, 4, name);
        return text;
    };
    for (const Program& program : programs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(program.name + " " + c.args[0]);
            Command command;
            command.arguments = {program.path};
            command.arguments.insert(command.arguments.end(), c.args.begin(), c.args.end());
            command.output = c.output;
            const auto r = runCommand(command);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.out.rfind(named(c.outStart, program.name), 0), 0u) << r.out;
            EXPECT_EQ(r.err.rfind(named(c.err, program.name), 0), 0u) << r.err;
            if (c.err.empty()) {
                EXPECT_EQ(r.err, "");
            } else if (c.output != Output::File) {  // the write fault is the one line, no usage after it
                EXPECT_EQ(r.err, named(c.err, program.name));
            }
        }
    }
}

// An output that is the tape, the replay or another output, by any path to it, is refused before
// any file is opened: status 2, both options named, the tape as it was.
TEST(CommandLine, NoOutputIsTheSameFileAsAnInputOrAnotherOutput)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zephyra-same-" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same number would make the link calls below
    // throw, as their names would already exist.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    const std::string tapeText = "line 2\nline 0\nline 0\nline\n@3 down Esc\npress E\n";
    const std::string tape = (dir / "g.tape").string();
    std::ofstream(tape) << tapeText;
    // A hard link is a second name for the same file, and resolving the path does not reveal that;
    // the symbolic link does resolve to the tape. The two rows therefore test different ways of
    // being the same file.
    fs::create_hard_link(tape, dir / "hard.tape");
    fs::create_symlink(tape, dir / "soft.tape");
    const std::string d = dir.string();
    struct Case {
        const char* program;  // "zephyra-headless", "zephyra" or "both": --tape or --replay comes first
        std::vector<std::string> args;
        std::string says;  // "" for a run that is not refused
        bool withTape = true;
    };
    // The files x and a.png do not exist when their rows run, so two spellings such as "x" and
    // "sub/../x" must be matched without a file to look at. /dev/null may be named twice, as the
    // row with no message shows.
    const Case cases[] = {
        {"both", {"--trace", tape}, "--trace '" + tape + "' is the same file as "},
        {"both", {"--trace", d + "/hard.tape"}, "is the same file as"},
        {"both", {"--trace", d + "/soft.tape"}, "is the same file as"},
        {"both", {"--trace", d + "/sub/../g.tape"}, "is the same file as"},
        {"zephyra", {"--record", d + "/x", "--trace", d + "/sub/../x"}, "--trace '" + d + "/sub/../x' is the same file as --record", false},
        {"zephyra-headless", {"--final-shot", tape}, "--final-shot '" + tape + "' is the same file as --tape"},
        {"zephyra-headless", {"--shot", "1:2:" + d + "/hard.tape"}, "--shot '" + d + "/hard.tape' is the same file as --tape"},
        {"zephyra-headless", {"--shot", "1:1:" + d + "/a.png", "--shot", "1:2:" + d + "/sub/../a.png"},
         "--shot '" + d + "/sub/../a.png' is the same file as --shot '" + d + "/a.png'; the two outputs"},
        {"zephyra-headless", {"--host", "1", "--record", d + "/x", "--trace", d + "/./x"},
         "--record '" + d + "/x' is the same file as --trace '" + d + "/./x'"},
        {"zephyra-headless", {"--trace", "/dev/null", "--final-shot", "/dev/null"}, ""},
        {"zephyra-headless", {"--trace", d + "/t.json", "--final-shot", d + "/t.png"}, ""},
    };
    for (const Program& program : programs()) {
        for (const Case& c : cases) {
            // The std::string makes this compare the text; two char pointers would be compared by
            // address.
            if (c.program != std::string("both") && c.program != program.name)
                continue;
            const bool window = program.name == "zephyra";
            SCOPED_TRACE(program.name + " " + c.args[0] + " " + c.args[1]);
            Command command;
            command.arguments = {program.path};
            // The tape option goes in front of the row's own arguments, and the window takes it as
            // --replay.
            if (c.withTape)
                command.arguments.insert(command.arguments.end(), {window ? "--replay" : "--tape", tape});
            command.arguments.insert(command.arguments.end(), c.args.begin(), c.args.end());
            const auto r = runCommand(command);
            if (c.says.empty()) {
                // An accepted row plays the tape to its end, so the tape has to be a complete run
                // that finishes with status 0.
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            // Read again after each refusal: opening the tape as an output would have emptied it,
            // even if nothing was written.
            std::ifstream in(tape);
            std::stringstream now;
            now << in.rdbuf();
            EXPECT_EQ(now.str(), tapeText) << "the tape was touched";
        }
    }
    // The runner's tape from standard input is the file it was redirected from.
    Command command;
    // The shell takes the program as $0 and the tape as $1, so the paths need no quoting of their
    // own. exec puts the program in the shell's place, and the status is then its own.
    command.arguments = {"/bin/sh", "-c", "exec \"$0\" --tape - --trace \"$1\" < \"$1\"", ZEPHYRA_HEADLESS_PATH, tape};
    const auto r = runCommand(command);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--trace '" + tape + "' is the same file as --tape - (standard input)"), std::string::npos)
        << r.err;
    // After a failure the directory stays, so its files can be looked at.
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

}  // namespace
