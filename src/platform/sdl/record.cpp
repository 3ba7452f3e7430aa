// Recording a window run: every delivered byte at its pump point as a tape, and the per-frame trace.
#include "platform/sdl/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/tape.h"
#include "platform/trace.h"

namespace sdlhost::record {

namespace {

struct Output {
    std::FILE* file = nullptr;
    std::string path;
    const char* what = "";  // "recording" or "trace", for the messages
};

Output tape, trace;
int game = 0;             // plays started
long frames = 0;          // ended in the current play
bool inPump = false;
platform::Delivery pending;
platform::PumpPoint previous;  // of the last line written

// A file that fails stops its own output only: the game goes on, and the player hears why.
void fail(Output& out, int error)
{
    std::fprintf(stderr, "zephyra: cannot write the %s %s: %s; the %s stops here, the game goes on\n", out.what,
                 out.path.c_str(), std::strerror(error ? error : EIO), out.what);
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
    if (!out.file)
        std::fprintf(stderr, "zephyra: cannot create the %s %s: %s; the game goes on without it\n", what,
                     path.c_str(), std::strerror(errno));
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

}  // namespace

void start(const std::string& tapePath, const std::string& tracePath)
{
    game = 0;
    frames = 0;
    inPump = false;
    previous = {};
    open(tape, tapePath, "recording");
    open(trace, tracePath, "trace");
    writeLine(platform::tapeHeader("zephyra", nowUtc()), true);  // a full disk shows now, not later
}

void finish()
{
    leavePump();
    for (Output* out : {&tape, &trace}) {
        if (!out->file)
            continue;
        flush(*out);
        if (out->file && std::fclose(out->file) != 0)
            std::fprintf(stderr, "zephyra: cannot write the %s %s: %s\n", out->what, out->path.c_str(),
                         std::strerror(errno));
        out->file = nullptr;
    }
}

void enterPump(Pump pump)
{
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

// The window hands bytes over only at pump points.
void delivered(const uint8_t* bytes, int count)
{
    if (tape.file && inPump)
        pending.bytes.insert(pending.bytes.end(), bytes, bytes + count);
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
