// The frame's own cost: each blitter at an origin inside the screen and at one that wraps over
// an edge, one busy 8-player frame's composition, and the 64000-byte copy the frame is measured in.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "flow/program.h"
#include "gfx/blit.h"
#include "gfx/compose.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "world/world.h"

namespace {

using namespace gfx;

// The game's own sprite files over a striped sky, as a game would have them.
void prepareGame()
{
    flow::resetProgram();
    resetDisplay();
    if (chdir(ZEPHYRA_DATA_DIR) != 0) {
        std::perror(ZEPHYRA_DATA_DIR);
        std::exit(1);
    }
    loadSpriteBank();
    recolourCloud(spriteBank[CLOUD_SLOT]);
    for (int k = 0; k < SURFACE_BYTES; ++k)
        backBuffer[k] = static_cast<uint8_t>(136 + k / 320 * 119 / 199);
}

// Origins of a block inside the screen and of one crossing the top edge (its top rows skipped,
// the rest wrapped), so both ways of placing pixels are measured.
constexpr int16_t INSIDE_X = 100, INSIDE_Y = 60, EDGE_X = 310, EDGE_Y = -4;

void originArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("edge")->Arg(0)->Arg(1);
}

int16_t originX(const benchmark::State& state) { return state.range(0) ? EDGE_X : INSIDE_X; }
int16_t originY(const benchmark::State& state) { return state.range(0) ? EDGE_Y : INSIDE_Y; }

