// When the window's key bytes reach the emulated keyboard: every change the game is told stands
// over a frame end, and repeats of keys held from the play into a question are dropped.
#include <gtest/gtest.h>

#include <vector>

#include "stream/keyflow.h"
#include "stream/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A story of offered bytes and frame ends. For an offer, `bytes` is what goes at once; for a frame
// end, what the next frame's delay delivers before its events.
struct Step {
    const char* what;
    bool frameEnd;
    Bytes offered;
    bool gameHasKeyboard;
    Bytes bytes;
};

constexpr bool GAME = true, SYSTEM = false;
constexpr uint8_t E = 0x12, W = 0x11, TAB = 0x0F, BACKSPACE = 0x0E, UP = 0x80;

Step offer(const char* what, Bytes offered, bool game, Bytes now)
{
    return {what, false, std::move(offered), game, std::move(now)};
}
Step frameEnd(const char* what, Bytes due)
{
    return {what, true, {}, GAME, std::move(due)};
}

void run(const std::vector<Step>& story)
{
    stream::reset();
    stream::flowPlayStarted();
    for (const Step& s : story) {
        SCOPED_TRACE(s.what);
        Bytes out;
        if (s.frameEnd) {
            stream::frameEnded();  // the stream's clock counts the frames the key flow waits for
            stream::flowDue(out);
        } else {
            stream::flowOffer(s.offered.data(), s.offered.size(), s.gameHasKeyboard, out);
        }
        EXPECT_EQ(out, s.bytes);
    }
}

TEST(WindowKeyFlow, EveryChangeStandsOverAFrameEnd)
{
    run({
        offer("Tab tapped inside one delay: the make goes, the release waits", {TAB, TAB | UP}, GAME, {TAB}),
        frameEnd("the frame ends with Tab down: the release is due", {TAB | UP}),
        frameEnd("and is given once", {}),

        offer("E pressed", {E}, GAME, {E}),
        frameEnd("a frame sees it", {}),
        offer("its typematic make goes as it comes", {E}, GAME, {E}),
        offer("released a frame later: at once", {E | UP}, GAME, {E | UP}),
        offer("pressed again before the frame ended: waits, so the press is fresh", {E}, GAME, {}),
        frameEnd("the frame saw E up: now the make", {E}),

        offer("W tapped twice in one delay, its second make repeated", {W, W | UP, W, W, W | UP}, GAME, {W}),
        offer("E let go in the same delay, after W", {E | UP}, GAME, {}),
        frameEnd("one change per key and frame, in the order they began to wait", {W | UP, E | UP}),
        frameEnd("W's second press", {W}),
        frameEnd("W's second release", {W | UP}),
        frameEnd("nothing left", {}),

        offer("keypad Enter and Enter are two keys", {0xE0, 0x1C, 0x1C, 0xE0, 0x9C}, GAME, {0xE0, 0x1C, 0x1C}),
        offer("Pause goes whole, through waiting keys", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, GAME,
              {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}),
        frameEnd("keypad Enter's release", {0xE0, 0x9C}),
    });
}

TEST(WindowKeyFlow, TheSystemsKeysGoAsTheyCome)
{
    run({
        offer("E tapped in the delay of the frame that pauses", {E, E | UP}, GAME, {E}),
        offer("E typed in the pause reaches the system, both ways", {E, E | UP}, SYSTEM, {E, E | UP}),
        frameEnd("after the pause the frame ends: the game's E goes up", {E | UP}),
        frameEnd("another frame", {}),

        offer("E held in play", {E}, GAME, {E}),
        frameEnd("frames go by", {}),
        offer("the play has ended: its repeats type nothing", {E, E}, SYSTEM, {}),
        offer("let go at the again question", {E | UP}, SYSTEM, {E | UP}),
        offer("pressed again: it types, and so do its repeats", {E, E, E}, SYSTEM, {E, E, E}),
        offer("let go", {E | UP}, SYSTEM, {E | UP}),

        offer("Backspace held at a question repeats as typing does", {BACKSPACE, BACKSPACE, BACKSPACE | UP}, SYSTEM,
              {BACKSPACE, BACKSPACE, BACKSPACE | UP}),

        offer("W pressed at the title", {W}, SYSTEM, {W}),
        offer("its repeats reach the game once it has the keyboard", {W}, GAME, {W}),
        offer("let go before a frame ended: waits", {W | UP}, GAME, {}),
        frameEnd("due after the frame", {W | UP}),
    });
}

// A new play forgets what waited in the last one: the game cleared its table in between.
TEST(WindowKeyFlow, ANewPlayStartsWithNothingWaiting)
{
    run({
        offer("Esc tapped ends the play", {0x01, 0x81}, GAME, {0x01}),
        offer("at the results, E pressed and held", {E}, SYSTEM, {E}),
    });
    stream::flowPlayStarted();
    Bytes out;
    stream::frameEnded();  // the stream's clock counts the frames the key flow waits for
    stream::flowDue(out);
    EXPECT_EQ(out, Bytes{}) << "Esc's release of the last play is not given";
    const Bytes release{E | UP};
    stream::flowOffer(release.data(), 1, GAME, out);
    EXPECT_EQ(out, Bytes{}) << "a key the game does not have down is not released twice";
}

}  // namespace
