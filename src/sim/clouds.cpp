// Clouds: placed from the program's generator at every game, then drifting right 3 pixels a frame.
#include "platform/services.h"
#include "sim/sim.h"
#include "world/world.h"

namespace sim {

using world::clouds;

// Draws in this order, cloud by cloud: every y until one lies above 50, then one x.
void placeClouds()
{
    for (int c = 1; c <= world::numClouds; ++c) {
        do
            clouds[c].y = platform::Random(100);
        while (clouds[c].y <= 50);
        clouds[c].x = platform::Random(1000);  // 320 to 999 come into 0..319 with the first drift
    }
}

void driftClouds()
{
    for (int c = 1; c <= world::numClouds; ++c)
        clouds[c].x = static_cast<uint16_t>((clouds[c].x + 3u) % 320u);
}

}  // namespace sim
