// The game's code: who may join. The host makes a short random code (or takes --code) and shows
// it; a joining machine proves that it knows it by answering the host's challenge with a keyed
// hash, and the host proves the same back, so the code itself never crosses the network.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace net::admission {

constexpr std::size_t CODE_LENGTH = 6;       // of a code the host makes
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t NONCE_BYTES = 16;
constexpr std::size_t PROOF_BYTES = 32;
using Salt = std::array<uint8_t, SALT_BYTES>;
using Nonce = std::array<uint8_t, NONCE_BYTES>;
using Proof = std::array<uint8_t, PROOF_BYTES>;

// The key both sides prove with, made from the code and the game's salt by a deliberately slow
// hash (some tens of milliseconds), so that a challenge and an answer overheard on the network
// do not let anyone try every code.
struct Key {
    std::array<uint8_t, 32> bytes{};
    bool made = false;
};

constexpr std::size_t CODE_SHORTEST = 4, CODE_LONGEST = 32;  // of a code given with --code

// A code as typed after --code: 4 to 32 letters and digits, the case not counting (kept in lower
// case in `code`). False for anything else. Here in the header, since a build without the
// network game reads --code too.
inline bool parseCode(std::string_view text, std::string& code)
{
    code.clear();
    if (text.size() < CODE_SHORTEST || text.size() > CODE_LONGEST)
        return false;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
        code += c;
    }
    return true;
}

// False, with the reason, when the library cannot start (no source of random numbers).
bool start(std::string& error);
// A new code of CODE_LENGTH letters and digits, none of them look-alikes (no 0, 1, i, l, o).
std::string makeCode();
// Random bytes for a salt or a challenge.
Salt makeSalt();
Nonce makeNonce();
// The key of `code` (as parseCode gives it) for the game of `salt`; made is false without memory.
Key makeKey(const std::string& code, const Salt& salt);
// What the joining machine answers and what the host proves back: each a keyed hash of both
// challenges, different for the two sides so that one cannot be sent back as the other.
Proof joinerProof(const Key& key, const Nonce& hostNonce, const Nonce& joinerNonce);
Proof hostProof(const Key& key, const Nonce& hostNonce, const Nonce& joinerNonce);
// Compared in a time that does not depend on where they differ.
bool same(const Proof& a, const Proof& b);

}  // namespace net::admission
