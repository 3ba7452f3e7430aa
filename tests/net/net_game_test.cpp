// Network games of headless runners on 127.0.0.1: every machine plays the same game, which the
// host's recording replays alone; through loss and delay; machines that leave, that run another
// version, or that send what is not of the game.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "attacker.h"
#include "platform/net/protocol.h"
#include "platform/net/session.h"
#include "relay.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A scratch folder for one test, removed when it passed.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("zephyra-net-" + std::to_string(::getpid()) + "-" + info->name());
        fs::create_directories(dir);
    }
    ~Scratch()
    {
        if (!::testing::Test::HasFailure())
            fs::remove_all(dir);
    }
    std::string file(const std::string& name, const std::string& text = "") const
    {
        const fs::path p = dir / name;
        if (!text.empty())
            std::ofstream(p) << text;
        return p.string();
    }
};

std::string readFile(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string line; std::getline(f, line);)
        out.push_back(line);
    return out;
}

// What a host says once its port is bound: peers that knock before then are not heard.
const std::string LISTENING = "hosting a game on UDP port";

// The code of every game of these tests.
const std::string CODE = "tests42";

// One zephyra-headless running in the sprite folder, its output in the scratch folder. A host or
// a joiner plays the game of CODE unless its arguments give another code.
struct Runner {
    pid_t pid = -1;
    std::string errPath, outPath;
    int status = -1;

