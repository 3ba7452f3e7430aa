// The program's entry and the loop of games: start-up, the three setup questions, the title, the
// play, the results and the again question, and the shutdown.
#include "flow/program.h"

#include <array>
#include <string_view>

#include "flow/play.h"
#include "gfx/display.h"
#include "gfx/blit.h"
#include "gfx/screens.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/services.h"
#include "world/world.h"

namespace flow {

uint16_t keyChar = 0;
bool quitAfterResults = false;
std::string delayAnswer;

namespace {

constexpr std::array<std::string_view, 9> colourText = {
    "", " (white)", " (red)", " (blue)", " (green)", " (purple)", " (yellow)", " (cyan)", " (black)"};

constexpr std::string_view CREDIT_LINE = "Zephyra " ZEPHYRA_VERSION ": thanks for flying.";

// The first character of the typed line, the rest skipped; an empty line gives the line end.
char readFirstCharacter()
{
    const std::string line = platform::readLine(255);
    return line.empty() ? '\r' : line[0];
}

void writePlayer(int p)
{
    platform::writeText("Player ");
    platform::writeInteger(p, 1);
    platform::writeText(colourText[p]);
}

}  // namespace

uint16_t readKeyChar()
{
    return platform::readCharNoEcho();
}

// A refused answer asks again; a character that is no digit keeps the previous game's number.
void askPlayers()
{
    do {
        platform::writeText("Number of players (2 to ");
        platform::writeInteger(world::MAX_PLAYERS, 0);
        platform::writeText(")-> ");
        const char ch = readFirstCharacter();
        if (ch >= '1' && ch <= '9')
            world::numPlayers = static_cast<uint16_t>(ch - '0');
    } while (world::numPlayers > world::MAX_PLAYERS || world::numPlayers < 2);
}

void askClouds()
{
    do {
        platform::writeText("Number of clouds (0 to ");
        platform::writeInteger(world::MAX_CLOUDS, 0);
        platform::writeText(")-> ");
        const char ch = readFirstCharacter();
        if (ch >= '0' && ch <= '9')
            world::numClouds = static_cast<uint16_t>(ch - '0');
    } while (world::numClouds > world::MAX_CLOUDS);
}

// Text that is no number gives 0; the low 16 bits of the value are kept.
void askDelay()
{
    platform::writeText("Delay (0..?)-> ");
    delayAnswer = platform::readLine(255);
    const int32_t value = platform::textToInteger(delayAnswer);
    world::frameDelayMs = static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Called with text mode set and the game's keyboard handler still installed.
void showResults()
{
    int livesLeft = 0;
    for (int p = 1; p <= world::numPlayers; ++p) {
        livesLeft += world::planes[p].lives;
        if (world::planes[p].lives != 0) {
            writePlayer(p);
            platform::writeText(" is the winner.");
            platform::writeLineEnd();
        }
    }
    if (livesLeft == 0) {
        platform::writeText("It's a draw!!!");
        platform::writeLineEnd();
    }
    platform::writeLineEnd();

    input::afterGameKeyboardReset();
    quitAfterResults = false;

    for (int p = 1; p <= world::numPlayers; ++p) {
        writePlayer(p);
        platform::writeText(" killed ");
        platform::writeInteger(world::planes[p].kills, 0);
        platform::writeText(" plane(s).");
        platform::writeLineEnd();
    }
    platform::writeLineEnd();
}

// Keypad 4 and 6 type digits because Num Lock was switched on at start-up.
void askAgain()
{
    for (;;) {
        platform::writeText("<- (A)gain or (E)nough ->");
        platform::writeLineEnd();
        keyChar = readKeyChar();
        if (keyChar == '6' || keyChar == 'E' || keyChar == 'e') {
            quitAfterResults = true;
            return;
        }
        if (keyChar == '4' || keyChar == 'A' || keyChar == 'a')
            return;
    }
}

void programMain()
{
    input::setStartupKeyboardState();
    gfx::obtainBackBuffer();

    do {
        gfx::setTextMode();
        askPlayers();
        askClouds();
        askDelay();

        gfx::setGraphicsMode();
        gfx::showTitleScreen();
        platform::readLine(255);  // waits for Enter; what is typed before it has no effect

        input::installKeyboardHandler();
        gfx::loadSpriteBank();
        gfx::setGraphicsMode();
        gfx::preparePlayScreen();

        playGame();
        showResults();
        askAgain();
    } while (!quitAfterResults);

    gfx::releaseBackBuffer();
    platform::writeLineEnd();
    platform::writeText(CREDIT_LINE);
    platform::writeLineEnd();
    platform::exitProgram(0);
}

void resetFlow()
{
    keyChar = 0;
    quitAfterResults = false;
    delayAnswer.clear();
    eliminatedCount = 0;
}

void resetProgram()
{
    platform::resetMachine();
    world::resetWorld();
    input::resetKeyboard();
    resetFlow();
    gfx::resetSprites();
    gfx::resetPatches();
    gfx::resetText();
}

}  // namespace flow
