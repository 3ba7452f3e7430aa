// The window's scaler without a window: even pixels at every size, whole multiples exact, and a
// redraw of only the changed rows that leaves the same picture as a redraw of everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/scaler.h"

namespace {

using sdlhost::Rect;
using sdlhost::Scaler;

struct Size {
    int source, output;
};
// The emulated screen's two sizes into windows and screens people have.
const Size SIZES[] = {{320, 320},  {320, 400},  {320, 480},  {320, 640},  {320, 700},  {320, 960},
                      {320, 1000}, {320, 1080}, {320, 1280}, {320, 1440}, {320, 1920}, {200, 240},
                      {200, 480},  {200, 600},  {200, 768},  {200, 960},  {200, 1080}, {200, 1200},
                      {720, 640},  {720, 960},  {720, 1440}, {720, 1920}, {400, 480},  {400, 960},  {400, 1080}};

// Each source pixel's share of the output, in output pixels, and how many output pixels show it
// alone.
void coverage(const sdlhost::Taps& t, int source, std::vector<double>& share, std::vector<int>& alone)
{
    share.assign(static_cast<size_t>(source), 0.0);
    alone.assign(static_cast<size_t>(source), 0);
    for (size_t x = 0; x < t.first.size(); ++x) {
        share[t.first[x]] += (256 - t.weight[x]) / 256.0;
        share[t.second[x]] += t.weight[x] / 256.0;
        alone[t.first[x]] += t.weight[x] == 0;
    }
}

TEST(Scaler, EveryPixelIsAsWideAsItsNeighboursAtEverySize)
{
    for (const Size& s : SIZES) {
        SCOPED_TRACE(std::to_string(s.source) + " -> " + std::to_string(s.output));
        const sdlhost::Taps t = sdlhost::axisTaps(s.source, s.output);
        ASSERT_EQ(t.first.size(), static_cast<size_t>(s.output));
        for (size_t x = 0; x < t.first.size(); ++x) {
            // a blend is only ever between two neighbours, left to right
            ASSERT_TRUE(t.second[x] == t.first[x] || t.second[x] == t.first[x] + 1) << x;
            ASSERT_TRUE(x == 0 || t.first[x] >= t.first[x - 1]) << x;
        }
        std::vector<double> share;
        std::vector<int> alone;
        coverage(t, s.source, share, alone);
        const double even = static_cast<double>(s.output) / s.source;
        const int k = s.output / s.source;
        // Each pixel gets its share, to the rounding of the mixes (a nearest scale by 2.4 makes
        // pixels of 2 and 3, which merge the lives dots or lose them).
        for (int i = 0; i < s.source; ++i) {
            EXPECT_NEAR(share[static_cast<size_t>(i)], even, 0.02) << "source pixel " << i;
            EXPECT_GE(alone[static_cast<size_t>(i)], k - 1) << "source pixel " << i;
        }
    }
}

TEST(Scaler, WholeMultiplesAreRepeatedPixels)
{
    for (const Size& s : {Size{320, 1280}, Size{200, 1000}, Size{720, 1440}, Size{320, 320}}) {
        const sdlhost::Taps t = sdlhost::axisTaps(s.source, s.output);
        const int k = s.output / s.source;
        for (int x = 0; x < s.output; ++x) {
            ASSERT_EQ(t.first[static_cast<size_t>(x)], x / k);
            ASSERT_EQ(t.weight[static_cast<size_t>(x)], 0);
        }
    }
}

TEST(Scaler, PictureArea)
{
    struct Case {
        int sw, sh, ow, oh;
        bool whole;
        Rect area;
    };
    const Case cases[] = {
        {320, 200, 1280, 960, false, {0, 0, 1280, 960}},
        {320, 200, 1920, 1080, false, {240, 0, 1440, 1080}},
        {320, 200, 1000, 1000, false, {0, 125, 1000, 750}},
        {320, 200, 1280, 960, true, {0, 80, 1280, 800}},     // 4 x 4: 4 x 5 is too high
        {320, 200, 1920, 1080, true, {160, 40, 1600, 1000}},  // 5 x 5
        {320, 200, 1600, 1200, true, {0, 0, 1600, 1200}},     // 5 x 6, the 4:3 shape
        {320, 200, 1000, 700, true, {20, 50, 960, 600}},      // 3 x 3 rather than 2 x 3
        {720, 400, 1920, 1080, true, {240, 140, 1440, 800}},  // 2 x 2
        {720, 400, 640, 480, true, {0, 40, 640, 400}},        // not once as wide: that way sharp
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlhost::pictureArea(c.sw, c.sh, c.ow, c.oh, c.whole), c.area)
            << c.sw << "x" << c.sh << " in " << c.ow << "x" << c.oh << (c.whole ? " whole" : "");
}

// An output buffer, and the scaler's picture of a source in it.
struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t* data() { return pixels.data(); }
    int pitch() const { return width * 4; }
};

