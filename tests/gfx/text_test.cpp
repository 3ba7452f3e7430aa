// Bitmap text: the dots of the 8 x 8 font, the scale factors that spread them, the transparent
// background, the linear wrap of a long line, and the font asked for once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/display.h"
#include "gfx/text.h"
#include "platform/video.h"
#include "support/support.h"

namespace {

using namespace gfx;

// Different from each colour the tests draw with (0, 4 and 12), so a pixel painted 0 still counts
// as changed.
constexpr uint8_t BACKGROUND = 7;

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
    }
    // Reads the font table directly, apart from the drawing code under test. A character takes
    // eight bytes, one per dot row, with the leftmost dot in bit 7.
    static bool dot(char ch, int column, int row)
    {
        return (platform::vgaFont8x8[static_cast<size_t>(8 * ch + row)] >> (7 - column)) & 1;
    }
};

TEST_F(Text, DotsLandOnePixelEachSpreadByTheScale)
{
    struct Case {
        const char* what;
        char ch;
        int16_t x, y;
        uint8_t bg;
        uint16_t scale;
        // A value of -1 stands for "as many as the glyph has dots", which the loop counts from the
        // font.
        int written;  // pixels changed from the background
    };
    const Case cases[] = {
        {"A at scale 1 writes its whole 8 x 8 block", 'A', 10, 20, 0, 1, 64},
        {"A at scale 2 writes a grid two apart", 'A', 0, 1, 0, 2, 64},
        {"A over a transparent background writes its dots only", 'A', 10, 20, TRANSPARENT_BG, 1, -1},
        {"a space on colour 0 paints 64 zeros", ' ', 30, 40, 0, 1, 64},
        {"a space on the transparent background changes nothing", ' ', 30, 40, TRANSPARENT_BG, 1, 0},
    };
    for (const Case& c : cases) {
        std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
        drawChar(c.ch, c.x, c.y, 4, c.bg, backBuffer, c.scale, c.scale);
        int changed = 0, dots = 0;
        for (int k = 0; k < SURFACE_BYTES; ++k) changed += backBuffer[k] != BACKGROUND;
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 8; ++col) {
                dots += dot(c.ch, col, r);
                // Scale moves the dots apart without making them larger. In the scale 2 case, dot
                // column 3 of row 5 is expected at column 6, row 1 + 5 * 2 = 11.
                const uint8_t shown = backBuffer[320 * (c.y + r * c.scale) + c.x + col * c.scale];
                const uint8_t expected = dot(c.ch, col, r) ? 4 : c.bg == TRANSPARENT_BG ? BACKGROUND : c.bg;
                ASSERT_EQ(shown, expected) << c.what << " dot " << col << "," << r;
            }
        EXPECT_EQ(changed, c.written < 0 ? dots : c.written) << c.what;
    }
}

TEST_F(Text, TheTwentyFirstCharacterOfALongLineWrapsBetweenTheFirstsDotRows)
{
    // 21 characters at scale 2 from (0, 1): character 21 starts at column 320, one row lower.
    std::string line(20, ' ');
    line[0] = '*';
    line += '*';
    // Each character advances 8 * 2 = 16 columns, so the twenty before the last star take up 320.
    // Column 320 of row 1 is the same byte as column 0 of row 2, and the last star fills the gaps
    // between the first star's dot rows.
    drawText(0, 1, 12, 0, line, backBuffer, 2, 2);
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col) {
            const uint8_t expected = dot('*', col, r) ? 12 : 0;
            EXPECT_EQ(backBuffer[320 * (1 + 2 * r) + 2 * col], expected) << "first star " << col << "," << r;
            EXPECT_EQ(backBuffer[320 * (2 + 2 * r) + 2 * col], expected) << "wrapped star " << col << "," << r;
        }
    EXPECT_EQ(backBuffer[320 * 1 + 1], BACKGROUND) << "the gaps between the dots are never touched";
}

TEST_F(Text, EmptyTextDrawsNothingAndTheFontIsAskedForOnce)
{
    drawText(5, 5, 4, 0, "", backBuffer, 1, 1);
    for (int k = 0; k < SURFACE_BYTES; ++k) ASSERT_EQ(backBuffer[k], BACKGROUND);
    // Drawing no characters must not fetch the font either: the pointer is set by the first
    // character drawn.
    EXPECT_EQ(romFont, nullptr);

    drawChar('x', 0, 0, 4, 0, backBuffer, 1, 1);
    EXPECT_EQ(romFont, platform::getFont8x8());
    const uint8_t* first = romFont;
    drawText(0, 10, 4, 0, "more text", backBuffer, 1, 1);
    EXPECT_EQ(romFont, first);
}

}  // namespace
