// Computer pilots: the keys a pilot presses in the situations that matter, the bytes its keys
// send, the option values, and the seat refused beyond the players answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilot/pilot.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::planes;

// A plane in flight with its engine running. In the cases below pose 9 goes with a negative vx, 3
// with a positive one and 6 with a positive vy, so a pose and its velocities have to be chosen
// together.
world::Plane flying(int16_t x, int16_t y, int16_t pose, double speed, double vx, double vy)
{
    world::Plane p{};
    p.pose = pose;
    p.lives = 16;
    p.x = x;
    p.y = y;
    p.command = 'u';
    p.engineOn = true;
    p.airborne = true;
    p.speed = speed;
    p.vx = vx;
    p.vy = vy;
    return p;
}

// Builds on flying() and takes back what does not hold on the ground. The roll runs towards
// smaller x: a speed of 3.8 gives a vx of -3.9. Speed 0 means a plane that has not started yet,
// with its engine off and command 'n'.
world::Plane onRunway(int16_t x, double speed)
{
    world::Plane p = flying(x, world::GROUND_Y, 9, speed, -(speed + 0.1), 0);
    p.airborne = false;
    p.engineOn = speed > 0;
    p.command = speed > 0 ? 'u' : 'n';
    return p;
}

class Pilots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Also called by hand between cases, so everything a case may change has to be put back
        // here.
        testing_support::resetAll();
        world::numPlayers = 2;
        // All eight planes get a place in the row, x 16 to 128, though only two play, and both
        // bullets of each are parked so that none counts as in flight.
        for (int p = 1; p <= 8; ++p) {
            planes[p] = onRunway(static_cast<int16_t>(16 * p), 0);
            for (int b = 1; b <= 2; ++b)
                world::bullets[p][b].y = world::PARKED_Y;
        }
        // Only player 1 is a computer seat, at level 3; player 2 stays a person. The play is
        // started after the planes, the bullets and the settings are in place.
        pilot::Settings s;
        s.computer[1] = true;
        s.level[1] = 3;
        pilot::configure(s);
        pilot::playStarted();
    }
};

// Player 1's first thought in each situation; player 2 is the foe. "turn" accepts either turn key.
TEST_F(Pilots, KeysBySituation)
{
    // FLY and FIRE expect the same keys, because one key does both: on the ground it starts and
    // lifts the plane, in the air it shoots. The two names only tell the situations apart.
    enum Want { FLY, FLY_RIGHT, RIGHT, TURN, FIRE, NO_FIRE };
    struct Case {
        const char* situation;
        world::Plane me, foe;
        int foeBulletX, foeBulletY, foeBulletDir;  // a foe's bullet in flight, x 0 for none
        bool myBulletsFree;
        Want want;
    };
    // Used as the foe wherever the case is about flying, so that no target or threat changes the
    // answer.
    const world::Plane home = flying(300, 20, 3, 4.8, 4.9, 0);  // far off, its guns pointing away
    const Case cases[] = {
        {"standing with the engine off: start it", onRunway(16, 0), home, 0, 0, 0, true, FLY},
        {"rolling, too slow to take off", onRunway(250, 2.0), home, 0, 0, 0, true, FLY},
        {"rolling inside the take-off window", onRunway(240, 4.95), home, 0, 0, 0, true, FLY_RIGHT},
        {"rolling towards the tower: take off now", onRunway(200, 3.8), home, 0, 0, 0, true, FLY_RIGHT},
        {"stalled high: turn towards straight down", flying(100, 30, 3, 1.0, 2.0, 0.5), home, 0, 0, 0, true, RIGHT},
        {"diving at the ground", flying(100, 120, 6, 4.5, 0, 4.6), home, 0, 0, 0, true, TURN},
        {"low and level, heading into the tower", flying(200, 160, 9, 4.7, -4.8, 0), home, 0, 0, 0, true, RIGHT},
        {"a target ahead within range", flying(150, 80, 9, 4.8, -4.9, 0), flying(110, 80, 9, 4.8, -4.9, 0), 0, 0, 0,
         true, FIRE},
        {"a target ahead, both bullets in flight", flying(150, 80, 9, 4.8, -4.9, 0), flying(110, 80, 9, 4.8, -4.9, 0),
         0, 0, 0, false, NO_FIRE},
        {"an attacker behind that has fired", flying(150, 80, 9, 4.8, -4.9, 0), flying(200, 80, 9, 4.8, -4.9, 0), 185,
         80, 9, true, TURN},
    };
    for (const Case& c : cases) {
        // The pilot remembers its last keys, so a shot in one case would hold back the fire key in
        // the next. Starting afresh also parks the bullets the case before put in the air.
        SetUp();
        planes[1] = c.me;
        planes[2] = c.foe;
        // In the one case that uses it, the bullet is at x 185, between the foe at 200 and player
        // 1 at 150, and flies the same way as both.
        if (c.foeBulletX != 0)
            world::bullets[2][1] = {static_cast<uint16_t>(c.foeBulletX), static_cast<uint16_t>(c.foeBulletY), 0, 0,
                                    static_cast<int16_t>(c.foeBulletDir)};
        // Any height other than the parked one makes a bullet count as in flight; with both at y
        // 20, the pilot has nothing left to shoot.
        if (!c.myBulletsFree)
            for (int b = 1; b <= 2; ++b)
                world::bullets[1][b] = {static_cast<uint16_t>(20 * b), 20, 0, 0, 0};
        const pilot::Keys k = pilot::think(1);
        SCOPED_TRACE(c.situation);
        switch (c.want) {
        case FLY: EXPECT_EQ(k, (pilot::Keys{true, false, false})); break;
        case FLY_RIGHT: EXPECT_EQ(k, (pilot::Keys{true, false, true})); break;
        case RIGHT: EXPECT_EQ(k, (pilot::Keys{false, false, true})); break;
        // Either direction will do, but exactly one key: both together or neither fails, and so
        // does a shot during the turn.
        case TURN: EXPECT_TRUE(k.left != k.right) << "one turn key"; EXPECT_FALSE(k.fly); break;
        case FIRE: EXPECT_EQ(k, (pilot::Keys{true, false, false})); break;
        case NO_FIRE: EXPECT_FALSE(k.fly); break;
        }
    }
}

