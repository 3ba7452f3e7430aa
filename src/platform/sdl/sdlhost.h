// What the window host's files share: the start and end of the host, and the event pump.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/sdl/window.h"

namespace sdlhost {

void startHost();  // before the game starts: keys forgotten, frame-rate report read from the environment
void stopHost();   // after the game ended: the last frame-rate figure, if asked for

// One SDL event at a pump point; throws platform::ProgramExit{0, false} when the window closes.
void handleEvent(const SDL_Event& event);
// The keyboard's, the controllers' and the typed answers' bytes at a pump point: through the
// window's filters and the key flow to the stream's decider; nothing during a replay.
void offer(const uint8_t* bytes, int count);
void pollEvents();
// Waits for one event until `until` (Clock::time_point::max(): for ever); true if one came.
bool waitEvent(SDL_Event& event, Clock::time_point until);

}  // namespace sdlhost
