// What the window host's files share: the start and end of the host, the way of its sources to the
// stream, and the event pump (events.h).
#pragma once

#include <cstdint>

#include "platform/sdl/events.h"
#include "platform/sdl/window.h"

namespace sdlhost {

void startHost();  // before the game starts: keys forgotten, frame-rate report read from the environment
void stopHost();   // after the game ended: the last frame-rate figure, if asked for

// The keyboard's, the controllers' and the typed answers' bytes at a pump point: through the
// window's filters and the key flow to the stream's decider; nothing during a replay.
void offer(const uint8_t* bytes, int count);

}  // namespace sdlhost
