// The gentle turns (--tap-turns): a quick press of a turn key becomes one frame of it held; one
// held past the repeat delay turns on; every other key passes as it comes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/tapturns.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sdlhost::Clock;

constexpr bool GAME = true, SYSTEM = false;
// A release is the make code with its top bit set, so W | UP is 0x91. E0 goes before both the make
// and the break of a grey key.
constexpr uint8_t E = 0x12, W = 0x11, Q = 0x10, KP0 = 0x52, UP = 0x80, E0 = 0xE0;

// A due step ignores offered and gameHasKeyboard; out is what that one step must emit, not a
// running total.
struct Step {
    const char* what;
    int atMs;             // when, from the story's start
    bool due;             // a frame's delay (tapTurnsDue) instead of an offer
    Bytes offered;
    bool gameHasKeyboard;
    Bytes out;
};

// Times are computed from one start instead of slept through, so a story runs at once and its
// steps must be listed in time order.
void run(bool on, const std::vector<Step>& story)
{
    // The key state outlives a run, so each story starts by clearing it.
    sdlhost::resetTapTurns();
    sdlhost::setTapTurns(on);
    const Clock::time_point start = Clock::now();
    for (const Step& s : story) {
        SCOPED_TRACE(s.what);
        Bytes out;
        const Clock::time_point at = start + std::chrono::milliseconds(s.atMs);
        if (s.due)
            sdlhost::tapTurnsDue(at, out);
        else
            sdlhost::tapTurnsOffer(s.offered.data(), static_cast<int>(s.offered.size()), s.gameHasKeyboard, at, out);
        EXPECT_EQ(out, s.out);
    }
    // EXPECT_EQ does not return early, so this is reached even after a mismatch and later tests
    // start with the option off.
    sdlhost::setTapTurns(false);
}

TEST(TapTurns, AQuickPressIsOneFrameHeldAndALongOneTurnsOn)
{
    // W, let go at 120 ms, stays silent at 400, while Q, down since 500 and still held at 810,
    // gets a second make after 310 ms. From then on its repeats and release must pass, or the game
    // would keep it down.
    run(true, {
        {"W pressed in play: its make and its break at once", 0, false, {W}, GAME, {W, W | UP}},
        {"its typematic repeat stands for the same press", 50, false, {W}, GAME, {}},
        {"a delay before the repeat delay: nothing", 100, true, {}, GAME, {}},
        {"its release: the game has it up already", 120, false, {W | UP}, GAME, {}},
        {"a delay past the repeat delay: nothing of a key let go", 400, true, {}, GAME, {}},
        {"Q pressed", 500, false, {Q}, GAME, {Q, Q | UP}},
        {"Q held past the repeat delay: down again, for good", 810, true, {}, GAME, {Q}},
        {"its repeats now go as they come", 850, false, {Q}, GAME, {Q}},
        {"and its release too", 900, false, {Q | UP}, GAME, {Q | UP}},
        {"the fly key, E, is no turn key", 1000, false, {E, E | UP}, GAME, {E, E | UP}},
        {"grey Insert is player 2's left key, with its prefix", 1100, false, {E0, KP0}, GAME, {E0, KP0, E0, KP0 | UP}},
        {"its release with the prefix", 1150, false, {E0, KP0 | UP}, GAME, {}},
        {"a turn key at the questions types as it comes", 1200, false, {W}, SYSTEM, {W}},
        {"and its release", 1250, false, {W | UP}, SYSTEM, {W | UP}},
    });
}

TEST(TapTurns, OffEverythingPassesAsItComes)
{
    // W is still held at 1000 ms, yet the delay adds nothing, and the one release passes through
    // as 0x91.
    run(false, {
        {"W pressed", 0, false, {W}, GAME, {W}},
        {"a delay much later", 1000, true, {}, GAME, {}},
        {"W let go", 1100, false, {W | UP}, GAME, {W | UP}},
    });
}

}  // namespace
