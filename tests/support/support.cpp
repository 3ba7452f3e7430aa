// Helpers shared by the tests.
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "flow/program.h"
#include "pilot/pilot.h"
#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/services.h"
#include "world/world.h"

namespace testing_support {

// Gives the tests a clean state in their own process, and runs programs in a child process whose
// status, output and error text come back as values. A headless run writes its tape to a temporary
// file and goes through the general command runner; a traced run adds a trace file to that and
// returns its non-empty lines. The JSON helpers then pick values out of one such line by scanning
// the text, with no parsed tree in between. Separately, UDP ports are handed out so that test
// processes running side by side do not collide.
void resetAll()
{
    flow::resetProgram();
    gfx::resetDisplay();
    pilot::resetPilots();
}

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Input, output and errors go through files in a fresh temporary directory, so a large output
// cannot block the child on a full pipe. A setup failure before or at the fork throws; one in the
// child shows up as status 127.
RunResult runCommand(const Command& command)
{
    char dir[] = "/tmp/zephyra-run-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp failed");
    const std::string base = dir;
    const std::string inPath = base + "/in", outPath = base + "/out", errPath = base + "/err";
    {
        // The inner scope closes and flushes the input file before the child opens it.
        std::ofstream in(inPath, std::ios::binary);
        in << command.input;
    }
    std::vector<std::string> args = command.arguments;
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must stay alive and unchanged until
    // the exec. The array is built before the fork because allocating memory in the child is not
    // safe.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string cwd = command.directory.empty() ? std::string(ZEPHYRA_DATA_DIR) : command.directory;

    int pipeEnds[2] = {-1, -1};
    if (command.output == Output::BrokenPipe && pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only calls that are safe after fork, up to the exec.
        const int in = open(inPath.c_str(), O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0)
            _exit(127);
        switch (command.output) {
        case Output::File: {
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0)
                _exit(127);
            break;
        }
        case Output::Full: {
            // Every write to this device fails with "no space left", which imitates a full disk.
            const int out = open("/dev/full", O_WRONLY);
            if (out < 0 || dup2(out, 1) < 0)
                _exit(127);
            break;
        }
        case Output::Closed:
            close(1);
            break;
        case Output::BrokenPipe:
            close(pipeEnds[0]);
            if (dup2(pipeEnds[1], 1) < 0)
                _exit(127);
            // An ignored signal stays ignored across exec, so the program gets a write error it
            // can handle instead of being killed by the signal.
            signal(SIGPIPE, SIG_IGN);
            break;
        }
        // Descriptors inherited from the test process, and the originals of those duplicated
        // above, must not leak into the program.
        for (int fd = 3; fd < 64; ++fd)
            if (fd != 1)
                close(fd);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (command.output == Output::BrokenPipe) {
        close(pipeEnds[0]);  // nobody reads: the first write the program makes fails
        close(pipeEnds[1]);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    RunResult result;
    // A child killed by a signal reports 128 plus its number, as a shell does: signal 11 gives
    // 139.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // The output file exists only for `Output::File`; in the other modes reading the missing file
    // gives an empty string.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    rmdir(dir);
    return result;
}

RunResult runHeadless(const std::string& tape, const std::vector<std::string>& arguments,
                      const std::string& directory)
{
    char path[] = "/tmp/zephyra-tape-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    {
        std::ofstream t(path, std::ios::binary);
        t << tape;
    }
    Command command;
    // The caller's arguments follow the tape option, so they can add options but not replace the
    // program.
    command.arguments = {ZEPHYRA_HEADLESS_PATH, "--tape", path};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.directory = directory;
    RunResult result = runCommand(command);
    std::remove(path);
    return result;
}

}  // namespace testing_support

#include "platform/video.h"

namespace testing_support {

TracedRun runTraced(const std::string& tape, const std::vector<std::string>& arguments)
{
    char path[] = "/tmp/zephyra-trace-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    std::vector<std::string> args = {"--trace", path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    TracedRun result;
    result.run = runHeadless(tape, args);
    // The trace is read only after the run has returned, when the child has exited and the file is
    // complete.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.frames.push_back(line);
    std::remove(path);
    return result;
}

namespace {

// Index just past the matching close of the bracket at `open`.
std::size_t skipValue(const std::string& s, std::size_t at)
{
    if (at >= s.size())
        return s.size();
    if (s[at] == '"') {
        std::size_t i = at + 1;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string.
        while (i < s.size() && s[i] != '"')
            i += s[i] == '\\' ? 2 : 1;
        return i + 1;
    }
    if (s[at] == '{' || s[at] == '[') {
        int depth = 0;
        for (std::size_t i = at; i < s.size(); ++i) {
            // Strings are skipped whole, so brackets inside them do not change the depth. The
            // minus one makes up for the loop's own increment.
            if (s[i] == '"')
                i = skipValue(s, i) - 1;
            else if (s[i] == '{' || s[i] == '[')
                ++depth;
            else if ((s[i] == '}' || s[i] == ']') && --depth == 0)
                return i + 1;
        }
        return s.size();
    }
    std::size_t i = at;
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']')
        ++i;
    return i;
}

// Position of the value of top-level `key` in the object text, or npos.
std::size_t findValue(const std::string& object, const std::string& key)
{
    std::size_t i = object.find('{');
    if (i == std::string::npos)
        return i;
    ++i;
    while (i < object.size()) {
        while (i < object.size() && (object[i] == ' ' || object[i] == ','))
            ++i;
        if (i >= object.size() || object[i] != '"')
            return std::string::npos;
        const std::size_t keyEnd = skipValue(object, i);
        // `keyEnd` is just past the closing quote, so both quotes are taken off: for {"game":1}, i
        // is 1 and keyEnd is 7, which leaves the 4 characters of game.
        const std::string name = object.substr(i + 1, keyEnd - i - 2);
        i = keyEnd;
        while (i < object.size() && (object[i] == ' ' || object[i] == ':'))
            ++i;
        if (name == key)
            return i;
        // Skipping the whole value keeps the search at the top level; an equal key inside a nested
        // object is never matched.
        i = skipValue(object, i);
    }
    return std::string::npos;
}

}  // namespace

