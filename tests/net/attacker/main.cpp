// zephyra-test-attacker MODE PORT SECONDS [CODE]: the tests' attacker as a program, for
// tools/net-attacks.sh. Attacks the host on 127.0.0.1:PORT for SECONDS:
//   halfopen   40 connection requests at once from four addresses, then 20 a second, never completed
//   wrongcode  machines that join with a wrong code, one after another, as fast as the host answers
//   trickle    joins (player 3) and acknowledges one delivery every 4.5 s; in a play with
//              prediction it sends one frame every 4.5 s instead
//   flood      joins (player 3) and sends 100 messages of 255 key bytes a second through every play;
//              with prediction 100 messages a second of its newest 64 frames, each as full of
//              player 3's fly key as a frame may be, keeping up with the host's frames
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attacker.h"

namespace {

using Clock = std::chrono::steady_clock;
using net_testing::Attacker;

bool join(Attacker& a, const std::string& code)
{
    uint8_t given = 0;
    std::string refusal;
    if (!a.connected() || !a.handshake(code, 0x04, "attacker", given, refusal)) {
        std::fprintf(stderr, "zephyra-test-attacker: not let in: %s\n", refusal.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: zephyra-test-attacker halfopen|wrongcode|trickle|flood PORT SECONDS [CODE]\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    const std::string code = argc > 4 ? argv[4] : "";
    std::size_t count = 0;
    if (mode == "halfopen") {
        std::vector<std::unique_ptr<net_testing::HalfOpenBurst>> bursts;
        const std::vector<std::string> from = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
        bursts.push_back(std::make_unique<net_testing::HalfOpenBurst>(port, from, 40));
        count += 40;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bursts.push_back(std::make_unique<net_testing::HalfOpenBurst>(port, from, 2));
            count += 2;
            if (bursts.size() > 200)
                bursts.erase(bursts.begin());  // sockets are not kept for ever
        }
    } else if (mode == "wrongcode") {
        while (Clock::now() < end) {
            Attacker a(port, "127.0.0." + std::to_string(2 + count % 200));
            uint8_t given = 0;
            std::string refusal;
            if (a.connected(1000))
                a.handshake("wrong" + std::to_string(count), 0x04, "guess", given, refusal);
            ++count;
        }
    } else if (mode == "trickle" || mode == "flood") {
        Attacker a(port);
        if (!join(a, code))
            return 1;
        std::vector<uint8_t> keys;
        while (keys.size() + 2 <= net::MAX_KEY_BYTES)
            keys.insert(keys.end(), {0x1B, 0x9B});  // player 3's fly key, ], down and up
        uint32_t acked = 0;
        bool playing = false;
        auto nextAck = Clock::now(), nextFlood = Clock::now();
        net::Message m;
        std::vector<uint8_t> frame;
        while (frame.size() + 2 <= net::MAX_FRAME_BYTES)
            frame.insert(frame.end(), {0x1B, 0x9B});
        while (Clock::now() < end && !a.disconnected) {
            if (a.next(m, 10) && m.type == net::Type::Deliver)
                playing = !m.deliveries.back().at.wait;
            if (mode == "trickle" && Clock::now() >= nextAck && a.play) {
                a.sendFrames({{}});
                nextAck = Clock::now() + std::chrono::milliseconds(4500);
            } else if (mode == "trickle" && Clock::now() >= nextAck && a.received > acked) {
                a.sendKeysAt(++acked, {});
                nextAck = Clock::now() + std::chrono::milliseconds(4500);
            } else if (mode == "flood" && a.play) {
                if (Clock::now() < nextFlood)
                    continue;
                nextFlood = Clock::now() + std::chrono::milliseconds(10);
                // Its frames up to the host's, then its newest ones again: the same frames, over and over.
                if (a.hostFrame > a.ownFrame)
                    a.sendFrames(std::vector<std::vector<uint8_t>>(static_cast<std::size_t>(a.hostFrame - a.ownFrame), frame));
                const long again = std::min<long>(a.ownFrame, static_cast<long>(net::MAX_INPUT_FRAMES));
                a.ownFrame -= again;
                a.sendFrames(std::vector<std::vector<uint8_t>>(static_cast<std::size_t>(again), frame));
                ++count;
            } else if (mode == "flood") {
                a.sendKeys(playing ? keys : std::vector<uint8_t>{});
                count += playing;
            }
        }
    } else {
        std::fprintf(stderr, "zephyra-test-attacker: unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("%zu\n", count);
    return 0;
}
