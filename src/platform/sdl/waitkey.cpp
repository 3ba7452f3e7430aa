// The one "wait until a key": one rule for every screen the player must read before it goes.
#include "platform/sdl/waitkey.h"

#include <SDL.h>

#include "platform/sdl/sdlhost.h"

namespace sdlhost {

KeyWait waitForKey(Clock::duration grace)
{
    const Clock::time_point shown = Clock::now();
    requestRefresh();
    dropKeyEvents();  // keys typed before the screen came are not an answer
    for (;;) {
        refresh();
        SDL_Event event;
        if (!waitEvent(event, wakeTime()))
            continue;
        switch (event.type) {
        case SDL_QUIT:
            return KeyWait::Closed;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                return KeyWait::Closed;
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                windowResized();
            else
                requestRefresh();
            break;
        case SDL_KEYDOWN: {
            if (event.key.repeat)
                break;
            const SDL_Scancode key = event.key.keysym.scancode;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            if (key == SDL_SCANCODE_F11 || (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
                toggleFullscreen();
                break;
            }
            if (Clock::now() - shown >= grace)
                return KeyWait::Key;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            if (Clock::now() - shown >= grace)
                return KeyWait::Key;
            break;
        default:
            break;
        }
    }
}

}  // namespace sdlhost
