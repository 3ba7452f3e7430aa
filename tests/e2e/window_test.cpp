// The real game in a real window: run under a private Xvfb, driven by X key events, checked by
// screenshots of the window and by its exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include <fstream>
#include <sstream>

#include "support/support.h"
#include "xsession.h"

namespace {

using namespace e2e;
static_assert(sizeof(Rgb) == 3, "screenshots are read straight into Rgb rows");

const std::string INSTALLED = ZEPHYRA_E2E_PREFIX "/bin/zephyra";  // the installed program
const std::string PROGRAM = ZEPHYRA_PROGRAM;                       // the build tree's binary
const std::string DATA_DIR = ZEPHYRA_DATA_DIR;
const std::string PAD_SHIM = ZEPHYRA_PAD_SHIM;  // virtual controllers inside the program, see padshim.cpp

// A key the play must see is held this long: longer than a few frames, shorter than the delay
// before the X server repeats it.
constexpr double HOLD_IN_PLAY = 0.25;

constexpr Rgb TEXT_GREY{170, 170, 170};
constexpr Rgb GROUND{40, 121, 40};
constexpr uint8_t SKY_RED_GREEN = 61;  // 15 of 63
constexpr Rgb WHITE{255, 255, 255};
// Default-palette entries the title screen uses: 2, 3, 4, 12, 70 and 82.
const std::vector<Rgb> TITLE_COLOURS = {{0, 170, 0}, {0, 170, 170}, {170, 0, 0}, {255, 85, 85},
                                        {190, 255, 126}, {219, 182, 255}};

bool lit(Rgb c) { return c.r > 0 || c.g > 0 || c.b > 0; }
bool isSky(Rgb c) { return c.r == SKY_RED_GREEN && c.g == SKY_RED_GREEN; }
bool isGrey(Rgb c) { return lit(c) && c.r == c.g && c.g == c.b; }    // player 1's ramp
bool isRed(Rgb c) { return c.r > 0 && c.g == 0 && c.b == 0; }       // player 2's ramp

// Lit pixels in each of the 25 text rows of the picture.
std::vector<int> litTextRows(const Shot& s)
{
    std::vector<int> rows(25, 0);
    for (int y = s.pictureY; y < s.pictureY + s.pictureHeight; ++y)
        for (int x = s.pictureX; x < s.pictureX + s.pictureWidth; ++x)
            if (lit(s.at(x, y)))
                ++rows[static_cast<size_t>((y - s.pictureY) * 25 / s.pictureHeight)];
    return rows;
}

// Text mode: light grey on black and nothing else, but for the greys between the two where the
// picture is scaled smoothly; the dots' own grey is there.
bool isText(const Shot& s)
{
    bool textGrey = false;
    for (const Rgb& c : s.pixels) {
        if (lit(c) && (c.r != c.g || c.g != c.b || c.r > TEXT_GREY.r))
            return false;
        textGrey = textGrey || c == TEXT_GREY;
    }
    return textGrey || std::none_of(s.pixels.begin(), s.pixels.end(), lit);
}

int rowsWithText(const Shot& s)
{
    int n = 0;
    for (int count : litTextRows(s))
        n += count > 0;
    return n;
}

// A fresh question screen: the first prompt in the top row, the rest of the screen empty.
bool isFirstQuestion(const Shot& s)
{
    const std::vector<int> rows = litTextRows(s);
    if (!isText(s) || rows[0] < 40)
        return false;
    for (size_t r = 1; r < rows.size(); ++r)
        if (rows[r] > 0)
            return false;
    return true;
}

int countColour(const Shot& s, Rgb colour)
{
    int n = 0;
    for (const Rgb& c : s.pixels)
        n += c == colour;
    return n;
}

bool isTitle(const Shot& s)
{
    int present = 0;
    for (const Rgb& c : TITLE_COLOURS)
        present += countColour(s, c) >= 20;
    return present >= 2;
}

// The play screen: most of the emulated screen is the sky ramp, in many shades, over the ground.
bool isPlay(const Shot& s)
{
    int sky = 0, ground = 0;
    std::set<int> blues;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const Rgb c = s.screenPixel(x, y, 320, 200);
            if (isSky(c)) {
                ++sky;
                blues.insert(c.b);
            }
            ground += c == GROUND;
        }
    return sky > 320 * 120 && blues.size() >= 30 && ground > 320 * 4;
}

// Positions of the emulated screen whose colour is in one player's ramp, in one shot and not in
// the other: a moving plane leaves many.
int movedPixels(const Shot& a, const Shot& b, bool (*ofPlayer)(Rgb))
{
    int changed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            changed += ofPlayer(a.screenPixel(x, y, 320, 200)) != ofPlayer(b.screenPixel(x, y, 320, 200));
    return changed;
}

bool samePicture(const Shot& a, const Shot& b)
{
    return a.pixels == b.pixels;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!haveProgram(tool))
                GTEST_SKIP() << tool << " is not installed: no window test";
        logs = makeTempDirectory();
        ASSERT_TRUE(startXServer(server, 800, 600, logs + "/xvfb")) << readFile(logs + "/xvfb.err");
    }

    void TearDown() override
    {
        stop(game);
        if (!server.display.empty())
            stopXServer(server);
    }

    void launch(const std::string& program, const std::string& directory, const std::vector<std::string>& arguments = {},
                std::map<std::string, std::string> environment = {})
    {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The window's own notes are tested on their own (overlay = true); the other tests read the
        // game's picture alone.
        if (!overlay)
            argv.push_back("--no-overlay");
        environment["DISPLAY"] = server.display;
        environment["WAYLAND_DISPLAY"] = "";
        game = start(argv, directory, environment, logs + "/game" + std::to_string(++launches));
        ASSERT_GT(game.pid, 0) << program;
        window = waitForWindow(server.display, game.pid, 20);
        ASSERT_NE(window, 0ul) << "no window appeared; stderr: " << readFile(game.errPath)
                               << (running(server.process) ? "" : "; Xvfb has ended, status " +
                                                                      std::to_string(server.process.status) + ": " +
                                                                      readFile(server.process.errPath));
    }

    // A screenshot, tried again a few times (a busy X server may refuse one); a test cannot go on
    // without it, so failing to get one ends the test.
    Shot shot()
    {
        std::string error;
        for (int tries = 0; tries < 3; ++tries) {
            Shot s;
            const std::string path = logs + "/shot" + std::to_string(++shots) + ".png";
            if (screenshot(server.display, window, path, s, error))
                return s;
            sleepSeconds(0.2);
            if (const unsigned long again = waitForWindow(server.display, game.pid, 1))
                window = again;
        }
        throw std::runtime_error("no screenshot of the window: " + error + "; the game's stderr: " +
                                 readFile(game.errPath));
    }

    // Polls screenshots until one satisfies `ok`; the test ends when none does in time.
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
        throw std::runtime_error(std::string("the window never showed ") + stage + " (last screenshot " + logs +
                                 "/shot" + std::to_string(shots) + ".png); the game's stderr: " +
                                 readFile(game.errPath));
    }

    // Reads the trace as the game writes it (a few frames behind: in play it reaches the file a
    // buffer at a time) until a line satisfies `ok`; the test ends when none does in time.
    std::string waitForTrace(FileLines& trace, const char* stage, const std::function<bool(const std::string&)>& ok,
                             double seconds = 30)
    {
        const std::string line = waitForLine(trace, ok, seconds);
        if (line.empty())
            throw std::runtime_error(std::string("the trace never showed ") + stage + " (" + trace.path +
                                     "); the game's stderr: " + readFile(game.errPath));
        return line;
    }

    // Waits until the picture stays the same over half a second: the play is paused.
    bool waitForStill(double seconds)
    {
        for (int tries = 0; tries < static_cast<int>(seconds / 0.5); ++tries) {
            const Shot a = shot();
            sleepSeconds(0.5);
            const Shot b = shot();
            if (samePicture(a, b))
                return true;
        }
        return false;
    }

    // Tab held over a few frames, but not long enough for the key to repeat; tried again when the
    // picture does not stand still (a loaded machine may run no frame while it is down).
    bool pause()
    {
        for (int tries = 0; tries < 3; ++tries) {
            tapKey(server.display, "Tab", HOLD_IN_PLAY);
            if (waitForStill(3))
                return true;
        }
        return false;
    }

    // Polls the window's title until it is `want`; returns the last one seen.
    std::string waitForTitle(const std::string& want, double seconds = 10)
    {
        std::string title;
        for (int tries = 0; tries < static_cast<int>(seconds / 0.05); ++tries) {
            title = windowTitle(server.display, window);
            if (title == want || !running(game))
                break;
            sleepSeconds(0.05);
        }
        return title;
    }

    void answerQuestions(const std::string& players, const std::string& clouds, const std::string& delay)
    {
        typeText(server.display, players);
        typeText(server.display, clouds);
        typeText(server.display, delay);
    }

    XServer server;
    Process game;
    unsigned long window = 0;
    std::string logs;
    int shots = 0, launches = 0;
    bool overlay = false;  // launch without --no-overlay
};

