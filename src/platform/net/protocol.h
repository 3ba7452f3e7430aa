// The messages machines exchange in a network game, and their byte layout. Encoding never fails;
// decoding is strict: anything that is not exactly one well-formed message is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/admission.h"
#include "stream/delivery.h"

namespace net {

// Raised whenever the layout or the meaning of a message changes; machines must agree on it. The
// digest is part of it: a frame's digest hashes the frame's trace line and the keyboard's state
// (digest.cpp), and net.Protocol.TheTraceFormatIsPartOfTheProtocol pins both for each protocol.
constexpr uint16_t PROTOCOL = 3;
constexpr uint16_t DEFAULT_PORT = 29470;

constexpr std::size_t MAX_TEXT = 200;              // version, name and reason texts
constexpr std::size_t MAX_DELIVERY_BYTES = 1024;   // keyboard bytes one pump point may deliver
constexpr std::size_t MAX_DELIVERIES = 1024;       // deliveries in one message
constexpr std::size_t MAX_KEY_BYTES = 255;         // keyboard bytes a joined machine sends at once
constexpr uint8_t ALL_PLAYERS = 0xFF;              // bit p-1 set: player p's keys may be sent
constexpr uint8_t ANY_PLAYERS = 0;                 // Hello: whichever players the host gives
constexpr std::size_t MAX_FRAME_BYTES = 128;       // one machine's bytes for one frame (eight fit a delivery)
constexpr std::size_t MAX_INPUT_FRAMES = 64;       // frames in one Inputs message
constexpr uint8_t MAX_PREDICTION = 32;             // frames a machine may run past the last confirmed one
constexpr uint8_t DEFAULT_PREDICTION = 8;          // a host's window unless told otherwise (0: lock-step)

// The pump points and deliveries of the stream, as every machine names them (game and index go
// as 16 and 32 bits).
using stream::Delivery;
using stream::PumpPoint;

enum class Type : uint8_t {
    Hello = 1,    // joiner -> host: first message after connecting
    Welcome = 2,  // host -> joiner: admitted; the stream follows from its first delivery
    Refuse = 3,   // host -> joiner: not admitted, and why
    Deliver = 4,  // host -> joiner: consecutive deliveries of the stream
    Keys = 5,     // joiner -> host: its own keyboard bytes, and how far it has played
    Bye = 6,      // host -> joiner: the host is leaving, and why
    Challenge = 7,  // host -> joiner: the game's salt and the host's challenge, after a good Hello
    Answer = 8,     // joiner -> host: its proof of the game's code
    Seats = 9,      // host -> joiner: the code is right, these are its players, and the host's proof
    // With prediction, in play: one machine's own bytes for consecutive frames of a play (joiner ->
    // host for itself; host -> joiner for itself and for every other machine, as they come).
    Inputs = 10,
    Play = 11,    // host -> joiner, with prediction: the machines whose bytes every frame of a play has
    // host -> joiner, with prediction: a machine left the play; its keys go up in the frame named,
    // with the bytes given, and it has no bytes in any frame after it
    Left = 12,
    Roster = 13,  // host -> joiner: every machine of the game, its name and its players
};

// Bye: why the machine hears no more of the game.
enum class Farewell : uint8_t {
    Ended = 0,    // the game ended on the host as its players meant it to (their "(E)nough", a window closed)
    Stopped = 1,  // the host stopped before the game's end (a fault, a used-up tape); the text says with what
    Dropped = 2,  // the host dropped this machine (the text says why) and goes on without it
};

// One machine of a Roster: the host is machine 1.
struct RosterEntry {
    uint8_t machine = 0;  // 1..8
    uint8_t players = 0;
    std::string name;
    bool operator==(const RosterEntry&) const = default;
};

struct Message {
    Type type = Type::Hello;
    uint16_t protocol = PROTOCOL;   // Hello, Refuse
    std::string version;            // Hello, Refuse: the program's version
    std::string text;               // Hello: the machine's name; Refuse, Bye: the reason
    Farewell farewell = Farewell::Ended;  // Bye
    uint8_t players = ALL_PLAYERS;  // Hello: whose keys this machine would send; Seats: whose it may
    // Welcome: the number the host gave the joiner (2..); Inputs: whose bytes (1..); Left: who left (2..)
    uint8_t machine = 0;
    uint8_t prediction = 0;         // Welcome: the host's prediction window in frames (0: none, the host's stream only)
    uint16_t game = 0;              // Play: the play it names (Inputs name theirs in their deliveries)
    uint8_t machines = 0;           // Play: bit m-1 for machine m
    // Welcome: number of the first delivery played live (those before it replay the game so far);
    // Deliver: number of its first delivery (from 1); Keys, Inputs: deliveries played so far
    uint32_t sequence = 0;
    uint32_t keysThrough = 0;       // Deliver: the joiner's Keys messages fully delivered so far
    // Deliver; Inputs: frames of one play in a row, each's bytes; Left: the one frame its keys go up in
    std::vector<Delivery> deliveries;
    std::vector<uint8_t> bytes;        // Keys
    admission::Salt salt{};            // Challenge
    admission::Nonce nonce{};          // Hello: the joiner's challenge; Challenge: the host's
    admission::Proof proof{};          // Answer: the joiner's; Seats: the host's
    std::vector<RosterEntry> roster;   // Roster: 1 to 8 machines
};

std::vector<uint8_t> encode(const Message& message);
// True and `out` filled only for exactly one well-formed message of this protocol: known type,
// texts of printable ASCII within their limits, counts and lengths within their limits and
// matching the size, nothing after the end. Hello and Refuse of another protocol number still
// decode, so a machine can say which version it meets.
bool decode(const uint8_t* data, std::size_t size, Message& out);

std::string describe(const PumpPoint& at);  // "game 2 frame 31", "game 0 read 3"

}  // namespace net
