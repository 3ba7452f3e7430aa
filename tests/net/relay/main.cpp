// zephyra-test-relay SERVER_PORT DELAY_MS LOSS_PERCENT SECONDS [JITTER_MS]: the tests' UDP relay as a program
// (for tools/net-latency.sh). Prints the port it listens on, on 127.0.0.1, then relays until its
// time is up or it is stopped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "relay.h"

namespace {
volatile std::sig_atomic_t stopped = 0;
}

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fputs("usage: zephyra-test-relay SERVER_PORT DELAY_MS LOSS_PERCENT SECONDS [JITTER_MS]\n", stderr);
        return 2;
    }
    net_testing::RelaySettings s;
    s.serverPort = static_cast<uint16_t>(std::atoi(argv[1]));
    s.delayMs = std::atoi(argv[2]);
    s.lossPercent = std::atoi(argv[3]);
    s.lifetimeMs = std::atoi(argv[4]) * 1000;
    s.jitterMs = argc == 6 ? std::atoi(argv[5]) : 0;
    std::signal(SIGTERM, [](int) { stopped = 1; });
    std::signal(SIGINT, [](int) { stopped = 1; });
    net_testing::Relay relay(s);
    std::printf("%u\n", relay.port());
    std::fflush(stdout);
    for (int waited = 0; !stopped && waited < s.lifetimeMs; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::fprintf(stderr, "zephyra-test-relay: %ld packets forwarded, %ld dropped\n", relay.forwarded(),
                 relay.dropped());
    return 0;
}
