// Losing a life and its pip, the explosion slots by frame, respawn in frame 51 with and without
// the fly key, elimination, and the ground crash.
#include <gtest/gtest.h>

#include "gfx/display.h"
#include "sim/sim.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::planes;

// Follows a plane from the loss of a life through its explosion to respawn or elimination.
// loseLife takes the life, greys its pip and sets the exploding flag; advanceExplosion, called
// once a frame, then picks the picture and decides the outcome on the 51st call. checkGroundCrash
// is one way into this, and updatePlanes advances the explosion as part of its pass. SetUp starts
// three flying planes with nonzero speed, vx and vy, so that their clearing shows.
class Crash : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        world::numPlayers = 3;
        for (int p = 1; p <= 3; ++p) {
            world::Plane& plane = planes[p];
            plane.lives = 16;
            plane.pose = 3;
            plane.x = static_cast<int16_t>(40 * p);
            plane.y = 100;
            plane.engineOn = true;
            plane.airborne = true;
            plane.command = 'u';
            plane.speed = 4;
            plane.vx = 4.1;
            plane.vy = -1;
        }
    }
    static uint8_t pixel(int row, int column) { return gfx::backBuffer[row * 320 + column]; }
};

TEST_F(Crash, LoseLifeStopsThePlaneAndGreysThePipOfTheLifeLost)
{
    struct Row { int p; int16_t lives; int row, column; };
    // The pip of life n lies 2 * n pixels right of 30 * p: for plane 3 with 9 lives, 90 + 18. The
    // lives before the loss count, so 16 gives 32.
    const Row rows[] = {
        {1, 16, 193, 30 + 32}, {2, 16, 196, 60 + 32}, {3, 16, 190, 90 + 32},
        {1, 1, 193, 30 + 2}, {3, 9, 190, 90 + 18},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p);
        world::Plane& plane = planes[r.p];
        plane.lives = r.lives;
        // Planes 1 and 3 come up twice, so what the earlier loseLife left behind is undone first.
        plane.exploding = false;
        plane.engineOn = plane.airborne = true;
        plane.command = 'u';
        gfx::backBuffer[r.row * 320 + r.column] = world::playerColour(r.p);
        // The neighbouring pip is painted as well, to show that one life costs one pip.
        gfx::backBuffer[r.row * 320 + r.column - 2] = world::playerColour(r.p);
        sim::loseLife(r.p);
        EXPECT_EQ(plane.lives, r.lives - 1);
        EXPECT_TRUE(plane.exploding);
        EXPECT_FALSE(plane.engineOn);
        EXPECT_FALSE(plane.airborne);
        EXPECT_EQ(plane.command, 'n');
        EXPECT_EQ(plane.speed, 0.0);
        EXPECT_EQ(plane.vx, 0.0);
        EXPECT_EQ(plane.vy, 0.0);
        EXPECT_EQ(plane.pose, 3) << "drawn in its heading in the crash frame";
        EXPECT_EQ(plane.x, 40 * r.p);
        EXPECT_EQ(pixel(r.row, r.column), 1);
        EXPECT_EQ(pixel(r.row, r.column - 2), world::playerColour(r.p)) << "the pip before stays";
    }
}

TEST_F(Crash, ExplosionSlotsByFrameThenRespawnInFrame51)
{
    sim::loseLife(2);
    struct Row { int frame; int16_t pose; };
    // Slots 12, 14, 15, 16 and 17 change with frame / 2, modulo 5; 13 is left out. Frame 9 gives 4
    // and so slot 17, frame 10 gives 5, which wraps to slot 12, and frame 50 gives 25, again 12.
    const Row rows[] = {
        {1, 12}, {2, 14}, {3, 14}, {4, 15}, {5, 15}, {6, 16}, {7, 16}, {8, 17}, {9, 17},
        {10, 12}, {11, 12}, {12, 14}, {40, 12}, {48, 17}, {49, 17}, {50, 12},
    };
    int frame = 0;
    for (const Row& r : rows) {
        while (frame < r.frame) {
            sim::advanceExplosion(2);
            ++frame;
        }
        EXPECT_EQ(planes[2].pose, r.pose) << "frame " << r.frame;
        EXPECT_TRUE(planes[2].exploding);
        EXPECT_EQ(planes[2].x, 80) << "the explosion plays where the plane was";
    }
    sim::advanceExplosion(2);
    EXPECT_FALSE(planes[2].exploding);
    EXPECT_EQ(planes[2].pose, 9);
    EXPECT_EQ(planes[2].explodeTimer, 0);
    // Start places lie at 16 * p in x: 32 for plane 2, 16 for plane 1.
    EXPECT_EQ(planes[2].x, 32);
    EXPECT_EQ(planes[2].y, 170);
    EXPECT_FALSE(planes[2].eliminated);
}

