// Two windows on one private X server play one network game over 127.0.0.1: the host types,
// the joined window flies player 2, and both show the same picture at the end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/net/session.h"
#include "support/support.h"
#include "xsession.h"

namespace {

using namespace e2e;

const std::string PROGRAM = ZEPHYRA_PROGRAM;
const std::string DATA_DIR = ZEPHYRA_DATA_DIR;
const std::string CODE = "tests42";  // the code of every game of these tests

uint16_t freePort()
{
    return testing_support::gamePort();
}

// The emulated screen as the window shows it, one sample per pixel of 320 x 200.
std::vector<Rgb> screen(const Shot& s)
{
    std::vector<Rgb> out;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            out.push_back(s.screenPixel(x, y, 320, 200));
    return out;
}

// Samples that differ; the text cursor blinks on its own clock in each window, so a few may.
int differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    if (a.size() != b.size())
        return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += !(a[i] == b[i]);
    return n;
}
constexpr int CURSOR_SAMPLES = 16;

// Each test: its own folder, a private X server wide enough for two windows side by side, and a
// free port on 127.0.0.1 for the game.
class NetWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!haveProgram(tool))
                GTEST_SKIP() << tool << " is not installed: no window test";
        logs = makeTempDirectory();
        ASSERT_TRUE(startXServer(server, 1400, 600, logs + "/xvfb")) << readFile(logs + "/xvfb.err");
        d = server.display;
        env = {{"DISPLAY", d}, {"WAYLAND_DISPLAY", ""}};
        const uint16_t port = freePort();
        ASSERT_NE(port, 0);
        address = "127.0.0.1:" + std::to_string(port);
    }

    void TearDown() override
    {
        if (!server.display.empty())
            stopXServer(server);
    }

    // Starts the window with `args`, its output in logs/NAME.*, and waits for its window (call it
    // in ASSERT_NO_FATAL_FAILURE: a failure when none comes).
    void openWindow(const std::string& name, const std::vector<std::string>& args, Process& process,
                    unsigned long& window)
    {
        std::vector<std::string> argv = {PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        process = start(argv, DATA_DIR, env, logs + "/" + name);
        window = waitForWindow(d, process.pid, 20);
        ASSERT_NE(window, 0ul) << readFile(process.errPath);
    }

    // A hosting window of 2 players with `prediction`, player 1 here, and a joined window flying
    // player 2 beside it, both tracing the game into logs/host.json and logs/joiner.json.
    void openHostAndJoiner(const char* prediction, Process& host, unsigned long& hostWindow, Process& joiner,
                           unsigned long& joinerWindow)
    {
        ASSERT_NO_FATAL_FAILURE(openWindow("host",
                                           {"--no-overlay", "--host", address, "--code", CODE, "--prediction", prediction,
                                            "--players", "2", "--clouds", "0", "--delay", "10", "--players-here", "1",
                                            "--window-scale", "1", "--trace", logs + "/host.json"},
                                           host, hostWindow));
        ASSERT_NO_FATAL_FAILURE(openWindow("joiner",
                                           {"--no-overlay", "--join", address, "--code", CODE, "--players-here", "2",
                                            "--window-scale", "1", "--trace", logs + "/joiner.json"},
                                           joiner, joinerWindow));
        runTool({"xdotool", "windowmove", std::to_string(joinerWindow), "700", "0"}, d);  // side by side
    }

    // Waits up to 15 s for `ok`; a failure saying what never came, with both programs' errors.
    void until(const char* what, const std::function<bool()>& ok, const Process& host, const Process& joiner)
    {
        for (int tries = 0; tries < 150; ++tries) {
            if (ok())
                return;
            sleepSeconds(0.1);
        }
        ADD_FAILURE() << "never " << what << "; host: " << readFile(host.errPath)
                      << " joiner: " << readFile(joiner.errPath);
    }

    // Once the joined window is in (the host lets it in at its title; Enter there before that would
    // start without it), Enter at the host's title, until the host's trace shows the play.
    void startPlay(const Process& host, unsigned long hostWindow, const Process& joiner)
    {
        ASSERT_TRUE(waitForOutput(joiner.errPath, "joined the game at")) << readFile(joiner.errPath);
        focusWindow(d, hostWindow);
        tapKey(d, "Return");
        until("played", [&] { return !readFile(logs + "/host.json").empty(); }, host, joiner);
    }

    // The joined window flies player 2 (Enter, then a right turn with keypad .); Esc held on the
    // host ends the play. The host's trace tells how far it is.
    void flyAndEnd(const Process& host, unsigned long hostWindow, const Process& joiner, unsigned long joinerWindow)
    {
        const std::string hostTrace = logs + "/host.json";
        focusWindow(d, joinerWindow);
        keyDown(d, "Return");
        until("flew player 2", [&] { return readFile(hostTrace).find("\"engineOn\":true") != std::string::npos; },
              host, joiner);
        tapKey(d, "KP_Decimal", 0.25);
        keyUp(d, "Return");
        focusWindow(d, hostWindow);
        keyDown(d, "Escape");
        until("ended the play", [&] {
            const std::size_t before = readFile(hostTrace).size();
            sleepSeconds(0.3);
            return readFile(hostTrace).size() == before;
        }, host, joiner);
        keyUp(d, "Escape");
    }

    // (E)nough on the host ends the game on both machines, each keeping its final screen until a key.
    void endBoth(Process& host, Process& joiner, unsigned long joinerWindow)
    {
        answerAgain(d, "e");
        closeFinalScreen(d);
        focusWindow(d, joinerWindow);
        closeFinalScreen(d);
        EXPECT_TRUE(waitEnd(host, 10)) << readFile(host.errPath);
        EXPECT_TRUE(waitEnd(joiner, 10)) << readFile(joiner.errPath);
    }

    // Both machines ended: with 0, and their traces are frame for frame one game, in which player 2 flew.
    void endTheSameGame(Process& host, Process& joiner, unsigned long joinerWindow)
    {
        endBoth(host, joiner, joinerWindow);
        EXPECT_EQ(host.status, 0) << readFile(host.errPath);
        EXPECT_EQ(joiner.status, 0) << readFile(joiner.errPath);
        const std::string trace = readFile(logs + "/host.json");
        EXPECT_FALSE(trace.empty());
        EXPECT_EQ(trace, readFile(logs + "/joiner.json"));
        EXPECT_NE(trace.find("\"engineOn\":true"), std::string::npos) << "player 2 never flew";
    }

    std::string logs;
    XServer server;
    std::string d;  // the display
    std::map<std::string, std::string> env;
    std::string address;
};

