// The machines' clocks in a play with prediction: how far this machine runs ahead of the others
// (its frame advantage), averaged, and how much longer its frames are made so that it falls back
// to them. Only the wait before a frame lengthens: the game and its frames are the same.
#pragma once

#include <array>
#include <cstdint>

namespace net::pace {

constexpr int AVERAGED_FRAMES = 8;   // the advantage is the mean of the last this many frames'
constexpr double SLACK_FRAMES = 1;   // an average at most this far ahead is left alone (send and frame steps)
constexpr int SPREAD_FRAMES = 8;     // half the advantage is taken back over about this many frames
constexpr int MOST_SHARE = 5;        // a frame is lengthened by at most its delay / MOST_SHARE

// How many frames this machine, at frame `own`, runs ahead of a machine whose newest frame heard
// here is `heard`: that machine has run on since it sent it, for half the round trip.
double advantage(long own, long heard, uint32_t roundTripMs, uint16_t paceMs);

// The last AVERAGED_FRAMES frames' advantages.
struct Window {
    std::array<double, AVERAGED_FRAMES> samples{};
    int count = 0, next = 0;
};
void add(Window& w, double advantage);
double mean(const Window& w);  // 0 while empty

// How much longer this frame is, in microseconds, for an averaged advantage of `ahead` frames:
// half of it over SPREAD_FRAMES frames, nothing within SLACK_FRAMES, at most the delay's share.
long lengthenUs(double ahead, uint16_t paceMs);

}  // namespace net::pace
