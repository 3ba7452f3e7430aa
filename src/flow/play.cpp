// The play of one game: the setup of the world tables, then frames in their fixed order of phases
// until one player or none is left, or Esc is pressed.
#include "flow/play.h"

#include "flow/program.h"
#include "gfx/blit.h"
#include "gfx/compose.h"
#include "gfx/display.h"
#include "gfx/screens.h"
#include "input/bindings.h"
#include "input/keyboard.h"
#include "platform/services.h"
#include "sim/sim.h"
#include "world/world.h"

namespace flow {

uint16_t eliminatedCount = 0;

using world::bullets;
using world::clouds;
using world::numClouds;
using world::numPlayers;
using world::planes;

void setupGame()
{
    keyChar = 0;
    eliminatedCount = 0;
    world::frameCounter = 0;

    // Every row is reset, whatever numPlayers is; prevX and prevY wait for the first frame.
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        world::Plane& plane = planes[p];
        plane.lives = world::START_LIVES;
        plane.vy = 0;
        plane.y = world::GROUND_Y;
        plane.vx = 0;
        plane.x = static_cast<int16_t>(16 * p);
        plane.engineOn = false;
        plane.command = 'n';
        plane.pose = 9;
        plane.speed = 0;
        plane.airborne = false;
        plane.exploding = false;
        plane.eliminated = false;
        plane.explodeTimer = 0;
        plane.kills = 0;
    }
    // Only y is parked: x, prevX, prevY and dir keep what the previous game left.
    for (int p = 1; p <= numPlayers; ++p)
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
            bullets[p][b].y = world::PARKED_Y;

    sim::placeClouds();
    gfx::captureScreen();
    gfx::drawLivesPips();

    for (int p = 1; p <= numPlayers; ++p)
        gfx::savePlanePatch(planes[p].x, planes[p].y, gfx::planePatch[p]);
    for (int p = 1; p <= numPlayers; ++p)
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
            gfx::saveBulletPatch(static_cast<int16_t>(bullets[p][b].x), static_cast<int16_t>(bullets[p][b].y),
                                 gfx::bulletPatch[p][b]);
    for (int c = 1; c <= numClouds; ++c)
        gfx::saveCloudPatch(static_cast<int16_t>(clouds[c].x), static_cast<int16_t>(clouds[c].y),
                            gfx::cloudPatch[c]);
}

namespace {

void copyPositionsToPrevious()
{
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        planes[p].prevX = planes[p].x;
        planes[p].prevY = planes[p].y;
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
            bullets[p][b].prevX = bullets[p][b].x;
            bullets[p][b].prevY = bullets[p][b].y;
        }
    }
    for (int c = 1; c <= world::MAX_CLOUDS; ++c) {
        clouds[c].prevX = clouds[c].x;
        clouds[c].prevY = clouds[c].y;
    }
}

uint16_t countEliminated()
{
    uint16_t count = 0;
    for (int p = 1; p <= numPlayers; ++p)
        if (planes[p].eliminated)
            ++count;
    return count;
}

// From restore to install the system's handler has the keyboard: a held Tab pauses until a Tab
// or an Esc is typed, and Esc typed in the pause ends the play.
void pauseAndAbortCheck()
{
    input::restoreKeyboardHandler();
    if (input::keyDown[input::KEY_TAB]) {
        input::keyDown[input::KEY_TAB] = 0;
        do
            keyChar = readKeyChar();
        while (keyChar != 9 && keyChar != 27);
    }
    input::installKeyboardHandler();
    if (keyChar == 27)
        input::keyDown[input::KEY_ESC] = 1;
    keyChar = 0;
}

}  // namespace

bool runFrame()
{
    platform::delay(static_cast<uint16_t>(world::frameDelayMs));  // the 16 bits as an unsigned count
    world::frameCounter = static_cast<uint8_t>(world::frameCounter + 1);
    if (world::frameCounter == 254)
        world::frameCounter = 0;
    copyPositionsToPrevious();
    gfx::drawStallLights();
    input::applyKeyBindings();
    input::keyDownPrev = input::keyDown;
    sim::updatePlanes();
    if (numPlayers < 5)
        sim::checkPlaneCollisions();
    sim::moveBullets();
    sim::checkTowerCrashes();
    sim::driftClouds();
    sim::checkBulletHits();
    gfx::composeFrame();
    gfx::presentFrame();
    eliminatedCount = countEliminated();
    pauseAndAbortCheck();
    // The end test reads the state only, so it comes after the mark: a host that corrects the
    // frame there (a rollback) has the play end, or go on, as the corrected frame says.
    platform::markFrameEnd();
    return playOver();
}

bool playOver()
{
    return input::keyDown[input::KEY_ESC] || eliminatedCount == numPlayers - 1 || eliminatedCount == numPlayers;
}

// Called with mode 13h on, the backdrop painted, the handler installed and the sprites loaded;
// returns with text mode set, Esc cleared and the handler still installed.
void playGame()
{
    setupGame();
    platform::markPlayStart();
    while (!runFrame()) {
    }
    platform::markPlayEnd();
    input::keyDown[input::KEY_ESC] = 0;
    gfx::setTextMode();
}

}  // namespace flow
