// The window's keyboard: SDL key events turned into the scan code set 1 bytes a PC keyboard sends,
// with the record of which keys the game was told are down, and the window's own shortcuts.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/keycodes.h"

namespace sdlhost {

enum class KeyAction { Press, Repeat, Release };

// What one key event becomes: bytes for the keyboard controller, or a window command.
struct KeyOutcome {
    uint8_t bytes[6]{};
    int count = 0;
    bool toggleFullscreen = false;
};

// Press gives the make bytes, Repeat the make bytes again (typematic), Release the break bytes of
// a key the game was told is down. Pause sends its six-byte sequence on Press only. Alt+Enter and
// F11 toggle fullscreen; neither their press, repeat nor release reaches the game. Keys the PC
// keyboard has no code for give nothing.
KeyOutcome keyEvent(SDL_Scancode scancode, KeyAction action, bool altHeld);

// Break bytes for every key the game was told is down, all forgotten (the window lost focus).
// Writes at most `capacity` bytes and returns the count.
int releaseAllKeys(uint8_t* out, int capacity);

// The record is shared by every source of keys: the keyboard is source 0, controller n is source
// n (1 to MAX_KEY_SOURCE). A key is down in the game while any source holds it: its make goes out
// when the first source takes it and its break when the last one lets it go.
constexpr int KEYBOARD_SOURCE = 0;
constexpr int MAX_KEY_SOURCE = 8;
// Each returns the bytes to deliver (0 to 2) in `out`.
int holdKey(int source, const platform::KeyCode& key, uint8_t out[2]);
int letGoKey(int source, const platform::KeyCode& key, uint8_t out[2]);
// Lets go of every key `source` holds (a controller pulled out). Returns the count of bytes written.
int letGoSource(int source, uint8_t* out, int capacity);
// The sources holding `key` now, one bit each (bit 0 the keyboard); 0 when it is up.
uint16_t keyHolders(const platform::KeyCode& key);
// The PC key an SDL scan code stands for; nullptr for keys the PC keyboard lacks.
const platform::KeyCode* pcKeyOf(SDL_Scancode scancode);

void resetKeys();

}  // namespace sdlhost