TEST_F(NetWindowTest, HostAndJoinedWindowShowTheSameGame)
{
    if (!haveProgram("import"))
        GTEST_SKIP() << "import is not installed: no screenshots";

    // In lock-step (the windows with prediction are WithPrediction... below).
    Process host, joiner;
    unsigned long hostWindow = 0, joinerWindow = 0;
    ASSERT_NO_FATAL_FAILURE(openHostAndJoiner("0", host, hostWindow, joiner, joinerWindow));

    auto shotOf = [&](unsigned long window, const std::string& name) {
        Shot s;
        std::string error;
        for (int tries = 0; tries < 3; ++tries)
            if (screenshot(d, window, logs + "/" + name + ".png", s, error))
                return s;
        throw std::runtime_error("no screenshot: " + error);
    };

    ASSERT_NO_FATAL_FAILURE(startPlay(host, hostWindow, joiner));
    // The host's title lists the machines.
    const std::string title = runTool({"xdotool", "getwindowname", std::to_string(hostWindow)}, d);
    EXPECT_NE(title.find("hosting: 1 (here), 2 "), std::string::npos) << title;
    flyAndEnd(host, hostWindow, joiner, joinerWindow);

    // The results: both windows still and alike, but for the cursor.
    bool same = false;
    std::vector<Rgb> last;
    for (int tries = 0; tries < 50 && !same; ++tries) {
        sleepSeconds(0.2);
        const std::vector<Rgb> a = screen(shotOf(hostWindow, "host"));
        const std::vector<Rgb> b = screen(shotOf(joinerWindow, "joiner"));
        same = differing(a, b) <= CURSOR_SAMPLES && differing(a, last) <= CURSOR_SAMPLES;
        last = a;
    }
    EXPECT_TRUE(same) << "the two windows never showed the same still picture (" << logs << ")";

    endTheSameGame(host, joiner, joinerWindow);
    const std::string hostErr = readFile(host.errPath);
    EXPECT_NE(hostErr.find("connected: 1 (here), 2 "), std::string::npos) << hostErr;
    EXPECT_NE(readFile(joiner.errPath).find("joined the game at " + address), std::string::npos);
    stop(host);
    stop(joiner);
}