// Two games through the installed game, started from a directory without the sprite files.
TEST_F(WindowTest, TwoGamesFromQuestionsToEnough)
{
    launch(INSTALLED, makeTempDirectory());
    const std::string& d = server.display;

    waitFor("the first question", isFirstQuestion);
    answerQuestions("2", "0", "10");
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    const Shot start = waitFor("the play screen", isPlay);

    // Player 1 rolls with E held and takes off with its first right turn, W.
    keyDown(d, "e");
    sleepSeconds(0.3);
    tapKey(d, "w");
    const Shot flying1 = waitFor("player 1's plane moving", [&](const Shot& s) { return movedPixels(start, s, isGrey) > 20; });

    // Player 2 flies with keypad Enter and turns right with the grey Delete key (both E0 keys).
    keyDown(d, "KP_Enter");
    sleepSeconds(0.3);
    tapKey(d, "Delete");
    waitFor("player 2's plane moving", [&](const Shot& s) { return movedPixels(flying1, s, isRed) > 20; });
    keyUp(d, "KP_Enter");
    const Shot flying2 = shot();

    // With E still held the picture keeps changing, unless Tab has paused the play.
    EXPECT_FALSE(samePicture(flying2, (sleepSeconds(0.3), shot()))) << "the play stood still before the pause";
    EXPECT_TRUE(pause()) << "Tab did not pause the play";
    tapKey(d, "Escape");  // typed during the pause
    const Shot results = waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    keyUp(d, "e");
    EXPECT_GT(litTextRows(results)[0], 40) << "the results' first line is empty";

    answerAgain(d, "a");
    waitFor("the questions of the second game", isFirstQuestion);
    answerQuestions("3", "2", "10");
    waitFor("the second title screen", isTitle);
    tapKey(d, "Return");
    waitFor("the second play screen", isPlay);
    tapKey(d, "Escape", HOLD_IN_PLAY);
    waitFor("the second results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    answerAgain(d, "e");
    closeFinalScreen(d);
    ASSERT_TRUE(waitEnd(game, 10)) << "the game did not end after enough";
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);
}

// The installed game, copied elsewhere as a whole and run as a normal user from that user's own
// folder: a relative --record and --trace land there, --replay reads the tape from there, and the
// installed runner replays it there to the same trace.
TEST_F(WindowTest, InstalledGameRecordsAndReplaysInTheUsersFolder)
{
    namespace fs = std::filesystem;
    char made[] = "/tmp/zephyra-user-XXXXXX";
    ASSERT_TRUE(mkdtemp(made));
    const fs::path root = made;
    struct Remove {
        fs::path path;
        ~Remove() { fs::remove_all(path); }
    } remove{root};
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::copy(ZEPHYRA_E2E_PREFIX, root / "prefix", fs::copy_options::recursive);
    const fs::path home = root / "home";
    fs::create_directory(home);
    // As root the programs run as nobody, who may write the home folder and nothing else here.
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    auto as = [&](const std::string& program, std::vector<std::string> arguments) {
        std::vector<std::string> argv = asUser;
        argv.push_back((root / "prefix/bin" / program).string());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    };
    const std::string& d = server.display;

    std::vector<std::string> record = as("zephyra", {"--record", "evening.tape", "--trace", "window.json",
                                                     "--players", "2", "--clouds", "0", "--delay", "10"});
    launch(record[0], home.string(), {record.begin() + 1, record.end()});
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    waitFor("the play screen", isPlay);
    tapKey(d, "Escape", HOLD_IN_PLAY);
    waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    sleepSeconds(1);
    tapKey(d, "e");
    for (int tries = 0; tries < 10 && !waitEnd(game, 1); ++tries)
        tapKey(d, "Return");  // a final screen kept until a key
    ASSERT_TRUE(waitEnd(game, 5)) << "the recorded game did not end";
    ASSERT_EQ(game.status, 0) << readFile(game.errPath);
    ASSERT_TRUE(fs::is_regular_file(home / "evening.tape")) << readFile(game.errPath);
    ASSERT_TRUE(fs::is_regular_file(home / "window.json")) << readFile(game.errPath);

    std::vector<std::string> replay = as("zephyra", {"--replay", "evening.tape", "--replay-speed", "4"});
    launch(replay[0], home.string(), {replay.begin() + 1, replay.end()});
    for (int tries = 0; tries < 60 && !waitEnd(game, 0.5); ++tries)
        tapKey(d, "space");  // the replay's end waits for a key
    ASSERT_TRUE(waitEnd(game, 5)) << "the replay did not end";
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);

    Process runner = start(as("zephyra-headless", {"--tape", "evening.tape", "--trace", "headless.json"}),
                           home.string(), {}, logs + "/installed-runner");
    ASSERT_TRUE(waitEnd(runner, 60)) << "the installed runner did not end";
    EXPECT_EQ(runner.status, 0) << readFile(runner.errPath);
    const std::string windowTrace = readFile((home / "window.json").string());
    EXPECT_FALSE(windowTrace.empty());
    EXPECT_TRUE(windowTrace == readFile((home / "headless.json").string()))
        << "the installed runner's trace differs from the window's";
}

