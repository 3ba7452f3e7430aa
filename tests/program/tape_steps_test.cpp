// The tape runner's reading of a tape and its delivery of the steps: the bytes each step sends,
// the errors that name their line, and the order and moments in which steps reach the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/tape.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each line is parsed alone and must give exactly one step, even where the step has no bytes to
// send.
TEST(TapeSteps, EachStepSendsTheKeyboardsBytes)
{
    struct Case {
        std::string line;
        long frame;  // -1: a wait step
        Bytes bytes;
        // Stays 0 where the line names no game.
        int game = 0;
    };
    // A break code is the make code with the top bit set, 1E and 9E for A, and an E0 prefix is
    // repeated before it. Typed capitals and shifted signs are wrapped in a left Shift of their
    // own, so Z is 2A 2C AC AA. Pause sends its make and break together on the way down, which
    // leaves nothing for `up`.
    const Case cases[] = {
        {"press A", -1, {0x1E, 0x9E}},
        {"down LShift", -1, {0x2A}},
        {"up RShift", -1, {0xB6}},
        {"press KPEnter", -1, {0xE0, 0x1C, 0xE0, 0x9C}},
        {"press KPSlash", -1, {0xE0, 0x35, 0xE0, 0xB5}},
        {"down RCtrl", -1, {0xE0, 0x1D}},
        {"up RAlt", -1, {0xE0, 0xB8}},
        {"press Delete", -1, {0xE0, 0x53, 0xE0, 0xD3}},  // no fake shift around the grey keys
        {"press Up", -1, {0xE0, 0x48, 0xE0, 0xC8}},
        {"press KP8", -1, {0x48, 0xC8}},
        {"press Extra", -1, {0x56, 0xD6}},
        {"press F12", -1, {0x58, 0xD8}},
        {"press Pause", -1, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"down Pause", -1, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"up Pause", -1, {}},
        {"type aZ", -1, {0x1E, 0x9E, 0x2A, 0x2C, 0xAC, 0xAA}},
        {"type !~", -1, {0x2A, 0x02, 0x82, 0xAA, 0x2A, 0x29, 0xA9, 0xAA}},
        {"type  1 ", -1, {0x39, 0xB9, 0x02, 0x82, 0x39, 0xB9}},  // the blanks after the first one are text
        {"line", -1, {0x1C, 0x9C}},
        {"line $", -1, {0x2A, 0x05, 0x85, 0xAA, 0x1C, 0x9C}},
        {"type", -1, {}},
        {"byte e0", -1, {0xE0}},
        {"byte 2a 1E\t9e  aa ", -1, {0x2A, 0x1E, 0x9E, 0xAA}},
        {"@2:40 byte 01", 40, {0x01}, 2},
        {"@7 press Esc", 7, {0x01, 0x81}},
        {"  @12\tdown Tab  ", 12, {0x0F}},
        {"line 2\r", -1, {0x03, 0x83, 0x1C, 0x9C}},  // a CR LF line end is no part of the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<platform::TapeStep> steps;
        std::string error;
        ASSERT_TRUE(platform::parseTape(c.line + "\n", steps, error)) << error;
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].frame, c.frame);
        EXPECT_EQ(steps[0].game, c.game);
        EXPECT_EQ(steps[0].bytes, c.bytes);
    }
}

TEST(TapeSteps, CommentsAndBlankLinesAreSkippedButCounted)
{
    std::vector<platform::TapeStep> steps;
    std::string error;
    EXPECT_FALSE(platform::parseTape("# answers\n\n   \nline 2\n #x is no comment here\n", steps, error));
    EXPECT_EQ(error.rfind("tape line 5: ", 0), 0u) << error;
    ASSERT_TRUE(platform::parseTape("# answers\n\n \t\nline 2\n#@1 press Q\npress B", steps, error)) << error;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].line, 4);
    EXPECT_EQ(steps[1].line, 6);
    EXPECT_EQ(steps[1].bytes, (Bytes{0x30, 0xB0}));
}

