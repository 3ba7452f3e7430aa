// The small attacker of the network tests: a machine of the tests' own built from the game's
// protocol encoder, which says hello, proves (or fails to prove) the code, and then sends what it
// is told; and bursts of connection requests that are never completed.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace net_testing {

struct Attacker {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool disconnected = false;
    uint32_t received = 0;  // deliveries of the stream received
    net::Message bye;       // the host's last Bye (type Hello while none came)
    // With prediction: its machine (from the Welcome), the play begun (from the Play message), the
    // host's newest own frame of that play (from its Inputs) and this machine's last frame sent.
    uint8_t machine = 0;
    uint16_t play = 0;
    long hostFrame = 0, ownFrame = 0;
    // Connects to 127.0.0.1:port from `from` (another loopback address, "" for any).
    explicit Attacker(uint16_t port, const std::string& from = "");
    ~Attacker();
    Attacker(const Attacker&) = delete;
    Attacker& operator=(const Attacker&) = delete;

    bool connected(int timeoutMs = 5000);
    void send(const net::Message& m);
    void sendBytes(const std::vector<uint8_t>& bytes);
    // The next message within timeoutMs (0: only what is there); false when none came, or the
    // host disconnected.
    bool next(net::Message& m, int timeoutMs = 5000);
    // Hello with these players (ANY_PLAYERS: whichever the host gives) and name, then the proof
    // of `code`. True with the players given once the host answers with its seats (and a proof
    // that checks); false with the host's refusal in `refusal`.
    bool handshake(const std::string& code, uint8_t players, const std::string& name, uint8_t& given,
                   std::string& refusal);
    // Takes what came without answering (ENet still acknowledges it).
    void serve(int ms);
    // Keys messages: says it has played every delivery received.
    void sendKeys(const std::vector<uint8_t>& bytes);
    void sendKeysAt(uint32_t sequence, const std::vector<uint8_t>& bytes);
    // With prediction: its next frames of the play, each with its bytes (as an Inputs message that
    // says it has played `sequence` deliveries, by default every one received).
    void sendFrames(const std::vector<std::vector<uint8_t>>& frames, int64_t sequence = -1);
    // Keeps up with the host: empty frames up to the host's newest, `first` in the first of them.
    void keepUp(const std::vector<uint8_t>& first = {});
};

// `count` connection requests from the loopback addresses `from`, in turn, sent and never
// completed: the hosts stay silent until destroyed.
struct HalfOpenBurst {
    std::vector<ENetHost*> hosts;
    HalfOpenBurst(uint16_t port, const std::vector<std::string>& from, int count);
    ~HalfOpenBurst();
    HalfOpenBurst(const HalfOpenBurst&) = delete;
    HalfOpenBurst& operator=(const HalfOpenBurst&) = delete;
};

}  // namespace net_testing