// Fire needs a fresh press: the key goes up in the frame after a shot, and a person's seat is
// never flown.
TEST_F(Pilots, FiresWithFreshPressesOnlyAndLeavesPeopleAlone)
{
    // The same positions as the table's target within range, 40 ahead on the same course. Nothing
    // moves between the two thoughts, so only the pilot's memory of its own press can change the
    // answer.
    planes[1] = flying(150, 80, 9, 4.8, -4.9, 0);
    planes[2] = flying(110, 80, 9, 4.8, -4.9, 0);
    EXPECT_TRUE(pilot::think(1).fly);
    EXPECT_FALSE(pilot::think(1).fly);
    // Player 2 was never made a computer seat, so it gets no keys and skill 0.
    EXPECT_EQ(pilot::think(2), pilot::Keys{});
    EXPECT_EQ(pilot::skillOf(2), 0);
}

TEST_F(Pilots, KeysSendTheBytesOfTheirKeysWithoutAPrefix)
{
    // A release is the code with the top bit set: 28 is 1C, released 9C; 73 is 49h, released C9.
    // Whole vectors are compared, so an E0 in front would fail the case.
    struct Case { uint8_t code; bool down; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {28, true, {0x1C}},   // player 2's Enter, not keypad Enter's E0 1C
        {28, false, {0x9C}},
        {53, true, {0x35}},   // player 8's '/', not keypad '/'
        {73, false, {0xC9}},  // player 5's keypad 9, not Page Up
        {86, true, {0x56}},   // player 6's extra key
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        pilot::keyBytes(c.code, c.down, out);
        EXPECT_EQ(out, c.bytes) << int(c.code);
    }
}

// The frames of a take-off, as bytes: fly goes down, the right key goes down at the take-off and
// up again once the plane has left the ground (player 1: E 12h, W 11h). The planes stand in a row
// as at a game's start, so the pilot may first wait a while.
TEST_F(Pilots, ATakeOffAsKeyboardBytes)
{
    std::vector<uint8_t> all;
    // The limit of 160 frames covers the first wait and the roll, and keeps a pilot that never
    // takes off from hanging the test.
    for (int frame = 0; frame < 160 && !planes[1].airborne; ++frame) {
        std::vector<uint8_t> out;
        pilot::frameBytes(out);
        all.insert(all.end(), out.begin(), out.end());
        // the roll, as the game would run it
        if (planes[1].engineOn || !out.empty()) {
            // The roll begins in the frame of the first byte, the fly key going down, and gains
            // 0.1 a frame from then on.
            planes[1].engineOn = true;
            planes[1].speed += 0.1;
        }
        // The right key going down stands for the take-off. The loop ends there, so its release is
        // not among the collected bytes.
        if (!out.empty() && out.back() == 0x11)
            planes[1].airborne = true;
    }
    ASSERT_TRUE(planes[1].airborne);
    // Exactly two bytes for the whole roll: a key that stays down is not sent again in each frame.
    EXPECT_EQ(all, (std::vector<uint8_t>{0x12, 0x11}));
    EXPECT_GE(planes[1].speed, 3.5) << "inside the take-off window (35 frames of roll or more)";
    std::vector<uint8_t> next;
    // The plane has now turned one pose on from the runway's 9. The release, 12h with the top bit
    // set, is searched for, since other keys may change in the same frame.
    planes[1].pose = 10;
    pilot::frameBytes(next);
    EXPECT_NE(std::find(next.begin(), next.end(), 0x92), next.end()) << "fly goes up in the air";
}

