// Bullets: the fixed step by dir, the field bounds read unsigned, and parking in the next frame.
#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::bullets;
using world::planes;
using world::PARKED_Y;

// Places bullets by hand, runs a step of the simulation and compares the coordinates it leaves.
// Within a frame updatePlanes goes first, launching and parking bullets, and moveBullets then
// advances those still in flight. A y equal to PARKED_Y marks a free bullet, so parking leaves x
// as it was.
class Bullets : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        world::numPlayers = 2;
        for (int p = 1; p <= 8; ++p)
            for (int b = 1; b <= 2; ++b)
                bullets[p][b].y = PARKED_Y;
    }
};

TEST_F(Bullets, StepTableByDir)
{
    struct Row { int16_t dir; uint16_t x, y; };
    // Steps are whole pixels: 7 along an axis, 6 and 3 on a slant, so dir 1 goes from 100, 100 to
    // 103, 94. A dir outside 0 to 11 leaves the bullet in place.
    const Row rows[] = {
        {0, 100, 93}, {1, 103, 94}, {2, 106, 97}, {3, 107, 100}, {4, 106, 103}, {5, 103, 106},
        {6, 100, 107}, {7, 97, 106}, {8, 94, 103}, {9, 93, 100}, {10, 94, 97}, {11, 97, 94},
        {12, 100, 100}, {-1, 100, 100},
    };
    for (const Row& r : rows) {
        bullets[2][1] = world::Bullet{100, 100, 100, 100, r.dir};
        sim::moveBullets();
        EXPECT_EQ(bullets[2][1].x, r.x) << "dir " << r.dir;
        EXPECT_EQ(bullets[2][1].y, r.y) << "dir " << r.dir;
        EXPECT_EQ(bullets[2][1].prevX, 100) << "the frame head sets prev, not the move";
    }
}

TEST_F(Bullets, StepsWrapBelowZeroAndParkedOnesStay)
{
    bullets[1][1] = world::Bullet{100, 3, 0, 0, 0};
    bullets[1][2] = world::Bullet{2, 50, 0, 0, 9};
    bullets[2][2] = world::Bullet{77, PARKED_Y, 0, 0, 3};
    sim::moveBullets();
    EXPECT_EQ(bullets[1][1].y, 65532);
    EXPECT_EQ(bullets[1][2].x, 65531);
    EXPECT_EQ(bullets[2][2].x, 77);
    EXPECT_EQ(bullets[2][2].y, PARKED_Y);
}

TEST_F(Bullets, FieldBoundsReadUnsigned)
{
    struct Row { uint16_t x, y; bool parked; };
    // x from 1 to 302 and y from 1 to 172 are inside. A bullet gone past the left or top edge,
    // such as -4 stored as 65532, fails the upper bound.
    const Row rows[] = {
        {0, 50, true}, {1, 50, false}, {302, 50, false}, {303, 50, true}, {65532, 50, true},
        {50, 0, true}, {50, 1, false}, {50, 172, false}, {50, 173, true}, {50, 65532, true},
        {50, PARKED_Y, true},
    };
    for (const Row& r : rows) {
        bullets[1][2] = world::Bullet{r.x, r.y, 0, 0, 3};
        sim::parkBulletsOutOfField(1);
        EXPECT_EQ(bullets[1][2].y, r.parked ? PARKED_Y : r.y) << r.x << ", " << r.y;
        EXPECT_EQ(bullets[1][2].x, r.x) << "only y changes";
    }
}

// The step that leaves the field is carried out; the next frame's pass parks it before it moves.
TEST_F(Bullets, LeavesTheFieldThenParksInTheNextFrame)
{
    planes[1].x = 16;
    planes[1].y = 170;
    // 302 is the last x inside, so the first frame lets the bullet step to 309 and the second
    // parks it there.
    bullets[1][1] = world::Bullet{302, 80, 0, 0, 3};
    sim::updatePlanes();
    sim::moveBullets();
    EXPECT_EQ(bullets[1][1].x, 309);
    EXPECT_EQ(bullets[1][1].y, 80);
    sim::updatePlanes();
    sim::moveBullets();
    EXPECT_EQ(bullets[1][1].y, PARKED_Y);
    EXPECT_EQ(bullets[1][1].x, 309);
}

TEST_F(Bullets, LaunchOutsideTheFieldParksInTheLaunchFrame)
{
    world::Plane& plane = planes[1];
    plane.x = 300;
    plane.y = 80;
    plane.pose = 1;
    plane.speed = 4;
    plane.engineOn = plane.airborne = true;
    plane.command = 'f';
    sim::updatePlanes();
    // The launch point is 300 + 10 for pose 1, taken before the plane moves and already beyond
    // 302.
    EXPECT_EQ(bullets[1][2].x, 310);
    EXPECT_EQ(bullets[1][2].y, PARKED_Y);
    sim::moveBullets();
    EXPECT_EQ(bullets[1][2].x, 310) << "never moves";
}

}  // namespace
