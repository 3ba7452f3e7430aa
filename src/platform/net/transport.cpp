// ENet for both sides of a game: the library, addresses, the wire and the service loop.
#include "platform/net/transport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace net::transport {

namespace {

// Turns address text into ENet addresses, queues encoded messages to peers and takes events from a
// host one at a time. A message goes through encode into an ENet packet, reliable on one channel
// or unreliable on the other. The library flag and the program name are the only state kept here.
constexpr uint8_t CHANNEL = 0;

bool libraryUp = false;
std::string programName;

}  // namespace

bool start(std::string& error)
{
    if (!libraryUp && enet_initialize() != 0) {
        error = "cannot start the network library";
        return false;
    }
    libraryUp = true;
    return true;
}

bool parseAddress(const std::string& text, bool portOnlyAllowed, ENetAddress& out, std::string& error)
{
    std::string hostPart = text, portPart;
    // Refused before the split, which expects one colon at most: "::1" stops here, "host:80" goes
    // on.
    if (text.find('[') != std::string::npos || std::count(text.begin(), text.end(), ':') > 1) {
        error = "'" + text + "' is an IPv6 address; the network library this game is built with speaks IPv4 only";
        return false;
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
    } else if (portOnlyAllowed && !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
                   return c >= '0' && c <= '9';
               })) {
        // With portOnlyAllowed "5000" is a port; without it the same text stays a host name.
        hostPart.clear();
        portPart = text;
    }
    out.host = ENET_HOST_ANY;
    out.port = DEFAULT_PORT;
    if (colon != std::string::npos || !portPart.empty()) {
        long port = 0;
        // Five digits at most keep std::stol from overflowing: "70000" is converted and then fails
        // the range, "host:" fails as an empty port.
        const bool digits = !portPart.empty() && portPart.size() <= 5 &&
                            std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            port = std::stol(portPart);
        if (!digits || port < 1 || port > 65535) {
            error = "the port in '" + text + "' must be a number from 1 to 65535";
            return false;
        }
        out.port = static_cast<enet_uint16>(port);
    }
    if (hostPart.empty()) {
        if (!portOnlyAllowed) {
            error = "'" + text + "' names no host to join";
            return false;
        }
        return true;
    }
    // Sets only the host, so the port stored above stays; a name may block here while it is looked
    // up.
    if (enet_address_set_host(&out, hostPart.c_str()) != 0) {
        error = "cannot find the address of '" + hostPart + "'";
        return false;
    }
    return true;
}

std::string hostText(const ENetAddress& a)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return ip;
}

std::string addressText(const ENetAddress& a)
{
    return hostText(a) + ":" + std::to_string(a.port);
}

void send(ENetPeer* peer, const Message& m)
{
    const std::vector<uint8_t> bytes = encode(m);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet once it is queued; after a refusal it is still ours to destroy.
    if (packet && enet_peer_send(peer, CHANNEL, packet) != 0)
        enet_packet_destroy(packet);
}

void sendUnreliable(ENetPeer* peer, const Message& m)
{
    const std::vector<uint8_t> bytes = encode(m);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), 0);
    if (packet && enet_peer_send(peer, FRAMES_CHANNEL, packet) != 0)
        enet_packet_destroy(packet);
}

void configurePeer(ENetPeer* peer)
{
    enet_peer_timeout(peer, 0, TIMEOUT_MIN_MS, TIMEOUT_MAX_MS);
    // With a deceleration of 0 the throttle never falls from its full starting value.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
}

bool next(ENetHost* host, Clock::time_point& deadline, ENetEvent& event)
{
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // No event and a failure of ENet both end as false. A deadline already past still polls once,
    // without waiting.
    if (enet_host_service(host, &event, left > 0 ? static_cast<enet_uint32>(left) : 0) <= 0)
        return false;
    // With 50 ms left and an event after 10, the next call waits 0 ms, not 40.
    deadline = Clock::now();
    return true;
}

void setProgram(const std::string& program)
{
    programName = program;
}

void say(const std::string& text)
{
    // Standard output goes first, so that earlier text comes before this line.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), text.c_str());
}

long long millisecondsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace net::transport
