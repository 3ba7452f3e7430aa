// The runner in a network game: its tape offers this machine's keys, the host's stream decides
// what is delivered, and the host can record that stream as a tape that replays the game alone.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cmdline.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/net/session.h"
#include "platform/tape.h"

namespace headless {

namespace {

constexpr int WAIT_BLOCK_MS = 50;        // a host's read looks at its tape again this often
constexpr int WAIT_FOR_LIMIT_MS = 30000;  // how long --wait-for waits for the machines
constexpr int READ_LIMIT_S = 60;          // a host's read that its tape cannot answer waits this long for keys

struct Recording {
    std::FILE* file = nullptr;
    std::string path;
    platform::PumpPoint previous;
    bool failed = false;
    int error = 0;  // errno of the first write that failed
};

Recording recording;
// Since when the host's read has had no key from anywhere; time_point{} while none waits.
std::chrono::steady_clock::time_point readWaiting{};

void say(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "zephyra-headless: %s\n", text.c_str());
}

void deliverBytes(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        platform::keyboardByte(b);
}

void writeDelivery(const platform::Delivery& d)
{
    if (!recording.file || d.bytes.empty())
        return;
    const std::string line = platform::tapeLine(d, recording.previous);
    recording.previous = d.at;
    errno = 0;
    if (!recording.failed && (std::fputs(line.c_str(), recording.file) < 0 || std::fflush(recording.file) != 0)) {
        recording.failed = true;
        recording.error = errno ? errno : EIO;
    }
}

void record(const net::PumpPoint& at, const std::vector<uint8_t>& bytes)
{
    writeDelivery({{at.game, at.wait ? -1 : static_cast<long>(at.index)}, bytes});
}

std::string nowUtc()
{
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// The pump point the session is about to name: the runner counts plays and frames the same way.
net::PumpPoint lastPoint()
{
    const auto& all = net::deliveries();
    return all.empty() ? net::PumpPoint{} : all.back().at;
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
    if (!options.recordPath.empty()) {
        recording.path = options.recordPath;
        recording.file = std::fopen(options.recordPath.c_str(), "w");
        if (!recording.file) {
            say("cannot create the recording " + platform::cmdline::shown(options.recordPath) + ": " +
                std::strerror(errno));
            return false;
        }
        std::fputs(platform::tapeHeader("zephyra-headless", nowUtc()).c_str(), recording.file);
    }
    exitStatus = 0;
    if (options.hostAddress.empty() && options.joinAddress.empty())
        return true;
    net::Settings settings;
    settings.program = "zephyra-headless";
    settings.players = options.playersHere;
    std::string error;
    exitStatus = 2;
    if (!options.hostAddress.empty()) {
        settings.address = options.hostAddress;
        if (!net::host(settings, error)) {
            say(error);
            return false;
        }
        if (options.waitFor > 0 && !net::waitForMachines(options.waitFor, WAIT_FOR_LIMIT_MS)) {
            say("fewer than " + std::to_string(options.waitFor) + " machines asked to join in " +
                std::to_string(WAIT_FOR_LIMIT_MS / 1000) + " s (--wait-for)");
            net::finish("the host gave up waiting for the other machines");
            return false;
        }
    } else {
        settings.address = options.joinAddress;
        if (!net::join(settings, error)) {
            say(error);
            return false;
        }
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
    std::vector<uint8_t> bytes;
    if (net::frame(own, ms, -1, bytes) == net::Pump::Ended)
        ended();
    record(lastPoint(), bytes);
    deliverBytes(bytes);
}

bool networkWait(const std::vector<uint8_t>& own)
{
    std::vector<uint8_t> bytes;
    // A joiner's read gives its wait step once, so it waits for the host's decision there.
    const net::Pump p = net::wait(own, networkJoiner() ? -1 : WAIT_BLOCK_MS, bytes);
    if (p == net::Pump::Ended)
        ended();
    if (p == net::Pump::Nothing) {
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
    record(lastPoint(), bytes);
    deliverBytes(bytes);
    return true;
}

void recordAlone(const platform::Delivery& delivery)
{
    writeDelivery(delivery);
}

int finishNetwork(int status)
{
    if (networked()) {
        if (net::role() == net::Role::Host)
            net::finish(status == 0 ? "the game on the host has ended"
                                    : "the host stopped with status " + std::to_string(status));
        else
            net::finish("");
    }
    if (recording.file) {
        errno = 0;
        if (std::fclose(recording.file) != 0 && !recording.failed) {
            recording.failed = true;
            recording.error = errno ? errno : EIO;
        }
        recording.file = nullptr;
        if (recording.failed) {
            say("cannot write the recording " + platform::cmdline::shown(recording.path) + ": " +
                std::strerror(recording.error));
            if (status == 0)
                status = 2;
        }
    }
    recording = Recording();
    return status;
}

}  // namespace headless
