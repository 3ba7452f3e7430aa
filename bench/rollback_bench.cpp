// The rollback's cost in a busy 8-player play: saving and restoring the snapshot of the whole game
// state, the deepest rollback (the restore plus 8 frames run again, as a correction does it), and
// the world's digest every network machine takes at every frame's end (with the trace line alone,
// which it hashes). tools/bench-rollback.sh sets them against the 64000-byte copy and a frame's
// delay at 15.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/play.h"
#include "flow/program.h"
#include "flow/snapshot.h"
#include "gfx/display.h"
#include "gfx/screens.h"
#include "gfx/sprites.h"
#include "input/keyboard.h"
#include "platform/keyboard.h"
#include "platform/net/digest.h"
#include "platform/tape.h"
#include "platform/trace.h"
#include "world/world.h"

namespace {

constexpr long BUSY_FRAME = 700;  // planes in the air, shots in flight, explosions
constexpr int DEEPEST = 8;

std::vector<platform::TapeStep> busySteps;

// The bytes the busy tape delivers in the delay of `frame`.
void deliverFrame(long frame)
{
    for (const platform::TapeStep& s : busySteps)
        if (s.frame == frame)
            for (uint8_t b : s.bytes)
                platform::keyboardByte(b);
}

// The game in play at BUSY_FRAME of tools/busy-tape.sh's first game, 8 players and 8 clouds.
void prepareBusyPlay()
{
    std::FILE* p = popen("sh '" ZEPHYRA_SOURCE_DIR "/tools/busy-tape.sh' 1 2000", "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        text.append(buffer, n);
    std::string error;
    if (!p || pclose(p) != 0 || !platform::parseTape(text, busySteps, error) || chdir(ZEPHYRA_DATA_DIR) != 0) {
        std::fprintf(stderr, "rollback bench: no busy tape or no sprite files %s\n", error.c_str());
        std::exit(1);
    }
    flow::resetProgram();
    gfx::resetDisplay();
    world::numPlayers = 8;
    world::numClouds = 8;
    world::frameDelayMs = 0;
    gfx::setGraphicsMode();
    input::installKeyboardHandler();
    gfx::loadSpriteBank();
    gfx::setGraphicsMode();
    gfx::preparePlayScreen();
    flow::setupGame();
    for (long f = 1; f < BUSY_FRAME; ++f) {
        deliverFrame(f);  // the handler is on, as in the delay that begins the frame
        flow::runFrame();
    }
}

void BM_SnapshotSave(benchmark::State& state)
{
    prepareBusyPlay();
    flow::Snapshot s;
    for (auto _ : state) {
        flow::saveSnapshot(s);
        benchmark::DoNotOptimize(s.bytes.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(flow::snapshotBytes());
}
BENCHMARK(BM_SnapshotSave);

void BM_SnapshotRestore(benchmark::State& state)
{
    prepareBusyPlay();
    flow::Snapshot s;
    flow::saveSnapshot(s);
    for (auto _ : state) {
        flow::loadSnapshot(s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnapshotRestore);

// The restore, then 8 frames with their keys, each run to its end; nothing is shown.
void BM_Rollback8(benchmark::State& state)
{
    prepareBusyPlay();
    flow::Snapshot s;
    flow::saveSnapshot(s);
    for (auto _ : state) {
        flow::loadSnapshot(s);
        for (long f = BUSY_FRAME; f < BUSY_FRAME + DEEPEST; ++f) {
            deliverFrame(f);
            benchmark::DoNotOptimize(flow::runFrame());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rollback8);

// The digest of a frame: its trace line, the keyboard's state and the sprite bank's digest.
void BM_WorldDigest(benchmark::State& state)
{
    prepareBusyPlay();
    net::noteSprites();
    for (auto _ : state)
        benchmark::DoNotOptimize(net::worldDigest(1, BUSY_FRAME - 1));
}
BENCHMARK(BM_WorldDigest);

void BM_TraceLine(benchmark::State& state)
{
    prepareBusyPlay();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::traceLineText(1, BUSY_FRAME - 1));
}
BENCHMARK(BM_TraceLine);

}  // namespace
