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
    for (std::vector<uint32_t>& l : lines)
        l.assign(static_cast<std::size_t>(w), 0);
    forgetLines();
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

const uint32_t* Scaler::line(int sourceRow, int from, int to)
{
    const uint8_t* row = source + static_cast<std::ptrdiff_t>(sourceRow) * sourceWidth;
    const auto rowBytes = static_cast<std::size_t>(sourceWidth);
    for (int i = 0; i < 2; ++i)
        if (lineRow[i] == sourceRow ||
            (lineRow[i] >= 0 &&
             std::memcmp(row, source + static_cast<std::ptrdiff_t>(lineRow[i]) * sourceWidth, rowBytes) == 0)) {
            // Kept, or a row like it (most of a text screen is rows like the one above).
            lineOlder = 1 - i;
            return lines[i].data();
        }
    const int i = lineOlder;
    lineOlder = 1 - i;
    lineRow[i] = sourceRow;
    uint32_t* out = lines[i].data();
    if (nearestColumns) {
        const int k = area.w / sourceWidth;
        for (int x = from / k; x * k < to; ++x) {
            const uint32_t c = sourceColours[row[x]];
            for (int j = std::max(from, x * k); j < std::min(to, (x + 1) * k); ++j)
                out[j] = c;
        }
        return out;
    }
    for (auto x = static_cast<std::size_t>(from); x < static_cast<std::size_t>(to); ++x) {
        const uint32_t c = sourceColours[row[columns.first[x]]];
        const uint32_t w = columns.weight[x];
        out[x] = w == 0 ? c : blend(c, sourceColours[row[columns.second[x]]], w);
    }
    return out;
}

// Output row y of the picture (counted from its top), columns [from, to) of the picture. The lines
// are good for these columns only: forgetLines() before other columns.
void Scaler::writeRow(uint32_t* output, int pitchBytes, int y, int from, int to)
{
    const auto i = static_cast<std::size_t>(y);
    const int s0 = rows.first[i], s1 = rows.second[i];
    const uint32_t w = rows.weight[i];
    uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(output) +
                                                static_cast<std::ptrdiff_t>(area.y + y) * pitchBytes) +
                    area.x + from;
    const auto count = static_cast<std::size_t>(to - from);
    const uint32_t* a = line(s0, from, to) + from;
    if (w == 0) {
        std::memcpy(dst, a, count * sizeof(uint32_t));
        return;
    }
    const uint32_t* b = line(s1, from, to) + from;
    if (a == b || std::memcmp(a, b, count * sizeof(uint32_t)) == 0) {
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
    source = pixels;
    sourceColours = colours;
    forgetLines();
    const bool all = full || std::memcmp(colours, previousColours, sizeof previousColours) != 0;
    const auto rowBytes = static_cast<std::size_t>(sourceWidth);
    // The output columns of a source row's pixels that are not background.
    auto litColumns = [&](const uint8_t* row, int& from, int& to) {
        std::size_t first = 0, last = rowBytes;
        while (first < last && colours[row[first]] == background)
            ++first;
        while (last > first && colours[row[last - 1]] == background)
            --last;
        from = first < last ? columnFrom[first] : 0;
        to = first < last ? columnTo[last - 1] : 0;
    };
    bool any = false;
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* now = pixels + static_cast<std::ptrdiff_t>(y) * sourceWidth;
        uint8_t* before = previous.data() + static_cast<std::ptrdiff_t>(y) * sourceWidth;
        int from = 0, to = 0;
        if (all) {
            to = area.w;
            std::memcpy(before, now, rowBytes);
            if (blank)
                litColumns(now, from, to);  // the window shows the background already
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
        if (from >= to)
            from = to = 0;
        if (again) {
            // Exposed: wherever the row is not background it may be missing from the window.
            int litFrom = 0, litTo = 0;
            litColumns(now, litFrom, litTo);
            if (litFrom < litTo) {
                from = from < to ? std::min(from, litFrom) : litFrom;
                to = std::max(to, litTo);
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
        forgetLines();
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
        forgetLines();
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
    source = nullptr;
    sourceColours = nullptr;
    return bands;
}

}  // namespace sdlhost
