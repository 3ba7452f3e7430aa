// What the window host's files share: the start and end of the host, and the event pump.
#pragma once

#include <SDL.h>

namespace sdlhost {

void startHost();  // before the game starts: keys forgotten, frame-rate report read from the environment
void stopHost();   // after the game ended: the last frame-rate figure, if asked for

// One SDL event at a pump point; throws platform::ProgramExit{0, false} when the window closes.
void handleEvent(const SDL_Event& event);
void pollEvents();

}  // namespace sdlhost
