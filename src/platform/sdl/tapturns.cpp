// The gentle turns: a person's tap of a turn key (60 to 200 ms, several frames at the classic
// pace) becomes one frame of the key held, so that it gives one step of turn; the game's rules are
// untouched, the bytes go through the key flow and the recording like any others.
#include "platform/sdl/tapturns.h"

#include <algorithm>
#include <array>

#include "input/bindings.h"
#include "stream/keyseq.h"
#include "world/world.h"

namespace sdlhost {

namespace {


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
std::array<TurnKey, stream::KEY_COUNT> keys{};  // by key: the code without the break bit, plus 128 with E0

bool isTurnKey(std::size_t key)
{
    const uint8_t code = static_cast<uint8_t>(key & 0x7F);
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(p)];
        if (code == b.left || code == b.right)
            return true;
    }
    return false;
}

void appendKey(std::size_t key, bool make, std::vector<uint8_t>& out)
{
    stream::appendKey(out, key, make);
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
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < n;) {
        // Pause, a cut Pause and a lone prefix go as they are.
        const stream::KeySequence s = stream::readSequence(bytes, n, i);
        if (s.kind != stream::KeySequence::Kind::Key || !offerKey(s.key, s.make, gameHasKeyboard, now, out))
            out.insert(out.end(), bytes + i, bytes + i + s.length);
        i += s.length;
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
