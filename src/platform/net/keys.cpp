// Key sequences in scan code set 1, which of them a machine may send, and the keys it holds.
#include "platform/net/keys.h"

#include <algorithm>
#include <iterator>

#include "input/bindings.h"
#include "input/keyboard.h"
#include "platform/cmdline.h"
#include "platform/keycodes.h"
#include "platform/net/session.h"
#include "stream/keyseq.h"
#include "world/world.h"

namespace net {

namespace {

// Index: code (without the break bit) plus 80h for keys sent with E0.
const std::array<bool, 256>& keyboardKeys()
{
    // Built on the first call and kept, so later lookups cost one array read; a code sent both
    // plain and with E0 fills two separate entries.
    static const std::array<bool, 256> known = [] {
        std::array<bool, 256> k{};
        for (const platform::KeyCode& key : platform::keyCodes())
            k[key.code | (key.extended ? 0x80 : 0)] = true;
        return k;
    }();
    return known;
}

// Takes the code without the E0 mark. Tab and Esc pass whatever `players` holds; any other key
// must be bound to a player whose bit is set.
bool playerKey(uint8_t code, uint8_t players)
{
    if (code == input::KEY_TAB || code == input::KEY_ESC)
        return true;
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        // The bindings are indexed from 1 while the bits count from 0, so player 3 is entry 3 but
        // bit 2.
        const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(p)];
        if ((players >> (p - 1) & 1) && (code == b.fly || code == b.left || code == b.right))
            return true;
    }
    return false;
}

}  // namespace

std::size_t filterKeys(const std::vector<uint8_t>& in, uint8_t players, bool inPlay, std::vector<uint8_t>& out)
{
    using Kind = stream::KeySequence::Kind;
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < in.size();) {
        const stream::KeySequence s = stream::readSequence(in.data(), in.size(), i);
        // Pause is no player's key; a cut Pause and a lone prefix are no keyboard's.
        const bool known = s.kind == Kind::Pause || (s.kind == Kind::Key && keyboardKeys()[s.key]);
        // During play a machine with all players skips the binding check, yet still needs a known
        // key. The mask drops the E0 mark, so CBh is looked up as 4Bh and an extended key counts
        // like its plain twin.
        const bool allowed =
            known && (!inPlay || players == ALL_PLAYERS || (s.kind == Kind::Key && playerKey(s.key & 0x7F, players)));
        if (allowed)
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                       in.begin() + static_cast<std::ptrdiff_t>(i + s.length));
        else
            dropped += s.length;
        i += s.length;
    }
    return dropped;
}

void HeldKeys::follow(const std::vector<uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const stream::KeySequence s = stream::readSequence(bytes.data(), bytes.size(), i);
        // The last sequence for a key wins: a make and its break in the same bytes leave it up,
        // and a repeated make changes nothing.
        if (s.kind == stream::KeySequence::Kind::Key)  // no break follows Pause, so it is never held
            down[s.key] = s.make;
        i += s.length;
    }
}

std::vector<uint8_t> HeldKeys::release()
{
    std::vector<uint8_t> out;
    // Breaks come out in order of key index, not in the order the keys were pressed.
    for (std::size_t k = 0; k < down.size(); ++k) {
        if (!down[k])
            continue;
        stream::appendKey(out, k, false);
        down[k] = false;
    }
    return out;
}

std::string playersText(uint8_t players)
{
    if (players == ALL_PLAYERS)
        return "all players";
    std::string s = "player";
    // Clearing the lowest set bit leaves something only when two or more are set: 5 & 4 is 4, so
    // "players"; 2 & 1 is 0, so "player".
    if (players & (players - 1))
        s += "s";
    s += " ";
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        if (!(players >> (p - 1) & 1))
            continue;
        // The text ends in a space only before the first number, so the comma goes in front of
        // each later one: 5 gives "players 1,3".
        if (s.back() != ' ')
            s += ',';
        s += std::to_string(p);
    }
    return s;
}

// Here rather than in session.cpp, since a build without the network game reads --players-here too.
bool parsePlayers(const std::string& text, uint8_t& players)
{
    players = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A repeated player is refused, but order is free: "4,2" and "2,4" both give 0Ah.
        if (c < '1' || c > '8' || (players >> (c - '1') & 1))
            return false;
        players = static_cast<uint8_t>(players | 1 << (c - '1'));
        ++i;
        // After a digit comes either the end or a comma with more text behind it, so "12" and "1,"
        // fail.
        if (i < text.size() && (text[i] != ',' || i + 1 == text.size()))
            return false;
        ++i;
    }
    // Empty text never enters the loop and fails here. After any failure `players` may hold the
    // bits read so far.
    return players != 0;
}

bool parseNames(std::string_view text, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string_view name = text.substr(from, comma == std::string_view::npos ? comma : comma - from);
        // Empty text, a doubled comma and a trailing comma each give an empty name and fail; names
        // taken before that stay in `names`.
        if (name.empty() || name.size() > MAX_TEXT) {
            error = "--let-type takes names of machines separated by commas, not " + platform::cmdline::quote(text);
            return false;
        }
        names.emplace_back(name);
        if (comma == std::string_view::npos)
            return true;
        from = comma + 1;
    }
}

}  // namespace net
