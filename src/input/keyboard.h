// The game's keyboard interrupt handler and its key tables: installed on vector 9 during play,
// it records every make and break code in keyDown; no character reaches the system meanwhile.
#pragma once

#include <array>
#include <cstdint>

#include "platform/keyboard.h"

namespace input {

constexpr uint8_t KEY_ESC = 1;
constexpr uint8_t KEY_TAB = 15;

extern std::array<uint8_t, 128> keyDown;      // one byte a key, by scan code
extern std::array<uint8_t, 128> keyDownPrev;  // keyDown as the bindings last saw it
extern platform::InterruptRoutine savedKeyboardVector;

// The interrupt routine: one call per keyboard byte while installed.
void keyboardHandler();
void installKeyboardHandler();  // saves vector 9, then puts keyboardHandler there
void restoreKeyboardHandler();  // puts the saved vector back
bool keyboardHandlerInstalled();
// After a game: vector back, 00h to port 60h, keyDown 1..127 cleared (entry 0 untouched).
void afterGameKeyboardReset();
// Start-up: BIOS keyboard flags := 20h (Num Lock on, everything else off).
void setStartupKeyboardState();

void resetKeyboard();  // tables all false, nothing saved

}  // namespace input
