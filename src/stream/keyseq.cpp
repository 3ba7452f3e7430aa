// Key sequences in scan code set 1: where one ends and what it is.
#include "stream/keyseq.h"

#include <algorithm>
#include <iterator>

#include "platform/keycodes.h"

namespace stream {

// The length returned is at least 1, so a caller that steps by it, as flowOffer does, gets to the
// end.
KeySequence readSequence(const uint8_t* bytes, std::size_t count, std::size_t at)
{
    KeySequence s;
    const uint8_t b = bytes[at];
    if (b == PREFIX_E1) {
        // With two bytes left the length is 2, and the comparison fails on the differing lengths:
        // a CutPause.
        s.length = std::min<std::size_t>(std::size(platform::PAUSE_BYTES), count - at);
        const bool whole = std::equal(bytes + at, bytes + at + s.length, std::begin(platform::PAUSE_BYTES),
                                      std::end(platform::PAUSE_BYTES));
        s.kind = whole ? KeySequence::Kind::Pause : KeySequence::Kind::CutPause;
        return s;
    }
    if (b == PREFIX_E0) {
        if (at + 1 >= count || bytes[at + 1] == PREFIX_E0 || bytes[at + 1] == PREFIX_E1) {
            s.kind = KeySequence::Kind::Prefix;
            return s;
        }
        s.length = 2;
        // E0 48 gives key C8h as a make, E0 C8 the same key as a break.
        s.key = static_cast<uint16_t>(0x80 | (bytes[at + 1] & 0x7F));
        s.make = bytes[at + 1] < 0x80;
        return s;
    }
    s.key = b & 0x7F;
    s.make = b < 0x80;
    return s;
}

}  // namespace stream
