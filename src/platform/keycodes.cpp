// The US keyboard's keys with their scan code set 1 make codes, and the keys that type each
// printable character on the US layout.
#include "platform/keycodes.h"

#include <array>

namespace platform {

namespace {

// Lookups over two constant tables turn a key name or a character into a row of KEYS, and a row
// into the bytes the keyboard would send. Characters go through names: keyForCharacter works out
// or looks up a key name and hands it to findKey, so both tables must spell names alike. Results
// point into KEYS, which lives as long as the program, so callers free nothing.
constexpr KeyCode KEYS[] = {
    {"Esc", 0x01, false},
    {"1", 0x02, false}, {"2", 0x03, false}, {"3", 0x04, false}, {"4", 0x05, false},
    {"5", 0x06, false}, {"6", 0x07, false}, {"7", 0x08, false}, {"8", 0x09, false},
    {"9", 0x0A, false}, {"0", 0x0B, false},
    {"Minus", 0x0C, false}, {"Equals", 0x0D, false}, {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},
    {"Q", 0x10, false}, {"W", 0x11, false}, {"E", 0x12, false}, {"R", 0x13, false},
    {"T", 0x14, false}, {"Y", 0x15, false}, {"U", 0x16, false}, {"I", 0x17, false},
    {"O", 0x18, false}, {"P", 0x19, false},
    {"LBracket", 0x1A, false}, {"RBracket", 0x1B, false}, {"Enter", 0x1C, false}, {"LCtrl", 0x1D, false},
    {"A", 0x1E, false}, {"S", 0x1F, false}, {"D", 0x20, false}, {"F", 0x21, false},
    {"G", 0x22, false}, {"H", 0x23, false}, {"J", 0x24, false}, {"K", 0x25, false},
    {"L", 0x26, false},
    {"Semicolon", 0x27, false}, {"Quote", 0x28, false}, {"Backquote", 0x29, false},
    {"LShift", 0x2A, false}, {"Backslash", 0x2B, false},
    {"Z", 0x2C, false}, {"X", 0x2D, false}, {"C", 0x2E, false}, {"V", 0x2F, false},
    {"B", 0x30, false}, {"N", 0x31, false}, {"M", 0x32, false},
    {"Comma", 0x33, false}, {"Period", 0x34, false}, {"Slash", 0x35, false}, {"RShift", 0x36, false},
    {"KPStar", 0x37, false}, {"LAlt", 0x38, false}, {"Space", 0x39, false}, {"CapsLock", 0x3A, false},
    {"F1", 0x3B, false}, {"F2", 0x3C, false}, {"F3", 0x3D, false}, {"F4", 0x3E, false},
    {"F5", 0x3F, false}, {"F6", 0x40, false}, {"F7", 0x41, false}, {"F8", 0x42, false},
    {"F9", 0x43, false}, {"F10", 0x44, false},
    {"NumLock", 0x45, false}, {"ScrollLock", 0x46, false},
    {"KP7", 0x47, false}, {"KP8", 0x48, false}, {"KP9", 0x49, false}, {"KPMinus", 0x4A, false},
    {"KP4", 0x4B, false}, {"KP5", 0x4C, false}, {"KP6", 0x4D, false}, {"KPPlus", 0x4E, false},
    {"KP1", 0x4F, false}, {"KP2", 0x50, false}, {"KP3", 0x51, false}, {"KP0", 0x52, false},
    {"KPPeriod", 0x53, false},
    {"Extra", 0x56, false}, {"F11", 0x57, false}, {"F12", 0x58, false},
    // The grey and right-hand keys: the same codes as their keypad or left twins, after E0.
    {"KPEnter", 0x1C, true}, {"RCtrl", 0x1D, true}, {"KPSlash", 0x35, true}, {"RAlt", 0x38, true},
    {"Home", 0x47, true}, {"Up", 0x48, true}, {"PageUp", 0x49, true}, {"Left", 0x4B, true},
    {"Right", 0x4D, true}, {"End", 0x4F, true}, {"Down", 0x50, true}, {"PageDown", 0x51, true},
    {"Insert", 0x52, true}, {"Delete", 0x53, true},
};

// The US layout's printable characters: for each key, what it types alone and with Shift.
struct Typed {
    // Must match a name in KEYS exactly; otherwise findKey gives nullptr and both characters of
    // the row count as untypable.
    std::string_view key;
    char plain, shifted;
};
// Letters have no rows because keyForCharacter derives their key names from the character itself.
constexpr Typed TYPED[] = {
    {"1", '1', '!'}, {"2", '2', '@'}, {"3", '3', '#'}, {"4", '4', '$'}, {"5", '5', '%'},
    {"6", '6', '^'}, {"7", '7', '&'}, {"8", '8', '*'}, {"9", '9', '('}, {"0", '0', ')'},
    {"Minus", '-', '_'}, {"Equals", '=', '+'}, {"LBracket", '[', '{'}, {"RBracket", ']', '}'},
    {"Semicolon", ';', ':'}, {"Quote", '\'', '"'}, {"Backquote", '`', '~'}, {"Backslash", '\\', '|'},
    {"Comma", ',', '<'}, {"Period", '.', '>'}, {"Slash", '/', '?'}, {"Space", ' ', ' '},
};

}  // namespace

std::span<const KeyCode> keyCodes()
{
    return KEYS;
}

const KeyCode* findKey(std::string_view name)
{
    // The comparison is case-sensitive: "Q" is found, "q" is not.
    for (const KeyCode& key : KEYS)
        if (key.name == name)
            return &key;
    return nullptr;
}

// The caller's array needs room for two bytes even though a plain key fills only the first.
int makeBytes(const KeyCode& key, uint8_t out[2])
{
    if (!key.extended) {
        out[0] = key.code;
        return 1;
    }
    // The prefix is what tells twins apart: KP8 sends 48, Up sends E0 48.
    out[0] = 0xE0;
    out[1] = key.code;
    return 2;
}

int breakBytes(const KeyCode& key, uint8_t out[2])
{
    const int count = makeBytes(key, out);
    // A break is the make with the top bit set in its last byte, the prefix staying as it is:
    // LShift 2A becomes AA, RCtrl E0 1D becomes E0 9D.
    out[count - 1] = static_cast<uint8_t>(out[count - 1] | 0x80);
    return count;
}

// The shift state assumes Caps Lock is off, since the BIOS routine swaps the case of letters while
// it is on.
const KeyCode* keyForCharacter(char c, bool& shifted)
{
    shifted = false;
    if (c == '\n')
        return findKey("Enter");
    if (c >= 'a' && c <= 'z') {
        const char name[1] = {static_cast<char>(c - 'a' + 'A')};
        // The one-character array has no terminator, hence the explicit length. It may die on
        // return because the result points into KEYS, not at the name.
        return findKey(std::string_view(name, 1));
    }
    if (c >= 'A' && c <= 'Z') {
        shifted = true;
        const char name[1] = {c};
        return findKey(std::string_view(name, 1));
    }
    for (const Typed& t : TYPED) {
        // Testing the plain character first makes a space, which is the same in both columns, come
        // out unshifted.
        if (t.plain == c)
            return findKey(t.key);
        if (t.shifted == c) {
            shifted = true;
            return findKey(t.key);
        }
    }
    // Control characters other than newline end here, a tab included, with shifted left false.
    return nullptr;
}

}  // namespace platform
