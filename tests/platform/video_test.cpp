// The emulated VGA: mode sets, the DAC, the standard tables, teletype output in both modes and
// the picture the hosts show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/services.h"
#include "platform/video.h"
#include "support/support.h"

namespace {

using namespace platform;
using testing_support::textRow;

// Sends characters and register values to the emulated display and reads the result straight from
// its memory, palette and cursor variables. Those are globals, so the fixture resets the machine,
// and a further mode set serves as a clean start within a test. Teletype output goes to character
// cells or to pixels depending on the current mode. The last test follows both kinds of memory
// into the picture built by renderScreen.
void write(const std::string& text)
{
    for (char c : text)
        teletype(c);
}

class Video : public ::testing::Test {
protected:
    void SetUp() override { resetMachine(); }
};

TEST_F(Video, TheStandardTablesAreTheOnesTheGameWasDrawnWith)
{
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    // An entry takes three bytes, so colour 70 starts at byte 210. The levels are six-bit, 3Fh at
    // most.
    for (const Entry e : {Entry{2, 0x00, 0x2A, 0x00}, Entry{3, 0x00, 0x2A, 0x2A}, Entry{4, 0x2A, 0x00, 0x00},
                          Entry{12, 0x3F, 0x15, 0x15}, Entry{70, 0x2F, 0x3F, 0x1F}, Entry{82, 0x36, 0x2D, 0x3F}}) {
        EXPECT_EQ(vgaDefaultPalette[e.index * 3 + 0], e.r) << e.index;
        EXPECT_EQ(vgaDefaultPalette[e.index * 3 + 1], e.g) << e.index;
        EXPECT_EQ(vgaDefaultPalette[e.index * 3 + 2], e.b) << e.index;
    }
    // One byte is one pixel row with the high bit at the left: 30h lights columns 2 and 3. The
    // graphics-mode test below relies on this shape.
    const uint8_t letterA[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    ASSERT_EQ(getFont8x8(), vgaFont8x8.data());
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(getFont8x8()['A' * 8 + r], letterA[r]) << "row " << r;
    EXPECT_EQ(vgaFont8x16['A' * 16 + 2], 0x10);
    EXPECT_EQ(vgaFont8x16['A' * 16 + 7], 0xFE);
}

TEST_F(Video, ModeSetsClearTheirMemoryAndReloadTheWholePalette)
{
    setVideoMode(MODE_GRAPHICS);
    // Fills the whole 65536 bytes, more than the 64000 that are shown, because the clear is
    // checked over all of them. Setting the mode that is already on must clear as well.
    vram.fill(9);
    for (int i = 0; i < 256; ++i)
        setColourRegister(static_cast<uint8_t>(i), 1, 2, 3);
    cursorRow = 5;
    setVideoMode(MODE_GRAPHICS);
    EXPECT_EQ(videoMode, MODE_GRAPHICS);
    EXPECT_EQ(std::count(vram.begin(), vram.end(), 0), 65536);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(dac[i][k], vgaDefaultPalette[i * 3 + k]) << "entry " << i;
    EXPECT_EQ(cursorRow, 0);

    // Leaves the cursor at row 1, column 5, so the zeros checked after the mode set are not left
    // over.
    write("hello\r\nthere");
    setVideoMode(MODE_TEXT);
    EXPECT_EQ(videoMode, MODE_TEXT);
    // The low byte is the character, 20h for a blank, and the high byte the attribute, 07h.
    for (uint16_t cell : textMemory)
        ASSERT_EQ(cell, 0x0720);
    EXPECT_EQ(cursorRow, 0);
    EXPECT_EQ(cursorColumn, 0);
}

TEST_F(Video, SetColourRegisterKeepsTheLowSixBits)
{
    // 7Fh and FFh both become 3Fh, while 40h has no low bits and becomes 0: the value is masked,
    // not clamped.
    setColourRegister(200, 0x7F, 0x40, 0xFF);
    EXPECT_EQ(dac[200][0], 0x3F);
    EXPECT_EQ(dac[200][1], 0x00);
    EXPECT_EQ(dac[200][2], 0x3F);
}

TEST_F(Video, TeletypeInTextMode)
{
    struct Case {
        const char* what;
        std::string text;
        std::string row0, row1;
        int row, column;
    };
    // Carriage return and line feed each move one coordinate: after "a" and a line feed, b lands
    // in row 1 under column 1.
    const Case cases[] = {
        {"carriage return", "ab\rc", "cb", "", 0, 1},
        {"line feed keeps the column", "a\nb", "a", " b", 1, 2},
        {"backspace moves back without erasing", "ab\b", "ab", "", 0, 1},
        {"backspace then overwrite", "ab\bc", "ac", "", 0, 2},
        {"backspace stops at column 0", "\b\bx", "x", "", 0, 1},
        {"bell shows nothing", "a\ab", "ab", "", 0, 2},
        {"column 80 wraps", std::string(80, 'x') + "y", std::string(80, 'x'), "y", 1, 1},
    };
    for (const Case& c : cases) {
        setVideoMode(MODE_TEXT);
        write(c.text);
        EXPECT_EQ(textRow(0), c.row0) << c.what;
        EXPECT_EQ(textRow(1), c.row1) << c.what;
        EXPECT_EQ(cursorRow, c.row) << c.what;
        EXPECT_EQ(cursorColumn, c.column) << c.what;
        EXPECT_EQ(textMemory[0] >> 8, TEXT_ATTRIBUTE) << c.what;
    }
}

TEST_F(Video, TextScrollsAtTheBottom)
{
    setVideoMode(MODE_TEXT);
    textMemory[TEXT_COLUMNS * 24 + 79] = 0x1F41;  // something the scroll must not leave behind
    for (int i = 0; i <= 25; ++i)
        write("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(textRow(0), "line 2");
    EXPECT_EQ(textRow(23), "line 25");
    EXPECT_EQ(textRow(24), "");
    EXPECT_EQ(textMemory[TEXT_COLUMNS * 24 + 79], 0x0720) << "the new row is blank in attribute 07h";
    EXPECT_EQ(cursorRow, 24);
    EXPECT_EQ(cursorColumn, 0);
}

TEST_F(Video, TeletypeInGraphicsModeDrawsCellsAndScrollsThePicture)
{
    setVideoMode(MODE_GRAPHICS);
    // A marker in the lowest pixel row; one scroll by 8 must carry it from row 199 to 191.
    vram[199 * 320 + 5] = 77;
    write("\nA");  // cell row 1: rows 8 to 15
    // The glyph's top row is 30h, so column 2 is lit in colour 15 and column 1 is not.
    EXPECT_EQ(vram[8 * 320 + 2], 15);
    EXPECT_EQ(vram[8 * 320 + 1], 0);
    EXPECT_EQ(vram[12 * 320 + 0], 15);  // FC: columns 0 to 5
    EXPECT_EQ(vram[12 * 320 + 6], 0);
    // The cursor is in row 1, so 23 feeds reach row 24 and the 24th has to scroll.
    for (int i = 0; i < 24; ++i)
        teletype('\n');  // the last one scrolls by one cell row
    EXPECT_EQ(vram[0 * 320 + 2], 15) << "moved up by 8 rows";
    EXPECT_EQ(vram[8 * 320 + 2], 0);
    EXPECT_EQ(vram[191 * 320 + 5], 77);
    EXPECT_EQ(vram[199 * 320 + 5], 0) << "the bottom band is cleared";
    EXPECT_EQ(cursorRow, 24);

    setVideoMode(MODE_GRAPHICS);
    write(std::string(41, ' '));
    EXPECT_EQ(cursorRow, 1) << "40 cells a row";
    EXPECT_EQ(cursorColumn, 1);
}

TEST_F(Video, RenderScreenGivesTheHostsPicture)
{
    ScreenPicture picture;
    setVideoMode(MODE_GRAPHICS);
    // The last visible pixel, offset 63999; the next line writes the first byte after it, which
    // must not reach the picture.
    vram[199 * 320 + 319] = 4;
    vram[64000] = 9;  // beyond the picture
    setColourRegister(4, 63, 0, 31);
    renderScreen(picture, true);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    EXPECT_EQ(picture.pixels[63999], 4);
    EXPECT_EQ(picture.pixels[64000], 0);
    EXPECT_EQ(picture.palette[4][0], 255);
    EXPECT_EQ(picture.palette[4][1], 0);
    EXPECT_EQ(picture.palette[4][2], 125);  // 31 * 255 / 63 = 125.48

    setVideoMode(MODE_TEXT);
    // Text cells are 9 by 16 pixels in the picture: 80 * 9 = 720 and 25 * 16 = 400. Cell 1 thus
    // starts at x 9 and cell 2 at x 18.
    textMemory[0] = 0x0741;                // A in light grey
    textMemory[1] = 0x07C4;                // a line-drawing code
    textMemory[2] = 0x07B2;                // outside the line-drawing codes
    textMemory[TEXT_COLUMNS + 3] = 0x1E20;  // a blue cell
    cursorRow = 2;
    cursorColumn = 5;
    renderScreen(picture, false);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
    // FEh lights dots 0 to 6 and leaves dot 7 dark, which the next check confirms.
    EXPECT_EQ(picture.pixels[7 * 720 + 0], 7) << "row 7 of A: FE";
    EXPECT_EQ(picture.pixels[7 * 720 + 7], 0);
    EXPECT_EQ(picture.pixels[7 * 720 + 9 + 8], 7) << "C4 carries its 8th dot into the 9th column";
    EXPECT_EQ(picture.pixels[0 * 720 + 18 + 7], 7);
    EXPECT_EQ(picture.pixels[0 * 720 + 18 + 8], 0) << "B2 does not";
    // Attribute 1Eh has background 1 in its high half. Cell 3 starts at x 27, and y 20 lies in
    // text row 1, which covers 16 to 31.
    EXPECT_EQ(picture.pixels[20 * 720 + 27], 1) << "background from the attribute";
    EXPECT_EQ(picture.pixels[(2 * 16 + 15) * 720 + 45], 0) << "no cursor while it blinks off";
    // A level of 2Ah widens to 42 * 255 / 63 = 170, which is AAh.
    EXPECT_EQ(picture.palette[7][0], 0xAA);
    EXPECT_EQ(picture.palette[1][2], 0xAA);
    EXPECT_EQ(picture.palette[15][1], 0xFF);

    renderScreen(picture, true);
    // The cursor fills the last two of the cell's 16 lines. Column 5 starts at x 45, and 4 more is
    // the middle of the cell.
    for (int y : {13, 14, 15})
        EXPECT_EQ(picture.pixels[(2 * 16 + y) * 720 + 45 + 4], y >= 14 ? 7 : 0) << "cursor row " << y;
}

}  // namespace
