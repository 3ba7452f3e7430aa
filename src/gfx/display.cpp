// The two frame surfaces, their copies, the mode sets and the game palette.
#include "gfx/display.h"

#include <cstdlib>
#include <cstring>

#include "platform/services.h"
#include "platform/video.h"

namespace gfx {

uint8_t* backBuffer = nullptr;
uint8_t* screen = platform::vram.data();

void setDacColour(uint16_t index, uint8_t red, uint8_t blue, uint8_t green)
{
    // The firmware takes the colour number in BX; only its low byte names an entry.
    platform::setColourRegister(static_cast<uint8_t>(index), red, green, blue);
}

void presentFrame()
{
    std::memcpy(screen, backBuffer, SURFACE_BYTES);
}

void captureScreen()
{
    std::memcpy(backBuffer, screen, SURFACE_BYTES);
}

void setTextMode()
{
    platform::setVideoMode(platform::MODE_TEXT);
}

void setGraphicsMode()
{
    platform::setVideoMode(platform::MODE_GRAPHICS);
}

void obtainBackBuffer()
{
    backBuffer = platform::getMemory(SURFACE_BYTES);
}

void releaseBackBuffer()
{
    platform::freeMemory(backBuffer, SURFACE_BYTES);
    backBuffer = nullptr;
}

void skyRamp()
{
    // Blue is passed as i div 2 (68 to 127); the DAC keeps its low six bits, (i - 128) div 2.
    for (uint16_t i = 136; i <= 255; ++i)
        setDacColour(i, 15, static_cast<uint8_t>(i / 2), 15);
}

void playerRamp()
{
    // Which of red, green, blue carry player p's shades; player 8's ramp is all black.
    struct Hue {
        bool red, green, blue;
    };
    constexpr Hue HUES[9] = {{},
                             {true, true, true},   {true, false, false}, {false, false, true},
                             {false, true, false}, {true, false, true},  {true, true, false},
                             {false, true, true},  {false, false, false}};
    for (uint16_t k = 0; k <= 15; ++k)
        for (uint16_t p = 1; p <= 8; ++p) {
            const auto shade = static_cast<uint8_t>(4 * k);
            const Hue& hue = HUES[p];
            setDacColour(static_cast<uint16_t>(3 + 16 * (p - 1) + k), hue.red ? shade : 0,
                         hue.blue ? shade : 0, hue.green ? shade : 0);
        }
}

void towerColours()
{
    setDacColour(131, 0, 0, 0);
    setDacColour(132, 15, 0, 15);
    setDacColour(133, 20, 0, 20);
    setDacColour(134, 35, 0, 15);
    setDacColour(135, 30, 0, 10);
}

void gamePalette()
{
    setDacColour(0, 0, 0, 0);
    setDacColour(1, 30, 30, 30);
    setDacColour(2, 10, 10, 30);
    playerRamp();
    towerColours();
}

void resetDisplay()
{
    // The machine reset before this has already given the heap back, so the old block is only
    // returned to the host (getMemory's blocks come from calloc), and a fresh one is counted.
    if (backBuffer)
        std::free(backBuffer);
    backBuffer = nullptr;
    obtainBackBuffer();
    screen = platform::vram.data();
}

}  // namespace gfx
