// The eight players' key bindings: fly/fire and two turn keys each, turned into command letters
// once per frame in three passes (fly, turns, fire).
#include "input/bindings.h"

#include "input/keyboard.h"
#include "world/world.h"

namespace input {

// Scan codes. Players 1 and 5 test the right key first, so their left key wins a tie.
const std::array<KeyBinding, 9> keyBindings{{
    {0, 0, 0, false},
    {18, 16, 17, true},    // 1: E, Q, W
    {28, 82, 83, false},   // 2: Enter, keypad 0, keypad .
    {27, 25, 26, false},   // 3: ], P, [
    {22, 20, 21, false},   // 4: U, T, Y
    {74, 76, 73, true},    // 5: keypad -, keypad 5, keypad 9
    {45, 86, 44, false},   // 6: X, the key left of Z on 102-key boards, Z
    {49, 47, 48, false},   // 7: N, V, B
    {53, 51, 52, false},   // 8: /, ',', '.'
}};

namespace {

// A held turn key repeats on even frames; a fresh press turns at once.
void applyTurnKey(world::Plane& plane, uint8_t key, char letter)
{
    if (keyDown[key] && (world::frameCounter % 2 == 0 || !keyDownPrev[key]))
        plane.command = letter;
}

}  // namespace

void applyKeyBindings()
{
    using world::planes;
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (keyDown[keyBindings[p].fly])
            planes[p].command = 'u';

    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        const KeyBinding& k = keyBindings[p];
        if (k.rightFirst) {
            applyTurnKey(planes[p], k.right, 'r');
            applyTurnKey(planes[p], k.left, 'l');
        } else {
            applyTurnKey(planes[p], k.left, 'l');
            applyTurnKey(planes[p], k.right, 'r');
        }
    }

    // airborne as the previous frame left it
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        const uint8_t fly = keyBindings[p].fly;
        if (keyDown[fly] && planes[p].airborne && !keyDownPrev[fly])
            planes[p].command = 'f';
    }
}

}  // namespace input
