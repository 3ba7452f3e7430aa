// The tape runner as a program: its options and their errors, the runs that stop with status 90,
// and what it writes: the trace (every field, reals that read back exactly) and the PNG pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/video.h"
#include "support/picture.h"
#include "support/support.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Picture;
using testing_support::jsonElement;
using testing_support::jsonNumber;
using testing_support::readIndexedPng;
using testing_support::runHeadless;
using testing_support::runTraced;
using testing_support::tracePlane;

// The process number keeps parallel test processes apart, and the name keeps apart the files of
// one process.
std::string temporaryPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("zephyra-tape-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Three answers, Enter at the title: the play of game 1 begins with the next step.
const std::string TO_PLAY = "line 2\nline 0\nline 0\nline\n";

TEST(TapeRunner, OptionErrorsEndWithStatus2BeforeTheGame)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;
        // True for a badly written option; false where the option is well formed but its file
        // cannot be opened or read.
        bool usage;  // the usage follows the reason
    };
    // The two wrapping numbers are 2^32 + 1 and -2^32 + 3, which cut to 32 bits would be the valid
    // values 1 and 3. The twenty-digit one is beyond 64 bits as well. The sign and blank cases are
    // forms that the C library's number readers would accept.
    const Case cases[] = {
        {{"--frob"}, "unknown option '--frob'", true},
        {{"extra"}, "unknown option 'extra'", true},
        {{"--trace"}, "--trace needs a value", true},
        {{"--shot", "1:x.png"}, "--shot takes GAME:FRAME:FILE.png", true},
        {{"--shot", "0:1:x.png"}, "--shot takes GAME:FRAME:FILE.png", true},
        {{"--shot", "1:1:"}, "--shot takes GAME:FRAME:FILE.png", true},
        {{"--max-frames", "-1"}, "--max-frames takes a whole number", true},
        {{"--max-frames", "12x"}, "--max-frames takes a whole number", true},
        {{"--max-frames", "+5"}, "--max-frames takes a whole number", true},
        {{"--max-frames", " 5"}, "--max-frames takes a whole number", true},
        {{"--max-frames", ""}, "--max-frames takes a whole number", true},
        {{"--max-frames", "99999999999999999999"}, "--max-frames takes a whole number", true},
        // numbers that wrap round in a 32-bit reading must not pass as small ones
        {{"--shot", "4294967297:3:x.png"}, "--shot takes GAME:FRAME:FILE.png", true},
        {{"--shot", "1:-4294967293:y.png"}, "--shot takes GAME:FRAME:FILE.png", true},
        {{"--shot", "1: 3:y.png"}, "--shot takes GAME:FRAME:FILE.png", true},
        {{"--tape", "/nonexistent/tape"}, "cannot read the tape /nonexistent/tape", false},
        {{"--tape", "/tmp"}, "cannot read the tape /tmp", false},
        {{"--trace", "/nonexistent/dir/trace"}, "cannot create the trace", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The tape is a good one, so the option is the one thing that can be refused.
        const auto r = runHeadless(TO_PLAY, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Compares two bools, so a usage text printed where none is due fails as well as a missing
        // one.
        EXPECT_EQ(r.err.find("usage: zephyra-headless") != std::string::npos, c.usage) << r.err;
        EXPECT_EQ(r.out, "") << "the game never started";
    }

    const auto help = runHeadless(TO_PLAY, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 tests that the output starts with the text.
    EXPECT_EQ(help.out.rfind("usage: zephyra-headless --tape FILE|-", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST(TapeRunner, ABadTapeLineStopsWithStatus90BeforeTheGame)
{
    const auto r = runHeadless("line 2\n# a comment\n\nline 0\n@3 press Foo\n");
    EXPECT_EQ(r.status, 90);
    EXPECT_EQ(r.err, "zephyra-headless: tape line 5: unknown key 'Foo'\n");
    EXPECT_EQ(r.out, "");
}

TEST(TapeRunner, ARunThatCannotGoOnStopsWithStatus90AndSaysWhy)
{
    struct Case {
        const char* what;
        std::string tape;
        std::vector<std::string> args;
        std::string says;
        // Tells a run that stopped in the questions from one that stopped in play, and fixes the
        // exact frame of the stop.
        int lastFrame;  // the last frame traced; 0: none
    };
    const Case cases[] = {
        {"a question with the tape used up", "line 3\n", {}, "the tape is used up and the program waits", 0},
        {"the title waits for Enter and a frame step is next", "line 2\nline 0\nline 0\n# play\n@1 down E\nline\n",
         {}, "next step (tape line 5) is for frame 1", 0},
        {"the tape used up in play", TO_PLAY + "@2 down E\n", {"--max-frames", "5"},
         "the tape is used up and 5 more frames have run", 6},
        {"a wait step next in play", TO_PLAY + "@1 down E\npress A\n", {"--max-frames", "3"},
         "the next step waits for the program to block and 3 more frames have run", 3},
        {"a game that ends while a frame step is still due", TO_PLAY + "@1 down Esc\n@9 up Esc\npress E\n", {},
         "next step (tape line 6) is for frame 9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = runTraced(c.tape, c.args);
        EXPECT_EQ(r.run.status, 90);
        EXPECT_NE(r.run.err.find(c.says), std::string::npos) << r.run.err;
        // One line break means that the reason is the whole error output.
        EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
        // back() on an empty vector is undefined, so a run without frames is taken as 0 first.
        EXPECT_EQ(r.frames.empty() ? 0 : jsonNumber(r.frames.back(), "frame"), c.lastFrame);
    }
}

TEST(TapeRunner, TheTraceHasEveryFieldOfEveryFrame)
{
    // The steps of frame 3 share that frame: the key is let go and Esc ends the play there, which
    // leaves three trace lines.
    const auto r = runTraced(TO_PLAY + "@1 down E\n@3 up E\n@3 down Esc\npress E\n");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.frames.size(), 3u);
    for (int f = 1; f <= 3; ++f) {
        const std::string& line = r.frames[f - 1];
        SCOPED_TRACE(line.substr(0, 120));
        EXPECT_EQ(jsonNumber(line, "game"), 1);
        EXPECT_EQ(jsonNumber(line, "frame"), f);
        EXPECT_EQ(jsonNumber(line, "frameCounter"), f);
        EXPECT_EQ(jsonNumber(line, "numPlayers"), 2);
        for (const char* field : {"eliminatedCount", "numClouds", "frameDelayMs"})
            EXPECT_NO_THROW(jsonNumber(line, field)) << field;
        // Planes count from 1 in the trace helper, bullets and clouds from 0, hence p - 1 below.
        // All the planes must be there though two players take part.
        for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
            const std::string plane = tracePlane(line, p);
            for (const char* field : {"pose", "lives", "explodeTimer", "x", "y", "prevX", "prevY", "command",
                                      "exploding", "engineOn", "airborne", "eliminated", "speed", "vx", "vy", "kills"})
                EXPECT_NO_THROW(jsonNumber(plane, field)) << field;
            // jsonNumber accepts the command field above, so the pattern is needed to show that it
            // is one of these five letters in quotes.
            EXPECT_TRUE(std::regex_search(plane, std::regex("\"command\":\"[nulrf]\""))) << plane;
            // jsonElement looks up an array by its name, and one plane's bullets are an array
            // without one; wrapping them as member "b" lets the same helper reach into them.
            const std::string bullets = "{\"b\":" + jsonElement(line, "bullets", p - 1) + "}";
            for (int b = 0; b < world::BULLETS_PER_PLANE; ++b)
                for (const char* field : {"x", "y", "prevX", "prevY", "dir"})
                    EXPECT_NO_THROW(jsonNumber(jsonElement(bullets, "b", b), field)) << field;
            // The first index past the end must throw, which shows that the array has no elements
            // too many.
            EXPECT_THROW(jsonElement(bullets, "b", world::BULLETS_PER_PLANE), std::runtime_error);
            for (const char* field : {"x", "y", "prevX", "prevY"})
                EXPECT_NO_THROW(jsonNumber(jsonElement(line, "clouds", p - 1), field)) << field;
        }
        EXPECT_THROW(tracePlane(line, world::MAX_PLAYERS + 1), std::runtime_error);
        EXPECT_THROW(jsonElement(line, "clouds", world::MAX_CLOUDS), std::runtime_error);
    }
    // Player 1's fly key went down in frame 1, and the trace line of that same frame already shows
    // it; player 2 pressed nothing.
    EXPECT_EQ(jsonNumber(tracePlane(r.frames[0], 1), "engineOn"), 1);
    EXPECT_EQ(jsonNumber(tracePlane(r.frames[0], 2), "engineOn"), 0);
}

uint8_t eightBits(uint8_t six)
{
    // Adding 31, half of 63, rounds to the nearest value: 11 gives 2836 / 63 = 45, where plain
    // division would give 44. 0 and 63 map to 0 and 255 exactly.
    return static_cast<uint8_t>((six * 255 + 31) / 63);
}

// A run inside this process, so that its last trace line and picture can be held against the
// tables and the screen it leaves behind: player 1 rolls, takes off with a right turn in frame 34
// and climbs; the tape is used up in frame 35 and --max-frames stops the play after frame 40.
class TapeRunInProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The working directory belongs to the whole process, so it is kept here and put back in
        // TearDown for the tests that run after this one.
        previous = fs::current_path();
        fs::current_path(ZEPHYRA_DATA_DIR);
    }
    void TearDown() override
    {
        fs::current_path(previous);
        // The options outlive a run in this process; a left-over trace path or shot would
        // otherwise apply to a later test.
        headless::setOptions(headless::Options{});
    }
    fs::path previous;
};

TEST_F(TapeRunInProcess, TheLastTraceLineAndShotAreExactlyWhatTheRunLeft)
{
    const std::string trace = temporaryPath("trace.json"), shot = temporaryPath("shot.png");
    headless::Options options;
    options.tracePath = trace;
    options.shots = {{1, 40, shot}};
    // Counted from frame 35, where the last step comes: 35 to 40 are six frames, and 40 is also
    // the frame of the shot.
    options.maxFrames = 6;
    headless::setOptions(options);
    std::string error;
    ASSERT_TRUE(headless::loadTape(TO_PLAY + "@1 down E\n@34 down W\n@35 up W\n", error)) << error;
    // The used-up tape is how this run is meant to stop, so 90 is the expected status.
    EXPECT_EQ(headless::runProgram(), 90);

    std::ifstream in(trace);
    std::string line, last;
    int lines = 0;
    // The comma keeps both actions in the loop's one statement; after the loop `last` holds the
    // final line, as the failing read has gone into `line`.
    while (std::getline(in, line))
        last = line, ++lines;
    EXPECT_EQ(lines, 40);
    ASSERT_EQ(jsonNumber(last, "frame"), 40);
    const world::Plane& plane = world::planes[1];
    ASSERT_TRUE(plane.airborne);
    // A whole number would read back equal even from a trace that rounds its reals, so the
    // comparisons below need a fraction here.
    ASSERT_NE(plane.vx, static_cast<int>(plane.vx)) << "a real with many digits";
    const std::string traced = tracePlane(last, 1);
    // These compare with no tolerance: the trace must write enough digits for the same double to
    // come back.
    EXPECT_EQ(jsonNumber(traced, "speed"), plane.speed);
    EXPECT_EQ(jsonNumber(traced, "vx"), plane.vx);
    EXPECT_EQ(jsonNumber(traced, "vy"), plane.vy);
    EXPECT_EQ(jsonNumber(traced, "x"), plane.x);
    EXPECT_EQ(jsonNumber(traced, "y"), plane.y);
    EXPECT_EQ(jsonNumber(traced, "command"), plane.command);

    const Picture picture = readIndexedPng(shot);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
    ASSERT_EQ(picture.palette.size(), 256u);
    // The screen's palette holds six bits for each colour and the PNG eight, so each entry is
    // converted before it is compared.
    for (int k = 0; k < 256; ++k) {
        const auto& dac = platform::dac[k];
        EXPECT_EQ(picture.palette[k], (std::array<uint8_t, 3>{eightBits(dac[0]), eightBits(dac[1]), eightBits(dac[2])}))
            << "entry " << k;
    }
    // std::equal takes its length from the picture's indices alone and reads that many bytes of
    // the screen.
    EXPECT_TRUE(std::equal(picture.indices.begin(), picture.indices.end(), platform::vram.begin()))
        << "the shot is the screen after the present";
    std::remove(trace.c_str());
    std::remove(shot.c_str());
}

TEST(TapeRunner, TheFinalShotOfATextScreenIs720By400InTheTextColours)
{
    const std::string shot = temporaryPath("final.png");
    // One answer is given, so the program blocks at the next question with the tape used up. The
    // picture must be written on this way out too.
    const auto r = runHeadless("line 2\n", {"--final-shot", shot});
    EXPECT_EQ(r.status, 90);
    const Picture picture = readIndexedPng(shot);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.width, 720u);
    EXPECT_EQ(picture.height, 400u);
    // A palette shorter than 256 entries will do for a text screen, but entry 15 is read below.
    ASSERT_GE(picture.palette.size(), 16u);
    EXPECT_EQ(picture.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(picture.palette[7], (std::array<uint8_t, 3>{170, 170, 170})) << "light grey: 42 of 63";
    EXPECT_EQ(picture.palette[15], (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_NE(std::count(picture.indices.begin(), picture.indices.end(), 7), 0) << "the prompts' text";
    std::remove(shot.c_str());
}

TEST(TapeRunner, AShotWhoseFrameNeverComesIsReported)
{
    const std::string shot = temporaryPath("never.png");
    // Esc ends the only game in frame 2, one frame before the shot is due.
    const auto r = runHeadless(TO_PLAY + "@2 down Esc\npress E\n", {"--shot", "1:3:" + shot});
    // The missing shot is told on the error output but does not make the run fail.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_NE(r.err.find("frame 3 of game 1 was never played"), std::string::npos) << r.err;
}

}  // namespace
