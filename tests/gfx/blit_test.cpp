// The addressing rule and the blitters: tint, bullet opacity, transparent and opaque writes, patch
// round trips, the tower's private copy and the cloud's recolouring.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "platform/video.h"
#include "support/support.h"

namespace {

using namespace gfx;

// The value the back buffer holds before a test draws. It differs from the colours the placement
// cases write (9, and 11 for a tinted plane) and from the 0 of a cleared pixel, so a landed pixel
// can be told from an untouched one by comparing bytes.
constexpr uint8_t BACKGROUND = 7;

class Blit : public ::testing::Test {
protected:
    // The fill comes after the reset, so a test starts with the whole back buffer at BACKGROUND
    // whatever the reset leaves there. The screen surface is not filled here; the tower test does
    // that itself.
    void SetUp() override
    {
        testing_support::resetAll();
        std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
    }
    // Plain row-major addressing with no wrap and no check, kept apart from pixelOffset so that
    // the expected places do not depend on the rule under test. The caller must give a column of 0
    // to 319 and a row of 0 to 199.
    static uint8_t& pixel(int column, int row) { return backBuffer[320 * row + column]; }
    // Counts bytes whose value differs, not writes: a pixel painted in the colour it already had
    // is missed. Tests that count landed pixels therefore draw a value that is not in the buffer
    // beforehand.
    static int changedBytes(const std::vector<uint8_t>& before)
    {
        int n = 0;
        for (int k = 0; k < SURFACE_BYTES; ++k)
            n += before[static_cast<size_t>(k)] != backBuffer[k];
        return n;
    }
    static std::vector<uint8_t> snapshot() { return {backBuffer, backBuffer + SURFACE_BYTES}; }
};

// The rule is 320 * row + column kept to 16 bits, and an offset is on the surface below 64000. Row
// -5, column 10 gives -1590, which wraps to 63946, that is row 199, column 266; row -1, column 0
// wraps to 65216, which is past the end and skipped.
TEST(PixelOffset, WrapsLinearlyAndMarksTheSkippedRange)
{
    struct Case {
        int16_t column, row;
        uint16_t offset;
        bool onSurface;
    };
    const Case cases[] = {
        {320, 10, 11 * 320 + 0, true},     // past the right edge: next row, left end
        {-1, 10, 9 * 320 + 319, true},     // past the left edge: row above, right end
        {10, -5, 199 * 320 + 266, true},   // far enough above the top: the bottom rows
        {0, -1, 65216, false},             // just above the top: outside the surface
        {-320, -1, 64896, false},
        {319, -1, 65535, false},
        {319, 199, 63999, true},
        {0, 200, 64000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelOffset(c.column, c.row), c.offset) << c.column << "," << c.row;
        EXPECT_EQ(onSurface(c.offset), c.onSurface) << c.column << "," << c.row;
    }
}

// Each operation kind at origins that wrap at an edge or leave the surface: the pixels that land,
// and how many there are (everything else is skipped). Draws use a sprite with every cell set.
TEST_F(Blit, EveryOperationPlacesByTheLinearRuleAndSkipsOffSurfacePixels)
{
    enum Kind { PLANE, BULLET, CLOUD };
    struct Probe {
        int column, row;
    };
    // A block's first pixel is (x + 1, y + 1), not (x, y). `landed` is the number of pixels of the
    // block whose offset is below 64000, and the probes are places on the surface after wrapping.
    struct Case {
        const char* what;
        Kind kind;
        int16_t x, y;
        int landed;
        std::vector<Probe> probes;
    };
    // The parked bullet covers columns 313 to 323 of rows 189 to 199. Columns past 319 run on into
    // the next row, and in row 199 those four have offsets 64000 to 64003, so 121 - 4 pixels land.
    // For the bullet at y -6, rows -5 to -1 start at offset 64037 or later and are skipped, which
    // leaves 6 rows of 11.
    const Case cases[] = {
        {"plane over the right edge", PLANE, 310, 50, 256, {{311, 51}, {319, 51}, {0, 52}, {6, 67}}},
        {"plane over the left edge", PLANE, -20, 50, 256, {{301, 50}, {316, 65}}},
        {"plane above the top: row -5 lands in row 199, rows -4..-1 skipped", PLANE, 10, -6, 16 + 11 * 16,
         {{267, 199}, {282, 199}, {11, 0}, {26, 10}}},
        {"bullet just above the top", BULLET, 100, -6, 6 * 11, {{101, 0}, {111, 5}}},
        {"parked bullet at the right end of the bottom rows", BULLET, 312, 188, 121 - 4,
         {{313, 189}, {0, 190}, {3, 199}, {319, 199}}},
        {"cloud over the right edge", CLOUD, 300, 60, 28 * 13, {{301, 61}, {319, 61}, {0, 62}, {8, 74}}},
    };
    // With no zero cell, nothing in the sprite is transparent, so the number of changed pixels
    // depends on placement alone.
    SpriteRecord full{};
    std::memset(full.cell, 9, sizeof full.cell);
    Patch patch{};
    std::memset(patch.cell, 9, sizeof patch.cell);

    for (const Case& c : cases) {
        for (int operation = 0; operation < 3; ++operation) {  // restore, draw, save
            std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
            const auto before = snapshot();
            Patch saved{};
            // 0xEE marks patch bytes that a save has not written. The buffer pattern below holds
            // only 0 to 4, so a saved byte can't be mistaken for the mark.
            std::memset(saved.cell, 0xEE, sizeof saved.cell);
            for (int k = 0; k < SURFACE_BYTES; ++k) backBuffer[k] = static_cast<uint8_t>(k % 5);
            const auto pattern = snapshot();
            // The pattern is there for the save alone. Restore and draw go back to the flat
            // background, because their count is taken against `before`.
            if (operation != 2) std::memcpy(backBuffer, before.data(), SURFACE_BYTES);
            switch (c.kind) {
            case PLANE:
                if (operation == 0) restorePlanePatch(c.x, c.y, patch);
                if (operation == 1) drawPlane(c.x, c.y, full, 1);
                if (operation == 2) savePlanePatch(c.x, c.y, saved);
                break;
            case BULLET:
                if (operation == 0) restoreBulletPatch(c.x, c.y, patch);
                if (operation == 1) drawBullet(c.x, c.y, full);
                if (operation == 2) saveBulletPatch(c.x, c.y, saved);
                break;
            case CLOUD:
                if (operation == 0) restoreCloudPatch(c.x, c.y, patch);
                if (operation == 1) drawCloud(c.x, c.y, full);
                if (operation == 2) saveCloudPatch(c.x, c.y, saved);
                break;
            }
            if (operation == 2) {
                // A skipped pixel leaves its patch byte as it was; a saved one holds the buffer's.
                int filled = 0;
                // Goes over the whole patch, so a byte saved outside the block's own cells would
                // also raise the count.
                for (uint8_t b : saved.cell) filled += b != 0xEE;
                EXPECT_EQ(filled, c.landed) << c.what << " (save)";
                EXPECT_EQ(changedBytes(pattern), 0) << c.what << " (save writes nothing)";
                continue;
            }
            EXPECT_EQ(changedBytes(before), c.landed) << c.what << " (operation " << operation << ")";
            // A plane is tinted when drawn, by 2 for player 1, so 9 shows as 11. Bullets, clouds
            // and restored patches keep the 9.
            const uint8_t expected = c.kind == PLANE && operation == 1 ? 9 + 2 : 9;
            for (const Probe& probe : c.probes)
                EXPECT_EQ(pixel(probe.column, probe.row), expected)
                    << c.what << " at " << probe.column << "," << probe.row << " (operation " << operation << ")";
        }
    }
}

// The colour is v + 16 * (p - 1) + 2, kept to 8 bits: 16 for player 8 gives 16 + 112 + 2 = 130,
// and 255 for player 1 gives 257, which wraps to 1. Transparency is decided on the cell before the
// tint, so a 0 cell leaves the background for player 3 too.
TEST_F(Blit, PlaneTintWrapsToEightBitsAndZeroIsTransparent)
{
    struct Case {
        uint8_t v;
        int p;
        uint8_t colour;
    };
    const Case cases[] = {
        {16, 8, 130}, {255, 1, 1}, {17, 1, 19}, {1, 1, 3}, {16, 1, 18}, {1, 2, 19}, {16, 5, 82}, {0, 3, BACKGROUND},
    };
    for (const Case& c : cases) {
        SpriteRecord sprite{};
        // Sprite cells are stored column by column, 32 to a column. Cell (4, 2) drawn at origin
        // (100, 50) lands at (100 + 1 + 4, 50 + 1 + 2), which is the pixel (105, 53) checked
        // below.
        sprite.cell[32 * 4 + 2] = c.v;  // column 4, row 2
        std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
        drawPlane(100, 50, sprite, c.p);
        EXPECT_EQ(pixel(105, 53), c.colour) << "v " << int(c.v) << " player " << c.p;
    }
}

// A bullet takes two cells for one pixel: the colour of pixel (i, j) is cell (i, j) and its
// opacity is cell (2i + 1, 2j + 1). Opacity alone decides whether the pixel is written, so a
// colour of 0 is painted as 0 here, unlike in a plane or a cloud.
TEST_F(Blit, BulletDrawsWhereTheOpacityCellIsSetInTheColourCellsColour)
{
    struct Case {
        const char* what;
        uint8_t opacityCell, colourCell;  // cells (1, 1) and (0, 0), both for pixel (x + 1, y + 1)
        uint8_t shown;
    };
    const Case cases[] = {
        {"opaque, coloured", 1, 44, 44},
        {"opaque over a colour of 0 paints 0", 5, 0, 0},
        {"clear keeps the background under a colour", 0, 44, BACKGROUND},
    };
    for (const Case& c : cases) {
        SpriteRecord sprite{};
        sprite.cell[32 * 1 + 1] = c.opacityCell;
        sprite.cell[0] = c.colourCell;
        std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
        drawBullet(20, 30, sprite);
        EXPECT_EQ(pixel(21, 31), c.shown) << c.what;
    }
    // The last pixel reads its opacity at cell (21, 21) and its colour at cell (10, 10).
    SpriteRecord sprite{};
    // Pixel (10, 10) is the last of the 11 x 11 block: 2 * 10 + 1 = 21 for its opacity. The colour
    // cell (10, 10) has even coordinates, so it is no other pixel's opacity, and exactly one byte
    // may change.
    sprite.cell[32 * 21 + 21] = 1;
    sprite.cell[32 * 10 + 10] = 61;
    std::memset(backBuffer, BACKGROUND, SURFACE_BYTES);
    const auto before = snapshot();
    drawBullet(20, 30, sprite);
    EXPECT_EQ(pixel(31, 41), 61);
    EXPECT_EQ(changedBytes(before), 1);
}

TEST_F(Blit, RestoreWritesColourZeroAndSaveRestoreRoundTrips)
{
    // A patch of zeros must paint black over the background: restoring has no transparent value,
    // since a saved 0 is a real colour of the picture.
    Patch black{};
    restorePlanePatch(40, 40, black);
    for (int column = 41; column <= 56; ++column)
        for (int row = 41; row <= 56; ++row) ASSERT_EQ(pixel(column, row), 0) << column << "," << row;

    // Save, draw over it, restore: the buffer is as before, at edges and off the surface too.
    struct Case {
        int16_t x, y;
    };
    const Case origins[] = {{40, 40}, {310, 100}, {-20, 100}, {10, -6}, {312, 188}, {300, 190}};
    // Neighbouring bytes differ, and so do bytes one row apart (320 * 7 % 251 is 232), so a patch
    // put back a pixel or a row off would show in the comparison.
    for (int k = 0; k < SURFACE_BYTES; ++k) backBuffer[k] = static_cast<uint8_t>(k * 7 % 251);
    SpriteRecord full{};
    std::memset(full.cell, 16, sizeof full.cell);
    const auto before = snapshot();
    for (const Case& o : origins) {
        Patch plane{}, bullet{}, cloud{};
        // All three patches are taken before anything is drawn. They overlap, and a patch saved
        // after a draw would hold sprite pixels and put them back; as it is, each holds the clean
        // background and the order of the restores does not matter.
        savePlanePatch(o.x, o.y, plane);
        saveBulletPatch(o.x, o.y, bullet);
        saveCloudPatch(o.x, o.y, cloud);
        drawBullet(o.x, o.y, full);
        drawPlane(o.x, o.y, full, 3);
        drawCloud(o.x, o.y, full);
        restoreCloudPatch(o.x, o.y, cloud);
        restorePlanePatch(o.x, o.y, plane);
        restoreBulletPatch(o.x, o.y, bullet);
        // Zero changes also means the buffer is ready for the next origin, so one `before` serves
        // the whole loop.
        EXPECT_EQ(changedBytes(before), 0) << "origin " << o.x << "," << o.y;
    }
}

// Blocks that lie in one piece on the surface are copied in rows, from the bank's row tables;
// all others go pixel by pixel. Both must give the same bytes: every operation, on the bank's
// sprites and random backgrounds, at an origin of every kind and at random ones.
TEST_F(Blit, RowsAndPixelsGiveTheSameBytesAtEveryOrigin)
{
    // The three draws come first and in the order of `sizes`, so a draw's number is also the index
    // of its block size. The loops below and the table of names rely on this order.
    enum Operation { DRAW_PLANE, DRAW_BULLET, DRAW_CLOUD, SAVE, RESTORE };
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{16, 16}, {11, 11}, {28, 13}};
    struct Origin {
        const char* what;
        int16_t x, y;
    };
    std::vector<Origin> origins = {
        {"inside", 100, 60},
        {"first pixel at offset 0", -1, -1},
        {"over the left edge", -5, 60},
        {"over the right edge", 310, 60},
        {"far to the right, one linear piece", 1000, 10},
        {"over the top edge, skipped", 100, -3},
        {"above the top, wrapped to the bottom rows", 10, -6},
        {"far above the top", 50, -150},
        {"over the bottom edge, skipped", 100, 190},
        {"the right end of the bottom rows", 312, 188},
        {"last pixel at 63999 for a plane", 303, 183},
        {"one past it", 304, 183},
        {"the 16-bit ends", 32760, 32760},
        {"the negative ends", -32768, -32768},
    };
    // A fixed seed makes the generator give the same sequence in every run, so a failing origin
    // comes back when the test is repeated with the same standard library.
    std::mt19937 random(20261222);
    // Both ends are included, so number(0, 2) is 0 about one time in three.
    auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // The range reaches past all four edges of the 320 x 200 surface, so these origins mix whole
    // blocks, wrapped ones and partly skipped ones. The braces also fix the order of the two
    // draws: x is drawn before y.
    for (int k = 0; k < 300; ++k)
        origins.push_back({"random near the screen", static_cast<int16_t>(number(-40, 360)),
                           static_cast<int16_t>(number(-40, 230))});
    for (int k = 0; k < 40; ++k)
        origins.push_back({"random anywhere", static_cast<int16_t>(number(-32768, 32767)),
                           static_cast<int16_t>(number(-32768, 32767))});

