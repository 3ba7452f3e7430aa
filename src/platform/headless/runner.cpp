// The headless host: the tape's key events delivered at the pump points, a virtual clock, the
// console on standard output, and the per-frame trace and screenshots.
#include <png.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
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
#include "platform/tape.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "pilot/pilot.h"

namespace headless {

namespace {

constexpr int TAPE_STOP = 90;
constexpr int USAGE_ERROR = 2;

struct Runner {
    Options options;
    std::vector<platform::TapeStep> steps;
    std::size_t next = 0;
    int game = 0;
    long framesEnded = 0;     // in the current game
    bool inPlay = false;
    long idleFrames = 0;      // frames of play ended since a step was last delivered, with no frame step pending
    unsigned long long clock = 0;
    std::FILE* trace = nullptr;
};

Runner runner;

[[noreturn]] void stop(int status, const std::string& why)
{
    platform::output::flush();
    std::fprintf(stderr, "zephyra-headless: %s\n", why.c_str());
    throw platform::ProgramExit{status, false};
}

void deliver(const platform::TapeStep& step)
{
    runner.idleFrames = 0;
    for (uint8_t b : step.bytes)
        platform::keyboardByte(b);
}

std::string traceFault()
{
    return "cannot write the trace " + platform::cmdline::shown(runner.options.tracePath) + ": " +
           std::strerror(errno);
}

// A trace that cannot be written ends the run: what would follow could not be compared.
void writeTraceLine()
{
    if (!platform::writeTraceLine(runner.trace, runner.game, runner.framesEnded)) {
        const std::string why = traceFault();
        std::fclose(runner.trace);
        runner.trace = nullptr;
        stop(USAGE_ERROR, why);
    }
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
    runner.next = 0;
    runner.game = 0;
    runner.framesEnded = 0;
    runner.inPlay = false;
    runner.idleFrames = 0;
    runner.clock = 0;
    return platform::parseTape(text, runner.steps, error);
}

void setOptions(const Options& options)
{
    runner.options = options;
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
        exitStatus = TAPE_STOP;
        return false;
    }
    return true;
}

int runProgram()
{
    int status = 0;
    if (!startNetwork(runner.options, status))
        return status;
    if (!runner.options.tracePath.empty()) {
        runner.trace = std::fopen(runner.options.tracePath.c_str(), "w");
        if (!runner.trace) {
            std::fprintf(stderr, "zephyra-headless: cannot create the trace %s: %s\n",
                         platform::cmdline::shown(runner.options.tracePath).c_str(), std::strerror(errno));
            return finishNetwork(USAGE_ERROR);
        }
    }
    flow::resetProgram();
    platform::output::resetOutput();

    try {
        flow::programMain();
    } catch (const platform::ProgramExit& e) {
        status = e.status;
    }
    status = finishNetwork(status);
    // Every fault of an output is told, whatever the status; it sets the status only where the
    // game's own was 0, so that a run-time error or a stopped tape keeps its number.
    auto fault = [&status](const std::string& why) {
        std::fprintf(stderr, "zephyra-headless: %s\n", why.c_str());
        if (status == 0)
            status = USAGE_ERROR;
    };
    std::string error;
    if (!platform::output::finish(error))
        fault(error);
    // A shot whose frame never came is no failure of the game, but it must not go unnoticed.
    for (const Shot& shot : runner.options.shots)
        if (!shot.taken)
            std::fprintf(stderr, "zephyra-headless: frame %d of game %d was never played; %s was not written\n",
                         shot.frame, shot.game, platform::cmdline::shown(shot.path).c_str());
    if (runner.trace) {
        errno = 0;
        const bool failed = std::ferror(runner.trace) != 0;
        if (std::fclose(runner.trace) != 0 || failed)
            fault(traceFault());
        runner.trace = nullptr;
    }
    if (!runner.options.finalShotPath.empty()) {
        if (!writeScreenshot(runner.options.finalShotPath, error))
            fault(error);
    }
    return status;
}

}  // namespace headless

