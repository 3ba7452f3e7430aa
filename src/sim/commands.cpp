// Command letters: turning, firing and take-off before the flight step, and the one-frame letters
// settled after it.
#include <cstddef>

#include "gfx/blit.h"
#include "sim/sim.h"
#include "world/world.h"

namespace sim {

using world::planes;

// Bullet origin minus plane origin, by the plane's pose at launch.
const std::array<Step, 12> launchOffsets{{
    {0, 0}, {10, 0}, {5, 0}, {0, 0}, {0, 5}, {0, 10},
    {0, 0}, {0, 10}, {0, 5}, {0, 0}, {5, 0}, {10, 0},
}};

namespace {

void fire(int p)
{
    world::Plane& plane = planes[p];
    if (plane.engineOn)
        plane.command = 'u';  // first, so the plane flies this frame whether or not a bullet leaves

    // The last free one wins: with both free, bullet 2 goes.
    int chosen = 0;
    for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
        if (world::bullets[p][b].y == world::PARKED_Y)
            chosen = b;
    if (chosen == 0 || !plane.airborne || plane.pose < 0 || plane.pose > 11)
        return;

    world::Bullet& bullet = world::bullets[p][chosen];
    const Step offset = launchOffsets[static_cast<std::size_t>(plane.pose)];
    bullet.dir = plane.pose;
    bullet.x = static_cast<uint16_t>(static_cast<uint16_t>(plane.x) + offset.dx);
    bullet.y = static_cast<uint16_t>(static_cast<uint16_t>(plane.y) + offset.dy);
    bullet.prevX = bullet.x;
    bullet.prevY = bullet.y;
    // Saved now, mid-frame: the composition restores this patch at prevX, prevY.
    gfx::saveBulletPatch(static_cast<int16_t>(bullet.x), static_cast<int16_t>(bullet.y),
                         gfx::bulletPatch[p][chosen]);
}

}  // namespace

void handleCommand(int p)
{
    world::Plane& plane = planes[p];
    switch (plane.command) {
    case 'f':
        fire(p);
        break;
    case 'l':
        // A plane on the ground cannot turn left; the refused letter also skips this frame's flight.
        if (plane.engineOn && plane.airborne) {
            plane.pose = static_cast<int16_t>(plane.pose == 0 ? 11 : plane.pose - 1);
            plane.command = 'u';
        }
        break;
    case 'r':
        // The first right turn with the engine running is the take-off.
        if (plane.engineOn) {
            plane.pose = static_cast<int16_t>(plane.pose == 11 ? 0 : plane.pose + 1);
            plane.command = 'u';
            plane.airborne = true;
        }
        break;
    default:
        break;
    }
}

void settleCommand(int p)
{
    world::Plane& plane = planes[p];
    if (plane.command == 'l' || plane.command == 'r' || plane.command == 'f')
        plane.command = plane.engineOn ? 'u' : 'n';
}

}  // namespace sim