TEST(PilotOptions, ValuesAndTheirErrors)
{
    // The text in `says` need only occur somewhere in the error, so a case can pin the part that
    // matters, such as the rejected value.
    struct Case { const char* option; const char* value; bool ok; const char* says; };
    const Case cases[] = {
        {"--computer", "2,3,4", true, ""},
        {"--computer", "8", true, ""},
        {"--computer", "0", false, "--computer takes players from 1 to 8"},
        {"--computer", "9", false, "not '9'"},
        {"--computer", "2,,3", false, "not '2,,3'"},
        {"--computer", "", false, "--computer takes"},
        {"--computer", "+2", false, "--computer takes"},
        {"--computer-skill", "3=1", true, ""},
        {"--computer-skill", "3=4", false, "a level from 1 to 3"},
        {"--computer-skill", "3", false, "PLAYER=LEVEL"},
        {"--computer-skill", "9=2", false, "PLAYER=LEVEL"},
        {"--computer-skill", "3=22", false, "PLAYER=LEVEL"},
        {"--computer-seed", "4294967295", true, ""},
        {"--computer-seed", "4294967296", false, "from 0 to 4294967295"},
        {"--computer-seed", "-1", false, "from 0 to 4294967295"},
    };
    for (const Case& c : cases) {
        // Fresh settings for every case, so no seat or level accepted earlier can affect the next.
        pilot::Settings s;
        std::string error;
        const std::string_view option = c.option;
        const bool ok = option == "--computer"         ? pilot::parseSeats(c.value, s, error)
                        : option == "--computer-skill" ? pilot::parseSkill(c.value, s, error)
                                                       : pilot::parseSeed(c.value, s, error);
        EXPECT_EQ(ok, c.ok) << c.option << " " << c.value;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    pilot::Settings s;
    std::string error;
    // A level alone parses, as its seat may be named by a later option. Only checkSettings judges
    // the two together, and the same settings pass once seat 3 is added.
    ASSERT_TRUE(pilot::parseSkill("3=1", s, error));
    EXPECT_FALSE(pilot::checkSettings(s, error));
    EXPECT_NE(error.find("player 3 is no computer seat"), std::string::npos) << error;
    ASSERT_TRUE(pilot::parseSeats("3", s, error));
    EXPECT_TRUE(pilot::checkSettings(s, error));
}

TEST(PilotSeats, ASeatBeyondThePlayersAnsweredIsRefusedAtTheNextQuestion)
{
    testing_support::resetAll();
    pilot::Settings s;
    std::string error;
    ASSERT_TRUE(pilot::parseSeats("2,3,4", s, error));
    pilot::configure(s);
    // Feeds the console text through character by character, with the player count already set.
    // Whatever the pilot has to say is gathered over the whole text, so a message given twice
    // would fail the exact comparison below.
    auto ask = [](uint16_t players) {
        world::numPlayers = players;
        std::string said;
        for (char c : std::string("Number of players (2 to 8)-> 2\nNumber of clouds (0 to 8)-> "))
            said += pilot::consoleCharacter(c);
        return said;
    };
    EXPECT_EQ(ask(2), "--computer 3,4: players 3,4 are beyond the 2 players answered; those seats are refused and "
                      "nobody flies them in this game");
    // The answer may differ from game to game: with 3 players only seat 4 is refused, and with 4
    // nothing is said.
    EXPECT_NE(ask(3).find("player 4 is beyond the 3 players"), std::string::npos);
    EXPECT_EQ(ask(4), "");
    // Set without asking again: skillOf goes by the current number of players. Seat 3 was given no
    // level and so has the default.
    world::numPlayers = 3;
    EXPECT_EQ(pilot::skillOf(3), pilot::DEFAULT_SKILL);
    EXPECT_EQ(pilot::skillOf(4), 0) << "a refused seat is flown by nobody";
}

}  // namespace
