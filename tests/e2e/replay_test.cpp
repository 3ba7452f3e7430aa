// Recording and replaying in the real window: a recorded evening replayed by the headless runner
// to the same trace, a tape replayed in the window to the runner's pictures, and the faults.
#include <gtest/gtest.h>

#include <png.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "xsession.h"

namespace {

using namespace e2e;

const std::string PROGRAM = ZEPHYRA_PROGRAM;
const std::string HEADLESS = ZEPHYRA_HEADLESS;
const std::string DATA_DIR = ZEPHYRA_DATA_DIR;

constexpr double HOLD_IN_PLAY = 0.25;  // a key the play must see: several frames, no repeat
constexpr Rgb TEXT_GREY{170, 170, 170};

bool lit(Rgb c) { return c.r > 0 || c.g > 0 || c.b > 0; }

// Most of the emulated screen is the sky ramp (red and green 61, blue changing down the screen).
bool isPlay(const Shot& s)
{
    int sky = 0;
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 320; x += 2) {
            const Rgb c = s.screenPixel(x, y, 320, 200);
            sky += c.r == 61 && c.g == 61;
        }
    return sky > 160 * 60;
}

// Text mode (grey on black) with at least `rows` text rows lit: the results and the again question.
bool isTextWithRows(const Shot& s, int rows)
{
    std::vector<int> count(25, 0);
    for (int y = s.pictureY; y < s.pictureY + s.pictureHeight; ++y)
        for (int x = s.pictureX; x < s.pictureX + s.pictureWidth; ++x) {
            const Rgb c = s.at(x, y);
            if (lit(c) && (c.r != c.g || c.g != c.b || c.r > TEXT_GREY.r))  // greys: the text smoothed
                return false;
            if (lit(c))
                ++count[static_cast<size_t>((y - s.pictureY) * 25 / s.pictureHeight)];
        }
    int n = 0;
    for (int c : count)
        n += c > 0;
    return n >= rows;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// RGB rows of a PNG, or of the binary PPM the window writes for ZEPHYRA_WINDOW_SHOTS.
std::vector<uint8_t> pngPixels(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

std::vector<uint8_t> ppmPixels(const std::string& path)
{
    const std::string text = readFile(path);
    const std::string header = "P6\n320 200\n255\n";
    if (text.compare(0, header.size(), header) != 0)
        return {};
    return {text.begin() + static_cast<long>(header.size()), text.end()};
}

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!haveProgram(tool))
                GTEST_SKIP() << tool << " is not installed: no window test";
        dir = makeTempDirectory();
        ASSERT_TRUE(startXServer(server, 800, 600, dir + "/xvfb")) << readFile(dir + "/xvfb.err");
    }

    void TearDown() override
    {
        stop(game);
        if (!server.display.empty())
            stopXServer(server);
    }

    void launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env = {})
    {
        // The window's own notes are tested on their own; here the game's picture alone.
        std::vector<std::string> argv = {PROGRAM, "--no-overlay"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> environment = {{"DISPLAY", server.display}, {"WAYLAND_DISPLAY", ""}};
        environment.insert(env.begin(), env.end());
        game = start(argv, DATA_DIR, environment, dir + "/game" + std::to_string(++launches));
        ASSERT_GT(game.pid, 0);
        window = waitForWindow(server.display, game.pid, 20);
        ASSERT_NE(window, 0ul) << "no window appeared; stderr: " << readFile(game.errPath);
    }

    Shot shot()
    {
        std::string error;
        for (int tries = 0; tries < 3; ++tries) {
            Shot s;
            if (screenshot(server.display, window, dir + "/shot" + std::to_string(++shots) + ".png", s, error))
                return s;
            sleepSeconds(0.2);
        }
        throw std::runtime_error("no screenshot of the window: " + error);
    }

    Shot waitFor(const char* stage, const std::function<bool(const Shot&)>& ok, double seconds = 15)
    {
        for (int tries = 0; tries < static_cast<int>(seconds / 0.1); ++tries) {
            Shot s = shot();
            if (ok(s))
                return s;
            if (!running(game))
                break;
            sleepSeconds(0.1);
        }
        throw std::runtime_error(std::string("the window never showed ") + stage + "; the game's stderr: " +
                                 readFile(game.errPath));
    }

    // The headless runner on a tape; its standard output in `out`.
    int runHeadless(const std::vector<std::string>& arguments, std::string& out, std::string& err)
    {
        std::vector<std::string> argv = {HEADLESS};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Process p = start(argv, DATA_DIR, {}, dir + "/headless" + std::to_string(++launches));
        if (!waitEnd(p, 60)) {
            stop(p);
            return -1;
        }
        out = readFile(p.outPath);
        err = readFile(p.errPath);
        return p.status;
    }

    XServer server;
    Process game;
    unsigned long window = 0;
    std::string dir;
    int shots = 0, launches = 0;
};

