// Sprite blitters and background patches. A W x H operation at origin (x, y) covers columns
// x + 1 .. x + W and rows y + 1 .. y + H, every pixel placed by pixelOffset.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/sprites.h"

namespace gfx {

struct Patch {
    uint8_t cell[1024];  // 32 x 32, row after row: byte 32 * row + column
};
static_assert(sizeof(Patch) == 1024, "a patch is a 32 x 32 block");

extern std::array<Patch, 9> planePatch;                   // [1..8]
extern std::array<std::array<Patch, 3>, 9> bulletPatch;   // [1..8][1..2]
extern std::array<Patch, 9> cloudPatch;                   // [1..8]

void drawPlane(int16_t x, int16_t y, const SpriteRecord& sprite, int p);
void drawBullet(int16_t x, int16_t y, const SpriteRecord& sprite);
void drawCloud(int16_t x, int16_t y, const SpriteRecord& sprite);
void drawTower(const SpriteRecord& sprite);  // onto the screen, origin (150, 167)

void savePlanePatch(int16_t x, int16_t y, Patch& patch);
void restorePlanePatch(int16_t x, int16_t y, const Patch& patch);
void saveBulletPatch(int16_t x, int16_t y, Patch& patch);
void restoreBulletPatch(int16_t x, int16_t y, const Patch& patch);
void saveCloudPatch(int16_t x, int16_t y, Patch& patch);
void restoreCloudPatch(int16_t x, int16_t y, const Patch& patch);

void recolourCloud(SpriteRecord& sprite);  // 14 -> 18 in columns 0..27, rows 0..12

// The same operations pixel by pixel, each pixel through pixelOffset: right for every origin.
// The operations above go this way for a block with a pixel that wraps at 65536 or lands at
// 64000 or above, and for a sprite outside the bank; any other block they copy in rows.
void drawPlanePixels(int16_t x, int16_t y, const SpriteRecord& sprite, int p);
void drawBulletPixels(int16_t x, int16_t y, const SpriteRecord& sprite);
void drawCloudPixels(int16_t x, int16_t y, const SpriteRecord& sprite);
void savePatchPixels(int16_t x, int16_t y, int width, int height, Patch& patch);
void restorePatchPixels(int16_t x, int16_t y, int width, int height, const Patch& patch);

void resetPatches();

}  // namespace gfx
