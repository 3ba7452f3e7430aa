// The relay's loop: packets wait in a queue until their time comes, unless the dice drop them.
#include "relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace net_testing {

namespace {

using Clock = std::chrono::steady_clock;

// Port and address are stored in network byte order, so the fields can be compared directly with
// those recvfrom fills in.
sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Port 0 lets the system pick a free port; a failed socket or bind ends in the exception, so a
// caller only ever gets a bound descriptor.
int udpSocket(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = loopback(port);
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("relay: cannot open a socket on 127.0.0.1");
    return s;
}

struct Packet {
    Clock::time_point due;
    bool toServer;
    std::vector<uint8_t> data;
};

}  // namespace

Relay::Relay(const RelaySettings& settings) : settings_(settings)
{
    clientSide_ = udpSocket(0);
    serverSide_ = udpSocket(0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // The sockets were bound to port 0, so the port given to clients is known only by asking the
    // socket.
    getsockname(clientSide_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // Started last, because run() uses both sockets and the settings from its first lines on.
    thread_ = std::thread([this] { run(); });
}

Relay::~Relay()
{
    // The order matters: run() must have seen the flag and returned before the descriptors it
    // polls are closed.
    stop_ = true;
    thread_.join();
    close(clientSide_);
    close(serverSide_);
}

void Relay::run()
{
    const sockaddr_in server = loopback(settings_.serverPort);
    sockaddr_in client{};
    bool haveClient = false;
    std::mt19937 dice(settings_.seed);
    std::deque<Packet> queue;  // in the order they are due
    const auto end = Clock::now() + std::chrono::milliseconds(settings_.lifetimeMs);
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    std::vector<uint8_t> buffer(65536);
    while (!stop_ && Clock::now() < end) {
        pollfd fds[2] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}};
        // The 1 ms timeout keeps the loop turning when nothing arrives, so queued packets still
        // leave on time and stop_ is noticed.
        poll(fds, 2, 1);
        for (int side = 0; side < 2; ++side) {
            if (!(fds[side].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got = recvfrom(fds[side].fd, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &n);
            if (got < 0)
                continue;
            if (side == 0) {
                // The latest sender counts as the client, and answers already queued go to it as
                // well, since the address is read only when they are sent.
                client = from;
                haveClient = true;
            } else if (from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port) {
                continue;  // only the server's answers go back
            }
            // The roll is 0 to 99: a loss of 25 drops 0 to 24, 0 drops nothing and 100 drops
            // everything.
            if (static_cast<int>(dice() % 100) < settings_.lossPercent) {
                ++dropped_;
                continue;
            }
            // The added 1 makes the limit inclusive: a jitter of 5 gives 0 to 5 ms. Without jitter
            // no number is drawn.
            const int jitter = settings_.jitterMs > 0 ? static_cast<int>(dice() % (settings_.jitterMs + 1u)) : 0;
            Packet p{Clock::now() + std::chrono::milliseconds(settings_.delayMs + jitter), side == 0,
                     std::vector<uint8_t>(buffer.begin(), buffer.begin() + got)};
            auto at = queue.end();
            // Searched from the back and stopped at an equal time, so packets due together keep
            // their order of arrival. With 10 and 20 queued, a packet due at 15 goes between them.
            while (at != queue.begin() && std::prev(at)->due > p.due)
                --at;
            queue.insert(at, std::move(p));
        }
        while (!queue.empty() && queue.front().due <= Clock::now()) {
            const Packet& p = queue.front();
            if (p.toServer)
                sendto(serverSide_, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&server),
                       sizeof server);
            else if (haveClient)
                sendto(clientSide_, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&client),
                       sizeof client);
            ++forwarded_;
            queue.pop_front();
        }
    }
}

}  // namespace net_testing
