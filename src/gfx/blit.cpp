// Sprite blitters, background patches, the tower and the cloud's recolouring. Every pixel lands
// where pixelOffset puts it: no clipping, 16-bit wrap, offsets 64000 and above skipped. A block
// that lies in one piece on the surface goes row by row, any other pixel by pixel.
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

// A patch keeps its block row after row.
constexpr int patchIndex(int column, int row)
{
    return CELL * row + column;
}

// Pixel (x + i, y + j) of a W x H operation at origin (x, y), as a surface offset.
uint16_t offsetAt(int16_t x, int16_t y, int i, int j)
{
    return pixelOffset(static_cast<int16_t>(x + i), static_cast<int16_t>(y + j));
}

// The offset of the first pixel of a W x H block at origin (x, y) when every pixel of it lies at
// 0 to 63999 with no wrap at 65536; its rows are then runs of W bytes, 320 apart, also when the
// block crosses the left or right edge (a row runs on into the next or the last one). -1 when a
// pixel wraps or is skipped.
int32_t runStart(int16_t x, int16_t y, int width, int height)
{
    const int32_t first = (y + 1) * 320 + x + 1;
    const int32_t last = (y + height) * 320 + x + width;
    return first >= 0 && last < SURFACE_BYTES ? first : -1;
}

template <int W, int H>
void saveBlock(int16_t x, int16_t y, Patch& patch)
{
    const int32_t start = runStart(x, y, W, H);
    if (start < 0) {
        savePatchPixels(x, y, W, H, patch);
        return;
    }
    const uint8_t* from = backBuffer + start;
    for (int row = 0; row < H; ++row, from += 320)
        std::memcpy(&patch.cell[patchIndex(0, row)], from, W);
}

template <int W, int H>
void restoreBlock(int16_t x, int16_t y, const Patch& patch)
{
    const int32_t start = runStart(x, y, W, H);
    if (start < 0) {
        restorePatchPixels(x, y, W, H, patch);
        return;
    }
    uint8_t* to = backBuffer + start;
    for (int row = 0; row < H; ++row, to += 320)
        std::memcpy(to, &patch.cell[patchIndex(0, row)], W);  // colour 0 as well
}

}  // namespace

void savePatchPixels(int16_t x, int16_t y, int width, int height, Patch& patch)
{
    for (int i = 1; i <= width; ++i)
        for (int j = 1; j <= height; ++j) {
            const uint16_t offset = offsetAt(x, y, i, j);
            if (onSurface(offset))
                patch.cell[patchIndex(i - 1, j - 1)] = backBuffer[offset];
        }
}

void restorePatchPixels(int16_t x, int16_t y, int width, int height, const Patch& patch)
{
    for (int i = 1; i <= width; ++i)
        for (int j = 1; j <= height; ++j) {
            const uint16_t offset = offsetAt(x, y, i, j);
            if (onSurface(offset))
                backBuffer[offset] = patch.cell[patchIndex(i - 1, j - 1)];  // colour 0 as well
        }
}

void drawPlanePixels(int16_t x, int16_t y, const SpriteRecord& sprite, int p)
{
    for (int i = 1; i <= 16; ++i)
        for (int j = 1; j <= 16; ++j) {
            const uint8_t v = sprite.cell[cellIndex(i - 1, j - 1)];
            const uint16_t offset = offsetAt(x, y, i, j);
            if (v != 0 && onSurface(offset))
                backBuffer[offset] = static_cast<uint8_t>(v + 16 * (p - 1) + 2);  // kept to 8 bits
        }
}

void drawBulletPixels(int16_t x, int16_t y, const SpriteRecord& sprite)
{
    // Whether a pixel shows is read from the cell at twice its place, its colour from its own.
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 11; ++j) {
            const uint16_t offset = offsetAt(x, y, i, j);
            if (sprite.cell[cellIndex(2 * i - 1, 2 * j - 1)] != 0 && onSurface(offset))
                backBuffer[offset] = sprite.cell[cellIndex(i - 1, j - 1)];
        }
}

void drawCloudPixels(int16_t x, int16_t y, const SpriteRecord& sprite)
{
    for (int i = 1; i <= 28; ++i)
        for (int j = 1; j <= 13; ++j) {
            const uint8_t v = sprite.cell[cellIndex(i - 1, j - 1)];
            const uint16_t offset = offsetAt(x, y, i, j);
            if (v != 0 && onSurface(offset))
                backBuffer[offset] = v;
        }
}

