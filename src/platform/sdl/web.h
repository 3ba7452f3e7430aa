// The window host's branch for the browser: the waits that give the page its turn, and fullscreen
// through the page. Only the browser build has these (web.cpp).
#pragma once

#ifdef __EMSCRIPTEN__
#include "platform/sdl/window.h"

namespace sdlhost {

// The frame's delay, from `start` until `deadline`, with the browser's turns in between; a delay of
// none gives it a turn once a millisecond, so that the page keeps drawing and taking keys.
void webDelay(Clock::time_point start, Clock::time_point deadline);
// A blocking read's wait: until input arrives or the next refresh is due.
void webWait();
// Puts these rectangles of the window surface's pixels (its own format, bytes R, G, B and the
// opacity) on the page's canvas, and nothing else of them.
void webShow(const void* pixels, int pitchBytes, int width, int height, const int* rects, int count);
// Asks the page to put its picture in fullscreen or take it out.
void webToggleFullscreen();
// Tells the page that the program ended with this status, so that it can offer another game.
void webEnded(int status);

}  // namespace sdlhost
#endif