TEST(TapeSteps, ABadLineIsNamed)
{
    struct Case {
        std::string tape;
        int line;
        std::string says;
    };
    const Case cases[] = {
        {"jump A\n", 1, "unknown step 'jump'"},
        {"line 2\n\npress Foo\n", 3, "unknown key 'Foo'"},
        {"press a\n", 1, "unknown key 'a'"},  // key names are exact
        {"down\n", 1, "unknown key ''"},
        {"typed x\n", 1, "unknown step 'typed'"},
        {"byte 1\n", 1, "two hexadecimal digits"},
        {"byte GG\n", 1, "two hexadecimal digits"},
        {"byte 100\n", 1, "two hexadecimal digits"},
        {"byte e0 1\n", 1, "two hexadecimal digits"},
        {"byte e01c\n", 1, "two hexadecimal digits"},
        {"byte\n", 1, "two hexadecimal digits"},
        {"@0:5 press A\n", 1, "game number from 1"},
        {"@2: press A\n", 1, "frame number from 1"},
        {"@2:0 press A\n", 1, "frame number from 1"},
        {"@2:5:1 press A\n", 1, "frame number from 1"},
        {"@99999999999:5 press A\n", 1, "game number too large"},
        {"@0 press A\n", 1, "frame number from 1"},
        {"@ press A\n", 1, "frame number from 1"},
        {"@5press A\n", 1, "frame number from 1"},
        {"@5\n", 1, "frame number from 1"},
        {"@99999999999 press A\n", 1, "too large"},
        {"# \xC3\xA9\nline 2\ntype caf\xC3\xA9\n", 3, "code 195"},
        {"line a\tb\n", 1, "code 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tape);
        std::string error;
        // Goes through loadTape and not parseTape, so the runner's own entry must pass on both the
        // refusal and the message.
        EXPECT_FALSE(headless::loadTape(c.tape, error));
        // The message must begin with the line number; the reason may stand anywhere after it.
        EXPECT_EQ(error.rfind("tape line " + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// What a recorder writes for each delivery, and that it reads back as the same delivery.
TEST(TapeSteps, RecordedLinesReadBackAsTheirDeliveries)
{
    struct Case {
        stream::Delivery delivery;
        // The point of the delivery before this one. A frame line names its game where this point
        // was in another game, and leaves it out otherwise.
        stream::PumpPoint previous;
        std::string line;
        int gameRead;  // what the step says of its game
    };
    // A point is given as wait, game and index. Index 5 of game 1 after a wait in game 1 needs
    // just @5, while index 1 of game 1 after a wait in game 0 is written @1:1. A wait delivery
    // carries neither number.
    const Case cases[] = {
        {{{true, 0, 1}, {0x03, 0x83, 0x1C, 0x9C}}, {true, 0, 0}, "byte 03 83 1c 9c\n", 0},
        {{{false, 1, 5}, {0x12}}, {true, 1, 1}, "@5 byte 12\n", 0},  // after a pause in the same play
        {{{false, 1, 7}, {0xE0, 0x48}}, {false, 1, 5}, "@7 byte e0 48\n", 0},
        {{{false, 1, 1}, {0xFF}}, {true, 0, 3}, "@1:1 byte ff\n", 1},  // after the questions
        {{{false, 3, 40}, {0x01}}, {false, 2, 12}, "@3:40 byte 01\n", 3},  // a play ended with no wait between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(platform::tapeLine(c.delivery, c.previous), c.line);
        std::vector<platform::TapeStep> steps;
        std::string error;
        ASSERT_TRUE(platform::parseTape("# header\n" + c.line, steps, error)) << error;
        ASSERT_EQ(steps.size(), 1u);
        // The index of a wait is not written to the tape, so it reads back as -1 whatever it was.
        EXPECT_EQ(steps[0].frame, c.delivery.at.wait ? -1 : c.delivery.at.index);
        EXPECT_EQ(steps[0].game, c.gameRead);
        EXPECT_EQ(steps[0].bytes, c.delivery.bytes);
    }
    EXPECT_EQ(platform::tapeHeader("zephyra", "2026-12-22 16:00:00 UTC"),
              "# recorded by zephyra " ZEPHYRA_VERSION " on 2026-12-22 16:00:00 UTC\n");

    // A frame's bytes beyond what one tape line may hold go on more lines of the same frame, which
    // the runner delivers in the same delay; a blocking read's stay on one line whatever their number.
    stream::Delivery many{{false, 2, 30}, Bytes(2500)};
    // The values run from 0 to 255 and start again, so neighbouring bytes differ and a lost or
    // swapped one shows in the joined result.
    for (std::size_t i = 0; i < many.bytes.size(); ++i)
        many.bytes[i] = static_cast<uint8_t>(i);
    std::vector<platform::TapeStep> steps;
    std::string error;
    // At three characters a byte, 2500 bytes need about 7500 characters, to be shared out over
    // several lines.
    const std::string lines = platform::tapeLine(many, {false, 1, 7});
    ASSERT_TRUE(platform::parseTape(lines, steps, error)) << error;
    Bytes joined;
    for (const platform::TapeStep& step : steps) {
        // The division gives the mean length of the lines, which must keep within the limit.
        EXPECT_LE(lines.size() / steps.size(), platform::LINE_LIMIT);
        // Every line must be due in frame 30 of game 2, or part of the bytes would arrive in a
        // later delay than they were recorded in.
        EXPECT_TRUE(platform::frameStepDue(step, 2, 30)) << "line " << step.line;
        joined.insert(joined.end(), step.bytes.begin(), step.bytes.end());
    }
    EXPECT_GT(steps.size(), 1u);
    EXPECT_EQ(joined, many.bytes);
    // A blocked read takes one wait step, so bytes split over two lines would need two reads.
    many.at.wait = true;
    const std::string waitLine = platform::tapeLine(many, {false, 2, 30});
    EXPECT_EQ(std::count(waitLine.begin(), waitLine.end(), '\n'), 1);
}

// Every printable character a `type` step sends reaches the program as that character through
// the system's keyboard routine.
TEST(TapeSteps, TypedTextReadsBackThroughTheKeyboardRoutine)
{
    for (int c = 32; c <= 126; ++c) {
        // The state is reset for each character, so a key left waiting by one cannot be read as
        // the next.
        testing_support::resetAll();
        // The flags hold Shift and the lock keys, and any of them set would change what the codes
        // are read as.
        platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS] = 0;
        const std::string text(1, static_cast<char>(c));
        SCOPED_TRACE(text);
        std::vector<platform::TapeStep> steps;
        std::string error;
        ASSERT_TRUE(platform::parseTape("type " + text + "\n", steps, error)) << error;
        for (uint8_t b : steps[0].bytes)
            platform::keyboardByte(b);
        ASSERT_TRUE(platform::biosKeyAvailable());
        // The low byte of the key word is the character; the high byte, the scan code, is masked
        // off.
        EXPECT_EQ(platform::biosReadKey() & 0xFF, c);
        // A shifted character sends four bytes but must leave one key: the Shift itself puts
        // nothing in the buffer.
        EXPECT_FALSE(platform::biosKeyAvailable());
        EXPECT_EQ(platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS], 0) << "Shift let go again";
    }
}

// What the keyboard saw, byte by byte, through a routine on vector 9.
Bytes received;
// An interrupt routine takes no arguments and returns nothing, so the bytes are gathered in a
// variable outside it.
void recordByte()
{
    received.push_back(platform::inPort60());
    // 20 sent to port 20 is the end-of-interrupt command of the PC's interrupt controller, owed
    // after every keyboard interrupt.
    platform::outPort20(0x20);
}

class TapeDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        // Options set by an earlier test of the same process are replaced by the defaults.
        headless::setOptions(headless::Options{});
        received.clear();
        platform::setInterruptVector9(recordByte);
    }
};

// Actions: S play starts, D a frame's delay of 10 ms, E the frame ends, W the program blocks.
TEST_F(TapeDelivery, StepsArriveInTapeOrderAtTheirPumpPoints)
{
    struct Case {
        const char* what;
        std::string tape;
        // Played from left to right, one call of the host for each letter.
        std::string actions;
        Bytes expected;
    };
    // In SDEDEWD the first delay brings 01 and stops at the wait step; the second brings nothing,
    // since 03 may not pass 02. W hands over 02, and the last delay, in frame 3, brings 03, whose
    // frame 1 has gone by. In the same way @2, @2, @1 all arrive in frame 2, in tape order. A
    // second S starts the count at frame 1 again, so @3 is not due in the delay after it.
    const Case cases[] = {
        {"a wait step goes to a blocked read, one each time", "byte 01\nbyte 02\n", "W", {0x01}},
        {"no frame step before play starts", "@1 byte 01\n", "DD", {}},
        {"a frame step waits for its frame", "@3 byte 03\n", "SDEDE", {}},
        {"and comes in its frame's delay", "@3 byte 03\n", "SDEDEDE", {0x03}},
        {"steps due together arrive together", "@2 byte 01\n@2 byte 02\n@1 byte 03\n", "SDED", {0x01, 0x02, 0x03}},
        {"a wait step holds back the frame steps after it",
         "@1 byte 01\nbyte 02\n@1 byte 03\n", "SDEDEDE", {0x01}},
        {"until the program blocks; then a passed step comes in the next delay",
         "@1 byte 01\nbyte 02\n@1 byte 03\n", "SDEDEWD", {0x01, 0x02, 0x03}},
        {"a delay delivers no wait step", "byte 01\n", "SDEDE", {}},
        {"frames count from 1 again in each game", "@3 byte 03\n", "SDEDESD", {}},
        {"in the second game too", "@3 byte 03\n", "SDEDESDEDED", {0x03}},
        {"a step that names its game waits for that game", "@2:1 byte 01\n", "SDEDEDE", {}},
        {"and comes in its frame", "@2:2 byte 02\n", "SDEDESDEDE", {0x02}},
        {"a step whose game is over comes in the next delay", "@1:9 byte 09\n", "SDESD", {0x09}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // SetUp runs once for all the cases, so loading a tape must also forget the old steps and
        // the current game and set the clock to 0; the time check below counts the delays of one
        // case.
        ASSERT_TRUE(headless::loadTape(c.tape, error)) << error;
        received.clear();
        for (char a : c.actions) {
            if (a == 'S')
                platform::host::playStarted();
            else if (a == 'D')
                platform::host::pumpDelay(10);
            else if (a == 'E')
                platform::host::frameEnded();
            else
                platform::host::pumpWait();
        }
        EXPECT_EQ(received, c.expected);
        // std::count returns a signed number; the cast makes the comparison with the clock one of
        // unsigned values.
        const auto delays = static_cast<unsigned long long>(std::count(c.actions.begin(), c.actions.end(), 'D'));
        EXPECT_EQ(headless::virtualMilliseconds(), 10 * delays) << "the clock moves by the delays alone";
    }
}

TEST_F(TapeDelivery, ABlockedProgramWithNoWaitStepNextEndsWithStatus90)
{
    struct Case {
        std::string tape;
        std::string says;
    };
    // Both waits see the same first step, so what differs is the step that is next at the second
    // one. The message adds the game just where the tape line names it.
    const Case cases[] = {
        {"byte 01\n", "the tape is used up"},
        {"byte 01\n\n@4 press A\n", "the next step (tape line 3) is for frame 4"},
        {"byte 01\n@3:4 press A\n", "the next step (tape line 2) is for frame 4 of game 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tape);
        std::string error;
        ASSERT_TRUE(headless::loadTape(c.tape, error)) << error;
        // The first wait takes `byte 01` and returns; it stands outside the try, so an exit here
        // would fail the test.
        platform::host::pumpWait();
        testing::internal::CaptureStderr();
        // Stays -1 if the second wait returns without ending the program, which then fails the
        // status check.
        int status = -1;
        try {
            // The end of the program arrives as an exception that carries the status, so the test
            // can go on after it.
            platform::host::pumpWait();
        } catch (const platform::ProgramExit& e) {
            status = e.status;
        }
        // Read after the try block, so the capture ends whether or not the wait threw.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 90);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    }
}

}  // namespace
