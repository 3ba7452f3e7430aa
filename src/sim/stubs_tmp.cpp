// Temporary stand-ins so the tree links while flight and combat are written.
#include "sim/sim.h"
namespace sim {
const std::array<Step, 12> bulletSteps{};
const std::array<Step, 12> launchOffsets{};
void handleCommand(int) {}
void settleCommand(int) {}
void updatePlanes() {}
void flyPlane(int) {}
void movePlane(int) {}
void checkCeiling(int) {}
void loseLife(int) {}
void advanceExplosion(int) {}
void checkGroundCrash(int) {}
void parkBulletsOutOfField(int) {}
void moveBullets() {}
void checkPlaneCollisions() {}
void checkTowerCrashes() {}
void checkBulletHits() {}
void placeClouds() {}
void driftClouds() {}
}  // namespace sim
