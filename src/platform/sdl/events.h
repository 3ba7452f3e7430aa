// The window's one event pump: every SDL event is read through nextEvent, and at a pump point
// handleEvent dispatches it (keys through the window's key translation and the key flow's filters
// to the stream, controllers, the window's size and exposure, its notes, a replay's own keys).
#pragma once

#include <SDL.h>

#include "platform/sdl/window.h"

namespace sdlhost {

// The one read of the event queue: waits up to waitMs for an event (-1: for ever, 0: only one
// already queued). True when `event` holds one.
bool nextEvent(SDL_Event& event, int waitMs);
// The same until `until` (Clock::time_point::max(): for ever).
bool waitEvent(SDL_Event& event, Clock::time_point until);
// One event at a pump point; closing the window ends the program at once (platform::ProgramExit),
// in any state.
void handleEvent(const SDL_Event& event);
// Every event queued now, each to handleEvent; true if there was one.
bool pollEvents();
// Between file calls: whether the window is being closed, without taking any event from the queue
// (keys wait there for the next pump point, where they always reach the game).
bool closeAsked();
// Keys typed before a screen that waits for one are no answer to it.
void dropKeyEvents();

// The window closed, a quit asked for, Ctrl+C: the program ends at once, a replay too.
[[noreturn]] void quitNow();

}  // namespace sdlhost
