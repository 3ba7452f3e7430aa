// The game's keyboard handler: the key table, prefixes landing on twins, install and restore,
// and the keyboard handed back after a game.
#include <gtest/gtest.h>

#include "input/keyboard.h"
#include "platform/keyboard.h"
#include "support/support.h"

namespace {

using input::keyDown;
using input::keyDownPrev;

class KeyboardHandler : public ::testing::Test {
protected:
    void SetUp() override { testing_support::resetAll(); }
    // Feeds raw bytes in at the platform's side, so they go to whichever keyboard routine is
    // installed at that moment.
    static void send(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            platform::keyboardByte(b);
    }
};

TEST_F(KeyboardHandler, MakeSetsBreakClearsAndEveryByteIsAcknowledged)
{
    input::installKeyboardHandler();
    // The count is compared with this starting value. Three makes and one break are four bytes,
    // and each needs its own acknowledgement, repeats included.
    const uint32_t before = platform::endOfInterruptCount;
    send({0x12, 0x12, 0x12});  // E held: the repeat sends more makes
    EXPECT_EQ(keyDown[0x12], 1);
    // A break code is the make code with the top bit set: 0x12 + 0x80 = 0x92.
    send({0x92});
    EXPECT_EQ(keyDown[0x12], 0);
    EXPECT_EQ(platform::endOfInterruptCount - before, 4u);
    EXPECT_FALSE(platform::biosKeyAvailable()) << "no character reaches the system while installed";
}

TEST_F(KeyboardHandler, PrefixedKeysLandOnTheirTwins)
{
    input::installKeyboardHandler();
    // Set beforehand so that the clearing can be seen. 0xE0 has the top bit set, and its low seven
    // bits are 0x60.
    keyDown[0x60] = 1;
    send({0xE0, 0x1C});  // keypad Enter
    EXPECT_EQ(keyDown[0x60], 0) << "the prefix byte is handled as a break of entry 60h";
    EXPECT_EQ(keyDown[28], 1);
    // Both Enter keys send 0x1C, which is entry 28, so releasing one of them clears the entry
    // while the other is still down.
    send({0x1C, 0xE0, 0x9C});  // Enter too, then keypad Enter released
    EXPECT_EQ(keyDown[28], 0) << "twins share one entry: either break clears it";

    struct Grey { uint8_t code; const char* key; };
    for (const Grey g : {Grey{0x52, "Insert"}, Grey{0x53, "Delete"}, Grey{0x49, "PageUp"},
                         Grey{0x35, "keypad /"}, Grey{0x1D, "right Ctrl"}}) {
        send({0xE0, g.code});
        EXPECT_EQ(keyDown[g.code], 1) << g.key;
        send({0xE0, static_cast<uint8_t>(g.code | 0x80)});
        EXPECT_EQ(keyDown[g.code], 0) << g.key;
    }
}

TEST_F(KeyboardHandler, InstallSavesTheSystemVectorEveryTime)
{
    // Read before the first install, as the reference for all three rounds. An install that kept
    // an older value, or a restore that left the game's routine in place, would break one of the
    // comparisons.
    const platform::InterruptRoutine system = platform::getInterruptVector9();
    for (int game = 0; game < 3; ++game) {
        input::installKeyboardHandler();
        EXPECT_TRUE(input::keyboardHandlerInstalled());
        EXPECT_EQ(input::savedKeyboardVector, system);
        input::restoreKeyboardHandler();
        EXPECT_EQ(platform::getInterruptVector9(), system);
        EXPECT_FALSE(input::keyboardHandlerInstalled());
    }
}

TEST_F(KeyboardHandler, KeysWhileRemovedGoToTheSystem)
{
    input::installKeyboardHandler();
    input::restoreKeyboardHandler();
    send({0x1E, 0x9E});  // A pressed and released in the gap
    EXPECT_EQ(keyDown[0x1E], 0);
    ASSERT_TRUE(platform::biosKeyAvailable());
    // The low byte of a BIOS key is its character and the high byte its scan code, hence the mask.
    EXPECT_EQ(platform::biosReadKey() & 0xFF, 'a');
}

TEST_F(KeyboardHandler, AfterGameResetHandsTheKeyboardBack)
{
    input::installKeyboardHandler();
    // Makes without breaks, as if the game ended with four keys still down.
    send({0x12, 0x1C, 0x4A, 0x0F});
    // Entries 0 and 127 are set by hand to mark the ends of the reset: 127 must be cleared and 0
    // must keep its value.
    keyDown[0] = 1;
    keyDown[127] = 1;
    keyDownPrev[0x12] = 1;
    input::afterGameKeyboardReset();

    EXPECT_FALSE(input::keyboardHandlerInstalled());
    EXPECT_EQ(platform::inPort60(), 0x00);
    for (int code = 1; code < 128; ++code)
        EXPECT_EQ(keyDown[code], 0) << "entry " << code;
    EXPECT_EQ(keyDown[0], 1) << "entry 0 is not touched";
    EXPECT_EQ(keyDownPrev[0x12], 1) << "keyDownPrev is never cleared";
}

TEST_F(KeyboardHandler, StartupStateIsNumLockAlone)
{
    // Starts with all flags on, so the exact result 0x20 shows that the other bits are cleared and
    // not just Num Lock added.
    platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS] = 0xFF;
    input::setStartupKeyboardState();
    EXPECT_EQ(platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS], 0x20);
}

}  // namespace