    Runner(const Scratch& scratch, const std::string& name, std::vector<std::string> arguments,
           const std::string& directory = ZEPHYRA_DATA_DIR)
    {
        errPath = scratch.file(name + ".err");
        outPath = scratch.file(name + ".out");
        const auto has = [&](const char* a) { return std::find(arguments.begin(), arguments.end(), a) != arguments.end(); };
        if ((has("--host") || has("--join")) && !has("--code"))
            arguments.insert(arguments.end(), {"--code", CODE});
        arguments.insert(arguments.begin(), ZEPHYRA_HEADLESS_PATH);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // A group of its own (see the window tests' start()): a runner the test stops is never
            // hung up by the kernel for being stopped in an orphaned group.
            setpgid(0, 0);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(directory.c_str()) != 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Runner()
    {
        if (status < 0 && pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit status, or -1 if it is still running after timeoutMs (it is then killed).
    int wait(int timeoutMs = 20000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (status < 0) {
            int w = 0;
            if (waitpid(pid, &w, WNOHANG) == pid) {
                status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
                break;
            }
            if (Clock::now() > end) {
                ::kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                status = 999;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
    // Still running (the exit status is kept when it has ended).
    bool running()
    {
        int w = 0;
        if (status < 0 && waitpid(pid, &w, WNOHANG) == pid)
            status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
        return status < 0;
    }
    // Waits until standard error holds `text` (a state the program says it is in); false after
    // timeoutMs or when the program has ended without saying it.
    bool waitForErr(const std::string& text, int timeoutMs = 20000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const bool ended = !running();
            if (err().find(text) != std::string::npos)
                return true;
            if (ended || Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void kill()
    {
        ::kill(pid, SIGKILL);
        wait();
    }
    std::string err() const { return readFile(errPath); }
};

// Connects a machine of the test's own and has it join the game of CODE as `name`, asking for
// `players`; the players the host gave in `given`. Fails with the host's refusal.
::testing::AssertionResult joins(net_testing::Attacker& machine, uint8_t players, const std::string& name,
                                 uint8_t* given = nullptr)
{
    if (!machine.connected())
        return ::testing::AssertionFailure() << name << " did not connect";
    uint8_t seats = 0;
    std::string refusal;
    if (!machine.handshake(CODE, players, name, seats, refusal))
        return ::testing::AssertionFailure() << name << " was refused: " << refusal;
    if (given)
        *given = seats;
    return ::testing::AssertionSuccess();
}

// A joined machine of the test's own plays the questions (every delivery answered with no keys)
// and no more: true once the play begins, false when it did not within 30 s or the host went.
bool playsTheQuestions(net_testing::Attacker& machine)
{
    net::Message m;
    for (const auto start = Clock::now(); !machine.disconnected && Clock::now() - start < std::chrono::seconds(30);) {
        const bool play = machine.next(m, 5) && m.type == net::Type::Play;
        machine.sendKeys({});
        if (play)
            return true;
    }
    return false;
}

// A UDP port on 127.0.0.1 that nothing uses now.
uint16_t freePort()
{
    return testing_support::gamePort();
}

// Waits until the file has at least `count` lines; false after timeoutMs.
bool waitForLines(const std::string& path, std::size_t count, int timeoutMs = 10000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (lines(path).size() < count)
        if (Clock::now() > end)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

std::string local(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// The answers for a game of `players`, no clouds, the delay given, and Enter at the title.
std::string questions(int players, int delay)
{
    return "line " + std::to_string(players) + "\nline 0\nline " + std::to_string(delay) + "\nline\n";
}

// Where two traces part: the first line that differs, or the shorter one's end, with both lines.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return "";
    auto at = [i](const std::vector<std::string>& t) { return i < t.size() ? t[i] : std::string("(no line)"); };
    const bool prefix = i == std::min(a.size(), b.size());
    return "; " + std::to_string(a.size()) + " lines against " + std::to_string(b.size()) +
           (prefix ? " (one is the other's beginning: a machine stopped early)" : "") + ", first difference at line " +
           std::to_string(i + 1) + ":\n  " + at(a) + "\n  " + at(b);
}

// A recording replayed alone by the runner, its trace in `trace`.
testing_support::RunResult replay(const std::string& recording, const std::string& trace)
{
    return testing_support::runCommand(
        {{ZEPHYRA_HEADLESS_PATH, "--tape", recording, "--trace", trace}, "", testing_support::Output::File, ""});
}

// The usual files of a game in the scratch folder: machine NAME plays NAME.tape and writes its
// trace to NAME.json; the host's are host.tape and host.json, and it records in host.rec.

// A host's options without a recording: the game on `port`, waiting for `waitFor` machines, the
// `more` options, then host.tape holding `tape` and its trace.
std::vector<std::string> hostingUnrecorded(const Scratch& scratch, uint16_t port, int waitFor, const std::string& tape,
                                           const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"--host", local(port), "--wait-for", std::to_string(waitFor)};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--tape", scratch.file("host.tape", tape), "--trace", scratch.file("host.json")});
    return args;
}

// The same host recording the game in host.rec.
std::vector<std::string> hosting(const Scratch& scratch, uint16_t port, int waitFor, const std::string& tape,
                                 const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = hostingUnrecorded(scratch, port, waitFor, tape, more);
    args.insert(args.end(), {"--record", scratch.file("host.rec")});
    return args;
}

// A joined machine's options: the game at `port` (the host's or a relay's), flying `player`, NAME.tape
// holding `tape`, and its trace.
std::vector<std::string> joining(const Scratch& scratch, const std::string& name, uint16_t port, int player,
                                 const std::string& tape)
{
    return {"--join", local(port), "--players-here", std::to_string(player),
            "--tape", scratch.file(name + ".tape", tape), "--trace", scratch.file(name + ".json")};
}

// The trace of every machine named equal to the host's, and the host's recording replayed alone too.
void expectOneGame(const Scratch& scratch, const std::vector<std::string>& machines)
{
    const std::string hostTrace = scratch.file("host.json"), recording = scratch.file("host.rec");
    const std::vector<std::string> host = lines(hostTrace);
    ASSERT_GT(host.size(), 10u);
    for (const std::string& name : machines) {
        const std::string t = scratch.file(name + ".json");
        EXPECT_TRUE(lines(t) == host) << t << " differs from the host's trace " << hostTrace
                                      << firstDifference(lines(t), host);
    }
    const std::string replayTrace = scratch.file("replay.json");
    const auto alone = replay(recording, replayTrace);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(lines(replayTrace) == host) << "the recording " << recording << " does not replay the game";
}

bool anyFrame(const std::vector<std::string>& frames, int plane, const std::string& field, double value)
{
    for (const std::string& f : frames)
        if (testing_support::jsonNumber(testing_support::tracePlane(f, plane), field) == value)
            return true;
    return false;
}

// Network options that cannot work end the runner with status 2 before any game, saying why.
TEST(NetGame, BadNetworkOptionsAreRefusedBeforeTheGame)
{
    const std::string closed = local(freePort());
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--join", "::1", "--code", "abcd"},
         "'::1' is an IPv6 address; the network library this game is built with speaks IPv4 only"},
        {{"--join", "[::1]:29470", "--code", "abcd"}, "is an IPv6 address"},
        {{"--host", "70000"}, "the port in '70000' must be a number from 1 to 65535"},
        {{"--host", "127.0.0.1:"}, "the port in '127.0.0.1:' must be a number from 1 to 65535"},
        {{"--join", ":29470", "--code", "abcd"}, "names no host to join"},
        {{"--host", "1", "--join", "x"}, "--host and --join exclude each other"},
        {{"--record", "x.tape"}, "--record needs --host or --join"},
        {{"--wait-for", "1"}, "--wait-for needs --host"},
        {{"--players-here", "2"}, "--players-here needs --host or --join"},
        {{"--players-here", "2,2", "--host", "1"}, "--players-here takes players from 1 to 8"},
        {{"--join", closed, "--code", "abcd"}, "no game answers at 127.0.0.1:"},
        {{"--join", closed}, "--join needs --code"},
        {{"--code", "abcd"}, "--code needs --host or --join"},
        {{"--host", "1", "--code", "ab-cd"}, "--code takes 4 to 32 letters and digits, not 'ab-cd'"},
        {{"--let-type", "den"}, "--let-type needs --host"},
        {{"--host", "1", "--let-type", "den,"}, "--let-type takes names of machines separated by commas"},
        // any value, the default's and lock-step's too: a joiner plays as the host says
        {{"--join", closed, "--code", "abcd", "--prediction", "0"}, "--prediction is the host's"},
        {{"--join", closed, "--code", "abcd", "--prediction", "8"}, "--prediction is the host's"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        const auto r = testing_support::runHeadless("line 2\n", args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "no game was played";
    }
}

// A host's recording on a full disk: the game is played, the reason is told, and the status is 2.
TEST(NetGame, ARecordingThatCannotBeWrittenSaysWhy)
{
    const auto r = testing_support::runHeadless(questions(2, 0) + "@5 down Esc\npress E\n",
                                                {"--host", local(freePort()), "--record", "/dev/full"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("zephyra-headless: cannot write the recording /dev/full: No space left on device"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("(E)nough"), std::string::npos) << r.out;
}

// A host stopped by --max-frames, whose joined machine pressed keys after the host's own last
// step: its recording replays alone to the same last frame.
TEST(NetGame, TheRecordingOfAHostStoppedByMaxFramesReplaysToItsTrace)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host", hosting(scratch, port, 1, questions(2, 0) + "@1 down E\n", {"--max-frames", "300"}));
    Runner joiner(scratch, "joiner", joining(scratch, "j", port, 2, "@30 down KPEnter\n@200 up KPEnter\n"));
    EXPECT_EQ(host.wait(), 90) << host.err();
    EXPECT_EQ(joiner.wait(), net::CUT_OFF_STATUS) << joiner.err();  // its game was cut off
    EXPECT_NE(joiner.err().find("the host has left (the host stopped with status 90)"), std::string::npos)
        << joiner.err();
    EXPECT_NE(host.err().find("300 more frames have run (--max-frames)"), std::string::npos) << host.err();
    EXPECT_EQ(lines(scratch.file("host.json")).size(), 300u);
    const std::string replayTrace = scratch.file("replay.json");
    const auto alone = replay(scratch.file("host.rec"), replayTrace);
    EXPECT_EQ(alone.status, 90) << alone.err;
    EXPECT_TRUE(lines(replayTrace) == lines(scratch.file("host.json"))) << readFile(scratch.file("host.rec"));
}

// A joined machine whose sprite files differ from the host's in one byte stops at the first frame
// that carries a digest, with status 91, though the two worlds move alike.
TEST(NetGame, DifferentSpriteFilesPartTheMachinesAtOnce)
{
    Scratch scratch;
    const fs::path sprites = scratch.dir / "sprites";
    fs::create_directories(sprites);
    for (char c = 'a'; c <= 't'; ++c)
        fs::copy_file(fs::path(ZEPHYRA_DATA_DIR) / std::string(1, c), sprites / std::string(1, c));
    {
        std::fstream f(sprites / "c", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(100);
        const char byte = static_cast<char>(f.get() ^ 1);
        f.seekp(100);
        f.put(byte);
    }
    // In lock-step the joiner runs one frame before the host's stream tells; with prediction it runs
    // on until the stream's frames come, and still stops at the first digest.
    for (const bool lockStep : {true, false}) {
        SCOPED_TRACE(lockStep ? "lock-step" : "with prediction");
        const uint16_t port = freePort();
        Runner host(scratch, "host",
                    {"--host", local(port), "--prediction", lockStep ? "0" : std::to_string(net::DEFAULT_PREDICTION),
                     "--wait-for", "1", "--tape", scratch.file("host.tape", questions(2, 0) + "@200 down Esc\npress E\n")});
        Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null", "--trace", scratch.file("j.json")},
                      sprites.string());
        EXPECT_EQ(joiner.wait(), 91) << joiner.err();
        EXPECT_NE(joiner.err().find("this machine's game is no longer the host's at game 1 frame 2 "), std::string::npos)
            << joiner.err();
        EXPECT_NE(joiner.err().find("do both run the same sprite files?"), std::string::npos) << joiner.err();
        if (lockStep) {
            EXPECT_EQ(lines(scratch.file("j.json")).size(), 1u) << "only frame 1 was played";
        }
        EXPECT_EQ(host.wait(), 0) << host.err();
    }
}

// Players 2 and 3 fly from their own machines; each also presses a key of player 1, which the
// host must drop. Two machines, then three; in lock-step and with the default prediction.
TEST(NetGame, EveryMachinePlaysTheGameTheHostRecords)
{
    const struct {
        int machines;
        const char* prediction;
    } cases[] = {{2, "0"}, {3, "0"}, {2, nullptr}, {3, nullptr}};
    for (const auto& c : cases) {
        const int machines = c.machines;
        SCOPED_TRACE(std::to_string(machines) + " machines, prediction " + (c.prediction ? c.prediction : "default"));
        Scratch scratch;
        const uint16_t port = freePort();
        const std::string tapes[] = {"@20 down Enter\n@25 down Q\n@300 up Enter\n",
                                     "@30 down RBracket\n@35 down W\n@60 down P\n"};
        const std::string hostTape = questions(machines, 0) + "@1 down E\n@500 down Esc\npress E\n";
        std::vector<std::string> more;
        if (c.prediction)
            more = {"--prediction", c.prediction};
        Runner host(scratch, "host", hosting(scratch, port, machines - 1, hostTape, more));
        std::vector<std::unique_ptr<Runner>> joiners;
        std::vector<std::string> names;
        for (int j = 2; j <= machines; ++j) {
            names.push_back("j" + std::to_string(j));
            joiners.push_back(
                std::make_unique<Runner>(scratch, names.back(), joining(scratch, names.back(), port, j, tapes[j - 2])));
        }
        ASSERT_EQ(host.wait(), 0) << host.err();
        for (auto& j : joiners)
            EXPECT_EQ(j->wait(), 0) << j->err();
        expectOneGame(scratch, names);

        const auto frames = lines(scratch.file("host.json"));
        EXPECT_TRUE(anyFrame(frames, 2, "engineOn", 1)) << "player 2's key from its machine never came";
        EXPECT_FALSE(anyFrame(frames, 1, "command", 'l') || anyFrame(frames, 1, "command", 'r'))
            << "a joined machine turned player 1";
        const std::string recording = readFile(scratch.file("host.rec"));
        EXPECT_EQ(recording.find(" 10"), std::string::npos) << recording;  // Q, player 1's left turn
        EXPECT_NE(host.err().find("connected: 1 (here), 2 "), std::string::npos) << host.err();
        // A host predicts unless told --prediction 0, and so does every machine that joins it.
        for (const std::string& err : {host.err(), joiners.back()->err()})
            EXPECT_EQ(err.find("prediction: round trip") != std::string::npos, c.prediction == nullptr) << err;
        // Every joined machine is told who flies whom.
        const std::string last = [&] {
            std::string l;
            for (const std::string& line : lines(joiners.back()->errPath))
                if (line.find(": machines: ") != std::string::npos)
                    l = line;
            return l;
        }();
        EXPECT_NE(last.find("machines: 1 "), std::string::npos) << last;
        EXPECT_NE(last.find("(the host, players 1,"), std::string::npos) << last;  // and the ones nobody flies
        EXPECT_NE(last.find(" (here, player " + std::to_string(machines) + ")"), std::string::npos) << last;
        if (machines == 3) {
            EXPECT_NE(last.find(" (player 2)"), std::string::npos) << last;
        }
    }
}

// The host's computer pilot (player 3, with the host's keyboard on player 1 and a joined machine on
// player 2) flies for every machine: one trace on both, and the host's recording replays the game
// alone, without --computer.
TEST(NetGame, TheHostsComputerPilotFliesOnEveryMachine)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                hosting(scratch, port, 1, questions(3, 0) + "@1 down E\n@900 down Esc\npress E\n",
                        {"--players-here", "1", "--computer", "3", "--computer-skill", "3=3"}));
    Runner joiner(scratch, "joiner", joining(scratch, "j", port, 2, "@20 down Enter\n"));
    ASSERT_EQ(host.wait(), 0) << host.err();
    EXPECT_EQ(joiner.wait(), 0) << joiner.err();
    expectOneGame(scratch, {"j"});
    const auto frames = lines(scratch.file("host.json"));
    EXPECT_TRUE(anyFrame(frames, 3, "airborne", 1)) << "the host's pilot never took off";
    EXPECT_TRUE(anyFrame(frames, 2, "engineOn", 1)) << "player 2's key from its machine never came";
}

// The host plays a game alone (4000 frames, about 4 s, for the machine to connect in); a machine
// that connects meanwhile comes in at the again question, replays that game, and flies player 2
// in the next one.
TEST(NetGame, AMachineJoinsAtTheNextQuestionAndReplaysTheGameSoFar)
{
    Scratch scratch;
    const uint16_t port = freePort();
    const std::string hostTape = scratch.file("host.tape", questions(2, 1) + "@4000 down Esc\npress A\n" +
                                                               questions(2, 0) + "@2:400 down Esc\npress E\n");
    Runner host(scratch, "host",
                {"--host", local(port), "--tape", hostTape, "--trace", scratch.file("host.json"), "--record",
                 scratch.file("host.rec")});
    ASSERT_TRUE(waitForLines(scratch.file("host.json"), 20)) << host.err();
    Runner joiner(scratch, "joiner", joining(scratch, "j", port, 2, "@2:10 down Enter\n"));
    ASSERT_EQ(host.wait(120000), 0) << host.err();  // 4400 frames: long on a loaded machine
    EXPECT_EQ(joiner.wait(), 0) << joiner.err();
    ASSERT_NE(joiner.err().find("joined the game"), std::string::npos) << "too late: " << joiner.err();
    expectOneGame(scratch, {"j"});
    std::vector<std::string> second;
    for (const std::string& f : lines(scratch.file("host.json")))
        if (testing_support::jsonNumber(f, "game") == 2)
            second.push_back(f);
    EXPECT_TRUE(anyFrame(second, 2, "engineOn", 1)) << "the joined machine's key never came";
    const std::string err = host.err();
    EXPECT_LT(err.find("asks to join; it joins at the next question"), err.find("joined")) << err;
}

// 10% of the packets lost and 20 ms added each way, for one of two joined machines.
TEST(NetGame, LossAndDelayChangeNothingOfTheGame)
{
    Scratch scratch;
    const uint16_t port = freePort();
    net_testing::Relay relay({port, 10, 20, 30000, 7});
    Runner host(scratch, "host", hosting(scratch, port, 2, questions(3, 0) + "@1 down E\n@300 down Esc\npress E\n"));
    Runner slow(scratch, "slow", joining(scratch, "j2", relay.port(), 2, "@5 down Enter\n@40 down KP0\n@80 up KP0\n"));
    Runner quick(scratch, "quick", joining(scratch, "j3", port, 3, "@5 down RBracket\n"));
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_EQ(slow.wait(), 0) << slow.err();
    EXPECT_EQ(quick.wait(), 0) << quick.err();
    expectOneGame(scratch, {"j2", "j3"});
    EXPECT_GT(relay.dropped(), 0);
    EXPECT_TRUE(anyFrame(lines(scratch.file("host.json")), 2, "engineOn", 1));
}

// A joined machine dies holding player 2's fly key: the host lets the key go and plays on.
TEST(NetGame, AMachineThatStopsAnsweringIsDroppedAndItsKeysLetGo)
{
    Scratch scratch;
    const uint16_t port = freePort();
    // In lock-step, where Esc counts in its own frame (WithPredictionAMachineThatDies... is the other way).
    const std::string hostTape = questions(2, 1) + "@1 down E\n@800 down Esc\npress E\n";
    Runner host(scratch, "host", hosting(scratch, port, 1, hostTape, {"--prediction", "0"}));
    Runner joiner(scratch, "joiner", joining(scratch, "j", port, 2, "@5 down Enter\n"));
    ASSERT_TRUE(waitForLines(scratch.file("j.json"), 100)) << joiner.err();
    joiner.kill();
    ASSERT_EQ(host.wait(), 0) << host.err();
    const std::string err = host.err();
    EXPECT_NE(err.find("machine 2 "), std::string::npos);
    EXPECT_NE(err.find("left (it stopped answering"), std::string::npos) << err;
    EXPECT_NE(err.find("the keys it held are let go"), std::string::npos) << err;
    // Enter down from the machine, then Enter up from the host, and the game went on to its end.
    const std::string recording = readFile(scratch.file("host.rec"));
    EXPECT_LT(recording.find("byte 1c\n"), recording.find("byte 9c\n")) << recording;
    EXPECT_NE(recording.find("@800 byte 01"), std::string::npos) << recording;
    expectOneGame(scratch, {});
    EXPECT_EQ(testing_support::jsonNumber(testing_support::tracePlane(lines(scratch.file("host.json")).back(), 2),
                                          "engineOn"),
              0);
}

// The host dies mid-game: the joined machine says so and ends with the status of a game cut off.
TEST(NetGame, WhenTheHostLeavesTheMachinesEndCleanly)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                {"--host", local(port), "--wait-for", "1", "--tape",
                 scratch.file("host.tape", questions(2, 1) + "@100000 down Esc\n")});
    Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null", "--trace", scratch.file("j.json")});
    ASSERT_TRUE(waitForLines(scratch.file("j.json"), 50)) << joiner.err();
    host.kill();
    const auto killed = Clock::now();
    EXPECT_EQ(joiner.wait(), net::CUT_OFF_STATUS) << joiner.err();
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(8));
    EXPECT_NE(joiner.err().find("the host has left (it stopped answering)"), std::string::npos) << joiner.err();
}

// A joined machine too slow to follow (its program stopped a second at a time, so that it still
// answers within ENet's 2 s) is dropped by the host, which tells it why: it plays what it was sent,
// says that the host dropped it and why, and ends with the status of a game cut off. The host
// plays on to its end. In lock-step the machine falls behind; with prediction the game waits for
// its frames.
TEST(NetGame, AMachineTheHostDropsIsToldWhyAndEndsCutOff)
{
    struct Case {
        const char* prediction;
        const char* why;
        std::size_t frames;  // Esc at 2000, which prediction counts 9 frames later
    };
    for (const Case& c : {Case{"0", "it was more than 32 pump points behind for 5 s within 30 s", 2000},
                          Case{"8", "the game waited for its keys too long: 5 s in all within 30 s", 2009}}) {
        SCOPED_TRACE(std::string("--prediction ") + c.prediction);
        Scratch scratch;
        const uint16_t port = freePort();
        Runner host(scratch, "host",
                    hostingUnrecorded(scratch, port, 1, questions(2, 5) + "@2000 down Esc\npress E\n",
                                      {"--prediction", c.prediction}));
        Runner slow(scratch, "slow",
                    {"--join", local(port), "--players-here", "2", "--tape", "/dev/null", "--trace", scratch.file("j.json")});
        ASSERT_TRUE(waitForLines(scratch.file("j.json"), 20)) << slow.err();
        const std::string dropped = std::string("left (") + c.why + ")";
        const std::string told = std::string("the host dropped this machine (") + c.why + ")";
        // Never stopped once it has been told (it may be ending then: the sanitizers' exit does not
        // take a stop well).
        const auto going = [&] {
            return !slow.running() || host.err().find(dropped) != std::string::npos ||
                   slow.err().find(told) != std::string::npos;
        };
        for (const auto start = Clock::now(); !going() && Clock::now() - start < std::chrono::seconds(60);) {
            ::kill(slow.pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::kill(slow.pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(slow.pid, SIGCONT);
        EXPECT_EQ(slow.wait(), net::CUT_OFF_STATUS) << slow.err();
        EXPECT_NE(slow.err().find(told), std::string::npos) << slow.err();
        ASSERT_EQ(host.wait(60000), 0) << host.err();
        EXPECT_NE(host.err().find("machine 2 "), std::string::npos) << host.err();
        EXPECT_NE(host.err().find(dropped), std::string::npos) << host.err();
        const auto frames = lines(scratch.file("host.json")), played = lines(scratch.file("j.json"));
        EXPECT_EQ(frames.size(), c.frames);
        ASSERT_LT(played.size(), frames.size());
        EXPECT_TRUE(std::equal(played.begin(), played.end(), frames.begin())) << "the machine's frames are not the host's";
        if (::testing::Test::HasFailure())
            break;  // the scratch folder keeps this case's files
    }
}

// ---------------------------------------------------------------- peers that are not this game

// A peer of the test's own: connects to 127.0.0.1 and sends raw packets.
struct Peer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    explicit Peer(uint16_t port)
    {
        enet_initialize();
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, 1, 0);
    }
    ~Peer()
    {
        enet_host_destroy(host);
    }
    // The next packet within timeoutMs ("" for none); connects on the way.
    bool next(std::vector<uint8_t>& packet, bool& disconnected, int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        ENetEvent e;
        while (Clock::now() < end) {
            if (enet_host_service(host, &e, 20) <= 0)
                continue;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                packet.assign(e.packet->data, e.packet->data + e.packet->dataLength);
                enet_packet_destroy(e.packet);
                return true;
            }
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                return false;
            }
        }
        return false;
    }
    bool connected(int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        ENetEvent e;
        while (Clock::now() < end)
            if (enet_host_service(host, &e, 20) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
                return true;
        return false;
    }
    void send(const std::vector<uint8_t>& bytes)
    {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
};

// Garbage and a hello of another version are refused; the game with a real machine goes on.
TEST(NetGame, AnotherVersionIsRefusedAndGarbageIgnored)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host", hosting(scratch, port, 1, questions(2, 0) + "@1 down E\n@200 down Esc\npress E\n"));
    Peer peer(port);
    ASSERT_TRUE(peer.connected());
    net::Message keys;
    keys.type = net::Type::Keys;
    keys.bytes = {0x1C};
    net::Message deliver;
    deliver.type = net::Type::Deliver;
    deliver.sequence = 1;
    deliver.deliveries = {{{true, 0, 1}, {0x01}}};
    for (const auto& junk : {std::vector<uint8_t>{0xFF, 0x00, 0x12}, std::vector<uint8_t>{1, 'Z', 'P'},
                             net::encode(keys), net::encode(deliver)})
        peer.send(junk);
    net::Message hello;
    hello.version = "0.0.1";
    peer.send(net::encode(hello));
    std::vector<uint8_t> packet;
    bool disconnected = false;
    ASSERT_TRUE(peer.next(packet, disconnected));
    net::Message refusal;
    ASSERT_TRUE(net::decode(packet.data(), packet.size(), refusal));
    EXPECT_EQ(refusal.type, net::Type::Refuse);
    EXPECT_EQ(refusal.version, ZEPHYRA_VERSION);
    EXPECT_NE(refusal.text.find("the host runs version " ZEPHYRA_VERSION), std::string::npos) << refusal.text;
    EXPECT_NE(refusal.text.find("this machine runs 0.0.1"), std::string::npos) << refusal.text;
    EXPECT_FALSE(peer.next(packet, disconnected)) << "only the refusal";
    EXPECT_TRUE(disconnected);

    Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null", "--trace", scratch.file("j.json")});
    ASSERT_EQ(host.wait(), 0) << host.err();
    EXPECT_EQ(joiner.wait(), 0) << joiner.err();
    EXPECT_NE(host.err().find("refused 127.0.0.1:"), std::string::npos) << host.err();
    EXPECT_NE(host.err().find("it runs version 0.0.1"), std::string::npos) << host.err();
    expectOneGame(scratch, {"j"});
}

// Peers from one address that connect and never say hello hold at most a game's worth of the
// host's slots; the others stay free for machines elsewhere.
TEST(NetGame, PeersFromOneAddressCannotTakeEverySlot)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host", {"--host", local(port), "--wait-for", "1", "--tape", "/dev/null"});
    ASSERT_TRUE(host.waitForErr(LISTENING)) << host.err();
    enet_initialize();
    constexpr int TRIES = 40;
    ENetHost* many = enet_host_create(nullptr, TRIES, 1, 0, 0);
    ASSERT_NE(many, nullptr);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    for (int i = 0; i < TRIES; ++i)
        enet_host_connect(many, &a, 1, 0);
    int connected = 0;
    ENetEvent e;
    // Two seconds from the first one in for the others: a loaded host may answer late.
    for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;)
        if (enet_host_service(many, &e, 20) > 0 && e.type == ENET_EVENT_TYPE_CONNECT && ++connected == 1)
            end = Clock::now() + std::chrono::seconds(2);
    enet_host_destroy(many);
    EXPECT_GT(connected, 0);
    EXPECT_LE(connected, 8) << "one address took " << connected << " of the host's slots";
    host.kill();
}

// A machine of the test's own flies player 2 but also sends player 1's key, and says it played
// deliveries it was never sent: the host drops and counts both, and the game goes on.
// In lock-step it sends them in Keys; with prediction in its frames (Inputs), which also claim to
// be the host's and hold a Tab in the next frame, which the others may have run on a guess already.
TEST(NetGame, TheHostDropsWhatAMachineMayNotSend)
{
    for (const bool inputs : {false, true}) {
        SCOPED_TRACE(inputs ? "with prediction, in its frames" : "in lock-step, in Keys");
        Scratch scratch;
        const uint16_t port = freePort();
        Runner host(scratch, "host",
                    hosting(scratch, port, 1, questions(2, 2) + "@300 down Esc\npress E\n",
                            {"--prediction", inputs ? std::to_string(net::DEFAULT_PREDICTION) : "0"}));
        net_testing::Attacker peer(port);
        uint8_t given = 0;
        ASSERT_TRUE(joins(peer, 0x02, "peer", &given));
        EXPECT_EQ(given, 0x02);
        bool sent = false;
        net::Message m;
        while (peer.next(m)) {
            if (inputs && peer.hostFrame >= 10 && !sent) {
                peer.keepUp();
                peer.sendFrames({{}}, peer.received + 1000);  // it boasts of deliveries it never got
                const uint8_t own = peer.machine;
                peer.machine = 1;  // and claims the host's frames
                peer.sendFrames({{0x10, 0x1C, 0x0F, 0xE0}});  // Q, Enter, Tab, a prefix with no key
                peer.machine = own;
                sent = true;
            }
            if (inputs)
                peer.keepUp();
            if (m.type != net::Type::Deliver)
                continue;
            if (!inputs && !sent && !m.deliveries.back().at.wait && m.deliveries.back().at.index >= 10) {
                peer.sendKeysAt(peer.received + 1000, {});  // it boasts of deliveries it never got
                peer.sendKeys({0x10, 0x1C, 0xE0});  // Q (player 1), Enter (player 2), a prefix with no key
                sent = true;
            } else {
                peer.sendKeys({});
            }
        }
        ASSERT_EQ(host.wait(), 0) << host.err();
        EXPECT_TRUE(sent);
        const std::string err = host.err();
        EXPECT_NE(err.find(inputs ? "1 malformed message(s), 3 key byte(s)" : "1 malformed message(s), 2 key byte(s)"),
                  std::string::npos)
            << err;
        const std::string recording = readFile(scratch.file("host.rec"));
        EXPECT_NE(recording.find(" byte 1c\n"), std::string::npos) << recording;
        EXPECT_EQ(recording.find(" 10"), std::string::npos) << recording;
        EXPECT_EQ(recording.find(" 0f"), std::string::npos) << recording;
        expectOneGame(scratch, {});
    }
}

// What a scripted host sends a joiner first: its Welcome as machine 2 with the host's window, and
// the questions of a 2-player game without clouds or delay, ending with Enter at the title.
net::Message scriptedWelcome(int prediction)
{
    net::Message welcome;
    welcome.type = net::Type::Welcome;
    welcome.machine = 2;
    welcome.sequence = 1;
    welcome.prediction = static_cast<uint8_t>(prediction);
    return welcome;
}

net::Message scriptedQuestions()
{
    net::Message questions;
    questions.type = net::Type::Deliver;
    questions.sequence = 1;
    questions.deliveries = {{{true, 0, 1}, {0x03, 0x83, 0x1C, 0x9C}},  // 2 players
                            {{true, 0, 2}, {0x0B, 0x8B, 0x1C, 0x9C}},  // no clouds
                            {{true, 0, 3}, {0x0B, 0x8B, 0x1C, 0x9C}},  // no delay
                            {{true, 0, 4}, {0x1C, 0x9C}}};             // Enter at the title
    return questions;
}

// A host of the test's own on 127.0.0.1, which answers the first hello as it is told: at once,
// or after the challenge, with seats that prove the code (or a proof that is wrong).
enum class Proof { None, Right, Wrong };
struct FakeHost {
    ENetHost* host = nullptr;
    // One channel, or two to hear a joiner's frames with prediction (they go unreliably on the second).
    explicit FakeHost(uint16_t port, std::size_t channels = 1)
    {
        enet_initialize();
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        host = enet_host_create(&a, 2, channels, 0, 0);
        if (host)
            host->maximumPacketSize = 4u << 20;
    }
    ~FakeHost() { enet_host_destroy(host); }
    ENetPeer* peer = nullptr;
    void send(const net::Message& m)
    {
        const auto bytes = net::encode(m);
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, 0, packet) != 0)
            enet_packet_destroy(packet);  // not taken: the joiner has gone
    }
    // The next message within 10 s.
    bool next(net::Message& m)
    {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            ENetEvent e;
            if (enet_host_service(host, &e, 20) <= 0 || e.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            peer = e.peer;
            const bool good = net::decode(e.packet->data, e.packet->dataLength, m);
            enet_packet_destroy(e.packet);
            EXPECT_TRUE(good);
            return good;
        }
        return false;
    }
    // Waits for a hello, checks it, proves the code as asked, and sends `answer` to its peer.
    bool answerHello(const std::vector<net::Message>& answer, bool thenDisconnect, Proof proof = Proof::None)
    {
        net::Message hello;
        if (!next(hello))
            return false;
        EXPECT_EQ(hello.type, net::Type::Hello);
        EXPECT_EQ(hello.version, ZEPHYRA_VERSION);
        if (proof != Proof::None) {
            std::string error;
            net::admission::start(error);
            net::Message challenge;
            challenge.type = net::Type::Challenge;
            challenge.salt = net::admission::makeSalt();
            challenge.nonce = net::admission::makeNonce();
            send(challenge);
            enet_host_flush(host);
            net::Message a;
            if (!next(a) || a.type != net::Type::Answer)
                return false;
            const auto key = net::admission::makeKey(proof == Proof::Right ? CODE : "notthecode", challenge.salt);
            EXPECT_EQ(proof == Proof::Right,
                      net::admission::same(a.proof, net::admission::joinerProof(key, challenge.nonce, hello.nonce)));
            net::Message seats;
            seats.type = net::Type::Seats;
            seats.players = 0x02;
            seats.proof = net::admission::hostProof(key, challenge.nonce, hello.nonce);
            send(seats);
        }
        for (const net::Message& m : answer)
            send(m);
        if (thenDisconnect)
            enet_peer_disconnect_later(peer, 0);
        enet_host_flush(host);
        return true;
    }
    void serve(int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        ENetEvent e;
        while (Clock::now() < end)
            if (enet_host_service(host, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(e.packet);
    }
};

// The joining side of a refusal: the host's reason, and status 2.
TEST(NetGame, ARefusedMachineSaysWhyAndEnds)
{
    Scratch scratch;
    const uint16_t port = freePort();
    FakeHost fake(port);
    ASSERT_NE(fake.host, nullptr);
    Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null"});
    net::Message refuse;
    refuse.type = net::Type::Refuse;
    refuse.version = "9.9";
    refuse.text = "the host runs version 9.9";
    ASSERT_TRUE(fake.answerHello({refuse}, true));
    fake.serve(200);
    EXPECT_EQ(joiner.wait(), 2);
    EXPECT_NE(joiner.err().find("the host refused this machine: the host runs version 9.9"), std::string::npos)
        << joiner.err();
}

// A stream whose second frame says the world is not what this machine's first frame left: the
// joined machine stops at once with status 91.
TEST(NetGame, AMachineWhoseGameGoesAnotherWayStops)
{
    Scratch scratch;
    const uint16_t port = freePort();
    FakeHost fake(port);
    ASSERT_NE(fake.host, nullptr);
    Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null", "--trace", scratch.file("j.json")});
    net::Message stream = scriptedQuestions();
    stream.deliveries.push_back({{false, 1, 1}, {}, 0});
    stream.deliveries.push_back({{false, 1, 2}, {}, 0xBAD});
    ASSERT_TRUE(fake.answerHello({scriptedWelcome(0), stream}, false, Proof::Right));
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (joiner.status < 0 && Clock::now() < end) {
        fake.serve(50);
        int w = 0;
        if (waitpid(joiner.pid, &w, WNOHANG) == joiner.pid)
            joiner.status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    }
    EXPECT_EQ(joiner.wait(), 91) << joiner.err();
    EXPECT_NE(joiner.err().find("this machine's game is no longer the host's at game 1 frame 2"), std::string::npos)
        << joiner.err();
    EXPECT_EQ(lines(scratch.file("j.json")).size(), 1u) << "only frame 1 was played";
}


// The last frames of a play are compared too: a joined machine with prediction waits at the play's
// end for the host's deliveries of its last frames (it confirmed them itself from every machine's
// bytes), each with the digest of the frame before; the digest of the play's last frame comes with
// the read after it, with prediction or without. A host that says the world was otherwise there
// stops the machine with status 91, naming where.
TEST(NetGame, ThePlaysLastFramesAreComparedBeforeTheGameGoesOn)
{
    struct Case {
        const char* what;
        int prediction;
        std::vector<uint8_t> lastFrames;  // the host's bytes of the play's frames; Esc in the last
        bool wrongFrame;                  // else the read after the play carries the wrong digest
        std::string says;
    };
    const Case cases[] = {
        {"with prediction, the next to last frame (its digest comes in the last frame's delivery)", 8, {0x00, 0x01},
         true, "no longer the host's at game 1 frame 2 (the world differs"},
        {"with prediction, the last frame (its digest comes with the next read)", 8, {0x01}, false,
         "no longer the host's at game 1 read 1 (the world its last frame left differs"},
        {"without prediction, the last frame", 0, {0x01}, false,
         "no longer the host's at game 1 read 1 (the world its last frame left differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const uint16_t port = freePort();
        FakeHost fake(port, 2);
        ASSERT_NE(fake.host, nullptr);
        Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null"});
        const net::Message welcome = scriptedWelcome(c.prediction), questions = scriptedQuestions();
        // The host's stream of the play and the read after it, Esc going up there.
        net::Message stream;
        stream.type = net::Type::Deliver;
        stream.sequence = 5;
        const long frames = static_cast<long>(c.lastFrames.size());
        for (long f = 1; f <= frames; ++f) {
            const uint8_t key = c.lastFrames[static_cast<std::size_t>(f - 1)];
            stream.deliveries.push_back(
                {{false, 1, f}, key ? std::vector<uint8_t>{key} : std::vector<uint8_t>{}, f == frames && c.wrongFrame ? 0xBADu : 0u});
        }
        stream.deliveries.push_back({{true, 1, 1}, {0x81}, 0xBAD});
        std::vector<net::Message> first = {welcome, questions};
        if (c.prediction > 0) {
            net::Message play;  // the host and this machine
            play.type = net::Type::Play;
            play.game = 1;
            play.machines = 0x03;
            net::Message inputs;  // the host's own bytes of every frame, before the play began there
            inputs.type = net::Type::Inputs;
            inputs.machine = 1;
            for (long f = 1; f <= frames; ++f)
                inputs.deliveries.push_back(stream.deliveries[static_cast<std::size_t>(f - 1)]);
            first.push_back(play);
            first.push_back(inputs);
            first.insert(first.begin(), inputs);  // as if it overtook the Welcome: dropped, and no fault of the host's
        } else {
            first.push_back(stream);
        }
        ASSERT_TRUE(fake.answerHello(first, false, Proof::Right));
        if (c.prediction > 0) {
            // The stream comes late: once the machine has sent its last frame and could have left the play.
            net::Message m;
            bool sentLast = false;
            while (!sentLast && fake.next(m))
                sentLast = m.type == net::Type::Inputs && !m.deliveries.empty() && m.deliveries.back().at.index >= frames;
            ASSERT_TRUE(sentLast) << joiner.err();
            fake.serve(300);  // time to leave it (it must not): no outcome waits on this
            fake.send(stream);
            enet_host_flush(fake.host);
        }
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (joiner.running() && Clock::now() < end)
            fake.serve(50);
        EXPECT_EQ(joiner.wait(), 91) << joiner.err();
        EXPECT_NE(joiner.err().find(c.says), std::string::npos) << joiner.err();
        EXPECT_EQ(joiner.err().find("malformed"), std::string::npos) << joiner.err();
    }
}

// In the pause of a play with prediction, the host may still lack a joined machine's newest frames
// (they go unreliably and may be lost): the machine sends them again while it waits at the pause's
// read, as it does while a frame waits. Here the host never takes them, and keeps hearing them.
TEST(NetGame, AMachineInThePauseSendsItsNewestFramesAgain)
{
    Scratch scratch;
    const uint16_t port = freePort();
    FakeHost fake(port, 2);
    ASSERT_NE(fake.host, nullptr);
    Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null"});
    const net::Message welcome = scriptedWelcome(8), questions = scriptedQuestions();
    net::Message play;
    play.type = net::Type::Play;
    play.game = 1;
    play.machines = 0x03;
    net::Message inputs;  // the host's frames: Tab in frame 2, which pauses the play
    inputs.type = net::Type::Inputs;
    inputs.machine = 1;
    inputs.deliveries = {{{false, 1, 1}, {}}, {{false, 1, 2}, {0x0F}}};
    ASSERT_TRUE(fake.answerHello({welcome, questions, play, inputs}, false, Proof::Right));
    int heard = 0;  // Inputs that carry the machine's frame 2, the one the host would wait for
    net::Message m;
    while (heard < 20 && fake.next(m))
        if (m.type == net::Type::Inputs && !m.deliveries.empty() && m.deliveries.back().at.index == 2)
            ++heard;
    EXPECT_EQ(heard, 20) << "the machine stopped sending its frames in the pause\n" << joiner.err();
}
}  // namespace

// ------------------------------------------------ strangers and hostile machines (the attacker)

namespace attacks {

using net_testing::Attacker;

// The peak resident memory of a running process, in MiB (0 when it has ended).
long peakMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return 0;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every machine's trace is the host's.
void expectOneGameOf(const std::string& hostTrace, const std::vector<std::string>& traces)
{
    const std::vector<std::string> host = lines(hostTrace);
    ASSERT_GT(host.size(), 10u);
    for (const std::string& t : traces)
        EXPECT_TRUE(lines(t) == host) << t << " differs from the host's trace " << hostTrace;
}

// Half-open connection requests from four addresses, one of them the joiner's own, then more from
// the others while it joins: the joiner gets in, and the host's standard error stays short.
TEST(NetAttack, HalfOpenBurstsHoldNoSeat)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host", hostingUnrecorded(scratch, port, 1, questions(2, 0) + "@200 down Esc\npress E\n"));
    ASSERT_TRUE(host.waitForErr(LISTENING)) << host.err();
    const std::vector<std::string> all = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
    const std::vector<std::string> others = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<std::unique_ptr<net_testing::HalfOpenBurst>> bursts;
    bursts.push_back(std::make_unique<net_testing::HalfOpenBurst>(port, all, 40));
    // 20 a second from the others for 5 s; the joiner comes once its own address may try again,
    // while the first burst's half-open requests would still hold ENet's slots for 30 s.
    std::unique_ptr<Runner> joiner;
    for (int wave = 0; wave < 50; ++wave) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bursts.push_back(std::make_unique<net_testing::HalfOpenBurst>(port, others, 2));
        if (wave == 22)
            joiner = std::make_unique<Runner>(scratch, "joiner",
                                              std::vector<std::string>{"--join", local(port), "--players-here", "2",
                                                                       "--tape", "/dev/null", "--trace",
                                                                       scratch.file("j.json")});
    }
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_EQ(joiner->wait(), 0) << joiner->err();
    expectOneGameOf(scratch.file("host.json"), {scratch.file("j.json")});
    const std::string err = host.err();
    EXPECT_NE(err.find("turned away: "), std::string::npos) << err;
    EXPECT_LT(count(err, "\n"), 20u) << err;
}

// A machine that acknowledges one delivery every 1.5 s in lock-step, or with prediction sends one
// frame every 1.5 s (so the game waits for it again and again, but never for 5 s in a row), is
// dropped once it has held the game for 5 s in all; the other one plays on.
TEST(NetAttack, TrickledAcknowledgementsAreDropped)
{
    for (const bool inputs : {false, true}) {
        SCOPED_TRACE(inputs ? "with prediction, frames trickled" : "in lock-step, acknowledgements trickled");
        Scratch scratch;
        const uint16_t port = freePort();
        const std::string prediction = inputs ? std::to_string(net::DEFAULT_PREDICTION) : "0";
        Runner host(scratch, "host",
                    hostingUnrecorded(scratch, port, 2, questions(3, 0) + "@1500 down Esc\npress E\n",
                                      {"--prediction", prediction}));
        Attacker slow(port);
        ASSERT_TRUE(joins(slow, 0x04, "slow"));
        Runner joiner(scratch, "joiner", joining(scratch, "j", port, 2, "@5 down KPEnter\n"));
        uint32_t acked = 0;
        const auto start = Clock::now();
        while (!slow.disconnected && Clock::now() - start < std::chrono::seconds(20)) {
            slow.serve(1500);
            if (inputs && slow.play)
                slow.sendFrames({{}});  // one more frame, and no more
            else if (!inputs && slow.received > acked)
                slow.sendKeysAt(++acked, {});  // one more delivery played, and no more
        }
        const std::string why = inputs ? "the game waited for its keys too long: 5 s in all within 30 s"
                                       : "behind for 5 s within 30 s";
        EXPECT_TRUE(slow.disconnected) << "the host kept the machine";
        EXPECT_EQ(slow.bye.type, net::Type::Bye) << "the host did not say why it dropped the machine";
        EXPECT_EQ(slow.bye.farewell, net::Farewell::Dropped);
        EXPECT_NE(slow.bye.text.find(why), std::string::npos) << slow.bye.text;
        ASSERT_EQ(host.wait(30000), 0) << host.err();
        EXPECT_EQ(joiner.wait(), 0) << joiner.err();
        EXPECT_NE(host.err().find("machine 2 'slow'"), std::string::npos) << host.err();
        EXPECT_NE(host.err().find(why), std::string::npos) << host.err();
        expectOneGameOf(scratch.file("host.json"), {scratch.file("j.json")});
    }
}

// A machine floods its player's keys through a play: the recording grows by its budget only, the
// keys still waiting when the play ends are dropped (not typed at the again question), and both
// are counted apart from the bytes it may not send.
TEST(NetAttack, AKeyFloodIsBoundedAndEndsWithThePlay)
{
    Scratch scratch;
    const uint16_t port = freePort();
    // Delay 5 and 600 frames: 3 s or more of play, then the again question waits for the host.
    Runner host(scratch, "host",
                hosting(scratch, port, 1, questions(2, 5) + "@600 down Esc\npress E\n", {"--prediction", "0"}));
    Attacker flood(port);
    ASSERT_TRUE(joins(flood, 0x02, "flood"));
    std::vector<uint8_t> keys;
    while (keys.size() + 3 <= net::MAX_KEY_BYTES)
        keys.insert(keys.end(), {0x1C, 0x9C, 0x12});  // player 2's Enter down and up, and E (no key of player 2)
    // 100 messages a second, 25 KB/s, from the play's first frame to its end.
    std::size_t sent = 0;
    net::Message m;
    bool playing = false, ended = false;
    const auto start = Clock::now();
    while (!flood.disconnected && Clock::now() - start < std::chrono::seconds(20)) {
        while (flood.next(m, 0))
            if (m.type == net::Type::Deliver) {
                playing = playing || !m.deliveries.back().at.wait;
                ended = ended || (playing && m.deliveries.back().at.wait);
            }
        if (playing && !ended) {
            flood.sendKeys(keys);
            ++sent;
        } else {
            flood.sendKeys({});
        }
        if (flood.next(m, 10) && m.type == net::Type::Deliver) {
            playing = playing || !m.deliveries.back().at.wait;
            ended = ended || (playing && m.deliveries.back().at.wait);
        }
    }
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_GT(sent, 200u);
    const std::string err = host.err();
    EXPECT_NE(err.find("key byte(s) over their budgets"), std::string::npos) << err;
    EXPECT_NE(err.find("key byte(s) still waiting when a play ended"), std::string::npos) << err;
    EXPECT_NE(err.find("key byte(s) they may not send"), std::string::npos) << err;
    // 2048 bytes a second at most, each recorded as about three characters.
    const auto frames = lines(scratch.file("host.json"));
    EXPECT_LT(fs::file_size(scratch.file("host.rec")), 20000u + 3 * 2048 * 10);
    EXPECT_NE(readFile(scratch.file("host.rec")).find(" 1c 9c 1c 9c"), std::string::npos) << "the flood never came";
    const auto alone = replay(scratch.file("host.rec"), scratch.file("replay.json"));
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(lines(scratch.file("replay.json")) == frames);
}

// The host keeps its own players; a claim that overlaps an owned seat is refused naming it; a
// machine that claims nothing gets the lowest free player.
TEST(NetAttack, ClaimsAreTheHostsDecision)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                {"--host", local(port), "--players-here", "1,4", "--wait-for", "7", "--tape", "/dev/null"});
    ASSERT_TRUE(host.waitForErr(LISTENING)) << host.err();
    // Player 2 goes to a machine that asks for it and stays, as machine 2.
    Runner two(scratch, "two", {"--join", local(port), "--players-here", "2", "--tape", "/dev/null"});
    ASSERT_TRUE([&] {
        for (int tries = 0; tries < 500 && host.err().find("asks to join") == std::string::npos; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return host.err().find("asks to join") != std::string::npos;
    }()) << host.err();
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    const std::string machine2 = std::string("machine 2 '") + name + "'";
    struct Case {
        uint8_t claim;
        uint8_t given;        // 0: refused
        std::string refusal;  // in the refusal
    };
    const Case cases[] = {
        {0x06, 0, "player 2 is flown by " + machine2},
        {0x01, 0, "player 1 is flown by this game's host"},
        {0xFF, 0, "player 1 is flown by this game's host"},
        {net::ANY_PLAYERS, 0x04, ""},  // player 3
        {0x10, 0x10, ""},              // player 5
    };
    std::vector<std::unique_ptr<Attacker>> machines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        machines.push_back(std::make_unique<Attacker>(port));
        ASSERT_TRUE(machines.back()->connected());
        uint8_t given = 0;
        std::string refusal;
        const bool in = machines.back()->handshake(CODE, c.claim, "claim" + std::to_string(i), given, refusal);
        EXPECT_EQ(in, c.given != 0) << refusal;
        if (in) {
            EXPECT_EQ(given, c.given);
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
    const std::string err = [&] {
        host.waitForErr("it asks for player 2, which " + machine2);
        host.kill();
        return host.err();
    }();
    EXPECT_NE(err.find("it asks for player 2, which " + machine2), std::string::npos) << err;
    EXPECT_FALSE(::testing::Test::HasFailure()) << err;
}

// A wrong code is refused on both sides; a machine that is in, but not named by --let-type,
// types nothing at the questions, the pause or the again question: "(E)nough" stays the host's.
// The stranger plays along in lock-step, and with prediction sends its (empty) frames in play.
TEST(NetAttack, AWrongCodeIsRefusedAndAStrangerDoesNotType)
{
    for (const bool inputs : {false, true}) {
        SCOPED_TRACE(inputs ? "with prediction" : "in lock-step");
        Scratch scratch;
        const uint16_t port = freePort();
        Runner host(scratch, "host",
                    {"--host", local(port), "--prediction", inputs ? std::to_string(net::DEFAULT_PREDICTION) : "0",
                     "--wait-for", "1", "--tape",
                     scratch.file("host.tape", questions(2, 5) + "@50 down Tab\nup Tab\npress Tab\n@300 down Esc\npress E\n"),
                     "--record", scratch.file("host.rec")});
        Runner wrong(scratch, "wrong", {"--join", local(port), "--code", "notthecode", "--tape", "/dev/null"});
        EXPECT_EQ(wrong.wait(), 2) << wrong.err();
        EXPECT_NE(wrong.err().find("the host refused this machine: wrong code"), std::string::npos) << wrong.err();
        Attacker stranger(port);
        uint8_t given = 0;
        ASSERT_TRUE(joins(stranger, net::ANY_PLAYERS, "stranger", &given));
        EXPECT_EQ(given, 0x02);
        // At every read: 8 and Enter (8 players), Tab (go on after the pause), A (again).
        net::Message m;
        const auto start = Clock::now();
        while (!stranger.disconnected && Clock::now() - start < std::chrono::seconds(8)) {
            if (!stranger.next(m, 20))
                continue;
            if (inputs)
                stranger.keepUp();
            if (m.type != net::Type::Deliver)
                continue;
            stranger.sendKeys(m.deliveries.back().at.wait
                                  ? std::vector<uint8_t>{0x09, 0x89, 0x1C, 0x9C, 0x0F, 0x8F, 0x1E, 0x9E}
                                  : std::vector<uint8_t>{});
        }
        EXPECT_EQ(host.wait(30000), 0) << host.err();
        EXPECT_EQ(host.err().find(" left ("), std::string::npos) << "it was there to the end: " << host.err();
        const std::string recording = readFile(scratch.file("host.rec"));
        EXPECT_EQ(recording.find(" 09"), std::string::npos) << recording;
        EXPECT_EQ(recording.find(" 1e"), std::string::npos) << recording;
        EXPECT_EQ(recording.find("0f 8f 0f"), std::string::npos) << recording;
        EXPECT_NE(host.err().find("machine(s) refused for a wrong code"), std::string::npos) << host.err();
    }
}

// With prediction the host's frames go to the others now and then: while the host waits in its pause,
// they have every frame up to the pause's (here the host's Tab waits for a key that does not come).
TEST(NetGame, WhileTheHostIsPausedTheOthersHaveItsFramesUpToThePause)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                {"--host", local(port), "--prediction", "8", "--wait-for", "1", "--tape",
                 scratch.file("host.tape", questions(2, 0) + "@20 down Tab\n")});
    Attacker peer(port);
    ASSERT_TRUE(joins(peer, 0x02, "peer"));
    ASSERT_TRUE(playsTheQuestions(peer)) << host.err();
    const long pause = 20 + 8 + 1;  // the Tab goes to the frame the window past the host's last one
    bool reached = false;
    net::Message m;
    for (const auto start = Clock::now(); !reached && !peer.disconnected && Clock::now() - start < std::chrono::seconds(10);) {
        if (!peer.next(m, 20))
            continue;
        peer.keepUp();
        if (m.type == net::Type::Deliver)
            for (const net::Delivery& d : m.deliveries)
                reached = reached || (!d.at.wait && d.at.game == 1 && d.at.index == pause);
    }
    EXPECT_TRUE(reached) << "the host's stream stopped before frame " << pause << "\n" << host.err();
}

