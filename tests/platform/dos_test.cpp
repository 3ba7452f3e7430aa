// The DOS side: read-without-echo, console output and line input, files and their error
// numbers, exit and the run-time error report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "platform/video.h"
#include "support/support.h"

namespace {

using testing_support::textRow;

// Feeds raw scan codes to the emulated keyboard, reads them back through the DOS calls and
// compares the result with the text screen and the cursor. The machine is global state, so the
// fixtures reset it before a test, and table loops repeat that reset between rows. The file tests
// add a temporary working directory on top of it. The end of a run arrives as a ProgramExit
// exception, which lets a test look at the status and carry on.
void send(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        platform::keyboardByte(b);
}

void tap(uint8_t code)
{
    // A release is the make code with bit 7 set: 1Eh goes down, 9Eh comes up. The code passed in
    // must therefore be below 80h.
    send({code, static_cast<uint8_t>(code | 0x80)});
}

constexpr uint8_t ENTER = 0x1C, BACKSPACE = 0x0E;

class Dos : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::resetMachine();
        // The mode set blanks the text page and homes the cursor, which the checks of row 0 depend
        // on.
        platform::setVideoMode(platform::MODE_TEXT);
    }
};

TEST_F(Dos, ReadCharNoEchoGivesZeroThenTheScanCode)
{
    // With Num Lock on, keypad 4 reads as the character '4', while the grey Right key with the
    // same code 4Dh family and an E0h prefix still gives 0 and its scan code.
    platform::biosDataArea[platform::BDA_KEYBOARD_FLAGS] = platform::FLAG_NUM_LOCK;
    send({0xE0, 0x4D, 0xE0, 0xCD});  // grey Right
    tap(0x3B);                         // F1
    tap(0x1E);                         // a
    tap(0x4B);                         // keypad 4, Num Lock on
    // Alt must come up (B8h) before the next key, or the e after it would be read with Alt held.
    send({0x38, 0x1E, 0x9E, 0xB8});   // Alt+A
    tap(0x12);                         // e
    const std::vector<uint8_t> expected = {0, 0x4D, 0, 0x3B, 'a', '4', 0, 0x1E, 'e'};
    std::vector<uint8_t> got;
    // A key without a character takes two reads, so the count follows the expected bytes and not
    // the keys. One read more would find no key and end the run.
    for (std::size_t i = 0; i < expected.size(); ++i)
        got.push_back(platform::readCharNoEcho());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(textRow(0), "") << "nothing is echoed";
    EXPECT_EQ(platform::cursorColumn, 0);
}

TEST_F(Dos, ABlockingReadWithNoKeyToComeEndsTheRunWithStatus90)
{
    // The headless host, with no tape, has no key to give.
    tap(0x1E);
    // Takes the single waiting key, so both reads below start with nothing to fetch.
    EXPECT_EQ(platform::readCharNoEcho(), 'a');
    // Round 0 tries the single-key read and round 1 the line read; the second also shows that the
    // status is the same after an earlier exit was caught.
    for (int read = 0; read < 2; ++read) {
        try {
            if (read == 0)
                platform::readCharNoEcho();
            else
                platform::readLine();
            // A non-fatal failure, so that the other read is still tried.
            ADD_FAILURE() << "the read returned";
        } catch (const platform::ProgramExit& e) {
            EXPECT_EQ(e.status, 90);
            EXPECT_FALSE(e.runtimeError);
        }
    }
}

TEST_F(Dos, ReadLineEditsEchoesAndKeepsAtMostMaxLength)
{
    struct Case {
        const char* what;
        int maxLength;
        std::vector<uint8_t> keys;  // make codes, each sent with its break
        // The two differ for a trailing blank: textRow gives the row without it, so " a " is seen
        // as " a" on the screen.
        std::string line, screen;
    };
    // With room for 3, a b c d drops the d. Backspace then takes the c away and frees one place,
    // so the next d is kept and the line is "abd".
    const Case cases[] = {
        {"plain", 255, {0x1E, 0x30, ENTER}, "ab", "ab"},
        {"Backspace erases", 255, {0x1E, 0x30, BACKSPACE, 0x2E, ENTER}, "ac", "ac"},
        {"Backspace on an empty line does nothing", 255, {BACKSPACE, BACKSPACE, 0x2D, ENTER}, "x", "x"},
        {"keys without a character and controls are ignored", 255,
         {0x3B, 0x0F, 0x01, 0x48, 0x2C, ENTER}, "z", "z"},
        {"an empty line", 255, {ENTER}, "", ""},
        {"a full line keeps and echoes nothing more", 3, {0x1E, 0x30, 0x2E, 0x20, 0x12, ENTER}, "abc", "abc"},
        {"a full line still erases", 3, {0x1E, 0x30, 0x2E, 0x20, BACKSPACE, 0x20, ENTER}, "abd", "abd"},
        {"blanks are kept", 255, {0x39, 0x1E, 0x39, ENTER}, " a ", " a"},
    };
    for (const Case& c : cases) {
        SetUp();
        // The keys are queued before the read starts. A row must therefore fit in the keyboard
        // buffer and end with Enter, or readLine runs out of keys and throws.
        for (uint8_t k : c.keys)
            tap(k);
        EXPECT_EQ(platform::readLine(c.maxLength), c.line) << c.what;
        EXPECT_EQ(textRow(0), c.screen) << c.what;
        EXPECT_EQ(platform::cursorRow, 1) << c.what << ": Enter echoes a line end";
        EXPECT_EQ(platform::cursorColumn, 0) << c.what;
    }

    // Ctrl+Backspace gives 7Fh and Ctrl+Enter 0Ah: controls, not characters.
    send({0x1D, 0x0E, 0x1C, 0x9D});
    // Ctrl was released by the 9Dh above, so this is a plain a. The 0Ah before it did not end the
    // line, which is why a real Enter has to follow.
    tap(0x1E);
    tap(ENTER);
    EXPECT_EQ(platform::readLine(), "a");
}

