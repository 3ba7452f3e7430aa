// The network game as the hosts see it: which side this machine plays (hosting.cpp or joining.cpp,
// both on transport.cpp) at the stream's pump points, the world's digest every frame carries and
// the trace lines of the frames every machine plays, and a play with prediction (rollback.h) over
// both sides.
#include "platform/net/session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "flow/play.h"
#include "platform/net/digest.h"
#include "platform/net/hosting.h"
#include "platform/net/joining.h"
#include "platform/net/keys.h"
#include "platform/net/limits.h"
#include "platform/net/pace.h"
#include "platform/net/rollback.h"
#include "platform/net/transport.h"
#include "platform/trace.h"
#include "stream/stream.h"

namespace net {

namespace {

using transport::Clock;
using transport::millisecondsSince;
using transport::say;

constexpr int RESEND_WAITING_MS = 15;  // while a machine waits, the newest frames go again this often

struct Session {
    Role role = Role::Alone;
    Settings settings;
    uint32_t check = 0;  // the digest of the world after the last frame that ended, in this play (0: none)
    int status = 0;      // set when a play with prediction parts from the host's (91)
    std::vector<std::string> traceLines;  // of frames confirmed, not yet taken
    // prediction
    long openFrame = 0;             // a frame whose pump point was asked and not yet decided
    std::vector<uint8_t> ownLater;  // bytes offered while a frame waited: they go in the next one
    bool waiting = false;
    bool playEndPending = false;    // the play ends after frame playEndFrame once it is confirmed
    long playEndFrame = 0;
    Clock::time_point resentAt{};
    Clock::time_point predictionSince = Clock::now();
    std::array<pace::Window, 9> ahead;  // this machine's frame advantage over each machine, the last frames'
    long lengthenedUs = 0;  // what the frames of the plays so far were lengthened by, in all
    // The own keys' way into this machine's game: from their offer to their frame's delivery.
    bool ownOffered = false;
    Clock::time_point ownSince{};
    std::vector<double> ownMs;
};

Session session;

int prediction()
{
    return session.role == Role::Host ? hosting::prediction() : session.role == Role::Joiner ? joining::prediction() : 0;
}

}  // namespace

bool host(const Settings& settings, std::string& error)
{
    transport::setProgram(settings.program);
    if (!hosting::start(settings, error))
        return false;
    session.role = Role::Host;
    session.settings = settings;
    return true;
}

std::string code()
{
    return session.role == Role::Host ? hosting::code() : "";
}

bool connect(const Settings& settings, std::string& error)
{
    transport::setProgram(settings.program);
    if (!joining::connect(settings, error))
        return false;
    session.role = Role::Joiner;
    session.settings = settings;
    return true;
}

Admission admitted(int waitMs, std::string& error)
{
    const Admission a = joining::admitted(waitMs, error);
    if (a == Admission::Out)
        reset();
    return a;
}

bool join(const Settings& settings, std::string& error)
{
    if (!connect(settings, error))
        return false;
    Admission a = Admission::Waiting;
    while ((a = admitted(100, error)) == Admission::Waiting) {
    }
    return a == Admission::In;
}

Role role()
{
    return session.role;
}

bool waitForMachines(int count, int timeoutMs)
{
    return session.role == Role::Host && hosting::waitForMachines(count, timeoutMs);
}

bool othersConnected()
{
    return session.role == Role::Host && hosting::othersConnected();
}

std::string roster()
{
    return session.role == Role::Host     ? hosting::roster()
           : session.role == Role::Joiner ? joining::roster()
                                          : "1 (here)";
}

uint8_t playersHere()
{
    return session.role == Role::Host     ? hosting::playersHere()
           : session.role == Role::Joiner ? joining::seats()
                                          : ALL_PLAYERS;
}

void playStarted()
{
    session.check = 0;
    if (session.role != Role::Alone)
        noteSprites();
    session.openFrame = 0;
    session.playEndPending = false;
    rollback::endPlay();
    session.ahead = {};
    if (session.role == Role::Host)
        hosting::playStarted(session.settings.inputDelay);  // with prediction, the play's machines
    else if (session.role == Role::Joiner && prediction() > 0 && live())
        joining::playStarted(session.settings.inputDelay);
    if (rollback::active() && rollback::figures().frames == 0)
        session.predictionSince = Clock::now();
}

namespace {

// Frames confirmed since the last look: in the host's stream (sent to every machine), in a
// joiner's own record of it, and their trace lines out.
void publishConfirmed()
{
    for (rollback::Confirmed& c : rollback::takeConfirmed()) {
        const PumpPoint at{false, stream::clock().plays, c.frame};
        if (session.role == Role::Host) {
            hosting::decideFrame(at, c.bytes, c.checkBefore);
        } else {
            joining::confirmedFrame(at, c.bytes, c.checkBefore);
        }
    }
    for (std::string& line : rollback::takeConfirmedLines())
        session.traceLines.push_back(std::move(line));
}

// A machine ahead of the others lengthens its frame a little, so that no machine is always the
// one that waits: the host by its averaged advantage over the machine it is most ahead of, a
// joiner by its advantage over the host (the other joiners' frames come through the host, by a way
// it cannot time, and the host keeps in step with them). Once a straight frame k, before its delay:
// this machine has sent its frames up to k - 1, and a machine in step with it as many.
long lengthenUs(long k, uint16_t paceMs)
{
    std::array<double, 9> now{};
    uint16_t machines = 0;
    if (session.role == Role::Host) {
        machines = hosting::advantages(k - 1, paceMs, now);
    } else {
        now[1] = pace::advantage(k - 1, rollback::lastFrameOf(1), joining::roundTrip(), paceMs);
        machines = 1 << 1;
    }
    double ahead = 0;
    bool any = false;
    for (int m = 1; m <= 8; ++m)
        if (machines >> m & 1) {
            pace::add(session.ahead[static_cast<std::size_t>(m)], now[static_cast<std::size_t>(m)]);
            const double a = pace::mean(session.ahead[static_cast<std::size_t>(m)]);
            ahead = any ? std::max(ahead, a) : a;
            any = true;
        }
    long us = any ? pace::lengthenUs(ahead, paceMs) : 0;
    // The machines begin a play when the host's decision reaches them: the host's first frame
    // waits for that (half the longest round trip), so that the play begins in step everywhere.
    if (k == 1 && session.role == Role::Host)
        us += static_cast<long>(hosting::roundTrip()) * 1000 / 2;
    session.lengthenedUs += us;
    return us;
}

void serve(int timeoutMs)
{
    if (session.role == Role::Host)
        hosting::service(timeoutMs);
    else
        joining::service(timeoutMs);
}

// While this machine waits for bytes of others, the newest frames it has go out again now and
// then, so that a lost packet is made good even when no new frame is sent; the host drops a
// machine whose bytes the game has waited for too long.
void waitedFor()
{
    if (!session.waiting) {
        session.waiting = true;
        session.resentAt = Clock::now();
    }
    if (session.role == Role::Host)
        hosting::dropMachineBehind(rollback::confirmedThrough() + 1);
    if (millisecondsSince(session.resentAt) < RESEND_WAITING_MS)
        return;
    session.resentAt = Clock::now();
    if (session.role == Role::Host)
        hosting::resendAll();
    else
        joining::resendOwn();
}

// The game goes on after a wait: nobody holds it now.
void goesOn()
{
    if (session.waiting && session.role == Role::Host)
        hosting::dropMachineBehind(0);
    session.waiting = false;
}

void noteOwnDelivered()
{
    if (!session.ownOffered)
        return;
    session.ownOffered = false;
    if (session.ownMs.size() < 100000)
        session.ownMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - session.ownSince).count());
}

