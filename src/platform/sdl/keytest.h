// The key test: the window's own screen, outside the game, showing which keys the keyboard and the
// controllers report held.
#pragma once

namespace sdlhost {

// Runs the key test in the open window until Esc has been pressed three times in a row or the
// window is closed; returns the exit status (0).
int runKeyTest();

}  // namespace sdlhost