// Two games of an evening in the window, with a pause, Esc and the again question, the number of
// players given on the command line and the rest typed: the runner replays the recorded tape to
// the trace the window wrote, byte for byte.
TEST_F(ReplayTest, ARecordedEveningReplaysHeadlessToTheSameTrace)
{
    const std::string tape = dir + "/evening.tape", trace = dir + "/window.json";
    launch({"--players", "4", "--record", tape, "--trace", trace});
    const std::string& d = server.display;

    typeText(d, "2");   // clouds; the players' answer is the command line's
    typeText(d, "10");  // delay
    tapKey(d, "Return");
    waitFor("the play", isPlay);
    keyDown(d, "e");  // player 1 rolls and takes off
    sleepSeconds(0.4);
    tapKey(d, "w");
    keyDown(d, "KP_Enter");  // player 2 rolls
    sleepSeconds(0.3);
    keyUp(d, "KP_Enter");
    tapKey(d, "Tab", HOLD_IN_PLAY);  // the pause, typed keys, and Tab to go on
    sleepSeconds(0.4);
    tapKey(d, "x");
    tapKey(d, "Tab");
    sleepSeconds(0.4);
    keyUp(d, "e");
    tapKey(d, "Escape", HOLD_IN_PLAY);
    waitFor("the results", [](const Shot& s) { return isTextWithRows(s, 5); });

    answerAgain(d, "a");
    typeText(d, "1");
    typeText(d, "5");
    tapKey(d, "Return");
    waitFor("the second play", isPlay);
    tapKey(d, "q", HOLD_IN_PLAY);
    tapKey(d, "Escape", HOLD_IN_PLAY);
    waitFor("the second results", [](const Shot& s) { return isTextWithRows(s, 5); });
    answerAgain(d, "e");
    closeFinalScreen(d);
    ASSERT_TRUE(waitEnd(game, 10)) << "the game did not end after enough";
    ASSERT_EQ(game.status, 0) << readFile(game.errPath);
    EXPECT_EQ(readFile(game.errPath), "");

    const std::string recorded = readFile(tape);
    EXPECT_EQ(recorded.rfind("# recorded by zephyra ", 0), 0u) << recorded;
    const std::string windowTrace = readFile(trace);
    ASSERT_NE(windowTrace.find("\"game\":2,\"frame\":1,"), std::string::npos) << "two games in the trace";
    ASSERT_NE(windowTrace.find("\"numPlayers\":4,\"numClouds\":2,\"frameDelayMs\":10,"), std::string::npos);

    std::string out, err;
    EXPECT_EQ(runHeadless({"--tape", tape, "--trace", dir + "/headless.json"}, out, err), 0) << err;
    EXPECT_TRUE(readFile(dir + "/headless.json") == windowTrace) << "the traces differ: " << trace << " and "
                                                                << dir << "/headless.json";
    // The answers as typed, the command line's among them, in both games.
    EXPECT_NE(out.find("Number of players (2 to 8)-> 4\nNumber of clouds (0 to 8)-> 2\nDelay (0..?)-> 10\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("Number of players (2 to 8)-> 4\nNumber of clouds (0 to 8)-> 1\nDelay (0..?)-> 5\n"),
              std::string::npos) << out;
    // The window writes the console's text on standard output too: the same transcript, and after
    // it the evening's score (the four players alive at both Esc: two wins each, nobody shot down).
    std::string score = "\nThe evening's score, 2 games:\n";
    for (const char* player : {"1 (white) ", "2 (red)   ", "3 (blue)  ", "4 (green) "})
        score += std::string("Player ") + player + "   2 wins    0 kills\n";
    EXPECT_EQ(readFile(game.outPath), out + score);
}

// A tape played back in the window: the pictures of chosen frames are the runner's, keys other
// than Esc, Tab and fullscreen change nothing, Tab holds the replay, and the end waits for a key.
TEST_F(ReplayTest, AReplayShowsTheRunnersPictures)
{
    const std::string tape = dir + "/known.tape";
    writeFile(tape, "line 3\nline 2\nline 20\nline\n@1 down E\n@40 down Q\n@41 up Q\n@60 down W\n@61 up W\n"
                    "@150 down Esc\npress E\n");
    std::string out, err;
    ASSERT_EQ(runHeadless({"--tape", tape, "--trace", dir + "/headless.json", "--shot", "1:30:" + dir + "/h30.png",
                           "--shot", "1:100:" + dir + "/h100.png"},
                          out, err),
              0)
        << err;

    launch({"--replay", tape, "--trace", dir + "/replay.json"},
           {{"ZEPHYRA_WINDOW_SHOTS", "1:30:" + dir + "/w30.ppm,1:100:" + dir + "/w100.ppm"}});
    const std::string& d = server.display;
    waitFor("the replayed play", isPlay);
    tapKey(d, "Tab");  // held: the picture stands still, once the window has the key
    Shot a = shot();
    for (int tries = 0; tries < 30; ++tries) {
        sleepSeconds(0.3);
        Shot b = shot();
        if (a.pixels == b.pixels)
            break;
        a = std::move(b);
    }
    EXPECT_TRUE(isPlay(a) && readFile(game.errPath).find("the replay is over") == std::string::npos)
        << "Tab did not hold the replay in play";
    tapKey(d, "e");  // ignored
    sleepSeconds(0.5);
    EXPECT_TRUE(a.pixels == shot().pixels) << "Tab did not hold the replay";
    tapKey(d, "Tab");
    tapKey(d, "Return");  // ignored
    for (int i = 0; i < 600 && readFile(game.errPath).find("the replay is over") == std::string::npos; ++i)
        sleepSeconds(0.1);
    EXPECT_NE(readFile(game.errPath).find("zephyra: the replay is over; press a key"), std::string::npos)
        << readFile(game.errPath);
    EXPECT_TRUE(running(game)) << "the window did not wait for a key at the end";
    tapKey(d, "space");
    ASSERT_TRUE(waitEnd(game, 5));
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);

    EXPECT_TRUE(readFile(dir + "/replay.json") == readFile(dir + "/headless.json")) << "the traces differ";
    for (const char* frame : {"30", "100"}) {
        SCOPED_TRACE(frame);
        const std::vector<uint8_t> shown = ppmPixels(dir + "/w" + frame + ".ppm");
        ASSERT_EQ(shown.size(), 320u * 200u * 3u);
        EXPECT_TRUE(shown == pngPixels(dir + "/h" + frame + ".png"));
    }
}