// Through the whole pass: the fly key held during the explosion only sets engineOn. In the frame
// after the crash the pose is still the heading, so a key held then also runs one heading update
// from speed 0 (here pose 3 on the ground: vx and speed 0.1, too little to move the plane).
TEST_F(Crash, RespawnWithAndWithoutTheFlyKey)
{
    struct Row {
        const char* name; int heldFrom; bool engineOn; char command; double speed, vx, speedNextFrame;
    };
    const Row rows[] = {
        {"nothing pressed: back standing", 0, false, 'n', 0.0, 0.0, 0.0},
        {"held from frame 2: rolls at once", 2, true, 'u', 0.0, 0.0, 0.1},
        {"held from frame 1: one heading update at the old pose", 1, true, 'u', 0.1, 0.1, 0.2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        sim::loseLife(1);
        for (int frame = 1; frame <= 51; ++frame) {
            // Holds at the start of frame 51 too, as the respawn takes place inside that frame's
            // pass.
            EXPECT_TRUE(planes[1].exploding) << frame;
            if (r.heldFrom != 0 && frame >= r.heldFrom)
                planes[1].command = 'u';  // what the bindings write while the key is down
            // The flight step comes before the explosion step. In frame 1 it therefore still sees
            // pose 3, and in frame 51 it sees slot 12, which adds no speed, before the respawn
            // sets pose 9.
            sim::updatePlanes();
            if (frame < 51) {
                EXPECT_EQ(planes[1].x, 40) << "an exploding plane does not move";
            }
        }
        EXPECT_FALSE(planes[1].exploding);
        EXPECT_EQ(planes[1].x, 16);
        EXPECT_EQ(planes[1].y, 170);
        EXPECT_EQ(planes[1].pose, 9);
        EXPECT_EQ(planes[1].engineOn, r.engineOn);
        EXPECT_EQ(planes[1].command, r.command);
        EXPECT_NEAR(planes[1].speed, r.speed, 1e-12);
        EXPECT_NEAR(planes[1].vx, r.vx, 1e-12);
        sim::updatePlanes();
        // With the engine on, the pass after the respawn is an ordinary ground roll that adds 0.1
        // to the speed carried over: 0.1 becomes 0.2 in the last row.
        EXPECT_NEAR(planes[1].speed, r.speedNextFrame, 1e-12);
    }
}

TEST_F(Crash, LastLifeEliminatesAndIsNeverPutBack)
{
    planes[1].lives = 1;
    sim::loseLife(1);
    for (int frame = 1; frame <= 50; ++frame)
        sim::advanceExplosion(1);
    EXPECT_FALSE(planes[1].eliminated);
    // Call 51 finds no life left, so the plane is marked eliminated and stays exploding at x 40
    // instead of going to 16.
    sim::advanceExplosion(1);
    EXPECT_TRUE(planes[1].eliminated);
    EXPECT_TRUE(planes[1].exploding);
    EXPECT_EQ(planes[1].x, 40);
    for (int frame = 0; frame < 40000; ++frame)  // the timer wraps without harm
        sim::advanceExplosion(1);
    EXPECT_TRUE(planes[1].eliminated);
    EXPECT_TRUE(planes[1].exploding);
}

TEST_F(Crash, GroundCrashNeedsAnAirbornePlaneBelow170)
{
    struct Row { const char* name; int16_t y; bool airborne, exploding, crashes; };
    // A crash needs a y past 170, the level at which planes stand. A plane that is already
    // exploding must not lose a second life for the same fall.
    const Row rows[] = {
        {"171 airborne", 171, true, false, true},
        {"fell several pixels", 175, true, false, true},
        {"170 is the ground level", 170, true, false, false},
        {"on the ground", 171, false, false, false},
        {"already exploding", 171, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        planes[1].lives = 16;
        planes[1].y = r.y;
        planes[1].airborne = r.airborne;
        planes[1].exploding = r.exploding;
        sim::checkGroundCrash(1);
        EXPECT_EQ(planes[1].lives, r.crashes ? 15 : 16);
        EXPECT_EQ(planes[1].y, r.y) << "destroyed where it got to";
    }
}

}  // namespace
