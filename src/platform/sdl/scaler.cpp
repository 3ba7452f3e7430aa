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
    // The taps only grow from left to right: a source column shows from the first output column
    // whose second tap reaches it to the last whose first tap has not passed it.
    const auto sw = static_cast<std::size_t>(sourceWidth);
    columnFrom.assign(sw, 0);
    columnTo.assign(sw, 0);
    const int w = std::max(0, area.w);
    for (int c = 0, x = 0; c < sourceWidth; ++c) {
        while (x < w && columns.second[static_cast<std::size_t>(x)] < c)
            ++x;
        columnFrom[static_cast<std::size_t>(c)] = static_cast<uint16_t>(x);
    }
    for (int c = sourceWidth - 1, x = w - 1; c >= 0; --c) {
        while (x >= 0 && columns.first[static_cast<std::size_t>(x)] > c)
            --x;
        columnTo[static_cast<std::size_t>(c)] = static_cast<uint16_t>(x + 1);
    }
    previous.assign(sw * static_cast<std::size_t>(sourceHeight), 0);
    changedFrom.assign(static_cast<std::size_t>(sourceHeight), 0);
    changedTo.assign(static_cast<std::size_t>(sourceHeight), 0);
    lines.assign(static_cast<std::size_t>(sourceHeight) * static_cast<std::size_t>(w), 0);
    dirty.clear();
    full = true;
    blank = again = false;
}

void Scaler::markDirty(const Rect& r)
{
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(outputWidth, r.x + r.w), y1 = std::min(outputHeight, r.y + r.h);
    if (x0 < x1 && y0 < y1)
        dirty.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
}

void Scaler::resampleLine(int sourceRow, const uint8_t* pixels, const uint32_t (&colours)[256], int from, int to)
{
    const uint8_t* source = pixels + static_cast<std::ptrdiff_t>(sourceRow) * sourceWidth;
    uint32_t* line = lines.data() + static_cast<std::ptrdiff_t>(sourceRow) * area.w;
    if (nearestColumns) {
        const int k = area.w / sourceWidth;
        for (int x = from / k; x * k < to; ++x) {
            const uint32_t c = colours[source[x]];
            for (int j = std::max(from, x * k); j < std::min(to, (x + 1) * k); ++j)
                line[j] = c;
        }
        return;
    }
    for (auto x = static_cast<std::size_t>(from); x < static_cast<std::size_t>(to); ++x) {
        const uint32_t c = colours[source[columns.first[x]]];
        const uint32_t w = columns.weight[x];
        line[x] = w == 0 ? c : blend(c, colours[source[columns.second[x]]], w);
    }
}

