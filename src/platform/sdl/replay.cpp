// Playing a tape back in the window at the game's own pace, every screen shown.
#include "platform/sdl/replay.h"

#include <cstdio>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/record.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/window.h"
#include "platform/tape.h"

namespace sdlhost::replay {

namespace {

constexpr int TAPE_STOP = 90;             // the tape does not fit the run, as in the headless runner
constexpr double WAIT_STEP_MS = 120.0;    // a blocking read's answer comes after this long a look

bool running = false;
double speed = 1.0;
std::vector<platform::TapeStep> steps;
std::size_t next = 0;
bool usedUpBefore = false;  // the tape was used up at an earlier pump point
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
        if (SDL_WaitEventTimeout(&event, wait))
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
    requestRefresh();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, millisecondsToNextRefresh())) {
            const bool closed = event.type == SDL_QUIT ||
                                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
            if (closed || (event.type == SDL_KEYDOWN && !event.key.repeat))
                return;
            if (event.type == SDL_WINDOWEVENT)
                requestRefresh();
        }
        refreshIfDue();
    }
}

[[noreturn]] void over(int status, const std::string& why)
{
    showUntilKey(why);
    throw platform::ProgramExit{status, false};
}

void deliverStep()
{
    for (uint8_t b : steps[next++].bytes)
        platform::keyboardByte(b);
}

}  // namespace

int load(const std::string& path, double playSpeed, std::string& error)
{
    running = false;
    held = false;
    next = 0;
    usedUpBefore = false;
    speed = playSpeed;
    steps.clear();
    if (path.empty())
        return 0;
    std::string text;
    if (!platform::readTapeFile(path, text, error))
        return 2;
    if (!platform::parseTape(text, steps, error))
        return TAPE_STOP;
    running = true;
    return 0;
}

bool active()
{
    return running;
}

void atDelay()
{
    if (!running)
        return;
    look(0);
    if (usedUpBefore)  // the last step's frame has been shown
        over(0, "the replay is over");
    const long frame = record::framesEnded() + 1;
    while (next < steps.size() && platform::frameStepDue(steps[next], record::playsStarted(), frame))
        deliverStep();
    usedUpBefore = next >= steps.size();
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
    if (next >= steps.size())
        over(0, "the replay is over");
    const platform::TapeStep& step = steps[next];
    if (step.frame >= 0)
        over(TAPE_STOP, "the replay stops: the program waits for a key, but the next step (tape line " +
                            std::to_string(step.line) + ") is for frame " + std::to_string(step.frame) +
                            (step.game ? " of game " + std::to_string(step.game) : ""));
    look(SDL_GetPerformanceCounter() +
         static_cast<uint64_t>(static_cast<double>(SDL_GetPerformanceFrequency()) * WAIT_STEP_MS / 1000.0 / speed));
    look(0);  // held during the look
    deliverStep();
    usedUpBefore = next >= steps.size();
    return true;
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