// The same with prediction: each window delivers its own keys at once and predicts the other's;
// both traces hold the confirmed game, frame for frame the same, and the play ends on both by the
// host's Esc, on a confirmed frame.
TEST_F(NetWindowTest, WithPredictionHostAndJoinedWindowPlayTheSameGame)
{
    Process host, joiner;
    unsigned long hostWindow = 0, joinerWindow = 0;
    ASSERT_NO_FATAL_FAILURE(openHostAndJoiner("8", host, hostWindow, joiner, joinerWindow));
    ASSERT_NO_FATAL_FAILURE(startPlay(host, hostWindow, joiner));
    flyAndEnd(host, hostWindow, joiner, joinerWindow);
    endTheSameGame(host, joiner, joinerWindow);
    EXPECT_NE(readFile(joiner.errPath).find("prediction: round trip"), std::string::npos) << readFile(joiner.errPath);
    stop(host);
    stop(joiner);
}

// The host dies during a play: the joined window says so on its screen and ends after a key, with
// the status of a game cut off.
TEST_F(NetWindowTest, WhenTheHostDiesTheJoinedWindowSaysSoAndEndsAfterAKey)
{
    if (!haveProgram("import"))
        GTEST_SKIP() << "import is not installed: no screenshots";
    Process host, joiner;
    unsigned long hostWindow = 0, joinerWindow = 0;
    ASSERT_NO_FATAL_FAILURE(openWindow("host",
                                       {"--no-overlay", "--host", address, "--code", CODE, "--players", "2", "--clouds",
                                        "0", "--delay", "10", "--trace", logs + "/host.json"},
                                       host, hostWindow));
    ASSERT_NO_FATAL_FAILURE(openWindow("joiner", {"--no-overlay", "--join", address, "--code", CODE, "--window-scale", "1"},
                                       joiner, joinerWindow));
    ASSERT_NO_FATAL_FAILURE(startPlay(host, hostWindow, joiner));
    for (int tries = 0; tries < 100 && readFile(logs + "/host.json").size() < 20000; ++tries)
        sleepSeconds(0.1);
    stop(host);  // killed: it says nothing, it just stops answering

    // Two lines of text at the top of a black screen, once ENet has given up on the host.
    focusWindow(d, joinerWindow);
    bool told = false;
    for (int tries = 0; tries < 40 && !told; ++tries) {
        sleepSeconds(0.25);
        Shot s;
        std::string error;
        if (!screenshot(d, joinerWindow, logs + "/joiner.png", s, error))
            continue;
        int top = 0, below = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const Rgb c = s.screenPixel(x, y, 320, 200);
                if (c.r || c.g || c.b)
                    ++(y < 16 ? top : below);
            }
        told = top > 50 && below < 20;
    }
    EXPECT_TRUE(told) << "no message on the joined window (" << logs << "); " << readFile(joiner.errPath);
    EXPECT_TRUE(running(joiner)) << "the joined window did not wait for a key";
    tapKey(d, "space");
    EXPECT_TRUE(waitEnd(joiner, 10));
    EXPECT_EQ(joiner.status, net::CUT_OFF_STATUS) << readFile(joiner.errPath);
    EXPECT_NE(readFile(joiner.errPath).find("the host has left (it stopped answering)"), std::string::npos)
        << readFile(joiner.errPath);
    stop(joiner);
}

// A joined window too slow to follow (its program stopped a second at a time, so that it still
// answers within ENet's 2 s) is dropped by the host, which tells it why: the window says so on
// its screen and its standard error, waits for a key, and ends with the status of a game cut off.
TEST_F(NetWindowTest, AJoinedWindowTheHostDropsSaysWhyAndEndsCutOff)
{
    const std::string tape = logs + "/host.tape";
    {
        std::FILE* f = std::fopen(tape.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("line 2\nline 0\nline 5\nline\n@3000 down Esc\npress E\n", f);
        std::fclose(f);
    }
    Process host = start({ZEPHYRA_HEADLESS_PATH, "--host", address, "--code", CODE, "--wait-for", "1", "--prediction",
                          "0", "--tape", tape},
                         DATA_DIR, {}, logs + "/host");
    ASSERT_TRUE(waitForOutput(host.errPath, "hosting a game on UDP port")) << readFile(host.errPath);
    Process joiner;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(
        openWindow("joiner", {"--no-overlay", "--join", address, "--code", CODE, "--window-scale", "1"}, joiner, window));
    ASSERT_TRUE(waitForOutput(joiner.errPath, "joined the game at")) << readFile(joiner.errPath);
    const std::string told = "the host dropped this machine (it was more than 32 pump points behind for 5 s";
    // Never stopped once it has been told (it may be ending then).
    for (int cycles = 0; cycles < 60 && running(joiner) && readFile(joiner.errPath).find(told) == std::string::npos &&
                         readFile(host.errPath).find(" left (it was more than 32") == std::string::npos;
         ++cycles) {
        ::kill(joiner.pid, SIGSTOP);
        sleepSeconds(1);
        ::kill(joiner.pid, SIGCONT);
        sleepSeconds(0.05);
    }
    ::kill(joiner.pid, SIGCONT);
    ASSERT_TRUE(waitForOutput(joiner.errPath, told)) << readFile(joiner.errPath) << readFile(host.errPath);
    EXPECT_TRUE(running(joiner)) << "the joined window did not wait for a key";
    if (haveProgram("import")) {
        Shot s;
        std::string error;
        int top = 0;
        ASSERT_TRUE(screenshot(d, window, logs + "/joiner.png", s, error)) << error;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 320; ++x) {
                const Rgb c = s.screenPixel(x, y, 320, 200);
                top += c.r || c.g || c.b;
            }
        EXPECT_GT(top, 50) << "no message on the joined window (" << logs << ")";
    }
    focusWindow(d, window);
    tapKey(d, "space");
    EXPECT_TRUE(waitEnd(joiner, 10));
    EXPECT_EQ(joiner.status, net::CUT_OFF_STATUS) << readFile(joiner.errPath);
    EXPECT_TRUE(waitEnd(host, 60)) << readFile(host.errPath);
    EXPECT_EQ(host.status, 0) << readFile(host.errPath);
    stop(host);
    stop(joiner);
}

