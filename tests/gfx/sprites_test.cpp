// Loading the sprite files: the record read, the run-time errors with their numbers and the keyboard
// handed back, a read-only file; and the pictures the build draws.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using namespace gfx;

// Each test runs in a fresh directory of its own, as the game's current directory.
class SpriteFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        home = fs::current_path();
        // A writable array, because mkdtemp replaces the trailing X's in place.
        char name[] = "/tmp/zephyra-sprites-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
        fs::current_path(directory);
    }
    // Steps out of the directory before deleting it, and gives the owner full access to each entry
    // so that a test's permission changes don't outlast it.
    void TearDown() override
    {
        fs::current_path(home);
        for (const auto& entry : fs::directory_iterator(directory)) fs::permissions(entry.path(), fs::perms::owner_all);
        fs::remove_all(directory);
    }
    static void writeFile(const std::string& name, size_t size, uint8_t fill)
    {
        std::ofstream out(name, std::ios::binary);
        // Bytes past the 1072 of a record get a different value, so data taken from the tail of a
        // longer file would show up in the record.
        for (size_t k = 0; k < size; ++k) out.put(static_cast<char>(k < 1072 ? fill : 0xAB));
    }
    // Searches row by row, so a message broken across two of the 25 text rows would not be found.
    static bool screenShows(const std::string& text)
    {
        for (int row = 0; row < 25; ++row)
            if (testing_support::textRow(row).find(text) != std::string::npos) return true;
        return false;
    }
    fs::path home, directory;
};

TEST_F(SpriteFiles, ARecordIsTheFirst1072BytesAndAReadOnlyFileLoads)
{
    struct Case {
        const char* what;
        size_t size;
        bool readOnly;
    };
    const Case cases[] = {
        {"exactly one record", 1072, false},
        {"a longer file: the rest is ignored", 1500, false},
        {"a file nobody may write", 1072, true},
    };
    for (const Case& c : cases) {
        fs::remove("a");
        writeFile("a", c.size, 0x5A);
        // Set after writing, since the test itself must write the file first. A loader that asked
        // for write access would be refused here when run as an ordinary user.
        if (c.readOnly) chmod("a", 0444);
        SpriteRecord record{};
        EXPECT_NO_THROW(loadSprite("a", record)) << c.what;
        EXPECT_EQ(record.cell[0], 0x5A) << c.what;
        // The 32 x 32 cells take 1024 bytes, so unused[47] is byte 1071, the last of the record.
        // Checking it along with cell 0 covers both ends of the read.
        EXPECT_EQ(record.unused[47], 0x5A) << c.what;
        fs::permissions("a", fs::perms::owner_all);
    }
}

TEST_F(SpriteFiles, FailuresEndTheProgramWithTheirNumberAndTheKeyboardHandedBack)
{
    enum Setup { MISSING, DIRECTORY, SHORT };
    struct Case {
        const char* what;
        Setup setup;
        int status;
    };
    const Case cases[] = {
        {"no file", MISSING, 2},
        {"a directory of that name", DIRECTORY, 5},
        {"one byte short of a record", SHORT, 100},
    };
    for (const Case& c : cases) {
        testing_support::resetAll();
        // remove_all rather than remove, because the name may stand for a directory. MISSING then
        // creates nothing in its place.
        fs::remove_all("t");
        if (c.setup == DIRECTORY) fs::create_directory("t");
        if (c.setup == SHORT) writeFile("t", 1071, 1);
        // Installed before the load so that the check further down can see the failure path take
        // it out again.
        input::installKeyboardHandler();
        SpriteRecord record{};
        try {
            loadSprite("t", record);
            // Does not end the test, so the remaining cases still run if one load succeeds
            // unexpectedly.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const platform::ProgramExit& exit) {
            EXPECT_EQ(exit.status, c.status) << c.what;
            EXPECT_TRUE(exit.runtimeError) << c.what;
        }
        EXPECT_FALSE(input::keyboardHandlerInstalled()) << c.what;
        char report[64];
        // The number is padded to three digits, so status 2 must read "002" on the screen.
        std::snprintf(report, sizeof report, "Runtime error %03d at sprite file \"t\".", c.status);
        EXPECT_TRUE(screenShows(report)) << c.what << ": " << report;
    }
}

