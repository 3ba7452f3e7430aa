// The recorder: a tape line for each delivery, in the runner's syntax, and the trace's lines.
#include "stream/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cmdline.h"
#include "platform/net/session.h"
#include "platform/tape.h"
#include "platform/trace.h"

namespace stream::recorder {

namespace {

// One output file and its fate. A null file means nothing is written (not opened, failed or
// closed); failed and error outlast the file, so that close() can still report them.
struct Output {
    std::FILE* file = nullptr;
    std::string path;
    const char* what = "";  // "recording" or "trace", for the messages
    Policy policy;
    bool failed = false;
    int error = 0;
};

Output tape, trace;
// Moves only with lines handed to write(), so a skipped empty delivery leaves it alone; each new
// tape starts it afresh.
PumpPoint previous;  // of the last line written

std::string reason(int error)
{
    return std::strerror(error ? error : EIO);
}

// A file that fails stops its own output only; under reportAtOnce the player hears why now.
void fail(Output& out, int error)
{
    // The file must be open here, as it is closed below. The error comes by value, so nothing
    // called in between can change it.
    out.failed = true;
    out.error = error ? error : EIO;
    if (out.policy.reportAtOnce)
        std::fprintf(stderr, "%s: cannot write the %s %s: %s; the %s stops here, the game goes on\n",
                     out.policy.program.c_str(), out.what, platform::cmdline::shown(out.path).c_str(),
                     reason(error).c_str(), out.what);
    std::fclose(out.file);
    out.file = nullptr;
}

void flushOne(Output& out)
{
    if (out.file && std::fflush(out.file) != 0)
        fail(out, errno);
}

bool open(Output& out, const std::string& path, const char* what, const Policy& policy, std::string& error)
{
    // Forgets the old state without closing its file, so an earlier output has to be finished
    // first.
    out = Output();
    out.path = path;
    out.what = what;
    out.policy = policy;
    if (path.empty())
        return true;
    out.file = std::fopen(path.c_str(), "wb");
    // This does not set failed: the caller hears of it from the return value alone, and a later
    // close() counts as good.
    if (!out.file) {
        error = std::string("cannot create the ") + what + " " + platform::cmdline::shown(path) + ": " +
                std::strerror(errno);
        return false;
    }
    return true;
}

void write(const std::string& line, bool flushNow)
{
    if (!tape.file)
        return;
    // Cleared so that an old errno is not blamed; if the write fails and sets none, fail() records
    // EIO.
    errno = 0;
    if (std::fputs(line.c_str(), tape.file) == EOF || std::ferror(tape.file)) {
        fail(tape, errno);
        return;
    }
    if (flushNow || tape.policy.flushEveryLine)
        flushOne(tape);
}

std::string nowUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[64] = "an unknown date";
    // If the conversion fails, the text keeps its starting value.
    if (gmtime_r(&now, &parts))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

}  // namespace

bool openTape(const std::string& path, const Policy& policy, std::string& error)
{
    previous = {};
    if (!open(tape, path, "recording", policy, error))
        return false;
    // A header that cannot be written still returns true; recording() is then false and
    // finishTape() gives the reason.
    write(platform::tapeHeader(policy.program, nowUtc()), true);  // a full disk shows now, not later
    return true;
}

bool openTrace(const std::string& path, const Policy& policy, std::string& error)
{
    return open(trace, path, "trace", policy, error);
}

bool recording()
{
    return tape.file != nullptr;
}

void delivered(const Delivery& delivery)
{
    if (!tape.file || delivery.bytes.empty())
        return;
    write(platform::tapeLine(delivery, previous), delivery.at.wait);
    previous = delivery.at;
}

// In a network game the lines are the session's, of the frames every machine plays: with
// prediction, those confirmed so far, in order.
bool networkLines()
{
    bool good = true;
    // The fputs stands before good, so one failed line does not keep the later ones from being
    // tried. With no trace open, any line makes the result false.
    for (const std::string& line : net::takeTraceLines())
        good = trace.file && std::fputs(line.c_str(), trace.file) >= 0 && good;
    return good && (!trace.file || !std::ferror(trace.file));
}

bool frameEnded(int game, long frame)
{
    if (net::role() != net::Role::Alone) {
        if (networkLines())
            return true;
    } else if (!trace.file || platform::writeTraceLine(trace.file, game, frame)) {
        return true;
    }
    // Not a fault: networkLines() also gives false when there are lines but no file.
    if (!trace.file)
        return true;
    fail(trace, errno);
    return false;
}

std::string traceFault()
{
    // Path and error are still there after fail() has closed the file.
    return "cannot write the trace " + platform::cmdline::shown(trace.path) + ": " + reason(trace.error);
}

void flush()
{
    flushOne(tape);
    flushOne(trace);
}

namespace {

bool close(Output& out, std::string& error)
{
    if (out.file) {
        flushOne(out);
        // Tested again because a failed flush has already closed the file and set it to null.
        if (out.file) {
            errno = 0;
            // Asked before fclose, after which the stream may not be touched.
            const bool bad = std::ferror(out.file) != 0;
            if (std::fclose(out.file) != 0 || bad) {
                out.failed = true;
                out.error = errno ? errno : EIO;
                if (out.policy.reportAtOnce)
                    std::fprintf(stderr, "%s: cannot write the %s %s: %s\n", out.policy.program.c_str(), out.what,
                                 platform::cmdline::shown(out.path).c_str(), reason(out.error).c_str());
            }
            out.file = nullptr;
        }
    }
    const bool good = !out.failed || out.path.empty();
    if (!good)
        error = std::string("cannot write the ") + out.what + " " + platform::cmdline::shown(out.path) + ": " +
                reason(out.error);
    // Cleared once reported, so a second call finds no file and no failure and returns true.
    out.failed = false;
    return good;
}

}  // namespace

bool finishTape(std::string& error)
{
    return close(tape, error);
}

bool finishTrace(std::string& error)
{
    // Has to come before close(), while the file can still take lines; a failure here is kept and
    // reported by close().
    if (net::role() != net::Role::Alone && trace.file && !networkLines())
        fail(trace, errno);  // what was confirmed last
    return close(trace, error);
}

}  // namespace stream::recorder
