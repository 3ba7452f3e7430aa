// The sharp scale of the emulated screen into 32-bit pixels, row by row, only where it changed.
#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cstring>

namespace sdlhost {

namespace {

// a and b mixed with b's share w in 256ths, each of the four bytes on its own (any 32-bit format
// with 8-bit channels).
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t v = 256 - w;
    const uint32_t even = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t odd = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return even | odd;
}

}  // namespace

Rect letterbox(int outputWidth, int outputHeight)
{
    Rect r;
    if (outputWidth * 3 > outputHeight * 4) {
        r.h = outputHeight;
        r.w = outputHeight * 4 / 3;
    } else {
        r.w = outputWidth;
        r.h = outputWidth * 3 / 4;
    }
    r.x = (outputWidth - r.w) / 2;
    r.y = (outputHeight - r.h) / 2;
    return r;
}

Rect pictureArea(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, bool wholeMultiples)
{
    const Rect box = letterbox(outputWidth, outputHeight);
    if (!wholeMultiples || sourceWidth <= 0 || sourceHeight <= 0)
        return box;
    Rect r;
    const int mostX = outputWidth / sourceWidth, mostY = outputHeight / sourceHeight;
    if (mostX >= 1 && mostY >= 1) {
        // The largest blocks from square up to the 4:3 shape's (6 high for 5 wide on 320 x 200).
        int bestX = 1, bestY = 1;
        for (int kx = 1; kx <= mostX; ++kx)
            for (int ky = kx; ky <= mostY && ky * sourceHeight * 4 <= kx * sourceWidth * 3; ++ky)
                if (kx * ky > bestX * bestY || (kx * ky == bestX * bestY && ky > bestY)) {
                    bestX = kx;
                    bestY = ky;
                }
        r.w = bestX * sourceWidth;
        r.h = bestY * sourceHeight;
    } else {
        // Not even once in one direction: that direction is scaled sharp to the 4:3 area.
        r.w = box.w / sourceWidth >= 1 ? box.w / sourceWidth * sourceWidth : box.w;
        r.h = box.h / sourceHeight >= 1 ? box.h / sourceHeight * sourceHeight : box.h;
    }
    r.x = (outputWidth - r.w) / 2;
    r.y = (outputHeight - r.h) / 2;
    return r;
}

Taps axisTaps(int source, int output)
{
    Taps t;
    const auto count = static_cast<std::size_t>(std::max(0, output));
    t.first.resize(count);
    t.second.resize(count);
    t.weight.resize(count);
    if (source <= 0 || output <= 0)
        return t;
    for (int x = 0; x < output; ++x) {
        // Output pixel x covers source positions x * source / output up to (x + 1) * source / output;
        // counted in 1/output of a source pixel, so the same size always gives the same picture.
        const int64_t from = static_cast<int64_t>(x) * source, to = from + source;
        int64_t s0 = from / output;
        const int64_t edge = (s0 + 1) * output;  // where the next source pixel begins
        int64_t s1 = s0, w = 0;
        if (to > edge && s0 + 1 < source) {
            s1 = s0 + 1;
            w = ((to - edge) * 256 + source / 2) / source;
            if (w >= 256) {
                s0 = s1;  // all but a rounding of the next one
                w = 0;
            }
        }
        if (w == 0)
            s1 = s0;
        const auto i = static_cast<std::size_t>(x);
        t.first[i] = static_cast<uint16_t>(s0);
        t.second[i] = static_cast<uint16_t>(s1);
        t.weight[i] = static_cast<uint16_t>(w);
    }
    return t;
}

void Scaler::setLayout(int width, int height, int outWidth, int outHeight, bool wholeMultiples, uint32_t back)
{
    sourceWidth = std::max(0, width);
    sourceHeight = std::max(0, height);
    outputWidth = std::max(0, outWidth);
    outputHeight = std::max(0, outHeight);
    background = back;
    area = pictureArea(sourceWidth, sourceHeight, outputWidth, outputHeight, wholeMultiples);
    columns = axisTaps(sourceWidth, area.w);
    rows = axisTaps(sourceHeight, area.h);
    nearestColumns = sourceWidth > 0 && area.w % sourceWidth == 0;
    previous.assign(static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(sourceHeight), 0);
    changed.assign(static_cast<std::size_t>(sourceHeight), 0);
    lines.assign(static_cast<std::size_t>(sourceHeight) * static_cast<std::size_t>(std::max(0, area.w)), 0);
    full = true;
}

