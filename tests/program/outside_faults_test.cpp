// Faults from outside the program: files that are no files, outputs that cannot be written, tapes
// without end. Each ends in its status and one clear line on standard error, and nothing hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Command;
using testing_support::Output;
using testing_support::runCommand;

// Three answers, Enter at the title; player 1's engine starts and nothing ends the play.
const std::string TO_PLAY = "line 2\nline 0\nline 0\nline\n@1 down E\n";
// A whole game: Esc in frame 40, then (E)nough.
const std::string WHOLE_GAME = TO_PLAY + "@40 down Esc\npress E\n";

// A folder of the game's files as links to the built ones, with `name` replaced by what `make`
// puts there.
struct Folder {
    fs::path path;
    // Pass both arguments or neither: once a file matches `name`, `make` is called without a check
    // for null. With neither, all twenty files from a to t are links.
    explicit Folder(const char* name = nullptr, void (*make)(const fs::path&) = nullptr)
    {
        // mkdtemp writes the folder's final name over the X's, so it needs an array it may change,
        // not a string literal.
        char dir[] = "/tmp/zephyra-faults-XXXXXX";
        path = mkdtemp(dir);
        for (char c = 'a'; c <= 't'; ++c) {
            const fs::path file = path / std::string(1, c);
            if (name && file.filename() == name)
                make(file);
            else
                fs::create_symlink(fs::path(ZEPHYRA_DATA_DIR) / std::string(1, c), file);
        }
    }
    // remove_all deletes the links themselves and does not follow them, so the built sprite files
    // stay. The tape written into the folder goes with it.
    ~Folder() { fs::remove_all(path); }
};

// Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a runner
// that simply opened the file would hang.
void makeFifo(const fs::path& p) { mkfifo(p.c_str(), 0644); }
// The FIFO stands beside the link, as "a.fifo" for "a". Looking only at the directory entry would
// show a link, like the good files; what it leads to has to be looked at.
void makeLinkToFifo(const fs::path& p)
{
    mkfifo((p.string() + ".fifo").c_str(), 0644);
    fs::create_symlink(p.string() + ".fifo", p);
}
// /dev/zero has no end, so reading it until end of file would never finish.
void makeLinkToDevice(const fs::path& p) { fs::create_symlink("/dev/zero", p); }

// A folder nobody may create files in, the superuser included (sysfs refuses new files).
std::string unwritableFolder()
{
    // Made once, at the first call, and the same folder is handed out after that.
    static const std::string folder = [] {
        // Permission bits do not stop the superuser, so mode 0555 below serves only for ordinary
        // users.
        if (geteuid() == 0)
            return std::string("/sys");
        char dir[] = "/tmp/zephyra-readonly-XXXXXX";
        const std::string d = mkdtemp(dir);
        chmod(d.c_str(), 0555);
        return d;
    }();
    return folder;
}

