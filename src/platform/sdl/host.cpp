// The window's side of the emulated PC: its pump points (the real-time delay and the waits, asleep
// until an event or a deadline), the way of its sources' bytes through its filters to the stream,
// and the game's marks passed on.
#include "platform/host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "pilot/pilot.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/sdl/answers.h"
#include "platform/sdl/events.h"
#include "platform/sdl/ending.h"
#include "platform/sdl/framerate.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/netplay.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/record.h"
#include "platform/sdl/replay.h"
#include "platform/sdl/score.h"
#include "platform/sdl/screens.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/tapturns.h"
#include "platform/sdl/testshots.h"
#include "platform/sdl/title.h"
#include "platform/sdl/transcript.h"
#include "platform/sdl/web.h"
#include "platform/sdl/window.h"
#include "platform/net/session.h"
#include "stream/keyflow.h"
#include "stream/recorder.h"
#include "stream/stream.h"
#include "world/world.h"

namespace sdlhost {

namespace {

Clock::time_point lastPoll{};  // when a delay of 0 last looked at the events

// Controllers learn the game's number of players, and resend what they hold when a play begins.
void pumpPads()
{
    Bytes bytes;
    padsAtPump(world::numPlayers, bytes);
    offer(bytes.data(), static_cast<int>(bytes.size()));
}

// The computer pilots press their keys at every frame's delay of a play: a source of their own,
// past the key flow (a pilot changes a key once a frame at most), flown along with a replay's tape
// and, on the host of a network game, for every machine.
void pumpPilots()
{
    if (!stream::clock().inPlay || stream::decider() == stream::Decider::Joiner)
        return;
    Bytes bytes;
    pilot::frameBytes(bytes);
    stream::offer(bytes, stream::Source::Computer);
}

// Key changes that waited for a frame end are due at the next frame's delay, before its events.
void offerDueKeys()
{
    if (stream::decider() == stream::Decider::Tape)
        return;
    Bytes bytes;
    stream::flowDue(bytes);
    if (tapTurnsOn()) {
        Bytes held;
        tapTurnsDue(Clock::now(), held);
        stream::flowOffer(held.data(), held.size(), stream::gameHasKeyboard(), bytes);
    }
    stream::offer(bytes);
}

}  // namespace

// The window's sources offer their bytes through its filters to the stream's decider. During a
// replay the keyboard and the controllers deliver nothing: the tape plays alone. Otherwise the key
// flow decides what goes now and what waits for the end of the frame, before the decider: in a
// network game a quick tap is two frames too.
void offer(const uint8_t* bytes, int count)
{
    if (stream::decider() == stream::Decider::Tape)
        return;
    const bool game = stream::gameHasKeyboard();
    Bytes offered, now;
    tapTurnsOffer(bytes, count, game, Clock::now(), offered);
    stream::flowOffer(offered.data(), offered.size(), game, now);
    endingFilter(now, Clock::now());
    stream::offer(now);
}

void startHost()
{
    startFrameRate();
    resetKeys();
    stream::resetKeyFlow();
    resetTapTurns();
    resetScreens();
    resetOverlay();
    resetScore();
    resetEnding();
    resetTitle();
    startTranscript();
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL);  // the sleep to a frame's deadline ends on time, not up to 50 us late
#endif
}

void stopHost()
{
    stopFrameRate();
    for (const char c : scoreText())
        transcriptCharacter(c);
    endTranscript();
}

}  // namespace sdlhost