// A hostile host: seats whose proof is wrong end the joining machine with status 2; a stream of
// the largest messages as fast as they go holds a bounded part of its memory.
TEST(NetAttack, AHostileHostCannotFoolOrFillAJoiner)
{
    {
        Scratch scratch;
        const uint16_t port = freePort();
        FakeHost fake(port);
        ASSERT_NE(fake.host, nullptr);
        Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null"});
        ASSERT_TRUE(fake.answerHello({}, false, Proof::Wrong));
        fake.serve(300);
        EXPECT_EQ(joiner.wait(), 2) << joiner.err();
        EXPECT_NE(joiner.err().find("does not prove that it knows the game's code"), std::string::npos) << joiner.err();
    }
    Scratch scratch;
    const uint16_t port = freePort();
    FakeHost fake(port);
    ASSERT_NE(fake.host, nullptr);
    Runner joiner(scratch, "joiner", {"--join", local(port), "--tape", "/dev/null"});
    net::Message welcome;
    welcome.type = net::Type::Welcome;
    welcome.machine = 2;
    welcome.sequence = 1;
    ASSERT_TRUE(fake.answerHello({welcome}, false, Proof::Right));
    // Reads before the first play, each delivering Shift down and up 512 times: no answer, ever.
    std::vector<uint8_t> shifts;
    for (int i = 0; i < 512; ++i)
        shifts.insert(shifts.end(), {0x2A, 0xAA});
    uint32_t sequence = 1;
    long peak = 0;
    const auto start = Clock::now();
    // Until the joiner gives up on the stream (a loaded machine sends it more slowly).
    while (Clock::now() - start < std::chrono::seconds(60) && joiner.running()) {
        net::Message stream;
        stream.type = net::Type::Deliver;
        stream.sequence = sequence;
        for (std::size_t i = 0; i < net::MAX_DELIVERIES; ++i)
            stream.deliveries.push_back({{true, 0, sequence + static_cast<uint32_t>(i)}, shifts});
        sequence += static_cast<uint32_t>(net::MAX_DELIVERIES);
        fake.send(stream);
        fake.serve(20);
        peak = std::max(peak, attacks::peakMiB(joiner.pid));
    }
    EXPECT_LT(peak, 150) << "MiB";
    EXPECT_EQ(joiner.wait(), 2) << joiner.err();
    EXPECT_NE(joiner.err().find("the host's stream holds more key bytes than a recording may"), std::string::npos)
        << joiner.err();
}