TEST_F(SpriteFiles, TheBankLoadsAToTInOrderAndStopsAtTheFirstMissingFile)
{
    // Writes "a" to "s" and leaves out "t", the twentieth. Each file is filled with its slot
    // number plus 1, so a swapped order shows, and so does a slot left at zero.
    for (int k = 0; k < 19; ++k) writeFile(std::string(1, static_cast<char>('a' + k)), 1072, static_cast<uint8_t>(k + 1));
    try {
        loadSpriteBank();
        ADD_FAILURE() << "loaded without \"t\"";
    } catch (const platform::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 2);
    }
    // The exit comes from the last file, and the nineteen slots read before it must keep their
    // pictures.
    for (int k = 0; k < 19; ++k) EXPECT_EQ(spriteBank[static_cast<size_t>(k)].cell[100], k + 1) << "slot " << k;
    EXPECT_TRUE(screenShows("sprite file \"t\""));
}

// The pictures the build draws from data/sprites, as the game loads them.
class BuiltSprites : public ::testing::Test {
protected:
    // The sprite files are opened by bare name in the current directory, so the directory changes
    // for the load and changes back straight after.
    void SetUp() override
    {
        testing_support::resetAll();
        const fs::path home = fs::current_path();
        fs::current_path(ZEPHYRA_DATA_DIR);
        loadSpriteBank();
        fs::current_path(home);
    }
    // The cells are stored column by column: (column 5, row 2) is index 162. The screen buffers go
    // row by row instead.
    static uint8_t cell(int slot, int column, int row)
    {
        return spriteBank[static_cast<size_t>(slot)].cell[32 * column + row];
    }
};

TEST_F(BuiltSprites, EachPictureKeepsToTheCellsItsBlitterShowsAndToItsValues)
{
    struct Case {
        int firstSlot, lastSlot, width, height, maxValue;
    };
    // Plane and explosion values stop at 16 because each player's colours are 16 wide. Value 16
    // becomes 18 for player 1, and 17 would become 19, which is player 2's first shade. For the
    // last two slots 255 sets no limit, as a cell is a byte.
    const Case cases[] = {
        {0, 12, 16, 16, 16}, {14, 17, 16, 16, 16}, {18, 18, 18, 13, 255}, {19, 19, 28, 13, 255},
    };
    for (const Case& c : cases)
        for (int slot = c.firstSlot; slot <= c.lastSlot; ++slot) {
            int drawn = 0;
            for (int column = 0; column < 32; ++column)
                for (int row = 0; row < 32; ++row) {
                    const uint8_t v = cell(slot, column, row);
                    if (column >= c.width || row >= c.height) {
                        EXPECT_EQ(v, 0) << "slot " << slot << " outside at " << column << "," << row;
                    }
                    EXPECT_LE(v, c.maxValue) << "slot " << slot;
                    drawn += v != 0;
                }
            // Guards against a blank picture, which would pass all the checks above.
            EXPECT_GT(drawn, 8) << "slot " << slot;
        }
    for (int want : {1, 4, 6, 8, 10}) {
        bool found = false;
        for (int column = 0; column < 18; ++column)
            for (int row = 0; row < 13; ++row) found |= cell(TOWER_SLOT, column, row) == want;
        EXPECT_TRUE(found) << "the tower uses " << want;
    }
    // Counts the value that the play screen later recolours to 18. The picture has 28 * 13 = 364
    // cells, so more than 182 must hold it.
    int light = 0;
    for (int column = 0; column < 28; ++column)
        for (int row = 0; row < 13; ++row) light += cell(CLOUD_SLOT, column, row) == 14;
    EXPECT_GT(light, 28 * 13 / 2) << "the cloud is mostly the light grey";
}