struct Source {
    int width, height;
    std::vector<uint8_t> pixels;
    uint32_t colours[256];
    Source(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h)
    {
        for (int i = 0; i < 256; ++i)
            colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010305 & 0xFFFFFF);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>((i * 7 + i / static_cast<size_t>(w)) % 251);
    }
};

// A fresh scaler's picture of `source`: what every incremental redraw must come to.
std::vector<uint32_t> fullPicture(const Source& source, int w, int h, bool whole)
{
    Scaler scaler;
    scaler.setLayout(source.width, source.height, w, h, whole, 0xFF000000u);
    Canvas canvas(w, h, 0x12345678u);
    scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
    return canvas.pixels;
}

TEST(Scaler, ChangedRowsAloneGiveTheWholePicture)
{
    struct Case {
        int sw, sh, ow, oh;
        bool whole;
        bool alikeRows;  // runs of equal rows, as on a text screen
    };
    const Case cases[] = {
        {320, 200, 1280, 960, false, false},  // 4 x 4.8
        {320, 200, 1920, 1080, false, false},
        {720, 400, 800, 600, false, false},  // text screen, narrower than the source
        {720, 400, 1280, 960, false, true},
        {320, 200, 1920, 1080, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ow) + "x" + std::to_string(c.oh) + (c.whole ? " whole" : "") +
                     (c.alikeRows ? " alike rows" : ""));
        Source source(c.sw, c.sh);
        if (c.alikeRows)
            for (int y = 0; y < c.sh; ++y)
                std::memcpy(&source.pixels[static_cast<size_t>(y * c.sw)],
                            &source.pixels[static_cast<size_t>(y / 16 % 3 * c.sw)], static_cast<size_t>(c.sw));
        Scaler scaler;
        scaler.setLayout(c.sw, c.sh, c.ow, c.oh, c.whole, 0xFF000000u);
        Canvas canvas(c.ow, c.oh, 0x12345678u);  // what the window held before: none of it may show
        std::vector<Rect> bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        ASSERT_EQ(bands, std::vector<Rect>({Rect{0, 0, c.ow, c.oh}})) << "the first picture is all of the output";
        EXPECT_EQ(canvas.pixels, fullPicture(source, c.ow, c.oh, c.whole));
        const Rect area = scaler.picture();

        EXPECT_TRUE(scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch()).empty())
            << "nothing changed, nothing written";

        std::srand(9);
        for (int step = 0; step < 40; ++step) {
            // a few pixels of one row, a row next to it now and then, the first and last rows too
            const int row = step < 2 ? (step == 0 ? 0 : c.sh - 1) : std::rand() % c.sh;
            for (int n = 0; n < 3; ++n)
                source.pixels[static_cast<size_t>(row * c.sw + std::rand() % c.sw)] ^= 0x5A;
            if (step % 5 == 4 && row + 1 < c.sh)
                source.pixels[static_cast<size_t>((row + 1) * c.sw)] ^= 0x33;
            const std::vector<uint32_t> before = canvas.pixels;
            bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
            ASSERT_EQ(canvas.pixels, fullPicture(source, c.ow, c.oh, c.whole)) << "after changing row " << row;

            // Every pixel written lies in a band, and the bands are a few rows of the picture, no
            // wider than the changed pixels' columns (a source pixel and its two neighbours' mixes).
            int height = 0;
            for (const Rect& b : bands) {
                EXPECT_GE(b.x, area.x);
                EXPECT_LE(b.x + b.w, area.x + area.w);
                height += b.h;
            }
            EXPECT_LE(height, 2 * (c.oh / c.sh + 2)) << "row " << row;
            for (int y = 0; y < c.oh; ++y)
                for (int x = 0; x < c.ow; ++x) {
                    const size_t i = static_cast<size_t>(y * c.ow + x);
                    if (x == 0 && std::memcmp(&before[i], &canvas.pixels[i], 4u * c.ow) == 0)
                        break;  // the row is as it was
                    if (before[i] == canvas.pixels[i])
                        continue;
                    bool inBand = false;
                    for (const Rect& b : bands)
                        inBand = inBand || (y >= b.y && y < b.y + b.h && x >= b.x && x < b.x + b.w);
                    ASSERT_TRUE(inBand) << "output pixel " << x << "," << y << " written outside the bands";
                }
        }

        // A new palette changes every row.
        source.colours[source.pixels[0]] ^= 0x00FFFFFFu;
        bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        ASSERT_EQ(bands, std::vector<Rect>({Rect{area.x, area.y, area.w, area.h}}));
        EXPECT_EQ(canvas.pixels, fullPicture(source, c.ow, c.oh, c.whole));

        // Lost pixels: all again, bars included.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0x12345678u);
        scaler.invalidate();
        scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        EXPECT_EQ(canvas.pixels, fullPicture(source, c.ow, c.oh, c.whole));
    }
}

