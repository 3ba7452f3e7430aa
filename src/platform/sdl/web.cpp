// The window host in the browser: the frame's delay and the blocking reads wait through the page's
// own timer (web/host.js), which neither has the 4 ms floor of nested timeouts nor waits out a key.
#ifdef __EMSCRIPTEN__
#include "platform/sdl/web.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <chrono>

#include "platform/sdl/sdlhost.h"
#include "platform/sdl/window.h"

namespace {

// Timers may fire this late: a delay sleeps until this long before its end, then takes short turns.
constexpr double TIMER_SLACK_MS = 2.0;
// Controllers are read by polling, not by events: no wait outlasts this.
constexpr double LONGEST_WAIT_MS = 10.0;

using sdlhost::Clock;
Clock::time_point lastTurn{};  // when a delay of 0 last gave the browser its turn

// Gives the browser its turn for up to `ms` milliseconds (0: one turn), ended early by input.
EM_ASYNC_JS(void, browserWait, (double ms), { await Module.zephyraWait(ms); });

EM_JS(void, pageToggleFullscreen, (), {
    if (Module.zephyraToggleFullscreen)
        Module.zephyraToggleFullscreen();
});

EM_JS(void, pageEnded, (int status), {
    if (Module.zephyraEnded)
        Module.zephyraEnded(status);
});

// Events already queued are taken at once, as SDL_WaitEventTimeout would.
bool takeQueuedEvents()
{
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event)) {
        sdlhost::handleEvent(event);
        any = true;
    }
    return any;
}

}  // namespace

namespace sdlhost {

void webDelay(Clock::time_point start, Clock::time_point deadline)
{
    if (deadline <= start) {
        refresh();
        if (start - lastTurn >= std::chrono::milliseconds(1)) {
            browserWait(0);
            lastTurn = Clock::now();
            takeQueuedEvents();
        }
        return;
    }
    takeQueuedEvents();
    refresh();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        const Clock::time_point wake = std::min(deadline, wakeTime());
        double ms = std::chrono::duration<double, std::milli>(wake - now).count();
        if (wake == deadline)
            ms -= TIMER_SLACK_MS;
        browserWait(std::clamp(ms, 0.0, LONGEST_WAIT_MS));  // a turn for the browser at least
        takeQueuedEvents();
        refresh();
    }
}

void webWait()
{
    if (!takeQueuedEvents()) {
        const Clock::time_point wake = wakeTime();
        const double ms = wake == Clock::time_point::max()
                              ? LONGEST_WAIT_MS
                              : std::chrono::duration<double, std::milli>(wake - Clock::now()).count();
        browserWait(std::clamp(ms, 0.0, LONGEST_WAIT_MS));
        takeQueuedEvents();
    }
    refresh();
}

void webToggleFullscreen()
{
    pageToggleFullscreen();
}

void webEnded(int status)
{
    pageEnded(status);
}

}  // namespace sdlhost
#endif
