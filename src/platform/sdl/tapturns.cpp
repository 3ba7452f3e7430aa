// The gentle turns: a person's tap of a turn key (60 to 200 ms, several frames at the classic
// pace) becomes one frame of the key held, so that it gives one step of turn; the game's rules are
// untouched, the bytes go through the key flow and the recording like any others.
#include "platform/sdl/tapturns.h"

#include <algorithm>
#include <array>

#include "input/bindings.h"

namespace sdlhost {

namespace {

constexpr uint8_t PREFIX_E0 = 0xE0, PREFIX_E1 = 0xE1;

enum class Phase : uint8_t {
    Up,      // nothing of ours going on
    Tapped,  // the key is down here; the game had its one frame of it and has it up again
    Held,    // down past the repeat delay: down in the game too, until it is let go
};

struct TurnKey {
    Phase phase = Phase::Up;
    Clock::time_point since{};  // when it went down
};

bool enabled = false;
std::array<TurnKey, 256> keys{};  // by key: the code without the break bit, plus 128 with E0

bool isTurnKey(std::size_t key)
{
    const uint8_t code = static_cast<uint8_t>(key & 0x7F);
    for (int p = 1; p <= 8; ++p) {
        const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(p)];
        if (code == b.left || code == b.right)
            return true;
    }
    return false;
}

void appendKey(std::size_t key, bool make, std::vector<uint8_t>& out)
{
    if (key >= 128)
        out.push_back(PREFIX_E0);
    out.push_back(static_cast<uint8_t>((key & 0x7F) | (make ? 0 : 0x80)));
}

// One make or break of `key`; false when it is not ours to change.
bool offerKey(std::size_t key, bool make, bool gameHasKeyboard, Clock::time_point now, std::vector<uint8_t>& out)
{
    if (!isTurnKey(key))
        return false;
    TurnKey& k = keys[key];
    switch (k.phase) {
    case Phase::Up:
        if (!make || !gameHasKeyboard)
            return false;
        k.phase = Phase::Tapped;
        k.since = now;
        appendKey(key, true, out);
        appendKey(key, false, out);
        return true;
    case Phase::Tapped:
        if (make)
            return true;  // its typematic repeat: the tap stands for the press
        k.phase = Phase::Up;
        return true;      // the game has it up already
    case Phase::Held:
        if (!make)
            k.phase = Phase::Up;
        return false;
    }
    return false;
}

}  // namespace

void setTapTurns(bool on)
{
    enabled = on;
}

bool tapTurnsOn()
{
    return enabled;
}

void tapTurnsOffer(const uint8_t* bytes, int count, bool gameHasKeyboard, Clock::time_point now,
                   std::vector<uint8_t>& out)
{
    if (!enabled) {
        out.insert(out.end(), bytes, bytes + count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == PREFIX_E1) {  // Pause and its two bytes, as they are
            const int end = std::min(count, i + 3);
            out.insert(out.end(), bytes + i, bytes + end);
            i = end - 1;
            continue;
        }
        std::size_t key = 0;
        const int start = i;
        if (bytes[i] == PREFIX_E0) {
            if (i + 1 == count) {
                out.push_back(bytes[i]);
                break;
            }
            key = 128;
            ++i;
        }
        key += bytes[i] & 0x7F;
        if (!offerKey(key, bytes[i] < 0x80, gameHasKeyboard, now, out))
            out.insert(out.end(), bytes + start, bytes + i + 1);
    }
}

void tapTurnsDue(Clock::time_point now, std::vector<uint8_t>& out)
{
    if (!enabled)
        return;
    for (std::size_t key = 0; key < keys.size(); ++key) {
        TurnKey& k = keys[key];
        if (k.phase == Phase::Tapped && now - k.since >= TAP_TURN_REPEAT_DELAY) {
            k.phase = Phase::Held;
            appendKey(key, true, out);
        }
    }
}

// The game cleared its table: a key still down here goes on as one held from before, as the key
// flow takes it, and gives no fresh tap.
void tapTurnsPlayStarted()
{
    for (TurnKey& k : keys)
        if (k.phase == Phase::Tapped)
            k.phase = Phase::Held;
}

void resetTapTurns()
{
    keys.fill(TurnKey{});
}

}  // namespace sdlhost
