// A machine's frame-tagged bytes on the wire (the Inputs message), as both sides of a game with
// prediction send them.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <vector>

#include "platform/net/protocol.h"
#include "platform/net/rollback.h"

namespace net::frames {

// At every RELIABLE_EVERY-th frame the newest frames also go reliably, so that none is ever
// missing for good (and few enough reliable packets are under way that loss does not make the
// link time out).
constexpr long RESENT_FRAMES = static_cast<long>(MAX_INPUT_FRAMES);
constexpr long RELIABLE_EVERY = 16;

// Machine `machine`'s frames from frames[at] on (at most MAX_INPUT_FRAMES), of the current play.
Message inputsMessage(int machine, const std::vector<rollback::Input>& frames, std::size_t at = 0,
                      uint32_t played = 0);
// Machine `machine`'s bytes for these frames, reliably when one of them is a RELIABLE_EVERY-th;
// then (unless `later`) its newest frames once more, unreliably.
void sendTo(ENetPeer* peer, int machine, const std::vector<rollback::Input>& inputs, uint32_t played,
            bool later = false);

}  // namespace net::frames
