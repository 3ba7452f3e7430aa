// Losing a life, the explosion with its respawn or elimination, and the ground crash.
#include "gfx/display.h"
#include "gfx/screens.h"
#include "sim/sim.h"
#include "world/world.h"

namespace sim {

using world::planes;

// Every destruction comes here; afterwards the plane is exploding and not airborne, which takes
// it out of every later test of the frame. Pose, position and bullets stay as they are.
void loseLife(int p)
{
    world::Plane& plane = planes[p];
    plane.lives = static_cast<int16_t>(plane.lives - 1);
    plane.exploding = true;
    plane.vx = 0;
    plane.vy = 0;
    plane.speed = 0;
    plane.engineOn = false;
    plane.command = 'n';
    plane.airborne = false;
    // The pip of the life just lost turns grey.
    const int row = gfx::lifePipRow(p);
    const int column = gfx::lifePipColumn(p, plane.lives + 1);
    gfx::backBuffer[gfx::pixelOffset(static_cast<int16_t>(column), static_cast<int16_t>(row))] = 1;
}

void advanceExplosion(int p)
{
    world::Plane& plane = planes[p];
    // Keeps counting for an eliminated plane, so it wraps through the unsigned type.
    plane.explodeTimer = static_cast<int16_t>(static_cast<uint16_t>(plane.explodeTimer) + 1u);
    const int k = plane.explodeTimer / 2;
    if (k >= 0 && k <= 25) {
        static constexpr int16_t cycle[5] = {12, 14, 15, 16, 17};  // slot 13 is the bullet
        plane.pose = cycle[k % 5];
    }
    if (plane.explodeTimer > EXPLOSION_FRAMES && plane.lives > 0) {
        // engineOn and command stay as the explosion left them: a fly key held meanwhile rolls at once
        plane.exploding = false;
        plane.pose = 9;
        plane.explodeTimer = 0;
        plane.y = world::GROUND_Y;
        plane.x = static_cast<int16_t>(16 * p);
    }
    if (plane.explodeTimer > EXPLOSION_FRAMES && plane.lives == 0)
        plane.eliminated = true;
}

// Runs after the move, so a plane is destroyed where it sank below the ground level.
void checkGroundCrash(int p)
{
    const world::Plane& plane = planes[p];
    if (plane.y > world::GROUND_Y && !plane.exploding && plane.airborne)
        loseLife(p);
}

}  // namespace sim
