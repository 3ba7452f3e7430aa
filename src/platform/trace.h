// The per-frame trace: one JSON object a line with the state of the world after a frame, the same
// from both hosts so that two runs can be compared byte for byte.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Writes the line for frame `frame` of game `game` (both from 1) to `f`; false if `f` has an error.
bool writeTraceLine(std::FILE* f, int game, long frame);
// The same line as text, "" if it could not be made (the network game's digests hash it).
std::string traceLineText(int game, long frame);

}  // namespace platform
