// The world tables, defined once; zero at program start like every variable of the game.
#include "world/world.h"

namespace world {

uint16_t numPlayers = 0;
uint16_t numClouds = 0;
int16_t frameDelayMs = 0;
uint8_t frameCounter = 0;

std::array<Plane, MAX_PLAYERS + 1> planes{};
std::array<std::array<Bullet, BULLETS_PER_PLANE + 1>, MAX_PLAYERS + 1> bullets{};
std::array<Cloud, MAX_CLOUDS + 1> clouds{};

void resetWorld()
{
    numPlayers = 0;
    numClouds = 0;
    frameDelayMs = 0;
    frameCounter = 0;
    planes = {};
    bullets = {};
    clouds = {};
}

}  // namespace world