TEST_F(Dos, WriteIntegerRightAlignsInTheWidth)
{
    struct Case {
        int32_t value;
        int width;
        const char* text;
    };
    // The width is a minimum and cuts nothing: 12345 in width 2 keeps its five digits. The sign
    // counts towards it, so -5 in width 3 gets one blank. INT32_MIN is there because its magnitude
    // does not fit in an int32_t.
    const Case cases[] = {{7, 1, "7"}, {42, 0, "42"}, {42, 5, "   42"}, {-5, 3, " -5"},
                          {12345, 2, "12345"}, {INT32_MIN, 0, "-2147483648"}};
    for (const Case& c : cases) {
        SetUp();
        platform::writeInteger(c.value, c.width);
        // The bar shows where the number ended; a blank written after it would otherwise be lost
        // in textRow.
        platform::writeText("|");
        EXPECT_EQ(textRow(0), std::string(c.text) + "|");
    }
}

class DosFiles : public Dos {
protected:
    void SetUp() override
    {
        Dos::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char dir[] = "/tmp/zephyra-dos-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        directory = dir;
        // The old directory is saved before the change, because TearDown must leave the temporary
        // one to remove it. The tests then use bare relative names.
        ASSERT_EQ(getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(chdir(dir), 0);
        // The sizes are set against the 1072-byte record read below: 1500 is one record and 428
        // bytes, 1071 is one byte too few.
        write("long", std::string(1500, 'x') + "");
        write("short", std::string(1071, 's'));
        write("readonly", "r");
        // The mode changes after the content is written, since an ordinary user could not open the
        // file for writing afterwards.
        chmod("readonly", 0444);
        mkdir("folder", 0755);
    }
    void TearDown() override
    {
        // Closes what a test left open before its directory goes away.
        platform::resetDos();
        ASSERT_EQ(chdir(previous), 0);
        const std::string command = "rm -rf '" + directory + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void write(const char* name, const std::string& content)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before anyone opens it.
        std::ofstream(name, std::ios::binary) << content;
    }
    std::string directory;
    // Starts empty, so if SetUp stops before getcwd, the chdir in TearDown fails and the removal
    // is not reached.
    char previous[4096] = {};
};

TEST_F(DosFiles, OpenGivesTheDosErrorNumbers)
{
    using namespace platform;
    struct Case {
        const char* name;
        uint8_t access;
        uint16_t error;
    };
    // A missing last name is "file not found"; a missing directory, or a file used as one
    // ("long/a"), is "path not found". An existing folder is "access denied" even for reading.
    const Case cases[] = {
        {"long", ACCESS_READ_WRITE, 0},
        {"long", ACCESS_READ, 0},
        {"missing", ACCESS_READ_WRITE, DOS_FILE_NOT_FOUND},
        {"", ACCESS_READ, DOS_FILE_NOT_FOUND},
        {"nowhere/a", ACCESS_READ, DOS_PATH_NOT_FOUND},
        {"long/a", ACCESS_READ, DOS_PATH_NOT_FOUND},
        {"folder", ACCESS_READ, DOS_ACCESS_DENIED},
        {"folder", ACCESS_READ_WRITE, DOS_ACCESS_DENIED},
        {"readonly", ACCESS_READ_WRITE, DOS_ACCESS_DENIED},  // also for the superuser
        {"readonly", ACCESS_WRITE, DOS_ACCESS_DENIED},
        {"readonly", ACCESS_READ, 0},
    };
    for (const Case& c : cases) {
        uint16_t handle = 99;
        EXPECT_EQ(dosOpen(c.name, c.access, handle), c.error) << c.name << " access " << int(c.access);
        if (c.error == 0) {
            EXPECT_GE(handle, 5) << "0 to 4 are the standard devices";
            EXPECT_EQ(dosClose(handle), 0);
        }
    }
}

TEST_F(DosFiles, ReadReturnsTheBytesThereAreAndCloseChecksTheHandle)
{
    using namespace platform;
    uint16_t handle = 0, got = 0;
    std::vector<uint8_t> record(1072, 0);
    ASSERT_EQ(dosOpen("long", ACCESS_READ_WRITE, handle), 0);
    EXPECT_EQ(dosRead(handle, record.data(), 1072, got), 0);
    EXPECT_EQ(got, 1072);
    EXPECT_EQ(record[1071], 'x');
    EXPECT_EQ(dosRead(handle, record.data(), 1072, got), 0);
    EXPECT_EQ(got, 428) << "the rest of the file";
    EXPECT_EQ(dosRead(handle, record.data(), 1072, got), 0);
    EXPECT_EQ(got, 0) << "at the end: nothing, and no error";
    EXPECT_EQ(dosClose(handle), 0);
    EXPECT_EQ(dosClose(handle), DOS_INVALID_HANDLE) << "closed twice";
    EXPECT_EQ(dosRead(handle, record.data(), 1072, got), DOS_INVALID_HANDLE);
    // 0 and 4 are the ends of the standard devices' range; 200 and 65535 lie above it and were
    // never handed out.
    for (const uint16_t bad : {uint16_t{0}, uint16_t{4}, uint16_t{200}, uint16_t{65535}})
        EXPECT_EQ(dosClose(bad), DOS_INVALID_HANDLE) << bad;

    ASSERT_EQ(dosOpen("short", ACCESS_READ_WRITE, handle), 0);
    EXPECT_EQ(dosRead(handle, record.data(), 1072, got), 0);
    EXPECT_EQ(got, 1071) << "a short record is the caller's error to raise";
}

TEST_F(DosFiles, TooManyOpenFilesUntilTheyAreClosed)
{
    using namespace platform;
    uint16_t handle = 0, error = 0;
    std::vector<uint16_t> handles;
    // The open comes first in the condition, so error holds the result of the last try. The cap of
    // 1000 ends the loop if no limit is met, and the check below then sees 0 and fails.
    while ((error = dosOpen("long", ACCESS_READ, handle)) == 0 && handles.size() < 1000)
        handles.push_back(handle);
    EXPECT_EQ(error, DOS_TOO_MANY_FILES);
    EXPECT_FALSE(handles.empty());
    // Every place is taken at this point, so the freed one is the one place the next open can get.
    ASSERT_EQ(dosClose(handles[2]), 0);
    EXPECT_EQ(dosOpen("long", ACCESS_READ, handle), 0);
    EXPECT_EQ(handle, handles[2]) << "the freed handle is used again";
    resetDos();
    EXPECT_EQ(dosClose(handles[0]), DOS_INVALID_HANDLE) << "the reset closed every file";
}

TEST_F(Dos, RuntimeErrorReportsOnTheConsoleAndStandardErrorAndEndsWithItsNumber)
{
    // The prompt has no line end, so the report is expected to continue on the same row.
    platform::writeText("Delay (0..?)-> ");
    ::testing::internal::CaptureStderr();
    try {
        platform::runtimeError(2, "loading the sprite file a");
        FAIL() << "runtimeError returned";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.status, 2);
        EXPECT_TRUE(e.runtimeError);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime error 002 at loading the sprite file a.\n");
    EXPECT_EQ(textRow(0), "Delay (0..?)-> Runtime error 002 at loading the sprite file a.");
    EXPECT_EQ(platform::cursorRow, 1);

    // Over the title screen the report is drawn into the picture.
    platform::setVideoMode(platform::MODE_GRAPHICS);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(platform::runtimeError(100, "s"), platform::ProgramExit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime error 100 at s.\n");
    // The report has 23 characters and a row holds 40 cells, so it lies in the first 8 pixel rows.
    // Counting pixels of colour 15 there shows that text was drawn without fixing its exact shape.
    int lit = 0;
    for (int i = 0; i < 320 * 8; ++i)
        lit += platform::vram[i] == 15;
    EXPECT_GT(lit, 100);

    try {
        platform::exitProgram(0);
    } catch (const platform::ProgramExit& e) {
        // A normal exit travels as the same exception; the flag tells a status of 0 to 255 chosen
        // by the program from a run-time error's number.
        EXPECT_EQ(e.status, 0);
        EXPECT_FALSE(e.runtimeError);
    }
}

}  // namespace
