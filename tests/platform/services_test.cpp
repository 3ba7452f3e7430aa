// General facilities: integer from text, the generator, the heap and the machine's reset.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "platform/video.h"

namespace {

// Checks number parsing, random numbers, heap requests and the reset against fixed expected
// values. The seed, the remaining heap and the video state are globals that the tests set
// directly, so each test starts from a reset machine. Failure of a heap request is seen twice, as
// a ProgramExit and as text on standard error.
class Services : public ::testing::Test {
protected:
    void SetUp() override { platform::resetMachine(); }
};

TEST_F(Services, TextToIntegerAcceptsExactlyTheDelayForms)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading blanks, then one sign, then an optional $ for hexadecimal. Anything else gives 0,
    // which a caller cannot tell from a typed zero. Hexadecimal may fill all 32 bits, so $FFFFFFFF
    // is -1, while decimal 2147483648 is out of range.
    const Case cases[] = {
        {"25", 25},
        {" 25", 25},
        {"   007", 7},
        {"25 ", 0},
        {"$10", 16},
        {"$ff", 255},
        {"$Ff", 255},
        {"70000", 70000},
        {"-1", -1},
        {"+7", 7},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"-2147483649", 0},
        {"$100000000", 0},
        {"00000000000000000000012", 12},
        {"", 0},
        {" ", 0},
        {"-", 0},
        {"+", 0},
        {"$", 0},
        {"-$", 0},
        {"1x", 0},
        {"x1", 0},
        {"\t5", 0},
        {"1 2", 0},
        {"$1g", 0},
        {"+-1", 0},
        {"$-1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::textToInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(Services, RandomFromSeedZero)
{
    const uint16_t hundreds[] = {0, 3, 86, 20, 27, 67, 31, 16};
    for (uint16_t v : hundreds)
        EXPECT_EQ(platform::Random(100), v);
    // Back to the seed the reset gave, so the second list scales the same eight states: 86 of 100
    // becomes 861 of 1000.
    platform::randSeed = 0;
    const uint16_t thousands[] = {0, 31, 861, 202, 272, 671, 318, 161};
    for (uint16_t v : thousands)
        EXPECT_EQ(platform::Random(1000), v);
    // The last results follow from this state: 694906232 / 2^32 is about 0.1618, which gives 16 of
    // 100 and 161 of 1000.
    EXPECT_EQ(platform::randSeed, 694906232u) << "eight steps from 0";
}

TEST_F(Services, GetMemoryGivesZeroedBytesOrEndsWithError203)
{
    uint8_t* block = platform::getMemory(64000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[63999], 0);
    platform::freeMemory(block, 64000);

    // One byte less than the request, the closest case that must fail.
    platform::heapAvailable = 63999;
    ::testing::internal::CaptureStderr();
    try {
        platform::getMemory(64000);
        FAIL() << "the block was handed out";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.status, 203);
        EXPECT_TRUE(e.runtimeError);
    }
    const std::string report = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match at the start alone, so this is a "begins with"
    // test.
    EXPECT_EQ(report.rfind("Runtime error 203 at ", 0), 0u) << report;
    EXPECT_NE(report.find("64000"), std::string::npos) << "the place names the request: " << report;
}

TEST_F(Services, ResetMachineIsPowerOn)
{
    platform::setVideoMode(platform::MODE_GRAPHICS);
    // Written after the mode set, which would clear it. The state is made unlike power-on first,
    // so the checks below cannot pass on values that were there anyway.
    platform::vram[100] = 3;
    platform::setInterruptVector9(nullptr);
    platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS] = 0xFF;
    platform::randSeed = 99;
    platform::heapAvailable = 0;

    platform::resetMachine();
    EXPECT_EQ(platform::videoMode, platform::MODE_TEXT);
    EXPECT_EQ(platform::vram[100], 0);
    EXPECT_EQ(platform::getInterruptVector9(), &platform::biosKeyboardInterrupt);
    EXPECT_EQ(platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS], 0);
    EXPECT_FALSE(platform::biosKeyAvailable());
    EXPECT_EQ(platform::randSeed, 0u);
    EXPECT_GE(platform::heapAvailable, 64000u);
}

}  // namespace
