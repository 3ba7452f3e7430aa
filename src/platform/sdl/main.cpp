// zephyra: the game in a window. Opens the window, runs the game on the emulated PC, and keeps a
// run-time error report on the screen until the player has read it.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "flow/program.h"
#include "gfx/sprites.h"
#include "platform/datafolder.h"
#include "platform/dos.h"
#include "platform/output.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/ending.h"
#include "platform/sdl/keytest.h"
#include "platform/sdl/netplay.h"
#include "pilot/pilot.h"
#include "platform/sdl/options.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/record.h"
#include "platform/sdl/replay.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/tapturns.h"
#include "platform/sdl/testshots.h"
#include "platform/sdl/waitkey.h"
#include "platform/sdl/web.h"
#include "platform/sdl/window.h"

namespace {

constexpr int INTERNAL_ERROR = 70;  // a fault of the program itself: out of memory, a broken invariant

// Video on a real display. SDL's own order of drivers, without its invisible stand-ins (offscreen,
// dummy) that would leave the player with no window and no word, and without Wayland when there is
// nothing to find it by (its library would complain on stderr). SDL_VIDEODRIVER still decides.
bool initVideo(std::string& error)
{
    sdlhost::ignoreMessagesToGoneWindows();
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    // The game reads scan codes and never text: on X11, Xlib then opens no input method server and
    // reads no compose table (11 ms of the start for the UTF-8 locales' table). Keys are the same.
    setenv("XMODIFIERS", "@im=none", 1);
    setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
    if (std::getenv("SDL_VIDEODRIVER")) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0)
            return true;
        error = SDL_GetError();
        return false;
    }
    const bool waylandFindable = std::getenv("WAYLAND_DISPLAY") || std::getenv("XDG_RUNTIME_DIR");
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev" || (name == "wayland" && !waylandFindable))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        reasons += (reasons.empty() ? "" : "; ") + name + ": " + SDL_GetError();
    }
    error = "no display could be opened (check DISPLAY or WAYLAND_DISPLAY)";
    if (!reasons.empty())
        error += " [" + reasons + "]";
    return false;
}

int runGame()
{
    struct Finish {  // the recording is complete however the game ends
        ~Finish() { sdlhost::record::finish(); }
    } finish;
    sdlhost::overlayJoining(true);
    const int joined = sdlhost::netplay::waitToJoin();
    sdlhost::overlayJoining(false);
    if (joined)
        return joined < 0 ? 0 : joined;  // refused, or the window closed while it waited
    flow::resetProgram();
    sdlhost::startHost();
    try {
        flow::programMain();
    } catch (const platform::ProgramExit& exit) {
        sdlhost::netplay::finish(exit.status);
        sdlhost::stopHost();
        sdlhost::record::finish();
        if (exit.runtimeError)
            sdlhost::waitForKey();  // the report is on the screen and on standard error
        else if (sdlhost::replay::active())
            sdlhost::replay::programEnded();
        else if (flow::quitAfterResults)
            sdlhost::keepFinalScreen();  // after "(E)nough": the results stay to be read
        return exit.status;
    }
    return 0;  // programMain always ends by ProgramExit
}

// The window's whole life once the command line is read: the status of the game, or 1 when no
// window can be opened.
int runWindow()
{
    // A bad tape is told before any window opens; the recording's files are made before it too.
    std::string tapeError;
    if (const int status = sdlhost::replay::load(sdlhost::options.replayPath, sdlhost::options.replaySpeed, tapeError)) {
        std::fprintf(stderr, "zephyra: %s\n", tapeError.c_str());
        return status;
    }
    // A network game is hosted or joined before the window opens: a bad address needs no window.
    if (int status = 0; !sdlhost::netplay::start(status))
        return status;
    sdlhost::record::start(sdlhost::options.recordPath, sdlhost::options.tracePath);
    sdlhost::startTestShots();

    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    std::string error;
    if (!initVideo(error)) {
        std::fprintf(stderr, "zephyra: cannot open a window: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    sdlhost::WindowOptions window;
    window.scale = sdlhost::options.windowScale;
    window.fullscreen = sdlhost::options.fullscreen;
    window.wholeMultiples = sdlhost::options.integerScale;
    if (!sdlhost::openWindow(window, error)) {
        std::fprintf(stderr, "zephyra: cannot open a window: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    sdlhost::endWhenTheDisplayGoes([] {
        sdlhost::netplay::finish(1);
        sdlhost::record::finish();
        std::fflush(stdout);
    });
    SDL_StopTextInput();  // keys only: no input method between the keyboard and the game
    SDL_ShowCursor(SDL_DISABLE);
    sdlhost::setTapTurns(sdlhost::options.tapTurns);
    pilot::configure(sdlhost::options.pilots);
    sdlhost::setOverlayShown(!sdlhost::options.noOverlay);
    for (int pad = 1; pad <= sdlhost::MAX_PADS; ++pad)
        sdlhost::setPadPlayer(pad, sdlhost::options.padPlayers[static_cast<std::size_t>(pad)]);
    // The controllers' start (3 ms) comes after the first picture; they are announced as events.
    sdlhost::afterFirstPicture([] {
        if (const std::string problem = sdlhost::startPads(); !problem.empty())
            std::fprintf(stderr, "zephyra: %s\n", problem.c_str());
    });

    struct Closer {  // the window goes away however the game ends
        ~Closer()
        {
            sdlhost::stopPads();
            sdlhost::closeWindow();
            SDL_Quit();
        }
    } closer;
    return sdlhost::options.keyTest ? sdlhost::runKeyTest() : runGame();
}

// In the browser main's first call returned long ago, when the game first waited: the page learns
// of the end from here, and offers another game.
int ended(int status)
{
#ifdef __EMSCRIPTEN__
    sdlhost::webEnded(status);
#endif
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::output::guardStandardStreams();
    try {
        int status = 0;
        if (!sdlhost::parseOptions(argc, argv, status))
            return status;
        std::vector<std::string> sprites;
        for (int slot = 0; slot < gfx::SPRITE_SLOTS; ++slot)
            sprites.push_back(gfx::spriteFileName(slot));
        platform::chooseDataFolder("zephyra", sprites);
        return ended(runWindow());
    } catch (const std::bad_alloc&) {
        std::fputs("zephyra: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephyra: internal error: %s\n", e.what());
    } catch (...) {
        std::fputs("zephyra: internal error\n", stderr);
    }
    return ended(INTERNAL_ERROR);
}
