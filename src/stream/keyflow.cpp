// When key bytes reach the emulated keyboard. The game looks at its key table only at fixed points
// of a frame, so every change of a key it is told stands until a frame has ended; later changes of
// that key wait in order. Repeats of a key held from the play into a question are dropped.
#include "stream/keyflow.h"

#include <array>
#include <cstddef>

#include "stream/keyseq.h"
#include "stream/stream.h"

namespace stream {

namespace {

constexpr uint64_t NEVER = UINT64_MAX;

// A key is its code without the break bit, plus 128 when it comes with the E0 prefix.
struct KeyState {
    bool down = false;         // as the bytes offered left it
    bool madeToGame = false;   // its last make went to the game's routine
    bool gameDown = false;     // down in the game's table, as far as the game was told
    uint64_t changedAt = NEVER;  // frames ended when the game was last told a change of it
    int waiting = 0;           // changes not told yet, each the opposite of the one before
};

std::array<KeyState, KEY_COUNT> keys{};
std::vector<std::size_t> waitingOrder;  // keys with changes waiting, in the order they began to wait

uint64_t framesEnded()
{
    return clock().framesEver;
}

// One make or break of `key` offered at a pump point.
void offerKey(std::size_t key, bool make, bool gameHasKeyboard, std::vector<uint8_t>& out)
{
    KeyState& k = keys[key];
    const bool repeat = make && k.down;
    k.down = make;
    if (!gameHasKeyboard) {
        if (repeat && k.madeToGame)
            return;  // held since the play: only a fresh press types
        k.madeToGame = false;
        appendKey(out, key, make);
        return;
    }
    if (make)
        k.madeToGame = true;
    const bool last = (k.waiting % 2 == 1) != k.gameDown;  // once the waiting changes are told
    if (last == make) {
        if (repeat && k.waiting == 0)
            appendKey(out, key, make);  // the typematic make of a key the game has down
        return;                         // otherwise it is coming already
    }
    if (k.waiting > 0 || k.changedAt == framesEnded()) {
        if (k.waiting++ == 0)
            waitingOrder.push_back(key);
        return;
    }
    k.gameDown = make;
    k.changedAt = framesEnded();
    appendKey(out, key, make);
}

}  // namespace

// Pause, a cut Pause and a lone prefix go as they come: they have no state in the game.
void flowOffer(const uint8_t* bytes, std::size_t count, bool gameHasKeyboard, std::vector<uint8_t>& out)
{
    for (std::size_t i = 0; i < count;) {
        const KeySequence s = readSequence(bytes, count, i);
        if (s.kind == KeySequence::Kind::Key)
            offerKey(s.key, s.make, gameHasKeyboard, out);
        else
            out.insert(out.end(), bytes + i, bytes + i + s.length);
        i += s.length;
    }
}

void flowDue(std::vector<uint8_t>& out)
{
    std::vector<std::size_t> still;
    for (const std::size_t key : waitingOrder) {
        KeyState& k = keys[key];
        if (k.changedAt != framesEnded()) {
            k.gameDown = !k.gameDown;
            k.changedAt = framesEnded();
            --k.waiting;
            appendKey(out, key, k.gameDown);
        }
        if (k.waiting > 0)
            still.push_back(key);
    }
    waitingOrder.swap(still);
}

// The game cleared its table after the last play; what it was told then counts no more.
void flowPlayStarted()
{
    for (KeyState& k : keys) {
        k.gameDown = false;
        k.changedAt = NEVER;
        k.waiting = 0;
    }
    waitingOrder.clear();
}

void resetKeyFlow()
{
    keys.fill(KeyState{});
    waitingOrder.clear();
}

}  // namespace stream
