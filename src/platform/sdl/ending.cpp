// The again question's grace and the final screen's wait.
#include "platform/sdl/ending.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/sdl/screens.h"
#include "platform/sdl/sdlhost.h"

namespace sdlhost {

namespace {

constexpr uint8_t PREFIX_E0 = 0xE0, PREFIX_E1 = 0xE1;

// Keys whose make the grace dropped: their repeats are dropped too, until they are let go.
std::array<bool, 256> swallowed{};

bool inGrace(Clock::time_point now)
{
    return currentScreen() == Screen::Again && now - screenSince() < ENDING_GRACE;
}

}  // namespace

void endingFilter(std::vector<uint8_t>& bytes, Clock::time_point now)
{
    const bool grace = inGrace(now);
    std::vector<uint8_t> kept;
    kept.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == PREFIX_E1) {  // Pause: no character, nothing to answer
            const std::size_t end = std::min(bytes.size(), i + 3);
            if (!grace)
                kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
            i = end - 1;
            continue;
        }
        const std::size_t start = i;
        std::size_t key = 0;
        if (bytes[i] == PREFIX_E0 && i + 1 < bytes.size()) {
            key = 128;
            ++i;
        }
        key += bytes[i] & 0x7F;
        const bool make = bytes[i] < 0x80;
        bool drop = false;
        if (make && (grace || swallowed[key])) {
            drop = true;
            swallowed[key] = true;
        } else if (!make) {
            swallowed[key] = false;
        }
        if (!drop)
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }
    bytes.swap(kept);
}

void keepFinalScreen()
{
#ifdef __EMSCRIPTEN__
    return;  // the page shows its end page with the results
#endif
    screensFinal();
    const Clock::time_point shown = Clock::now();
    requestRefresh();
    for (;;) {
        refresh();
        SDL_Event event;
        if (!waitEvent(event, wakeTime()))
            continue;
        if (event.type == SDL_QUIT)
            return;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                return;
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                windowResized();
            else
                requestRefresh();
            continue;
        }
        if (event.type == SDL_KEYDOWN && !event.key.repeat) {
            const SDL_Scancode key = event.key.keysym.scancode;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            if (key == SDL_SCANCODE_F11 || (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
                toggleFullscreen();
                continue;
            }
            if (Clock::now() - shown >= ENDING_GRACE)
                return;
        }
        if (event.type == SDL_CONTROLLERBUTTONDOWN && Clock::now() - shown >= ENDING_GRACE)
            return;
    }
}

void resetEnding()
{
    swallowed.fill(false);
}

}  // namespace sdlhost
