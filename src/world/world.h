// The world tables of a game: eight planes, two bullets each, eight clouds, the scalars and the
// playfield constants. Every table is indexed from 1, as the game counts players, bullets and clouds.
#pragma once

#include <array>
#include <cstdint>

namespace world {

constexpr int MAX_PLAYERS = 8;
constexpr int MAX_CLOUDS = 8;
constexpr int BULLETS_PER_PLANE = 2;

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;  // 64000
constexpr int SKY_LAST_ROW = 180;
constexpr int GROUND_FIRST_ROW = 181;

constexpr uint16_t PARKED_Y = 188;     // a bullet resting here is free
constexpr int16_t GROUND_Y = 170;      // start and ground level of a plane
constexpr int16_t START_LIVES = 16;

// Palette entry of player p's brightest shade: 16p + 2.
constexpr uint8_t playerColour(int p) { return static_cast<uint8_t>(16 * p + 2); }

struct Plane {
    int16_t pose;         // 0..11 headings, 12 and 14..17 explosion frames; also the sprite slot
    int16_t lives;
    int16_t explodeTimer;
    int16_t x, y;         // sprite origin, read as signed
    int16_t prevX, prevY;
    char command;         // 'n', 'u', 'l', 'r', 'f'
    bool exploding;
    bool engineOn;
    bool airborne;
    bool eliminated;
    double speed;
    double vx, vy;
    uint8_t kills;
};

struct Bullet {
    uint16_t x, y;        // sprite origin, read as unsigned
    uint16_t prevX, prevY;
    int16_t dir;
};

struct Cloud {
    uint16_t x, y;
    uint16_t prevX, prevY;
};

extern uint16_t numPlayers;    // 2..8
extern uint16_t numClouds;     // 0..8
extern int16_t frameDelayMs;   // waited as an unsigned count
extern uint8_t frameCounter;   // 0..253, then 0 again

extern std::array<Plane, MAX_PLAYERS + 1> planes;                                      // [1..8]
extern std::array<std::array<Bullet, BULLETS_PER_PLANE + 1>, MAX_PLAYERS + 1> bullets;  // [1..8][1..2]
extern std::array<Cloud, MAX_CLOUDS + 1> clouds;                                       // [1..8]

// Back to the state at program start: every table and scalar zero. Tests start from here.
void resetWorld();

}  // namespace world
