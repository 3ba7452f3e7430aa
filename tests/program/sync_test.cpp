// The sync test of the runner (--sync-test N) over long games: rolled back 1, 2 and 8 frames at
// every frame and run again, every game must give the straight run's transcript, trace and last
// picture, with status 0. A state the snapshot left out shows either there or as status 70.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runCommand;
using testing_support::runTraced;

// Long tapes as tests/web/tapes.js makes them (the same generator and seeds): every player rolling,
// taking off, turning and firing for thousands of frames, pauses with keys typed in them, a
// second game after "(A)gain".
struct Lcg {
    // The whole generator is this one word, so the seed alone fixes every number that follows.
    uint32_t s;
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which serves as the generator's modulus. Dividing
        // by 2^32 gives a value from 0 up to but not including 1. Seed 14 gives 1037207573 first,
        // returned as about 0.2415.
        s = s * 1664525u + 1013904223u;
        return s / 4294967296.0;
    }
};

// Appends the steps of one game's play; the caller adds the answers before it and the key for the
// closing question after it. The draws come in a fixed order, so one draw more or less changes the
// rest of the tape.
void play(std::vector<std::string>& lines, Lcg& rnd, int players, int frames)
{
    static const char* const KEYS[8][3] = {
        {"E", "Q", "W"},      {"KPEnter", "Insert", "Delete"}, {"RBracket", "P", "LBracket"}, {"U", "T", "Y"},
        {"KPMinus", "KP5", "KP9"}, {"X", "Extra", "Z"},        {"N", "V", "B"},               {"KPSlash", "Comma", "Period"},
    };
    // Gives the second name of a key that has one, and an empty string for the rest.
    auto other = [](const std::string& k) -> std::string {
        return k == "KPEnter" ? "Enter" : k == "Insert" ? "KP0" : k == "Delete" ? "KPPeriod"
               : k == "KP9"   ? "PageUp" : k == "KPSlash" ? "Slash" : "";
    };
    // Keys are remembered by their name in KEYS even when the step was written with the other
    // name. One set serves all players because no name occurs twice in the table.
    std::set<std::string> held;
    auto step = [&](int f, const std::string& word, const std::string& key) {
        lines.push_back("@" + std::to_string(f) + " " + word + " " + key);
    };
    for (int f = 1; f < frames; ++f) {
        for (int p = 0; p < players; ++p) {
            std::string k3[3];
            for (int i = 0; i < 3; ++i) {
                // The draw is made before asking whether the key has another name, so each key
                // costs one draw either way.
                const bool swap = rnd.next() < 0.3;
                k3[i] = swap && !other(KEYS[p][i]).empty() ? other(KEYS[p][i]) : KEYS[p][i];
            }
            const std::string fly = KEYS[p][0], right = KEYS[p][2];
            const double r = rnd.next();
            // A branch whose held test fails passes r on to the later ones. With r = 0.05 the fly
            // key goes down if it is up, but is let go if it is held; with r = 0.08 and the key
            // up, the step becomes a tapped turn.
            if (r < 0.02) {
                for (const char* k : KEYS[p])
                    if (held.erase(k))
                        step(f, "up", k);
            } else if (r < 0.07 && !held.count(fly)) {
                step(f, "down", k3[0]);
                held.insert(fly);
            } else if (r < 0.10 && held.count(fly)) {
                step(f, "up", k3[0]);
                held.erase(fly);
            } else if (r < 0.14) {
                step(f, "press", rnd.next() < 0.6 ? k3[2] : k3[1]);
            } else if (r < 0.15) {
                step(f, "down", k3[2]);
                held.insert(right);
            } else if (r < 0.17 && held.count(right)) {
                step(f, "up", k3[2]);
                held.erase(right);
            }
        }
        // About six times in 2100 frames. The two lines after the Tab carry no frame, so they are
        // wait steps, which reach the program while it is blocked in the pause.
        if (rnd.next() < 0.003) {
            step(f, "down", "Tab");
            lines.push_back("up Tab");
            lines.push_back("press Tab");
        }
    }
    // The loop stops one frame short, so the play ends in frame `frames` itself and the trace has
    // exactly that many lines for this game.
    step(frames, "down", "Esc");
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

std::string eightPlayersTape()
{
    Lcg rnd{14};
    std::vector<std::string> lines = {"line 8", "line 8", "line 0", "line"};
    play(lines, rnd, 8, 2100);
    lines.push_back("press E");
    return joined(lines);
}

std::string twoGamesTape()
{
    // One generator runs on through both games, so the second play depends on how many draws the
    // first one made.
    Lcg rnd{15};
    std::vector<std::string> lines = {"type 9", "press Backspace", "line 5", "line 3", "line 15", "line"};
    play(lines, rnd, 5, 1800);
    for (const char* l : {"press A", "line 7", "type 12", "press Backspace", "press Backspace", "line 2", "line -1", "line"})
        lines.push_back(l);
    play(lines, rnd, 7, 2000);
    lines.push_back("press E");
    return joined(lines);
}

// The benchmarks' busy games: every plane flying round after round, firing, crashing, exploding.
std::string busyTape()
{
    testing_support::Command c;
    c.arguments = {"/bin/sh", std::string(ZEPHYRA_TEST_SOURCE_DIR) + "/../tools/busy-tape.sh", "2", "1600"};
    // The expectation below does not stop the function, as a fatal assertion cannot be used where
    // a value is returned; a failed script then shows in the frame count too.
    const testing_support::RunResult r = runCommand(c);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which the test refuses for the
    // straight run.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
    testing_support::TracedRun traced;
    std::string finalShot;
};

Outcome runWith(const std::string& tape, const std::vector<std::string>& extra)
{
    // The process number keeps test processes that run side by side from writing the same picture.
    const std::string shot =
        (fs::temp_directory_path() / ("zephyra-sync-" + std::to_string(::getpid()) + ".png")).string();
    std::vector<std::string> args = {"--final-shot", shot};
    args.insert(args.end(), extra.begin(), extra.end());
    Outcome r{runTraced(tape, args), ""};
    r.finalShot = readFile(shot);
    // The next run uses the same path, so a picture left here could pass for one that run failed
    // to write.
    std::remove(shot.c_str());
    return r;
}

struct SyncCase {
    const char* name;
    // A function and not the text, so that a tape is made when its test runs and not when the
    // cases are registered.
    std::string (*tape)();
    long frames;  // trace lines of the whole run
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const SyncCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncTest, RolledBackAtEveryFrameEveryRunIsTheStraightOne)
{
    const std::string tape = GetParam().tape();
    const Outcome straight = runWith(tape, {});
    ASSERT_EQ(straight.traced.run.status, 0) << straight.traced.run.err;
    // Shows that the tape played to its end, as two equal but shortened runs would prove little.
    ASSERT_EQ(static_cast<long>(straight.traced.frames.size()), GetParam().frames);
    ASSERT_FALSE(straight.finalShot.empty());
    for (const char* depth : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("--sync-test ") + depth);
        const Outcome again = runWith(tape, {"--sync-test", depth});
        EXPECT_EQ(again.traced.run.status, 0) << again.traced.run.err;
        EXPECT_EQ(again.traced.run.err, "");
        EXPECT_EQ(again.traced.run.out, straight.traced.run.out);
        // Compared as a bool, so that a failure does not print thousands of trace lines.
        EXPECT_TRUE(again.traced.frames == straight.traced.frames) << "the traces differ";
        EXPECT_TRUE(again.finalShot == straight.finalShot) << "the last pictures differ";
    }
}

INSTANTIATE_TEST_SUITE_P(LongGames, SyncTest,
                         ::testing::Values(SyncCase{"EightPlayersWithPauses", eightPlayersTape, 2100},
                                           SyncCase{"TwoGamesWithDelays", twoGamesTape, 3800},
                                           SyncCase{"BusyEightPlayerGames", busyTape, 3200}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
