// Bullets: the field test that parks a bullet which has left the field, and the fixed steps of
// every bullet in flight. Coordinates are unsigned: a step below 0 reads as 65530 or more.
#include <cstddef>

#include "sim/sim.h"
#include "world/world.h"

namespace sim {

using world::bullets;

// 7 x (sine, -cosine) of the heading, truncated towards zero.
const std::array<Step, 12> bulletSteps{{
    {0, -7}, {3, -6}, {6, -3}, {7, 0}, {6, 3}, {3, 6},
    {0, 7}, {-3, 6}, {-6, 3}, {-7, 0}, {-6, -3}, {-3, -6},
}};

// Only y changes: a parked bullet keeps its x and dir.
void parkBulletsOutOfField(int p)
{
    for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
        world::Bullet& bullet = bullets[p][b];
        if (bullet.x > FIELD_RIGHT || bullet.x == 0)
            bullet.y = world::PARKED_Y;
        if (bullet.y > FIELD_BOTTOM || bullet.y == 0)
            bullet.y = world::PARKED_Y;
    }
}

void moveBullets()
{
    for (int p = 1; p <= world::numPlayers; ++p)
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
            world::Bullet& bullet = bullets[p][b];
            if (bullet.y == world::PARKED_Y || bullet.dir < 0 || bullet.dir > 11)
                continue;  // any other dir leaves the bullet where it is
            const Step step = bulletSteps[static_cast<std::size_t>(bullet.dir)];
            bullet.x = static_cast<uint16_t>(bullet.x + step.dx);
            bullet.y = static_cast<uint16_t>(bullet.y + step.dy);
        }
}

}  // namespace sim
