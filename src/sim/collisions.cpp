// Contact passes after the per-plane pass: plane against plane, plane against tower, bullet
// against plane with the kills. Every test skips an exploding plane, so one destruction a frame.
#include <cstdlib>

#include "sim/sim.h"
#include "world/world.h"

namespace sim {

using world::planes;

void checkPlaneCollisions()
{
    if (world::numPlayers > PLANE_CONTACT_MAX_PLAYERS)
        return;  // five or more planes fly through each other
    for (int p = 1; p < world::numPlayers; ++p)
        for (int q = p + 1; q <= world::numPlayers; ++q) {
            const world::Plane& a = planes[p];
            const world::Plane& b = planes[q];
            if (std::abs(a.x - b.x) < PLANE_CONTACT_RANGE && std::abs(a.y - b.y) < PLANE_CONTACT_RANGE &&
                !a.exploding && !b.exploding && a.airborne && b.airborne) {
                loseLife(p);
                loseLife(q);
            }
        }
}

// The box includes its bounds; a plane on the ground is destroyed too.
void checkTowerCrashes()
{
    for (int p = 1; p <= world::numPlayers; ++p) {
        const world::Plane& plane = planes[p];
        if (plane.x >= TOWER_LEFT && plane.x <= TOWER_RIGHT && plane.y >= TOWER_TOP &&
            plane.y <= TOWER_BOTTOM && !plane.exploding)
            loseLife(p);
    }
}

namespace {

// Bullet read unsigned, plane signed, the difference taken in int where it cannot wrap. Whether
// the bullet is parked is not asked: at 188 it is out of reach of every airborne plane.
void tryBulletHits(int shooter, int victim)
{
    for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
        const world::Bullet& bullet = world::bullets[shooter][b];
        const world::Plane& target = planes[victim];
        if (std::abs(int{bullet.x} - target.x) < BULLET_HIT_RANGE &&
            std::abs(int{bullet.y} - target.y) < BULLET_HIT_RANGE && !planes[shooter].exploding &&
            !target.exploding && target.airborne) {
            loseLife(victim);
            planes[shooter].kills = static_cast<uint8_t>(planes[shooter].kills + 1);
        }
    }
}

}  // namespace

// Pass A: shooters numbered above their victim; pass B: below. Ties go by these loop orders.
void checkBulletHits()
{
    const int n = world::numPlayers;
    for (int v = 1; v < n; ++v)
        for (int s = v + 1; s <= n; ++s)
            tryBulletHits(s, v);
    for (int s = 1; s < n; ++s)
        for (int v = s + 1; v <= n; ++v)
            tryBulletHits(s, v);
}

}  // namespace sim
