// A UDP relay on 127.0.0.1 between one client and a server, which drops, delays and reorders packets;
// for the network tests and the latency script. It stops by itself after its lifetime.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace net_testing {

struct RelaySettings {
    uint16_t serverPort = 0;  // on 127.0.0.1
    int lossPercent = 0;      // of the packets in each direction, chosen at random
    int delayMs = 0;          // added to every packet in each direction
    int lifetimeMs = 60000;
    unsigned seed = 1;
    int jitterMs = 0;         // added at random on top of the delay, up to this: packets overtake each other
};

class Relay {
public:
    explicit Relay(const RelaySettings& settings);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    uint16_t port() const { return port_; }  // where the client sends, on 127.0.0.1
    long forwarded() const { return forwarded_; }
    long dropped() const { return dropped_; }

private:
    void run();
    RelaySettings settings_;
    int clientSide_ = -1, serverSide_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> forwarded_{0}, dropped_{0};
    std::thread thread_;
};

}  // namespace net_testing
