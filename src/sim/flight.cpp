// The per-plane pass and the flight model: heading update, stall, limits, the move with its
// uneven horizontal wrap, and the ceiling bounce.
#include <cmath>

#include "sim/sim.h"
#include "world/world.h"

namespace sim {

using world::planes;

namespace {

// Sets vx, vy and speed from the heading; s is the speed before the update, a = s + 0.1.
// Poses 12 to 17 (the explosion) set nothing.
void headingUpdate(world::Plane& plane)
{
    const double s = plane.speed;
    const double a = s + SPEED_MARGIN;
    switch (plane.pose) {
    case 0: plane.vx = 0; plane.vy = -a; plane.speed = s - 0.1; break;
    // Pose 1 takes vx from s - 0.1, unlike its mirror 11; kept on purpose.
    case 1: plane.vx = (s - 0.1) * SIN30; plane.vy = -a * COS30; plane.speed = s - 0.05; break;
    case 2: plane.vx = a * COS30; plane.vy = -a * SIN30; break;
    case 3:
        plane.vx = a; plane.vy = 0;
        if (!plane.airborne) plane.speed = s + GROUND_ACCELERATION;
        break;
    case 4: plane.vx = a * COS30; plane.vy = a * SIN30; break;
    case 5: plane.vx = a * SIN30; plane.vy = a * COS30; plane.speed = s + 0.05; break;
    case 6: plane.vx = 0; plane.vy = a; plane.speed = plane.vy + 0.1; break;
    // Pose 7 gains 0.15 a frame where its mirror 5 gains 0.05; kept on purpose.
    case 7: plane.vx = -a * SIN30; plane.vy = a * COS30; plane.speed = a + 0.05; break;
    case 8: plane.vx = -a * COS30; plane.vy = a * SIN30; break;
    case 9:
        plane.vx = -a; plane.vy = 0;
        if (!plane.airborne) plane.speed = s + GROUND_ACCELERATION;
        break;
    case 10: plane.vx = -a * COS30; plane.vy = -a * SIN30; break;
    case 11: plane.vx = -a * SIN30; plane.vy = -a * COS30; plane.speed = s - 0.05; break;
    default: break;
    }
}

// Whole pixels of a velocity, towards zero, as a 16-bit step (well defined for any finite value).
uint16_t pixelStep(double velocity)
{
    if (std::fabs(velocity) < 1e9)  // every velocity of a game: the same value, without the division
        return static_cast<uint16_t>(static_cast<int32_t>(velocity));
    const double whole = std::fmod(std::trunc(velocity), 65536.0);
    return static_cast<uint16_t>(static_cast<int32_t>(whole));
}

int16_t addWrapped(int16_t position, uint16_t step)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(position) + step));
}

}  // namespace

void flightStep(world::Plane& plane)
{
    const bool stalled = plane.airborne && plane.speed <= STALL_SPEED;  // on the ground never
    if (!stalled)
        headingUpdate(plane);
    // A stalled plane keeps its course and sinks; pointing straight down is the way out.
    if (plane.speed <= STALL_SPEED && plane.airborne) {
        plane.vy += STALL_SINK;
        if (plane.pose == 6)
            plane.speed = plane.vy;
    }
    // Strict limits; a dive and a leftward vx are never damped.
    if (plane.speed > SPEED_LIMIT)
        plane.speed *= LIMIT_DAMPING;
    if (-plane.vy > SPEED_LIMIT)
        plane.vy *= LIMIT_DAMPING;
    if (plane.vx > SPEED_LIMIT)
        plane.vx *= LIMIT_DAMPING;
    plane.engineOn = true;
}

void flyPlane(int p)
{
    flightStep(planes[p]);
}

void moveStep(world::Plane& plane)
{
    plane.y = addWrapped(plane.y, pixelStep(plane.vy));
    plane.x = addWrapped(plane.x, pixelStep(plane.vx));
    // Uneven on purpose: the right edge wraps at 319, the left one only at -26.
    if (plane.x >= WRAP_WIDTH)
        plane.x = static_cast<int16_t>(plane.x - WRAP_WIDTH);
    else if (plane.x <= WRAP_LEFT)
        plane.x = static_cast<int16_t>(plane.x + WRAP_WIDTH);
}

void movePlane(int p)
{
    moveStep(planes[p]);
}

void ceilingStep(world::Plane& plane)
{
    if (plane.y <= 0) {
        plane.speed = 0;
        plane.vy = 0.25;
        plane.y = 1;
    }
}

void checkCeiling(int p)
{
    ceilingStep(planes[p]);
}

// Every plane in the game goes through all eight steps, whatever its state; one plane is done
// before the next begins.
void updatePlanes()
{
    for (int p = 1; p <= world::numPlayers; ++p) {
        if (!planes[p].exploding)
            handleCommand(p);
        // Also for an exploding plane, which gets only engineOn from it; kept on purpose: in the
        // frame after a crash the pose is still the heading, so that one run updates from speed 0.
        if (planes[p].command == 'u')
            flyPlane(p);
        if (planes[p].exploding)
            advanceExplosion(p);
        settleCommand(p);
        movePlane(p);
        parkBulletsOutOfField(p);
        checkGroundCrash(p);
        checkCeiling(p);
    }
}

}  // namespace sim
