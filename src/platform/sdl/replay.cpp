// Playing a tape back in the window at the game's own pace, every screen shown; the stream's tape
// player says what is delivered and when the tape stops.
#include "platform/sdl/replay.h"

#include <cstdio>

#include "platform/dos.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/waitkey.h"
#include "platform/sdl/window.h"
#include "platform/tape.h"
#include "stream/stream.h"
#include "stream/tapeplayer.h"

namespace sdlhost::replay {

namespace {

constexpr double WAIT_STEP_MS = 120.0;    // a blocking read's answer comes after this long a look

bool running = false;
double speed = 1.0;
bool held = false;

// Events and refreshes until `until` (performance-counter ticks), or while held with until == 0.
void look(uint64_t until)
{
    for (;;) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (until ? now >= until : !held)
            return;
        int wait = millisecondsToNextRefresh();
        if (until) {
            const auto left = static_cast<int>((until - now) * 1000 / SDL_GetPerformanceFrequency());
            wait = left < wait ? (left < 1 ? 1 : left) : wait;
        }
        SDL_Event event;
        if (nextEvent(event, wait))
            handleEvent(event);
        pollEvents();
        refreshIfDue();
    }
}

// The last screen stays until a key or the window's close.
void showUntilKey(const std::string& why)
{
    std::fprintf(stderr, "zephyra: %s; press a key to close the window\n", why.c_str());
    running = false;  // from here keys are no longer the replay's
    overlayReplayOver();
    waitForKey();
}

[[noreturn]] void over(int status, const std::string& why)
{
    showUntilKey(status == 0 ? why : "the replay stops: " + why);
    throw platform::ProgramExit{status, false};
}

void overIf(const stream::Outcome& o)
{
    if (o.kind == stream::Outcome::Kind::Stop)
        over(o.status, o.why);
}

}  // namespace

int load(const std::string& path, double playSpeed, std::string& error)
{
    running = false;
    held = false;
    speed = playSpeed;
    if (path.empty())
        return 0;
    std::string text;
    if (!platform::readTapeFile(path, text, error))
        return 2;
    // The window's replay ends once its last step has been shown, where the runner plays on; a
    // tape that cannot go on stops as in the runner.
    stream::tape::setRules(stream::tape::MAX_IDLE_FRAMES, true, "");
    if (!stream::tape::load(text, error))
        return stream::tape::TAPE_STOP;
    stream::setDecider(stream::Decider::Tape);
    running = true;
    return 0;
}

bool active()
{
    return running;
}

void atDelay()
{
    if (running)
        look(0);
    overIf(stream::openDelay());
}

uint64_t delayTicks(uint16_t ms, uint64_t frequency)
{
    const double ticks = static_cast<double>(frequency) * ms / 1000.0;
    return static_cast<uint64_t>(running ? ticks / speed : ticks);
}

bool atWait()
{
    if (!running)
        return false;
    look(0);
    overIf(stream::tape::atReadCheck());
    look(SDL_GetPerformanceCounter() +
         static_cast<uint64_t>(static_cast<double>(SDL_GetPerformanceFrequency()) * WAIT_STEP_MS / 1000.0 / speed));
    look(0);  // held during the look
    overIf(stream::closeRead(0));
    return true;
}

void frameEnded()
{
    if (running)
        overIf(stream::tape::frameEnded(true));
}

bool keyEvent(const SDL_Event& event)
{
    if (!running)
        return false;
    if (event.type != SDL_KEYDOWN || event.key.repeat)
        return true;
    const SDL_Scancode key = event.key.keysym.scancode;
    if (key == SDL_SCANCODE_ESCAPE) {
        running = false;
        throw platform::ProgramExit{0, false};
    }
    if (key == SDL_SCANCODE_TAB)
        held = !held;
    if (key == SDL_SCANCODE_F11 || (key == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT)))
        toggleFullscreen();
    return true;
}

void stop()
{
    running = false;
}

void programEnded()
{
    if (running)
        showUntilKey("the replay is over");
}

}  // namespace sdlhost::replay
