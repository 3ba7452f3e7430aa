// The game's window: its creation and icon, the picture of the emulated screen shown 4:3 and
// sharp at any size, presented at most once per display refresh, fullscreen and the pointer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/sdl/scaler.h"
#include "platform/video.h"

namespace sdlhost {

using Clock = std::chrono::steady_clock;

struct WindowOptions {
    int scale = 0;  // the starting size in multiples of 320 x 240; 0: the largest that fits the desktop
    bool fullscreen = false;
    bool wholeMultiples = false;  // each emulated pixel an even block, instead of the sharp 4:3 scale
};

// Opens the window. The picture goes through SDL's window surface, or through a renderer when
// ZEPHYRA_RENDER=gpu (or when the surface cannot be had). On failure returns false with the
// reason in `error`.
bool openWindow(const WindowOptions& options, std::string& error);
void closeWindow();

// Shows the emulated screen if it changed: at once when the last present is at least one display
// refresh old, else the present is held back to wakeTime(). A caller inside a delay passes its
// deadline: a present that would overrun it waits for the next pump point (unless a whole display
// refresh has been missed). A caller that has just read the clock passes the time. Never waits.
void refresh(Clock::time_point by = Clock::time_point::max(), Clock::time_point now = Clock::now());
// When refresh(by) has work next: a held-back present, or the text cursor's next blink.
// Clock::time_point::max() when only a change of the screen can give it some.
Clock::time_point wakeTime(Clock::time_point by = Clock::time_point::max());

// For loops that wait on their own: the milliseconds until refresh() has work, 1 at least and
// 100 at most (such a loop looks again then), and refresh() under its older name.
int millisecondsToNextRefresh();
inline void refreshIfDue() { refresh(); }

// The window's pixels were lost (exposed, a renderer reset): drawn anew at the next refresh.
void requestRefresh();
// Shows `own` (kept alive by the caller) instead of the emulated screen, until called with
// nullptr: the key test's screen. A change to it shows at the next refresh().
void showOwnPicture(const platform::ScreenPicture* own);
// The window has a new size: laid out for it and shown at once.
void windowResized();
// The renderer lost its textures (a graphics device reset): made anew at the next refresh.
void rendererReset();

// `then` runs once, right after the first picture went to the window (or the first try at one):
// for what the first picture need not wait for.
void afterFirstPicture(void (*then)());

// Output pixels (as the window's surface counts them; see pictureRect()) converted again from the
// picture and sent at the next present, which comes within a display refresh: for what the host
// draws over the converted picture. (What is drawn into the picture handed to the present needs
// nothing: its changed rows and columns are found by comparison.)
void markDirty(const Rect& box);
// Where the picture lies in the output just now.
Rect pictureRect();

void toggleFullscreen();
// The window's title; setting the one it has already costs nothing.
void setTitle(const std::string& title);
// The pointer is hidden while it is over the picture and shown over the bars around it.
void pointerMoved(int x, int y);

}  // namespace sdlhost
