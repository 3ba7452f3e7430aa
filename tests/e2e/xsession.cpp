// Processes, the private X server, key events, window closing and screenshots for the window test.
#include "xsession.h"

#include <gtest/gtest.h>  // before Xlib, whose macros would spoil it

#include <X11/Xlib.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs programs as child processes with their output in files, and builds on that a private X
// server, the xdotool and import calls, and a few direct Xlib queries. A Process carries the state
// between calls: pid is positive until the child is reaped and -1 afterwards, so waiting or
// stopping twice does nothing. The tools go through runTool, which starts one, waits for it and
// returns what it printed. The X server comes first, since its display string is what the window,
// key and screenshot functions need.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Inherited entries whose name is in `extra` are left out first, because a name listed twice would
// leave it to the program which one counts. With DISPLAY=:0 inherited and {"DISPLAY", ":7"} given,
// only DISPLAY=:7 remains.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!extra.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        if (!value.empty())
            env.push_back(name + "=" + value);
    return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& directory,
            const std::map<std::string, std::string>& extra, const std::string& outPath,
            const std::string& errPath, int extraFd = -1)
{
    std::vector<std::string> args = argv, env = environmentWith(extra);
    std::vector<char*> argp, envp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Opened before the fork: the child only duplicates descriptors and runs the program.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child goes when the test goes, even when the test is killed by a time-out.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, no death signal will come any more; a changed
        // parent pid shows that, and the child leaves by itself.
        if (getppid() != parent)
            _exit(127);
        // A group of its own, which the test (in another group of the session) holds: a program a
        // test stops is then never in an orphaned group, which the kernel hangs up when any member
        // ends (the test's own group may be orphaned, depending on how the test run was started).
        setpgid(0, 0);
        // dup2 leaves close-on-exec off on the copy, so 0, 1 and 2 survive the exec while the
        // originals opened above close with it.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (extraFd >= 0)
            dup2(extraFd, 3);
        // The logs are open by now, so relative log paths count from the test's directory and not
        // from this one.
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(127);
        // execvpe returns only on failure, so a missing program shows up as exit status 127. PATH
        // is looked up in the test's own environment, not in envp.
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    return pid;
}