// Esc or the close button stops a replay at once, with status 0: no wait for a key after it.
TEST_F(ReplayTest, EscOrTheCloseButtonStopsAReplay)
{
    const std::string tape = dir + "/long.tape";
    writeFile(tape, "line 2\nline 0\nline 20\nline\n@5000 down Esc\npress E\n");
    const std::function<bool()> stops[] = {
        [&] { return tapKey(server.display, "Escape"), true; },
        [&] { return closeWindow(server.display, window); },
    };
    for (const auto& stopReplay : stops) {
        launch({"--replay", tape});
        waitFor("the replayed play", isPlay);
        ASSERT_TRUE(stopReplay());
        ASSERT_TRUE(waitEnd(game, 5)) << "the replay did not stop; stderr: " << readFile(game.errPath);
        EXPECT_EQ(game.status, 0);
        EXPECT_EQ(readFile(game.errPath), "");
    }
}

// A recording that cannot be written: one clear line, and the game goes on.
TEST_F(ReplayTest, ARecordingThatCannotBeWrittenLetsTheGameGoOn)
{
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {"/dev/full", "zephyra: cannot write the recording /dev/full: No space left on device"},
        {"/nonexistent/dir/x.tape", "zephyra: cannot create the recording /nonexistent/dir/x.tape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        launch({"--record", c.path, "--players", "2", "--clouds", "0", "--delay", "10"});
        tapKey(server.display, "Return");
        waitFor("the play", isPlay);
        const std::string err = readFile(game.errPath);
        EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        ASSERT_TRUE(closeWindow(server.display, window));
        ASSERT_TRUE(waitEnd(game, 5));
        EXPECT_EQ(game.status, 0) << readFile(game.errPath);
    }
}

// The window closed in the middle of a game: the tape replays up to there (the runner's trace
// begins with the window's), and the runner ends as with any used-up tape.
TEST_F(ReplayTest, AWindowClosedMidGameLeavesATapeThatReplaysToThere)
{
    const std::string tape = dir + "/closed.tape", trace = dir + "/window.json";
    launch({"--record", tape, "--trace", trace, "--players", "3", "--clouds", "1", "--delay", "10"});
    tapKey(server.display, "Return");
    waitFor("the play", isPlay);
    keyDown(server.display, "e");
    sleepSeconds(0.5);
    ASSERT_TRUE(closeWindow(server.display, window));
    ASSERT_TRUE(waitEnd(game, 5));
    EXPECT_EQ(game.status, 0);
    keyUp(server.display, "e");

    std::string out, err;
    EXPECT_EQ(runHeadless({"--tape", tape, "--trace", dir + "/headless.json", "--max-frames", "1000"}, out, err), 90);
    EXPECT_NE(err.find("the tape is used up"), std::string::npos) << err;
    const std::string windowTrace = readFile(trace);
    ASSERT_GT(std::count(windowTrace.begin(), windowTrace.end(), '\n'), 10) << "the play ran a while";
    EXPECT_EQ(readFile(dir + "/headless.json").rfind(windowTrace, 0), 0u) << "the window's frames come first";
}

