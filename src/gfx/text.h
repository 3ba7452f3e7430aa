// Bitmap text in the graphics mode with the firmware's 8 x 8 font; scale factors spread the dots.
#pragma once

#include <cstdint>
#include <string_view>

namespace gfx {

constexpr uint8_t TRANSPARENT_BG = 255;
extern const uint8_t* romFont;  // obtained from the firmware on the first character drawn

void drawChar(char ch, int16_t x, int16_t y, uint8_t fg, uint8_t bg, uint8_t* target,
              uint16_t sx, uint16_t sy);
void drawText(int16_t x, int16_t y, uint8_t fg, uint8_t bg, std::string_view text, uint8_t* target,
              uint16_t sx, uint16_t sy);

void resetText();  // forgets romFont

}  // namespace gfx
