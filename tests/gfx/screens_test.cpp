// The palette, the title screen, the backdrop and the status pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gfx/display.h"
#include "gfx/screens.h"
#include "gfx/sprites.h"
#include "platform/video.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using namespace gfx;
using world::planes;

class Screens : public ::testing::Test {
protected:
    void SetUp() override { testing_support::resetAll(); }
    // Takes the surface as an argument because some tests read the presented screen and others the
    // back buffer.
    static uint8_t at(const uint8_t* surface, int column, int row) { return surface[320 * row + column]; }
};

TEST_F(Screens, SetDacColourTakesRedBlueGreen)
{
    // The arguments after the entry are red 10, blue 10, green 30, while the DAC table holds red,
    // green, blue. Reading them in the usual order would give {10, 10, 30}.
    setDacColour(2, 10, 10, 30);
    EXPECT_EQ(platform::dac[2], (std::array<uint8_t, 3>{10, 30, 10}));
}

TEST_F(Screens, PlayScreenSetsTheWholeGamePalette)
{
    setGraphicsMode();
    preparePlayScreen();
    struct Case {
        int entry;
        uint8_t red, green, blue;
    };
    // Each player's ramp has 16 shades starting at entry 3 + 16 * (p - 1), so 18, 34 and so on are
    // shade 15. Entry 10 is player 1's shade 7, and 7 * 4 = 28. The blues of the last three
    // samples fit (entry - 128) / 2 rounded down: 4, 36 and 63.
    const Case cases[] = {
        {0, 0, 0, 0},      {1, 30, 30, 30},   {2, 10, 30, 10},    {10, 28, 28, 28},  {18, 60, 60, 60},
        {34, 60, 0, 0},    {50, 0, 0, 60},    {66, 0, 60, 0},     {82, 60, 0, 60},   {98, 60, 60, 0},
        {114, 0, 60, 60},  {130, 0, 0, 0},    {131, 0, 0, 0},     {132, 15, 15, 0},  {133, 20, 20, 0},
        {134, 35, 15, 0},  {135, 30, 10, 0},  {136, 15, 15, 4},   {200, 15, 15, 36}, {255, 15, 15, 63},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::dac[static_cast<size_t>(c.entry)], (std::array<uint8_t, 3>{c.red, c.green, c.blue}))
            << "entry " << c.entry;
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(platform::dac[static_cast<size_t>(3 + 16 * (p - 1))], (std::array<uint8_t, 3>{0, 0, 0}))
            << "shade 0 of player " << p;
}

TEST_F(Screens, BackdropIsSkyGroundAndTowerOnTheScreen)
{
    setGraphicsMode();
    // The cells are set before the play screen is prepared, because that call both draws the tower
    // and recolours the cloud. The tower's column 0 lands on screen column 151 and its row 0 on
    // row 168, which puts this cell at (156, 168).
    spriteBank[TOWER_SLOT].cell[32 * 5 + 0] = 8;  // column 5, row 0 of the tower
    spriteBank[CLOUD_SLOT].cell[32 * 3 + 4] = 14;
    preparePlayScreen();
    EXPECT_EQ(spriteBank[TOWER_SLOT].cell[32 * 5 + 0], 8) << "the tower's slot stays as loaded";
    EXPECT_EQ(spriteBank[CLOUD_SLOT].cell[32 * 3 + 4], 18) << "the cloud is recoloured for the game";
    struct Case {
        int column, row;
        uint8_t colour;
    };
    // The sky colour is 165 + row / 2 in whole numbers, so rows 0 and 1 share 165, row 2 gives 166
    // and row 180 reaches 255. Row 181 starts the ground in colour 2.
    const Case cases[] = {
        {0, 0, 165},   {319, 1, 165}, {100, 2, 166}, {7, 179, 254}, {319, 180, 255},
        {0, 181, 2},   {319, 199, 2}, {156, 168, 134}, {151, 168, 165 + 84},  // a 0 cell shows the sky
    };
    for (const Case& c : cases) EXPECT_EQ(at(screen, c.column, c.row), c.colour) << c.column << "," << c.row;
}

