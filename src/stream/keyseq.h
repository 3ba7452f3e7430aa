// The one reader of key sequences in scan code set 1 as a PC keyboard sends them: a make or break
// code, the same after the E0 prefix for the grey keys, and the six bytes of Pause after E1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

// A key is its code without the break bit, plus 80h for the keys sent with E0: 0 to 255.
constexpr std::size_t KEY_COUNT = 256;
constexpr uint8_t PREFIX_E0 = 0xE0, PREFIX_E1 = 0xE1;

struct KeySequence {
    enum class Kind {
        Key,     // a make or a break of `key`
        Pause,   // the whole Pause sequence (it has no break and no state in the game)
        CutPause,  // E1 and what follows it, but not the Pause sequence (up to six bytes)
        Prefix,  // an E0 with no code after it, or before another prefix
    } kind = Kind::Key;
    std::size_t length = 1;  // bytes it takes, from 1
    uint16_t key = 0;        // Key only
    bool make = false;       // Key only
};

// The sequence that begins at bytes[at] (at < count).
KeySequence readSequence(const uint8_t* bytes, std::size_t count, std::size_t at);

// Appends the make or break bytes of `key` (E0 first for a grey key) to `out`, a byte container.
template <class Out>
void appendKey(Out& out, std::size_t key, bool make)
{
    if (key >= 128)
        out.push_back(PREFIX_E0);
    out.push_back(static_cast<uint8_t>((key & 0x7F) | (make ? 0 : 0x80)));
}

}  // namespace stream
