// Contact passes: plane contact range and player count, the tower box, bullet hit range read
// unsigned, and the kill order of passes A and B.
#include <gtest/gtest.h>

#include <vector>

#include "sim/sim.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::bullets;
using world::planes;
using world::PARKED_Y;

// Sets planes and bullets at chosen spots, calls one contact pass directly and looks at who lost a
// life and who scored. SetUp gives eight flying planes 16 lives each and parks their bullets.
// Neighbours stand 30 pixels apart in x, beyond the 13 of a collision and the 11 of a bullet hit,
// so contacts arise only where a test arranges them. A pass changes lives and kills, so the table
// tests call SetUp again for each row.
class Collisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        world::numPlayers = 4;
        for (int p = 1; p <= 8; ++p) {
            world::Plane& plane = planes[p];
            plane.lives = 16;
            plane.x = static_cast<int16_t>(30 * p);  // far apart
            plane.y = static_cast<int16_t>(15 * p);
            plane.pose = 3;
            plane.airborne = plane.engineOn = true;
            plane.command = 'u';
            for (int b = 1; b <= 2; ++b)
                bullets[p][b] = world::Bullet{0, PARKED_Y, 0, 0, 3};
        }
    }
    // True after exactly one lost life: two losses in one pass would leave 14 and fail the test
    // too.
    static bool destroyed(int p) { return planes[p].lives == 15; }
};

TEST_F(Collisions, PlaneContactRange)
{
    struct Row { const char* name; int dx, dy; bool airborne2, exploding2; uint16_t players; bool hit; };
    // The reach is 13 pixels on each axis, in either direction. Planes collide with 2 and 4
    // players but not with 5.
    const Row rows[] = {
        {"13 and 13 collide", 13, 13, true, false, 4, true},
        {"-13 and -13 collide", -13, -13, true, false, 2, true},
        {"14 in x does not", 14, 0, true, false, 4, false},
        {"14 in y does not", 0, 14, true, false, 4, false},
        {"a plane on the ground is not rammed", 0, 0, false, false, 4, false},
        {"an exploding plane is not rammed", 0, 0, true, true, 4, false},
        {"five players fly through each other", 0, 0, true, false, 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        world::numPlayers = r.players;
        planes[1].x = 100;
        planes[1].y = 100;
        planes[2].x = static_cast<int16_t>(100 + r.dx);
        planes[2].y = static_cast<int16_t>(100 + r.dy);
        planes[2].airborne = r.airborne2;
        planes[2].exploding = r.exploding2;
        sim::checkPlaneCollisions();
        EXPECT_EQ(destroyed(1), r.hit);
        EXPECT_EQ(destroyed(2), r.hit);
        EXPECT_EQ(planes[1].kills + planes[2].kills, 0);
    }
}

TEST_F(Collisions, TowerBoxIncludesItsBounds)
{
    struct Row { int16_t x, y; bool airborne; bool hit; };
    // The box runs from 135 to 164 in x and from 157 to 180 in y. A plane on the ground at 150,
    // 170 is destroyed as well.
    const Row rows[] = {
        {135, 157, true, true}, {164, 180, true, true}, {150, 170, false, true},
        {134, 170, true, false}, {165, 170, true, false}, {150, 156, true, false}, {150, 181, true, false},
    };
    for (const Row& r : rows) {
        SetUp();
        planes[3].x = r.x;
        planes[3].y = r.y;
        planes[3].airborne = r.airborne;
        sim::checkTowerCrashes();
        EXPECT_EQ(destroyed(3), r.hit) << r.x << ", " << r.y;
        EXPECT_EQ(planes[3].kills, 0);
    }
}

TEST_F(Collisions, BulletHitRange)
{
    struct Row {
        const char* name; uint16_t bx, by; int16_t px, py; bool victimAirborne, shooterExploding; bool hit;
    };
    // Hits reach 11 pixels each way. In the below-zero row bullet and plane are both at x -4, but
    // the bullet's is stored as 65532 and compared as such, so they do not meet.
    const Row rows[] = {
        {"11 and 11 hit", 111, 111, 100, 100, true, false, true},
        {"-11 and -11 hit", 89, 89, 100, 100, true, false, true},
        {"12 in x misses", 112, 100, 100, 100, true, false, false},
        {"12 in y misses", 100, 88, 100, 100, true, false, false},
        {"below zero reads unsigned", 65532, 50, -4, 50, true, false, false},
        {"a plane on the ground cannot be shot", 100, 100, 100, 100, false, false, false},
        {"an exploding shooter's bullets count for nothing", 100, 100, 100, 100, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        bullets[1][2] = world::Bullet{r.bx, r.by, 0, 0, 3};
        planes[2].x = r.px;
        planes[2].y = r.py;
        planes[2].airborne = r.victimAirborne;
        planes[1].exploding = r.shooterExploding;
        sim::checkBulletHits();
        EXPECT_EQ(destroyed(2), r.hit);
        EXPECT_EQ(planes[1].kills, r.hit ? 1 : 0);
    }
}

TEST_F(Collisions, KillOrderOfPassesAAndB)
{
    struct Shot { int shooter, bullet, victim; };
    struct Row { const char* name; std::vector<Shot> shots; std::vector<int> destroyed; std::vector<int> kills; };
    // A kill goes to a shooter with a higher number than the victim before one with a lower
    // number, and within each group to the lowest. A destroyed plane explodes and its bullets stop
    // counting, which is why plane 2 survives the mutual hit.
    const Row rows[] = {
        {"mutual hits: the lower one falls, the higher one scores and survives",
         {{1, 1, 2}, {2, 1, 1}}, {1}, {0, 1, 0, 0}},
        {"several shooters: the lowest one above the victim", {{1, 1, 2}, {4, 2, 2}, {3, 1, 2}},
         {2}, {0, 0, 1, 0}},
        {"only shooters below: the lowest one", {{2, 1, 3}, {1, 2, 3}}, {3}, {1, 0, 0, 0}},
        {"a plane is never hit by its own bullets", {{2, 1, 2}}, {}, {0, 0, 0, 0}},
        {"both bullets of one shooter on one victim: one kill", {{4, 1, 1}, {4, 2, 1}}, {1},
         {0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        // Each bullet sits exactly on its victim, at least 30 pixels from the other planes, so it
        // can count for that one only.
        for (const Shot& s : r.shots)
            bullets[s.shooter][s.bullet] = world::Bullet{static_cast<uint16_t>(planes[s.victim].x),
                                                         static_cast<uint16_t>(planes[s.victim].y), 0, 0, 3};
        sim::checkBulletHits();
        for (int p = 1; p <= 4; ++p) {
            const bool want = std::find(r.destroyed.begin(), r.destroyed.end(), p) != r.destroyed.end();
            EXPECT_EQ(destroyed(p), want) << "plane " << p;
            EXPECT_EQ(planes[p].kills, r.kills[p - 1]) << "kills of " << p;
        }
    }
}

TEST_F(Collisions, OneBulletDestroysTwoPlanes)
{
    // A hit does not use up the bullet: at 105, 65 it is 5 pixels from both planes on each axis
    // and scores twice. Plane 4 at 120, 60 is 15 away in x and is spared.
    planes[2].x = planes[3].x = 100;
    planes[2].y = planes[3].y = 60;
    bullets[1][1] = world::Bullet{105, 65, 0, 0, 3};
    sim::checkBulletHits();
    EXPECT_TRUE(destroyed(2));
    EXPECT_TRUE(destroyed(3));
    EXPECT_EQ(planes[1].kills, 2);
}

}  // namespace
