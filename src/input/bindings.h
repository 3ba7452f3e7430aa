// The eight players' key bindings: once per frame they turn keyDown into command letters.
#pragma once

#include <array>
#include <cstdint>

namespace input {

struct KeyBinding {
    uint8_t fly;        // fly/fire key
    uint8_t left;       // gives 'l'
    uint8_t right;      // gives 'r'
    bool rightFirst;    // test order of the turn keys: right then left (players 1 and 5)
};

extern const std::array<KeyBinding, 9> keyBindings;  // [1..8]

// Phase 5 of the frame: writes `command` of players 1 to 8 from keyDown, keyDownPrev,
// frameCounter and airborne. Never writes 'n'.
void applyKeyBindings();

}  // namespace input
