// What the X11 desktop tells the window beyond SDL: whether a window manager runs, and placing
// the window in one step where none does.
#pragma once

#include <SDL.h>

namespace sdlhost {

// True when the window is on X11 and no window manager runs there: nobody would answer SDL's
// fullscreen request, which waits for an answer.
bool bareX11(SDL_Window* window);

// Moves and sizes the window at once (only for a bare X server) and lets SDL see its new size
// before this returns.
void placeWindow(SDL_Window* window, int x, int y, int width, int height);

// Before the window is first shown: the X server fills it with black wherever nothing was drawn
// yet (instead of leaving what was behind it). True when it does (on X11).
bool blackBackground(SDL_Window* window);

// Called once before SDL's video starts. SDL wakes its waits by a message to the window sent on a
// second connection; one still in flight when the window goes at the end comes back as an error
// when SDL closes that connection, and must not end the program with status 1. SDL keeps the
// handler found at its start and puts it back before it closes, so it must be there first.
void ignoreMessagesToGoneWindows();

// Called once the display is open: when the X server goes away (it died, or the session ended),
// `atEnd` completes what the program writes (the recording, the trace, standard output), then
// one line says so and the program ends with status 1, instead of Xlib's words and its exit.
void endWhenTheDisplayGoes(void (*atEnd)());

}  // namespace sdlhost
