// The network game's transport: ENet, the addresses machines are given, the messages on the wire
// and the service loop. Both sides of a game (hosting.cpp, joining.cpp) are built on it; nothing
// outside net/ sees ENet.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/net/protocol.h"

namespace net::transport {

using Clock = std::chrono::steady_clock;

constexpr uint32_t TIMEOUT_MIN_MS = 2000;  // ENet drops a peer that has not answered for 2 to 4 s
constexpr uint32_t TIMEOUT_MAX_MS = 4000;
// The largest message is a Deliver of the game so far, about 1 MiB: ENet refuses anything larger.
constexpr uint32_t MAX_PACKET = 4u << 20;

// Starts the network library once; false with the reason.
bool start(std::string& error);

// "PORT", "ADDRESS:PORT", "HOST", "HOST:PORT": IPv4 addresses and host names. `portOnlyAllowed`:
// a host's own address, which may leave out the host part (every address of this machine).
bool parseAddress(const std::string& text, bool portOnlyAllowed, ENetAddress& out, std::string& error);
std::string hostText(const ENetAddress& a);     // "192.0.2.7"
std::string addressText(const ENetAddress& a);  // "192.0.2.7:29470"

// The game's messages go reliably on channel 0. With prediction, every machine's newest frames go
// again and again on a channel of their own, unreliable, so that a lost packet does not hold the
// others up until it is sent again.
constexpr uint8_t FRAMES_CHANNEL = 1;
constexpr std::size_t CHANNELS = 2;

void send(ENetPeer* peer, const Message& m);
void sendUnreliable(ENetPeer* peer, const Message& m);  // on FRAMES_CHANNEL
// A peer just connected: ENet drops it after TIMEOUT_MIN_MS to TIMEOUT_MAX_MS without an answer,
// and never throttles the frames' unreliable packets (they are the game's own resending).
void configurePeer(ENetPeer* peer);

// The service loop: the next event of `host` until `deadline`; once one came, the deadline is now,
// so that a caller takes only what else is there already. False when there is nothing (more).
bool next(ENetHost* host, Clock::time_point& deadline, ENetEvent& event);

// The messages this module writes on standard error begin with the program's name.
void setProgram(const std::string& program);
void say(const std::string& text);

long long millisecondsSince(Clock::time_point t);

}  // namespace net::transport