// A press and its release sent together land inside one frame's delay, yet the game sees each tap:
// Tab pauses, the turn takes off, a tap of the fly key fires, Esc ends. The title follows along.
TEST_F(WindowTest, TapsInsideOneDelayAreSeen)
{
    FileLines trace(logs + "/taps.json");
    launch(PROGRAM, DATA_DIR, {"--trace", trace.path});
    const std::string& d = server.display;
    waitFor("the first question", isFirstQuestion);
    EXPECT_EQ(windowTitle(d, window), "Zephyra");
    answerQuestions("2", "0", "20");
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    waitFor("the play screen", isPlay);
    const std::string inPlay = "Zephyra - 2 players, delay 20 ms";
    EXPECT_EQ(waitForTitle(inPlay), inPlay);

    quickTap(d, "Tab");
    const std::string paused = "Zephyra - paused (Tab: go on, Esc: end)";
    EXPECT_EQ(waitForTitle(paused), paused) << "a tap of Tab did not pause";
    EXPECT_TRUE(waitForStill(3));
    quickTap(d, "Tab");
    EXPECT_EQ(waitForTitle(inPlay), inPlay) << "a tap of Tab in the pause did not go on";

    // Player 1 rolls about 50 frames (takes off between 35 and 64), then a tapped W lifts it. The
    // frames are counted in the trace: a loaded machine runs fewer of them in a second.
    const auto plane1 = [](const std::string& line, const char* field) {
        return testing_support::jsonNumber(testing_support::tracePlane(line, 1), field);
    };
    keyDown(d, "e");
    const double rolling = testing_support::jsonNumber(
        waitForTrace(trace, "player 1's engine on", [&](const std::string& l) { return plane1(l, "engineOn") != 0; }),
        "frame");
    waitForTrace(trace, "player 1 rolling 50 frames",
                 [&](const std::string& l) { return testing_support::jsonNumber(l, "frame") >= rolling + 50; });
    quickTap(d, "w");
    keyUp(d, "e");  // the engine keeps running
    waitForTrace(trace, "player 1 in the air after a tap of W",
                 [&](const std::string& l) { return plane1(l, "airborne") != 0; });
    // The shot is looked for in the trace: it flies a quarter of a second, less than a loaded
    // machine may take between two screenshots. (A free bullet waits at y 188.)
    const auto shotInFlight = [](const std::string& l) {
        const std::string own = "{\"b\": " + testing_support::jsonElement(l, "bullets", 0) + "}";
        for (int b = 0; b < 2; ++b)
            if (testing_support::jsonNumber(testing_support::jsonElement(own, "b", b), "y") != 188)
                return true;
        return false;
    };
    waitForTrace(trace, "player 1's bullets all free before the tap", [&](const std::string& l) { return !shotInFlight(l); });
    trace.take();  // what was written before the tap
    quickTap(d, "e");
    waitForTrace(trace, "a shot after a tap of the fly key", shotInFlight);

    quickTap(d, "Escape");
    waitFor("the results after a tap of Esc", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    EXPECT_EQ(waitForTitle("Zephyra"), "Zephyra");
    answerAgain(d, "e");
    closeFinalScreen(d);
    ASSERT_TRUE(waitEnd(game, 10));
    EXPECT_EQ(game.status, 0);
}

// The fly key E held as the play ends must not answer "(E)nough" by its repeat; pressed afresh
// it does. The console's text is on standard output as well.
TEST_F(WindowTest, AKeyHeldAsThePlayEndsDoesNotAnswer)
{
    launch(PROGRAM, DATA_DIR);
    const std::string& d = server.display;
    waitFor("the first question", isFirstQuestion);
    answerQuestions("2", "0", "200");
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    waitFor("the play screen", isPlay);
    // Esc ends the play while E goes down in the same long delay: E, pressed last, is the key the
    // X server repeats.
    runTool({"xdotool", "keydown", "--delay", "0", "Escape", "keydown", "--delay", "0", "e"}, d);
    waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    keyUp(d, "Escape");
    sleepSeconds(1.5);  // the X server repeats a held key after 660 ms
    EXPECT_TRUE(running(game)) << "the repeat of the held E answered the again question";
    keyUp(d, "e");
    sleepSeconds(0.2);
    EXPECT_TRUE(running(game));
    tapKey(d, "e");
    closeFinalScreen(d);
    ASSERT_TRUE(waitEnd(game, 10)) << "a fresh E did not end the program";
    EXPECT_EQ(game.status, 0);

    const std::string out = readFile(game.outPath);
    std::size_t at = 0;
    for (const char* line : {"Number of players (2 to 8)-> 2\n", "Number of clouds (0 to 8)-> 0\n",
                             "Delay (0..?)-> 200\n", "Player 1 (white) is the winner.\n",
                             "Player 2 (red) killed 0 plane(s).\n", "<- (A)gain or (E)nough ->\n",
                             ": thanks for flying.\n"}) {
        const std::size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "standard output lacks, in its place: " << line << "\n" << out;
        if (found != std::string::npos)
            at = found;
    }
}

// Standard output that cannot be written (a full disk, closed, a pipe nobody reads any more) loses
// the transcript, not the game, and standard error says so.
TEST_F(WindowTest, AStandardOutputThatFailsLetsTheGameGoOn)
{
    const std::string fifo = makeTempDirectory() + "/out";
    const std::string pipeGone = "(exec 3<'" + fifo + "') & exec \"$0\" \"$@\" > '" + fifo + "'";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& shell : {std::string("exec \"$0\" \"$@\" > /dev/full"), std::string("exec \"$0\" \"$@\" >&-"), pipeGone}) {
        SCOPED_TRACE(shell);
        // The shell hands its process over to the game, so the window is found by the same pid.
        launch("/bin/sh", DATA_DIR, {"-c", shell, PROGRAM, "--players", "2", "--clouds", "0", "--delay", "10"});
        waitFor("the title screen", isTitle);
        tapKey(server.display, "Return");
        waitFor("the play screen", isPlay);
        tapKey(server.display, "Escape", HOLD_IN_PLAY);
        waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
        answerAgain(server.display, "e");
        closeFinalScreen(server.display);
        ASSERT_TRUE(waitEnd(game, 10));
        EXPECT_EQ(game.status, 0) << readFile(game.errPath);
        EXPECT_NE(readFile(game.errPath).find("zephyra: cannot write to standard output: "), std::string::npos)
            << "the lost transcript is told: " << readFile(game.errPath);
    }
}

// The X server dies under the window: one line says so, status 1, and the recording and the trace
// hold everything played until then.
TEST_F(WindowTest, WhenTheDisplayGoesTheProgramSaysSoAndKeepsTheRecording)
{
    const std::string dir = makeTempDirectory();
    launch(PROGRAM, DATA_DIR, {"--record", dir + "/r.tape", "--trace", dir + "/r.json", "--clouds", "0", "--delay", "10"});
    waitFor("the first question", isFirstQuestion);
    typeText(server.display, "2");
    waitFor("the title screen", isTitle);
    tapKey(server.display, "Return");
    waitFor("the play screen", isPlay);
    stopXServer(server);
    server.display.clear();
    ASSERT_TRUE(waitEnd(game, 10));
    const std::string err = readFile(game.errPath);
    EXPECT_EQ(game.status, 1) << err;
    EXPECT_NE(err.find("zephyra: the display has gone"), std::string::npos) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
    const std::string tape = readFile(dir + "/r.tape");
    // The 2 typed: its make code begins a line (its break code comes in the same wait or the next).
    EXPECT_NE(tape.find("\nbyte 03"), std::string::npos) << tape;
    EXPECT_NE(readFile(dir + "/r.json").find("\"frame\":1,"), std::string::npos) << "the trace has the play";
}

