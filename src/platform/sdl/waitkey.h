// The window's one "wait until a key", for every screen that stays until the player has read it:
// a run-time error's report, the end of a replay, the host gone, the final screen of an evening.
#pragma once

#include "platform/sdl/window.h"

namespace sdlhost {

enum class KeyWait { Key, Closed };

// Keeps the screen shown until a fresh key press (not a key's repeat) or a controller's button,
// `grace` after the wait began, or until the window is closed. Keys typed before the wait are no
// answer; the fullscreen keys toggle fullscreen, and a new size or an exposure is answered meanwhile.
KeyWait waitForKey(Clock::duration grace = Clock::duration::zero());

}  // namespace sdlhost