// Output row y of the picture (counted from its top), columns [from, to) of the picture.
void Scaler::writeRow(uint32_t* output, int pitchBytes, int y, int from, int to)
{
    const auto i = static_cast<std::size_t>(y);
    const std::size_t s0 = rows.first[i], s1 = rows.second[i];
    const uint32_t w = rows.weight[i];
    uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(output) +
                                                static_cast<std::ptrdiff_t>(area.y + y) * pitchBytes) +
                    area.x + from;
    const auto width = static_cast<std::size_t>(area.w);
    const uint32_t* a = lines.data() + s0 * width + from;
    const uint32_t* b = lines.data() + s1 * width + from;
    const auto count = static_cast<std::size_t>(to - from);
    if (w == 0 || std::memcmp(a, b, count * sizeof(uint32_t)) == 0) {
        std::memcpy(dst, a, count * sizeof(uint32_t));
    } else {
        for (std::size_t x = 0; x < count; ++x)
            dst[x] = blend(a[x], b[x], w);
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
        int from = 0, to = 0;
        if (all) {
            to = area.w;
            std::memcpy(before, now, rowBytes);
        } else if (std::memcmp(now, before, rowBytes) != 0) {
            // The changed columns: from the first source pixel that differs to the last.
            std::size_t first = 0, last = rowBytes - 1;
            while (now[first] == before[first])
                ++first;
            while (now[last] == before[last])
                --last;
            std::memcpy(before + first, now + first, last - first + 1);
            from = columnFrom[first];
            to = columnTo[last];
        }
        if (from < to) {
            // A row like the one above (most of a text screen) takes that one's line, done already.
            uint32_t* line = lines.data() + static_cast<std::ptrdiff_t>(y) * area.w;
            if (y > 0 && std::memcmp(now, now - sourceWidth, rowBytes) == 0)
                std::memcpy(line + from, line - area.w + from, static_cast<std::size_t>(to - from) * sizeof(uint32_t));
            else
                resampleLine(y, pixels, colours, from, to);
            if (blank) {
                // The window shows the background already: only the part that is not counts.
                while (from < to && line[from] == background)
                    ++from;
                while (to > from && line[to - 1] == background)
                    --to;
            }
        } else {
            from = to = 0;
        }
        if (again) {
            // Exposed: wherever the line is not background it may be missing from the window.
            const uint32_t* line = lines.data() + static_cast<std::ptrdiff_t>(y) * area.w;
            int lit = 0, end = area.w;
            while (lit < end && line[lit] == background)
                ++lit;
            while (end > lit && line[end - 1] == background)
                --end;
            if (lit < end) {
                from = from < to ? std::min(from, lit) : lit;
                to = std::max(to, end);
            }
        }
        changedFrom[static_cast<std::size_t>(y)] = static_cast<uint16_t>(from);
        changedTo[static_cast<std::size_t>(y)] = static_cast<uint16_t>(to);
        any = any || from < to;
    }
    std::memcpy(previousColours, colours, sizeof previousColours);

    auto rowAt = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(output) + static_cast<std::ptrdiff_t>(y) * pitchBytes);
    };
    const bool everything = full && !blank;
    if (everything) {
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

    // Runs of output rows that changed in overlapping columns make one rectangle each, written
    // over its whole width (so what is sent is always what was just written).
    constexpr int NEAR = 64;  // columns apart that still join one rectangle
    int bandStart = -1, bandFrom = 0, bandTo = 0;
    auto closeBand = [&](int end) {
        if (bandStart < 0)
            return;
        for (int y = bandStart; y < end; ++y)
            writeRow(output, pitchBytes, y, bandFrom, bandTo);
        if (!everything)
            bands.push_back(Rect{area.x + bandFrom, area.y + bandStart, bandTo - bandFrom, end - bandStart});
        bandStart = -1;
    };
    for (int y = 0; any && y < area.h; ++y) {
        const auto i = static_cast<std::size_t>(y);
        const std::size_t s0 = rows.first[i], s1 = rows.second[i];
        int from = changedFrom[s0], to = changedTo[s0];
        if (rows.weight[i] != 0 && changedFrom[s1] < changedTo[s1]) {
            if (from < to) {
                from = std::min<int>(from, changedFrom[s1]);
                to = std::max<int>(to, changedTo[s1]);
            } else {
                from = changedFrom[s1];
                to = changedTo[s1];
            }
        }
        if (from >= to) {
            closeBand(y);
            continue;
        }
        if (bandStart >= 0 && from <= bandTo + NEAR && to >= bandFrom - NEAR) {
            bandFrom = std::min(bandFrom, from);
            bandTo = std::max(bandTo, to);
            continue;
        }
        closeBand(y);
        bandStart = y;
        bandFrom = from;
        bandTo = to;
    }
    closeBand(area.h);
    if (everything) {
        bands.push_back(Rect{0, 0, outputWidth, outputHeight});
        dirty.clear();
    }

    // What the host asked to have again: the picture under it, the bars as background.
    for (const Rect& r : dirty) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint32_t* row = rowAt(y);
            const bool inPicture = y >= area.y && y < area.y + area.h;
            const int from = inPicture ? std::clamp(r.x, area.x, area.x + area.w) : r.x + r.w;
            const int to = inPicture ? std::clamp(r.x + r.w, area.x, area.x + area.w) : r.x + r.w;
            std::fill(row + r.x, row + from, background);
            if (from < to)
                writeRow(output, pitchBytes, y - area.y, from - area.x, to - area.x);
            std::fill(row + to, row + r.x + r.w, background);
        }
        bands.push_back(r);
    }
    dirty.clear();
    full = false;
    blank = again = false;
    return bands;
}

}  // namespace sdlhost