// Ctrl+C ends the program with status 0 wherever the game waits for typing, as a console program
// ends; so does an interrupt from the terminal, also in play. In play Ctrl+C is only two keys.
TEST_F(WindowTest, CtrlCEndsTheProgramOutsidePlay)
{
    enum Stage { Question, Title, Play, Pause, Results };
    struct Case {
        const char* name;
        Stage stage;
        bool fromTerminal;  // SIGINT instead of the keys
    };
    const Case cases[] = {
        {"at a question", Question, false}, {"at the title", Title, false},   {"paused", Pause, false},
        {"at the again question", Results, false}, {"in play", Play, false}, {"interrupt at a question", Question, true},
        {"interrupt in play", Play, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(PROGRAM, DATA_DIR);
        const std::string& d = server.display;
        waitFor("the first question", isFirstQuestion);
        if (c.stage >= Title) {
            answerQuestions("2", "0", "10");
            waitFor("the title screen", isTitle);
        }
        if (c.stage >= Play) {
            tapKey(d, "Return");
            waitFor("the play screen", isPlay);
        }
        if (c.stage == Pause) {
            ASSERT_TRUE(pause());
        }
        if (c.stage == Results) {
            tapKey(d, "Escape", HOLD_IN_PLAY);
            waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
        }
        if (c.fromTerminal) {
            ASSERT_EQ(::kill(game.pid, SIGINT), 0);
        } else {
            tapKey(d, "ctrl+c");
        }
        if (c.stage == Play && !c.fromTerminal) {
            sleepSeconds(0.5);
            EXPECT_TRUE(running(game)) << "Ctrl+C ended the play";
            quickTap(d, "Escape");
            waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
            tapKey(d, "ctrl+c");
        }
        ASSERT_TRUE(waitEnd(game, 5)) << "still running after Ctrl+C";
        EXPECT_EQ(game.status, 0) << readFile(game.errPath);
    }
}

// Closing the window ends the program at once with status 0, whatever it is doing.
TEST_F(WindowTest, ClosingTheWindowEndsTheProgramInEveryState)
{
    enum Stage { Question, Title, Play, Pause, Results };
    struct Case {
        const char* name;
        Stage stage;
        const char* delay;
    };
    const Case cases[] = {
        {"at a question", Question, "10"},
        {"at the title", Title, "10"},
        {"in play", Play, "10"},
        {"inside a long frame delay", Play, "65535"},
        {"paused", Pause, "10"},
        {"at the again question", Results, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(PROGRAM, DATA_DIR);
        const std::string& d = server.display;
        waitFor("the first question", isFirstQuestion);
        if (c.stage >= Title) {
            answerQuestions("2", "1", c.delay);
            waitFor("the title screen", isTitle);
        }
        if (c.stage >= Play) {
            tapKey(d, "Return");
            waitFor("the play screen", isPlay);
        }
        if (c.stage >= Pause) {
            ASSERT_TRUE(pause());
        }
        if (c.stage >= Results) {
            tapKey(d, "Escape", HOLD_IN_PLAY);  // typed during the pause, or seen by the play
            waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
        }
        ASSERT_TRUE(closeWindow(d, window));
        ASSERT_TRUE(waitEnd(game, 3)) << "still running after the window was closed";
        EXPECT_EQ(game.status, 0) << readFile(game.errPath);
    }
}

// A sprite file missing, or a FIFO in its place (which must not block the loading): the report
// stays in the window until a key is pressed or the window is closed, and the exit status is the
// error number.
TEST_F(WindowTest, RuntimeErrorStaysInTheWindowUntilAKey)
{
    struct Case {
        const char* name;
        bool fifo;  // else missing
        const char* report;
        int status;
        bool endByClosing;  // else by a key
    };
    const Case cases[] = {
        {"a missing file", false, "Runtime error 002 at sprite file \"k\"", 2, false},
        {"a FIFO", true, "Runtime error 005 at sprite file \"k\"", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = makeTempDirectory();
        for (char name = 'a'; name <= 't'; ++name) {
            const std::string from = DATA_DIR + "/" + name, to = dir + "/" + name;
            if (name != 'k') {
                ASSERT_EQ(symlink(from.c_str(), to.c_str()), 0) << to;
            } else if (c.fifo) {
                ASSERT_EQ(mkfifo(to.c_str(), 0644), 0) << to;
            }
        }
        launch(PROGRAM, dir);
        waitFor("the first question", isFirstQuestion);
        answerQuestions("2", "0", "10");
        waitFor("the title screen", isTitle);
        tapKey(server.display, "Return");

        waitFor("the report", [](const Shot& s) {
            int white = 0;  // the report near the top, in the firmware's white: only it uses that colour
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 320; ++x)
                    white += s.screenPixel(x, y, 320, 200) == WHITE;
            return white > 40;
        });
        EXPECT_NE(readFile(game.errPath).find(c.report), std::string::npos) << readFile(game.errPath);
        sleepSeconds(0.5);
        EXPECT_TRUE(running(game)) << "the window did not wait for a key";
        EXPECT_TRUE(windowExists(server.display, window));

        if (c.endByClosing) {
            ASSERT_TRUE(closeWindow(server.display, window));
        } else {
            tapKey(server.display, "space");
        }
        ASSERT_TRUE(waitEnd(game, 5)) << "the program did not end";
        EXPECT_EQ(game.status, c.status);
    }
}

// A key held when the window loses the keyboard is let go in the game: Shift held over a trip
// to another window must not turn the 2 typed afterwards into @, which the question would refuse.
TEST_F(WindowTest, KeysHeldWhenTheFocusGoesAreReleased)
{
    launch(PROGRAM, DATA_DIR);
    const std::string& d = server.display;
    waitFor("the first question", isFirstQuestion);

    keyDown(d, "shift");
    sleepSeconds(0.2);
    OtherWindow other;
    ASSERT_TRUE(openOtherWindow(d, other));
    sleepSeconds(0.2);
    keyUp(d, "shift");  // the other window has the keyboard now
    focusWindow(d, window);
    closeOtherWindow(other);
    sleepSeconds(0.2);

    answerQuestions("2", "0", "10");
    waitFor("the title screen after the answers", isTitle);
}

// The leftmost column with a lit pixel, or the width when none is lit.
int firstLitColumn(const Shot& s)
{
    int first = s.width;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < first; ++x)
            if (lit(s.at(x, y)))
                first = x;
    return first;
}

// Without a window manager the fullscreen keys put the picture over the whole screen and back, at
// text and in graphics, on both ways to the window; the window has its icon, and the surface
// loads no 3D library.
TEST_F(WindowTest, FullscreenWithoutAWindowManagerFillsTheScreen)
{
    for (const char* path : {"surface", "gpu"}) {
        SCOPED_TRACE(path);
        launch(PROGRAM, DATA_DIR, {}, {{"ZEPHYRA_RENDER", path}});
        const std::string& d = server.display;
        waitFor("the first question", isFirstQuestion);
        EXPECT_EQ(iconSize(d, window), 64);
        if (std::string(path) == "surface") {
            const std::string maps = readFile("/proc/" + std::to_string(game.pid) + "/maps");
            for (const char* library : {"libGL", "libLLVM", "libEGL", "libGLX", "dri.so"})
                EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
        }

        auto full = [](const Shot& s) { return s.width == 800 && s.height == 600; };
        auto windowed = [](const Shot& s) { return s.width == 640 && s.height == 480; };
        tapKey(d, "F11");
        // the prompt from the top left corner of the screen, not offset or cropped
        waitFor("the question over the whole screen", [&](const Shot& s) {
            return full(s) && isFirstQuestion(s) && firstLitColumn(s) < 8 && litTextRows(s)[0] > 40;
        });
        answerQuestions("2", "0", "10");
        waitFor("the title over the whole screen", [&](const Shot& s) { return full(s) && isTitle(s); });
        tapKey(d, "alt+Return");
        waitFor("the title in the window again", [&](const Shot& s) { return windowed(s) && isTitle(s); });
        tapKey(d, "Return");
        waitFor("the play screen", isPlay);
        tapKey(d, "F11");
        waitFor("the play over the whole screen", [&](const Shot& s) { return full(s) && isPlay(s); });
        ASSERT_TRUE(closeWindow(d, window));
        ASSERT_TRUE(waitEnd(game, 3));
        EXPECT_EQ(game.status, 0) << readFile(game.errPath);
    }
}

// Under a window manager the manager makes the window fullscreen and back, and the picture is laid
// out for each new size as it comes, without a resize by hand.
TEST_F(WindowTest, FullscreenUnderAWindowManagerFillsTheScreen)
{
    if (!haveProgram("openbox"))
        GTEST_SKIP() << "openbox is not installed: no window manager to test with";
    Process manager = start({"openbox"}, logs, {{"DISPLAY", server.display}}, logs + "/openbox");
    struct StopManager {
        Process& p;
        ~StopManager() { stop(p); }
    } stopManager{manager};
    ASSERT_TRUE(waitForWindowManager(server.display)) << readFile(manager.errPath);

    launch(PROGRAM, DATA_DIR);
    const std::string& d = server.display;
    waitFor("the first question", isFirstQuestion);
    tapKey(d, "F11");
    waitFor("the question over the whole screen", [&](const Shot& s) {
        return s.width == 800 && s.height == 600 && isFirstQuestion(s) && firstLitColumn(s) < 8;
    });
    tapKey(d, "F11");
    waitFor("the question in the window again", [&](const Shot& s) {
        return s.width == 640 && s.height == 480 && isFirstQuestion(s) && firstLitColumn(s) < 8;
    });
    ASSERT_TRUE(closeWindow(d, window));
    ASSERT_TRUE(waitEnd(game, 3));
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);
}