// A game's keys are on the disk once it has ended, before any key at its results: a program
// killed there (a hang-up, a power cut) keeps the whole game on the tape and in the trace.
TEST_F(ReplayTest, AnEndedGameIsWrittenOutBeforeTheNextKey)
{
    const std::string tape = dir + "/ended.tape", trace = dir + "/window.json";
    launch({"--record", tape, "--trace", trace, "--players", "2", "--clouds", "0", "--delay", "10"});
    const std::string& d = server.display;
    tapKey(d, "Return");
    waitFor("the play", isPlay);
    keyDown(d, "Escape");  // held: its break comes no sooner than the next key
    waitFor("the results", [](const Shot& s) { return isTextWithRows(s, 5); });
    const std::string recorded = readFile(tape), traced = readFile(trace);
    keyUp(d, "Escape");
    EXPECT_NE(recorded.find(" byte 01\n"), std::string::npos) << "the Esc that ended the game is not written:\n"
                                                                 << recorded;
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced.back(), '\n') << "the trace stops inside a line";
}

// Damaged recordings stop in the window as in the runner: a wait line doubled leaves a wait step
// at the head of the tape while the play runs on, and a frame step raised into a later game waits
// for a game that does not come; after 100000 frames of play with no step for them both stop with
// status 90 and the same reason.
TEST_F(ReplayTest, ADamagedTapeStopsAsInTheRunner)
{
    struct Case {
        const char* what;
        std::string tape;
        std::string reason;
    };
    const Case cases[] = {
        {"a doubled wait line", "line 2\nline 0\nline 0\nline\nline\n",
         "the next step waits for the program to block and 100000 more frames have run"},
        {"a frame raised into a later game", "line 2\nline 0\nline 0\nline\n@2:99999999 press E\n",
         "the next step is for a later game and 100000 more frames have run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tape = dir + "/damaged.tape";
        writeFile(tape, c.tape);
        std::string out, err;
        EXPECT_EQ(runHeadless({"--tape", tape}, out, err), 90);
        EXPECT_EQ(err, "zephyra-headless: " + c.reason + " (--max-frames)\n");

        launch({"--replay", tape});
        const std::string says = "zephyra: the replay stops: " + c.reason + "; press a key to close the window\n";
        // 100000 frames: a minute or more on a loaded machine
        for (int tries = 0; tries < 2400 && readFile(game.errPath).empty() && running(game); ++tries)
            sleepSeconds(0.1);
        EXPECT_EQ(readFile(game.errPath), says);
        tapKey(server.display, "space");
        ASSERT_TRUE(waitEnd(game, 5)) << "the replay did not end; stderr: " << readFile(game.errPath);
        EXPECT_EQ(game.status, 90);
    }
}

// Command lines refused before any window opens: no display is needed to be told.
TEST(ReplayCommandLine, ErrorsComeBeforeTheWindow)
{
    const std::string dir = makeTempDirectory();
    writeFile(dir + "/bad.tape", "line 2\n@5 press Foo\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the first line on standard error
    };
    const Case cases[] = {
        {{"--replay", dir + "/bad.tape"}, 90, "zephyra: tape line 2: unknown key 'Foo'\n"},
        {{"--replay", dir + "/none.tape"}, 2, "zephyra: cannot read the tape "},
        {{"--players", "9"}, 2, "zephyra: --players takes a whole number from 2 to 8, not '9'\n"},
        {{"--clouds", "-1"}, 2, "zephyra: --clouds takes a whole number from 0 to 8"},
        {{"--delay", "65536"}, 2, "zephyra: --delay takes a whole number from 0 to 65535"},
        {{"--replay", dir + "/bad.tape", "--players", "3"}, 2, "zephyra: --replay plays the tape's own keys"},
        {{"--replay-speed", "2"}, 2, "zephyra: --replay-speed is for --replay\n"},
        {{"--replay", "x", "--replay-speed", "1e3"}, 2, "zephyra: --replay-speed takes a number from 0.1 to 100"},
    };
    int run = 0;
    for (const Case& c : cases) {
        std::vector<std::string> argv = {PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        Process p = start(argv, DATA_DIR, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                          dir + "/run" + std::to_string(++run));
        ASSERT_TRUE(waitEnd(p, 10));
        EXPECT_EQ(p.status, c.status);
        const std::string err = readFile(p.errPath);
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
    }
}

}  // namespace
