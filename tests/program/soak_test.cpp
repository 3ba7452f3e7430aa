// The soak: seeded random tapes of whole programs (2 to 8 players, 0 to 8 clouds, players' keys
// held and tapped, raw bytes with E0/E1 prefixes and stray breaks, pauses, several games joined by
// Again) through the runner. Each must end with status 0, a trace line for every frame, and the
// same bytes when run again, also when rolled back at every frame (--sync-test 3).
// ZEPHYRA_SOAK_TAPES=N and ZEPHYRA_SOAK_SEED=S run more or other tapes (tools/soak.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

using testing_support::jsonNumber;
using testing_support::runTraced;

// A small generator of our own, so that a seed makes the same tape with any standard library.
struct Rng {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int inN) { return below(inN) == 0; }
};

// Each player's fly, left and right keys by their tape names.
const char* const PLAYER_KEYS[9][3] = {
    {}, {"E", "Q", "W"}, {"Enter", "KP0", "KPPeriod"}, {"RBracket", "P", "LBracket"}, {"U", "T", "Y"},
    {"KPMinus", "KP5", "KP9"}, {"X", "Extra", "Z"}, {"N", "V", "B"}, {"Slash", "Comma", "Period"},
};

// A raw byte for the play: a prefix, a make code or a break code. Esc (01) and Tab (0F) are left
// out, as their makes would end or pause the play where the tape does not expect it.
std::string rawByte(Rng& r)
{
    static const char HEX[] = "0123456789abcdef";
    int b = 0;
    switch (r.below(4)) {
    case 0:
        b = r.chance(2) ? 0xE0 : 0xE1;
        break;
    case 1:
        do
            b = 0x02 + r.below(0x57);
        while (b == 0x0F);
        break;
    default:  // a break, often of a key never pressed
        b = 0x80 | (0x01 + r.below(0x58));
        break;
    }
    return std::string{HEX[b >> 4], HEX[b & 15]};
}

struct SoakTape {
    std::string text;
    std::vector<int> frames;  // frames of each game
};

SoakTape makeTape(uint64_t seed)
{
    Rng r{seed * 2654435761u + 1};
    SoakTape t;
    const int games = 1 + r.below(3);
    for (int g = 1; g <= games; ++g) {
        const int players = 2 + r.below(7);
        t.text += "line " + std::to_string(players) + "\nline " + std::to_string(r.below(9)) + "\nline " +
                  std::to_string(r.chance(3) ? r.below(30) : 0) + "\nline\n";
        // Under 800 frames nobody can lose all 16 lives, so the play ends where the tape says.
        const int length = 20 + r.below(700);
        for (int f = 1; f < length; ++f) {
            if (!r.chance(3))
                continue;
            const std::string at = "@" + std::to_string(f) + " ";
            switch (r.below(8)) {
            case 0:
            case 1:
            case 2: {  // a player's key held, let go or tapped; now and then a player not in the game
                const int p = r.chance(8) ? 1 + r.below(8) : 1 + r.below(players);
                static const char* const WORDS[] = {"down ", "up ", "press "};
                t.text += at + WORDS[r.below(3)] + PLAYER_KEYS[p][r.below(3)] + "\n";
                break;
            }
            case 3:
            case 4: {
                t.text += at + "byte";
                for (int n = 1 + r.below(3); n > 0; --n)
                    t.text += " " + rawByte(r);
                t.text += "\n";
                break;
            }
            case 5:  // the pause, with keys typed in it that do not end it
                t.text += at + "down Tab\n";
                for (int n = r.below(3); n > 0; --n)
                    t.text += r.chance(2) ? "press A\n" : "type 7\n";
                t.text += "press Tab\n";
                break;
            case 6:
                t.text += at + "press Pause\n";
                break;
            default:
                t.text += at + "byte e0 " + rawByte(r) + "\n";
                break;
            }
        }
        // The play ends in its last frame by Esc, held or typed in a pause.
        t.text += "@" + std::to_string(length) + (r.chance(3) ? " down Tab\npress Esc\n" : " down Esc\n");
        t.text += g < games ? "press A\n" : "press E\n";
        t.frames.push_back(length);
    }
    return t;
}

long fromEnvironment(const char* name, long otherwise)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : otherwise;
}

TEST(Soak, RandomTapesPlayWholeProgramsTheSameTwice)
{
    const long tapes = fromEnvironment("ZEPHYRA_SOAK_TAPES", 6);
    const long firstSeed = fromEnvironment("ZEPHYRA_SOAK_SEED", 1);
    long totalFrames = 0, totalGames = 0;
    for (long seed = firstSeed; seed < firstSeed + tapes; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const SoakTape t = makeTape(static_cast<uint64_t>(seed));
        const auto first = runTraced(t.text);
        ASSERT_EQ(first.run.status, 0) << first.run.err << "\n" << t.text;
        EXPECT_EQ(first.run.err, "");

        std::size_t line = 0;
        for (std::size_t g = 0; g < t.frames.size(); ++g)
            for (int f = 1; f <= t.frames[g]; ++f, ++line) {
                ASSERT_LT(line, first.frames.size()) << "no trace line for game " << g + 1 << " frame " << f;
                ASSERT_EQ(jsonNumber(first.frames[line], "game"), static_cast<double>(g + 1));
                ASSERT_EQ(jsonNumber(first.frames[line], "frame"), f);
            }
        EXPECT_EQ(line, first.frames.size()) << "more trace lines than frames";

        const auto second = runTraced(t.text);
        EXPECT_EQ(second.run.status, first.run.status);
        EXPECT_EQ(second.run.out, first.run.out);
        EXPECT_TRUE(second.frames == first.frames) << "the same tape traced otherwise";

        // Rolled back and run again at every frame (pauses, Pause keys and prefixes included).
        const auto again = runTraced(t.text, {"--sync-test", "3"});
        EXPECT_EQ(again.run.status, 0) << again.run.err;
        EXPECT_EQ(again.run.out, first.run.out);
        EXPECT_TRUE(again.frames == first.frames) << "the sync test traced otherwise";
        totalFrames += static_cast<long>(line);
        totalGames += static_cast<long>(t.frames.size());
    }
    std::printf("soak: %ld tapes from seed %ld, %ld games, %ld frames, each run twice\n", tapes, firstSeed,
                totalGames, totalFrames);
}

}  // namespace
