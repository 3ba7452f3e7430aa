// The network options both programs take, as their command lines give them: the session's
// settings made from them. `O` is a program's options, whose network fields (hostAddress,
// joinAddress, playersHere, code, letType, prediction, inputDelay) both programs name alike.
#pragma once

#include <cstdint>

#include "platform/net/session.h"

namespace net {

// This machine's settings for hosting (hostAddress given) or joining (joinAddress). The host's
// computer pilots fly `pilotSeats`: their keys go out as its machine's, so with no --players-here
// the host then keeps player 1 and the pilots' seats.
template <class O>
Settings settingsFor(const O& o, const char* program, uint8_t pilotSeats)
{
    Settings settings;
    settings.program = program;
    settings.address = o.hostAddress.empty() ? o.joinAddress : o.hostAddress;
    settings.players = pilotSeats == 0 ? o.playersHere
                                       : static_cast<uint8_t>((o.playersHere ? o.playersHere : 1) | pilotSeats);
    settings.code = o.code;
    settings.typists = o.letType;
    settings.prediction = o.prediction;
    settings.inputDelay = o.inputDelay;
    return settings;
}

}  // namespace net
