// Helpers of the window test: processes, a private X server, the X tools that press keys and take
// screenshots, and the screenshot as a picture of the game's screen.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace e2e {

// A child process with its standard output and error in files.
struct Process {
    pid_t pid = -1;
    int status = -1;  // exit status once ended; 128 + signal when killed by one
    std::string outPath, errPath;
};

// Starts `argv` in `directory` with the environment plus `extraEnvironment` (an empty value
// removes the variable). Standard input is /dev/null.
Process start(const std::vector<std::string>& argv, const std::string& directory,
              const std::map<std::string, std::string>& extraEnvironment, const std::string& logBase);
// Waits up to `seconds` for the process to end; true if it did (status set).
bool waitEnd(Process& process, double seconds);
bool running(Process& process);
void stop(Process& process);  // kills it if it still runs
std::string readFile(const std::string& path);

// The lines a running program appends to a file (its trace, standard output or error), read as
// they come: each call hands the whole lines written since the last one.
struct FileLines {
    explicit FileLines(std::string file) : path(std::move(file)) {}
    std::string path;
    std::size_t offset = 0;
    std::string partial;  // the start of a line not yet ended
    std::vector<std::string> take();
};
// Reads `lines` until one satisfies `ok` and returns it; empty when none did within `seconds`.
std::string waitForLine(FileLines& lines, const std::function<bool(const std::string&)>& ok, double seconds);

// Runs a tool to its end (at most 10 s) and returns its standard output; status in `status`, what
// it said on standard error in `errors`.
std::string runTool(const std::vector<std::string>& argv, const std::string& display, int* status = nullptr,
                    std::string* errors = nullptr);

bool haveProgram(const std::string& name);  // on PATH
std::string makeTempDirectory();  // a new one under this run's own folder in /tmp
void removeTempDirectories();     // that folder, with every screenshot and log in it
void sleepSeconds(double seconds);
// Waits until the file (a program's standard output or error) holds `text`; false after `seconds`.
bool waitForOutput(const std::string& path, const std::string& text, double seconds = 20);
// Waits until the window's title holds `text`; false after `seconds`.
bool waitForTitle(const std::string& display, unsigned long window, const std::string& text, double seconds = 20);

// A private Xvfb on a display number it picks itself.
struct XServer {
    Process process;
    std::string display;  // ":N"
};
bool startXServer(XServer& server, int width, int height, const std::string& logBase);
void stopXServer(XServer& server);

// The window called "Zephyra" of process `pid` on that display, waited for by polling and given
// the keyboard focus; 0 when none appeared.
unsigned long waitForWindow(const std::string& display, pid_t pid, double seconds);
bool windowExists(const std::string& display, unsigned long window);
std::string windowTitle(const std::string& display, unsigned long window);
// The width of the window's square icon, 0 when it has none.
int iconSize(const std::string& display, unsigned long window);
// Asks the window to close, as a window manager's close button does.
bool closeWindow(const std::string& display, unsigned long window);

// Waits until a window manager runs on the display (it has put up its check window); false after
// `seconds`.
bool waitForWindowManager(const std::string& display, double seconds = 20);

// Another window on the display, given the keyboard focus while it is open (as when the player
// clicks elsewhere).
struct OtherWindow {
    void* display = nullptr;
    unsigned long window = 0;
};
bool openOtherWindow(const std::string& display, OtherWindow& other);
void closeOtherWindow(OtherWindow& other);
// Gives `window` the keyboard focus and waits until the server says so.
void focusWindow(const std::string& display, unsigned long window);

// Real key events through the X server (xdotool, to the focused window).
void keyDown(const std::string& display, const std::string& key);
void keyUp(const std::string& display, const std::string& key);
void tapKey(const std::string& display, const std::string& key, double holdSeconds = 0.08);
// Press and release sent together, well under a millisecond apart: inside one frame's delay.
void quickTap(const std::string& display, const std::string& key);
void typeText(const std::string& display, const std::string& text);  // then Enter
// The again question takes a fresh press only 0.75 s after the results: waits that out (counted
// from now, the results just seen), then taps `key`.
void answerAgain(const std::string& display, const std::string& key);
// After "(E)nough" the window keeps the final screen until a key, pressed after the same grace.
void closeFinalScreen(const std::string& display);

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A screenshot of the window, and the 4:3 picture in it.
struct Shot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The pixel of the emulated screen (columns x of `columns`, rows y of `rows`) at its centre.
    Rgb screenPixel(int x, int y, int columns, int rows) const;
};
// Where two screenshots of a window differ, in rows of its 4:3 picture counted 0 to `rows` - 1,
// from row `from` on (a text screen's cursor blinks in its first row): {first, last}; {-1, -1} when
// they are the same there.
std::pair<int, int> differingRows(const Shot& a, const Shot& b, int rows, int from = 0);
// Returns false, with the reason in `error`, when no picture could be taken.
bool screenshot(const std::string& display, unsigned long window, const std::string& path, Shot& shot,
                std::string& error);

}  // namespace e2e
