// The window's keyboard: SDL key events turned into the scan code set 1 bytes a PC keyboard sends,
// with the record of which keys the game was told are down, and the window's own shortcuts.
#pragma once

#include <SDL.h>

#include <cstdint>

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

void resetKeys();

}  // namespace sdlhost
