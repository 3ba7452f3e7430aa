// The frame-rate report: frames, frames per second and the median frame time of each play, by the
// stream's count of frames and the performance counter.
#include "platform/sdl/framerate.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stream/stream.h"

namespace sdlhost {

namespace {

bool reportFrameRate = false;
uint64_t playStart = 0, lastFrameEnd = 0;
std::vector<float> frameIntervals;  // milliseconds, for the median
bool reported = false;  // the current play's figure is written

// The figure of the play the stream's clock is in, once it has frames.
void printFrameRate()
{
    const auto framesThisPlay = static_cast<uint64_t>(stream::clock().frames);
    if (!reportFrameRate || framesThisPlay == 0 || reported)
        return;
    const double seconds =
        static_cast<double>(lastFrameEnd - playStart) / static_cast<double>(SDL_GetPerformanceFrequency());
    double median = 0;
    if (!frameIntervals.empty()) {
        auto middle = frameIntervals.begin() + static_cast<std::ptrdiff_t>(frameIntervals.size() / 2);
        std::nth_element(frameIntervals.begin(), middle, frameIntervals.end());
        median = *middle;
    }
    std::fprintf(stderr, "zephyra: game %d: %llu frames in %.3f s, %.1f frames per second, median frame %.3f ms\n",
                 stream::clock().plays, static_cast<unsigned long long>(framesThisPlay), seconds,
                 seconds > 0 ? static_cast<double>(framesThisPlay) / seconds : 0.0, median);
    std::fflush(stderr);
    frameIntervals.clear();
    reported = true;
}

}  // namespace

void startFrameRate()
{
    const char* fps = std::getenv("ZEPHYRA_FPS");
    reportFrameRate = fps && *fps && *fps != '0';
    frameIntervals.clear();
    reported = false;
}

// Called before the stream's clock counts the new play: the figure is the last play's.
void frameRatePlayStarted()
{
    printFrameRate();
    reported = false;
    playStart = lastFrameEnd = SDL_GetPerformanceCounter();
}

void frameRateFrameEnded()
{
    if (!reportFrameRate)
        return;  // a clock read is a good part of a frame at delay 0
    const uint64_t now = SDL_GetPerformanceCounter();
    if (frameIntervals.size() < 1000000)
        frameIntervals.push_back(static_cast<float>(static_cast<double>(now - lastFrameEnd) * 1000.0 /
                                                    static_cast<double>(SDL_GetPerformanceFrequency())));
    lastFrameEnd = now;
}

void stopFrameRate()
{
    printFrameRate();
}

}  // namespace sdlhost
