// The host's door: connection attempts limited per address and in all, and handshakes that are
// not completed in time let go, so that nobody can fill the host's slots or keep it closed.
#pragma once

#include <cstdint>
#include <string>

typedef struct _ENetHost ENetHost;

namespace net::guard {

constexpr int PER_ADDRESS = 4;             // connection attempts from one address ...
constexpr int ADDRESS_WINDOW_MS = 2000;    // ... in any such time
constexpr int IN_ALL = 20;                 // attempts from everywhere in any second
constexpr int HALF_OPEN_MS = 1500;         // a handshake that takes longer holds no slot

// Whether one more attempt from `address` (IPv4, as ENet keeps it) at `nowMs` is let through.
// Per address every attempt counts, those refused too, so a flood stays refused for as long as
// it comes; in all only those let through count.
bool allowAttempt(uint32_t address, long long nowMs);

// Sets the host's filter of incoming datagrams: connection requests over the limits are dropped
// before ENet gives them a slot.
void watch(ENetHost* host);
// Lets go of every peer whose handshake began more than HALF_OPEN_MS ago and is not completed.
// Called whenever the host serves the network.
void reapHalfOpen(ENetHost* host);

// What was turned away since the last call, for one line on standard error ("" if nothing): the
// host says it at most every few seconds, so that a flood does not flood the terminal too.
std::string takeReport();

void reset();

}  // namespace net::guard
