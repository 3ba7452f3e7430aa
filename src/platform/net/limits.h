// What one joined machine may cost the host: key bytes per frame and per second, and time spent
// too far behind the host's stream, however it trickles.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <utility>

namespace net::limits {

constexpr std::size_t KEY_BYTES_PER_FRAME = 256;   // eight players mashing every key give some 50
constexpr std::size_t KEY_BYTES_PER_SECOND = 2048;
constexpr long long BEHIND_WINDOW_MS = 30000;      // a machine more than the allowed lag behind ...
constexpr long long BEHIND_LIMIT_MS = 5000;        // ... this long in all within the window is dropped

// Key bytes taken from one machine: take() is asked before each message's bytes go into a pump
// point's delivery, and says whether they fit the frame's and the last second's budget.
struct KeyBudget {
    std::size_t thisPoint = 0;
    std::deque<std::pair<long long, std::size_t>> lastSecond;  // (ms, bytes) of the last second
    std::size_t inLastSecond = 0;
    void nextPoint() { thisPoint = 0; }
    bool take(std::size_t bytes, long long nowMs);
};

// Time a machine was too far behind, second by second over the window: one that catches up for
// a moment and falls behind again keeps adding to the same total.
struct BehindClock {
    static constexpr std::size_t SECONDS = BEHIND_WINDOW_MS / 1000;
    std::array<long long, SECONDS> msInSecond{};
    long long second = -1;  // the latest second counted
    long long last = -1;    // the time of the last update
    bool wasBehind = false;
    // Called whenever the host looks; the time since the last call counts if it was behind then.
    void update(bool behind, long long nowMs);
    long long totalMs() const;
    bool over() const { return totalMs() > BEHIND_LIMIT_MS; }
};

}  // namespace net::limits