// The command line, and no display at all: no window, a clear answer and the status.
TEST(WindowCommandLine, ArgumentsAndAMissingDisplay)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* out;  // in standard output
        const char* err;  // in standard error
        int errLines;     // lines on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: zephyra", "", 0},
        {{"-h"}, 0, "8 black          / or keypad /   ,                  .\n", "", 0},  // the keys
        {{"--version"}, 0, "zephyra 1.", "", 0},
        {{"--bogus"}, 2, "", "zephyra: unknown option '--bogus'\nusage: zephyra", 3},
        {{"--help", "--version"}, 0, "usage: zephyra", "", 0},  // the first of them answers
        {{"--pad", "0=1"}, 2, "", "zephyra: --pad takes N=P, controller N and player P from 1 to 8, not '0=1'", 3},
        {{"--pad", "1=9"}, 2, "", "not '1=9'", 3},
        {{"--pad", "1="}, 2, "", "not '1='", 3},
        {{"--pad", "1=2", "--pad", "1=3"}, 2, "", "zephyra: --pad names controller 1 twice", 3},
        {{"--pad", "1=3", "--pad", "2=3"}, 2, "", "zephyra: --pad gives player 3 to controllers 1 and 2", 3},
        {{"--pad", "1=2", "--key-test"}, 1, "", "zephyra: cannot open a window", 1},
        {{"--key-test", "--record", "x.tape"}, 2, "", "zephyra: --key-test plays no game", 3},
        // --host alone takes the usual port and leaves the next option alone
        {{"--host", "--players-here", "9"}, 2, "", "zephyra: --players-here takes players from 1 to 8", 3},
        {{"--host", "--join", "127.0.0.1"}, 2, "", "zephyra: --host and --join exclude each other", 3},
        {{"--join", "127.0.0.1", "--replay", "x.tape"}, 2, "", "it takes no --replay or --key-test", 3},
        {{"--join", "127.0.0.1", "--prediction", "0"}, 2, "", "zephyra: --prediction is the host's", 3},
        {{"--join", "::1"}, 2, "", "zephyra: '::1' is an IPv6 address", 1},
        {{}, 1, "", "zephyra: cannot open a window", 1},        // no display to open
    };
    const std::string logs = makeTempDirectory();
    int run = 0;
    for (const Case& c : cases) {
        std::vector<std::string> argv = {PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(no arguments)");
        Process p = start(argv, DATA_DIR, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                          logs + "/run" + std::to_string(++run));
        if (!waitEnd(p, 10)) {
            stop(p);
            ADD_FAILURE() << "did not end";
            continue;
        }
        const std::string out = readFile(p.outPath), err = readFile(p.errPath);
        EXPECT_EQ(p.status, c.status) << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.errLines) << err;
    }
}