// What a machine says of itself reaches the host's messages bounded and quoted: a version with a
// blank at its end does not look like the host's, and a 200-character name is cut.
TEST(NetAttack, OutsideTextInTheHostsMessagesIsBoundedAndQuoted)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host", {"--host", local(port), "--wait-for", "1", "--tape", "/dev/null"});
    ASSERT_TRUE(host.waitForErr(LISTENING)) << host.err();
    {
        Attacker odd(port);
        ASSERT_TRUE(odd.connected());
        net::Message hello;
        hello.version = ZEPHYRA_VERSION " ";
        odd.send(hello);
        net::Message refusal;
        ASSERT_TRUE(odd.next(refusal));
        EXPECT_NE(refusal.text.find("this machine runs '" ZEPHYRA_VERSION " '"), std::string::npos) << refusal.text;
    }
    Attacker named(port);
    ASSERT_TRUE(joins(named, net::ANY_PLAYERS, std::string(200, 'n')));
    EXPECT_TRUE(host.waitForErr("asks to join")) << host.err();
    host.kill();
    const std::string err = host.err();
    EXPECT_NE(err.find("it runs version '" ZEPHYRA_VERSION " ' (protocol"), std::string::npos) << err;
    for (const std::string& line : lines(host.errPath))
        EXPECT_LT(line.size(), 200u) << line;
    EXPECT_NE(err.find("'" + std::string(40, 'n') + "'..."), std::string::npos) << err;
}