// A window that asks to join during a play waits, its title saying so; closing it ends it.
TEST_F(NetWindowTest, AJoiningWindowWaitsForTheNextQuestionAndCanBeClosedMeanwhile)
{
    const std::string tape = logs + "/host.tape";
    {
        std::FILE* f = std::fopen(tape.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("line 2\nline 0\nline 5\nline\n@100000 down Esc\n", f);  // a play longer than the test
        std::fclose(f);
    }
    Process host = start({ZEPHYRA_HEADLESS_PATH, "--host", address, "--code", CODE, "--tape", tape}, DATA_DIR, {}, logs + "/host");
    ASSERT_TRUE(waitForOutput(host.errPath, "hosting a game on UDP port")) << readFile(host.errPath);
    Process joiner = start({PROGRAM, "--no-overlay", "--join", address, "--code", CODE, "--window-scale", "1"}, DATA_DIR,
                           {{"DISPLAY", d}, {"WAYLAND_DISPLAY", ""}}, logs + "/joiner");
    const unsigned long window = waitForWindow(d, joiner.pid, 20);
    ASSERT_NE(window, 0ul) << readFile(joiner.errPath);
    std::string title;
    for (int tries = 0; tries < 50 && title.find("waiting to join") == std::string::npos; ++tries) {
        sleepSeconds(0.1);
        title = runTool({"xdotool", "getwindowname", std::to_string(window)}, d);
    }
    EXPECT_NE(title.find("Zephyra - waiting to join " + address), std::string::npos) << title;
    EXPECT_TRUE(running(joiner));
    EXPECT_TRUE(closeWindow(d, window));
    EXPECT_TRUE(waitEnd(joiner, 10));
    EXPECT_EQ(joiner.status, 0) << readFile(joiner.errPath);
    EXPECT_NE(readFile(host.errPath).find("asks to join; it joins at the next question"), std::string::npos);
    stop(host);
}

// A window that joins where no game answers shows itself while it tries, then says so: status 2.
TEST_F(NetWindowTest, AJoiningWindowShowsItselfWhileNoGameAnswers)
{
    Process joiner = start({PROGRAM, "--no-overlay", "--join", address, "--code", CODE, "--window-scale", "1"}, DATA_DIR,
                           {{"DISPLAY", d}, {"WAYLAND_DISPLAY", ""}}, logs + "/joiner");
    EXPECT_NE(waitForWindow(d, joiner.pid, 4), 0ul) << "no window while it tried; " << readFile(joiner.errPath);
    EXPECT_TRUE(waitEnd(joiner, 15));
    EXPECT_EQ(joiner.status, 2) << readFile(joiner.errPath);
    EXPECT_NE(readFile(joiner.errPath).find("zephyra: no game answers at " + address), std::string::npos)
        << readFile(joiner.errPath);
}

// A press and its release that land inside one frame's delay are still a tap the game sees, on the
// hosting window and on the joined one: Tab tapped pauses, tapped again goes on.
TEST_F(NetWindowTest, TapsInsideOneDelayReachTheStream)
{
    // The joined window may type at the pause too: the host names it (by the computer's name).
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    Process host, joiner;
    unsigned long hostWindow = 0, joinerWindow = 0;
    ASSERT_NO_FATAL_FAILURE(openWindow("host",
                                       {"--no-overlay", "--host", address, "--code", CODE, "--let-type", name,
                                        "--players", "2", "--clouds", "0", "--delay", "200", "--window-scale", "1",
                                        "--trace", logs + "/host.json"},
                                       host, hostWindow));
    ASSERT_NO_FATAL_FAILURE(openWindow("joiner", {"--no-overlay", "--join", address, "--code", CODE, "--window-scale", "1"},
                                       joiner, joinerWindow));
    runTool({"xdotool", "windowmove", std::to_string(joinerWindow), "700", "0"}, d);
    ASSERT_NO_FATAL_FAILURE(startPlay(host, hostWindow, joiner));
    auto titleHas = [&](unsigned long window, const std::string& text, bool has) {
        std::string title;
        for (int tries = 0; tries < 40; ++tries) {
            title = runTool({"xdotool", "getwindowname", std::to_string(window)}, d);
            if ((title.find(text) != std::string::npos) == has)
                return true;
            sleepSeconds(0.1);
        }
        ADD_FAILURE() << "title of window " << window << ": " << title << "; host: " << readFile(host.errPath)
                      << " joiner: " << readFile(joiner.errPath);
        return false;
    };
    const std::vector<unsigned long> windows = {hostWindow, joinerWindow};
    for (const unsigned long window : windows) {
        focusWindow(d, window);
        quickTap(d, "Tab");
        EXPECT_TRUE(titleHas(hostWindow, "paused", true)) << "a tap of Tab on window " << window << " did not pause";
        // As a person would, the second tap comes once this window shows the pause too: a machine
        // enters it when it has the pause's frame confirmed, which may be a little after the host.
        EXPECT_TRUE(titleHas(window, "paused", true)) << "window " << window << " did not pause";
        quickTap(d, "Tab");
        EXPECT_TRUE(titleHas(hostWindow, "paused", false)) << "a tap of Tab on window " << window << " did not go on";
    }
    focusWindow(d, hostWindow);
    quickTap(d, "Escape");
    ASSERT_TRUE(waitForOutput(host.outPath, "(E)nough")) << readFile(host.outPath);
    endBoth(host, joiner, joinerWindow);
    stop(host);
    stop(joiner);
}

// A window joining a game in play waits for the host's next question: its overlay says so at the
// bottom of its empty screen, and nowhere else, against the same window with --no-overlay.
TEST_F(NetWindowTest, AWaitingJoinerSaysSoOnlyInItsOverlay)
{
    if (!haveProgram("import"))
        GTEST_SKIP() << "import is not installed: no screenshots";
    Process host;
    unsigned long hostWindow = 0;
    ASSERT_NO_FATAL_FAILURE(openWindow("host",
                                       {"--host", address, "--code", CODE, "--players", "2", "--clouds", "0", "--delay",
                                        "15", "--players-here", "1", "--window-scale", "1"},
                                       host, hostWindow));
    ASSERT_TRUE(waitForOutput(host.outPath, "Delay (0..?)-> 15")) << readFile(host.outPath);
    tapKey(d, "Return");  // the title: the host is in play from here on
    ASSERT_TRUE(waitForTitle(d, hostWindow, "players, delay 15 ms")) << readFile(host.errPath);

    Shot shots[2];
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> args = {"--join", address, "--code", CODE, "--players-here", "2", "--window-scale", "1"};
        if (run == 1)
            args.push_back("--no-overlay");
        Process joiner;
        unsigned long window = 0;
        ASSERT_NO_FATAL_FAILURE(openWindow("joiner" + std::to_string(run), args, joiner, window));
        runTool({"xdotool", "windowmove", std::to_string(window), "700", "0"}, d);
        sleepSeconds(1.5);
        std::string error;
        ASSERT_TRUE(screenshot(d, window, logs + "/joiner" + std::to_string(run) + ".png", shots[run], error)) << error;
        EXPECT_TRUE(running(joiner)) << "the joiner did not wait: " << readFile(joiner.errPath);
        closeWindow(d, window);
        EXPECT_TRUE(waitEnd(joiner, 10));
    }
    // Text mode: the status box takes rows 22 to 24 of the 25.
    const auto [first, last] = differingRows(shots[0], shots[1], 25, 1);
    EXPECT_GE(first, 22) << "no note, or not in its box (row " << first << ")";
    EXPECT_LE(last, 24);
    closeWindow(d, hostWindow);
    EXPECT_TRUE(waitEnd(host, 10));
}

}  // namespace
