// Command letters: launch offsets and the bullet slot, turns with their conditions, settling.
#include <gtest/gtest.h>

#include "gfx/blit.h"
#include "gfx/display.h"
#include "sim/sim.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::bullets;
using world::planes;
using world::PARKED_Y;

// Gives plane 1 a command letter, runs a step and checks what became of the plane, its bullets and
// the letter. handleCommand carries out 'f', 'l' and 'r' and leaves 'u' in place of a letter it
// has used; a refused one stays until settleCommand turns it into 'u' or 'n' by the engine state.
// updatePlanes goes through both in one frame. SetUp has the plane flying at 100, 50 in pose 9
// with both bullets free.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        world::numPlayers = 2;
        world::Plane& plane = planes[1];
        plane.x = 100;
        plane.y = 50;
        plane.pose = 9;
        plane.engineOn = true;
        plane.airborne = true;
        bullets[1][1].y = PARKED_Y;
        bullets[1][2].y = PARKED_Y;
    }
};

TEST_F(Commands, LaunchPointByPoseAndPatchSavedAtOnce)
{
    struct Row { int16_t pose; int dx, dy; };
    // Poses 1, 2, 10 and 11 shift the launch point in x, poses 4, 5, 7 and 8 in y; the rest launch
    // at the plane's own x and y.
    const Row rows[] = {
        {0, 0, 0}, {1, 10, 0}, {2, 5, 0}, {3, 0, 0}, {4, 0, 5}, {5, 0, 10},
        {6, 0, 0}, {7, 0, 10}, {8, 0, 5}, {9, 0, 0}, {10, 5, 0}, {11, 10, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pose);
        // The previous row's shot still occupies slot 2, so it is parked again; the 7s show
        // whether the launch overwrites prevX and prevY.
        bullets[1][2] = world::Bullet{7, PARKED_Y, 7, 7, 0};
        const uint16_t bx = static_cast<uint16_t>(100 + r.dx), by = static_cast<uint16_t>(50 + r.dy);
        // The patch begins one pixel right of and below the bullet's point. For pose 1 that point
        // is 110, 50, so index 51 * 320 + 111 = 16431 gets the value 41.
        gfx::backBuffer[(by + 1) * 320 + bx + 1] = static_cast<uint8_t>(40 + r.pose);  // first patch pixel
        planes[1].pose = r.pose;
        planes[1].command = 'f';
        sim::handleCommand(1);
        EXPECT_EQ(bullets[1][2].x, bx);
        EXPECT_EQ(bullets[1][2].y, by);
        EXPECT_EQ(bullets[1][2].prevX, bx);
        EXPECT_EQ(bullets[1][2].prevY, by);
        EXPECT_EQ(bullets[1][2].dir, r.pose);
        EXPECT_EQ(gfx::bulletPatch[1][2].cell[0], 40 + r.pose);
        EXPECT_EQ(planes[1].command, 'u');
    }
}

TEST_F(Commands, FireChoosesTheLastFreeBullet)
{
    struct Row { const char* name; bool free1, free2, engineOn, airborne; int fired; char command; };
    // With the engine running 'f' is used up even if no bullet leaves; with it off the letter
    // stays for settleCommand.
    const Row rows[] = {
        {"both free: bullet 2", true, true, true, true, 2, 'u'},
        {"only bullet 1 free", true, false, true, true, 1, 'u'},
        {"only bullet 2 free", false, true, true, true, 2, 'u'},
        {"neither free: still flies", false, false, true, true, 0, 'u'},
        {"on the ground nothing leaves", true, true, true, false, 0, 'u'},
        {"engine off keeps the letter", true, true, false, false, 0, 'f'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint16_t inFlight = 120;
        // x 3 marks an untouched slot; a launch in pose 9 writes the plane's own x, 100.
        bullets[1][1] = world::Bullet{3, r.free1 ? PARKED_Y : inFlight, 0, 0, 0};
        bullets[1][2] = world::Bullet{3, r.free2 ? PARKED_Y : inFlight, 0, 0, 0};
        planes[1].engineOn = r.engineOn;
        planes[1].airborne = r.airborne;
        planes[1].command = 'f';
        sim::handleCommand(1);
        for (int b = 1; b <= 2; ++b)
            EXPECT_EQ(bullets[1][b].x, b == r.fired ? 100 : 3) << "bullet " << b;
        EXPECT_EQ(planes[1].command, r.command);
    }
}

TEST_F(Commands, TurnsAndTheirConditions)
{
    struct Row {
        const char* name; char command; int16_t pose; bool engineOn, airborne;
        int16_t wantPose; char wantCommand; bool wantAirborne;
    };
    // Turns go round twelve poses, so 0 and 11 are neighbours. On the ground in pose 9 a right
    // turn takes off, provided the engine is on, while a left turn leaves pose and letter as they
    // were.
    const Row rows[] = {
        {"left from 0 gives 11", 'l', 0, true, true, 11, 'u', true},
        {"left", 'l', 5, true, true, 4, 'u', true},
        {"right from 11 gives 0", 'r', 11, true, true, 0, 'u', true},
        {"right on the ground takes off", 'r', 9, true, false, 10, 'u', true},
        {"left on the ground is refused", 'l', 9, true, false, 9, 'l', false},
        {"right with the engine off is refused", 'r', 9, false, false, 9, 'r', false},
        {"fly and nothing have no effect here", 'u', 9, true, false, 9, 'u', false},
        {"nothing", 'n', 9, false, false, 9, 'n', false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        planes[1].command = r.command;
        planes[1].pose = r.pose;
        planes[1].engineOn = r.engineOn;
        planes[1].airborne = r.airborne;
        sim::handleCommand(1);
        EXPECT_EQ(planes[1].pose, r.wantPose);
        EXPECT_EQ(planes[1].command, r.wantCommand);
        EXPECT_EQ(planes[1].airborne, r.wantAirborne);
    }
}

TEST_F(Commands, SettleRewritesOnlyTheOneFrameLetters)
{
    struct Row { char command; bool engineOn; char want; };
    // 'u' and 'n' are kept even where they disagree with the engine; the other three letters
    // follow it.
    const Row rows[] = {
        {'l', true, 'u'}, {'r', true, 'u'}, {'f', true, 'u'},
        {'l', false, 'n'}, {'r', false, 'n'}, {'f', false, 'n'},
        {'u', false, 'u'}, {'n', true, 'n'},
    };
    for (const Row& r : rows) {
        planes[1].command = r.command;
        planes[1].engineOn = r.engineOn;
        sim::settleCommand(1);
        EXPECT_EQ(planes[1].command, r.want) << r.command << " engine " << r.engineOn;
    }
}

TEST_F(Commands, AnExplodingPlaneNeitherTurnsNorFires)
{
    planes[1].exploding = true;
    planes[1].engineOn = false;
    planes[1].airborne = false;
    planes[1].pose = 14;
    planes[1].command = 'f';
    sim::updatePlanes();
    EXPECT_EQ(bullets[1][2].y, PARKED_Y);
    // The letter is settled during an explosion too, to 'n' because the engine is off.
    EXPECT_EQ(planes[1].command, 'n');
    planes[1].command = 'r';
    sim::updatePlanes();
    EXPECT_EQ(planes[1].pose, 14) << "the explosion slot of frame 2, not a turn";
    EXPECT_FALSE(planes[1].airborne);
}

}  // namespace