// Game controllers in the real window: SDL virtual controllers attached inside the program by the
// preloaded stand-in of padshim.cpp, moved by the lines the test appends to its script.
class PadWindowTest : public WindowTest {
protected:
    void launchWithPads(const std::vector<std::string>& arguments)
    {
        script = logs + "/pads" + std::to_string(launches + 1) + ".txt";
        std::ofstream{script};
        // ASan wants to be the first library; the stand-in is preloaded before it.
        launch(PROGRAM, DATA_DIR, arguments,
               {{"LD_PRELOAD", PAD_SHIM},
                {"ZEPHYRA_TEST_PAD_SCRIPT", script},
                {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"}});
    }

    void pad(const std::string& line) { std::ofstream(script, std::ios::app) << line << "\n"; }

    void waitForError(const std::string& text, double seconds = 10)
    {
        for (int tries = 0; tries < static_cast<int>(seconds / 0.05); ++tries) {
            if (readFile(game.errPath).find(text) != std::string::npos)
                return;
            sleepSeconds(0.05);
        }
        throw std::runtime_error("standard error never said \"" + text + "\": " + readFile(game.errPath));
    }

    std::string script;
};

// A controller plugged in at the questions flies player 2 once the answer says two play, next to
// player 1 on the keyboard: both planes take off, the controller's fires, its Back ends the game.
TEST_F(PadWindowTest, AControllerFliesAPlayerNextToTheKeyboard)
{
    const std::string tracePath = logs + "/pads.json";
    launchWithPads({"--trace", tracePath});
    const std::string& d = server.display;
    waitFor("the first question", isFirstQuestion);
    pad("attach Virtual Pad");
    waitForError("zephyra: controller 'Virtual Pad' is connected as controller 1");
    answerQuestions("2", "0", "30");  // slow frames: a short tap turns once or twice
    waitFor("the title screen", isTitle);
    waitForError("zephyra: controller 'Virtual Pad' flies player 2 (--pad 1=2)\n");
    // Player 2's fly key is keypad Enter: A pressed at the title starts the game, and held on it
    // flies player 2 from the first frame.
    pad("button 1 a 1");
    const Shot start = waitFor("the play screen", isPlay);

    // Both roll (A, E) and take off with their first right turn (the d-pad's right, W): player 2,
    // rolling from the first frame, some 40 frames in; player 1 once player 2 is up, 50 frames
    // into its roll (two planes taking off together side by side would collide). The frames are
    // counted in the trace: a loaded machine runs fewer of them in a second.
    FileLines trace(tracePath);
    const auto plane = [](const std::string& line, int p, const char* field) {
        return testing_support::jsonNumber(testing_support::tracePlane(line, p), field);
    };
    const auto frameOf = [](const std::string& line) { return testing_support::jsonNumber(line, "frame"); };
    waitForTrace(trace, "player 2 rolling 40 frames", [&](const std::string& l) { return frameOf(l) >= 40; });
    pad("button 1 dpright 1");
    sleepSeconds(0.05);
    pad("button 1 dpright 0");
    waitForTrace(trace, "player 2 in the air", [&](const std::string& l) { return plane(l, 2, "airborne") != 0; });
    waitFor("player 2's plane moving", [&](const Shot& s) { return movedPixels(start, s, isRed) > 20; });
    keyDown(d, "e");
    const double rolling = frameOf(
        waitForTrace(trace, "player 1's engine on", [&](const std::string& l) { return plane(l, 1, "engineOn") != 0; }));
    waitForTrace(trace, "player 1 rolling 50 frames", [&](const std::string& l) { return frameOf(l) >= rolling + 50; });
    quickTap(d, "w");
    for (int press = 0; press < 3; ++press) {  // fresh presses of A in the air fire
        pad("button 1 a 0");
        sleepSeconds(0.1);
        pad("button 1 a 1");
        sleepSeconds(0.1);
    }
    pad("button 1 a 0");
    pad("button 1 back 1");
    sleepSeconds(HOLD_IN_PLAY);
    pad("button 1 back 0");
    waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    keyUp(d, "e");
    answerAgain(d, "e");
    closeFinalScreen(d);
    ASSERT_TRUE(waitEnd(game, 10)) << "the game did not end after enough";
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);

    const auto parkedBullets = [](const std::string& bullets) {  // a free bullet waits at y 188
        int n = 0;
        for (auto at = bullets.find("\"y\":188,"); at != std::string::npos; at = bullets.find("\"y\":188,", at + 1))
            ++n;
        return n;
    };
    std::vector<std::string> frames;
    std::istringstream traced(readFile(tracePath));
    for (std::string line; std::getline(traced, line);)
        frames.push_back(line);
    ASSERT_FALSE(frames.empty()) << tracePath;
    bool airborne[3] = {false, false, false}, fired = false;
    for (const std::string& frame : frames) {
        for (int p = 1; p <= 2; ++p)
            airborne[p] |= testing_support::jsonNumber(testing_support::tracePlane(frame, p), "airborne") != 0;
        const std::string bullets = testing_support::jsonElement(frame, "bullets", 1);
        fired |= parkedBullets(bullets) < 2;
    }
    const std::string first = testing_support::traceFrame(frames, 1, 1);
    EXPECT_EQ(testing_support::jsonNumber(testing_support::tracePlane(first, 2), "command"), 'u')
        << "A held from the title did not fly player 2 in the first frame: " << first;
    EXPECT_TRUE(airborne[1]) << "the keyboard's plane never took off";
    EXPECT_TRUE(airborne[2]) << "the controller's plane never took off";
    EXPECT_TRUE(fired) << "the controller's plane never fired";
}

// A controller plugged in before the key test starts flies player 8 at once, as in a game of eight:
// the key test never waits for a number of players.
TEST_F(PadWindowTest, KeyTestGivesAControllerPluggedInBeforeItsPlayer)
{
    script = logs + "/pads-before.txt";
    std::ofstream{script} << "attach Early Pad\n";
    launch(PROGRAM, DATA_DIR, {"--key-test"},
           {{"LD_PRELOAD", PAD_SHIM},
            {"ZEPHYRA_TEST_PAD_SCRIPT", script},
            {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"}});
    waitForError("zephyra: controller 'Early Pad' flies player 8 (--pad 1=8)\n");
    EXPECT_EQ(readFile(game.errPath).find("once the number of players"), std::string::npos) << readFile(game.errPath);
    waitFor("the key test", [](const Shot& s) { return !isText(s); });
    for (int i = 0; i < 3; ++i)
        tapKey(server.display, "Escape");
    ASSERT_TRUE(waitEnd(game, 10)) << "Esc three times did not leave";
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);
}

// The key test: keys held on the keyboard and a controller's keys light in their players' colours,
// and go dark when let go; Esc three times leaves.
TEST_F(PadWindowTest, KeyTestLightsHeldKeysInThePlayersColours)
{
    launchWithPads({"--key-test", "--pad", "1=3"});
    const std::string& d = server.display;
    pad("attach Virtual Pad");
    waitForError("zephyra: controller 'Virtual Pad' flies player 3 (--pad 1=3)\n");

    // The brightest shade of each player's ramp in the play palette (60 of 63).
    const Rgb colourOf[] = {{}, {243, 243, 243}, {243, 0, 0}, {0, 0, 243}, {0, 243, 0}};
    const auto count = [&](const Shot& s, int player) {
        int n = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 720; ++x)
                n += s.screenPixel(x, y, 720, 400) == colourOf[player];
        return n;
    };
    const Shot resting = waitFor("the key test", [](const Shot& s) { return !isText(s); });
    int before[5];
    for (int p = 1; p <= 4; ++p)
        before[p] = count(resting, p);

    keyDown(d, "e");         // player 1's fly key
    keyDown(d, "KP_Enter");  // player 2's, its twin on the keypad
    pad("button 1 a 1");     // player 3's fly key, ]
    pad("axis 1 leftx -30000");  // and its left key, P
    // A key's face is some 400 pixels of the picture.
    const Shot held = waitFor("the held keys lit", [&](const Shot& s) {
        return count(s, 1) - before[1] > 250 && count(s, 2) - before[2] > 250 && count(s, 3) - before[3] > 500;
    });
    EXPECT_EQ(count(held, 4), before[4]) << "player 4 holds nothing";

    keyUp(d, "e");
    keyUp(d, "KP_Enter");
    pad("button 1 a 0");
    pad("axis 1 leftx 0");
    waitFor("the keys dark again", [&](const Shot& s) {
        return count(s, 1) == before[1] && count(s, 2) == before[2] && count(s, 3) == before[3];
    });
    for (int i = 0; i < 3; ++i)
        tapKey(d, "Escape");
    ASSERT_TRUE(waitEnd(game, 10)) << "Esc three times did not leave";
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);
}

// Plane 1's fields in every line of a window's trace.
struct PlaneState {
    int pose = -1, lives = 0;
    bool airborne = false;
    double speed = 0;
};
std::vector<PlaneState> plane1Trace(const std::string& trace)
{
    std::vector<PlaneState> frames;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("\"planes\":[{");
        if (at == std::string::npos)
            continue;
        const std::string plane = line.substr(at, line.find('}', at) - at);
        const auto field = [&](const std::string& name) {
            const std::size_t f = plane.find("\"" + name + "\":");
            return f == std::string::npos ? std::string() : plane.substr(f + name.size() + 3);
        };
        PlaneState s;
        s.pose = std::atoi(field("pose").c_str());
        s.lives = std::atoi(field("lives").c_str());
        s.airborne = field("airborne").rfind("true", 0) == 0;
        s.speed = std::atof(field("speed").c_str());
        frames.push_back(s);
    }
    return frames;
}

// The README's first flight with a person's taps (--tap-turns, delay 15): E held, W tapped for
// 60 to 150 ms some three quarters of a second into the roll lifts the plane one step into the
// gentle climb, and Q tapped half a second later levels it off; it flies on with every life.
TEST_F(WindowTest, TheFirstFlightTakesOffWithAPersonsTaps)
{
    struct Case {
        double takeOffTap, levelTap;  // seconds
    };
    for (const Case c : {Case{0.06, 0.15}, Case{0.15, 0.1}, Case{0.1, 0.06}}) {
        SCOPED_TRACE("W held " + std::to_string(c.takeOffTap) + " s, Q " + std::to_string(c.levelTap) + " s");
        const std::string tracePath = logs + "/flight" + std::to_string(launches + 1) + ".json";
        launch(PROGRAM, DATA_DIR, {"--tap-turns", "--players", "2", "--clouds", "0", "--delay", "15", "--trace", tracePath});
        const std::string& d = server.display;
        waitFor("the title screen", isTitle);
        tapKey(d, "Return");
        waitFor("the play screen", isPlay);
        keyDown(d, "e");
        sleepSeconds(0.75);
        tapKey(d, "w", c.takeOffTap);
        sleepSeconds(0.5);
        tapKey(d, "q", c.levelTap);
        sleepSeconds(1.5);
        keyUp(d, "e");
        tapKey(d, "Escape", HOLD_IN_PLAY);
        waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
        closeWindow(d, window);
        ASSERT_TRUE(waitEnd(game, 10));

        const std::vector<PlaneState> frames = plane1Trace(readFile(tracePath));
        ASSERT_GT(frames.size(), 100u);
        int highestPose = 9;  // the steepest pose it climbed in (straight up counted as 12): 10, the gentle climb
        for (const PlaneState& f : frames)
            if (f.airborne && f.pose < 12)
                highestPose = std::max(highestPose, f.pose == 0 ? 12 : f.pose);
        EXPECT_EQ(highestPose, 10) << "the tap of W turned more than one step";
        const PlaneState& last = frames.back();
        EXPECT_EQ(last.lives, 16);
        EXPECT_TRUE(last.airborne);
        EXPECT_EQ(last.pose, 9) << "not level after the tap of Q";
        EXPECT_GT(last.speed, 3.0) << "stalled";
    }
}

// Player 1 tapping E to fire as the play ends does not answer "(E)nough": the again question
// takes a fresh press only after its grace. After "(E)nough" the final screen stays until a key,
// and standard output ends with the evening's score.
TEST_F(WindowTest, FiringThroughTheEndOfAPlayKeepsTheResults)
{
    launch(PROGRAM, DATA_DIR, {"--players", "2", "--clouds", "0", "--delay", "15"});
    const std::string& d = server.display;
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    waitFor("the play screen", isPlay);
    // Each tap one call of xdotool, so that the taps after the end surely fall in the grace.
    const auto fire = [&](int taps) {
        for (int i = 0; i < taps; ++i) {
            quickTap(d, "e");
            sleepSeconds(0.08);
        }
    };
    fire(3);
    keyDown(d, "Escape");  // the play ends in the next frame
    fire(2);
    keyUp(d, "Escape");
    fire(2);  // the fire key tapped on into the results
    const Shot results = waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; }, 5);
    sleepSeconds(0.5);
    ASSERT_TRUE(running(game)) << "a tap of the fire key at the end answered the again question";
    sleepSeconds(0.3);

    tapKey(d, "e");  // after the grace: enough
    sleepSeconds(1.5);
    ASSERT_TRUE(running(game)) << "the window did not keep the final screen";
    const Shot last = shot();
    EXPECT_TRUE(isText(last));
    EXPECT_GE(rowsWithText(last), rowsWithText(results)) << "the results are gone from the final screen";
    tapKey(d, "space");
    ASSERT_TRUE(waitEnd(game, 10)) << "a key did not close the final screen";
    EXPECT_EQ(game.status, 0);
    const std::string out = readFile(game.outPath);
    const std::string score = "thanks for flying.\n\nThe evening's score, 1 game:\nPlayer 1 (white)    1 win     0 kills\n"
                              "Player 2 (red)      1 win     0 kills\n";
    EXPECT_EQ(out.size() >= score.size() ? out.substr(out.size() - score.size()) : out, score);
}