// Whether a frame's digest or delivery here is not the host's: says so once, and the game ends with 91.
bool parted()
{
    const long f = rollback::differingFrame();
    if (f == 0)
        return false;
    if (session.status != 91)
        say("this machine's game is no longer the host's at " + describe({false, stream::clock().plays, f}) +
            " (the world differs; do both run the same sprite files?)");
    session.status = 91;
    return true;
}

// A frame with prediction: this machine's own bytes go in now (for a later frame with an input
// delay), the others' are predicted, and a correction runs the frames since again first.
Pump predictedFrame(const std::vector<uint8_t>& own, uint16_t paceMs, int waitMs, std::vector<uint8_t>& out)
{
    const long k = stream::delayPoint().index;
    std::vector<uint8_t> mine;
    const std::size_t dropped = filterKeys(own, playersHere(), true, mine);
    if (session.role == Role::Host)
        hosting::countOwnDropped(dropped);
    session.ownLater.insert(session.ownLater.end(), mine.begin(), mine.end());
    if (session.openFrame != k) {
        session.openFrame = k;
        // The delay passes first, serving the network meanwhile.
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(paceMs) + std::chrono::microseconds(lengthenUs(k, paceMs));
        do
            serve(static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())));
        while (Clock::now() < deadline);
        mine.clear();
        mine.swap(session.ownLater);  // bytes offered while a frame waited belong to the next one
        const std::vector<rollback::Input> inputs = rollback::own(k, mine);
        if (session.role == Role::Host)
            hosting::forwardOwn(inputs);
        else
            joining::sendOwnFrames(inputs);
    }
    const auto start = Clock::now();
    for (;;) {
        serve(0);
        // What came before the host left (its last frames, say) still counts.
        const rollback::Step step = rollback::atPumpPoint(k, out);
        publishConfirmed();
        if (parted())
            return Pump::Ended;
        if (step == rollback::Step::Wait && session.role == Role::Joiner && joining::hostGone()) {
            say(joining::goneText());
            return Pump::Ended;
        }
        if (step == rollback::Step::Go) {
            noteOwnDelivered();
            goesOn();
            session.openFrame = 0;
            return Pump::Deliver;
        }
        waitedFor();
        if (session.role == Role::Host)
            hosting::flush();  // what is confirmed goes out now: a machine may wait for it
        if (waitMs >= 0 && millisecondsSince(start) >= waitMs)
            return Pump::Nothing;  // the caller keeps its window alive and asks again
        serve(1);
    }
}

}  // namespace

