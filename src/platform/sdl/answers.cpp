// The setup answers given on the command line, typed as a player would type them.
#include "platform/sdl/answers.h"

#include <string>
#include <vector>

#include "platform/sdl/options.h"
#include "platform/sdl/sdlhost.h"
#include "platform/tape.h"
#include "world/world.h"

namespace sdlhost::answers {

namespace {

std::string line;       // the console's line so far, since its last line end
bool answered = false;  // the answer to the question on that line was typed

}  // namespace

void consoleCharacter(char c)
{
    answered = false;
    if (c == '\n')
        line.clear();
    else
        line += c;
}

// A question is known by its whole line, so an answer is typed only right after it: anything the
// player typed first has been echoed after it and leaves the question to the keyboard.
bool atWait()
{
    const std::string players = "Number of players (2 to " + std::to_string(world::MAX_PLAYERS) + ")-> ";
    const std::string clouds = "Number of clouds (0 to " + std::to_string(world::MAX_CLOUDS) + ")-> ";
    const std::string* answer = line == players                ? &options.players
                                : line == clouds               ? &options.clouds
                                : line == "Delay (0..?)-> "    ? &options.delay
                                                               : nullptr;
    if (answered || !answer || answer->empty())
        return false;
    std::vector<platform::TapeStep> steps;
    std::string error;
    if (!platform::parseTape("line " + *answer + "\n", steps, error) || steps.size() != 1)
        return false;
    answered = true;
    offer(steps[0].bytes.data(), static_cast<int>(steps[0].bytes.size()));
    return true;
}

}  // namespace sdlhost::answers