    std::vector<uint8_t> background(SURFACE_BYTES), byRows, byPixels;
    for (const Origin& o : origins) {
        // Fresh sprites each time, a third of their cells transparent; every so often the cloud
        // recoloured in the bank, which its rows must follow.
        for (SpriteRecord& sprite : spriteBank)
            for (uint8_t& v : sprite.cell) v = number(0, 2) == 0 ? 0 : static_cast<uint8_t>(number(0, 255));
        // Must follow the refill of the bank: the row tables are made from the cells, and stale
        // tables would make the row copies differ from the pixel ones. The recolouring comes after
        // it on purpose, to show that the tables follow that change without another call.
        transposeSprites();
        if (number(0, 1))
            recolourCloud(spriteBank[CLOUD_SLOT]);
        for (uint8_t& b : background) b = static_cast<uint8_t>(number(0, 255));
        Patch patch{};
        for (uint8_t& b : patch.cell) b = static_cast<uint8_t>(number(0, 255));
        const int slot = number(0, SPRITE_SLOTS - 1), player = number(1, 8);

        for (int operation = DRAW_PLANE; operation <= RESTORE; ++operation)
            for (int kind = 0; kind < 3; ++kind) {
                // A draw has one block size, its own, while save and restore are tried at all
                // three. That makes nine comparisons for an origin.
                if (operation <= DRAW_CLOUD && kind != operation)
                    continue;
                const Size size = sizes[kind];
                // Both ways start from the same random patch, so bytes that a save skips must stay
                // equal as well, and a stray write into either patch shows up.
                Patch rowsPatch = patch, pixelsPatch = patch;
                for (int way = 0; way < 2; ++way) {
                    // The second way must not see what the first one wrote, so the background is
                    // put back before both.
                    std::memcpy(backBuffer, background.data(), SURFACE_BYTES);
                    Patch& saved = way == 0 ? rowsPatch : pixelsPatch;
                    // A reference into the bank, not a copy, since the row tables belong to the
                    // bank's sprites.
                    const SpriteRecord& sprite = spriteBank[static_cast<size_t>(slot)];
                    switch (operation) {
                    case DRAW_PLANE:
                        way == 0 ? drawPlane(o.x, o.y, sprite, player) : drawPlanePixels(o.x, o.y, sprite, player);
                        break;
                    case DRAW_BULLET:
                        way == 0 ? drawBullet(o.x, o.y, sprite) : drawBulletPixels(o.x, o.y, sprite);
                        break;
                    case DRAW_CLOUD:
                        way == 0 ? drawCloud(o.x, o.y, sprite) : drawCloudPixels(o.x, o.y, sprite);
                        break;
                    case SAVE:
                        if (way == 1)
                            savePatchPixels(o.x, o.y, size.width, size.height, saved);
                        else if (kind == 0)
                            savePlanePatch(o.x, o.y, saved);
                        else if (kind == 1)
                            saveBulletPatch(o.x, o.y, saved);
                        else
                            saveCloudPatch(o.x, o.y, saved);
                        break;
                    case RESTORE:
                        // Restoring reads the common `patch`, so the two copies stay as they were
                        // and only the back buffers can differ.
                        if (way == 1)
                            restorePatchPixels(o.x, o.y, size.width, size.height, patch);
                        else if (kind == 0)
                            restorePlanePatch(o.x, o.y, patch);
                        else if (kind == 1)
                            restoreBulletPatch(o.x, o.y, patch);
                        else
                            restoreCloudPatch(o.x, o.y, patch);
                        break;
                    }
                    (way == 0 ? byRows : byPixels).assign(backBuffer, backBuffer + SURFACE_BYTES);
                }
                const char* names[] = {"drawPlane", "drawBullet", "drawCloud", "save", "restore"};
                // The vectors are compared to a plain bool, so a failure prints the operation and
                // the origin rather than surface bytes. As an assertion it ends the test at the
                // first mismatch.
                ASSERT_TRUE(byRows == byPixels) << names[operation] << " of size " << size.width << " x "
                                                << size.height << ", " << o.what << " " << o.x << "," << o.y;
                // For a save this is the real check, since the back buffer should be the same both
                // ways; for the other operations it shows that the patches were left alone.
                ASSERT_EQ(std::memcmp(rowsPatch.cell, pixelsPatch.cell, sizeof patch.cell), 0)
                    << names[operation] << " of size " << size.width << " x " << size.height << ", " << o.what
                    << " " << o.x << "," << o.y;
            }
    }
}

