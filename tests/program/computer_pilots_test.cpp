// Games flown by computer pilots through the runner: the same trace every time, a recording that
// replays without them, a seat refused beyond the players answered, and the options' errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/support.h"

namespace {

using testing_support::jsonNumber;
using testing_support::tracePlane;

// Two players, no clouds, delay 15; after the results: (E)nough.
const std::string ANSWERS = "line 2\nline 0\nline 15\nline\npress E\n";

std::string tempPath(const char* name)
{
    return "/tmp/zephyra-pilots-" + std::to_string(getpid()) + "-" + name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ComputerPilots, AGameOfPilotsIsTheSameEveryTimeAndItsRecordingReplaysWithoutThem)
{
    const std::string recording = tempPath("game.tape");
    const std::vector<std::string> pilots = {"--computer", "1,2", "--computer-skill", "1=3", "--computer-seed", "12"};
    std::vector<std::string> recorded = pilots;
    recorded.insert(recorded.end(), {"--record", recording});
    const auto first = testing_support::runTraced(ANSWERS, recorded);
    ASSERT_EQ(first.run.status, 0) << first.run.err;
    const auto second = testing_support::runTraced(ANSWERS, pilots);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.run.out, second.run.out);
    // A fight, not a standoff: somebody won, both planes flew and shot.
    EXPECT_NE(first.run.out.find(" is the winner."), std::string::npos) << first.run.out;
    const std::string& last = first.frames.back();
    EXPECT_GT(jsonNumber(tracePlane(last, 1), "kills") + jsonNumber(tracePlane(last, 2), "kills"), 10);

    const std::string tape = readFile(recording);
    std::remove(recording.c_str());
    ASSERT_NE(tape.find("@1:1 byte"), std::string::npos) << tape.substr(0, 300);
    const auto replay = testing_support::runTraced(tape);
    ASSERT_EQ(replay.run.status, 0) << replay.run.err;
    EXPECT_EQ(replay.frames, first.frames);
    EXPECT_EQ(replay.run.out, first.run.out);

    const auto otherSeed = testing_support::runTraced(ANSWERS, {"--computer", "1,2", "--computer-seed", "8"});
    EXPECT_NE(otherSeed.frames, first.frames) << "the seed makes the game";
}

// The runner's sync test runs frames again: the pilots' bytes of a frame come again with it.
TEST(ComputerPilots, FramesRunAgainGetThePilotsSameKeys)
{
    const auto r = testing_support::runHeadless(ANSWERS, {"--computer", "1,2", "--sync-test", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A person flies player 1 (it never starts its engine); the pilot of player 2 takes off.
// Seat 3 lies beyond the two players answered: refused, with a line saying so at the question.
TEST(ComputerPilots, APersonAgainstAPilotAndASeatBeyondThePlayers)
{
    const auto r = testing_support::runTraced(ANSWERS, {"--computer", "2,3", "--max-frames", "20000"});
    EXPECT_NE(r.run.err.find("zephyra-headless: --computer 3: player 3 is beyond the 2 players answered; that seat is "
                             "refused and nobody flies it in this game\n"),
              std::string::npos)
        << r.run.err;
    ASSERT_FALSE(r.frames.empty());
    bool airborne = false;
    for (const std::string& f : r.frames)
        airborne = airborne || jsonNumber(tracePlane(f, 2), "airborne") != 0;
    EXPECT_TRUE(airborne);
    EXPECT_EQ(jsonNumber(tracePlane(r.frames.back(), 1), "engineOn"), 0);
}

TEST(ComputerPilots, OptionsRefusedWithTheReason)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"--computer", "9"}, "--computer takes players from 1 to 8 such as 2,3,4, not '9'"},
        {{"--computer-skill", "2=1"}, "--computer-skill 2=1: player 2 is no computer seat (name it in --computer)"},
        {{"--computer", "2", "--computer-skill", "2=0"}, "a level from 1 to 3"},
        {{"--computer", "2", "--join", "127.0.0.1"}, "--computer is for the hosting machine"},
        {{"--record", "x.tape"}, "--record needs --host or --join, or --computer"},
    };
    for (const Case& c : cases) {
        const auto r = testing_support::runHeadless(ANSWERS, c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