// Folds both ways of ending into one number, as a shell does: exit(3) gives 3, and a death by
// SIGKILL, signal 9, gives 137.
int decodeStatus(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

Process start(const std::vector<std::string>& argv, const std::string& directory,
              const std::map<std::string, std::string>& extraEnvironment, const std::string& logBase)
{
    Process p;
    p.outPath = logBase + ".out";
    p.errPath = logBase + ".err";
    p.pid = spawn(argv, directory, extraEnvironment, p.outPath, p.errPath);
    return p;
}

bool waitEnd(Process& process, double seconds)
{
    if (process.pid < 0)
        return true;
    const auto begin = Clock::now();
    for (;;) {
        int raw = 0;
        const pid_t r = waitpid(process.pid, &raw, WNOHANG);
        if (r == process.pid) {
            // waitpid reports a child's end just once, so the status is stored and the pid
            // dropped; a later kill then cannot hit another process that got the same number.
            process.status = decodeStatus(raw);
            process.pid = -1;
            return true;
        }
        if (r < 0) {
            process.pid = -1;
            return true;
        }
        // Checked after waitpid, so a limit of 0 still makes one full check, which is what
        // running() relies on.
        if (secondsSince(begin) >= seconds)
            return false;
        sleepSeconds(0.01);
    }
}

bool running(Process& process)
{
    return !waitEnd(process, 0);
}

void stop(Process& process)
{
    if (process.pid < 0)
        return;
    kill(process.pid, SIGKILL);
    waitEnd(process, 5);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens the file anew and reads from where the last call stopped. If it holds "ab\ncd", the call
// returns "ab", keeps "cd" in `partial` and sets offset to 5; after "ef\n" is appended the next
// one returns "cdef".
std::vector<std::string> FileLines::take()
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream s;
    if (in)
        s << in.rdbuf();
    const std::string more = s.str();
    offset += more.size();
    partial += more;
    std::vector<std::string> out;
    std::size_t begin = 0;
    for (std::size_t end; (end = partial.find('\n', begin)) != std::string::npos; begin = end + 1)
        out.push_back(partial.substr(begin, end - begin));
    partial.erase(0, begin);
    return out;
}

// take() consumes a whole batch at a time: lines that arrived together with the match but after it
// are dropped and can't be waited for later.
std::string waitForLine(FileLines& lines, const std::function<bool(const std::string&)>& ok, double seconds)
{
    const auto begin = Clock::now();
    for (;;) {
        for (const std::string& line : lines.take())
            if (ok(line))
                return line;
        if (secondsSince(begin) >= seconds)
            return "";
        sleepSeconds(0.02);
    }
}

std::string runTool(const std::vector<std::string>& argv, const std::string& display, int* status,
                    std::string* errors)
{
    static const std::string directory = makeTempDirectory();
    static int serial = 0;
    const std::string base = directory + "/tool" + std::to_string(++serial);
    Process p = start(argv, "", {{"DISPLAY", display}}, base);
    if (!waitEnd(p, 10)) {
        stop(p);
        // Overwrites the 137 that stop() leaves after its kill, so a tool that ran too long
        // reports -1.
        p.status = -1;
    }
    if (status)
        *status = p.status;
    std::string out = readFile(p.outPath);
    if (errors)
        *errors = readFile(p.errPath);
    unlink(p.outPath.c_str());
    unlink(p.errPath.c_str());
    return out;
}

bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

namespace {
std::string& tempBase()
{
    static std::string base;
    return base;
}
}  // namespace

std::string makeTempDirectory()
{
    std::string& base = tempBase();
    if (base.empty()) {
        char dir[] = "/tmp/zephyra-e2e-XXXXXX";
        if (mkdtemp(dir))
            base = dir;
    }
    static int serial = 0;
    const std::string dir = base + "/" + std::to_string(++serial);
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Has to come last: the folder's name is kept here and in runTool, so directories asked for
// afterwards would have no parent to be made in.
void removeTempDirectories()
{
    if (!tempBase().empty())
        std::filesystem::remove_all(tempBase());
}

namespace {
// Screenshots, logs, tapes and pictures stay in /tmp for a look when a test failed, and go when all
// of a test program's tests passed.
struct TempCleanup : ::testing::Environment {
    void TearDown() override
    {
        if (::testing::UnitTest::GetInstance()->Passed())
            removeTempDirectories();
    }
};
// Registered while statics are set up, before main runs the tests. GoogleTest owns the object and
// deletes it.
const auto* const tempCleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);
}  // namespace

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Xvfb picks a free display and reports it through a pipe: "7\n" arrives from its descriptor 3 and
// becomes display ":7".
bool startXServer(XServer& server, int width, int height, const std::string& logBase)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server.process.outPath = logBase + ".out";
    server.process.errPath = logBase + ".err";
    // -noreset: by default the server starts afresh whenever its last client leaves, and a program
    // connecting meanwhile is turned away.
    server.process.pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, "", {},
                               server.process.outPath, server.process.errPath, fds[1]);
    // With the test's own write end open, a server that dies early would not end the pipe, and the
    // loop would wait out its 15 s instead of reading end of file.
    close(fds[1]);
    // Xvfb writes its display number when it is ready for clients.
    std::string number;
    const auto begin = Clock::now();
    while (server.process.pid > 0 && secondsSince(begin) < 15) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
                break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty()) {
        stop(server.process);
        return false;
    }
    server.display = ":" + number;
    return true;
}

// SIGTERM first lets Xvfb remove its lock file and socket; it is killed only if still there after
// 5 s.
void stopXServer(XServer& server)
{
    // The check matters: kill with pid -1 signals every process the user may signal.
    if (server.process.pid > 0)
        kill(server.process.pid, SIGTERM);
    if (!waitEnd(server.process, 5))
        stop(server.process);
}

namespace {
// xdotool reads this as a regular expression: "Zephyra" and "Zephyra - paused" match, "Zephyra2"
// does not.
const char* const WINDOW_NAME = "^Zephyra( - .*)?$";  // the title says what the game is doing
}  // namespace

