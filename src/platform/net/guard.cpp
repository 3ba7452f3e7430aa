// Connection attempts counted in a small table of addresses, ENet's connect requests seen in its
// filter of raw datagrams, and half-open peers found by their state.
#include "platform/net/guard.h"

#include <enet/enet.h>

#include <array>
#include <chrono>
#include <deque>

namespace net::guard {

namespace {

constexpr std::size_t ADDRESSES = 64;  // the addresses remembered; the one seen longest ago makes room
constexpr std::size_t SLOTS = 256;     // peer slots of a host followed for their handshake's age

struct Seen {
    uint32_t address = 0;
    std::deque<long long> at;  // attempts in the last ADDRESS_WINDOW_MS, PER_ADDRESS + 1 at most
    long long last = -1;       // -1: free
};

struct Door {
    std::array<Seen, ADDRESSES> addresses;
    std::deque<long long> everywhere;  // attempts let through in the last second, IN_ALL at most
    std::array<uint32_t, SLOTS> connectId{};
    std::array<long long, SLOTS> since{};
    std::size_t refusedAddress = 0, refusedAll = 0, reaped = 0;
};

Door door;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keeps only the times after `from`, and at most `most` of them.
void forget(std::deque<long long>& times, long long from, std::size_t most)
{
    while (!times.empty() && (times.front() <= from || times.size() > most))
        times.pop_front();
}

// A connect request: the header names no peer yet, and its first command is CONNECT.
int ENET_CALLBACK filter(ENetHost* host, ENetEvent*)
{
    const enet_uint8* data = host->receivedData;
    const std::size_t size = host->receivedDataLength;
    if (size < 2)
        return 0;
    const unsigned header = static_cast<unsigned>(data[0]) << 8 | data[1];
    const std::size_t headerSize = header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2;
    if ((header & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID || size <= headerSize ||
        (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
        return 0;
    if ((data[headerSize] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return 0;
    return allowAttempt(host->receivedAddress.host, nowMs()) ? 0 : 1;
}

}  // namespace

bool allowAttempt(uint32_t address, long long now)
{
    Seen* seen = nullptr;
    Seen* oldest = &door.addresses[0];
    for (Seen& s : door.addresses) {
        if (s.last >= 0 && s.address == address)
            seen = &s;
        if (s.last < oldest->last)
            oldest = &s;
    }
    if (!seen) {
        seen = oldest;
        *seen = Seen{};
        seen->address = address;
    }
    seen->last = now;
    seen->at.push_back(now);
    forget(seen->at, now - ADDRESS_WINDOW_MS, PER_ADDRESS + 1);
    if (seen->at.size() > static_cast<std::size_t>(PER_ADDRESS)) {
        ++door.refusedAddress;
        return false;
    }
    // In all only the attempts let through count: a flood refused by its addresses does not use
    // up the others' share.
    forget(door.everywhere, now - 1000, IN_ALL);
    if (door.everywhere.size() >= static_cast<std::size_t>(IN_ALL)) {
        ++door.refusedAll;
        return false;
    }
    door.everywhere.push_back(now);
    return true;
}

void watch(ENetHost* host)
{
    host->intercept = filter;
}

void reapHalfOpen(ENetHost* host)
{
    const long long now = nowMs();
    for (std::size_t i = 0; i < host->peerCount && i < SLOTS; ++i) {
        ENetPeer* peer = &host->peers[i];
        const bool halfOpen = peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                              peer->state == ENET_PEER_STATE_CONNECTION_PENDING ||
                              peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        if (!halfOpen)
            continue;
        if (door.connectId[i] != peer->connectID || door.since[i] == 0) {
            door.connectId[i] = peer->connectID;
            door.since[i] = now;
        } else if (now - door.since[i] > HALF_OPEN_MS) {
            enet_peer_reset(peer);
            door.since[i] = 0;
            ++door.reaped;
        }
    }
}

std::string takeReport()
{
    std::string text;
    auto add = [&text](std::size_t n, const char* what) {
        if (n)
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(door.refusedAddress, "connection attempt(s) refused as too many from one address");
    add(door.refusedAll, "refused as too many in all");
    add(door.reaped, "handshake(s) let go as not completed in time");
    door.refusedAddress = door.refusedAll = door.reaped = 0;
    return text;
}

void reset()
{
    door = Door();
}

}  // namespace net::guard
