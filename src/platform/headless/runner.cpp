// The headless host: the tape's key events delivered at the pump points, a virtual clock, the
// console on standard output, and the per-frame trace and screenshots.
#include <png.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "flow/program.h"
#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "platform/cmdline.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/net/session.h"
#include "platform/output.h"
#include "platform/services.h"
#include "platform/video.h"
#include "pilot/pilot.h"
#include "stream/recorder.h"
#include "stream/stream.h"
#include "stream/tapeplayer.h"

namespace headless {

namespace {

constexpr int USAGE_ERROR = 2;

struct Runner {
    Options options;
    unsigned long long clock = 0;
};

Runner runner;

[[noreturn]] void stop(int status, const std::string& why)
{
    platform::output::flush();
    std::fprintf(stderr, "zephyra-headless: %s\n", why.c_str());
    throw platform::ProgramExit{status, false};
}

void stopIf(const stream::Outcome& o)
{
    if (o.kind == stream::Outcome::Kind::Stop)
        stop(o.status, o.why);
}

const stream::recorder::Policy policy{"zephyra-headless", false, true};

// ZEPHYRA_FPS set: each play's frames and its frames per second in real time on standard error
// (a network game's frames take real time; tools/net-attacks.sh reads it).
std::chrono::steady_clock::time_point playBegan{};

void sayFrameRate()
{
    if (!std::getenv("ZEPHYRA_FPS"))
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - playBegan).count();
    const long frames = stream::clock().frames;
    platform::output::flush();
    std::fprintf(stderr, "zephyra-headless: play %d: %ld frames in %.2f s, %.1f frames per second\n",
                 stream::clock().plays, frames, seconds, seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
}

// Alone, the runner's tape decides every pump point, even with no tape loaded (it is used up).
bool aloneOnTape()
{
    if (networked())
        return false;
    stream::setDecider(stream::Decider::Tape);
    return true;
}

// libpng's errors become the message of the shot; its warnings are not the player's concern.
[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

}  // namespace

// An 8-bit indexed PNG of the screen as it shows now, with the palette as it shows it.
bool writeScreenshot(const std::string& path, std::string& error)
{
    static platform::ScreenPicture picture;
    platform::renderScreen(picture, false);

    const std::string shown = platform::cmdline::shown(path);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + shown + ": " + std::strerror(errno);
        return false;
    }
    static std::string pngMessage;
    pngMessage = "out of memory";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngMessage, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        const int fault = errno;
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "cannot write " + shown + ": " + (fault ? std::strerror(fault) : pngMessage.c_str());
        return false;
    }
    errno = 0;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int row = 0; row < picture.height; ++row)
        png_write_row(png, picture.pixels.data() + static_cast<std::size_t>(row) * picture.width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        error = "cannot write " + shown + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool loadTape(const std::string& text, std::string& error)
{
    runner.clock = 0;
    stream::reset();
    stream::setDecider(stream::Decider::Tape);
    stream::tape::setRules(runner.options.maxFrames, false, " (--max-frames)");
    return stream::tape::load(text, error);
}

void setOptions(const Options& options)
{
    runner.options = options;
    stream::tape::setRules(options.maxFrames, false, " (--max-frames)");
    setSyncTest(options.syncTest);
    pilot::configure(options.pilots);
}

unsigned long long virtualMilliseconds()
{
    return runner.clock;
}

bool loadTapeFile(const std::string& path, int& exitStatus)
{
    std::string text, error;
    if (!platform::readTapeFile(path, text, error)) {
        std::fprintf(stderr, "zephyra-headless: %s\n", error.c_str());
        exitStatus = USAGE_ERROR;
        return false;
    }
    if (!loadTape(text, error)) {
        std::fprintf(stderr, "zephyra-headless: %s\n", error.c_str());
        exitStatus = stream::tape::TAPE_STOP;
        return false;
    }
    return true;
}

int runProgram()
{
    int status = 0;
    if (!startNetwork(runner.options, status))
        return status;
    std::string error;
    if (!stream::recorder::openTrace(runner.options.tracePath, policy, error)) {
        std::fprintf(stderr, "zephyra-headless: %s\n", error.c_str());
        return finishNetwork(USAGE_ERROR);
    }
    flow::resetProgram();
    platform::output::resetOutput();

    try {
        flow::programMain();
    } catch (const platform::ProgramExit& e) {
        status = e.status;
    }
    stream::leave();
    status = finishNetwork(status);
    // Every fault of an output is told, whatever the status; it sets the status only where the
    // game's own was 0, so that a run-time error or a stopped tape keeps its number.
    auto fault = [&status](const std::string& why) {
        std::fprintf(stderr, "zephyra-headless: %s\n", why.c_str());
        if (status == 0)
            status = USAGE_ERROR;
    };
    if (!platform::output::finish(error))
        fault(error);
    // A shot whose frame never came is no failure of the game, but it must not go unnoticed.
    for (const Shot& shot : runner.options.shots)
        if (!shot.taken)
            std::fprintf(stderr, "zephyra-headless: frame %d of game %d was never played; %s was not written\n",
                         shot.frame, shot.game, platform::cmdline::shown(shot.path).c_str());
    if (!stream::recorder::finishTrace(error))
        fault(error);
    if (!runner.options.finalShotPath.empty()) {
        if (!writeScreenshot(runner.options.finalShotPath, error))
            fault(error);
    }
    return status;
}

}  // namespace headless

