// The runner in a network game: its tape offers this machine's keys, the host's stream decides
// what is delivered, and the host can record that stream as a tape that replays the game alone.
#include <chrono>
#include <cstdio>

#include "pilot/pilot.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/net/options.h"
#include "platform/net/session.h"
#include "stream/recorder.h"
#include "stream/stream.h"

namespace headless {

namespace {

constexpr int WAIT_BLOCK_MS = 50;        // a host's read looks at its tape again this often
constexpr int WAIT_FOR_LIMIT_MS = 30000;  // how long --wait-for waits for the machines
constexpr int READ_LIMIT_S = 60;          // a host's read that its tape cannot answer waits this long for keys

// Since when the host's read has had no key from anywhere; time_point{} while none waits.
std::chrono::steady_clock::time_point readWaiting{};

void say(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "zephyra-headless: %s\n", text.c_str());
}

[[noreturn]] void ended()
{
    throw platform::ProgramExit{net::endStatus(), false};
}

}  // namespace

bool startNetwork(const Options& options, int& exitStatus)
{
    // A recording alone holds the tape's keys and the computer pilots'.
    exitStatus = 2;
    if (std::string error; !stream::recorder::openTape(options.recordPath, {"zephyra-headless", false, true}, error)) {
        say(error);
        return false;
    }
    exitStatus = 0;
    if (options.hostAddress.empty() && options.joinAddress.empty())
        return true;
    const net::Settings settings = net::settingsFor(options, "zephyra-headless", pilot::seatMask(options.pilots));
    std::string error;
    exitStatus = 2;
    if (!options.hostAddress.empty()) {
        if (!net::host(settings, error)) {
            say(error);
            return false;
        }
        stream::setDecider(stream::Decider::Host);
        if (options.waitFor > 0 && !net::waitForMachines(options.waitFor, WAIT_FOR_LIMIT_MS)) {
            say("fewer than " + std::to_string(options.waitFor) + " machines asked to join in " +
                std::to_string(WAIT_FOR_LIMIT_MS / 1000) + " s (--wait-for)");
            net::finish("the host gave up waiting for the other machines", net::Farewell::Stopped);
            return false;
        }
    } else {
        if (!net::join(settings, error)) {
            say(error);
            return false;
        }
        stream::setDecider(stream::Decider::Joiner);
    }
    exitStatus = 0;
    return true;
}

bool networked()
{
    return net::role() != net::Role::Alone;
}

bool networkJoiner()
{
    return net::role() == net::Role::Joiner;
}

bool networkLive()
{
    return net::live();
}

void networkFrame(const std::vector<uint8_t>& own, uint16_t ms)
{
    stream::offer(own);
    // Nothing: the host waits for a machine that is behind (the delay has passed already).
    for (;;) {
        const stream::Outcome o = stream::closeDelay(ms, -1);
        if (o.kind == stream::Outcome::Kind::Ended)
            ended();
        if (o.kind == stream::Outcome::Kind::Delivered)
            return;
    }
}

bool networkWait(const std::vector<uint8_t>& own)
{
    stream::offer(own);
    // A joiner's read gives its wait step once, so it waits for the host's decision there.
    const stream::Outcome o = stream::closeRead(networkJoiner() ? -1 : WAIT_BLOCK_MS);
    if (o.kind == stream::Outcome::Kind::Ended)
        ended();
    if (o.kind == stream::Outcome::Kind::Nothing) {
        // Keys may come from the other machines, but a runner does not wait for ever.
        const auto now = std::chrono::steady_clock::now();
        if (readWaiting == std::chrono::steady_clock::time_point{})
            readWaiting = now;
        if (now - readWaiting < std::chrono::seconds(READ_LIMIT_S) && net::othersConnected())
            return true;
        if (net::othersConnected())
            say("no machine sent a key for " + std::to_string(READ_LIMIT_S) + " s");
        readWaiting = {};
        return false;
    }
    readWaiting = {};
    return true;
}

int finishNetwork(int status)
{
    if (networked())
        net::finishRun(status);
    stream::leave();
    if (std::string error; !stream::recorder::finishTape(error)) {
        say(error);
        if (status == 0)
            status = 2;
    }
    return status;
}

}  // namespace headless
