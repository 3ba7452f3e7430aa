// The keys of a US 102-key PC keyboard and the scan code set 1 bytes each sends, shared by the
// hosts: the tape runner names keys by these names, the window maps its key events onto them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

struct KeyCode {
    std::string_view name;  // the tape's name: "A", "Esc", "KPEnter", "Extra" ...
    uint8_t code;           // make code without prefix (0x1C for Enter and keypad Enter alike)
    bool extended;          // sent with the E0 prefix (grey keys, right Ctrl/Alt, keypad Enter and /)
};

// Every key but Pause, which has no break and sends E1 1D 45 E1 9D C5 on its own.
std::span<const KeyCode> keyCodes();
const KeyCode* findKey(std::string_view name);  // exact name; nullptr if unknown
constexpr uint8_t PAUSE_BYTES[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

// The bytes a key sends going down (make) or up (break): 1 or 2 bytes; returns the count.
int makeBytes(const KeyCode& key, uint8_t out[2]);
int breakBytes(const KeyCode& key, uint8_t out[2]);

// The key and shift state that types a printable ASCII character on the US layout
// (space, newline as Enter, and codes 32..126); nullptr if none does.
const KeyCode* keyForCharacter(char c, bool& shifted);

}  // namespace platform