// A machine that may not type at the pause may still let go of its keys there: player 2's fly key,
// held into the pause, is let go in it; then machine 3, which the host named, goes on with Tab.
TEST(NetAttack, AKeyLetGoInThePauseIsLetGo)
{
    // With prediction the key goes down in machine two's frames; the pause is a read either way.
    for (const bool inputs : {false, true}) {
        SCOPED_TRACE(inputs ? "with prediction" : "in lock-step");
        Scratch scratch;
        const uint16_t port = freePort();
        Runner host(scratch, "host",
                    {"--host", local(port), "--prediction", inputs ? std::to_string(net::DEFAULT_PREDICTION) : "0",
                     "--wait-for", "2", "--let-type", "three", "--tape",
                     scratch.file("host.tape", questions(3, 5) + "@50 down Tab\nup Tab\n@300 down Esc\npress E\n"),
                     "--record", scratch.file("host.rec")});
        Attacker two(port), three(port);
        ASSERT_TRUE(joins(two, 0x02, "two"));
        ASSERT_TRUE(joins(three, 0x04, "three"));
        bool held = false, letGo = false, goneOn = false;
        net::Message m;
        const auto start = Clock::now();
        while (!two.disconnected && !three.disconnected && Clock::now() - start < std::chrono::seconds(20)) {
            std::vector<uint8_t> keys2, keys3;
            if (two.next(m, 5)) {
                if (inputs && !held && two.hostFrame >= 10) {
                    two.keepUp();
                    two.sendFrames({{0xE0, 0x1C}});  // keypad Enter down
                    held = true;
                }
                if (inputs)
                    two.keepUp();
                const net::Delivery* d = m.type == net::Type::Deliver ? &m.deliveries.back() : nullptr;
                if (!inputs && d && !d->at.wait && d->at.game == 1 && d->at.index >= 10 && !held) {
                    keys2 = {0xE0, 0x1C};  // keypad Enter down
                    held = true;
                } else if (d && d->at.wait && d->at.game == 1 && held && !letGo) {
                    keys2 = {0xE0, 0x9C};  // and up in the pause
                    letGo = true;
                }
            }
            two.sendKeys(keys2);
            if (three.next(m, 5)) {
                if (inputs)
                    three.keepUp();
                if (m.type == net::Type::Deliver)
                    for (const net::Delivery& d : m.deliveries)
                        if (d.at.wait && d.at.game == 1 && !goneOn &&
                            std::find(d.bytes.begin(), d.bytes.end(), 0x9C) != d.bytes.end()) {  // the let-go came
                            keys3 = {0x0F, 0x8F};  // Tab: go on
                            goneOn = true;
                        }
            }
            three.sendKeys(keys3);
        }
        EXPECT_EQ(host.wait(), 0) << host.err();
        EXPECT_TRUE(letGo && goneOn);
        EXPECT_EQ(host.err().find(" left ("), std::string::npos) << "both were there to the end: " << host.err();
        // Esc counts in its frame in lock-step, the window and one later with prediction.
        const std::string esc = "@" + std::to_string(inputs ? 300 + net::DEFAULT_PREDICTION + 1 : 300) + " ";
        const std::string recording = readFile(scratch.file("host.rec"));
        ASSERT_NE(recording.find(esc), std::string::npos) << recording;
        EXPECT_LT(recording.find("byte e0 9c"), recording.find(esc)) << recording;
    }
}