TEST_F(BuiltSprites, EveryHeadingPointsItsWay)
{
    // The propeller (value 6) sits at the nose: seen from the middle of the plane it lies in the
    // direction of the heading, 30 degrees a step clockwise from straight up.
    for (int heading = 0; heading < 12; ++heading) {
        // Sums for two averages: the middle of all non-zero cells and the middle of the propeller
        // cells. The vector from the first to the second is the direction the picture points.
        double sumX = 0, sumY = 0, n = 0, noseX = 0, noseY = 0, noses = 0;
        for (int column = 0; column < 16; ++column)
            for (int row = 0; row < 16; ++row) {
                const uint8_t v = cell(heading, column, row);
                if (v == 0) continue;
                sumX += column, sumY += row, ++n;
                if (v == 6) noseX += column, noseY += row, ++noses;
            }
        // Stops before a division by zero. A picture with propeller cells also has n above zero,
        // so one check covers both divisions.
        ASSERT_GT(noses, 0) << "heading " << heading;
        const double dx = noseX / noses - sumX / n, dy = noseY / noses - sumY / n;
        // The arguments are swapped from the usual atan2(y, x) so that 0 is up and angles grow
        // clockwise; dy is negated because rows grow downwards. A nose straight to the right, dx =
        // 5 and dy = 0, gives 90 degrees, which is heading 3.
        const double pointing = std::atan2(dx, -dy) * 180 / std::numbers::pi;  // clockwise from up
        // Folds the difference into -180 to 180. Heading 11 may come out as -30 degrees: -30 - 330
        // + 540 = 180, and 180 - 180 = 0, a perfect match. Adding 540 keeps the fmod argument
        // positive, as pointing is never below -180 and 30 * heading is at most 330.
        double off = std::fmod(pointing - 30 * heading + 540, 360) - 180;
        // Half of a 30 degree step, so a picture closer to a neighbouring heading fails.
        EXPECT_LT(std::abs(off), 15) << "heading " << heading << " points at " << pointing << " degrees";
    }
}

TEST_F(BuiltSprites, EveryPlaneFliesUpright)
{
    // The canopy (values 2 and 7) sits on the plane's upper side whichever way it flies: seen from
    // the middle of the plane it lies on the side of the nose line that faces the sky. Straight up
    // and straight down, where the plane turns over, have no upper side.
    for (int heading = 0; heading < 12; ++heading) {
        // The sign of noseX picks the upper normal below, and at headings 0 and 6 it is zero or
        // mere rounding noise.
        if (heading % 6 == 0)
            continue;
        double sumX = 0, sumY = 0, n = 0, canopyX = 0, canopyY = 0, canopies = 0;
        for (int column = 0; column < 16; ++column)
            for (int row = 0; row < 16; ++row) {
                const uint8_t v = cell(heading, column, row);
                if (v == 0) continue;
                sumX += column, sumY += row, ++n;
                if (v == 2 || v == 7) canopyX += column, canopyY += row, ++canopies;
            }
        ASSERT_GT(canopies, 0) << "heading " << heading;
        const double angle = 30 * heading * std::numbers::pi / 180;
        // A unit vector along the nose. Heading 3 gives (1, 0) and so the normal (0, -1), straight
        // up the screen; heading 9 gives (-1, 0) and the same normal.
        const double noseX = std::sin(angle), noseY = -std::cos(angle);  // screen rows grow downwards
        // Of the nose line's two normals, the one pointing up the screen.
        const double upX = noseX > 0 ? noseY : -noseY, upY = noseX > 0 ? -noseX : noseX;
        // Projects the offset from the plane's middle to the canopy's middle on the upward normal,
        // in cells. At heading 3 a canopy centred two rows above the middle gives 2, and one below
        // it gives a negative number.
        const double towardsSky = (canopyX / canopies - sumX / n) * upX + (canopyY / canopies - sumY / n) * upY;
        EXPECT_GT(towardsSky, 0.5) << "heading " << heading << " flies upside down";
    }
}

TEST_F(BuiltSprites, TheBulletIsASmallBrightShot)
{
    std::fill(backBuffer, backBuffer + SURFACE_BYTES, 0);
    drawBullet(100, 100, spriteBank[BULLET_SLOT]);
    int drawn = 0, left = 999, right = -1, top = 999, bottom = -1;
    // A bullet drawn at (100, 100) fills an 11 x 11 block starting at (101, 101), so this scan
    // covers the whole picture.
    for (int column = 101; column <= 111; ++column)
        for (int row = 101; row <= 111; ++row)
            if (backBuffer[320 * row + column] != 0) {
                ++drawn;
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
    // The count has to be checked as well: with nothing drawn the start values would leave right -
    // left at -1000, which passes the size limits.
    EXPECT_GE(drawn, 4);
    EXPECT_LE(right - left, 3);
    EXPECT_LE(bottom - top, 3);
}

}  // namespace
