// The headless host: runs the game against a tape of key events on a virtual clock, and writes
// the console text, an optional per-frame trace and screenshots.
#pragma once

#include <string>
#include <vector>

namespace headless {

struct Shot {
    int game, frame;
    std::string path;
};

struct Options {
    std::string tapePath;        // a file, or "-" for standard input
    std::string tracePath;       // empty: no trace
    std::vector<Shot> shots;
    std::string finalShotPath;   // empty: none
    long maxFrames = 100000;     // frames run after the tape is used up during play
};

// Parses the command line; on an error prints the reason and usage and returns false.
bool parseArguments(int argc, char** argv, Options& options, int& exitStatus);
// Reads and checks the tape; an unknown word or key prints the line and returns false.
bool loadTape(const std::string& text, std::string& error);
void setOptions(const Options& options);
// Runs the whole program under these options and returns its exit status.
int runProgram();

// Virtual clock in milliseconds since the run began.
unsigned long long virtualMilliseconds();

}  // namespace headless
