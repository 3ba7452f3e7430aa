// The again question's grace and the final screen's wait.
#include "platform/sdl/ending.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/sdl/screens.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/waitkey.h"
#include "stream/keyseq.h"

namespace sdlhost {

namespace {

// Keys whose make the grace dropped: their repeats are dropped too, until they are let go.
std::array<bool, stream::KEY_COUNT> swallowed{};

bool inGrace(Clock::time_point now)
{
    return currentScreen() == Screen::Again && now - screenSince() < ENDING_GRACE;
}

}  // namespace

void endingFilter(std::vector<uint8_t>& bytes, Clock::time_point now)
{
    const bool grace = inGrace(now);
    std::vector<uint8_t> kept;
    kept.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const stream::KeySequence s = stream::readSequence(bytes.data(), bytes.size(), i);
        bool drop = false;
        if (s.kind != stream::KeySequence::Kind::Key) {
            drop = grace && s.kind != stream::KeySequence::Kind::Prefix;  // Pause: no character, nothing to answer
        } else if (s.make && (grace || swallowed[s.key])) {
            drop = true;
            swallowed[s.key] = true;
        } else if (!s.make) {
            swallowed[s.key] = false;
        }
        if (!drop)
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + s.length));
        i += s.length;
    }
    bytes.swap(kept);
}

void keepFinalScreen()
{
#ifdef __EMSCRIPTEN__
    return;  // the page shows its end page with the results
#endif
    screensFinal();
    waitForKey(ENDING_GRACE);
}

void resetEnding()
{
    swallowed.fill(false);
}

}  // namespace sdlhost
