// Frame composition: every moving object is erased by its patch, its new background saved and
// the object drawn, in nine passes whose order decides what covers what.
#include "gfx/compose.h"

#include "gfx/blit.h"
#include "gfx/sprites.h"
#include "world/world.h"

namespace gfx {

namespace {

// Bullet and cloud positions are unsigned; the blitters take the same bits as signed origins.
int16_t origin(uint16_t coordinate)
{
    return static_cast<int16_t>(coordinate);
}

}  // namespace

void composeFrame()
{
    using world::bullets;
    using world::clouds;
    using world::planes;
    const int players = world::numPlayers;
    const int cloudCount = world::numClouds;

    // 1 to 3: erase at the previous places, bullets first, so that a launch patch holding pieces
    // of last frame's plane or cloud is painted over by their clean patches.
    for (int p = 1; p <= players; ++p)
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
            restoreBulletPatch(origin(bullets[p][b].prevX), origin(bullets[p][b].prevY), bulletPatch[p][b]);
    for (int p = 1; p <= players; ++p)
        restorePlanePatch(planes[p].prevX, planes[p].prevY, planePatch[p]);
    for (int c = 1; c <= cloudCount; ++c)
        restoreCloudPatch(origin(clouds[c].prevX), origin(clouds[c].prevY), cloudPatch[c]);

    // 4 to 6: every save before any draw, so patches hold background only.
    for (int p = 1; p <= players; ++p)
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
            saveBulletPatch(origin(bullets[p][b].x), origin(bullets[p][b].y), bulletPatch[p][b]);
    for (int p = 1; p <= players; ++p)
        savePlanePatch(planes[p].x, planes[p].y, planePatch[p]);
    for (int c = 1; c <= cloudCount; ++c)
        saveCloudPatch(origin(clouds[c].x), origin(clouds[c].y), cloudPatch[c]);

    // 7 to 9: planes cover bullets, clouds cover both.
    for (int p = 1; p <= players; ++p)
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
            if (bullets[p][b].y != world::PARKED_Y)
                drawBullet(origin(bullets[p][b].x), origin(bullets[p][b].y), spriteBank[BULLET_SLOT]);
    for (int p = 1; p <= players; ++p)
        if (!planes[p].eliminated)
            drawPlane(planes[p].x, planes[p].y, spriteBank[static_cast<size_t>(planes[p].pose)], p);
    for (int c = 1; c <= cloudCount; ++c)
        drawCloud(origin(clouds[c].x), origin(clouds[c].y), spriteBank[CLOUD_SLOT]);
}

}  // namespace gfx
