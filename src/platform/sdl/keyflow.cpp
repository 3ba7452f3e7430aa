// When key bytes reach the emulated keyboard. The game looks at its key table only at fixed points
// of a frame, so every change of a key it is told stands until a frame has ended; later changes of
// that key wait in order. Repeats of a key held from the play into a question are dropped.
#include "platform/sdl/keyflow.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sdlhost {

namespace {

constexpr uint64_t NEVER = UINT64_MAX;
constexpr uint8_t PREFIX_E0 = 0xE0, PREFIX_E1 = 0xE1;

// A key is its code without the break bit, plus 128 when it comes with the E0 prefix.
struct KeyState {
    bool down = false;         // as the bytes offered left it
    bool madeToGame = false;   // its last make went to the game's routine
    bool gameDown = false;     // down in the game's table, as far as the game was told
    uint64_t changedAt = NEVER;  // frames ended when the game was last told a change of it
    int waiting = 0;           // changes not told yet, each the opposite of the one before
};

std::array<KeyState, 256> keys{};
std::vector<std::size_t> waitingOrder;  // keys with changes waiting, in the order they began to wait
uint64_t framesEnded = 0;

void appendKey(std::size_t key, bool make, std::vector<uint8_t>& out)
{
    if (key >= 128)
        out.push_back(PREFIX_E0);
    out.push_back(static_cast<uint8_t>((key & 0x7F) | (make ? 0 : 0x80)));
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
        appendKey(key, make, out);
        return;
    }
    if (make)
        k.madeToGame = true;
    const bool last = (k.waiting % 2 == 1) != k.gameDown;  // once the waiting changes are told
    if (last == make) {
        if (repeat && k.waiting == 0)
            appendKey(key, make, out);  // the typematic make of a key the game has down
        return;                         // otherwise it is coming already
    }
    if (k.waiting > 0 || k.changedAt == framesEnded) {
        if (k.waiting++ == 0)
            waitingOrder.push_back(key);
        return;
    }
    k.gameDown = make;
    k.changedAt = framesEnded;
    appendKey(key, make, out);
}

}  // namespace

void flowOffer(const uint8_t* bytes, int count, bool gameHasKeyboard, std::vector<uint8_t>& out)
{
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == PREFIX_E1) {
            // Pause: E1 and the two bytes after it, as they are; it has no state in the game.
            const int end = std::min(count, i + 3);
            out.insert(out.end(), bytes + i, bytes + end);
            i = end - 1;
            continue;
        }
        std::size_t key = 0;
        if (bytes[i] == PREFIX_E0) {
            if (i + 1 == count) {
                out.push_back(bytes[i]);  // a prefix without its code goes as it is
                break;
            }
            key = 128;
            ++i;
        }
        key += bytes[i] & 0x7F;
        offerKey(key, bytes[i] < 0x80, gameHasKeyboard, out);
    }
}

void flowDue(std::vector<uint8_t>& out)
{
    std::vector<std::size_t> still;
    for (const std::size_t key : waitingOrder) {
        KeyState& k = keys[key];
        if (k.changedAt != framesEnded) {
            k.gameDown = !k.gameDown;
            k.changedAt = framesEnded;
            --k.waiting;
            appendKey(key, k.gameDown, out);
        }
        if (k.waiting > 0)
            still.push_back(key);
    }
    waitingOrder.swap(still);
}

void flowFrameEnded()
{
    ++framesEnded;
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
    framesEnded = 0;
}

}  // namespace sdlhost