namespace {

// The row forms of the draws: runs of N pixels, each worked on in a local copy so that the
// compiler sees the sprite and the buffer apart and handles the whole run at once. A row is
// covered by runs of 16, 8, 4, 2 and 1 pixels side by side.

// Non-zero values v become v + tint, kept to 8 bits; 0 is transparent.
template <int N>
void overlayRun(uint8_t* to, const uint8_t* values, uint8_t tint)
{
    uint8_t line[N];
    std::memcpy(line, to, sizeof line);
    for (int c = 0; c < N; ++c)
        line[c] = values[c] != 0 ? static_cast<uint8_t>(values[c] + tint) : line[c];
    std::memcpy(to, line, sizeof line);
}

// Where the mask is FFh the colour is written, 0 included; where it is 0 the pixel stays.
template <int N>
void maskedRun(uint8_t* to, const uint8_t* colours, const uint8_t* mask)
{
    uint8_t line[N];
    std::memcpy(line, to, sizeof line);
    for (int c = 0; c < N; ++c)
        line[c] = static_cast<uint8_t>((colours[c] & mask[c]) | (line[c] & ~mask[c]));
    std::memcpy(to, line, sizeof line);
}

}  // namespace

void drawPlane(int16_t x, int16_t y, const SpriteRecord& sprite, int p)
{
    const int slot = bankSlot(sprite);
    const int32_t start = runStart(x, y, 16, 16);
    if (slot < 0 || start < 0) {
        drawPlanePixels(x, y, sprite, p);
        return;
    }
    const auto tint = static_cast<uint8_t>(16 * (p - 1) + 2);
    const SpriteRows& rows = spriteRows[static_cast<size_t>(slot)];
    uint8_t* to = backBuffer + start;
    for (int row = 0; row < 16; ++row, to += 320)
        overlayRun<16>(to, rows.cell[row], tint);
}

void drawBullet(int16_t x, int16_t y, const SpriteRecord& sprite)
{
    const int slot = bankSlot(sprite);
    const int32_t start = runStart(x, y, 11, 11);
    if (slot < 0 || start < 0) {
        drawBulletPixels(x, y, sprite);
        return;
    }
    const SpriteRows& rows = spriteRows[static_cast<size_t>(slot)];
    uint8_t* to = backBuffer + start;
    for (int row = 0; row < 11; ++row, to += 320) {
        const uint8_t* colours = rows.cell[row];
        const uint8_t* mask = rows.shown[row];
        maskedRun<8>(to, colours, mask);
        maskedRun<2>(to + 8, colours + 8, mask + 8);
        maskedRun<1>(to + 10, colours + 10, mask + 10);
    }
}

void drawCloud(int16_t x, int16_t y, const SpriteRecord& sprite)
{
    const int slot = bankSlot(sprite);
    const int32_t start = runStart(x, y, 28, 13);
    if (slot < 0 || start < 0) {
        drawCloudPixels(x, y, sprite);
        return;
    }
    const SpriteRows& rows = spriteRows[static_cast<size_t>(slot)];
    uint8_t* to = backBuffer + start;
    for (int row = 0; row < 13; ++row, to += 320) {
        const uint8_t* values = rows.cell[row];
        overlayRun<16>(to, values, 0);
        overlayRun<8>(to + 16, values + 16, 0);
        overlayRun<4>(to + 24, values + 24, 0);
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
    saveBlock<16, 16>(x, y, patch);
}

void restorePlanePatch(int16_t x, int16_t y, const Patch& patch)
{
    restoreBlock<16, 16>(x, y, patch);
}

void saveBulletPatch(int16_t x, int16_t y, Patch& patch)
{
    saveBlock<11, 11>(x, y, patch);
}

void restoreBulletPatch(int16_t x, int16_t y, const Patch& patch)
{
    restoreBlock<11, 11>(x, y, patch);
}

void saveCloudPatch(int16_t x, int16_t y, Patch& patch)
{
    saveBlock<28, 13>(x, y, patch);
}

void restoreCloudPatch(int16_t x, int16_t y, const Patch& patch)
{
    restoreBlock<28, 13>(x, y, patch);
}

void recolourCloud(SpriteRecord& sprite)
{
    for (int c = 0; c <= 27; ++c)
        for (int r = 0; r <= 12; ++r)
            if (sprite.cell[cellIndex(c, r)] == 14)
                sprite.cell[cellIndex(c, r)] = 18;
    if (const int slot = bankSlot(sprite); slot >= 0)
        transposeSprite(slot);
}

void resetPatches()
{
    planePatch = {};
    bulletPatch = {};
    cloudPatch = {};
}

}  // namespace gfx