namespace platform::host {

// The frame's delay: asleep until an event, a present held back to the next display refresh, or
// the deadline; events are taken as they come, so even a delay of 65535 ms answers a closed window
// at once. The frame just composed is shown first. A delay of 0 only polls.
void pumpDelay(uint16_t ms)
{
    if (net::rerunning()) {  // a frame run again for a correction: its bytes, no time, nothing shown
        stream::deliverAgain(net::rerunBytes());
        return;
    }
    const stream::PumpScope pump;
    sdlhost::replay::atDelay();  // the delay opens: a replay's steps are delivered
    sdlhost::screensAtDelay();
    sdlhost::offerDueKeys();
    sdlhost::titleAtDelay();
    using sdlhost::Clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + std::chrono::nanoseconds(sdlhost::replay::delayTicks(ms, 1000000000));
    if (sdlhost::netplay::behind())
        deadline = start;  // a joined window behind the host's stream catches up
    sdlhost::pumpPads();
    sdlhost::pumpPilots();
#ifdef __EMSCRIPTEN__
    return sdlhost::webDelay(start, deadline);  // the browser's timers differ (web.cpp)
#endif
    if (ms == 0) {
        // Thousands of frames a second: looking at the events once a millisecond is enough.
        if (start - sdlhost::lastPoll >= std::chrono::milliseconds(1)) {
            sdlhost::lastPoll = start;
            sdlhost::pollEvents();
        }
        sdlhost::refresh(Clock::time_point::max(), start);
        sdlhost::netplay::atDelay();
        return;
    }
    sdlhost::pollEvents();
    sdlhost::refresh(deadline);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        const Clock::time_point wake = std::min(deadline, sdlhost::wakeTime(deadline));
        if (wake > now) {
            // The event wait counts whole milliseconds: the rest is slept on the precise clock.
            const auto whole = std::chrono::floor<std::chrono::milliseconds>(wake - now).count();
            SDL_Event event;
            if (whole >= 1) {
                if (sdlhost::nextEvent(event, static_cast<int>(whole)))
                    sdlhost::handleEvent(event);
                sdlhost::pollEvents();
            } else {
                std::this_thread::sleep_until(wake);
            }
        }
        sdlhost::refresh(deadline);
    }
    // In a network game this frame's bytes are decided once the delay is over, with every key of it.
    sdlhost::netplay::atDelay();
}

// A blocking read: show what is written, then sleep until an event, a held-back present or the
// cursor's next blink (in graphics mode only an event wakes it).
void pumpWait()
{
    const stream::PumpScope pump;
    // Whatever was written before a blocking read goes to the disk: a game that ended (also by
    // itself, with no key at its results) is on the tape and in the trace while the program waits.
    stream::recorder::flush();
    stream::openRead();
    sdlhost::titleAtWait();
    sdlhost::screensAtWait();
    if (sdlhost::replay::atWait() || sdlhost::answers::atWait()) {
        sdlhost::netplay::atWait();
        return;
    }
    sdlhost::pumpPads();
    sdlhost::refresh();
#ifdef __EMSCRIPTEN__
    return sdlhost::webWait();  // the browser's timers differ (web.cpp)
#endif
    SDL_Event event;
    if (sdlhost::waitEvent(event, sdlhost::netplay::wakeBy(sdlhost::wakeTime())))
        sdlhost::handleEvent(event);
    sdlhost::pollEvents();
    sdlhost::netplay::atWait();
    sdlhost::refresh();
}

// Between file calls only a closed window is answered; keys and other events wait in the queue
// for the next pump point, so that they reach the game where they always do.
void keepResponsive()
{
    if (sdlhost::closeAsked())
        sdlhost::quitNow();
    sdlhost::refresh();
}

// The console's text is on the emulated screen already; it goes to standard output as well.
void consoleCharacter(char c)
{
    const std::string refused = pilot::consoleCharacter(c);
    if (!refused.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "zephyra: %s\n", refused.c_str());
    }
    sdlhost::answers::consoleCharacter(c);
    sdlhost::screensConsoleCharacter(c);
    sdlhost::transcriptCharacter(c);
}

void playStarted()
{
    sdlhost::frameRatePlayStarted();  // the play before is reported by the clock's count
    stream::playStarted();
    net::playStarted();
    sdlhost::padsPlayStarted();
    pilot::playStarted();
    stream::recorder::flush();
    sdlhost::titlePlayStarted();
    stream::flowPlayStarted();
    sdlhost::tapTurnsPlayStarted();
    sdlhost::screensPlayStarted();
}

void frameEnded()
{
    if (net::rerunning()) {  // a frame run again for a correction: nothing of it is shown or counted
        net::frameEnded();
        return;
    }
    stream::frameEnded();
    net::frameEnded();
    sdlhost::netplay::settlePlayEnd();
    sdlhost::frameRateFrameEnded();
    sdlhost::record::frameEnded();
    sdlhost::testShotsFrameEnded();
    sdlhost::replay::frameEnded();
}

void playEnded()
{
    stream::playEnded();
    sdlhost::screensPlayEnded();
}

}  // namespace platform::host
