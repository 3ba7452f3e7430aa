// Flight and combat: commands, the flight model and the per-plane pass, crashes and explosions,
// bullets, collisions and clouds. Every function works on the world tables; p is a player 1..8.
#pragma once

#include <array>
#include <cstdint>

#include "world/world.h"

namespace sim {

constexpr double STALL_SPEED = 3.0;
constexpr double SPEED_LIMIT = 5.0;
constexpr double LIMIT_DAMPING = 0.9;
constexpr double SPEED_MARGIN = 0.1;
constexpr double GROUND_ACCELERATION = 0.1;
constexpr double STALL_SINK = 0.1;
constexpr double COS30 = 0.866025403;
constexpr double SIN30 = 0.5;
constexpr int16_t WRAP_WIDTH = 319;
constexpr int16_t WRAP_LEFT = -26;

constexpr int16_t EXPLOSION_FRAMES = 50;
constexpr int PLANE_CONTACT_RANGE = 14;
constexpr int PLANE_CONTACT_MAX_PLAYERS = 4;
constexpr int BULLET_HIT_RANGE = 12;
constexpr int16_t TOWER_LEFT = 135, TOWER_RIGHT = 164, TOWER_TOP = 157, TOWER_BOTTOM = 180;
constexpr uint16_t FIELD_RIGHT = 302, FIELD_BOTTOM = 172;

struct Step { int16_t dx, dy; };
extern const std::array<Step, 12> bulletSteps;   // by dir
extern const std::array<Step, 12> launchOffsets; // by pose: bullet origin minus plane origin

// Commands
void handleCommand(int p);
void settleCommand(int p);
// Flight model and the per-plane pass
void updatePlanes();
void flyPlane(int p);
void movePlane(int p);
void checkCeiling(int p);
// The same three rules on a plane record of the caller's, which need not be in the world: the
// computer pilots' look-ahead flies copies with them. They touch nothing but `plane`.
void flightStep(world::Plane& plane);
void moveStep(world::Plane& plane);
void ceilingStep(world::Plane& plane);
// Crashes and explosions
void loseLife(int p);
void advanceExplosion(int p);
void checkGroundCrash(int p);
// Bullets
void parkBulletsOutOfField(int p);
void moveBullets();
// Collisions
void checkPlaneCollisions();
void checkTowerCrashes();
void checkBulletHits();
// Clouds
void placeClouds();
void driftClouds();

}  // namespace sim
