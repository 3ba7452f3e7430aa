// What the fuzz targets share: a quiet program run from tape text, and checks of messages.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// Once per process, at the first run: into the folder of the sprite files (so give a target
// absolute paths for its corpus and findings), standard output to /dev/null.
void setUp();
// Runs the whole program on tape text, with at most `maxFrames` frames of a play after its last
// step. Returns the exit status; -1 for a tape that does not parse or one whose frame steps reach
// past `lastFrame` (a legal but long run, not worth the fuzzer's time).
int runTape(const std::string& tape, long maxFrames = 50, long lastFrame = 1000);
// A message fit for standard error: one line, printable ASCII, of a readable length; aborts
// (a finding) otherwise.
void checkMessage(std::string_view message);
// Aborts with a line on standard error: the fuzzer keeps the input that led here.
[[noreturn]] void finding(const std::string& what);

}  // namespace fuzz
