// The budgets of key bytes and the clock of time spent behind.
#include "platform/net/limits.h"

#include <algorithm>

namespace net::limits {

bool KeyBudget::take(std::size_t bytes, long long nowMs)
{
    // Entries are in order of time, so the loop can stop at the first recent one. One exactly 1000
    // ms old is dropped.
    while (!lastSecond.empty() && lastSecond.front().first <= nowMs - 1000) {
        inLastSecond -= lastSecond.front().second;
        lastSecond.pop_front();
    }
    // A refused message is charged to neither budget.
    if (thisPoint + bytes > KEY_BYTES_PER_FRAME || inLastSecond + bytes > KEY_BYTES_PER_SECOND)
        return false;
    thisPoint += bytes;
    inLastSecond += bytes;
    if (bytes)
        lastSecond.emplace_back(nowMs, bytes);
    return true;
}

void BehindClock::update(bool behind, long long nowMs)
{
    const long long now = nowMs / 1000;
    // Slots are reused every SECONDS seconds, so those entered since the last update are emptied
    // first: from second 10 to 12, slots 11 and 12. A longer gap clears each slot once.
    for (long long s = std::max(second + 1, now - static_cast<long long>(SECONDS) + 1); s <= now; ++s)
        msInSecond[static_cast<std::size_t>(s) % SECONDS] = 0;
    second = std::max(second, now);
    // The whole gap since the last update is added to the current second's slot.
    if (wasBehind && last >= 0 && nowMs > last)
        msInSecond[static_cast<std::size_t>(now) % SECONDS] += nowMs - last;
    last = nowMs;
    wasBehind = behind;
}

long long BehindClock::totalMs() const
{
    long long total = 0;
    for (long long ms : msInSecond)
        total += ms;
    return total;
}

}  // namespace net::limits
