// The machines' clocks with prediction: the frame advantage, its average, the lengthening it asks
// for, and two machines started apart coming into step with it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/net/pace.h"

namespace {

namespace pace = net::pace;

TEST(Pace, TheAdvantageIsTheFramesAheadOfWhatIsHeardLessHalfTheRoundTrip)
{
    struct Case {
        long own, heard;
        uint32_t roundTripMs;
        uint16_t paceMs;
        double advantage;
    };
    const Case cases[] = {
        {100, 100, 0, 15, 0},      {100, 96, 60, 15, 2},        {100, 98, 124, 15, 2 - 62.0 / 15},
        {100, 104, 30, 15, -5},    {10, 0, 0, 15, 10},          {100, 90, 60, 0, 0},  // delay 0: no pace to keep
        {500, 490, 200, 100, 9},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pace::advantage(c.own, c.heard, c.roundTripMs, c.paceMs), c.advantage, 1e-9)
            << c.own << " " << c.heard << " " << c.roundTripMs << " " << c.paceMs;
}

TEST(Pace, TheAverageIsOfTheLastFramesOnly)
{
    pace::Window w;
    EXPECT_EQ(pace::mean(w), 0);
    pace::add(w, 4);
    pace::add(w, 2);
    EXPECT_EQ(pace::mean(w), 3);
    for (int i = 0; i < pace::AVERAGED_FRAMES; ++i)
        pace::add(w, 1);
    EXPECT_EQ(pace::mean(w), 1);  // the 4 and the 2 have gone
    for (int i = 0; i < pace::AVERAGED_FRAMES / 2; ++i)
        pace::add(w, -1);
    EXPECT_EQ(pace::mean(w), 0);
}

TEST(Pace, AMachineAheadLengthensItsFramesByHalfItsAdvantageSpreadAndBounded)
{
    struct Case {
        double ahead;
        uint16_t paceMs;
        long us;
    };
    const Case cases[] = {
        {-5, 15, 0}, {0.5, 15, 0}, {1, 15, 0},  // behind, or within the slack of sending
        {2, 15, 1875},                          // a frame (15 ms) over 8 frames
        {2.8, 15, 2625}, {4, 15, 3000},         // 3000: a frame's delay / 5, the most
        {30, 15, 3000},  {4, 100, 20000}, {3, 100, 18750}, {4, 0, 0}, {1.5, 1, 94},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pace::lengthenUs(c.ahead, c.paceMs), c.us) << c.ahead << " frames at " << c.paceMs << " ms";
}

// Two machines at delay 15 whose frames reach each other in `oneWayMs`, the second starting the
// play `startsLaterMs` after the first (as a joiner starts when the host's title decision comes);
// each runs the controller once a frame. Gives, after `frames` frames, how far apart in time they
// begin the same frame (the second's start minus the first's, ms), and what each lengthened in all.
struct Together {
    double apartMs, lengthenedMs[2];
};
Together twoMachines(double oneWayMs, double startsLaterMs, int frames)
{
    constexpr uint16_t PACE = 15;
    std::vector<double> start[2];  // each frame's start, ms
    pace::Window window[2];
    double now[2] = {0, startsLaterMs}, lengthened[2] = {0, 0};
    for (int f = 1; f <= frames; ++f) {
        for (int m = 0; m < 2; ++m) {
            // Frame f is sent at its start, so the other machine's frames heard are those begun
            // oneWayMs ago or more; the other is followed as far as it has run.
            const std::vector<double>& other = start[1 - m];
            long heard = 0;
            while (heard < static_cast<long>(other.size()) && other[static_cast<std::size_t>(heard)] + oneWayMs <= now[m])
                ++heard;
            pace::add(window[m], pace::advantage(f, heard, static_cast<uint32_t>(2 * oneWayMs), PACE));
            const double extra = static_cast<double>(pace::lengthenUs(pace::mean(window[m]), PACE)) / 1000;
            start[m].push_back(now[m]);
            lengthened[m] += extra;
            now[m] += PACE + extra;
        }
    }
    return {start[1].back() - start[0].back(), {lengthened[0], lengthened[1]}};
}

TEST(Pace, TwoMachinesStartedApartComeIntoStepWithoutBothSlowingOnAndOn)
{
    for (const double oneWay : {0.0, 30.0, 50.0, 100.0}) {
        // The first machine is ahead by the time the second took to start: 4 frames at 60 ms.
        const Together r = twoMachines(oneWay, 60, 2000);  // 30 s
        EXPECT_LT(std::abs(r.apartMs), 15) << oneWay << " ms each way";
        EXPECT_GT(r.lengthenedMs[0], 30) << oneWay << " ms each way: the machine ahead gave back its lead";
        EXPECT_LT(r.lengthenedMs[0] + r.lengthenedMs[1], 120) << oneWay << " ms each way: they kept their pace";
    }
    // Started together, nobody lengthens anything.
    const Together together = twoMachines(50, 0, 2000);
    EXPECT_EQ(together.lengthenedMs[0] + together.lengthenedMs[1], 0);
}

}  // namespace
