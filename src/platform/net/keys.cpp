// Key sequences in scan code set 1, which of them a machine may send, and the keys it holds.
#include "platform/net/keys.h"

#include <algorithm>
#include <iterator>

#include "input/bindings.h"
#include "input/keyboard.h"
#include "platform/keycodes.h"
#include "platform/net/session.h"

namespace net {

namespace {

constexpr uint8_t E0 = 0xE0, E1 = 0xE1;

// Index: code (without the break bit) plus 80h for keys sent with E0.
const std::array<bool, 256>& keyboardKeys()
{
    static const std::array<bool, 256> known = [] {
        std::array<bool, 256> k{};
        for (const platform::KeyCode& key : platform::keyCodes())
            k[key.code | (key.extended ? 0x80 : 0)] = true;
        return k;
    }();
    return known;
}

bool playerKey(uint8_t code, uint8_t players)
{
    if (code == input::KEY_TAB || code == input::KEY_ESC)
        return true;
    for (int p = 1; p <= 8; ++p) {
        const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(p)];
        if ((players >> (p - 1) & 1) && (code == b.fly || code == b.left || code == b.right))
            return true;
    }
    return false;
}

}  // namespace

std::size_t filterKeys(const std::vector<uint8_t>& in, uint8_t players, bool inPlay, std::vector<uint8_t>& out)
{
    std::size_t dropped = 0;
    std::size_t i = 0;
    while (i < in.size()) {
        // One sequence: [i, i + length), and whether a keyboard sends it.
        std::size_t length = 1;
        bool known = false;
        uint8_t code = 0;
        if (in[i] == E1) {
            length = std::min<std::size_t>(std::size(platform::PAUSE_BYTES), in.size() - i);
            known = std::equal(in.begin() + static_cast<std::ptrdiff_t>(i),
                               in.begin() + static_cast<std::ptrdiff_t>(i + length), std::begin(platform::PAUSE_BYTES),
                               std::end(platform::PAUSE_BYTES));
            code = 0xFF;  // Pause is no player's key
        } else if (in[i] == E0) {
            if (i + 1 < in.size() && in[i + 1] != E0 && in[i + 1] != E1) {
                length = 2;
                code = in[i + 1] & 0x7F;
                known = keyboardKeys()[code | 0x80];
            }
        } else {
            code = in[i] & 0x7F;
            known = keyboardKeys()[code];
        }
        const bool allowed = known && (!inPlay || players == 0xFF || playerKey(code, players));
        if (allowed)
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                       in.begin() + static_cast<std::ptrdiff_t>(i + length));
        else
            dropped += length;
        i += length;
    }
    return dropped;
}

void HeldKeys::follow(const std::vector<uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == E1) {
            i += std::size(platform::PAUSE_BYTES) - 1;  // no break follows Pause, so it is never held
            continue;
        }
        uint8_t extended = 0;
        if (bytes[i] == E0 && i + 1 < bytes.size()) {
            extended = 0x80;
            ++i;
        }
        down[(bytes[i] & 0x7F) | extended] = bytes[i] < 0x80;
    }
}

std::vector<uint8_t> HeldKeys::release()
{
    std::vector<uint8_t> out;
    for (std::size_t k = 0; k < down.size(); ++k) {
        if (!down[k])
            continue;
        if (k & 0x80)
            out.push_back(E0);
        out.push_back(static_cast<uint8_t>(k | 0x80));
        down[k] = false;
    }
    return out;
}

// Here rather than in session.cpp, since a build without the network game reads --players-here too.
bool parsePlayers(const std::string& text, uint8_t& players)
{
    players = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c < '1' || c > '8' || (players >> (c - '1') & 1))
            return false;
        players = static_cast<uint8_t>(players | 1 << (c - '1'));
        ++i;
        if (i < text.size() && (text[i] != ',' || i + 1 == text.size()))
            return false;
        ++i;
    }
    return players != 0;
}

}  // namespace net
