// Recording a window run: the stream's recorder opened with the window's rules (a file that fails
// is told at once and the game goes on).
#include "platform/sdl/record.h"

#include <cstdio>

#include "stream/recorder.h"
#include "stream/stream.h"

namespace sdlhost::record {

namespace {

const stream::recorder::Policy policy{"zephyra", true, false};

}  // namespace

void start(const std::string& tapePath, const std::string& tracePath)
{
    std::string error;
    if (!stream::recorder::openTape(tapePath, policy, error))
        std::fprintf(stderr, "zephyra: %s; the game goes on without it\n", error.c_str());
    if (!stream::recorder::openTrace(tracePath, policy, error))
        std::fprintf(stderr, "zephyra: %s; the game goes on without it\n", error.c_str());
}

void finish()
{
    stream::leave();
    std::string error;
    stream::recorder::finish(error);  // told already, at once
}

void frameEnded()
{
    const stream::Clock& clock = stream::clock();
    stream::recorder::frameEnded(clock.plays, clock.frames);  // a fault is told, and the trace stops
}

}  // namespace sdlhost::record