// Booleans become 1 or 0, and a string of exactly one character becomes its character code, so "A"
// gives 65. A missing key throws.
double jsonNumber(const std::string& object, const std::string& key)
{
    const std::size_t at = findValue(object, key);
    if (at == std::string::npos)
        throw std::runtime_error("no field " + key + " in " + object.substr(0, 80));
    const std::string value = object.substr(at, skipValue(object, at) - at);
    if (value == "true")
        return 1;
    if (value == "false")
        return 0;
    if (value.size() == 3 && value[0] == '"')
        return static_cast<unsigned char>(value[1]);
    return std::stod(value);
}

// Counts from zero and returns the element's raw text, so an object can be passed on to
// `jsonNumber` and a string keeps its quotes. A missing array or too large an index throws.
std::string jsonElement(const std::string& object, const std::string& key, int index)
{
    std::size_t at = findValue(object, key);
    if (at == std::string::npos || object[at] != '[')
        throw std::runtime_error("no array " + key);
    ++at;
    for (int k = 0;; ++k) {
        while (at < object.size() && (object[at] == ' ' || object[at] == ','))
            ++at;
        if (at >= object.size() || object[at] == ']')
            throw std::runtime_error("array " + key + " too short");
        const std::size_t end = skipValue(object, at);
        if (k == index)
            return object.substr(at, end - at);
        at = end;
    }
}

std::string tracePlane(const std::string& frame, int p)
{
    // Planes are numbered from 1 by the caller, but array elements from 0.
    return jsonElement(frame, "planes", p - 1);
}

// Returns the first line that matches both numbers, or an empty string when none does.
std::string traceFrame(const std::vector<std::string>& frames, int game, int frame)
{
    for (const std::string& line : frames)
        if (jsonNumber(line, "game") == game && jsonNumber(line, "frame") == frame)
            return line;
    return {};
}

std::string textRow(int row)
{
    std::string text;
    // Only the low byte of a text cell is the character; the high byte holds its attributes and is
    // masked off.
    for (int column = 0; column < platform::TEXT_COLUMNS; ++column)
        text += static_cast<char>(platform::textMemory[row * platform::TEXT_COLUMNS + column] & 0xFF);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

namespace {

bool udpPortFree(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The port is tested by binding it on the loopback address alone, and released again at once
    // for the game to take.
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return free;
}

// Takes the port for this process: a lock on a file of the port's own, which every test program
// (of any build tree, any user) asks for first and which goes when the process does. Two tests
// that look at once in the same block thus never both get the port before either game binds it.
bool reservePort(uint16_t port)
{
    static const std::string folder = [] {
        const std::string f = "/tmp/zephyra-test-ports";
        // The umask can strip bits from the mode given to mkdir, so the creator sets it again with
        // chmod.
        if (mkdir(f.c_str(), 01777) == 0)
            chmod(f.c_str(), 01777);  // whoever comes first: the others share it
        return f;
    }();
    const std::string path = folder + "/" + std::to_string(port);
    // With the umask cleared, the lock file is writable for other users too, who open it for
    // reading and writing.
    const mode_t mask = umask(0);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    umask(mask);
    if (fd < 0)
        return true;  // no folder to lock in: the bind below is the only look, as before
    // The lock belongs to this one opening of the file, so a second request for the port is
    // refused even within the same process.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    return true;  // held, on purpose, until the process ends
}

}  // namespace

uint16_t gamePort()
{
    // 20000 to 29399: below the ephemeral range (32768 on) and the game's own port (29470); twenty
    // ports a process before it looks in the next block.
    constexpr unsigned FIRST = 20000, COUNT = 9400, BLOCK = 20;
    // Process 12345 gives 12345 % 470 = 125, times 20 = 2500, so its first try is port 22500.
    // Being static, `next` moves on with each call.
    static unsigned next = static_cast<unsigned>(getpid()) % (COUNT / BLOCK) * BLOCK;
    for (unsigned tries = 0; tries < COUNT; ++tries) {
        const auto port = static_cast<uint16_t>(FIRST + next++ % COUNT);
        // The lock comes before the bind test, so no other process that holds to the locks is
        // testing the same port meanwhile. A port that is locked but in use is passed over.
        if (reservePort(port) && udpPortFree(port))
            return port;
    }
    throw std::runtime_error("no free UDP port on 127.0.0.1");
}

}  // namespace testing_support
