// The game's window: its creation, the picture of the emulated screen shown 4:3 and letterboxed,
// the refresh at most once per display refresh, fullscreen and the pointer.
#pragma once

#include <cstdint>
#include <string>

namespace sdlhost {

// Opens the window at the largest whole multiple of 320 x 240 that fits the desktop. On failure
// returns false with SDL's reason in `error`.
bool openWindow(std::string& error);
void closeWindow();

// Draws the emulated screen when a display refresh has passed since the last one, or when the
// window asked for it (exposed, resized). Never waits for the display. A caller with only
// `ticksLeft` performance-counter ticks to spare gets no refresh that is likely to take longer,
// unless one was missed already.
void refreshIfDue(uint64_t ticksLeft = UINT64_MAX);
// Milliseconds until refreshIfDue has work, for the waits in between (at least 1).
int millisecondsToNextRefresh();
void requestRefresh();
// The renderer lost its textures (a graphics device reset): make them anew at the next refresh.
void rendererReset();

void toggleFullscreen();
// The pointer is hidden while it is over the picture and shown over the bars around it.
void pointerMoved(int x, int y);

}  // namespace sdlhost
