// The title screen, the play screen's backdrop and palette, the lives pips and the stall lights.
#include "gfx/screens.h"

#include <string_view>

#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "sim/sim.h"
#include "world/world.h"

namespace gfx {

namespace {

struct TitleLine {
    std::string_view text;
    int16_t x, y;
    uint8_t colour;   // an entry of the mode's default palette
    uint16_t scale;   // the same across and down
};

// Line 1 is 21 characters of 16 pixels: the last lands at the left edge one row lower, its dots
// between those of the first star.
constexpr TitleLine TITLE_LINES[] = {
    {"* * Z E P H Y R A * *", 0, 1, 12, 2},
    {"Aerovantix", 109, 20, 4, 1},
    {"Version 3", 110, 30, 4, 1},
    {"2 to 8 pilots, 1 keyboard", 60, 50, 2, 1},
    {"Written anew in modern C++", 55, 80, 82, 1},
    {"  ", 0, 140, 3, 1},
    {" ", 0, 155, 3, 1},
    {"Press return to continue", 60, 180, 70, 1},
};

void paintScreen(int16_t column, int16_t row, uint8_t colour)
{
    const uint16_t offset = pixelOffset(column, row);
    if (onSurface(offset))
        screen[offset] = colour;
}

void paintBackBuffer(int column, int row, uint8_t colour)
{
    const uint16_t offset = pixelOffset(static_cast<int16_t>(column), static_cast<int16_t>(row));
    if (onSurface(offset))
        backBuffer[offset] = colour;
}

}  // namespace

void showTitleScreen()
{
    captureScreen();  // the mode set has just cleared the screen: the buffer becomes all 0
    for (const TitleLine& line : TITLE_LINES)
        drawText(line.x, line.y, line.colour, 0, line.text, backBuffer, line.scale, line.scale);
    presentFrame();
}

void preparePlayScreen()
{
    skyRamp();
    for (int16_t column = 0; column <= 319; ++column) {
        for (int16_t row = 0; row <= world::SKY_LAST_ROW; ++row)
            paintScreen(column, row, static_cast<uint8_t>(165 + row / 2));
        for (int16_t row = world::GROUND_FIRST_ROW; row <= 199; ++row)
            paintScreen(column, row, 2);
    }
    drawTower(spriteBank[TOWER_SLOT]);
    gamePalette();
    recolourCloud(spriteBank[CLOUD_SLOT]);
}

void drawLivesPips()
{
    for (int p = 1; p <= world::numPlayers; ++p)
        for (int k = 1; k <= world::planes[static_cast<size_t>(p)].lives; ++k)
            paintBackBuffer(lifePipColumn(p, k), lifePipRow(p), world::playerColour(p));
}

void drawStallLights()
{
    for (int p = 1; p <= world::numPlayers; ++p) {
        const world::Plane& plane = world::planes[static_cast<size_t>(p)];
        const bool lit = plane.speed <= sim::STALL_SPEED && plane.airborne;
        const uint8_t colour = lit ? world::playerColour(p) : 2;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                paintBackBuffer(30 * p + j - 3, 188 + 3 * (p % 3) + i, colour);
    }
}

}  // namespace gfx
