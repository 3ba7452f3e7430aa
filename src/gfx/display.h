// The two frame surfaces (the screen and the back buffer), the one addressing rule of all
// drawing, the set-colour operation, the mode sets and the game palette.
#pragma once

#include <cstdint>

namespace gfx {

extern uint8_t* backBuffer;  // 64000 bytes from the heap, obtained once at start-up
extern uint8_t* screen;      // mode 13h video memory, A000:0000

// offset = (row * 320 + column) mod 65536; offsets 64000 and above lie outside a surface and are
// skipped by every operation that reads or writes a pixel.
constexpr uint16_t pixelOffset(int16_t column, int16_t row)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(row) * 320u + static_cast<uint16_t>(column));
}
constexpr uint16_t SURFACE_BYTES = 64000;
constexpr bool onSurface(uint16_t offset) { return offset < SURFACE_BYTES; }

// Arguments in the order red, blue, green: the third is blue, the fourth green.
void setDacColour(uint16_t index, uint8_t red, uint8_t blue, uint8_t green);
void presentFrame();   // backBuffer -> screen, 64000 bytes, no wait for the retrace
void captureScreen();  // screen -> backBuffer
void setTextMode();
void setGraphicsMode();

void obtainBackBuffer();  // start-up; run-time error 203 when the heap cannot give it
void releaseBackBuffer(); // shutdown

// The game palette, in the stages the play screen sets it.
void skyRamp();       // entries 136..255, ascending
void playerRamp();    // eight 16-entry ramps, entries 3..130, one loop over the shade
void towerColours();  // entries 131..135
void gamePalette();   // entries 0, 1, 2, then playerRamp, then towerColours

void resetDisplay();  // for tests: back buffer obtained and cleared, screen pointing at vram

}  // namespace gfx
