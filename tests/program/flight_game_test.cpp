// A whole two-player game flown from a tape: both planes take off, player 2 shoots player 1 down
// and then sinks into the ground, and player 1, holding its fly key, rolls into the tower on
// every life until it is out; the results name player 2 and count its kill.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace {

using testing_support::jsonElement;
using testing_support::jsonNumber;
using testing_support::traceFrame;
using testing_support::tracePlane;

// Player 1 flies with E and turns right with W, player 2 with Enter and keypad '.'.
const std::string TAPE =
    "line 2\nline 0\nline 0\nline\n"
    "# both engines start, both planes take off with a right turn, player 2 fires\n"
    "@1 down E\n@1 down Enter\n"
    "@2 up E\n@2 up Enter\n@2 down W\n@2 down KPPeriod\n"
    "@3 up W\n@3 up KPPeriod\n@3 down Enter\n"
    "@4 up Enter\n"
    "# player 1 holds its fly key through every explosion: back rolling, into the tower\n"
    "@5 down E\n"
    "@1760 up E\n"
    "press E\n";

// Players and bullets count from 1 and the trace's arrays from 0, so bullet(frame, 2, 2) reads
// element 1 of element 1.
std::string bullet(const std::string& frame, int p, int b)
{
    // The inner lookup yields player p's own array, which has no key. jsonElement finds an array
    // by its key, so this one is wrapped in a small object under "b" and looked up again.
    return jsonElement("{\"b\": " + jsonElement(frame, "bullets", p - 1) + "}", "b", b - 1);
}

TEST(FlightGame, TakeOffKillTowerAndElimination)
{
    const auto r = testing_support::runTraced(TAPE);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_FALSE(r.frames.empty());

    struct Fact { int frame, p; const char* field; double value; const char* what; };
    // Neighbouring frames pin a change to its exact frame: 54 and 55 for the end of an explosion,
    // 88 and 89 for the wrap at the edge, 1795 and 1796 for the elimination. The numbers depend on
    // each other: the crash in frame 4 explodes through frames 5 to 54, and the one in 1745
    // likewise through 1795. From 14 lives in frame 121 to none in 1745 are 14 crashes in 1624
    // frames, 116 each on average, so a change in rolling or explosion time moves the later facts
    // too.
    const Fact facts[] = {
        {1, 1, "engineOn", 1, "engine started"},
        {1, 1, "airborne", 0, "still on the ground"},
        {2, 1, "airborne", 1, "take-off with the first right turn"},
        {2, 1, "pose", 10, "30 degrees above left"},
        {2, 2, "airborne", 1, "take-off"},
        {3, 1, "lives", 16, "the bullet is still on its way"},
        {4, 1, "lives", 15, "shot down by player 2's bullet"},
        {4, 1, "exploding", 1, "shot down"},
        {4, 1, "pose", 10, "drawn in its heading in the crash frame"},
        {4, 2, "kills", 1, "the kill goes to the shooter"},
        {5, 1, "pose", 12, "first explosion slot"},
        {6, 1, "pose", 14, "second explosion slot"},
        {11, 2, "y", 170, "stalled, sinking, not yet below the ground level"},
        {12, 2, "lives", 15, "sank below 170: ground crash"},
        {12, 2, "y", 171, "explodes where it got to"},
        {12, 2, "kills", 1, "a ground crash takes no kill away"},
        {54, 1, "exploding", 1, "frame 50 of the explosion"},
        {55, 1, "exploding", 0, "back in frame 51"},
        {55, 1, "x", 16, "at its start place"},
        {55, 1, "engineOn", 1, "the fly key was held during the explosion"},
        {88, 1, "x", -25, "rolls past the left edge"},
        {89, 1, "x", 291, "re-enters at the right once below -26"},
        {120, 1, "lives", 15, "not yet at the tower"},
        {121, 1, "lives", 14, "rolled into the tower box"},
        {121, 1, "x", 164, "the box's right bound"},
        {1745, 1, "lives", 0, "the last tower crash"},
        {1795, 1, "eliminated", 0, "frame 50 of the last explosion"},
        {1796, 1, "eliminated", 1, "out after the last explosion"},
        {1796, 2, "lives", 15, "player 2 lost one life"},
    };
    for (const Fact& f : facts) {
        SCOPED_TRACE(std::string(f.what) + ", frame " + std::to_string(f.frame));
        const std::string frame = traceFrame(r.frames, 1, f.frame);
        ASSERT_FALSE(frame.empty());
        // Exact equality holds for doubles here because the expected values are small whole
        // numbers.
        EXPECT_EQ(jsonNumber(tracePlane(frame, f.p), f.field), f.value) << "plane " << f.p << " " << f.field;
    }

    const std::string launch = traceFrame(r.frames, 1, 3);
    EXPECT_EQ(jsonNumber(bullet(launch, 2, 2), "x"), 31) << "bullet 2 from x + 5, one step of dir 10";
    EXPECT_EQ(jsonNumber(bullet(launch, 2, 2), "y"), 167);
    EXPECT_EQ(jsonNumber(bullet(launch, 2, 2), "dir"), 10);
    // The bullet has gone 36 to the left in the six frames since x was 31, which makes -5; the
    // trace shows it as 16 bits without a sign, 65536 - 5.
    EXPECT_EQ(jsonNumber(bullet(traceFrame(r.frames, 1, 9), 2, 2), "x"), 65531) << "stepped below 0";
    EXPECT_EQ(jsonNumber(bullet(traceFrame(r.frames, 1, 10), 2, 2), "y"), 188) << "parked the next frame";

    EXPECT_EQ(jsonNumber(traceFrame(r.frames, 1, 1796), "eliminatedCount"), 1);
    // The tape holds no Esc, so the game has to end by itself, and frame 1796 must be its last
    // one.
    EXPECT_TRUE(traceFrame(r.frames, 1, 1797).empty()) << "one elimination ends a two-player game";

    // Only player 2 has lives left: one winner line, no draw line, then the kills.
    const std::string results =
        "Player 2 (red) is the winner.\n"
        "\n"
        "Player 1 (white) killed 0 plane(s).\n"
        "Player 2 (red) killed 1 plane(s).\n"
        "\n";
    EXPECT_NE(r.run.out.find(results), std::string::npos) << r.run.out;
    // The block above begins with player 2's line, so it would still be found with a winner line
    // for player 1 in front of it; that needs its own check.
    EXPECT_EQ(r.run.out.find("Player 1 (white) is the winner."), std::string::npos);
}

}  // namespace