void BM_DrawPlane(benchmark::State& state)
{
    prepareGame();
    const int16_t x = originX(state), y = originY(state);
    for (auto _ : state) {
        drawPlane(x, y, spriteBank[3], 5);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPlane)->Apply(originArgs);

void BM_DrawBullet(benchmark::State& state)
{
    prepareGame();
    const int16_t x = originX(state), y = originY(state);
    for (auto _ : state) {
        drawBullet(x, y, spriteBank[BULLET_SLOT]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawBullet)->Apply(originArgs);

void BM_DrawCloud(benchmark::State& state)
{
    prepareGame();
    const int16_t x = originX(state), y = originY(state);
    for (auto _ : state) {
        drawCloud(x, y, spriteBank[CLOUD_SLOT]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawCloud)->Apply(originArgs);

// Saves and restores of one kind, measured separately.
template <void (*Save)(int16_t, int16_t, Patch&)>
void BM_Save(benchmark::State& state)
{
    prepareGame();
    const int16_t x = originX(state), y = originY(state);
    Patch patch{};
    for (auto _ : state) {
        Save(x, y, patch);
        benchmark::DoNotOptimize(patch);
        benchmark::ClobberMemory();
    }
}

template <void (*Restore)(int16_t, int16_t, const Patch&)>
void BM_Restore(benchmark::State& state)
{
    prepareGame();
    const int16_t x = originX(state), y = originY(state);
    Patch patch{};
    for (int k = 0; k < 1024; ++k)
        patch.cell[k] = static_cast<uint8_t>(k);
    for (auto _ : state) {
        Restore(x, y, patch);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Save<savePlanePatch>)->Name("BM_SavePlanePatch")->Apply(originArgs);
BENCHMARK(BM_Restore<restorePlanePatch>)->Name("BM_RestorePlanePatch")->Apply(originArgs);
BENCHMARK(BM_Save<saveBulletPatch>)->Name("BM_SaveBulletPatch")->Apply(originArgs);
BENCHMARK(BM_Restore<restoreBulletPatch>)->Name("BM_RestoreBulletPatch")->Apply(originArgs);
BENCHMARK(BM_Save<saveCloudPatch>)->Name("BM_SaveCloudPatch")->Apply(originArgs);
BENCHMARK(BM_Restore<restoreCloudPatch>)->Name("BM_RestoreCloudPatch")->Apply(originArgs);

// A busy 8-player frame: four planes in the air, two exploding, two on the ground, five bullets
// in flight and eleven parked, eight clouds, at places drawn from the ranges the game reaches
// (planes and bullets cross every edge now and then). The scenes follow one another, so every
// composition restores where the last one saved.
constexpr int SCENES = 64;

struct Scene {
    std::array<world::Plane, world::MAX_PLAYERS + 1> planes;
    std::array<std::array<world::Bullet, world::BULLETS_PER_PLANE + 1>, world::MAX_PLAYERS + 1> bullets;
    std::array<world::Cloud, world::MAX_CLOUDS + 1> clouds;
};

std::array<Scene, SCENES> busyScenes()
{
    std::mt19937 random(10);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::array<Scene, SCENES> scenes{};
    for (Scene& s : scenes) {
        for (int p = 1; p <= 8; ++p) {
            world::Plane& plane = s.planes[p];
            plane.airborne = p <= 4;
            plane.exploding = p == 5 || p == 6;
            plane.pose = static_cast<int16_t>(plane.exploding ? 12 + 2 * between(0, 2) : between(0, 11));
            plane.x = static_cast<int16_t>(between(-25, 318));
            plane.y = static_cast<int16_t>(plane.airborne ? between(1, 165) : world::GROUND_Y);
        }
        int flying = 0;
        for (int p = 1; p <= 8; ++p)
            for (int b = 1; b <= 2; ++b) {
                world::Bullet& bullet = s.bullets[p][b];
                if (p <= 4 && flying < 5 && (b == 1 || p == 1)) {
                    ++flying;
                    bullet.x = static_cast<uint16_t>(between(-6, 309));
                    bullet.y = static_cast<uint16_t>(between(-6, 179));
                } else {
                    bullet.x = static_cast<uint16_t>(between(-25, 328));
                    bullet.y = world::PARKED_Y;
                }
            }
        for (int c = 1; c <= 8; ++c) {
            s.clouds[c].x = static_cast<uint16_t>(between(0, 319));
            s.clouds[c].y = static_cast<uint16_t>(between(51, 99));
        }
    }
    return scenes;
}

void enterScene(const Scene& scene)
{
    for (int p = 1; p <= 8; ++p) {
        world::Plane& plane = world::planes[p];
        plane.prevX = plane.x;
        plane.prevY = plane.y;
        plane.x = scene.planes[p].x;
        plane.y = scene.planes[p].y;
        plane.pose = scene.planes[p].pose;
        plane.airborne = scene.planes[p].airborne;
        plane.exploding = scene.planes[p].exploding;
        for (int b = 1; b <= 2; ++b) {
            world::Bullet& bullet = world::bullets[p][b];
            bullet.prevX = bullet.x;
            bullet.prevY = bullet.y;
            bullet.x = scene.bullets[p][b].x;
            bullet.y = scene.bullets[p][b].y;
        }
    }
    for (int c = 1; c <= 8; ++c) {
        world::Cloud& cloud = world::clouds[c];
        cloud.prevX = cloud.x;
        cloud.prevY = cloud.y;
        cloud.x = scene.clouds[c].x;
        cloud.y = scene.clouds[c].y;
    }
}

void busyFrame(benchmark::State& state, bool present)
{
    prepareGame();
    world::numPlayers = 8;
    world::numClouds = 8;
    const std::array<Scene, SCENES> scenes = busyScenes();
    enterScene(scenes[SCENES - 1]);
    composeFrame();
    int k = 0;
    for (auto _ : state) {
        enterScene(scenes[k]);
        k = (k + 1) % SCENES;
        composeFrame();
        if (present)
            presentFrame();
        benchmark::ClobberMemory();
    }
}

void BM_ComposeBusyFrame(benchmark::State& state)
{
    busyFrame(state, false);
}
BENCHMARK(BM_ComposeBusyFrame);

void BM_ComposeAndPresentBusyFrame(benchmark::State& state)
{
    busyFrame(state, true);
}
BENCHMARK(BM_ComposeAndPresentBusyFrame);

// The yardstick: one copy of a whole screen from one buffer to another.
void BM_Memcpy64000(benchmark::State& state)
{
    static uint8_t from[SURFACE_BYTES], to[SURFACE_BYTES];
    std::memset(from, 1, sizeof from);
    for (auto _ : state) {
        std::memcpy(to, from, SURFACE_BYTES);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy64000);

}  // namespace