void frameEnded()
{
    if (session.role == Role::Alone)
        return;
    const int game = stream::clock().plays;
    if (!rollback::active()) {
        std::string line = platform::traceLineText(game, stream::clock().frames);
        session.check = worldDigest(line);
        session.traceLines.push_back(std::move(line));
        return;
    }
    // Every field of the world that the trace shows, the keyboard's state and the sprite files.
    const long k = rollback::rerunning() ? rollback::rerunFrame() : stream::clock().frames;
    std::string line = platform::traceLineText(game, k);
    const uint32_t digest = worldDigest(line);
    rollback::frameEnded(k, line, digest);
    // The newest frame as it now stands (a correction runs it last): what a read's delivery carries.
    if (k == stream::clock().frames)
        session.check = digest;
    if (rollback::rerunning())
        return;
    publishConfirmed();
    // The play ends after this frame only once it is confirmed (and corrected if need be): the
    // host program waits for that through settlePlayEnd.
    session.playEndPending = flow::playOver();
    session.playEndFrame = k;
}

Pump settlePlayEnd(int waitMs)
{
    if (!session.playEndPending)
        return Pump::Deliver;
    const auto start = Clock::now();
    while (rollback::atPlayEnd(session.playEndFrame) == rollback::Step::Wait) {
        if (session.role == Role::Joiner && joining::hostGone()) {
            session.playEndPending = false;
            return Pump::Deliver;  // the next pump point tells
        }
        serve(2);
        waitedFor();
        if (session.role == Role::Host)
            hosting::flush();
        if (waitMs >= 0 && millisecondsSince(start) >= waitMs)
            return Pump::Nothing;
    }
    session.playEndPending = false;
    goesOn();
    publishConfirmed();
    // The play's last frames go out now: a joiner waits for them before it leaves the play.
    if (session.role == Role::Host)
        hosting::flush();
    if (parted())
        return Pump::Ended;
    return Pump::Deliver;
}

Pump settleFramesRun(int waitMs)
{
    if (!rollback::active() || rollback::rerunning() || !stream::clock().inPlay)
        return Pump::Deliver;
    session.playEndPending = true;
    session.playEndFrame = stream::clock().frames;
    return settlePlayEnd(waitMs);
}

