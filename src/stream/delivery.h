// What every part of the program calls a pump point and a delivery: the tape, the recorder, the
// trace and the network messages name them this one way.
#pragma once

#include <cstdint>
#include <vector>

namespace stream {

using Bytes = std::vector<uint8_t>;  // keyboard bytes in scan code set 1, in the order they are sent

// Where keyboard bytes reach the game: frame `index` of play `game` (inside that frame's delay), or
// the index-th blocking read of play `game` that got bytes (game 0: before the first play). Plays
// and frames count from 1. A frame is named the same on every machine and in every replay.
struct PumpPoint {
    bool wait = false;
    int game = 0;
    long index = 0;
    bool operator==(const PumpPoint&) const = default;
};

// The bytes handed to the keyboard at one pump point, together.
struct Delivery {
    PumpPoint at;
    Bytes bytes;
    // In a network game, every delivery carries a digest of the world as the host's last frame of
    // this play that ended before it left it (0 before the play's first frame): a frame's that of the
    // frame before, a read's that of the last frame, so that a machine whose game went another way
    // finds out at once, and the play's last frame is compared too.
    uint32_t check = 0;
};

}  // namespace stream