// With prediction, a machine's frames come as Inputs: one that floods them, far beyond the host's
// and each as full of keys as a frame may be, leaves the host's memory as it was (the frames past
// reach are not kept) and has its keys held to its budget; the game goes on without it.
TEST(NetAttack, AnInputsFloodIsNotStoredAndKeptToTheBudget)
{
    Scratch scratch;
    const uint16_t port = freePort();
    // Freed memory is given back at once, so that the host's peak memory shows what it keeps.
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + ":quarantine_size_mb=1").c_str(), 1);
    Runner host(scratch, "host",
                {"--host", local(port), "--prediction", "8", "--wait-for", "1", "--tape",
                 scratch.file("host.tape", questions(2, 5) + "@300 down Esc\npress E\n")});
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    Attacker ahead(port);
    ASSERT_TRUE(joins(ahead, 0x02, "ahead"));
    uint8_t machine = 0;
    long before = 0;
    uint32_t next = 1;
    std::size_t sent = 0;
    net::Message m;
    const auto start = Clock::now();
    while (!ahead.disconnected && Clock::now() - start < std::chrono::seconds(20)) {
        if (ahead.next(m, 1)) {
            if (m.type == net::Type::Welcome)
                machine = m.machine;
            const bool inPlay = m.type == net::Type::Play ||
                                (m.type == net::Type::Deliver && !m.deliveries.back().at.wait);
            if (inPlay && before == 0)
                before = attacks::peakMiB(host.pid);
        }
        if (before == 0 || sent >= 6000 || machine == 0)
            continue;
        std::vector<uint8_t> taps;  // player 2's Enter tapped, as many times as a frame holds
        while (taps.size() + 2 <= net::MAX_FRAME_BYTES)
            taps.insert(taps.end(), {0x1C, 0x9C});
        for (; sent < 6000; ++sent) {  // 64 frames a message, on and on
            net::Message in;
            in.type = net::Type::Inputs;
            in.machine = machine;
            in.sequence = ahead.received;
            for (std::size_t i = 0; i < net::MAX_INPUT_FRAMES; ++i)
                in.deliveries.push_back({{false, 1, next++}, taps});
            ahead.send(in);
            if (sent % 100 == 0)
                ahead.serve(0);
        }
    }
    const long after = attacks::peakMiB(host.pid);
    EXPECT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_EQ(sent, 6000u);
    EXPECT_LT(after - before, 20) << "MiB more for " << next << " frames sent";
    EXPECT_NE(host.err().find("malformed"), std::string::npos) << host.err();
    EXPECT_NE(host.err().find("key byte(s) over its budget"), std::string::npos) << host.err();
}

}  // namespace attacks

