// The keyboard bytes a machine may send in a network game: whole key sequences as a PC keyboard
// sends them, limited during play to the keys of the players it has, and the keys each machine
// holds down, so that the host can let them go when the machine leaves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// Appends to `out` each whole key sequence of `in` that a machine with `players` (bit p-1 for
// player p) may send: outside play every key of the keyboard; during play (the pause included)
// only those players' three keys, Tab and Esc. Returns how many bytes were dropped: those of
// sequences no keyboard sends (a lone or doubled prefix, an unknown code, a cut Pause) and of
// keys the machine may not send now.
std::size_t filterKeys(const std::vector<uint8_t>& in, uint8_t players, bool inPlay, std::vector<uint8_t>& out);

// The keys one machine holds down, by what it has had delivered.
struct HeldKeys {
    std::array<bool, 256> down{};  // code, plus 80h for the keys sent with E0
    // Follows whole key sequences (as filterKeys gives them).
    void follow(const std::vector<uint8_t>& bytes);
    // The break codes of every key held, which are then no longer held.
    std::vector<uint8_t> release();
};

// "all players", "player 2", "players 1,3": a set of players for a message or a title.
std::string playersText(uint8_t players);

}  // namespace net
