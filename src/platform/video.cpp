// The emulated VGA: mode sets, the DAC, the font service, teletype output and the picture a host shows.
#include "platform/video.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Keeps an emulated VGA in shared globals and turns them into an indexed picture on request. The
// mode decides which memory is live: pixel bytes in mode 13h, character cells with attributes in
// any other mode. Teletype output writes to that memory at the cursor and moves the cursor on,
// scrolling at the bottom, while rendering only reads the state. A mode set wipes the memory it
// selects, the cursor and the palette, so colours have to be set after it.
uint8_t videoMode = MODE_TEXT;
std::array<uint8_t, 65536> vram{};
std::array<uint16_t, TEXT_COLUMNS * TEXT_ROWS> textMemory{};
uint8_t cursorRow = 0, cursorColumn = 0;
std::array<std::array<uint8_t, 3>, 256> dac{};

namespace {

constexpr int GRAPHICS_WIDTH = 320, GRAPHICS_HEIGHT = 200;
constexpr int GRAPHICS_COLUMNS = GRAPHICS_WIDTH / 8, GRAPHICS_ROWS = GRAPHICS_HEIGHT / 8;
constexpr uint8_t TELETYPE_COLOUR = 15;
constexpr uint16_t BLANK_CELL = static_cast<uint16_t>(TEXT_ATTRIBUTE << 8 | ' ');

void loadDefaultPalette()
{
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            dac[i][k] = vgaDefaultPalette[i * 3 + k] & 0x3F;
}

// Adding 31, about half of 63, before the division rounds to nearest: 32 gives 8191 / 63 = 130,
// and 63 gives 255. Inputs must be at most 63 to fit the result, which the 0x3F masks ensure.
uint8_t toEightBits(uint8_t v)
{
    return static_cast<uint8_t>((v * 255 + 31) / 63);
}

int columnsOfMode()
{
    return videoMode == MODE_GRAPHICS ? GRAPHICS_COLUMNS : TEXT_COLUMNS;
}

int rowsOfMode()
{
    return videoMode == MODE_GRAPHICS ? GRAPHICS_ROWS : TEXT_ROWS;
}

void scrollUp()
{
    if (videoMode == MODE_GRAPHICS) {
        constexpr int band = GRAPHICS_WIDTH * 8;
        // The two ranges overlap, so this must be memmove: 61440 bytes move up by 2560, one
        // character row of eight lines.
        std::memmove(vram.data(), vram.data() + band, GRAPHICS_WIDTH * GRAPHICS_HEIGHT - band);
        std::fill(vram.begin() + (GRAPHICS_WIDTH * GRAPHICS_HEIGHT - band),
                  vram.begin() + GRAPHICS_WIDTH * GRAPHICS_HEIGHT, uint8_t{0});
    } else {
        std::copy(textMemory.begin() + TEXT_COLUMNS, textMemory.end(), textMemory.begin());
        std::fill(textMemory.end() - TEXT_COLUMNS, textMemory.end(), BLANK_CELL);
    }
}

// The column stays as it is; only a carriage return or a wrap takes it back to 0.
void lineFeed()
{
    if (cursorRow + 1 >= rowsOfMode())
        scrollUp();
    else
        ++cursorRow;
}

void putCell(uint8_t code)
{
    if (videoMode == MODE_GRAPHICS) {
        const uint8_t* shape = &vgaFont8x8[code * 8];
        // Clear dots are written as 0 too, so a character fully replaces what was in its 8 x 8
        // square.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                vram[(cursorRow * 8 + r) * GRAPHICS_WIDTH + cursorColumn * 8 + c] =
                    (shape[r] >> (7 - c)) & 1 ? TELETYPE_COLOUR : 0;
    } else {
        textMemory[cursorRow * TEXT_COLUMNS + cursorColumn] = static_cast<uint16_t>(TEXT_ATTRIBUTE << 8 | code);
    }
}

void renderText(ScreenPicture& out, bool blinkOn)
{
    out.width = 720;
    out.height = 400;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            const uint16_t cell = textMemory[row * TEXT_COLUMNS + column];
            const uint8_t code = static_cast<uint8_t>(cell & 0xFF);
            const uint8_t fg = (cell >> 8) & 0x0F;
            const uint8_t bg = (cell >> 12) & 0x07;  // attribute bit 7 is blink, which is not shown
            // Line-drawing codes C0h..DFh carry their 8th dot into the 9th column.
            const bool extend = code >= 0xC0 && code <= 0xDF;
            const bool cursorHere = blinkOn && row == cursorRow && column == cursorColumn;
            for (int y = 0; y < 16; ++y) {
                const uint8_t bits = vgaFont8x16[code * 16 + y];
                const bool underline = cursorHere && y >= 14;
                uint8_t* line = &out.pixels[(row * 16 + y) * 720 + column * 9];
                for (int x = 0; x < 9; ++x) {
                    // The font has eight dots a row, so the ninth column is background unless the
                    // code extends its last dot.
                    const bool dot = x < 8 ? ((bits >> (7 - x)) & 1) != 0 : extend && (bits & 1) != 0;
                    line[x] = dot || underline ? fg : bg;
                }
            }
        }
    }
    // Text colours come from the default table, not the DAC, so setColourRegister does not change
    // them.
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            out.palette[i][k] = toEightBits(vgaDefaultPalette[i * 3 + k] & 0x3F);
}

}  // namespace

void setVideoMode(uint8_t mode)
{
    videoMode = mode;
    cursorRow = 0;
    cursorColumn = 0;
    // Every mode set reloads the DAC; the game's palette lasts only until the next one.
    loadDefaultPalette();
    if (mode == MODE_GRAPHICS)
        vram.fill(0);
    else
        textMemory.fill(BLANK_CELL);
}

void setColourRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    dac[index] = {static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                  static_cast<uint8_t>(blue & 0x3F)};
}

const uint8_t* getFont8x8()
{
    return vgaFont8x8.data();
}

void teletype(char c)
{
    switch (c) {
    case '\r':
        cursorColumn = 0;
        return;
    case '\n':
        lineFeed();
        return;
    case '\b':
        if (cursorColumn > 0)
            --cursorColumn;  // moves back without erasing, as the firmware does
        return;
    case '\a':
        return;  // no bell here
    default:
        break;
    }
    // The cast keeps codes from 128 up from becoming negative font indexes where char is signed.
    putCell(static_cast<uint8_t>(c));
    // Wrapping happens at once, so the cursor is never left past the last column; a character in
    // the bottom right cell scrolls the screen immediately.
    if (++cursorColumn >= columnsOfMode()) {
        cursorColumn = 0;
        lineFeed();
    }
}

void renderScreen(ScreenPicture& out, bool blinkOn)
{
    // Text mode fills only 16 entries, so the rest must not keep colours from an earlier picture.
    out.palette = {};
    if (videoMode != MODE_GRAPHICS) {
        renderText(out, blinkOn);
        return;
    }
    out.width = GRAPHICS_WIDTH;
    out.height = GRAPHICS_HEIGHT;
    std::copy(vram.begin(), vram.begin() + GRAPHICS_WIDTH * GRAPHICS_HEIGHT, out.pixels.begin());
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            out.palette[i][k] = toEightBits(dac[i][k]);
}

void resetVideo()
{
    // The text mode set below clears only text memory, so the pixels are cleared here.
    vram.fill(0);
    setVideoMode(MODE_TEXT);  // the machine comes up in colour text mode
}

}  // namespace platform
