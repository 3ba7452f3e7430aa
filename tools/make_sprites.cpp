// Build-time tool: draws the twenty sprite files "a" to "t" from the text pictures in data/sprites.
//
//   make-sprites <picture directory> <output directory>
//
// A picture file has one text row per sprite row, one character per cell ('.' is 0, '1'..'9' are
// 1..9, 'A'..'G' are 10..16); "= X 98" lines give further characters their values, '#' lines are
// comments. The planes are drawn for headings 9, 10 and 11, flying left. Turned by quarter turns
// (exact on a 16 x 16 cell) they give straight up (0), straight down (6) and the rest of the left
// half (7, 8); the right half, 1 to 5, is the left half's mirror image, so that a plane is upright
// whichever way it flies and turns over only as it passes straight up or straight down.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int CELL = 32;
constexpr int RECORD_BYTES = 1072;

struct Record {
    std::array<uint8_t, RECORD_BYTES> bytes{};
    uint8_t& at(int column, int row) { return bytes[static_cast<size_t>(CELL * column + row)]; }
    uint8_t get(int column, int row) const { return bytes[static_cast<size_t>(CELL * column + row)]; }
};

// A picture read from its file: rows of cell values, -1 where nothing is drawn ('.').
struct Picture {
    int width = 0, height = 0;
    std::vector<std::vector<int>> cells;  // [row][column]
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "make-sprites: %s\n", what.c_str());
    std::exit(1);
}

Picture readPicture(const std::string& directory, const std::string& name, int maxWidth, int maxHeight)
{
    const std::string path = directory + "/" + name;
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::map<char, int> legend{{'.', -1}};
    for (int v = 1; v <= 9; ++v) legend[static_cast<char>('0' + v)] = v;
    for (int v = 10; v <= 16; ++v) legend[static_cast<char>('A' + v - 10)] = v;
    Picture picture;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '=') {
            std::istringstream words(line.substr(1));
            char key = 0;
            int value = -2;
            if (!(words >> key >> value) || value < 0 || value > 255)
                fail(path + ":" + std::to_string(lineNumber) + ": expected \"= <character> <0..255>\"");
            legend[key] = value;
            continue;
        }
        std::vector<int> row;
        for (char ch : line) {
            auto found = legend.find(ch);
            if (found == legend.end())
                fail(path + ":" + std::to_string(lineNumber) + ": character '" + std::string(1, ch) +
                     "' has no value");
            row.push_back(found->second);
        }
        if (static_cast<int>(row.size()) > maxWidth)
            fail(path + ":" + std::to_string(lineNumber) + ": wider than " + std::to_string(maxWidth));
        picture.width = std::max(picture.width, static_cast<int>(row.size()));
        picture.cells.push_back(row);
    }
    picture.height = static_cast<int>(picture.cells.size());
    if (picture.height > maxHeight) fail(path + ": higher than " + std::to_string(maxHeight) + " rows");
    for (auto& row : picture.cells) row.resize(static_cast<size_t>(maxWidth), -1);
    picture.cells.resize(static_cast<size_t>(maxHeight), std::vector<int>(static_cast<size_t>(maxWidth), -1));
    return picture;
}

// Cells drawn with a value; '.' leaves 0, which every blitter but the bullet's treats as transparent.
Record plainRecord(const Picture& picture)
{
    Record record;
    for (int r = 0; r < static_cast<int>(picture.cells.size()); ++r)
        for (int c = 0; c < static_cast<int>(picture.cells[r].size()); ++c)
            if (picture.cells[r][c] >= 0) record.at(c, r) = static_cast<uint8_t>(picture.cells[r][c]);
    return record;
}

// A quarter turn clockwise on the screen about the middle of the 16 x 16 cell.
Record quarterTurn(const Record& in)
{
    Record out;
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 16; ++r) out.at(15 - r, c) = in.get(c, r);
    return out;
}

