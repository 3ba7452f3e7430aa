// The per-frame trace: one JSON object a line with the state of the world after a frame, the same
// from both hosts so that two runs can be compared byte for byte.
#pragma once

#include <cstdio>

namespace platform {

// Writes the line for frame `frame` of game `game` (both from 1) to `f`; false if `f` has an error.
bool writeTraceLine(std::FILE* f, int game, long frame);

}  // namespace platform