// The bars are the background, and where the picture is at least twice the source the centre of
// every source pixel shows its own colour unmixed (what a look at a screenshot relies on).
TEST(Scaler, BarsAreBackgroundAndPixelCentresUnmixed)
{
    struct Case {
        int sw, sh, ow, oh;
    };
    for (const Case& c : {Case{320, 200, 1920, 1080}, Case{320, 200, 640, 480}, Case{320, 200, 800, 600}, Case{720, 400, 1920, 1080}}) {
        SCOPED_TRACE(std::to_string(c.sw) + " in " + std::to_string(c.ow) + "x" + std::to_string(c.oh));
        Source source(c.sw, c.sh);
        const std::vector<uint32_t> out = fullPicture(source, c.ow, c.oh, false);
        const Rect a = sdlhost::letterbox(c.ow, c.oh);
        auto at = [&](int x, int y) { return out[static_cast<size_t>(y * c.ow + x)]; };
        for (int y = 0; y < c.oh; y += 7) {
            if (a.x > 0) {
                ASSERT_EQ(at(0, y), 0xFF000000u) << y;
            }
            if (a.x + a.w < c.ow) {
                ASSERT_EQ(at(c.ow - 1, y), 0xFF000000u) << y;
            }
        }
        for (int sy = 0; sy < c.sh; ++sy)
            for (int sx = 0; sx < c.sw; ++sx) {
                const int x = a.x + (2 * sx + 1) * a.w / (2 * c.sw), y = a.y + (2 * sy + 1) * a.h / (2 * c.sh);
                ASSERT_EQ(at(x, y), source.colours[source.pixels[static_cast<size_t>(sy * c.sw + sx)]])
                    << sx << "," << sy;
            }
    }
}

