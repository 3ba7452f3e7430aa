// The program as a player meets it: the three setup questions with their acceptance rules, the
// results, the again question, the pause and Esc, run whole through the headless runner.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace {

using testing_support::jsonNumber;
using testing_support::runTraced;
using testing_support::traceFrame;
using testing_support::tracePlane;

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Answers for one game, Enter at the title, Esc in frame 1. Keys left down when a game ends stay
// so: a frame step after the last frame would never be delivered.
std::string game(const std::string& answerLines)
{
    return answerLines + "line\n@1 down Esc\n";
}

const std::string PLAYERS = "Number of players (2 to 8)-> ";
const std::string CLOUDS = "Number of clouds (0 to 8)-> ";
const std::string DELAY = "Delay (0..?)-> ";

struct AnswerCase {
    const char* what;
    std::string lines;  // tape lines answering the questions of the game under test
    bool secondGame;    // the lines answer the second game; the first was 3 players, 2 clouds
    int players, clouds, delay;
    int playerPrompts, cloudPrompts;
};

TEST(SetupQuestions, AcceptanceRules)
{
    const std::string firstGame = "line 3\nline 2\nline 40\n";
    const AnswerCase cases[] = {
        {"empty players line repeats at the first game", "line\nline 3\nline\nline\n", false, 3, 0, 0, 2, 1},
        {"12 is read as 1 and refused", "line 12\nline 4\nline 0\nline 0\n", false, 4, 0, 0, 2, 1},
        {"a line beginning with 8 is 8", "line 8 players\nline 1\nline 5\n", false, 8, 1, 5, 1, 1},
        {"9 then an empty line repeats until 2..8", "line 9\nline\nline x\nline 2\nline\nline\n", false, 2, 0, 0, 4, 1},
        {"9 clouds refused, the empty line keeps 9", "line 2\nline 9\nline\nline 8\nline\n", false, 2, 8, 0, 1, 3},
        {"leading blanks before the delay", "line 2\nline 0\nline    25\n", false, 2, 0, 25, 1, 1},
        {"a blank after the delay gives 0", "line 2\nline 0\nline 25 \n", false, 2, 0, 0, 1, 1},
        {"hexadecimal delay", "line 2\nline 0\nline $10\n", false, 2, 0, 16, 1, 1},
        {"low 16 bits of 70000", "line 2\nline 0\nline 70000\n", false, 2, 0, 4464, 1, 1},
        {"-1 waits 65535 ms a frame", "line 2\nline 0\nline -1\n", false, 2, 0, -1, 1, 1},
        {"no number gives 0", "line 2\nline 0\nline fast\n", false, 2, 0, 0, 1, 1},
        {"later game: empty lines keep players and clouds, delay 0", "line\nline\nline\n", true, 3, 2, 0, 1, 1},
        {"later game: 9 replaces the count and repeats", "line 9\nline\nline 5\nline\nline\n", true, 5, 2, 0, 3, 1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tape = c.secondGame ? game(firstGame) + "press A\n" + game(c.lines) + "press E\n"
                                              : game(c.lines) + "press E\n";
        const auto r = runTraced(tape);
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        const int g = c.secondGame ? 2 : 1;
        const std::string frame = traceFrame(r.frames, g, 1);
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(jsonNumber(frame, "numPlayers"), c.players);
        EXPECT_EQ(jsonNumber(frame, "numClouds"), c.clouds);
        EXPECT_EQ(jsonNumber(frame, "frameDelayMs"), c.delay);

        // Prompts of the game under test: the transcript after the last "Again" answer, if any.
        const std::string& out = r.run.out;
        const std::size_t from = c.secondGame ? out.find("<- (A)gain or (E)nough ->") : 0;
        const std::string part = out.substr(from);
        EXPECT_EQ(count(part, PLAYERS), c.playerPrompts);
        EXPECT_EQ(count(part, CLOUDS), c.cloudPrompts);
        EXPECT_EQ(count(part, DELAY), 1);
    }
}

TEST(SetupQuestions, PromptsEchoAndEditing)
{
    // Backspace edits the answer: "7", erased, then "3".
    const auto r = runTraced(game("type 7\npress Backspace\nline 3\nline 0\nline\n") + "press E\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(jsonNumber(traceFrame(r.frames, 1, 1), "numPlayers"), 3);
    EXPECT_EQ(r.run.out.rfind(PLAYERS + "7\b \b3\n" + CLOUDS + "0\n" + DELAY + "\n", 0), 0u) << r.run.out;
}

TEST(Results, WinnerLinesKillsAndTheAgainQuestion)
{
    // Esc at once: everybody still has lives, so every player is a winner and nobody a draw.
    const auto r = runTraced(game("line 3\nline 0\nline\n") + "press X\npress KP4\n" +
                             game("line\nline\nline\n") + "press E\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::string results =
        "Player 1 (white) is the winner.\n"
        "Player 2 (red) is the winner.\n"
        "Player 3 (blue) is the winner.\n"
        "\n"
        "Player 1 (white) killed 0 plane(s).\n"
        "Player 2 (red) killed 0 plane(s).\n"
        "Player 3 (blue) killed 0 plane(s).\n"
        "\n"
        "<- (A)gain or (E)nough ->\n";
    // 'x' writes the prompt once more, keypad 4 (Num Lock on) plays again.
    EXPECT_NE(r.run.out.find(results + "<- (A)gain or (E)nough ->\n" + PLAYERS), std::string::npos) << r.run.out;
    EXPECT_EQ(count(r.run.out, "It's a draw!!!"), 0);
    EXPECT_FALSE(traceFrame(r.frames, 2, 1).empty()) << "a second game was played";
    // 'E' ends the program after the second game's results, with an empty line and the credit line.
    EXPECT_NE(r.run.out.find(results + "\nZephyra "), std::string::npos) << r.run.out;
}

TEST(AgainQuestion, KeysThatEndPlayOrAreRefused)
{
    struct Case { const char* what; std::string keys; int prompts; bool playsAgain; };
    const Case cases[] = {
        {"E ends", "press E\n", 1, false},
        {"shifted e ends too", "down LShift\npress E\nup LShift\n", 1, false},
        {"keypad 6 ends", "press KP6\n", 1, false},
        {"grey arrows give 0 and a scan code, both refused", "press Left\npress Right\npress 6\n", 5, false},
        {"a plays again", "press A\n", 1, true},
        {"4 on the top row plays again", "press 4\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tape = game("line 2\nline\nline\n") + c.keys;
        if (c.playsAgain)
            tape += game("line\nline\nline\n") + "press E\n";
        const auto r = runTraced(tape);
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        const std::size_t firstResults = r.run.out.find("killed");
        const std::size_t secondGame = r.run.out.find(PLAYERS, firstResults);
        const std::string again = r.run.out.substr(firstResults, secondGame - firstResults);
        EXPECT_EQ(count(again, "<- (A)gain or (E)nough ->"), c.prompts);
        EXPECT_EQ(!traceFrame(r.frames, 2, 1).empty(), c.playsAgain);
    }
}

int lastFrame(const std::vector<std::string>& frames, int g)
{
    int last = 0;
    for (const std::string& f : frames)
        if (jsonNumber(f, "game") == g)
            last = static_cast<int>(jsonNumber(f, "frame"));
    return last;
}

TEST(Pause, TabPausesEscEnds)
{
    struct Case { const char* what; std::string play; int lastFrame; };
    const Case cases[] = {
        // Tab held at the end of frame 3 pauses; a key other than Tab or Esc changes nothing.
        {"Tab goes on", "@3 down Tab\nup Tab\npress A\npress Tab\n@6 down Esc\n", 6},
        {"Esc in the pause ends at once", "@3 down Tab\nup Tab\npress Esc\n", 3},
        {"Esc and Tab both down: pause first, then the end", "@3 down Tab\n@3 down Esc\nup Tab\npress Tab\n", 3},
        {"Esc alone ends after the frame it was seen in", "@4 down Esc\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = runTraced("line 2\nline\nline\nline\n" + c.play + "press E\n");
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_EQ(lastFrame(r.frames, 1), c.lastFrame);
    }
}

TEST(FrameLoop, CounterWrapsAt254)
{
    const auto r = runTraced("line 2\nline\nline\nline\n@256 down Esc\npress E\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    struct Expect { int frame, counter; };
    for (const Expect e : {Expect{1, 1}, Expect{253, 253}, Expect{254, 0}, Expect{255, 1}, Expect{256, 2}})
        EXPECT_EQ(jsonNumber(traceFrame(r.frames, 1, e.frame), "frameCounter"), e.counter) << "frame " << e.frame;
}

TEST(FrameLoop, KeysOfTheDelayAreReadInTheSameFrameAndHandedBackAfterTheGame)
{
    // E goes down in the delay of frame 2 and is never released during the game.
    const auto r = runTraced("line 2\nline\nline\nline\n@2 down E\n@4 down Esc\n"
                             "press A\nline\nline\nline\nline\n@3 down Esc\npress E\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(jsonNumber(tracePlane(traceFrame(r.frames, 1, 1), 1), "engineOn"), 0);
    EXPECT_EQ(jsonNumber(tracePlane(traceFrame(r.frames, 1, 2), 1), "engineOn"), 1);
    // The after-game reset cleared E: the next game starts with the engine off.
    EXPECT_EQ(jsonNumber(tracePlane(traceFrame(r.frames, 2, 2), 1), "engineOn"), 0);
}

}  // namespace
