// Bitmap text with the firmware's 8 x 8 font: one pixel per dot, the scale factors spread the dots.
#include "gfx/text.h"

#include "gfx/display.h"
#include "platform/video.h"

namespace gfx {

const uint8_t* romFont = nullptr;

void drawChar(char ch, int16_t x, int16_t y, uint8_t fg, uint8_t bg, uint8_t* target, uint16_t sx,
              uint16_t sy)
{
    if (!romFont)
        romFont = platform::getFont8x8();  // asked for once per run
    // The service holds codes 0 to 127; a code above them is drawn as its lower half's shape.
    const unsigned code = static_cast<uint8_t>(ch) & 0x7Fu;
    for (int r = 0; r <= 7; ++r) {
        const uint8_t bits = romFont[8 * code + static_cast<unsigned>(r)];
        for (int c = 0; c <= 7; ++c) {
            const bool dot = (bits >> (7 - c)) & 1u;
            if (!dot && bg == TRANSPARENT_BG)
                continue;
            const uint16_t offset =
                pixelOffset(static_cast<int16_t>(x + c * sx), static_cast<int16_t>(y + r * sy));
            if (onSurface(offset))
                target[offset] = dot ? fg : bg;
        }
    }
}

void drawText(int16_t x, int16_t y, uint8_t fg, uint8_t bg, std::string_view text, uint8_t* target,
              uint16_t sx, uint16_t sy)
{
    for (size_t i = 1; i <= text.size(); ++i)
        drawChar(text[i - 1], static_cast<int16_t>(x + 8 * sx * (i - 1)), y, fg, bg, target, sx, sy);
}

void resetText()
{
    romFont = nullptr;
}

}  // namespace gfx
