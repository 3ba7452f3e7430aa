// Sprite blitters, background patches, the tower and the cloud's recolouring. Every pixel goes
// through pixelOffset: no clipping, 16-bit wrap, offsets 64000 and above skipped.
#include "gfx/blit.h"

#include <cstring>

#include "gfx/display.h"

namespace gfx {

std::array<Patch, 9> planePatch{};
std::array<std::array<Patch, 3>, 9> bulletPatch{};
std::array<Patch, 9> cloudPatch{};

namespace {

constexpr int CELL = 32;

constexpr int cellIndex(int column, int row)
{
    return CELL * column + row;
}

// Pixel (x + i, y + j) of a W x H operation at origin (x, y), as a surface offset.
uint16_t offsetAt(int16_t x, int16_t y, int i, int j)
{
    return pixelOffset(static_cast<int16_t>(x + i), static_cast<int16_t>(y + j));
}

void saveBlock(int16_t x, int16_t y, int width, int height, Patch& patch)
{
    for (int i = 1; i <= width; ++i)
        for (int j = 1; j <= height; ++j) {
            const uint16_t offset = offsetAt(x, y, i, j);
            if (onSurface(offset))
                patch.cell[cellIndex(i - 1, j - 1)] = backBuffer[offset];
        }
}

void restoreBlock(int16_t x, int16_t y, int width, int height, const Patch& patch)
{
    for (int i = 1; i <= width; ++i)
        for (int j = 1; j <= height; ++j) {
            const uint16_t offset = offsetAt(x, y, i, j);
            if (onSurface(offset))
                backBuffer[offset] = patch.cell[cellIndex(i - 1, j - 1)];  // colour 0 as well
        }
}

}  // namespace

void drawPlane(int16_t x, int16_t y, const SpriteRecord& sprite, int p)
{
    for (int i = 1; i <= 16; ++i)
        for (int j = 1; j <= 16; ++j) {
            const uint8_t v = sprite.cell[cellIndex(i - 1, j - 1)];
            const uint16_t offset = offsetAt(x, y, i, j);
            if (v != 0 && onSurface(offset))
                backBuffer[offset] = static_cast<uint8_t>(v + 16 * (p - 1) + 2);  // kept to 8 bits
        }
}

void drawBullet(int16_t x, int16_t y, const SpriteRecord& sprite)
{
    // Whether a pixel shows is read from the cell at twice its place, its colour from its own.
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 11; ++j) {
            const uint16_t offset = offsetAt(x, y, i, j);
            if (sprite.cell[cellIndex(2 * i - 1, 2 * j - 1)] != 0 && onSurface(offset))
                backBuffer[offset] = sprite.cell[cellIndex(i - 1, j - 1)];
        }
}

void drawCloud(int16_t x, int16_t y, const SpriteRecord& sprite)
{
    for (int i = 1; i <= 28; ++i)
        for (int j = 1; j <= 13; ++j) {
            const uint8_t v = sprite.cell[cellIndex(i - 1, j - 1)];
            const uint16_t offset = offsetAt(x, y, i, j);
            if (v != 0 && onSurface(offset))
                backBuffer[offset] = v;
        }
}

void drawTower(const SpriteRecord& sprite)
{
    // The bank keeps the values as loaded; the tower colours go into a copy.
    uint8_t copy[1024];
    std::memcpy(copy, sprite.cell, sizeof copy);
    for (int c = 0; c <= 17; ++c)
        for (int r = 0; r <= 12; ++r) {
            uint8_t& v = copy[cellIndex(c, r)];
            if (v == 1)
                v = 131;
            else if (v == 4)
                v = 132;
            else if (v == 6)
                v = 133;
            else if (v == 8)
                v = 134;
            else if (v == 10)
                v = 135;
        }
    constexpr int16_t TOWER_X = 150, TOWER_Y = 167;
    for (int i = 1; i <= 18; ++i)
        for (int j = 1; j <= 13; ++j) {
            const uint8_t v = copy[cellIndex(i - 1, j - 1)];
            const uint16_t offset = offsetAt(TOWER_X, TOWER_Y, i, j);
            if (v != 0 && onSurface(offset))
                screen[offset] = v;
        }
}

void savePlanePatch(int16_t x, int16_t y, Patch& patch)
{
    saveBlock(x, y, 16, 16, patch);
}

void restorePlanePatch(int16_t x, int16_t y, const Patch& patch)
{
    restoreBlock(x, y, 16, 16, patch);
}

void saveBulletPatch(int16_t x, int16_t y, Patch& patch)
{
    saveBlock(x, y, 11, 11, patch);
}

void restoreBulletPatch(int16_t x, int16_t y, const Patch& patch)
{
    restoreBlock(x, y, 11, 11, patch);
}

void saveCloudPatch(int16_t x, int16_t y, Patch& patch)
{
    saveBlock(x, y, 28, 13, patch);
}

void restoreCloudPatch(int16_t x, int16_t y, const Patch& patch)
{
    restoreBlock(x, y, 28, 13, patch);
}

void recolourCloud(SpriteRecord& sprite)
{
    for (int c = 0; c <= 27; ++c)
        for (int r = 0; r <= 12; ++r)
            if (sprite.cell[cellIndex(c, r)] == 14)
                sprite.cell[cellIndex(c, r)] = 18;
}

void resetPatches()
{
    planePatch = {};
    bulletPatch = {};
    cloudPatch = {};
}

}  // namespace gfx
