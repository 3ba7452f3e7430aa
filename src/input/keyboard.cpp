// The game's keyboard interrupt handler, its key tables, and the keyboard state around a game.
#include "input/keyboard.h"

namespace input {

std::array<uint8_t, 128> keyDown{};
std::array<uint8_t, 128> keyDownPrev{};
platform::InterruptRoutine savedKeyboardVector = nullptr;

void keyboardHandler()
{
    // Every byte of 80h or more counts as a break, prefixes included: E0h clears entry 60h and the
    // code after it lands on its twin without prefix (keypad Enter on Enter). Kept on purpose.
    const uint8_t byte = platform::inPort60();
    if (byte < 0x80)
        keyDown[byte] = 1;
    else
        keyDown[byte - 0x80] = 0;
    platform::outPort20(0x20);  // end of interrupt; the replaced routine is never called
}

// Called only while the game's handler is not installed, so the vector saved is the system's own.
void installKeyboardHandler()
{
    savedKeyboardVector = platform::getInterruptVector9();
    platform::setInterruptVector9(keyboardHandler);
}

void restoreKeyboardHandler()
{
    platform::setInterruptVector9(savedKeyboardVector);
}

bool keyboardHandlerInstalled()
{
    return platform::getInterruptVector9() == keyboardHandler;
}

void afterGameKeyboardReset()
{
    restoreKeyboardHandler();
    platform::outPort60(0x00);
    for (int code = 1; code < 128; ++code)  // entry 0 is left as it is
        keyDown[code] = 0;
}

void setStartupKeyboardState()
{
    platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS] = platform::FLAG_NUM_LOCK;
}

void resetKeyboard()
{
    keyDown = {};
    keyDownPrev = {};
    savedKeyboardVector = nullptr;
}

}  // namespace input
