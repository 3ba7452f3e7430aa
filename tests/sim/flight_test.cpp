// The flight step and the move: the heading table for all twelve poses, the stall, the strict
// limits, the wrap with its uneven bounds and the ceiling; and the order of the per-plane pass.
#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::planes;

// Checks how speed and velocity follow from a plane's pose and how they become pixels. flyPlane
// works out vx, vy and speed, movePlane adds whole pixels and wraps x, and checkCeiling turns back
// a plane at the top. updatePlanes joins them: command first, then the flight step, then the move.
// A letter that is still 'l' or 'n' after the command step skips the flight step but not the move.
class Flight : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        world::numPlayers = 2;
    }
};

struct FlightCase {
    const char* name;
    int16_t pose;
    bool airborne;
    double speed, vx, vy;                 // before the step
    double wantVx, wantVy, wantSpeed;     // after flyPlane
    // The velocity is cut toward zero before it is added: vy -0.9 from 100 moves 0 pixels, where
    // cutting the sum 99.1 would move -1.
    int dx, dy;                           // pixels moved by movePlane
};

TEST_F(Flight, HeadingTableStallAndLimits)
{
    // cos 30 degrees to nine places. The exact value times 4.1 differs by about 3e-9, more than
    // the 1e-9 the checks below allow.
    const double c = 0.866025403;
    // The thrust is speed + 0.1, split by heading: pose 2 at 4.0 gets 4.1 * c and -2.05. An
    // airborne plane at 3.0 or less skips this, keeps vx and gains 0.1 in vy. The stall also
    // applies to the new speed, so a climb at 3.05 drops to 2.95 and its vy of -3.15 becomes
    // -3.05. Damping multiplies by 0.9 and starts above 5, not at it.
    const FlightCase cases[] = {
        // Every heading at speed 4 (a = 4.1); poses 1 and 7 break the mirror pattern.
        {"pose 0", 0, true, 4.0, 0, 0, 0, -4.1, 3.9, 0, -4},
        {"pose 1 takes vx from s - 0.1", 1, true, 4.0, 0, 0, 3.9 * 0.5, -4.1 * c, 3.95, 1, -3},
        {"pose 2", 2, true, 4.0, 0, 0, 4.1 * c, -2.05, 4.0, 3, -2},
        {"pose 3 airborne keeps its speed", 3, true, 4.0, 0, 0, 4.1, 0, 4.0, 4, 0},
        {"pose 4", 4, true, 4.0, 0, 0, 4.1 * c, 2.05, 4.0, 3, 2},
        {"pose 5", 5, true, 4.0, 0, 0, 2.05, 4.1 * c, 4.05, 2, 3},
        {"pose 6", 6, true, 4.0, 0, 0, 0, 4.1, 4.2, 0, 4},
        {"pose 7 gains 0.15", 7, true, 4.0, 0, 0, -2.05, 4.1 * c, 4.15, -2, 3},
        {"pose 8", 8, true, 4.0, 0, 0, -4.1 * c, 2.05, 4.0, -3, 2},
        {"pose 9 airborne keeps its speed", 9, true, 4.0, 0, 0, -4.1, 0, 4.0, -4, 0},
        {"pose 10", 10, true, 4.0, 0, 0, -4.1 * c, -2.05, 4.0, -3, -2},
        {"pose 11", 11, true, 4.0, 0, 0, -2.05, -4.1 * c, 3.95, -2, -3},
        // Stall, limits and the ground.
        {"speed exactly 3.0 is stalled", 3, true, 3.0, 2.0, 0.5, 2.0, 0.6, 3.0, 2, 0},
        {"a climb into the stall sinks in the same frame", 0, true, 3.05, 0, 0, 0, -3.05, 2.95, 0, -3},
        {"stalled nose down: speed follows vy", 6, true, 2.0, 0.5, -1.0, 0.5, -0.9, -0.9, 0, 0},
        {"stalled after take-off keeps the roll", 10, true, 2.0, -2.0, 0, -2.0, 0.1, 2.0, -2, 0},
        {"speed 5.0 is not damped", 2, true, 5.0, 0, 0, 5.1 * c, -2.55, 5.0, 4, -2},
        {"climb faster than 5 is damped", 0, true, 5.0, 0, 0, 0, -5.1 * 0.9, 4.9, 0, -4},
        {"rightward vx above 5 is damped", 3, true, 4.95, 0, 0, 5.05 * 0.9, 0, 4.95, 4, 0},
        {"leftward vx is never damped", 9, true, 4.95, 0, 0, -5.05, 0, 4.95, -5, 0},
        {"a dive is not damped, its speed is", 6, true, 4.9, 0, 0, 0, 5.0, 5.1 * 0.9, 0, 5},
        {"pose 1 at 3.1", 1, true, 3.1, 0, 0, 1.5, -3.2 * c, 3.05, 1, -2},
        {"ground roll gains 0.1", 9, false, 1.0, 0, 0, -1.1, 0, 1.1, -1, 0},
        {"on the ground low speed never stalls", 9, false, 0.0, 0, 0, -0.1, 0, 0.1, 0, 0},
        {"explosion poses set nothing", 14, false, 0.0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const FlightCase& t : cases) {
        SCOPED_TRACE(t.name);
        world::Plane& plane = planes[1];
        plane = world::Plane{};
        plane.pose = t.pose;
        plane.airborne = t.airborne;
        plane.speed = t.speed;
        plane.vx = t.vx;
        plane.vy = t.vy;
        plane.x = 100;
        plane.y = 100;
        sim::flyPlane(1);
        EXPECT_NEAR(plane.vx, t.wantVx, 1e-9);
        EXPECT_NEAR(plane.vy, t.wantVy, 1e-9);
        EXPECT_NEAR(plane.speed, t.wantSpeed, 1e-9);
        // No row sets engineOn; flyPlane itself leaves it on.
        EXPECT_TRUE(plane.engineOn);
        sim::movePlane(1);
        EXPECT_EQ(plane.x, 100 + t.dx);
        EXPECT_EQ(plane.y, 100 + t.dy);
    }
}

TEST_F(Flight, WrapBoundsAreUneven)
{
    struct Row { int16_t x; double vx; int16_t want; };
    // x wraps by 319 either way, from 319 up and from -26 down. The bounds apply to the moved x:
    // 317 + 2 gives 0, and -24 - 2 gives 293.
    const Row rows[] = {
        {318, 0, 318}, {319, 0, 0}, {325, 0, 6}, {-25, 0, -25}, {-26, 0, 293},
        {317, 2.9, 0}, {-24, -2.9, 293}, {10, -0.99, 10},
    };
    for (const Row& r : rows) {
        planes[1].x = r.x;
        planes[1].y = 100;
        planes[1].vx = r.vx;
        planes[1].vy = 0;
        sim::movePlane(1);
        EXPECT_EQ(planes[1].x, r.want) << "from " << r.x << " with vx " << r.vx;
        EXPECT_EQ(planes[1].y, 100);
    }
}

TEST_F(Flight, CeilingBouncesAtZeroAndAbove)
{
    struct Row { int16_t y; bool bounces; };
    for (const Row r : {Row{0, true}, Row{-3, true}, Row{1, false}}) {
        world::Plane& plane = planes[1];
        plane.y = r.y;
        plane.speed = 4.0;
        plane.vx = -2.5;
        plane.vy = -3.0;
        sim::checkCeiling(1);
        EXPECT_EQ(plane.y, r.bounces ? 1 : r.y) << r.y;
        // Speed 0 counts as stalled in the air, so flyPlane goes on adding 0.1 to vy and the plane
        // sinks away from the ceiling.
        EXPECT_EQ(plane.speed, r.bounces ? 0.0 : 4.0) << r.y;
        EXPECT_EQ(plane.vy, r.bounces ? 0.25 : -3.0) << r.y;
        EXPECT_EQ(plane.vx, -2.5) << "vx is kept";
    }
}

// The pass runs the command before the flight step, so the turn counts in its own frame.
TEST_F(Flight, TakeOffTurnsAndStallsInTheSameFrame)
{
    world::Plane& plane = planes[1];
    plane.pose = 9;
    plane.y = 170;
    plane.x = 100;
    plane.engineOn = true;
    plane.speed = 2.0;
    plane.vx = -1.9;
    // The turn makes the plane airborne at speed 2.0. The stall limit, which does not apply on the
    // ground, now does, so the same frame's flight step ignores the heading of pose 10.
    plane.command = 'r';
    sim::updatePlanes();
    EXPECT_EQ(plane.pose, 10);
    EXPECT_TRUE(plane.airborne);
    EXPECT_EQ(plane.command, 'u');
    EXPECT_NEAR(plane.vx, -1.9, 1e-12) << "stalled at once: the roll's vx is kept";
    EXPECT_NEAR(plane.vy, 0.1, 1e-12);
    EXPECT_EQ(plane.x, 99);
}

TEST_F(Flight, RefusedLeftTurnOnTheGroundSkipsTheFlightStep)
{
    world::Plane& plane = planes[1];
    plane.pose = 9;
    plane.y = 170;
    plane.x = 100;
    plane.engineOn = true;
    plane.speed = 1.0;
    plane.vx = -1.0;
    plane.command = 'l';
    sim::updatePlanes();
    EXPECT_EQ(plane.pose, 9);
    // The refused 'l' is still there when the flight step is due. It is settled to 'u' later in
    // the pass, so the next frame gains the usual 0.1.
    EXPECT_EQ(plane.speed, 1.0) << "no speed gained in a frame carrying 'l'";
    EXPECT_EQ(plane.command, 'u');
    EXPECT_EQ(plane.x, 99) << "but it still moves";
    sim::updatePlanes();
    EXPECT_NEAR(plane.speed, 1.1, 1e-12);
}

TEST_F(Flight, EngineOffStandsStill)
{
    planes[1].x = 16;
    planes[1].y = 170;
    planes[1].pose = 9;
    planes[1].command = 'n';
    for (int frame = 0; frame < 5; ++frame)
        sim::updatePlanes();
    EXPECT_EQ(planes[1].x, 16);
    EXPECT_EQ(planes[1].y, 170);
    // flyPlane would have left the engine on; with 'n' it is not run.
    EXPECT_FALSE(planes[1].engineOn);
}

}  // namespace
