// The window's icon.
#pragma once

#include <SDL.h>

namespace sdlhost {

// Gives the window the game's icon (data/icons/zephyra.svg, drawn into pixels at build time).
void setWindowIcon(SDL_Window* window);

}  // namespace sdlhost
