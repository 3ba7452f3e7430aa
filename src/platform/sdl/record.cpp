// Recording a window run: every delivered byte at its pump point as a tape, the per-frame trace,
// and for tests the picture of chosen frames.
#include "platform/sdl/record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/cmdline.h"
#include "platform/tape.h"
#include "platform/trace.h"
#include "platform/video.h"

namespace sdlhost::record {

namespace {

struct Output {
    std::FILE* file = nullptr;
    std::string path;
    const char* what = "";  // "recording" or "trace", for the messages
};

Output tape, trace;

// ZEPHYRA_WINDOW_SHOTS="G:F:FILE.ppm,...": the screen as the game drew it after frame F of game G,
// before any scaling, as a binary PPM (the colours those of the runner's --shot).
struct Shot {
    int game = 0;
    long frame = 0;
    std::string path;
};
std::vector<Shot> shots;
int game = 0;             // plays started
long frames = 0;          // ended in the current play
bool inPump = false;
platform::Delivery pending;
platform::PumpPoint previous;  // of the last line written

// A file that fails stops its own output only: the game goes on, and the player hears why.
void fail(Output& out, int error)
{
    std::fprintf(stderr, "zephyra: cannot write the %s %s: %s; the %s stops here, the game goes on\n", out.what,
                 platform::cmdline::shown(out.path).c_str(), std::strerror(error ? error : EIO), out.what);
    std::fclose(out.file);
    out.file = nullptr;
}

void flush(Output& out)
{
    if (out.file && std::fflush(out.file) != 0)
        fail(out, errno);
}

void open(Output& out, const std::string& path, const char* what)
{
    out.path = path;
    out.what = what;
    out.file = nullptr;
    if (path.empty())
        return;
    out.file = std::fopen(path.c_str(), "w");
    if (!out.file) {
        const int error = errno;
        std::fprintf(stderr, "zephyra: cannot create the %s %s: %s; the game goes on without it\n", what,
                     platform::cmdline::shown(path).c_str(), std::strerror(error));
    }
}

void writeLine(const std::string& line, bool flushNow)
{
    if (!tape.file)
        return;
    errno = 0;
    if (std::fputs(line.c_str(), tape.file) == EOF || std::ferror(tape.file)) {
        fail(tape, errno);
        return;
    }
    if (flushNow)
        flush(tape);
}

std::string nowUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[64] = "an unknown date";
    if (gmtime_r(&now, &parts))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

void readShots()
{
    shots.clear();
    const char* text = std::getenv("ZEPHYRA_WINDOW_SHOTS");
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        Shot shot;
        int used = 0;
        if (std::sscanf(item.c_str(), "%d:%ld:%n", &shot.game, &shot.frame, &used) == 2 && used > 0 &&
            static_cast<std::size_t>(used) < item.size()) {
            shot.path = item.substr(static_cast<std::size_t>(used));
            shots.push_back(shot);
        } else {
            std::fprintf(stderr, "zephyra: ZEPHYRA_WINDOW_SHOTS: %s is no GAME:FRAME:FILE\n",
                         platform::cmdline::quote(item).c_str());
        }
    }
}

void takeShot(const std::string& path)
{
    static platform::ScreenPicture picture;
    platform::renderScreen(picture, false);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool good = f != nullptr;
    if (f) {
        std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
        for (int i = 0; i < picture.width * picture.height; ++i)
            std::fwrite(picture.palette[picture.pixels[static_cast<std::size_t>(i)]].data(), 1, 3, f);
        good = std::fclose(f) == 0;
    }
    if (!good)
        std::fprintf(stderr, "zephyra: cannot write the picture %s\n", platform::cmdline::shown(path).c_str());
}

}  // namespace

void start(const std::string& tapePath, const std::string& tracePath)
{
    game = 0;
    frames = 0;
    inPump = false;
    previous = {};
    open(tape, tapePath, "recording");
    open(trace, tracePath, "trace");
    readShots();
    writeLine(platform::tapeHeader("zephyra", nowUtc()), true);  // a full disk shows now, not later
}

void finish()
{
    leavePump();
    for (Output* out : {&tape, &trace}) {
        if (!out->file)
            continue;
        flush(*out);
        if (out->file && std::fclose(out->file) != 0) {
            const int error = errno;
            std::fprintf(stderr, "zephyra: cannot write the %s %s: %s\n", out->what,
                         platform::cmdline::shown(out->path).c_str(), std::strerror(error));
        }
        out->file = nullptr;
    }
}

// Whatever was written before a blocking read goes to the disk: a game that ended (also by itself,
// with no key at its results) is on the tape and in the trace while the program waits.
void enterPump(Pump pump)
{
    if (pump == Pump::Wait) {
        flush(tape);
        flush(trace);
    }
    inPump = true;
    pending.at = {game, pump == Pump::Delay ? frames + 1 : -1};
    pending.bytes.clear();
}

// A blocking read's line is flushed at once: the game's end and every pause are blocking reads.
void leavePump()
{
    if (!inPump)
        return;
    inPump = false;
    if (pending.bytes.empty())
        return;
    writeLine(platform::tapeLine(pending, previous), pending.at.frame < 0);
    previous = pending.at;
}

// The window hands bytes over only at pump points; bytes anywhere else have no place in a tape,
// and the tape would no longer replay the run: say so once instead of recording a different game.
void delivered(const uint8_t* bytes, int count)
{
    if (!tape.file)
        return;
    if (inPump) {
        pending.bytes.insert(pending.bytes.end(), bytes, bytes + count);
        return;
    }
    static bool told = false;
    if (!told)
        std::fprintf(stderr, "zephyra: keys reached the game outside a pump point; the recording %s will not "
                             "replay this run exactly\n", platform::cmdline::shown(tape.path).c_str());
    told = true;
}

void playStarted()
{
    ++game;
    frames = 0;
    flush(tape);
    flush(trace);
}

void frameEnded()
{
    ++frames;
    if (trace.file && !platform::writeTraceLine(trace.file, game, frames))
        fail(trace, errno);
    for (const Shot& shot : shots)
        if (shot.game == game && shot.frame == frames)
            takeShot(shot.path);
}

int playsStarted()
{
    return game;
}

long framesEnded()
{
    return frames;
}

}  // namespace sdlhost::record
