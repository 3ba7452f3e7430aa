// The window host in the browser: the frame's delay and the blocking reads wait through the page's
// own timer (web/host.js), which neither has the 4 ms floor of nested timeouts nor waits out a key.
#ifdef __EMSCRIPTEN__
#include "platform/sdl/web.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/sdl/sdlhost.h"
#include "platform/sdl/window.h"

namespace {

// Controllers are read by polling, not by events: no wait outlasts this, but for a frame's delay
// up to DELAY_WAIT_MS, taken in one (they are read at every frame; each wait costs a resume).
constexpr double LONGEST_WAIT_MS = 10.0;
constexpr double DELAY_WAIT_MS = 20.0;
// How late the page's timers fire after the whole milliseconds they count, learnt from the waits
// that ran their course. A delay waits for its end with one timer of the nearest whole number of
// milliseconds less this, and ends within half a millisecond either side of its deadline (so the
// frames keep their rate and median), instead of taking short turns for its last part.
double timerLateMs = 0.25;
// A delay that follows the last at once ends as much earlier as that one ended late (or later, if
// it ended early), so that the frames keep the delay's rate on average whatever the timers' steps.
sdlhost::Clock::time_point lastDelayEnd{};
sdlhost::Clock::duration lastDelayLate{};

using sdlhost::Clock;
Clock::time_point lastTurn{};  // when a delay of 0 last gave the browser its turn

// Gives the browser its turn for up to `ms` milliseconds (0: one turn), ended early by input.
EM_ASYNC_JS(void, browserWait, (double ms), { await Module.zephyraWait(ms); });

// The canvas keeps its picture: only the rectangles that changed are copied and put on it. A
// canvas whose size is set is cleared, even to the size it had: then the whole picture is put again
// at once (it is kept whole in the image the rectangles go through).
EM_JS(void, pageShow, (const void* pixels, int pitch, int width, int height, const int* rects, int count), {
    var canvas = Module['canvas'];
    var z = Module.zephyraPicture || (Module.zephyraPicture = {});
    if (z.canvas !== canvas) {
        z.context = canvas.getContext('2d');
        z.canvas = canvas;
        z.image = null;
        new MutationObserver(function () {
            if (z.image && z.image.width === canvas.width && z.image.height === canvas.height)
                z.context.putImageData(z.image, 0, 0);
        }).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
    }
    if (!z.image || z.image.width !== width || z.image.height !== height)
        z.image = z.context.createImageData(width, height);
    var data = z.image.data;
    for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + 4 * i;
        var x = HEAP32[r], y = HEAP32[r + 1], w = HEAP32[r + 2], h = HEAP32[r + 3];
        for (var row = y; row < y + h; ++row) {
            var from = pixels + row * pitch + x * 4;
            data.set(HEAPU8.subarray(from, from + w * 4), (row * width + x) * 4);
        }
        z.context.putImageData(z.image, 0, 0, x, y, w, h);
    }
});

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
    return sdlhost::pollEvents();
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
    if (start - lastDelayEnd < std::chrono::milliseconds(2))
        deadline -= lastDelayLate;
    takeQueuedEvents();
    refresh();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        const Clock::time_point wake = std::min(deadline, wakeTime());
        const double ms = std::chrono::duration<double, std::milli>(wake - now).count();
        double wait = 0;
        if (wake < deadline) {
            wait = std::ceil(ms);  // a held-back present or the cursor: not before it is due
        } else {
            wait = std::round(ms - timerLateMs);
            if (wait < 1)
                break;  // nearer the deadline than a timer could come
        }
        wait = std::min(wait, deadline - start <= std::chrono::milliseconds(20) ? DELAY_WAIT_MS : LONGEST_WAIT_MS);
        browserWait(wait);  // 0: one turn for the browser
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - now).count();
        if (wait >= 1 && took >= wait)
            timerLateMs += (std::min(took - wait, 4.0) - timerLateMs) / 8;
        takeQueuedEvents();
        refresh();
    }
    lastDelayEnd = Clock::now();
    lastDelayLate = std::clamp<Clock::duration>(lastDelayEnd - deadline, -std::chrono::milliseconds(1),
                                                std::chrono::milliseconds(1));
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

void webShow(const void* pixels, int pitchBytes, int width, int height, const int* rects, int count)
{
    pageShow(pixels, pitchBytes, width, height, rects, count);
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
