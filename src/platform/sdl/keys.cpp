// SDL scan codes onto the keys of the US 102-key PC keyboard, and the make, repeat and break
// bytes they send.
#include "platform/sdl/keys.h"

#include <array>
#include <string_view>

#include "platform/keycodes.h"

namespace sdlhost {

namespace {

struct ScancodeName {
    SDL_Scancode scancode;
    std::string_view name;  // the key's name in platform::keyCodes()
};

// Keys SDL names by position; the ISO key between left Shift and Z is the 102-key "Extra", and
// the ISO key left of Enter sits where the US Backslash is and sends its code.
constexpr ScancodeName SCANCODE_NAMES[] = {
    {SDL_SCANCODE_A, "A"}, {SDL_SCANCODE_B, "B"}, {SDL_SCANCODE_C, "C"}, {SDL_SCANCODE_D, "D"},
    {SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_F, "F"}, {SDL_SCANCODE_G, "G"}, {SDL_SCANCODE_H, "H"},
    {SDL_SCANCODE_I, "I"}, {SDL_SCANCODE_J, "J"}, {SDL_SCANCODE_K, "K"}, {SDL_SCANCODE_L, "L"},
    {SDL_SCANCODE_M, "M"}, {SDL_SCANCODE_N, "N"}, {SDL_SCANCODE_O, "O"}, {SDL_SCANCODE_P, "P"},
    {SDL_SCANCODE_Q, "Q"}, {SDL_SCANCODE_R, "R"}, {SDL_SCANCODE_S, "S"}, {SDL_SCANCODE_T, "T"},
    {SDL_SCANCODE_U, "U"}, {SDL_SCANCODE_V, "V"}, {SDL_SCANCODE_W, "W"}, {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_Y, "Y"}, {SDL_SCANCODE_Z, "Z"},
    {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_2, "2"}, {SDL_SCANCODE_3, "3"}, {SDL_SCANCODE_4, "4"},
    {SDL_SCANCODE_5, "5"}, {SDL_SCANCODE_6, "6"}, {SDL_SCANCODE_7, "7"}, {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"}, {SDL_SCANCODE_0, "0"},
    {SDL_SCANCODE_ESCAPE, "Esc"}, {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_MINUS, "Minus"}, {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_LEFTBRACKET, "LBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "RBracket"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Backslash"}, {SDL_SCANCODE_NONUSBACKSLASH, "Extra"},
    {SDL_SCANCODE_COMMA, "Comma"}, {SDL_SCANCODE_PERIOD, "Period"}, {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_LSHIFT, "LShift"}, {SDL_SCANCODE_RSHIFT, "RShift"},
    {SDL_SCANCODE_LCTRL, "LCtrl"}, {SDL_SCANCODE_RCTRL, "RCtrl"},
    {SDL_SCANCODE_LALT, "LAlt"}, {SDL_SCANCODE_RALT, "RAlt"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"}, {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_KP_0, "KP0"}, {SDL_SCANCODE_KP_1, "KP1"}, {SDL_SCANCODE_KP_2, "KP2"},
    {SDL_SCANCODE_KP_3, "KP3"}, {SDL_SCANCODE_KP_4, "KP4"}, {SDL_SCANCODE_KP_5, "KP5"},
    {SDL_SCANCODE_KP_6, "KP6"}, {SDL_SCANCODE_KP_7, "KP7"}, {SDL_SCANCODE_KP_8, "KP8"},
    {SDL_SCANCODE_KP_9, "KP9"}, {SDL_SCANCODE_KP_PERIOD, "KPPeriod"},
    {SDL_SCANCODE_KP_PLUS, "KPPlus"}, {SDL_SCANCODE_KP_MINUS, "KPMinus"},
    {SDL_SCANCODE_KP_MULTIPLY, "KPStar"}, {SDL_SCANCODE_KP_DIVIDE, "KPSlash"},
    {SDL_SCANCODE_KP_ENTER, "KPEnter"},
    {SDL_SCANCODE_INSERT, "Insert"}, {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"}, {SDL_SCANCODE_PAGEUP, "PageUp"}, {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_UP, "Up"}, {SDL_SCANCODE_DOWN, "Down"}, {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
};

// What the game was told: a make without its break yet. Shortcut keys are swallowed whole.
// toldDown is the keyboard's own view by SDL key; holders is the shared one by PC key.
std::array<bool, SDL_NUM_SCANCODES> toldDown{};
std::array<bool, SDL_NUM_SCANCODES> swallowed{};
std::array<uint16_t, 128> holders{};  // by index into platform::keyCodes()

const platform::KeyCode* pcKey(SDL_Scancode scancode)
{
    for (const ScancodeName& entry : SCANCODE_NAMES)
        if (entry.scancode == scancode)
            return platform::findKey(entry.name);
    return nullptr;
}

bool validScancode(SDL_Scancode scancode)
{
    return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES;
}

uint16_t& holdersOf(const platform::KeyCode& key)
{
    return holders.at(static_cast<std::size_t>(&key - platform::keyCodes().data()));
}

uint16_t sourceBit(int source)
{
    return static_cast<uint16_t>(1u << source);
}

// Another SDL key still down on the keyboard that is the same PC key (the two backslash keys).
bool keyboardStillHolds(const platform::KeyCode& key)
{
    for (std::size_t i = 0; i < toldDown.size(); ++i)
        if (toldDown[i] && pcKey(static_cast<SDL_Scancode>(i)) == &key)
            return true;
    return false;
}

int append(uint8_t* out, int count, int capacity, const uint8_t* bytes, int n)
{
    for (int k = 0; k < n && count < capacity; ++k)
        out[count++] = bytes[k];
    return count;
}

}  // namespace

KeyOutcome keyEvent(SDL_Scancode scancode, KeyAction action, bool altHeld)
{
    KeyOutcome outcome;
    if (!validScancode(scancode))
        return outcome;
    const auto index = static_cast<std::size_t>(scancode);

    if (swallowed[index]) {
        if (action == KeyAction::Release)
            swallowed[index] = false;
        return outcome;
    }
    const bool shortcut = scancode == SDL_SCANCODE_F11 || (scancode == SDL_SCANCODE_RETURN && altHeld);
    if (action == KeyAction::Press && shortcut && !toldDown[index]) {
        swallowed[index] = true;
        outcome.toggleFullscreen = true;
        return outcome;
    }

    if (scancode == SDL_SCANCODE_PAUSE) {
        if (action == KeyAction::Press) {
            for (uint8_t b : platform::PAUSE_BYTES)
                outcome.bytes[outcome.count++] = b;
        }
        return outcome;  // Pause has no break and no repeat
    }

    const platform::KeyCode* key = pcKey(scancode);
    if (!key)
        return outcome;
    if (action == KeyAction::Release) {
        if (toldDown[index]) {
            toldDown[index] = false;
            if (!keyboardStillHolds(*key))
                outcome.count = letGoKey(KEYBOARD_SOURCE, *key, outcome.bytes);
        }
        return outcome;
    }
    // The keyboard's own press and typematic repeat are makes, even when a controller holds the key.
    toldDown[index] = true;
    holdersOf(*key) |= sourceBit(KEYBOARD_SOURCE);
    outcome.count = platform::makeBytes(*key, outcome.bytes);
    return outcome;
}

int releaseAllKeys(uint8_t* out, int capacity)
{
    int count = 0;
    uint8_t bytes[2];
    // The keyboard's keys in the order of SDL's keys, then what only controllers held.
    for (std::size_t i = 0; i < toldDown.size(); ++i) {
        if (!toldDown[i])
            continue;
        toldDown[i] = false;
        if (const platform::KeyCode* key = pcKey(static_cast<SDL_Scancode>(i)); key && holdersOf(*key)) {
            holdersOf(*key) = 0;
            count = append(out, count, capacity, bytes, platform::breakBytes(*key, bytes));
        }
    }
    for (const platform::KeyCode& key : platform::keyCodes())
        if (holdersOf(key)) {
            holdersOf(key) = 0;
            count = append(out, count, capacity, bytes, platform::breakBytes(key, bytes));
        }
    return count;
}

int holdKey(int source, const platform::KeyCode& key, uint8_t out[2])
{
    uint16_t& h = holdersOf(key);
    const bool wasDown = h != 0;
    h |= sourceBit(source);
    return wasDown ? 0 : platform::makeBytes(key, out);
}

int letGoKey(int source, const platform::KeyCode& key, uint8_t out[2])
{
    uint16_t& h = holdersOf(key);
    if (!(h & sourceBit(source)))
        return 0;
    h = static_cast<uint16_t>(h & ~sourceBit(source));
    return h ? 0 : platform::breakBytes(key, out);
}

int letGoSource(int source, uint8_t* out, int capacity)
{
    int count = 0;
    for (const platform::KeyCode& key : platform::keyCodes()) {
        uint8_t bytes[2];
        count = append(out, count, capacity, bytes, letGoKey(source, key, bytes));
    }
    return count;
}

uint16_t keyHolders(const platform::KeyCode& key)
{
    return holdersOf(key);
}

const platform::KeyCode* pcKeyOf(SDL_Scancode scancode)
{
    return validScancode(scancode) ? pcKey(scancode) : nullptr;
}

void resetKeys()
{
    toldDown.fill(false);
    swallowed.fill(false);
    holders.fill(0);
}

}  // namespace sdlhost
