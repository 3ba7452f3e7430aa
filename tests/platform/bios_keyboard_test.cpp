// The system's keyboard routine: US-layout translation, the shift and lock flags, prefixes and
// the type-ahead buffer, as the game's character reads see them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/services.h"

namespace {

using platform::biosDataArea;
using platform::BDA_KEYBOARD_FLAGS;

// Each byte is delivered on its own, prefixes included, as the hardware would raise one interrupt
// for each.
void send(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        platform::keyboardByte(b);
}

// Every key waiting in the buffer, without blocking.
std::vector<uint16_t> drain()
{
    std::vector<uint16_t> keys;
    while (platform::biosKeyAvailable())
        keys.push_back(platform::biosReadKey());
    return keys;
}

// Keys are compared as text so that a failure shows them readably: 0x4737 becomes "4737 ". Four
// digits, the space and the end mark take 6 of the buffer's 8 bytes.
std::string hex(const std::vector<uint16_t>& keys)
{
    std::string s;
    char buffer[8];
    for (uint16_t k : keys) {
        std::snprintf(buffer, sizeof buffer, "%04X ", k);
        s += buffer;
    }
    return s;
}

class BiosKeyboard : public ::testing::Test {
protected:
    void SetUp() override { platform::resetMachine(); }
};

TEST_F(BiosKeyboard, TranslatesMakeCodesOnTheUsLayout)
{
    // The flags are set before the bytes are sent, so a case can start with a lock on without
    // pressing its key.
    constexpr uint8_t NUM = platform::FLAG_NUM_LOCK, CAPS = platform::FLAG_CAPS_LOCK;
    struct Case {
        const char* what;
        uint8_t flags;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> keys;  // scan << 8 | character, as INT 16h AH=00h gives them
    };
    // A key without its break code stays down for the rest of the case, so 2A at the front shifts
    // all that follows. Shift reverses Num Lock on the keypad: 47h gives 4737 with the lock alone,
    // 4700 with both. With Alt held, keypad 6 and 5 type 65, which is 41h; it comes when Alt goes
    // up (B8), with scan code 0.
    const Case cases[] = {
        {"keypad 7, Num Lock on", NUM, {0x47, 0xC7}, {0x4737}},
        {"keypad 7, Num Lock off", 0, {0x47}, {0x4700}},
        {"keypad 7, Num Lock on with Shift", NUM, {0x2A, 0x47}, {0x4700}},
        {"keypad 4, Num Lock off with Shift", 0, {0x36, 0x4B}, {0x4B34}},
        {"keypad 6 and 0 and '.', Num Lock on", NUM, {0x4D, 0x52, 0x53}, {0x4D36, 0x5230, 0x532E}},
        {"keypad 5, Num Lock off", 0, {0x4C}, {0x4C00}},
        {"keypad - and + and *", NUM, {0x4A, 0x4E, 0x37}, {0x4A2D, 0x4E2B, 0x372A}},
        {"grey arrows and Home ignore Num Lock", NUM, {0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x47}, {0x4B00, 0x4700}},
        {"grey Delete with Shift", 0, {0x2A, 0xE0, 0x53}, {0x5300}},
        {"keypad Enter", 0, {0xE0, 0x1C, 0xE0, 0x9C}, {0x1C0D}},
        {"keypad /", 0, {0xE0, 0x35}, {0x352F}},
        {"Enter, Backspace, Esc, Tab, Space", 0, {0x1C, 0x0E, 0x01, 0x0F, 0x39},
         {0x1C0D, 0x0E08, 0x011B, 0x0F09, 0x3920}},
        {"letters and digits", 0, {0x1E, 0x2C, 0x02, 0x0B}, {0x1E61, 0x2C7A, 0x0231, 0x0B30}},
        {"shifted symbols", 0, {0x2A, 0x02, 0x03, 0x0C, 0x0D, 0x27, 0x28, 0x29, 0x33, 0x35, 0x2B},
         {0x0221, 0x0340, 0x0C5F, 0x0D2B, 0x273A, 0x2822, 0x297E, 0x333C, 0x353F, 0x2B7C}},
        {"Shift released", 0, {0x2A, 0xAA, 0x1E}, {0x1E61}},
        {"right Shift still held", 0, {0x36, 0x2A, 0xAA, 0x1E}, {0x1E41}},
        {"Caps Lock makes letters upper case", CAPS, {0x1E, 0x02, 0x1A}, {0x1E41, 0x0231, 0x1A5B}},
        {"Caps Lock with Shift makes letters lower case", CAPS, {0x2A, 0x1E, 0x02}, {0x1E61, 0x0221}},
        {"Ctrl with letters and 2", 0, {0x1D, 0x2E, 0x03, 0x02}, {0x2E03, 0x0300}},
        {"Alt with a letter", 0, {0x38, 0x2D}, {0x2D00}},
        {"Alt and keypad digits type a code", NUM, {0x38, 0x4D, 0x4C, 0xB8}, {0x0041}},
        {"function keys", 0, {0x3B, 0x44, 0x57, 0x58, 0x2A, 0x3B}, {0x3B00, 0x4400, 0x8500, 0x8600, 0x5400}},
        {"the key between left Shift and Z", 0, {0x56, 0x2A, 0x56}, {0x565C, 0x567C}},
        {"Pause is swallowed whole", 0, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
        {"Ctrl+Alt+Del does nothing", 0, {0x1D, 0x38, 0x53, 0xE0, 0x53}, {}},
        {"break codes give nothing", 0, {0x9E, 0xAC, 0x81}, {}},
    };
    for (const Case& c : cases) {
        // Many cases end with Shift, Ctrl or Alt still held, which would change the next one's
        // keys.
        platform::resetMachine();
        biosDataArea[BDA_KEYBOARD_FLAGS] = c.flags;
        send(c.bytes);
        EXPECT_EQ(hex(drain()), hex(c.keys)) << c.what;
    }
}

TEST_F(BiosKeyboard, KeepsTheFlagsByteAndAcknowledgesEveryByte)
{
    using namespace platform;
    // `before` and `after` are the whole flags byte, so a case also fails when a flag it does not
    // name changes.
    struct Case {
        const char* what;
        uint8_t before;
        std::vector<uint8_t> bytes;
        uint8_t after;
    };
    // The flags byte alone cannot settle all of these. After 1D, E0 1D, 9D the Ctrl flag must
    // stay, because the right key is still down; and three makes of Caps Lock without a break
    // toggle it once, so the routine has to know which keys are held.
    const Case cases[] = {
        {"left Shift held", 0, {0x2A}, FLAG_LEFT_SHIFT},
        {"right Shift held", 0, {0x36}, FLAG_RIGHT_SHIFT},
        {"Shift released", 0, {0x2A, 0x36, 0xAA, 0xB6}, 0},
        {"right Ctrl and Alt", 0, {0xE0, 0x1D, 0xE0, 0x38}, FLAG_CTRL | FLAG_ALT},
        {"left Ctrl released while right Ctrl is held", 0, {0x1D, 0xE0, 0x1D, 0x9D}, FLAG_CTRL},
        {"both Ctrl keys released", 0, {0x1D, 0xE0, 0x1D, 0x9D, 0xE0, 0x9D}, 0},
        {"Caps Lock toggles on make only", 0, {0x3A, 0xBA}, FLAG_CAPS_LOCK},
        {"Caps Lock twice", 0, {0x3A, 0xBA, 0x3A, 0xBA}, 0},
        {"a held lock key repeats without toggling", 0, {0x3A, 0x3A, 0x3A}, FLAG_CAPS_LOCK},
        {"Num Lock off from the game's start-up state", FLAG_NUM_LOCK, {0x45, 0xC5}, 0},
        {"Scroll Lock", 0, {0x46, 0xC6}, FLAG_SCROLL_LOCK},
        {"Insert toggles as keypad 0 with Num Lock off", 0, {0x52, 0xD2}, FLAG_INSERT},
        {"keypad 0 types a digit with Num Lock on", FLAG_NUM_LOCK, {0x52, 0xD2}, FLAG_NUM_LOCK},
        {"grey Insert toggles whatever Num Lock is", FLAG_NUM_LOCK, {0xE0, 0x52}, FLAG_NUM_LOCK | FLAG_INSERT},
        {"fake shifts around grey keys are ignored", 0, {0xE0, 0x2A, 0xE0, 0x47}, 0},
        {"Pause leaves Ctrl and Num Lock alone", FLAG_NUM_LOCK, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
         FLAG_NUM_LOCK},
    };
    for (const Case& c : cases) {
        resetMachine();
        biosDataArea[BDA_KEYBOARD_FLAGS] = c.before;
        send(c.bytes);
        EXPECT_EQ(biosDataArea[BDA_KEYBOARD_FLAGS], c.after) << c.what;
        // One acknowledgement for each byte, also for prefixes and for bytes that give no key; the
        // Pause case expects six. The count starts again at resetMachine.
        EXPECT_EQ(endOfInterruptCount, c.bytes.size()) << c.what;
        // The last byte stays readable at the port after the routine has run.
        EXPECT_EQ(inPort60(), c.bytes.back()) << c.what;
    }
}

TEST_F(BiosKeyboard, GreyKeysWaitInTheBufferWithCharacterE0)
{
    send({0xE0, 0x48});
    // The word at 1Ah, low byte first, is the offset of the next key to read, and 1Eh is the
    // buffer's first slot. A key takes two bytes there, the character and then the scan code.
    const uint16_t head = static_cast<uint16_t>(biosDataArea[0x1A] | biosDataArea[0x1B] << 8);
    EXPECT_EQ(head, 0x1E);
    EXPECT_EQ(biosDataArea[head], 0xE0);
    EXPECT_EQ(biosDataArea[head + 1], 0x48);
    // E0 marks a grey key only inside the buffer. The read replaces it with 0, which is why the
    // translation table lists grey arrows as 4B00 and the like.
    EXPECT_EQ(platform::biosReadKey(), 0x4800) << "handed out with character 0";
}

// The buffer has 16 slots, but one always stays empty, since equal head and tail mean that no key
// waits. That leaves room for 15.
TEST_F(BiosKeyboard, AFullBufferDropsTheSixteenthKey)
{
    // q w e r t y u i o p a s d f g, then h
    const std::vector<uint8_t> codes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                        0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
    // Each key is released before the next goes down; the break codes take no room in the buffer.
    for (uint8_t code : codes)
        send({code, static_cast<uint8_t>(code | 0x80)});
    const std::vector<uint16_t> keys = drain();
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), 0x1071);
    EXPECT_EQ(keys.back(), 0x2267) << "g is the last key kept";