void Scaler::resampleLine(int sourceRow, const uint8_t* pixels, const uint32_t (&colours)[256])
{
    const uint8_t* source = pixels + static_cast<std::ptrdiff_t>(sourceRow) * sourceWidth;
    uint32_t* line = lines.data() + static_cast<std::ptrdiff_t>(sourceRow) * area.w;
    if (nearestColumns) {
        const int k = area.w / sourceWidth;
        for (int x = 0; x < sourceWidth; ++x) {
            const uint32_t c = colours[source[x]];
            for (int j = 0; j < k; ++j)
                *line++ = c;
        }
        return;
    }
    for (std::size_t x = 0; x < columns.first.size(); ++x) {
        const uint32_t c = colours[source[columns.first[x]]];
        const uint32_t w = columns.weight[x];
        line[x] = w == 0 ? c : blend(c, colours[source[columns.second[x]]], w);
    }
}

const std::vector<Rect>& Scaler::convert(const uint8_t* pixels, const uint32_t (&colours)[256], uint32_t* output,
                                         int pitchBytes)
{
    bands.clear();
    if (area.w <= 0 || area.h <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return bands;
    const bool all = full || std::memcmp(colours, previousColours, sizeof previousColours) != 0;
    const auto rowBytes = static_cast<std::size_t>(sourceWidth);
    bool any = false;
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* now = pixels + static_cast<std::ptrdiff_t>(y) * sourceWidth;
        uint8_t* before = previous.data() + static_cast<std::ptrdiff_t>(y) * sourceWidth;
        const bool differs = all || std::memcmp(now, before, rowBytes) != 0;
        changed[static_cast<std::size_t>(y)] = differs;
        if (differs) {
            std::memcpy(before, now, rowBytes);
            // A row like the one above (most of a text screen) takes that one's line, done already.
            if (y > 0 && std::memcmp(now, now - sourceWidth, rowBytes) == 0)
                std::memcpy(lines.data() + static_cast<std::ptrdiff_t>(y) * area.w,
                            lines.data() + static_cast<std::ptrdiff_t>(y - 1) * area.w,
                            static_cast<std::size_t>(area.w) * sizeof(uint32_t));
            else
                resampleLine(y, pixels, colours);
            any = true;
        }
    }
    std::memcpy(previousColours, colours, sizeof previousColours);
    if (!any)
        return bands;

    auto rowAt = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(output) + static_cast<std::ptrdiff_t>(y) * pitchBytes);
    };
    if (full) {
        for (int y = 0; y < outputHeight; ++y) {
            uint32_t* row = rowAt(y);
            if (y < area.y || y >= area.y + area.h) {
                std::fill(row, row + outputWidth, background);
            } else {
                std::fill(row, row + area.x, background);
                std::fill(row + area.x + area.w, row + outputWidth, background);
            }
        }
    }

    const auto width = static_cast<std::size_t>(area.w);
    int bandStart = -1;
    for (int y = 0; y <= area.h; ++y) {
        bool write = false;
        std::size_t s0 = 0, s1 = 0;
        uint32_t w = 0;
        if (y < area.h) {
            const auto i = static_cast<std::size_t>(y);
            s0 = rows.first[i];
            s1 = rows.second[i];
            w = rows.weight[i];
            write = changed[s0] || (w != 0 && changed[s1]);
        }
        if (!write) {
            if (bandStart >= 0 && !full)
                bands.push_back(Rect{area.x, area.y + bandStart, area.w, y - bandStart});
            bandStart = -1;
            continue;
        }
        if (bandStart < 0)
            bandStart = y;
        uint32_t* dst = rowAt(area.y + y) + area.x;
        const uint32_t* a = lines.data() + s0 * width;
        const uint32_t* b = lines.data() + s1 * width;
        if (w == 0 || std::memcmp(a, b, width * sizeof(uint32_t)) == 0) {
            std::memcpy(dst, a, width * sizeof(uint32_t));
        } else {
            for (std::size_t x = 0; x < width; ++x)
                dst[x] = blend(a[x], b[x], w);
        }
    }
    if (full)
        bands.push_back(Rect{0, 0, outputWidth, outputHeight});
    full = false;
    return bands;
}

}  // namespace sdlhost
