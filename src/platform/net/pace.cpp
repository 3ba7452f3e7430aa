// The frame advantage and the lengthening of frames it asks for (pace.h).
#include "platform/net/pace.h"

#include <algorithm>
#include <cmath>

namespace net::pace {

// Measures how many frames this machine runs ahead, averages the samples in a ring, and turns the
// mean into extra microseconds for a frame; own 110, heard 104, 80 ms round trip at 20 ms gives 6
// - 2 = 4.
double advantage(long own, long heard, uint32_t roundTripMs, uint16_t paceMs)
{
    if (paceMs == 0)
        return 0;
    return static_cast<double>(own - heard) - static_cast<double>(roundTripMs) / 2.0 / paceMs;
}

void add(Window& w, double advantage)
{
    w.samples[static_cast<std::size_t>(w.next)] = advantage;
    w.next = (w.next + 1) % AVERAGED_FRAMES;
    w.count = std::min(w.count + 1, AVERAGED_FRAMES);
}

double mean(const Window& w)
{
    if (w.count == 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < w.count; ++i)
        sum += w.samples[static_cast<std::size_t>(i)];
    return sum / w.count;
}

long lengthenUs(double ahead, uint16_t paceMs)
{
    if (paceMs == 0 || !(ahead > SLACK_FRAMES))
        return 0;
    // With ahead 4 and paceMs 20 this is 5000, which the cap of 4000 below cuts.
    const double us = ahead / 2 * paceMs * 1000.0 / SPREAD_FRAMES;
    return std::lround(std::min(us, paceMs * 1000.0 / MOST_SHARE));
}

}  // namespace net::pace
