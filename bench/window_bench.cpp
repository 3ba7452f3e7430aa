// The window's share of a present: the emulated screen's changed rows scaled into 32-bit pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/scaler.h"

namespace {

struct Picture {
    int width, height;
    std::vector<uint8_t> pixels;
    uint32_t colours[256];
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h)
    {
        for (int i = 0; i < 256; ++i)
            colours[i] = 0xFF000000u | static_cast<uint32_t>(i) * 0x010101u;
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i % 97);
    }
};

// One present at the given output size: `changedRows` rows of the source changed since the last
// (all of them: the whole picture, as after a palette change).
void present(benchmark::State& state, int sourceWidth, int sourceHeight, int outputWidth, int outputHeight,
             bool wholeMultiples)
{
    const int changedRows = static_cast<int>(state.range(0));
    Picture picture(sourceWidth, sourceHeight);
    std::vector<uint32_t> output(static_cast<size_t>(outputWidth) * outputHeight);
    sdlhost::Scaler scaler;
    scaler.setLayout(sourceWidth, sourceHeight, outputWidth, outputHeight, wholeMultiples, 0xFF000000u);
    scaler.convert(picture.pixels.data(), picture.colours, output.data(), outputWidth * 4);
    uint8_t flip = 1;
    for (auto _ : state) {
        // the rows that change: spread over the picture, as planes and bullets are
        for (int r = 0; r < changedRows; ++r)
            picture.pixels[static_cast<size_t>((r * sourceHeight / changedRows) * sourceWidth + r)] ^= flip;
        flip = static_cast<uint8_t>(flip % 255 + 1);
        benchmark::DoNotOptimize(
            scaler.convert(picture.pixels.data(), picture.colours, output.data(), outputWidth * 4).size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Present320x200In1280x960(benchmark::State& state) { present(state, 320, 200, 1280, 960, false); }
void BM_Present320x200In1920x1080(benchmark::State& state) { present(state, 320, 200, 1920, 1080, false); }
void BM_Present320x200In1920x1080Whole(benchmark::State& state) { present(state, 320, 200, 1920, 1080, true); }
void BM_PresentText720x400In1280x960(benchmark::State& state) { present(state, 720, 400, 1280, 960, false); }

// 0: nothing changed (only the comparison); 20: a busy frame; all rows: the whole picture.
BENCHMARK(BM_Present320x200In1280x960)->Arg(0)->Arg(20)->Arg(200);
BENCHMARK(BM_Present320x200In1920x1080)->Arg(0)->Arg(20)->Arg(200);
BENCHMARK(BM_Present320x200In1920x1080Whole)->Arg(20)->Arg(200);
BENCHMARK(BM_PresentText720x400In1280x960)->Arg(2)->Arg(400);

}  // namespace
