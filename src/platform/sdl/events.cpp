// The window's one event pump: every SDL event the window takes is read here, and at a pump point
// dispatched to the key flow's sources (the keyboard, the controllers), the window and its notes.
#include "platform/sdl/events.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/dos.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/replay.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/window.h"
#include "stream/stream.h"

namespace sdlhost {

bool nextEvent(SDL_Event& event, int waitMs)
{
    if (waitMs < 0)
        return SDL_WaitEvent(&event) != 0;
    if (waitMs == 0)
        return SDL_PollEvent(&event) != 0;
    return SDL_WaitEventTimeout(&event, waitMs) != 0;
}

bool waitEvent(SDL_Event& event, Clock::time_point until)
{
    if (until == Clock::time_point::max())
        return nextEvent(event, -1);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return nextEvent(event, left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX)));
}

bool pollEvents()
{
    SDL_Event event;
    bool any = false;
    while (nextEvent(event, 0)) {
        handleEvent(event);
        any = true;
    }
    return any;
}

bool closeAsked()
{
    SDL_PumpEvents();
    SDL_Event events[64];
    if (SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0)
        return true;
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE)
            return true;
    return false;
}

void dropKeyEvents()
{
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
}

// The window closed, a quit asked for, Ctrl+C: the program ends at once, a replay too, with no
// wait for a key.
void quitNow()
{
    replay::stop();
    throw platform::ProgramExit{0, false};
}


// One event at a pump point. Closing the window ends the program at once, in any state.
void handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        quitNow();
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (overlayKeyEvent(event))
            break;  // F1: the keys shown or hidden
        const KeyAction action = event.type == SDL_KEYUP ? KeyAction::Release
                                 : event.key.repeat      ? KeyAction::Repeat
                                                         : KeyAction::Press;
        // Ctrl+C at the questions, the title, the pause and the results ends the program as a
        // console program ends; in play the game has the keyboard and Ctrl and C are keys.
        if (action == KeyAction::Press && event.key.keysym.sym == SDLK_c &&
            (event.key.keysym.mod & KMOD_CTRL) != 0 && !stream::gameHasKeyboard())
            quitNow();
        if (replay::keyEvent(event))
            break;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        const KeyOutcome outcome = keyEvent(event.key.keysym.scancode, action, alt);
        if (outcome.toggleFullscreen)
            toggleFullscreen();
        offer(outcome.bytes, outcome.count);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // No key stays down in the game while another window has the keyboard, nor a controller's.
            Bytes bytes;
            windowLostFocus(bytes);
            offer(bytes.data(), static_cast<int>(bytes.size()));
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            quitNow();
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            windowResized();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            requestRefresh();
            break;
        default:
            break;
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYDEVICEADDED: {
        Bytes bytes;
        padEvent(event, bytes);
        offer(bytes.data(), static_cast<int>(bytes.size()));
        break;
    }
    case SDL_MOUSEMOTION:
        pointerMoved(event.motion.x, event.motion.y);
        break;
    case SDL_RENDER_TARGETS_RESET:
        requestRefresh();
        break;
    case SDL_RENDER_DEVICE_RESET:
        rendererReset();
        break;
    default:
        break;
    }
}

}  // namespace sdlhost
