// (being written)
#include "input/keyboard.h"
namespace input {
std::array<uint8_t, 128> keyDown{};
std::array<uint8_t, 128> keyDownPrev{};
platform::InterruptRoutine savedKeyboardVector = nullptr;
void keyboardHandler() {}
void installKeyboardHandler() {}
void restoreKeyboardHandler() {}
bool keyboardHandlerInstalled() { return false; }
void afterGameKeyboardReset() {}
void setStartupKeyboardState() {}
void resetKeyboard() {}
}  // namespace input
