// The sync test (--sync-test N): at the end of every frame of a play the runner rolls the game
// back N frames, to the snapshot of a pump point, runs those frames again with the bytes they had,
// and compares the whole state with the straight run's. A part the snapshot left out, or a frame
// that does not repeat itself, shows as a difference that ends the run with status 70.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "flow/play.h"
#include "flow/snapshot.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/output.h"
#include "stream/stream.h"

namespace headless {

namespace {

struct SyncTest {
    int depth = 0;
    std::vector<flow::Snapshot> pumpPoints;   // frame f's pump point, before its bytes, at f % depth
    std::vector<std::vector<uint8_t>> bytes;  // what frame f's delay delivered, at f % depth
    flow::Snapshot straight;                  // the frame's end as the straight run left it
    long firstFrame = 1;                      // no rollback goes back before it (a pause came before it)
    bool again = false;                       // frames are being run again
    long frameAgain = 0;                      // the frame being run again
};

SyncTest sync;

std::size_t slot(long frame)
{
    return static_cast<std::size_t>(frame % sync.depth);
}

[[noreturn]] void difference(int game, long frame, long from, const std::string& what)
{
    platform::output::flush();
    std::fprintf(stderr,
                 "zephyra-headless: sync test: frame %ld of game %d, run again from frame %ld (%ld back), %s\n",
                 frame, game, from, frame - from + 1, what.c_str());
    throw platform::ProgramExit{INTERNAL_ERROR, false};
}

}  // namespace

void setSyncTest(int depth)
{
    sync = SyncTest{};
    sync.depth = depth;
    sync.pumpPoints.resize(static_cast<std::size_t>(depth));
    sync.bytes.resize(static_cast<std::size_t>(depth));
}

bool syncTesting()
{
    return sync.depth > 0;
}

bool syncRunningAgain()
{
    return sync.again;
}

void syncPlayStarted()
{
    sync.firstFrame = 1;
}

void syncPumpPoint(long frame)
{
    flow::saveSnapshot(sync.pumpPoints[slot(frame)]);
    sync.bytes[slot(frame)].clear();
}

void syncDelivered(long frame, const std::vector<uint8_t>& bytes)
{
    auto& kept = sync.bytes[slot(frame)];
    kept.insert(kept.end(), bytes.begin(), bytes.end());
}

void syncDeliverAgain()
{
    stream::deliverAgain(sync.bytes[slot(sync.frameAgain)]);
}

// A frame that pauses cannot be run again without the keys of its pause: rollbacks start after it.
void syncPaused(int game, long frame)
{
    if (sync.again)
        difference(game, frame, frame, "the frame run again paused");
    sync.firstFrame = frame + 1;
}

void syncFrameEnded(int game, long frame)
{
    const long from = std::max(sync.firstFrame, frame - sync.depth + 1);
    if (from > frame)
        return;
    flow::saveSnapshot(sync.straight);
    flow::loadSnapshot(sync.pumpPoints[slot(from)]);
    sync.again = true;
    for (long f = from; f <= frame; ++f) {
        sync.frameAgain = f;
        if (flow::runFrame() && f < frame)
            difference(game, frame, from, "the play ended in frame " + std::to_string(f));
    }
    sync.again = false;
    if (const char* part = flow::snapshotDifference(sync.straight))
        difference(game, frame, from, std::string(part) + " differs");
}

}  // namespace headless