// One person and one computer pilot (player 2, level 3): the title says so, the pilot takes off
// and fires at the person's plane, and the evening's score names it as a computer player.
TEST_F(WindowTest, AComputerPilotFliesNextToAPerson)
{
    const std::string tracePath = logs + "/computer.json";
    launch(PROGRAM, DATA_DIR,
           {"--players", "2", "--clouds", "0", "--delay", "15", "--computer", "2", "--computer-skill", "2=3", "--trace",
            tracePath});
    const std::string& d = server.display;
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    waitFor("the play screen", isPlay);
    EXPECT_EQ(waitForTitle("Zephyra - 2 players (1 by the computer), delay 15 ms"),
              "Zephyra - 2 players (1 by the computer), delay 15 ms");
    // Player 2's shots, in the air or just fired, are off the ground row y 188.
    const auto computerFired = [](const std::string& line) {
        const std::string own = "{\"b\": " + testing_support::jsonElement(line, "bullets", 1) + "}";
        for (int b = 0; b < 2; ++b)
            if (testing_support::jsonNumber(testing_support::jsonElement(own, "b", b), "y") != 188)
                return true;
        return false;
    };
    // The person gives the pilot a target in the air: once the computer's plane has climbed away
    // (two planes lifting off together may collide), E held, W some 50 frames into the roll lifts
    // the plane one step, Q levels it off; after a crash the person takes off again. The taps follow
    // the trace, not the clock (a loaded machine runs fewer frames a second), and each is one frame
    // of a turn however late its release comes.
    enum class Person { Waiting, Starting, Rolling, Lifting, Climbing, Flying, Down };
    Person person = Person::Waiting;
    double mark = 0;
    bool fired = false;
    FileLines trace{tracePath};
    for (const auto begin = std::chrono::steady_clock::now();
         !fired && std::chrono::steady_clock::now() - begin < std::chrono::seconds(90); sleepSeconds(0.02)) {
        for (const std::string& line : trace.take()) {
            fired = fired || computerFired(line);
            const double frame = testing_support::jsonNumber(line, "frame");
            const std::string own = testing_support::tracePlane(line, 1), computer = testing_support::tracePlane(line, 2);
            const auto field = [](const std::string& plane, const char* name) {
                return testing_support::jsonNumber(plane, name);
            };
            if (person != Person::Waiting && person != Person::Down && field(own, "exploding") != 0) {
                if (person != Person::Flying)
                    keyUp(d, "e");
                person = Person::Down;
            }
            switch (person) {
            case Person::Waiting:
                if (field(computer, "airborne") != 0 && field(computer, "y") < 150) {
                    keyDown(d, "e");
                    person = Person::Starting;
                }
                break;
            case Person::Starting:
                if (field(own, "engineOn") != 0) {
                    mark = frame;
                    person = Person::Rolling;
                }
                break;
            case Person::Rolling:
                if (frame >= mark + 50) {
                    quickTap(d, "w");
                    person = Person::Lifting;
                }
                break;
            case Person::Lifting:
                if (field(own, "airborne") != 0) {
                    mark = frame;
                    person = Person::Climbing;
                }
                break;
            case Person::Climbing:
                if (frame >= mark + 25) {
                    quickTap(d, "q");
                    keyUp(d, "e");  // the engine keeps running
                    person = Person::Flying;
                }
                break;
            case Person::Flying:
                break;
            case Person::Down:
                if (field(own, "exploding") == 0 && field(own, "airborne") == 0)
                    person = Person::Waiting;
                break;
            }
        }
    }
    if (person == Person::Starting || person == Person::Rolling || person == Person::Lifting ||
        person == Person::Climbing)
        keyUp(d, "e");
    tapKey(d, "Escape", HOLD_IN_PLAY);
    waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    answerAgain(d, "e");
    closeFinalScreen(d);
    ASSERT_TRUE(waitEnd(game, 10)) << "the game did not end after enough";
    EXPECT_EQ(game.status, 0) << readFile(game.errPath);

    bool tookOff = false;
    std::istringstream lines(readFile(tracePath));
    for (std::string line; std::getline(lines, line);) {
        tookOff = tookOff || testing_support::jsonNumber(testing_support::tracePlane(line, 2), "airborne") != 0;
        fired = fired || computerFired(line);
    }
    EXPECT_TRUE(tookOff) << "the computer's plane never left the ground";
    EXPECT_TRUE(fired) << "the computer never fired";
    const std::string out = readFile(game.outPath);
    EXPECT_NE(out.find("\nPlayer 2 (red, computer 3) "), std::string::npos) << out;
}