// The tower's cell (0, 0) goes to screen pixel (151, 168), without the extra 1 of the other
// blitters. Values 1, 4, 6, 8 and 10 show as 131 to 135, and the other non-zero values tried here
// stay as they are. Cell (17, 12) is the last one shown, at (168, 180).
TEST_F(Blit, TowerIsPaintedOnTheScreenFromACopyWithItsColours)
{
    SpriteRecord tower{};
    const struct {
        int column, row;
        uint8_t value, shown;
    } cells[] = {
        {0, 0, 1, 131}, {1, 0, 4, 132}, {2, 0, 6, 133}, {3, 0, 8, 134}, {4, 0, 10, 135},
        {5, 0, 2, 2},   {6, 0, 34, 34}, {17, 12, 131, 131},
    };
    for (const auto& c : cells) tower.cell[32 * c.column + c.row] = c.value;
    // The value 4 would show as 132 if it were painted, so these two cells reveal a block drawn
    // one column too wide or one row too high.
    tower.cell[32 * 18 + 0] = 4;   // outside the 18 x 13 that is shown
    tower.cell[32 * 0 + 13] = 4;
    const SpriteRecord loaded = tower;
    std::memset(screen, 200, SURFACE_BYTES);

    drawTower(tower);

    for (const auto& c : cells) EXPECT_EQ(screen[320 * (168 + c.row) + 151 + c.column], c.shown) << c.column;
    // This pixel is cell (9, 2), which no entry of the table sets.
    EXPECT_EQ(screen[320 * 170 + 160], 200) << "a 0 cell leaves the sky";
    EXPECT_EQ(screen[320 * 168 + 169], 200) << "column 18 is not shown";
    EXPECT_EQ(screen[320 * 181 + 151], 200) << "row 13 is not shown";
    EXPECT_EQ(std::memcmp(&tower, &loaded, sizeof tower), 0) << "the bank keeps the loaded values";
    for (int k = 0; k < SURFACE_BYTES; ++k)
        if (backBuffer[k] != BACKGROUND) FAIL() << "the tower went into the back buffer at " << k;
}

