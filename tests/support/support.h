// Helpers shared by the tests: a clean machine and game, and running the headless program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Every subsystem back to its program-start state.
void resetAll();

struct RunResult {
    int status = -1;
    std::string out, err;
};
// Runs a program (arguments[0] is its path) with `input` on standard input and standard output
// as asked, in the directory of the built sprite files unless `directory` is given.
enum class Output {
    File,        // read back into RunResult::out
    Full,        // /dev/full: every write fails
    Closed,      // no standard output at all
    BrokenPipe,  // a pipe nobody reads, with SIGPIPE ignored
};
struct Command {
    std::vector<std::string> arguments;
    std::string input;
    Output output = Output::File;
    std::string directory;
};
RunResult runCommand(const Command& command);

// Runs zephyra-headless with --tape naming a file that holds `tape`, then the extra arguments, in
// the directory of the built sprite files unless `directory` is given.
RunResult runHeadless(const std::string& tape, const std::vector<std::string>& arguments = {},
                      const std::string& directory = "");

// Runs a tape with --trace and returns the trace's lines (one JSON object a frame) as well.
struct TracedRun {
    RunResult run;
    std::vector<std::string> frames;
};
TracedRun runTraced(const std::string& tape, const std::vector<std::string>& arguments = {});

// Small readers for trace lines. jsonNumber finds "key": value at the top level of `object`
// (true/false read as 1/0; a quoted one-letter string gives its character code).
double jsonNumber(const std::string& object, const std::string& key);
// The text of element `index` (0-based) of the array under `key`.
std::string jsonElement(const std::string& object, const std::string& key, int index);
// Plane p (1..8) of a trace line.
std::string tracePlane(const std::string& frame, int p);
// The trace line of game g, frame f; empty when there is none.
std::string traceFrame(const std::vector<std::string>& frames, int game, int frame);

// Every game's screen text rows as the text screen shows them (for in-process tests).
std::string textRow(int row);

// A UDP port on 127.0.0.1 for a test's network game, free when it is given. It lies below the
// system's range of ephemeral ports, so that no socket the system binds for a client (another
// test's joiner) takes it between this look and the game's own bind, and each test process looks
// in a block of its own, so that tests run side by side do not pick the same one.
uint16_t gamePort();

}  // namespace testing_support