namespace platform::host {

using headless::runner;

// Alone, the tape decides each pump point and the computer pilots fly along with it; in a network
// game the tape and the pilots are this machine's sources of keys.
void pumpDelay(uint16_t ms)
{
    if (net::rerunning()) {  // a frame run again for a correction: its bytes, and nothing else
        stream::deliverAgain(net::rerunBytes());
        return;
    }
    if (headless::syncRunningAgain()) {
        headless::syncDeliverAgain();
        return;
    }
    runner.clock += ms;
    const stream::PumpScope pump;
    const bool alone = headless::aloneOnTape();
    const bool sync = alone && headless::syncTesting() && stream::clock().plays > 0;
    if (sync)
        headless::syncPumpPoint(stream::delayPoint().index);
    headless::stopIf(stream::openDelay());
    if (alone) {
        if (stream::clock().plays == 0)
            return;
        // The computer pilots press their keys after the tape's: they see the world as the last frame left it.
        stream::Bytes pilots;
        pilot::frameBytes(pilots);
        stream::offer(pilots, stream::Source::Computer);
        if (sync)
            headless::syncDelivered(stream::delayPoint().index, stream::delivered());
        return;
    }
    stream::Bytes own = stream::tape::takeDueFrameSteps(headless::networkLive());
    // The host's computer pilots fly through its stream, for every machine.
    if (stream::clock().plays > 0 && !headless::networkJoiner())
        pilot::frameBytes(own);
    headless::networkFrame(own, ms);
}

// One wait step each time the program blocks with an empty keyboard buffer.
void pumpWait()
{
    if (headless::syncTesting() && stream::clock().plays > 0)
        headless::syncPaused(stream::clock().plays, stream::delayPoint().index);
    const stream::PumpScope pump;
    stream::openRead();
    if (headless::aloneOnTape())
        return headless::stopIf(stream::closeRead(0));
    const stream::Bytes own = stream::tape::takeWaitStep(headless::networkLive());
    // A joiner always gets the host's bytes; a host may get keys from the other machines.
    if (headless::networkWait(own) || !own.empty())
        return;
    headless::stopIf(stream::tape::readFault());
}

void consoleCharacter(char c)
{
    platform::output::put(c);
    const std::string refused = pilot::consoleCharacter(c);
    if (!refused.empty()) {
        platform::output::flush();
        std::fprintf(stderr, "zephyra-headless: %s\n", refused.c_str());
    }
}

void keepResponsive() {}

void playStarted()
{
    headless::playBegan = std::chrono::steady_clock::now();
    stream::playStarted();
    net::playStarted();
    pilot::playStarted();
    headless::syncPlayStarted();
}

void frameEnded()
{
    if (net::rerunning()) {
        net::frameEnded();
        return;
    }
    if (headless::syncRunningAgain())
        return;
    stream::frameEnded();
    net::frameEnded();
    if (net::settlePlayEnd(-1) == net::Pump::Ended)  // the play's last frames are not the host's
        throw platform::ProgramExit{net::endStatus(), false};
    const stream::Clock& clock = stream::clock();
    const stream::Outcome idle = stream::tape::frameEnded(!headless::networkJoiner());
    const bool hostStops = idle.kind == stream::Outcome::Kind::Stop && headless::networked() && !headless::networkJoiner();
    if (hostStops)
        net::settleFramesRun(-1);  // with prediction: the frames run so far are confirmed first
    // A trace that cannot be written ends the run: what would follow could not be compared.
    if (!stream::recorder::frameEnded(clock.plays, clock.frames))
        headless::stop(headless::USAGE_ERROR, stream::recorder::traceFault());
    for (headless::Shot& shot : runner.options.shots) {
        if (shot.game != clock.plays || shot.frame != clock.frames)
            continue;
        shot.taken = true;
        std::string error;
        if (!headless::writeScreenshot(shot.path, error))
            headless::stop(headless::USAGE_ERROR, error);
    }
    if (headless::syncTesting())
        headless::syncFrameEnded(clock.plays, clock.frames);
    // A host stopped for too many idle frames counts them from its own tape's last step, which its
    // recording of everybody's keys cannot tell: the recording ends with Esc in the frame it
    // stopped, so that it replays to the same last frame (and stops as used up at the results).
    if (hostStops && stream::recorder::recording())
        stream::recorder::delivered({{false, clock.plays, clock.frames}, {0x01}});
    headless::stopIf(idle);
}

void playEnded()
{
    stream::playEnded();
    headless::sayFrameRate();
}

}  // namespace platform::host
