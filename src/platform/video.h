// The emulated VGA and its firmware video service: text mode 3, graphics mode 13h, the DAC,
// the 8 x 8 font service, and the teletype output the console writes through.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr uint8_t MODE_TEXT = 0x03;      // 80 x 25 colour text
constexpr uint8_t MODE_GRAPHICS = 0x13;  // 320 x 200, 256 colours
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr uint8_t TEXT_ATTRIBUTE = 0x07;  // light grey on black

extern uint8_t videoMode;
// Video memory at A000:0000, the whole 64 KiB segment; mode 13h shows bytes 0 to 63999.
extern std::array<uint8_t, 65536> vram;
// Text memory at B800:0000: character in the low byte, attribute in the high byte.
extern std::array<uint16_t, TEXT_COLUMNS * TEXT_ROWS> textMemory;
extern uint8_t cursorRow, cursorColumn;
// The DAC: red, green, blue, six bits each.
extern std::array<std::array<uint8_t, 3>, 256> dac;

// Firmware mode set (AH = 00h). Clears the mode's memory and homes the cursor; mode 13h also loads
// the default 256-colour palette, every time it is set.
void setVideoMode(uint8_t mode);
// Firmware set-one-colour (AX = 1010h: DH red, CH green, CL blue). Only the low six bits count.
void setColourRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Firmware get-font (AX = 1130h, BH = 03h): 8 x 8 shapes of codes 0 to 127, 8 bytes a code,
// top row first, leftmost dot in the top bit.
const uint8_t* getFont8x8();
// Teletype output (AH = 0Eh) in the current mode: CR, LF, BS and BEL are controls, text mode
// scrolls at the bottom; in mode 13h characters are drawn with the 8 x 8 font in colour 15.
void teletype(char c);

// The standard VGA tables, extracted at build time from the VGA BIOS image.
extern const std::array<uint8_t, 256 * 8> vgaFont8x8;
extern const std::array<uint8_t, 256 * 16> vgaFont8x16;
extern const std::array<uint8_t, 256 * 3> vgaDefaultPalette;  // r, g, b per entry, 6 bits

// How a host shows the screen: an indexed picture and its palette in 8-bit components
// (v * 255 / 63, rounded). Mode 13h gives 320 x 200 through the DAC; text mode gives 720 x 400
// (9 x 16 cells, 8 x 16 font) through the 16 text colours. blinkOn draws the cursor.
struct ScreenPicture {
    int width = 0, height = 0;
    std::array<uint8_t, 720 * 400> pixels{};
    std::array<std::array<uint8_t, 3>, 256> palette{};
};
void renderScreen(ScreenPicture& out, bool blinkOn);

void resetVideo();

}  // namespace platform
