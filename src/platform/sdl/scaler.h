// The picture's way into the window's pixels: the emulated screen scaled sharp (even pixels with
// one mixed pixel at most between two) or by whole multiples, redrawing only what changed.
// No SDL here: the window hands in 32-bit pixels and the colours in their format.
#pragma once

#include <cstdint>
#include <vector>

namespace sdlhost {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The largest 4:3 rectangle centred in an output of this size.
Rect letterbox(int outputWidth, int outputHeight);

// Where the picture goes in the output. Sharp: the whole 4:3 area. Whole multiples: each source
// pixel the largest block of whole output pixels, from square up to the 4:3 shape's, that lets
// the picture fit, centred; where the source does not fit once, each direction that fits takes
// its largest multiple inside the 4:3 area and the other is scaled sharp to it.
Rect pictureArea(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, bool wholeMultiples);

// One direction of the scale: for each output pixel the source pixels it shows and the second
// one's share in 256ths. An output pixel shows the source pixels it covers in proportion to what
// it covers of each: the limit of a whole-pixel nearest prescale followed by a smooth step. So
// every source pixel keeps its share of the output, whole output pixels of its own colour, and
// at most one mixed pixel towards each neighbour.
struct Taps {
    std::vector<uint16_t> first, second, weight;
};
Taps axisTaps(int source, int output);

class Scaler {
public:
    // A new source or output size: the next convert writes every output pixel, bars included
    // (in `background`, already in the output's format).
    void setLayout(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, bool wholeMultiples,
                   uint32_t background);
    // The output's pixels were lost (a new surface, an exposed window): the next convert writes all.
    void invalidate()
    {
        full = true;
        blank = again = false;
    }
    // The window shows the background everywhere (just mapped with it) while the output's pixels
    // hold anything: the next convert writes and reports only what differs from the background.
    void assumeBlank() { blank = full; }
    // Parts of the window were filled with the background (exposed), the rest shows what was last
    // converted: the next convert also reports every part of the picture that is not background.
    void exposed() { again = !full; }
    // These output pixels are written again from the picture at the next convert and reported
    // with its bands (the host's overlay moved or went away there).
    void markDirty(const Rect& r);
    bool dirtyPending() const { return !dirty.empty(); }
    Rect picture() const { return area; }

    // Brings the output up to date with `pixels` (sourceWidth x sourceHeight indexed colours) and
    // `colours` (each index in the output's format). Only the output pixels showing a source pixel
    // that changed since the last convert are written: the changed columns of the changed rows.
    // Returns the rectangles of output written, top to bottom, each a run of output rows over the
    // columns they changed in; empty when nothing changed.
    const std::vector<Rect>& convert(const uint8_t* pixels, const uint32_t (&colours)[256], uint32_t* output,
                                     int pitchBytes);

private:
    // Source row `sourceRow` scaled to the picture's width, good in output columns [from, to)
    // (those of the rectangle being written): one of two lines kept while a rectangle is written.
    const uint32_t* line(int sourceRow, int from, int to);
    void writeRow(uint32_t* output, int pitchBytes, int y, int from, int to);
    void forgetLines() { lineRow[0] = lineRow[1] = -1; }

    int sourceWidth = 0, sourceHeight = 0, outputWidth = 0, outputHeight = 0;
    uint32_t background = 0;
    Rect area;
    Taps columns, rows;
    bool nearestColumns = false;  // the picture's width is a whole multiple of the source's
    bool full = true;
    bool blank = false;
    bool again = false;  // exposed: the picture's lit parts again
    std::vector<uint8_t> previous;    // the source as last converted
    uint32_t previousColours[256]{};
    // Per source row, the output columns [from, to) of the picture that changed in this convert.
    std::vector<uint16_t> changedFrom, changedTo;
    // Per source column, the output columns that show it: [columnFrom, columnTo).
    std::vector<uint16_t> columnFrom, columnTo;
    // Two source rows scaled (no more are kept: the picture's output rows come in order).
    std::vector<uint32_t> lines[2];
    int lineRow[2] = {-1, -1};
    int lineOlder = 0;
    const uint8_t* source = nullptr;     // during a convert, its picture
    const uint32_t* sourceColours = nullptr;
    std::vector<Rect> dirty;          // output rectangles to write again
    std::vector<Rect> bands;
};

}  // namespace sdlhost
