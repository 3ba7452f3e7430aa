// The game's screens as the window host follows them. The results begin with the play's end mark
// (the play's world is then as it ended); the again question begins with its first prompt line,
// and a refused key's repeated prompt keeps it.
#include "platform/sdl/screens.h"

#include "platform/sdl/score.h"
#include "platform/video.h"

namespace sdlhost {

namespace {

constexpr const char* AGAIN_PROMPT = "<- (A)gain or (E)nough ->";

Screen screen = Screen::Questions;
Clock::time_point since{};
std::string line;

void enter(Screen s)
{
    if (screen == s)
        return;
    screen = s;
    since = Clock::now();
}

}  // namespace

Screen currentScreen()
{
    return screen;
}

Clock::time_point screenSince()
{
    return since;
}

const std::string& consoleLine()
{
    return line;
}

void screensConsoleCharacter(char c)
{
    if (c != '\n') {
        line += c;
        if (screen == Screen::Again && line.size() == 1 && c != AGAIN_PROMPT[0])
            enter(Screen::Questions);  // again: the next game's first question
        return;
    }
    if (line == AGAIN_PROMPT)
        enter(Screen::Again);
    line.clear();
}

void screensPlayStarted()
{
    enter(Screen::Play);
}

void screensPlayEnded()
{
    scorePlayEnded();
    enter(Screen::Questions);  // the results, on their way to the again question
}

void screensAtDelay()
{
    if (screen == Screen::Pause)
        enter(Screen::Play);
}

void screensAtWait()
{
    if (platform::videoMode != platform::MODE_GRAPHICS)
        return;
    if (screen == Screen::Play)
        enter(Screen::Pause);
    else if (screen == Screen::Questions)
        enter(Screen::Title);
}

void screensFinal()
{
    enter(Screen::Final);
}

void resetScreens()
{
    screen = Screen::Questions;
    since = Clock::now();
    line.clear();
}

}  // namespace sdlhost
