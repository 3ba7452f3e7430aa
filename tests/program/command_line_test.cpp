// Both programs' command lines: help, version, unknown options and an output that cannot be
// written behave alike in the window and the runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace {

using testing_support::Command;
using testing_support::Output;
using testing_support::runCommand;

struct Program {
    std::string name, path;
};

std::vector<Program> programs()
{
    std::vector<Program> list = {{"zephyra-headless", ZEPHYRA_HEADLESS_PATH}};
#ifdef ZEPHYRA_WINDOW_PATH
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
        std::string outStart;  // standard output begins with it ("NAME" stands for the program)
        std::string err;       // standard error begins with it
    };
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

}  // namespace
