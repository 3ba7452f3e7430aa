// The network options both programs take: what each does to a program's options (the entries of
// both options tables; each table gives them its own help), and the session's settings made from
// them. `O` is a program's options, whose network fields (hostAddress, joinAddress, playersHere,
// code, letType, prediction, predictionGiven, inputDelay) both programs name alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cmdline.h"
#include "platform/net/admission.h"
#include "platform/net/protocol.h"
#include "platform/net/session.h"

namespace net {

// The options, as the `apply` of a table entry: --host, --join, --players-here, --code,
// --let-type, --prediction and --input-delay.
namespace option {

template <class O>
bool host(O& o, std::string_view value, std::string&)
{
    o.hostAddress = value;
    return true;
}

template <class O>
bool join(O& o, std::string_view value, std::string&)
{
    o.joinAddress = value;
    return true;
}

template <class O>
bool playersHere(O& o, std::string_view value, std::string& error)
{
    if (parsePlayers(std::string(value), o.playersHere))
        return true;
    error = "--players-here takes players from 1 to 8 such as 2,4, not " + platform::cmdline::quote(value);
    return false;
}

template <class O>
bool code(O& o, std::string_view value, std::string& error)
{
    if (admission::parseCode(value, o.code))
        return true;
    error = "--code takes 4 to 32 letters and digits, not " + platform::cmdline::quote(value);
    return false;
}

template <class O>
bool letType(O& o, std::string_view value, std::string& error)
{
    return parseNames(value, o.letType, error);
}

template <class O>
bool prediction(O& o, std::string_view value, std::string& error)
{
    long long n = 0;
    if (!platform::cmdline::numberValue("--prediction", value, 0, MAX_PREDICTION, n, error))
        return false;
    o.prediction = static_cast<int>(n);
    o.predictionGiven = true;
    return true;
}

template <class O>
bool inputDelay(O& o, std::string_view value, std::string& error)
{
    long long n = 0;
    if (!platform::cmdline::numberValue("--input-delay", value, 0, 32, n, error))
        return false;
    o.inputDelay = static_cast<int>(n);
    return true;
}

}  // namespace option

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