// ------------------------------------------------------------------------------- with prediction

// Player p's fly, left and right keys by their tape names.
const char* const PILOT_KEYS[9][3] = {
    {}, {"E", "Q", "W"}, {"Enter", "KP0", "KPPeriod"}, {"RBracket", "P", "LBracket"}, {"U", "T", "Y"},
    {"KPMinus", "KP5", "KP9"}, {"X", "Extra", "Z"}, {"N", "V", "B"}, {"Slash", "Comma", "Period"},
};

// Player p rolls from frame `from`, takes off, turns now and then and fires, for `frames` frames.
std::string flight(int p, int from, int frames)
{
    const auto& k = PILOT_KEYS[p];
    auto at = [](int f) { return "@" + std::to_string(f) + " "; };
    std::string t = at(from) + "down " + k[0] + "\n" + at(from + 45) + "down " + k[2] + "\n" + at(from + 48) + "up " +
                    k[2] + "\n";
    for (int f = from + 70, n = 0; f < from + frames; f += 23, ++n) {
        const char* turn = k[n % 3 ? 1 : 2];
        t += at(f) + "down " + turn + "\n" + at(f + 3) + "up " + turn + "\n";
        t += at(f + 5) + "up " + k[0] + "\n" + at(f + 7) + "down " + k[0] + "\n";  // a shot
    }
    return t;
}

// The prediction figures a runner writes when it ends: corrections and the deepest one.
long corrections(const std::string& err)
{
    const std::size_t at = err.find("prediction: round trip ");
    if (at == std::string::npos)
        return -1;
    const std::size_t ms = err.find(" ms, ", at);
    return ms == std::string::npos ? -1 : std::stol(err.substr(ms + 5));
}

// How often the window was full, from the same figures ("..., 12 wait(s) for the window").
long windowWaits(const std::string& err)
{
    const std::size_t at = err.find(" wait(s) for the window");
    const std::size_t from = at == std::string::npos ? at : err.rfind(", ", at);
    return from == std::string::npos ? -1 : std::stol(err.substr(from + 2, at - from - 2));
}

// Two, then eight machines, each joined one through a relay of its own that delays (30 ms each way
// and up to 20 more, so that packets overtake each other) and loses packets (10%, 5%): every
// machine runs its own keys at once and predicts the others', and every confirmed trace is the
// host's, which its recording replays alone. The host pauses (Tab and Tab again) and ends the play
// with Esc; both wait for confirmation, so no machine leaves the play or pauses on a guess.
TEST(NetGame, WithPredictionEveryMachineConfirmsTheGameTheHostRecords)
{
    for (int machines : {2, 8}) {
        SCOPED_TRACE(std::to_string(machines) + " machines");
        Scratch scratch;
        const uint16_t port = freePort();
        const std::string hostTape = questions(machines, 10) + flight(1, 1, 380) +
                                     "@150 down Tab\nup Tab\npress Tab\n" + "@400 down Esc\npress E\n";
        Runner host(scratch, "host", hosting(scratch, port, machines - 1, hostTape, {"--prediction", "8"}));
        std::vector<std::unique_ptr<net_testing::Relay>> relays;
        std::vector<std::unique_ptr<Runner>> joiners;
        std::vector<std::string> names;
        for (int j = 2; j <= machines; ++j) {
            // (eight machines lose 5%: their links are busier, and ENet gives a link up after 4 s)
            net_testing::RelaySettings settings{port, machines > 2 ? 5 : 10, 30, 60000, static_cast<unsigned>(j)};
            settings.jitterMs = 20;
            relays.push_back(std::make_unique<net_testing::Relay>(settings));
            const std::string name = "j" + std::to_string(j);
            names.push_back(name);
            joiners.push_back(std::make_unique<Runner>(
                scratch, name, joining(scratch, name, relays.back()->port(), j, flight(j, 3 * j, 380))));
        }
        ASSERT_EQ(host.wait(60000), 0) << host.err();
        for (auto& j : joiners)
            EXPECT_EQ(j->wait(), 0) << j->err();
        expectOneGame(scratch, names);

        const auto frames = lines(scratch.file("host.json"));
        EXPECT_EQ(frames.size(), 409u) << "Esc at frame 400 counts 9 frames later, past the prediction window";
        for (int p = 2; p <= machines; ++p)
            EXPECT_TRUE(anyFrame(frames, p, "airborne", 1)) << "player " << p << " never took off";
        EXPECT_GT(corrections(host.err()), 0) << "the host never had to correct a prediction: " << host.err();
        for (auto& r : relays)
            EXPECT_GT(r->dropped(), 0);
        if (::testing::Test::HasFailure())
            break;  // the scratch folder keeps this iteration's traces
    }
}

