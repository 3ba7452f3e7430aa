// The flow in-process: the results lines, the game setup of the world tables, the end test.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "flow/play.h"
#include "flow/program.h"
#include "gfx/display.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/services.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using testing_support::textRow;
using world::planes;

// Runs the game's flow code inside the test program and checks what it leaves in the global plane,
// bullet and cloud tables, the flow flags and the text screen. These globals outlive a test, so a
// full reset comes before each one, and the loops over cases repeat it. A test sets the table rows
// it needs by hand, takes one step such as setupGame, runFrame or showResults, and compares.
// Players count from 1, and rows above numPlayers show what happens beyond them.
class Flow : public ::testing::Test {
protected:
    void SetUp() override { testing_support::resetAll(); }
};

TEST_F(Flow, ResultsNameWinnersDrawAndKills)
{
    struct Case {
        const char* what;
        int players;
        std::vector<int> lives, kills;  // players 1..n
        // Expected text from screen row 0 down; an empty string asks for a blank row, as between
        // winners and kills.
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"Esc with players 2 and 5 alive: two winner lines, no draw", 5, {0, 3, 0, 0, 16}, {1, 0, 12, 0, 2},
         {"Player 2 (red) is the winner.", "Player 5 (purple) is the winner.", "",
          "Player 1 (white) killed 1 plane(s).", "Player 2 (red) killed 0 plane(s).",
          "Player 3 (blue) killed 12 plane(s).", "Player 4 (green) killed 0 plane(s).",
          "Player 5 (purple) killed 2 plane(s).", ""}},
        {"nobody has lives left: the draw line", 2, {0, 0}, {16, 15},
         {"It's a draw!!!", "", "Player 1 (white) killed 16 plane(s).", "Player 2 (red) killed 15 plane(s).", ""}},
        {"one survivor of eight", 8, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 255},
         {"Player 8 (black) is the winner.", "", "Player 1 (white) killed 0 plane(s).",
          "Player 2 (red) killed 0 plane(s).", "Player 3 (blue) killed 0 plane(s).",
          "Player 4 (green) killed 0 plane(s).", "Player 5 (purple) killed 0 plane(s).",
          "Player 6 (yellow) killed 0 plane(s).", "Player 7 (cyan) killed 0 plane(s).",
          "Player 8 (black) killed 255 plane(s).", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::resetAll();
        gfx::setTextMode();
        world::numPlayers = static_cast<uint16_t>(c.players);
        for (int p = 1; p <= c.players; ++p) {
            planes[p].lives = static_cast<int16_t>(c.lives[p - 1]);
            // 255 in the last case is the highest count that the eight-bit cast keeps.
            planes[p].kills = static_cast<uint8_t>(c.kills[p - 1]);
        }
        // Installed here so that the check below proves showResults took it out, and not that it
        // was absent from the start.
        input::installKeyboardHandler();
        flow::quitAfterResults = true;
        flow::showResults();
        for (std::size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(textRow(static_cast<int>(row)), c.rows[row]) << "row " << row;
        EXPECT_FALSE(input::keyboardHandlerInstalled()) << "the keyboard is handed back";
        EXPECT_FALSE(flow::quitAfterResults);
    }
}

TEST_F(Flow, SetupResetsEveryRowAndParksOnlyThePlayersBullets)
{
    world::numPlayers = 2;
    // Row 8 lies beyond the two players, yet the loop below expects it reset like the rest.
    planes[8].lives = 3;
    planes[8].kills = 9;
    planes[8].eliminated = true;
    planes[2].prevX = -7;
    world::bullets[1][1] = {123, 50, 1, 2, 4};
    world::bullets[3][2] = {10, 20, 0, 0, 0};
    flow::keyChar = 27;
    world::frameCounter = 99;
    flow::setupGame();

    for (int p = 1; p <= 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(planes[p].lives, 16);
        EXPECT_EQ(planes[p].kills, 0);
        // Planes stand 16 apart, from 16 for player 1 to 128 for player 8.
        EXPECT_EQ(planes[p].x, 16 * p);
        EXPECT_EQ(planes[p].y, 170);
        EXPECT_EQ(planes[p].pose, 9);
        EXPECT_EQ(planes[p].command, 'n');
        EXPECT_FALSE(planes[p].eliminated);
    }
    EXPECT_EQ(planes[2].prevX, -7) << "previous positions wait for the first frame";
    EXPECT_EQ(world::bullets[1][1].y, world::PARKED_Y);
    EXPECT_EQ(world::bullets[1][1].x, 123) << "a parked bullet keeps its x";
    EXPECT_EQ(world::bullets[1][1].dir, 4);
    EXPECT_EQ(world::bullets[3][2].y, 20) << "bullets of rows beyond numPlayers are left alone";
    EXPECT_EQ(flow::keyChar, 0);
    EXPECT_EQ(world::frameCounter, 0);
    EXPECT_EQ(flow::eliminatedCount, 0);
}

TEST_F(Flow, PlayEndsWhenAtMostOnePlayerIsLeft)
{
    struct Case { int players; std::set<int> eliminated; bool ends; };
    // With three players, {2} leaves two and play goes on; {1, 3} leaves one and {1, 2, 3} none,
    // and both end it.
    const Case cases[] = {
        {2, {1}, true}, {3, {2}, false}, {3, {1, 3}, true}, {3, {1, 2, 3}, true},
        {8, {1, 2, 3, 4, 5, 6}, false}, {8, {1, 2, 3, 4, 5, 6, 7}, true},
    };
    for (const Case& c : cases) {
        // Labels a failure with both numbers: 8 players with 7 out shows as 807.
        SCOPED_TRACE(c.players * 100 + static_cast<int>(c.eliminated.size()));
        testing_support::resetAll();
        world::numPlayers = static_cast<uint16_t>(c.players);
        flow::setupGame();
        input::installKeyboardHandler();
        // Comes after setupGame, which would set lives back to 16 and clear `eliminated`.
        for (int p : c.eliminated) {
            planes[p].lives = 0;
            planes[p].exploding = true;
            planes[p].eliminated = true;
            planes[p].explodeTimer = 60;
        }
        EXPECT_EQ(flow::runFrame(), c.ends);
        // The test sets only the planes' own fields, so this count comes from runFrame.
        EXPECT_EQ(flow::eliminatedCount, c.eliminated.size());
        EXPECT_TRUE(input::keyboardHandlerInstalled()) << "the handler is back after the pause check";
    }
}

TEST_F(Flow, RowsBeyondThePlayersOnlyHaveTheirPositionsCopied)
{
    world::numPlayers = 2;
    flow::setupGame();
    input::installKeyboardHandler();
    // Speed and command would move this plane if row 5 were flown; with two players it must stay
    // at 77.
    planes[5].x = 77;
    planes[5].vx = 3;
    planes[5].command = 'u';
    world::clouds[8].x = 5;
    flow::runFrame();
    EXPECT_EQ(planes[5].prevX, 77);
    EXPECT_EQ(planes[5].x, 77) << "never moved";
    EXPECT_FALSE(planes[5].engineOn) << "never flown";
    EXPECT_EQ(world::clouds[8].prevX, 5) << "every cloud row has its position copied";
    EXPECT_EQ(world::clouds[8].x, 5);
}

TEST_F(Flow, NoMemoryForTheBackBufferEndsTheProgramBeforeAnyQuestion)
{
    gfx::setTextMode();
    platform::heapAvailable = 63999;
    // The exit arrives as an exception, so the test can look at the status and the screen
    // afterwards.
    try {
        flow::programMain();
        FAIL() << "the program went on without its back buffer";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.status, 203);
        EXPECT_TRUE(e.runtimeError);
    }
    // rfind from position 0 tests for a beginning; what follows "at" is left open.
    EXPECT_EQ(textRow(0).rfind("Runtime error 203 at ", 0), 0u) << textRow(0);
    EXPECT_EQ(textRow(1), "") << "no question was asked";
}

}  // namespace