TEST_F(Screens, TitleScreenDrawsItsLinesInTheDefaultPalette)
{
    setGraphicsMode();
    // Taken after the mode is set, so the comparison shows that the title leaves the mode's
    // palette alone.
    const auto defaults = platform::dac;
    showTitleScreen();
    EXPECT_EQ(platform::dac, defaults);
    EXPECT_EQ(std::memcmp(screen, backBuffer, SURFACE_BYTES), 0) << "the title is presented";
    // The star of line 1 and its wrapped twin of character 21, interleaved by rows.
    const uint8_t* font = platform::getFont8x8();
    // At scale 2 the first star's dot rows are screen rows 1, 3 to 15 and the twin's are 2, 4 to
    // 16, so both can be checked in full. Bit 7 of a font byte is the leftmost dot.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint8_t expected = (font[8 * '*' + r] >> (7 - c)) & 1 ? 12 : 0;
            EXPECT_EQ(at(screen, 2 * c, 1 + 2 * r), expected);
            EXPECT_EQ(at(screen, 2 * c, 2 + 2 * r), expected);
        }
    // Every line shows in its colour somewhere in its rows.
    const struct {
        int firstRow;
        uint8_t colour;
    } lines[] = {{20, 4}, {30, 4}, {50, 2}, {80, 82}, {180, 70}};
    for (const auto& line : lines) {
        int found = 0;
        // Scans whole rows, so the check holds wherever along its eight rows the line is placed.
        for (int k = 320 * line.firstRow; k < 320 * (line.firstRow + 8); ++k) found += screen[k] == line.colour;
        EXPECT_GT(found, 20) << "line at row " << line.firstRow;
    }
}

TEST_F(Screens, LivesPipsAndStallLightsStandWhereEachPlayersStatusIs)
{
    world::numPlayers = 8;
    for (int p = 1; p <= 8; ++p) planes[p].lives = 16;
    // Filled with the ground's colour, which is also what an unlit light must show, so any other
    // value is a pip or a lit light.
    std::memset(backBuffer, 2, SURFACE_BYTES);
    drawLivesPips();
    struct Case {
        int p;
        int pipRow, firstPip, lastPip;
        int lightColumn, lightRow;  // top-left of the 3 x 3 light
        uint8_t colour;
    };
    // Each player's pips start 30 columns after the previous player's, at 32 + 30 * (p - 1).
    // Sixteen pips two apart span 30 columns, so player 1's last and player 2's first share column
    // 62 and need different rows. The light's corner is four columns left of the first pip and one
    // row up.
    const Case cases[] = {
        {1, 193, 32, 62, 28, 192, 18},   {2, 196, 62, 92, 58, 195, 34},  {3, 190, 92, 122, 88, 189, 50},
        {4, 193, 122, 152, 118, 192, 66}, {8, 196, 242, 272, 238, 195, 130},
    };
    int pips = 0;
    for (int k = 0; k < SURFACE_BYTES; ++k) pips += backBuffer[k] != 2;
    EXPECT_EQ(pips, 8 * 16) << "no two pips share a pixel";
    for (const Case& c : cases) {
        for (int column = c.firstPip; column <= c.lastPip; column += 2)
            EXPECT_EQ(at(backBuffer, column, c.pipRow), c.colour) << "player " << c.p << " pip at " << column;
        EXPECT_EQ(at(backBuffer, c.firstPip - 1, c.pipRow), 2);
        EXPECT_EQ(at(backBuffer, c.lastPip + 1, c.pipRow), 2);
    }

    // The light: lit while airborne at STALL_SPEED or less, whatever the speed on the ground.
    const struct {
        const char* what;
        bool airborne;
        double speed;
        bool lit;
    } lights[] = {
        {"flying at exactly 3.0", true, 3.0, true},
        {"flying slowly", true, 0.5, true},
        {"flying just above", true, 3.0000001, false},
        {"rolling on the ground", false, 1.0, false},
    };
    // The buffer isn't cleared between cases, so the third also proves that a light lit by the
    // second is painted back to 2. Skipping the drawing for an unlit light would fail here.
    for (const auto& light : lights) {
        for (int p = 1; p <= 8; ++p) {
            planes[p].airborne = light.airborne;
            planes[p].speed = light.speed;
        }
        drawStallLights();
        for (const Case& c : cases)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_EQ(at(backBuffer, c.lightColumn + j, c.lightRow + i), light.lit ? c.colour : 2)
                        << light.what << ", player " << c.p;
        EXPECT_EQ(at(backBuffer, cases[0].lightColumn - 1, cases[0].lightRow), 2);
    }
}

TEST_F(Screens, WithTwoPlayersOnlyTheirStatusIsDrawn)
{
    world::numPlayers = 2;
    // All eight planes get lives and a stalling speed, so only numPlayers can keep players 3 to 8
    // off the buffer.
    for (int p = 1; p <= 8; ++p) {
        planes[p].lives = 16;
        planes[p].airborne = true;
        planes[p].speed = 1.0;
    }
    std::memset(backBuffer, 2, SURFACE_BYTES);
    drawLivesPips();
    drawStallLights();
    int changed = 0;
    for (int k = 0; k < SURFACE_BYTES; ++k) changed += backBuffer[k] != 2;
    // Sixteen pips and a 3 x 3 light for each of two players: 50 pixels, with no overlap.
    EXPECT_EQ(changed, 2 * (16 + 9));
    EXPECT_EQ(at(backBuffer, 92, 190), 2) << "player 3's first pip";
}

}  // namespace