Pump frame(const std::vector<uint8_t>& own, uint16_t paceMs, int waitMs, std::vector<uint8_t>& out)
{
    if (rollback::active())
        return predictedFrame(own, paceMs, waitMs, out);
    const PumpPoint at = stream::delayPoint();
    if (session.role == Role::Joiner)
        return joining::follow(at, own, waitMs, session.check, out);
    const Pump p = hosting::frame(at, own, paceMs, session.check, out);
    noteOwnDelivered();  // the host's own keys are in the frame it decided
    return p;
}

Pump wait(const std::vector<uint8_t>& own, int blockMs, std::vector<uint8_t>& out)
{
    session.ownOffered = false;  // keys typed at a read are no frame's
    const PumpPoint at = stream::readPoint();
    if (session.role == Role::Joiner)
        return joining::follow(at, own, blockMs, session.check, out);
    return hosting::wait(at, own, blockMs, session.check, out);
}

void sendNow(const std::vector<uint8_t>& own)
{
    if (session.role == Role::Joiner)
        joining::sendNow(own);
}

bool live()
{
    return session.role != Role::Joiner || joining::live();
}

int endStatus()
{
    return session.status ? session.status : joining::endStatus();
}

std::string endReason()
{
    return joining::goneText();
}

std::size_t backlog()
{
    return session.role == Role::Joiner ? joining::backlog() : 0;
}

const std::vector<Delivery>& deliveries()
{
    return session.role == Role::Joiner ? joining::deliveries() : hosting::deliveries();
}

bool rerunning()
{
    return rollback::rerunning();
}

bool predicting()
{
    return rollback::active() && stream::clock().inPlay;
}

void keysOffered()
{
    if (!session.ownOffered && stream::clock().inPlay) {
        session.ownOffered = true;
        session.ownSince = Clock::now();
    }
}

std::vector<uint8_t> rerunBytes()
{
    return rollback::rerunPumpPoint();
}

std::vector<std::string> takeTraceLines()
{
    std::vector<std::string> lines;
    lines.swap(session.traceLines);
    return lines;
}

namespace {

// What prediction did on this machine: the round trip, the corrections and the deepest one.
void sayPrediction()
{
    if (!session.ownMs.empty()) {
        std::vector<double> ms = session.ownMs;
        std::sort(ms.begin(), ms.end());
        char text[160];
        std::snprintf(text, sizeof text, "own keys: %zu frame(s) with them, offered to delivered here median %.1f ms, worst %.1f ms",
                      ms.size(), ms[ms.size() / 2], ms.back());
        say(text);
    }
    const rollback::Figures f = rollback::figures();
    if (prediction() <= 0 || f.frames == 0)
        return;
    const uint32_t rtt = session.role == Role::Joiner ? joining::roundTrip() : hosting::roundTrip();
    const double minutes = static_cast<double>(millisecondsSince(session.predictionSince)) / 60000.0;
    char text[240];
    std::snprintf(text, sizeof text,
                  "prediction: round trip %u ms, %ld correction(s) in %ld frames (%.0f a minute), the deepest %ld "
                  "frame(s), %ld wait(s) for the window (and %ld for a pause or end to be confirmed), frames "
                  "lengthened by %.0f ms in all",
                  rtt, f.corrections, f.frames, minutes > 0 ? static_cast<double>(f.corrections) / minutes : 0.0,
                  f.deepest, f.waits, f.confirmWaits, static_cast<double>(session.lengthenedUs) / 1000.0);
    say(text);
}

}  // namespace

std::string predictionSummary()
{
    const rollback::Figures f = rollback::figures();
    if (prediction() <= 0 || f.frames == 0)
        return "";
    const uint32_t rtt = session.role == Role::Joiner ? joining::roundTrip() : hosting::roundTrip();
    const double minutes = static_cast<double>(millisecondsSince(session.predictionSince)) / 60000.0;
    char text[120];
    std::snprintf(text, sizeof text, "round trip %u ms, %.0f corrections a minute, the deepest %ld frames", rtt,
                  minutes > 0 ? static_cast<double>(f.corrections) / minutes : 0.0, f.deepest);
    return text;
}

void finish(const std::string& why, Farewell farewell)
{
    sayPrediction();
    if (session.role == Role::Host)
        hosting::finish(why, farewell);
    else if (session.role == Role::Joiner)
        joining::finish();
    reset();
}

void reset()
{
    hosting::reset();
    joining::reset();
    rollback::reset();
    session = Session();
}

}  // namespace net
