// zephyra: the game in a window. Opens the window, runs the game on the emulated PC, and keeps a
// run-time error report on the screen until the player has read it.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "flow/program.h"
#include "platform/dos.h"
#include "platform/sdl/sdlhost.h"
#include "platform/sdl/window.h"

namespace {

constexpr const char* USAGE = "usage: zephyra [--help | --version]";

void printHelp()
{
    std::printf("%s\n\n"
                "Zephyra, a plane duel for 2 to 8 players on one keyboard.\n"
                "Start it without arguments in the directory that holds the sprite files \"a\" to \"t\"\n"
                "(the installed zephyra does this for you). The game asks for the number of\n"
                "players, the number of clouds and the delay per frame in milliseconds.\n\n"
                "  Tab          pause, and Tab again to go on\n"
                "  Esc          end the game\n"
                "  Alt+Enter    fullscreen on or off (F11 too)\n\n"
                "  --help       show this text\n"
                "  --version    show the version\n",
                USAGE);
}

// The report is on the emulated screen and on standard error: keep it there until a key is
// pressed or the window is closed.
void showReportUntilKey()
{
    sdlhost::requestRefresh();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);  // keys typed before the error are not an answer
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, sdlhost::millisecondsToNextRefresh())) {
            if (event.type == SDL_QUIT)
                return;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
                return;
            if (event.type == SDL_KEYDOWN && !event.key.repeat)
                return;
            if (event.type == SDL_WINDOWEVENT)
                sdlhost::requestRefresh();
        }
        sdlhost::refreshIfDue();
    }
}

// Video on a real display. SDL's own order of drivers, without its invisible stand-ins (offscreen,
// dummy) that would leave the player with no window and no word, and without Wayland when there is
// nothing to find it by (its library would complain on stderr). SDL_VIDEODRIVER still decides.
bool initVideo(std::string& error)
{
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
    flow::resetProgram();
    sdlhost::startHost();
    try {
        flow::programMain();
    } catch (const platform::ProgramExit& exit) {
        sdlhost::stopHost();
        if (exit.runtimeError)
            showReportUntilKey();
        return exit.status;
    }
    return 0;  // programMain always ends by ProgramExit
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zephyra %s\n", ZEPHYRA_VERSION);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "%s\n", USAGE);
        return 2;
    }

    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    std::string error;
    if (!initVideo(error)) {
        std::fprintf(stderr, "zephyra: cannot open a window: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    if (!sdlhost::openWindow(error)) {
        std::fprintf(stderr, "zephyra: cannot open a window: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    SDL_StopTextInput();  // keys only: no input method between the keyboard and the game
    SDL_ShowCursor(SDL_DISABLE);

    int status = 1;
    try {
        status = runGame();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephyra: %s\n", e.what());
    }
    sdlhost::closeWindow();
    SDL_Quit();
    return status;
}
