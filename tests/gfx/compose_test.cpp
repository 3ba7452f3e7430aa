// Frame composition: what covers what, the patch cycle that keeps the backdrop clean, and the
// objects that are restored and saved but never drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/blit.h"
#include "gfx/compose.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using namespace gfx;
using world::bullets;
using world::clouds;
using world::planes;

// The three fills differ from each other and from the plane colours 18 and 34 and the explosion
// colour 3, so a single pixel tells which layer is on top.
constexpr uint8_t SKY = 200, BULLET = 77, CLOUD = 40;

class Compose : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        std::memset(backBuffer, SKY, SURFACE_BYTES);
        // Solid 16 x 16 squares of cell value 16, which the tests see as 18 for player 1 and 34
        // for player 2. Slot 12 gets value 1 instead, so an explosion frame shows as 3 and can't
        // be taken for a plane.
        for (int slot = 0; slot <= 17; ++slot)
            if (slot != BULLET_SLOT)
                for (int c = 0; c < 16; ++c)
                    for (int r = 0; r < 16; ++r) spriteBank[slot].cell[32 * c + r] = slot == 12 ? 1 : 16;
        // Puts 1s on the odd columns and rows from 1 to 21. The block written next has to come
        // second: it covers cells 0 to 10 both ways, so that corner is solid BULLET and the 1s
        // remain just where a column or row is 11 or more.
        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 11; ++j) spriteBank[BULLET_SLOT].cell[32 * (2 * i - 1) + 2 * j - 1] = 1;
        for (int c = 0; c <= 10; ++c)
            for (int r = 0; r <= 10; ++r) spriteBank[BULLET_SLOT].cell[32 * c + r] = BULLET;
        for (int c = 0; c < 28; ++c)
            for (int r = 0; r < 13; ++r) spriteBank[CLOUD_SLOT].cell[32 * c + r] = CLOUD;
        transposeSprites();  // the draws read the bank's rows

        world::numPlayers = 2;
        world::numClouds = 1;
        for (int p = 1; p <= 2; ++p) {
            planes[p].pose = 9;
            for (int b = 1; b <= 2; ++b) {
                bullets[p][b].x = static_cast<uint16_t>(100 * p);
                bullets[p][b].y = world::PARKED_Y;
            }
        }
        // Pictures start one pixel right of and below their position: plane 1 covers columns 51 to
        // 66, plane 2 columns 59 to 74, both on rows 51 to 66. The bullet reaches row 67, one
        // below the planes, and the cloud spans columns 57 to 84 on rows 51 to 63.
        place(planes[1], 50, 50);
        place(planes[2], 58, 50);
        bullets[1][1].x = 50;
        bullets[1][1].y = 56;
        clouds[1].x = 56;
        clouds[1].y = 50;
        // The game setup's saves, then the first frame.
        for (int p = 1; p <= 2; ++p) {
            // These saves must run while the buffer is still plain sky, since the patches are what
            // later frames put back.
            savePlanePatch(planes[p].x, planes[p].y, planePatch[p]);
            for (int b = 1; b <= 2; ++b)
                saveBulletPatch(static_cast<int16_t>(bullets[p][b].x), static_cast<int16_t>(bullets[p][b].y),
                                bulletPatch[p][b]);
        }
        saveCloudPatch(static_cast<int16_t>(clouds[1].x), static_cast<int16_t>(clouds[1].y), cloudPatch[1]);
        nextFrame();
        composeFrame();
    }
    static void place(world::Plane& plane, int16_t x, int16_t y)
    {
        plane.x = x;
        plane.y = y;
    }
    // Call it before moving anything: a test that moved first would lose the old position, which
    // is where the composition has to put the background back.
    static void nextFrame()  // the frame head copies every position into its previous one
    {
        for (int p = 1; p <= 8; ++p) {
            planes[p].prevX = planes[p].x;
            planes[p].prevY = planes[p].y;
            for (int b = 1; b <= 2; ++b) {
                bullets[p][b].prevX = bullets[p][b].x;
                bullets[p][b].prevY = bullets[p][b].y;
            }
        }
        for (int c = 1; c <= 8; ++c) {
            clouds[c].prevX = clouds[c].x;
            clouds[c].prevY = clouds[c].y;
        }
    }
    static uint8_t at(int column, int row) { return backBuffer[320 * row + column]; }
    // Counts over inclusive bounds, so 31 to 41 by 51 to 61 is 11 x 11 = 121 pixels.
    static int notSky(int firstColumn, int lastColumn, int firstRow, int lastRow)
    {
        int n = 0;
        for (int c = firstColumn; c <= lastColumn; ++c)
            for (int r = firstRow; r <= lastRow; ++r) n += at(c, r) != SKY;
        return n;
    }
};

TEST_F(Compose, PlanesCoverBulletsAndCloudsCoverBoth)
{
    struct Case {
        const char* what;
        int column, row;
        uint8_t colour;
    };
    const Case cases[] = {
        {"the bullet alone", 51, 67, BULLET},
        {"a plane over the bullet", 51, 65, 18},
        {"player 2 over player 1", 60, 65, 34},
        {"the cloud over plane and bullet", 58, 60, CLOUD},
        {"a parked bullet is not drawn", 101, 189, SKY},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.column, c.row), c.colour) << c.what;
}

TEST_F(Compose, RestoresPutTheBackgroundBackEvenUnderALaunchPatch)
{
    // Everything moves away; player 1 fires bullet 2 from its old place, which holds last frame's
    // plane and cloud, and the bullet steps on before the composition.
    nextFrame();
    place(planes[1], 150, 100);
    place(planes[2], 150, 130);
    clouds[1].x = 200;
    bullets[1][1].x = 250;
    // Launch position and previous position are set together, so the restore goes to the very spot
    // the patch was saved from. Only x and y then step on.
    bullets[1][2].x = bullets[1][2].prevX = 50;
    bullets[1][2].y = bullets[1][2].prevY = 50;
    // This patch holds old plane pixels from columns and rows 51 to 61. Plane 1's own patch covers
    // that whole square, so the sky check below passes only if the launch patch goes back before
    // it.
    saveBulletPatch(50, 50, bulletPatch[1][2]);
    bullets[1][2].x = 30;
    composeFrame();

    EXPECT_EQ(notSky(51, 85, 51, 67), 0) << "where the planes, the cloud and the bullets were";
    EXPECT_EQ(notSky(31, 41, 51, 61), 121) << "the launched bullet after its step";
    EXPECT_EQ(at(151, 101), 18);
    EXPECT_EQ(at(151, 131), 34);
    EXPECT_EQ(at(201, 51), CLOUD);
}

TEST_F(Compose, ExplodingPlanesShowTheirFrameEliminatedOnesAndUnusedCloudsNothing)
{
    nextFrame();
    planes[1].pose = 12;
    planes[2].eliminated = true;
    world::numClouds = 0;
    composeFrame();
    EXPECT_EQ(at(51, 65), 3) << "explosion frame 12 in player 1's ramp";
    // Columns 67 to 74 lie past player 1's picture, so nothing drawn there can hide a missing
    // restore. The old cloud also covered them down to row 63, and player 2's patch wipes that
    // part too.
    EXPECT_EQ(notSky(67, 74, 51, 66), 0) << "player 2's plane is restored away and not drawn";
    EXPECT_EQ(notSky(75, 84, 51, 63), 10 * 13) << "a cloud beyond numClouds is not restored: its picture stays";
}

}  // namespace
