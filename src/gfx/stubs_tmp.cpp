// Temporary stand-ins so the tree links while the graphics are written.
#include <cstring>
#include "gfx/blit.h"
#include "gfx/compose.h"
#include "gfx/display.h"
#include "gfx/screens.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "platform/services.h"
#include "platform/video.h"
namespace gfx {
// Lets callers of the graphics functions link while drawing, palette and sprite loading do
// nothing. Only the mode sets and the back buffer's handling and copies do real work. The same
// names are defined in the full graphics sources, and a program may hold one definition of each,
// so this set can only stand in their place.
uint8_t* backBuffer = nullptr;
uint8_t* screen = platform::vram.data();
void setDacColour(uint16_t, uint8_t, uint8_t, uint8_t) {}
// Needs obtainBackBuffer first, since backBuffer starts out null; captureScreen has the same need.
void presentFrame() { std::memcpy(screen, backBuffer, SURFACE_BYTES); }
void captureScreen() { std::memcpy(backBuffer, screen, SURFACE_BYTES); }
void setTextMode() { platform::setVideoMode(platform::MODE_TEXT); }
void setGraphicsMode() { platform::setVideoMode(platform::MODE_GRAPHICS); }
void obtainBackBuffer() { backBuffer = platform::getMemory(SURFACE_BYTES); }
// The null marks the buffer as gone, so that a later resetDisplay obtains a new one.
void releaseBackBuffer() { platform::freeMemory(backBuffer, SURFACE_BYTES); backBuffer = nullptr; }
void skyRamp() {}
void playerRamp() {}
void towerColours() {}
void gamePalette() {}
// A buffer already held is kept with its contents, not cleared.
void resetDisplay() { if (!backBuffer) obtainBackBuffer(); }
std::array<SpriteRecord, SPRITE_SLOTS> spriteBank{};
// The record is left untouched, so the bank stays all zero.
void loadSprite(std::string_view, SpriteRecord&) {}
void loadSpriteBank() {}
void resetSprites() {}
// Nine entries let players 1 to 8 index directly; composeFrame counts from 1 and leaves entry 0
// unused.
std::array<Patch, 9> planePatch{};
std::array<std::array<Patch, 3>, 9> bulletPatch{};
std::array<Patch, 9> cloudPatch{};
void drawPlane(int16_t, int16_t, const SpriteRecord&, int) {}
void drawBullet(int16_t, int16_t, const SpriteRecord&) {}
void drawCloud(int16_t, int16_t, const SpriteRecord&) {}
void drawTower(const SpriteRecord&) {}
void savePlanePatch(int16_t, int16_t, Patch&) {}
void restorePlanePatch(int16_t, int16_t, const Patch&) {}
void saveBulletPatch(int16_t, int16_t, Patch&) {}
void restoreBulletPatch(int16_t, int16_t, const Patch&) {}
void saveCloudPatch(int16_t, int16_t, Patch&) {}
void restoreCloudPatch(int16_t, int16_t, const Patch&) {}
void recolourCloud(SpriteRecord&) {}
void resetPatches() {}
const uint8_t* romFont = nullptr;
void drawChar(char, int16_t, int16_t, uint8_t, uint8_t, uint8_t*, uint16_t, uint16_t) {}
void drawText(int16_t, int16_t, uint8_t, uint8_t, std::string_view, uint8_t*, uint16_t, uint16_t) {}
void resetText() {}
void showTitleScreen() {}
void preparePlayScreen() {}
void drawLivesPips() {}
void drawStallLights() {}
void composeFrame() {}
}  // namespace gfx