unsigned long waitForWindow(const std::string& display, pid_t pid, double seconds)
{
    const auto begin = Clock::now();
    while (secondsSince(begin) < seconds) {
        int status = 0;
        // By the program's pid too: the window of a program that just ended may linger a moment.
        const std::string out = runTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid),
                                         "--name", WINDOW_NAME},
                                        display, &status);
        if (status == 0 && !out.empty()) {
            const unsigned long id = std::strtoul(out.c_str(), nullptr, 10);
            runTool({"xdotool", "windowfocus", "--sync", std::to_string(id)}, display);
            return id;
        }
        sleepSeconds(0.05);
    }
    return 0;
}

bool windowExists(const std::string& display, unsigned long window)
{
    int status = 0;
    const std::string out = runTool({"xdotool", "search", "--name", WINDOW_NAME}, display, &status);
    return status == 0 && out.find(std::to_string(window)) != std::string::npos;
}

std::string windowTitle(const std::string& display, unsigned long window)
{
    std::string title = runTool({"xdotool", "getwindowname", std::to_string(window)}, display);
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

// Reads just the first two items, width and height, and lets the server say how many bytes follow
// instead of fetching the pixels.
int iconSize(const std::string& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int size = 0;
    // width, height, then width * height pixels, each a CARDINAL
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        count == 2 && format == 32) {
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        // `after` is in bytes: a 48 by 48 icon has 2304 pixels, so 9216 bytes remain, and 9216 * 8
        // / 32 is 2304.
        if (v[0] == v[1] && after * 8 / format >= v[0] * v[1])
            size = static_cast<int>(v[0]);
    }
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return size;
}

namespace {
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;  // a window that is gone already: nothing to close
}
}  // namespace

bool closeWindow(const std::string& display, unsigned long window)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    // Xlib's default handler ends the program on an error. The new one serves the whole process,
    // not just this connection, and stays set after the return.
    XSetErrorHandler(ignoreXError);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // A nonzero result means that Xlib could send the event, not that the program has acted on it,
    // so the caller still has to wait for the end.
    const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return sent != 0;
}

bool waitForWindowManager(const std::string& display, double seconds)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    // False creates the name if it is not there yet; True could give None before the window
    // manager is up, and that None would be kept through the loop.
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    bool running = false;
    for (const auto begin = Clock::now(); !running && secondsSince(begin) < seconds; sleepSeconds(0.05)) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        running = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format,
                                     &count, &after, &data) == Success &&
                  count == 1;
        if (data)
            XFree(data);
    }
    XCloseDisplay(x);
    return running;
}

bool openOtherWindow(const std::string& display, OtherWindow& other)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    const int screen = DefaultScreen(x);
    const Window w = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, 100, 100, 0, BlackPixel(x, screen),
                                         WhitePixel(x, screen));
    XStoreName(x, w, "elsewhere");
    XMapRaised(x, w);
    // xdotool is another client: the server must have created and mapped the window before it is
    // asked to focus it.
    XSync(x, False);
    // The connection is kept open because the server destroys a client's windows when that client
    // disconnects.
    other.display = x;
    other.window = w;
    focusWindow(display, w);
    return true;
}

void closeOtherWindow(OtherWindow& other)
{
    if (!other.display)
        return;
    auto* x = static_cast<Display*>(other.display);
    XDestroyWindow(x, other.window);
    XCloseDisplay(x);
    other = {};
}

void focusWindow(const std::string& display, unsigned long window)
{
    runTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}, display);
}

void keyDown(const std::string& display, const std::string& key)
{
    runTool({"xdotool", "keydown", key}, display);
}

void keyUp(const std::string& display, const std::string& key)
{
    runTool({"xdotool", "keyup", key}, display);
}

void quickTap(const std::string& display, const std::string& key)
{
    runTool({"xdotool", "keydown", "--delay", "0", key, "keyup", "--delay", "0", key}, display);
}

bool waitForOutput(const std::string& path, const std::string& text, double seconds)
{
    for (int tries = 0; tries < static_cast<int>(seconds / 0.05); ++tries) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        sleepSeconds(0.05);
    }
    return readFile(path).find(text) != std::string::npos;
}

// Counts tries, not time: 20 s makes 400, and since each also runs xdotool the wait can last
// longer.
bool waitForTitle(const std::string& display, unsigned long window, const std::string& text, double seconds)
{
    for (int tries = 0; tries < static_cast<int>(seconds / 0.05); ++tries) {
        if (windowTitle(display, window).find(text) != std::string::npos)
            return true;
        sleepSeconds(0.05);
    }
    return false;
}

