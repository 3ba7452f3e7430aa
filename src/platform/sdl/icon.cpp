// The window's icon: the pixels the build drew from data/icons/zephyra.svg.
#include "platform/sdl/icon.h"

#include <cstdint>

#ifdef ZEPHYRA_ICON
#include "window_icon.inc"  // ICON_SIZE, and ICON_PIXELS: red, green, blue, alpha per pixel, rows top down
#endif

namespace sdlhost {

void setWindowIcon(SDL_Window* window)
{
#ifdef ZEPHYRA_ICON
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(ICON_PIXELS), ICON_SIZE, ICON_SIZE,
                                                           32, ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return;  // a window without its icon is still the game
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
#else
    (void)window;
#endif
}

}  // namespace sdlhost
