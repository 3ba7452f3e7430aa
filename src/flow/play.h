// The play of one game: the setup of the world tables and the loop of frames.
#pragma once

#include <cstdint>

namespace flow {

extern uint16_t eliminatedCount;

void setupGame();
// One frame, phases 1 to 16; returns true when the end test says the play is over.
bool runFrame();
// The end test: Esc down, or at most one player left. It only reads.
bool playOver();
void playGame();

}  // namespace flow