TEST_F(Blit, CloudRecolouringTurns14Into18InsideTheCloudOnly)
{
    SpriteRecord cloud{};
    cloud.cell[32 * 0 + 0] = 14;
    // Cell (27, 12) is the last of the 28 x 13 cloud. The 14s at (28, 0) and (0, 13) lie just past
    // its width and its height and must keep their value.
    cloud.cell[32 * 27 + 12] = 14;
    cloud.cell[32 * 5 + 5] = 15;
    cloud.cell[32 * 28 + 0] = 14;  // outside 28 x 13
    cloud.cell[32 * 0 + 13] = 14;
    recolourCloud(cloud);
    const SpriteRecord once = cloud;
    // A second pass finds no 14 left inside the cloud, so it must change nothing.
    recolourCloud(cloud);
    EXPECT_EQ(std::memcmp(&cloud, &once, sizeof cloud), 0) << "twice is once";
    EXPECT_EQ(cloud.cell[0], 18);
    EXPECT_EQ(cloud.cell[32 * 27 + 12], 18);
    EXPECT_EQ(cloud.cell[32 * 5 + 5], 15);
    EXPECT_EQ(cloud.cell[32 * 28 + 0], 14);
    EXPECT_EQ(cloud.cell[32 * 0 + 13], 14);

    // Drawn, a cloud's values show unchanged and its 0 cells leave the background.
    drawCloud(100, 60, cloud);
    // At origin (100, 60), cell (0, 0) lands at (101, 61) and cell (5, 5) at (106, 66); cell (1,
    // 0) was never set, so (102, 61) keeps the background.
    EXPECT_EQ(pixel(101, 61), 18);
    EXPECT_EQ(pixel(106, 66), 15);
    EXPECT_EQ(pixel(102, 61), BACKGROUND);
}

}  // namespace