// With prediction, a joined machine dies holding player 2's fly key: the host lets the key go in
// the frame after the last one it had from it, every other machine does the same, and all confirm
// on; the host and the machine left play the same game, which the recording replays alone. Told
// which machine left and when, the machine left goes on predicting: it waits for the window now
// and then, not at nearly every frame after the drop (as it does confirming by the host's frames).
TEST(NetGame, WithPredictionAMachineThatDiesIsDroppedAndTheOthersConfirmOn)
{
    Scratch scratch;
    const uint16_t port = freePort();
    const std::string hostTape = questions(3, 5) + "@1 down E\n@900 down Esc\npress E\n";
    Runner host(scratch, "host", hosting(scratch, port, 2, hostTape, {"--prediction", "8"}));
    Runner dying(scratch, "dying", joining(scratch, "j2", port, 2, "@5 down Enter\n"));
    Runner staying(scratch, "staying", joining(scratch, "j3", port, 3, flight(3, 9, 600)));
    ASSERT_TRUE(waitForLines(scratch.file("j2.json"), 100)) << dying.err();
    dying.kill();
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_EQ(staying.wait(), 0) << staying.err();
    EXPECT_NE(host.err().find("the keys it held are let go"), std::string::npos) << host.err();
    expectOneGame(scratch, {"j3"});
    const auto frames = lines(scratch.file("host.json"));
    EXPECT_EQ(frames.size(), 909u);
    EXPECT_EQ(testing_support::jsonNumber(testing_support::tracePlane(frames.back(), 2), "engineOn"), 0);
    EXPECT_TRUE(anyFrame(frames, 3, "airborne", 1));
    const auto died = lines(scratch.file("j2.json")).size();
    ASSERT_LT(died, 500u) << "machine 2 was killed late";
    EXPECT_LT(windowWaits(staying.err()), static_cast<long>(frames.size() - died) / 2) << staying.err();
}

// With an input delay a machine sends frames ahead of the one it runs, so past the play's end too:
// the keys let go when a play ends are those that its frames played hold. Player 2's fly key goes
// down in one of the last frames played and up in a frame past the end, so it is let go at the end;
// its left key goes down only in a frame past the end, so there is nothing of it to let go.
TEST(NetGame, WithPredictionTheKeysLetGoAtAPlaysEndAreThoseOfTheFramesPlayed)
{
    Scratch scratch;
    const uint16_t port = freePort();
    // Esc at frame 300 counts 9 frames later: the play's last frame is 309.
    Runner host(scratch, "host",
                hosting(scratch, port, 1,
                        questions(2, 5) + "@300 down Esc\npress A\n" + questions(2, 5) + "@2:50 down Esc\npress E\n",
                        {"--prediction", "8"}));
    // Four frames later: Enter down in frame 304 and up in 311, keypad 0 down in 312.
    std::vector<std::string> j = joining(scratch, "j", port, 2, "@300 down Enter\n@307 up Enter\n@308 down KP0\n");
    j.insert(j.end(), {"--input-delay", "4"});
    Runner joiner(scratch, "joiner", j);
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_EQ(joiner.wait(), 0) << joiner.err();
    expectOneGame(scratch, {"j"});
    // The read after the play (the again question) lets go of Enter; keypad 0 is never let go.
    const std::vector<std::string> recording = lines(scratch.file("host.rec"));
    const auto end = std::find(recording.begin(), recording.end(), "@309 byte 01");
    ASSERT_TRUE(end != recording.end() && end + 1 != recording.end()) << readFile(scratch.file("host.rec"));
    EXPECT_NE(end[1].find(" 9c"), std::string::npos) << end[1];
    for (const std::string& line : recording)
        EXPECT_EQ(line.find(" d2"), std::string::npos) << line;
    const auto frames = lines(scratch.file("host.json"));
    ASSERT_EQ(frames.size(), 309u + 59u);
    EXPECT_EQ(testing_support::jsonNumber(testing_support::tracePlane(frames[303], 2), "engineOn"), 1);
    EXPECT_EQ(testing_support::jsonNumber(testing_support::tracePlane(frames[309], 2), "engineOn"), 0);
}

// With prediction, a machine that goes in the play before it sent its first frame is dropped as
// any other: the host confirms on without it and ends (it waited for that machine's frames).
TEST(NetGame, WithPredictionAMachineGoneBeforeItsFirstFrameIsNotWaitedFor)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                hostingUnrecorded(scratch, port, 1, questions(2, 5) + "@1 down E\n@300 down Esc\npress E\n",
                                  {"--prediction", "8"}));
    {
        net_testing::Attacker silent(port);
        ASSERT_TRUE(joins(silent, 0x02, "silent"));
        ASSERT_TRUE(playsTheQuestions(silent)) << host.err();
        enet_peer_disconnect_now(silent.peer, 0);
        enet_host_flush(silent.host);
    }
    ASSERT_EQ(host.wait(60000), 0) << host.err();
    EXPECT_NE(host.err().find("machine 2 'silent'"), std::string::npos) << host.err();
    EXPECT_GT(lines(scratch.file("host.json")).size(), 300u);
}

// With prediction, a machine that answers but sends no frame of the play is dropped once the game
// has waited 5 s for its keys, and is told why before it is disconnected; the host plays on.
TEST(NetGame, WithPredictionAMachineWhoseKeysNeverComeIsToldWhyItIsDropped)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                hostingUnrecorded(scratch, port, 1, questions(2, 5) + "@300 down Esc\npress E\n",
                                  {"--prediction", "8"}));
    net_testing::Attacker mute(port);
    ASSERT_TRUE(joins(mute, 0x02, "mute"));
    ASSERT_TRUE(playsTheQuestions(mute)) << host.err();
    net::Message m;
    for (const auto start = Clock::now(); !mute.disconnected && Clock::now() - start < std::chrono::seconds(30);)
        mute.next(m, 50);
    EXPECT_TRUE(mute.disconnected);
    EXPECT_EQ(mute.bye.type, net::Type::Bye) << "the host did not say why it dropped the machine";
    EXPECT_EQ(mute.bye.farewell, net::Farewell::Dropped);
    EXPECT_EQ(mute.bye.text.rfind("the game waited for its keys too long", 0), 0u) << mute.bye.text;
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    EXPECT_NE(host.err().find("machine 2 'mute' (127.0.0.1"), std::string::npos) << host.err();
    EXPECT_NE(host.err().find("left (the game waited for its keys too long"), std::string::npos) << host.err();
    EXPECT_EQ(lines(scratch.file("host.json")).size(), 309u);
}

// With prediction, a machine that asks to join while the host plays alone comes in at the again
// question, replays that game, and plays the next one with prediction like the host.
TEST(NetGame, WithPredictionAMachineJoinsAtTheNextQuestion)
{
    Scratch scratch;
    const uint16_t port = freePort();
    const std::string hostTape = scratch.file("host.tape", questions(2, 1) + "@3000 down Esc\npress A\n" +
                                                               questions(2, 5) + flight(1, 1, 300) +
                                                               "@2:400 down Esc\npress E\n");
    Runner host(scratch, "host",
                {"--host", local(port), "--prediction", "8", "--tape", hostTape, "--trace", scratch.file("host.json"),
                 "--record", scratch.file("host.rec")});
    ASSERT_TRUE(waitForLines(scratch.file("host.json"), 20)) << host.err();
    std::string tape = flight(2, 10, 300);
    tape.replace(0, 1, "@2:");  // its first step names the second game
    Runner joiner(scratch, "joiner", joining(scratch, "j", port, 2, tape));
    ASSERT_EQ(host.wait(120000), 0) << host.err();  // 3400 frames: long on a loaded machine
    EXPECT_EQ(joiner.wait(), 0) << joiner.err();
    ASSERT_NE(joiner.err().find("joined the game"), std::string::npos) << "too late: " << joiner.err();
    expectOneGame(scratch, {"j"});
    std::vector<std::string> second;
    for (const std::string& f : lines(scratch.file("host.json")))
        if (testing_support::jsonNumber(f, "game") == 2)
            second.push_back(f);
    EXPECT_EQ(second.size(), 409u);
    EXPECT_TRUE(anyFrame(second, 2, "airborne", 1)) << "the joined machine's keys never came";
    EXPECT_NE(joiner.err().find("prediction: "), std::string::npos) << joiner.err();
}

// With prediction, a machine that sends its frames far ahead of the game (ten thousand at once)
// has them kept only as far as any machine of the game can be ahead (the first message past that
// is counted as malformed, the rest come after a gap), and the game goes on without it.
TEST(NetAttack, WithPredictionFramesFarAheadAreRefused)
{
    Scratch scratch;
    const uint16_t port = freePort();
    Runner host(scratch, "host",
                hostingUnrecorded(scratch, port, 1, questions(2, 5) + "@400 down Esc\npress E\n",
                                  {"--prediction", "8"}));
    net_testing::Attacker ahead(port);
    ASSERT_TRUE(joins(ahead, 0x02, "ahead"));
    net::Message m;
    bool play = false;
    for (const auto start = Clock::now(); !play && !ahead.disconnected && Clock::now() - start < std::chrono::seconds(10);)
        if (ahead.next(m, 10))
            play = m.type == net::Type::Play;
    ASSERT_TRUE(play) << "no play began";
    for (uint32_t first = 1; first < 10000; first += net::MAX_INPUT_FRAMES) {
        net::Message in;
        in.type = net::Type::Inputs;
        in.machine = 2;
        for (uint32_t f = first; f < first + net::MAX_INPUT_FRAMES; ++f)
            in.deliveries.push_back({{false, 1, f}, {}});
        ahead.send(in);
    }
    ahead.serve(100);
    ASSERT_EQ(host.wait(30000), 0) << host.err();
    const std::string err = host.err();
    EXPECT_NE(err.find("machine 2 'ahead'"), std::string::npos) << err;
    EXPECT_NE(err.find(" left ("), std::string::npos) << err;  // it waited, or gave up serving its link
    EXPECT_NE(err.find("1 malformed message(s)"), std::string::npos) << err;
    EXPECT_EQ(lines(scratch.file("host.json")).size(), 409u);
}