TEST(OutsideFaults, EachEndsInItsStatusAndOneLine)
{
    struct Case {
        const char* name;
        const char* replaced;               // a sprite file put in place by `make`, or nullptr
        void (*make)(const fs::path&);
        std::string tape;
        // These follow the test's own --tape, so the case that names /dev/zero gives the option
        // twice and expects the later one to count.
        std::vector<std::string> args;
        Output output;
        // 5 is for a sprite file that is no ordinary file, 2 for an output that cannot be written
        // or a tape beyond its size limits, 90 for a run that stopped early or met a bad tape
        // step. When a stopped run also loses its output, 90 stays.
        int status;
        std::string says;                   // the last line on standard error holds it
    };
    const std::string noFolder = unwritableFolder();
    // The sizes are chosen to reach one limit each. (64 << 20) + 1 newlines are one byte over 64
    // MiB, yet no line comes near 4096 bytes. The line of 4000 x's is below 4096, so it gets as
    // far as being read as a step, and the message quotes just its first 60 characters. The two
    // cases with the unwritable folder stop at the colon, since the system's reason can differ
    // between /sys and a read-only folder.
    const Case cases[] = {
        {"a FIFO as a sprite file", "c", makeFifo, WHOLE_GAME, {}, Output::File, 5,
         "Runtime error 005 at sprite file \"c\"."},
        {"a link to a FIFO", "a", makeLinkToFifo, WHOLE_GAME, {}, Output::File, 5,
         "Runtime error 005 at sprite file \"a\"."},
        {"a link to a device", "t", makeLinkToDevice, WHOLE_GAME, {}, Output::File, 5,
         "Runtime error 005 at sprite file \"t\"."},
        {"standard output on a full disk", nullptr, nullptr, WHOLE_GAME, {}, Output::Full, 2,
         "zephyra-headless: cannot write to standard output: No space left on device"},
        {"standard output closed", nullptr, nullptr, WHOLE_GAME, {}, Output::Closed, 2,
         "zephyra-headless: cannot write to standard output: it is closed"},
        {"a pipe nobody reads", nullptr, nullptr, WHOLE_GAME, {}, Output::BrokenPipe, 2,
         "zephyra-headless: cannot write to standard output: Broken pipe"},
        {"a stopped tape keeps its status", nullptr, nullptr, TO_PLAY, {"--max-frames", "3"}, Output::Full, 90,
         "zephyra-headless: cannot write to standard output: No space left on device"},
        {"a trace on a full disk", nullptr, nullptr, WHOLE_GAME, {"--trace", "/dev/full"}, Output::File, 2,
         "zephyra-headless: cannot write the trace /dev/full: No space left on device"},
        {"a lost trace in a stopped run", nullptr, nullptr, TO_PLAY, {"--trace", "/dev/full", "--max-frames", "1"},
         Output::File, 90, "zephyra-headless: cannot write the trace /dev/full: No space left on device"},
        {"a shot on a full disk", nullptr, nullptr, WHOLE_GAME, {"--shot", "1:3:/dev/full"}, Output::File, 2,
         "zephyra-headless: cannot write /dev/full: No space left on device"},
        {"a final shot of a stopped run", nullptr, nullptr, TO_PLAY, {"--final-shot", "/dev/full", "--max-frames", "1"},
         Output::File, 90, "zephyra-headless: cannot write /dev/full: No space left on device"},
        {"a trace in a folder nobody may write", nullptr, nullptr, WHOLE_GAME, {"--trace", noFolder + "/t.json"},
         Output::File, 2, "zephyra-headless: cannot create the trace " + noFolder + "/t.json: "},
        {"a final shot in a folder nobody may write", nullptr, nullptr, WHOLE_GAME,
         {"--final-shot", noFolder + "/end.png"}, Output::File, 2,
         "zephyra-headless: cannot create " + noFolder + "/end.png: "},
        {"an endless tape", nullptr, nullptr, "", {"--tape", "/dev/zero"}, Output::File, 2,
         "zephyra-headless: tape line 1 of /dev/zero is longer than 4096 bytes, the most a tape line may hold"},
        {"a tape too big", nullptr, nullptr, std::string((64 << 20) + 1, '\n'), {}, Output::File, 2,
         "is longer than 64 MiB, the most a tape may hold"},
        {"escapes in a tape line", nullptr, nullptr, "line 2\npress \x1b]0;owned\x07\n", {}, Output::File, 90,
         "zephyra-headless: tape line 2: unknown key '\\x1B]0;owned\\x07'"},
        {"a long tape line", nullptr, nullptr, std::string(4000, 'x') + "\n", {}, Output::File, 90,
         "zephyra-headless: tape line 1: unknown step '" + std::string(60, 'x') + "'... (down, up"},
        {"a path with escapes", nullptr, nullptr, WHOLE_GAME, {"--trace", "/nonexistent/\x1b[2J"}, Output::File, 2,
         "zephyra-headless: cannot create the trace /nonexistent/\\x1B[2J: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(c.replaced, c.make);
        // The name cannot clash with the sprite files, which have one letter each.
        const fs::path tape = folder.path / "tape";
        {
            std::FILE* f = std::fopen(tape.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(c.tape.data(), 1, c.tape.size(), f);
            // Closing writes out what is still buffered; the runner must find the whole tape when
            // it starts.
            std::fclose(f);
        }
        Command command;
        command.arguments = {ZEPHYRA_HEADLESS_PATH, "--tape", tape.string()};
        command.arguments.insert(command.arguments.end(), c.args.begin(), c.args.end());
        command.output = c.output;
        // The runner reads its sprites from the current folder when that holds any, so starting it
        // here is what makes it meet the replaced file.
        command.directory = folder.path.string();
        const auto r = runCommand(command);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The checks below need at least one character: back() is undefined on an empty string.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        // The search starts before the final newline, so it finds the one that ends the line
        // before. For "ab\ncd\n" it starts at 4 and finds 2, and the last line is "cd\n". With a
        // single line nothing is found and the text is taken from 0.
        const std::size_t lastStart = r.err.rfind('\n', r.err.size() - 2);
        const std::string last = r.err.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
        EXPECT_NE(last.find(c.says), std::string::npos) << r.err;
        EXPECT_LT(last.size(), 200u) << "a readable length";
        // All of standard error is checked, not just its last line. Bytes from 0x80 up fail
        // whether char is signed or not: they are either negative or above the limit.
        for (char ch : r.err)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "a raw byte on standard error: " << int(ch);
    }
}

}  // namespace
