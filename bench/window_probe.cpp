// zephyra-window-probe: the X client tools/bench-window.sh times the window with.
//
//   zephyra-window-probe launch -- PROGRAM [ARG]...
//       starts PROGRAM and prints "pid=P window=W mapped_ms=M picture_ms=N": from the start to
//       the first map of a window of that process, and to the first pixel in it that is not black
//       (after 10 s without them it ends the program).
//   zephyra-window-probe latency WINDOW KEY X Y WIDTH HEIGHT
//       presses KEY (an X keysym name) through XTest and prints "latency_ms=N": from the press to
//       the first change of the window's pixels in that rectangle; then lets the key go.
//
// Uses $DISPLAY. Ends with status 1 and a line on standard error after 10 s without an answer.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double GIVE_UP_MS = 10000;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int fail(const char* what)
{
    std::fprintf(stderr, "zephyra-window-probe: %s\n", what);
    return 1;
}

long windowPid(Display* d, Window w)
{
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// The pixels of a rectangle of the window, or empty when it cannot be read (not mapped yet).
std::vector<unsigned long> pixels(Display* d, Window w, int x, int y, int width, int height)
{
    std::vector<unsigned long> out;
    XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            out.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

// The window's pixels read through shared memory (a copy inside the X server, so the probe looks
// often without loading the server with a socket's worth of pixels each time); nullptr without it.
struct ShmImage {
    XImage* image = nullptr;
    XShmSegmentInfo info{};
};
XImage* shmImage(Display* d, Window w, int width, int height, ShmImage& s)
{
    if (!XShmQueryExtension(d))
        return nullptr;
    if (s.image && (s.image->width != width || s.image->height != height)) {
        XShmDetach(d, &s.info);
        XDestroyImage(s.image);
        shmdt(s.info.shmaddr);
        s.image = nullptr;
    }
    if (!s.image) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        s.image = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &s.info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!s.image)
            return nullptr;
        s.info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s.image->bytes_per_line) * height, IPC_CREAT | 0600);
        s.info.shmaddr = s.image->data = static_cast<char*>(shmat(s.info.shmid, nullptr, 0));
        s.info.readOnly = False;
        XShmAttach(d, &s.info);
        XSync(d, False);
        shmctl(s.info.shmid, IPC_RMID, nullptr);
    }
    return XShmGetImage(d, w, s.image, 0, 0, AllPlanes) ? s.image : nullptr;
}

// Whether any pixel of the window is not black.
bool anyLit(Display* d, Window w, int width, int height)
{
    static ShmImage shared;
    XImage* image = shmImage(d, w, width, height, shared);
    const bool own = !image;
    if (own)
        image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                          ZPixmap);
    if (!image)
        return false;
    bool lit = false;
    for (int j = 0; j < height && !lit; ++j) {
        const char* row = image->data + static_cast<std::ptrdiff_t>(j) * image->bytes_per_line;
        if (image->bits_per_pixel == 32) {
            for (int i = 0; i < width && !lit; ++i) {
                uint32_t c;
                std::memcpy(&c, row + 4 * i, 4);
                lit = (c & 0xFFFFFF) != 0;
            }
        } else {
            for (int i = 0; i < width && !lit; ++i)
                lit = (XGetPixel(image, i, j) & 0xFFFFFF) != 0;
        }
    }
    if (own)
        XDestroyImage(image);
    return lit;
}

int launch(char** argv)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return fail("cannot open the display");
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        // The game's console goes nowhere: its standard output must not hold the caller's pipe.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    // A program that gives no picture in time is ended: the caller knows no process to end.
    auto giveUp = [pid](const char* what) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return fail(what);
    };
    Window window = 0;
    double mapped = 0;
    while (!window) {
        if (nowMs() - start > GIVE_UP_MS)
            return giveUp("no window was mapped");
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (!XPending(d))
            poll(&p, 1, 10);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && windowPid(d, e.xmap.window) == pid) {
                mapped = nowMs() - start;
                window = e.xmap.window;
            }
        }
    }
    for (;;) {
        const double t = nowMs() - start;
        if (t > GIVE_UP_MS)
            return giveUp("the window stayed black");
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, window, &a) && anyLit(d, window, a.width, a.height)) {
            std::printf("pid=%d window=%lu mapped_ms=%.1f picture_ms=%.1f\n", pid, window, mapped, t);
            return 0;
        }
        usleep(200);
    }
}

int latency(char** argv)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return fail("cannot open the display");
    const Window window = std::strtoul(argv[0], nullptr, 0);
    const KeySym sym = XStringToKeysym(argv[1]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code)
        return fail("no such key");
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    const std::vector<unsigned long> before = pixels(d, window, x, y, w, h);
    if (before.empty())
        return fail("cannot read the window");
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XSync(d, False);
    const double pressed = nowMs();
    int status = 1;
    while (nowMs() - pressed < GIVE_UP_MS) {
        if (pixels(d, window, x, y, w, h) != before) {
            std::printf("latency_ms=%.2f\n", nowMs() - pressed);
            status = 0;
            break;
        }
    }
    usleep(50000);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return status ? fail("the window did not change") : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "launch") == 0 && std::strcmp(argv[2], "--") == 0)
        return launch(argv + 3);
    if (argc == 8 && std::strcmp(argv[1], "latency") == 0)
        return latency(argv + 2);
    std::fprintf(stderr, "usage: zephyra-window-probe launch -- PROGRAM [ARG]...\n"
                         "       zephyra-window-probe latency WINDOW KEY X Y WIDTH HEIGHT\n");
    return 2;
}
