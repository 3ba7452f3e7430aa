// The window in a network game: bytes offered to the host's stream, the stream delivered at the
// pump points, the title listing who plays, and the end when the host leaves.
#include "platform/sdl/netplay.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "pilot/pilot.h"
#include "platform/dos.h"
#include "platform/net/options.h"
#include "platform/net/session.h"
#include "platform/sdl/options.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/waitkey.h"
#include "platform/video.h"
#include "stream/stream.h"

namespace sdlhost::netplay {

namespace {

constexpr int LOOK_MS = 10;     // a joiner waiting for the host keeps the window alive this often
constexpr std::size_t BEHIND = 2;  // deliveries waiting: the joiner plays the next frame without its delay

// Text on the text screen, its words kept whole: a line ends before a word that would pass the
// screen's 80 columns (79, so that the cursor does not wrap by itself).
void writeWords(const std::string& text)
{
    constexpr std::size_t WIDTH = 79;
    std::size_t column = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        if (column > 0 && column + 1 + word.size() > WIDTH) {
            platform::writeLineEnd();
            column = 0;
        } else if (column > 0) {
            platform::writeText(" ");
            ++column;
        }
        platform::writeText(word);
        column += word.size();
        at = end + 1;
    }
}

// The host has gone, or dropped this machine: say so on the screen, wait for a key, and end with
// the status that says whether the game was over.
[[noreturn]] void hostLeft()
{
    if (net::endStatus() == 0 || net::endStatus() == net::CUT_OFF_STATUS) {
        std::string text = net::endReason();
        if (!text.empty())
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        platform::setVideoMode(platform::MODE_TEXT);
        writeWords(text + ".");
        platform::writeLineEnd();
        platform::writeText("Press a key to end.");
        waitForKey();
    }
    throw platform::ProgramExit{net::endStatus(), false};
}

}  // namespace

bool start(int& exitStatus)
{
    const Options& o = options;
    if (o.hostAddress.empty() && o.joinAddress.empty())
        return true;
    const net::Settings settings = net::settingsFor(o, "zephyra", pilot::seatMask(o.pilots));
    std::string error;
    const bool started = o.hostAddress.empty() ? net::connect(settings, error) : net::host(settings, error);
    if (!started) {
        std::fprintf(stderr, "zephyra: %s\n", error.c_str());
        exitStatus = 2;
        return false;
    }
    stream::setDecider(o.hostAddress.empty() ? stream::Decider::Joiner : stream::Decider::Host);
    return true;
}

int waitToJoin()
{
    if (net::role() != net::Role::Joiner)
        return 0;
    setTitle("Zephyra - waiting to join " + options.joinAddress + " (the host lets machines in at its questions)");
    std::string error;
    for (;;) {
        const net::Admission a = net::admitted(LOOK_MS, error);
        if (a == net::Admission::In)
            return 0;
        if (a == net::Admission::Out) {
            std::fprintf(stderr, "zephyra: %s\n", error.c_str());
            return 2;
        }
        // Only the window's own events: the keys are not the game's until the host lets it in.
        SDL_Event event;
        while (nextEvent(event, 0)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                net::finish("", net::Farewell::Ended);
                return -1;
            }
            if (event.type == SDL_WINDOWEVENT)
                requestRefresh();
        }
        refresh();
    }
}

bool active()
{
    return net::role() != net::Role::Alone;
}

void atDelay()
{
    if (!active())
        return;
    for (;;) {
        const stream::Outcome o = stream::closeDelay(0, LOOK_MS);
        if (o.kind == stream::Outcome::Kind::Ended)
            hostLeft();
        if (o.kind == stream::Outcome::Kind::Delivered)
            break;
        pollEvents();  // the host's decision is late: keys meanwhile go with the next call
        refresh();
    }
}

void settlePlayEnd()
{
    net::Pump p;
    while ((p = net::settlePlayEnd(LOOK_MS)) == net::Pump::Nothing) {
        pollEvents();
        refresh();
    }
    if (p == net::Pump::Ended)
        hostLeft();  // the play's last frames are not the host's
}

bool behind()
{
    return net::role() == net::Role::Joiner && net::backlog() >= BEHIND;
}

// Alone, the read is decided by what was delivered (the stream counts the reads that got bytes);
// a replay's read was decided by its tape already.
void atWait()
{
    if (stream::decider() == stream::Decider::Tape)
        return;
    if (stream::closeRead(0).kind == stream::Outcome::Kind::Ended)
        hostLeft();
}

Clock::time_point wakeBy(Clock::time_point until)
{
    if (!active())
        return until;
    return std::min(until, Clock::now() + std::chrono::milliseconds(LOOK_MS));
}

std::string titleNote()
{
    if (net::role() == net::Role::Host)
        return " - hosting: " + net::roster() + " - code " + net::code();
    if (net::role() == net::Role::Joiner)
        return " - joined " + options.joinAddress;
    return "";
}

void finish(int status)
{
    if (active())
        net::finishRun(status);
}

}  // namespace sdlhost::netplay
