// The headless host: runs the game against a tape of key events on a virtual clock, and writes
// the console text, an optional per-frame trace and screenshots.
#pragma once

#include <string>
#include <vector>

namespace headless {

// The status of a run that a fault of the runner itself ended (out of memory, a broken invariant).
constexpr int INTERNAL_ERROR = 70;

struct Shot {
    int game, frame;
    std::string path;
    bool taken = false;  // set when the frame ended and the picture was written (or failed, and said so)
};

struct Options {
    std::string tapePath;        // a file, or "-" for standard input
    std::string tracePath;       // empty: no trace
    std::vector<Shot> shots;
    std::string finalShotPath;   // empty: none
    long maxFrames = 100000;     // frames run after the tape is used up during play
};

// Parses the command line and loads the tape it names. Returns false when the program is to end
// at once with exitStatus: 0 after --help, 2 for a bad option or an unreadable tape (reason and
// usage on standard error), 90 for a tape with a bad line (the line named on standard error).
bool parseArguments(int argc, char** argv, Options& options, int& exitStatus);
// Reads and loads the tape file ("-" for standard input); false with the reason on standard error
// and exitStatus 2 for a tape that cannot be read, 90 for a tape with a bad line.
bool loadTapeFile(const std::string& path, int& exitStatus);
// Checks and loads tape text, and rewinds the runner to the start of a run; a bad line gives false
// and an error naming its line ("tape line N: ...").
bool loadTape(const std::string& text, std::string& error);
void setOptions(const Options& options);
// Runs the whole program under these options and returns its exit status.
int runProgram();

// Virtual clock in milliseconds since the run began.
unsigned long long virtualMilliseconds();

}  // namespace headless
