// The window's options: each one entry of the table, with its help line and what it sets.
#include "platform/sdl/options.h"

#include <vector>

#include "platform/cmdline.h"

namespace sdlhost {

namespace {

namespace cmdline = platform::cmdline;

const cmdline::Program PROGRAM = {
    "zephyra", "[OPTION]...",
    "Zephyra, a plane duel for 2 to 8 players on one keyboard.\n"
    "Start it in the directory that holds the sprite files \"a\" to \"t\" (the installed zephyra\n"
    "does this for you). The game asks for the number of players, the number of clouds and the\n"
    "delay per frame in milliseconds.\n\n"
    "  Tab          pause, and Tab again to go on\n"
    "  Esc          end the game\n"
    "  Alt+Enter    fullscreen on or off (F11 too)\n\n"};

// One entry an option: {"--name", "VALUE" or nullptr, "help", [](Options&, value, error) {...}}.
// Numbers go through cmdline::numberValue, so every value is read the same strict way.
const std::vector<cmdline::Option<Options>> OPTIONS = {
};

}  // namespace

Options options;

bool parseOptions(int argc, char** argv, int& exitStatus)
{
    const cmdline::Parsed parsed = cmdline::parseCommandLine<Options>(PROGRAM, OPTIONS, argc, argv, options);
    exitStatus = parsed.status;
    return parsed.run;
}

}  // namespace sdlhost
