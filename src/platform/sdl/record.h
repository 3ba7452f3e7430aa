// Recording a window run through the stream's recorder: the tape of every delivery and the
// per-frame trace, in the runner's formats so that it replays them exactly.
#pragma once

#include <string>

namespace sdlhost::record {

// Opens the files asked for (an empty path: none). A file that cannot be made is reported on
// standard error and left out; the game goes on.
void start(const std::string& tapePath, const std::string& tracePath);
// Writes what is pending and closes the files. Safe to call more than once.
void finish();

// The end of every frame: its trace line.
void frameEnded();

}  // namespace sdlhost::record