namespace platform::host {

using headless::runner;

// Frame steps wait at the head of the tape until their frame of the current game (or of the game
// they name) has come.
void pumpDelay(uint16_t ms)
{
    if (headless::syncRunningAgain()) {
        headless::syncDeliverAgain();
        return;
    }
    runner.clock += ms;
    if (headless::networked()) {
        std::vector<uint8_t> own;
        const long frame = runner.framesEnded + 1;
        while (headless::networkLive() && runner.next < runner.steps.size() &&
               platform::frameStepDue(runner.steps[runner.next], runner.game, frame)) {
            const auto& bytes = runner.steps[runner.next++].bytes;
            own.insert(own.end(), bytes.begin(), bytes.end());
            runner.idleFrames = 0;
        }
        // The host's computer pilots fly through its stream, for every machine.
        if (runner.inPlay && !headless::networkJoiner())
            pilot::frameBytes(own);
        headless::networkFrame(own, ms);
        return;
    }
    if (!runner.inPlay)
        return;
    const long frame = runner.framesEnded + 1;
    const bool sync = headless::syncTesting();
    if (sync)
        headless::syncPumpPoint(frame);
    static platform::Delivery delivered;
    delivered = {{runner.game, frame}, {}};
    while (runner.next < runner.steps.size() && platform::frameStepDue(runner.steps[runner.next], runner.game, frame)) {
        const auto& bytes = runner.steps[runner.next].bytes;
        if (sync)
            headless::syncDelivered(frame, bytes);
        delivered.bytes.insert(delivered.bytes.end(), bytes.begin(), bytes.end());
        headless::deliver(runner.steps[runner.next++]);
    }
    // The computer pilots press their keys after the tape's: they see the world as the last frame left it.
    const std::size_t fromTape = delivered.bytes.size();
    pilot::frameBytes(delivered.bytes);
    const std::vector<uint8_t> pilotBytes(delivered.bytes.begin() + static_cast<long>(fromTape), delivered.bytes.end());
    if (sync)
        headless::syncDelivered(frame, pilotBytes);
    for (uint8_t b : pilotBytes)
        platform::keyboardByte(b);
    headless::recordAlone(delivered);
}

// One wait step each time the program blocks with an empty keyboard buffer.
void pumpWait()
{
    if (headless::syncTesting() && runner.inPlay)
        headless::syncPaused(runner.game, runner.framesEnded + 1);
    if (headless::networked()) {
        std::vector<uint8_t> own;
        if (headless::networkLive() && runner.next < runner.steps.size() && runner.steps[runner.next].frame < 0)
            own = runner.steps[runner.next++].bytes;
        // A joiner always gets the host's bytes; a host may get keys from the other machines.
        if (headless::networkWait(own) || !own.empty())
            return;
    } else if (runner.next < runner.steps.size() && runner.steps[runner.next].frame < 0) {
        headless::recordAlone({{runner.game, -1}, runner.steps[runner.next].bytes});
        headless::deliver(runner.steps[runner.next++]);
        return;
    }
    if (runner.next >= runner.steps.size())
        headless::stop(headless::TAPE_STOP, "the tape is used up and the program waits for a key");
    const platform::TapeStep& step = runner.steps[runner.next];
    headless::stop(headless::TAPE_STOP, "the program waits for a key, but the next step (tape line " +
                                            std::to_string(step.line) + ") is for frame " +
                                            std::to_string(step.frame) +
                                            (step.game ? " of game " + std::to_string(step.game) : ""));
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
    net::playStarted();
    pilot::playStarted();
    ++runner.game;
    runner.framesEnded = 0;
    runner.inPlay = true;
    headless::syncPlayStarted();
}

void frameEnded()
{
    if (headless::syncRunningAgain())
        return;
    net::frameEnded();
    ++runner.framesEnded;
    if (runner.trace)
        headless::writeTraceLine();
    for (headless::Shot& shot : runner.options.shots) {
        if (shot.game != runner.game || shot.frame != runner.framesEnded)
            continue;
        shot.taken = true;
        std::string error;
        if (!headless::writeScreenshot(shot.path, error))
            headless::stop(headless::USAGE_ERROR, error);
    }
    if (headless::syncTesting())
        headless::syncFrameEnded(runner.game, runner.framesEnded);
    // A tape used up during play, or one whose next step waits for the program to block (which a
    // play that never pauses never does), would let the game run on for ever: --max-frames ends it.
    const bool usedUp = runner.next >= runner.steps.size();
    const bool laterGame = !usedUp && runner.steps[runner.next].game > runner.game;
    if (runner.inPlay && !headless::networkJoiner() && (usedUp || runner.steps[runner.next].frame < 0 || laterGame) &&
        ++runner.idleFrames >= runner.options.maxFrames)
        headless::stop(headless::TAPE_STOP,
                       std::string(usedUp      ? "the tape is used up"
                                   : laterGame ? "the next step is for a later game"
                                               : "the next step waits for the program to block") +
                           " and " + std::to_string(runner.options.maxFrames) + " more frames have run (--max-frames)");
}

}  // namespace platform::host