void answerAgain(const std::string& display, const std::string& key)
{
    sleepSeconds(0.9);
    tapKey(display, key);
}

void closeFinalScreen(const std::string& display)
{
    sleepSeconds(0.9);
    tapKey(display, "space");
}

// One xdotool for the press, the hold and the release: with two, a loaded machine may start the
// second hundreds of milliseconds late, and a tap becomes a hold (a turn key repeats after 0.3 s).
void tapKey(const std::string& display, const std::string& key, double holdSeconds)
{
    runTool({"xdotool", "keydown", "--delay", "0", key, "sleep", std::to_string(holdSeconds), "keyup", "--delay", "0",
             key},
            display);
}

void typeText(const std::string& display, const std::string& text)
{
    if (!text.empty())
        runTool({"xdotool", "type", "--delay", "30", text}, display);
    tapKey(display, "Return", 0.03);
}

// Takes the middle of the cell. In a picture 960 wide with 320 columns, column 10 covers pixels 30
// to 32, and 21 * 960 / 640 gives 31. Multiplying first keeps integer division from rounding
// early. x and y must lie inside the screen, as at() checks no bounds.
Rgb Shot::screenPixel(int x, int y, int columns, int rows) const
{
    const int px = pictureX + static_cast<int>((2LL * x + 1) * pictureWidth / (2LL * columns));
    const int py = pictureY + static_cast<int>((2LL * y + 1) * pictureHeight / (2LL * rows));
    return at(px, py);
}

namespace {
// import waits for ever (until runTool's 10 s) on a window that is gone, so that is asked first.
bool windowAlive(const std::string& display, unsigned long window)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    // Asking about a window that is gone raises an X error, which would otherwise end the test
    // program.
    XSetErrorHandler(ignoreXError);
    XWindowAttributes attributes;
    const bool alive = XGetWindowAttributes(x, window, &attributes) != 0;
    XCloseDisplay(x);
    return alive;
}
}  // namespace

bool screenshot(const std::string& display, unsigned long window, const std::string& path, Shot& shot,
                std::string& error)
{
    if (!windowAlive(display, window)) {
        error = "the window is gone";
        return false;
    }
    int status = 0;
    runTool({"import", "-window", std::to_string(window), "png24:" + path}, display, &status, &error);
    if (status != 0) {
        error = "import failed with status " + std::to_string(status) + ": " + error;
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "unreadable PNG " + path;
        return false;
    }
    // libpng converts to three bytes a pixel, the layout of Rgb, so the vector serves directly as
    // the row buffer; stride 0 below means rows without padding.
    image.format = PNG_FORMAT_RGB;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.pixels.assign(static_cast<size_t>(shot.width) * shot.height, Rgb{});
    if (!png_image_finish_read(&image, nullptr, shot.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "unreadable PNG " + path;
        return false;
    }
    // The picture is the largest 4:3 rectangle centred in the window.
    if (shot.width * 3 > shot.height * 4) {
        // A 1000 by 600 window: 3000 > 2400, so the picture is 800 by 600 with 100 pixels left on
        // either side.
        shot.pictureHeight = shot.height;
        shot.pictureWidth = shot.height * 4 / 3;
    } else {
        // A 600 by 600 window: 1800 is not above 2400, so the picture is 600 by 450 with 75 pixels
        // above and below.
        shot.pictureWidth = shot.width;
        shot.pictureHeight = shot.width * 3 / 4;
    }
    shot.pictureX = (shot.width - shot.pictureWidth) / 2;
    shot.pictureY = (shot.height - shot.pictureHeight) / 2;
    return true;
}

std::pair<int, int> differingRows(const Shot& a, const Shot& b, int rows, int from)
{
    std::pair<int, int> span{-1, -1};
    for (int y = a.pictureY + a.pictureHeight * from / rows; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x)
            if (!(a.at(x, y) == b.at(x, y))) {
                // The max keeps a picture of height 0 from dividing by zero.
                const int row = (y - a.pictureY) * rows / std::max(1, a.pictureHeight);
                span.first = span.first < 0 ? row : std::min(span.first, row);
                span.second = std::max(span.second, row);
            }
    return span;
}

}  // namespace e2e