Record quarterTurnBack(const Record& in)
{
    return quarterTurn(quarterTurn(quarterTurn(in)));
}

// Left and right swapped about the middle of the 16 x 16 cell.
Record mirrored(const Record& in)
{
    Record out;
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 16; ++r) out.at(15 - c, r) = in.get(c, r);
    return out;
}

// The bullet keeps its colours at cell (i - 1, j - 1) and decides whether pixel (i, j) is drawn by
// the cell at (2i - 1, 2j - 1). The two sets of cells overlap, so not every picture can be stored:
// the record is checked by drawing it the way the game does.
Record bulletRecord(const Picture& picture)
{
    Record record;
    for (int j = 1; j <= 11; ++j)
        for (int i = 1; i <= 11; ++i) {
            const int v = picture.cells[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)];
            if (v >= 0) record.at(2 * i - 1, 2 * j - 1) = 1;
        }
    for (int j = 1; j <= 11; ++j)
        for (int i = 1; i <= 11; ++i) {
            const int v = picture.cells[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)];
            if (v >= 0) record.at(i - 1, j - 1) = static_cast<uint8_t>(v);
        }
    for (int j = 1; j <= 11; ++j)
        for (int i = 1; i <= 11; ++i) {
            const int want = picture.cells[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)];
            const bool drawn = record.get(2 * i - 1, 2 * j - 1) != 0;
            const int got = drawn ? record.get(i - 1, j - 1) : -1;
            if (got != want)
                fail("bullet.txt: pixel at column " + std::to_string(i - 1) + ", row " + std::to_string(j - 1) +
                     " cannot be stored (its opacity cell is another pixel's colour cell)");
        }
    return record;
}

void writeRecord(const std::string& directory, char name, const Record& record)
{
    const std::string path = directory + "/" + std::string(1, name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) fail("cannot write " + path);
    const bool written = std::fwrite(record.bytes.data(), 1, record.bytes.size(), out) == record.bytes.size();
    if (std::fclose(out) != 0 || !written) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-sprites <picture directory> <output directory>\n");
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    std::array<Record, 20> slots{};

    // Headings 9, 10, 11 as drawn; 6, 7, 8 are them turned a quarter back, 0 is 9 turned a quarter
    // on; heading k from 1 to 5 is heading 12 - k mirrored.
    std::array<Record, 12> headings{};
    headings[9] = plainRecord(readPicture(source, "plane-09.txt", 16, 16));
    headings[10] = plainRecord(readPicture(source, "plane-10.txt", 16, 16));
    headings[11] = plainRecord(readPicture(source, "plane-11.txt", 16, 16));
    for (int k = 6; k <= 8; ++k) headings[static_cast<size_t>(k)] = quarterTurnBack(headings[static_cast<size_t>(k + 3)]);
    headings[0] = quarterTurn(headings[9]);
    for (int k = 1; k <= 5; ++k) headings[static_cast<size_t>(k)] = mirrored(headings[static_cast<size_t>(12 - k)]);
    for (int k = 0; k < 12; ++k) slots[static_cast<size_t>(k)] = headings[static_cast<size_t>(k)];

    // The explosion plays slots 12, 14, 15, 16, 17; slot 13 between them is the bullet.
    const std::array<int, 5> explosionSlots{12, 14, 15, 16, 17};
    for (int frame = 1; frame <= 5; ++frame)
        slots[static_cast<size_t>(explosionSlots[static_cast<size_t>(frame - 1)])] =
            plainRecord(readPicture(source, "explosion-" + std::to_string(frame) + ".txt", 16, 16));
    slots[13] = bulletRecord(readPicture(source, "bullet.txt", 11, 11));
    slots[18] = plainRecord(readPicture(source, "tower.txt", 18, 13));
    slots[19] = plainRecord(readPicture(source, "cloud.txt", 28, 13));

    for (int k = 0; k < 20; ++k) writeRecord(output, static_cast<char>('a' + k), slots[static_cast<size_t>(k)]);
    return 0;
}