// The window's notes are drawn over the picture it shows and nowhere else: screenshots with and
// without --no-overlay differ only in the band of the note's box, while the trace and the
// window's own pictures of the emulated screen are the same bytes.
TEST_F(WindowTest, TheOverlayDiffersFromThePictureOnlyInItsBox)
{
    overlay = true;
    // A replay that ends in the pause: the picture stands still, under "PAUSED" and "replay over".
    const std::string tape = logs + "/pause.tape";
    std::ofstream(tape) << "line 2\nline 0\nline 15\nline\n@1 down E\n@40 down W\n@41 up W\n@100 down Tab\n";
    Shot pics[2];
    std::string traces[2], pictures[2];
    for (int run = 0; run < 2; ++run) {
        const std::string base = logs + "/overlay" + std::to_string(run);
        std::vector<std::string> args = {"--replay", tape, "--replay-speed", "4", "--window-scale", "2", "--trace", base + ".json"};
        if (run == 1)
            args.push_back("--no-overlay");
        launch(PROGRAM, DATA_DIR, args, {{"ZEPHYRA_WINDOW_SHOTS", "1:99:" + base + ".ppm"}});
        for (int tries = 0; tries < 600 && readFile(game.errPath).find("replay is over") == std::string::npos; ++tries)
            sleepSeconds(0.1);
        sleepSeconds(0.3);
        pics[run] = shot();
        tapKey(server.display, "space");
        ASSERT_TRUE(waitEnd(game, 10));
        traces[run] = readFile(base + ".json");
        pictures[run] = readFile(base + ".ppm");
    }
    // Graphics mode: the status box takes the top four rows of 8 x 8 cells (of 25).
    const auto [first, last] = differingRows(pics[0], pics[1], 25);
    EXPECT_GE(first, 0) << "no overlay in the pause";
    EXPECT_LE(last, 3) << "the overlay reaches below its box";
    EXPECT_FALSE(traces[0].empty());
    EXPECT_TRUE(traces[0] == traces[1]) << "the overlay changed the trace";
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the overlay is in the emulated screen";
}

// F1 shows every player's keys on the right of a text screen and hides them again; the game never
// sees the key (it is not in the recording).
TEST_F(WindowTest, F1ShowsThePlayersKeysAndIsNotTheGames)
{
    overlay = true;
    const std::string tape = logs + "/f1.tape";
    launch(PROGRAM, DATA_DIR, {"--record", tape, "--window-scale", "2"});
    const std::string& d = server.display;
    const Shot bare = waitFor("the first question", isFirstQuestion);
    tapKey(d, "F1");
    const Shot keys = waitFor("the keys", [&](const Shot& s) { return !isText(s); });
    // Text mode: the keys' box stands right of column 40 of 80, from row 1 down; below the first
    // row (where the cursor blinks) nothing else may differ.
    int left = keys.width;
    for (int y = keys.pictureY + keys.pictureHeight * 2 / 25; y < keys.height; ++y)
        for (int x = 0; x < keys.width; ++x)
            if (!(keys.at(x, y) == bare.at(x, y)))
                left = std::min(left, x);
    EXPECT_GT(left, keys.pictureX + keys.pictureWidth / 2) << "the keys' box covers the game's text";
    tapKey(d, "F1");
    waitFor("the keys hidden", isFirstQuestion);
    typeText(d, "2");
    waitFor("the clouds question", [](const Shot& s) { return isText(s) && rowsWithText(s) == 2; });
    closeWindow(d, window);
    ASSERT_TRUE(waitEnd(game, 10));
    const std::string recorded = readFile(tape);
    EXPECT_NE(recorded.find("byte 03"), std::string::npos) << "the answer typed after it is recorded: " << recorded;
    EXPECT_EQ(recorded.find("3b"), std::string::npos) << recorded;
}

}  // namespace

// On a French AZERTY layout every key is the US key in its place: the top row types its digits
// without Shift, player 1 turns right with the key labelled Z, and "(A)gain" is the key labelled Q.
TEST_F(WindowTest, AnAzertyKeyboardPlaysByThePlacesOfTheKeys)
{
    if (!haveProgram("setxkbmap"))
        GTEST_SKIP() << "setxkbmap is not installed";
    const std::string& d = server.display;
    int status = 0;
    std::string errors;
    runTool({"setxkbmap", "-display", d, "fr"}, d, &status, &errors);
    if (status != 0)
        GTEST_SKIP() << "no French layout here: " << errors;
    launch(PROGRAM, DATA_DIR);
    waitFor("the first question", isFirstQuestion);
    // the keys of 2, 0, 1 and 5, labelled é, à, & and ( there
    for (const char* key : {"eacute", "Return", "agrave", "Return", "ampersand", "parenleft", "Return"})
        tapKey(d, key);
    waitFor("the title screen", isTitle);
    tapKey(d, "Return");
    const Shot start = waitFor("the play screen", isPlay);
    EXPECT_EQ(waitForTitle("Zephyra - 2 players, delay 15 ms"), "Zephyra - 2 players, delay 15 ms");
    keyDown(d, "e");
    sleepSeconds(0.3);
    tapKey(d, "z");
    waitFor("player 1's plane moving", [&](const Shot& s) { return movedPixels(start, s, isGrey) > 20; });
    keyUp(d, "e");
    tapKey(d, "Escape", HOLD_IN_PLAY);
    waitFor("the results", [](const Shot& s) { return isText(s) && rowsWithText(s) >= 5; });
    answerAgain(d, "q");
    waitFor("the questions of the second game", isFirstQuestion);
}