    // Drained, the buffer takes keys again, also across its wrap.
    for (int round = 0; round < 20; ++round) {
        // Twenty single keys are more than the buffer has slots, so head and tail must both pass
        // its end. The key is never released: a repeated make counts as a key again.
        send({0x23});
        ASSERT_EQ(hex(drain()), hex({0x2368}));
    }
}

TEST_F(BiosKeyboard, TheVectorRunsTheInstalledRoutine)
{
    EXPECT_EQ(platform::getInterruptVector9(), &platform::biosKeyboardInterrupt);
    // Static, because the vector takes a plain function and the lambda can therefore capture
    // nothing. It is set to 0 separately so that a repeated run in the same process starts from 0
    // too.
    static int calls = 0;
    calls = 0;
    platform::setInterruptVector9([] { ++calls; });
    send({0x1E, 0x9E});
    // The installed routine is called for the make and for the break alike.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(platform::biosKeyAvailable()) << "the system routine did not run";
    // The byte is at the port even though the system routine never ran, so a routine of the game's
    // own can read it there.
    EXPECT_EQ(platform::inPort60(), 0x9E);
    // The reset also puts the system routine back, so the counting one does not stay installed for
    // later tests.
    platform::resetMachine();
    EXPECT_EQ(platform::getInterruptVector9(), &platform::biosKeyboardInterrupt);
}

}  // namespace