// One changed pixel is sent as a few output columns; a window known to show the background (just
// mapped, or exposed) gets only what is not background; a marked box is written again.
TEST(Scaler, NarrowBandsBlankOrExposedWindowsAndMarkedBoxes)
{
    const uint32_t BACK = 0xFF000000u;
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole multiples" : "sharp");
        const int ow = 1920, oh = 1080;
        Source source(320, 200);
        for (uint8_t& p : source.pixels)
            p = 0;  // colour 0 is the background: a black screen
        for (int x = 100; x < 140; ++x)
            source.pixels[static_cast<size_t>(50 * 320 + x)] = 9;  // one line of "text"
        Scaler scaler;
        scaler.setLayout(320, 200, ow, oh, whole, BACK);
        scaler.assumeBlank();
        Canvas canvas(ow, oh, 0x12345678u);  // the surface's pixels: never sent unless written
        std::vector<Rect> bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        ASSERT_EQ(bands.size(), 1u);
        const Rect area = scaler.picture();
        const std::vector<uint32_t> want = fullPicture(source, ow, oh, whole);
        // What the window shows: the background, and the bands sent over it.
        std::vector<uint32_t> window(want.size(), BACK);
        for (const Rect& b : bands)
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x)
                    window[static_cast<size_t>(y * ow + x)] = canvas.pixels[static_cast<size_t>(y * ow + x)];
        EXPECT_EQ(window, want);
        EXPECT_LE(bands[0].w, 40 * area.w / 320 + 2);
        EXPECT_LE(bands[0].h, area.h / 200 + 2);

        // Later changes go on from the window's picture, one pixel a few columns wide.
        source.pixels[static_cast<size_t>(120 * 320 + 200)] = 7;
        bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_LE(bands[0].w, area.w / 320 + 2);
        EXPECT_LE(bands[0].h, area.h / 200 + 2);
        for (const Rect& b : bands)
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x)
                    window[static_cast<size_t>(y * ow + x)] = canvas.pixels[static_cast<size_t>(y * ow + x)];
        EXPECT_EQ(window, fullPicture(source, ow, oh, whole));

        // A box drawn over the output, across the bar and the picture, then marked: the picture
        // and the bar come back there, and nothing else is sent.
        const Rect box{area.x - 10, 300, 200, 50};
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = std::max(0, box.x); x < box.x + box.w; ++x)
                canvas.pixels[static_cast<size_t>(y * ow + x)] = 0x00ABCDEFu;
        scaler.markDirty(box);
        bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        const Rect clipped{std::max(0, box.x), box.y, box.x + box.w - std::max(0, box.x), box.h};
        EXPECT_EQ(bands, std::vector<Rect>({clipped}));
        const std::vector<uint32_t> now = fullPicture(source, ow, oh, whole);
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = clipped.x; x < box.x + box.w; ++x)
                ASSERT_EQ(canvas.pixels[static_cast<size_t>(y * ow + x)], now[static_cast<size_t>(y * ow + x)]);
        for (const Rect& b : bands)
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x)
                    window[static_cast<size_t>(y * ow + x)] = canvas.pixels[static_cast<size_t>(y * ow + x)];
        EXPECT_TRUE(scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch()).empty());

        // The top half exposed (filled with the background by the X server) while a lit pixel of
        // the bottom half went dark: both come right, and the dark rows are not sent.
        std::fill(window.begin(), window.begin() + ow * oh / 2, BACK);
        source.pixels[static_cast<size_t>(120 * 320 + 200)] = 0;
        scaler.exposed();
        bands = scaler.convert(source.pixels.data(), source.colours, canvas.data(), canvas.pitch());
        int sent = 0;
        for (const Rect& b : bands) {
            sent += b.w * b.h;
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x)
                    window[static_cast<size_t>(y * ow + x)] = canvas.pixels[static_cast<size_t>(y * ow + x)];
        }
        EXPECT_EQ(window, fullPicture(source, ow, oh, whole));
        EXPECT_LT(sent, ow * oh / 50);
    }
}

}  // namespace
