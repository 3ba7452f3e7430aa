// The window's title by the game's state: "Zephyra" at the questions, the title screen and the
// results, a pause notice while the pause waits, and the players and the delay during play; in a
// network game, who plays on which machine too.
#include "platform/sdl/title.h"

#include <cstdint>
#include <string>

#include "platform/sdl/netplay.h"
#include "platform/sdl/window.h"
#include "platform/video.h"
#include "world/world.h"

namespace sdlhost {

namespace {

bool inPlay = false;  // from the play's start to the text screen of its results
std::string playTitle = "Zephyra";
bool playTitleShown = false;  // the window shows playTitle now (a network game's note may change)

}  // namespace

void titlePlayStarted()
{
    inPlay = true;
    // The answers are read, never written: the delay is waited as an unsigned count.
    playTitle = "Zephyra - " + std::to_string(world::numPlayers) + " players, delay " +
                std::to_string(static_cast<uint16_t>(world::frameDelayMs)) + " ms";
    setTitle(playTitle + netplay::titleNote());
    playTitleShown = true;
}

// Every frame's delay: at a delay of 0 that is thousands of times a second, so outside a network
// game the title is built only when the pause has changed it.
void titleAtDelay()
{
    if (!inPlay || (playTitleShown && !netplay::active()))
        return;
    setTitle(playTitle + netplay::titleNote());
    playTitleShown = true;
}

// The pause waits with the play's picture on the screen; the results come in text mode.
void titleAtWait()
{
    if (inPlay && platform::videoMode == platform::MODE_TEXT)
        inPlay = false;
    setTitle((inPlay ? "Zephyra - paused (Tab: go on, Esc: end)" : "Zephyra") + netplay::titleNote());
    playTitleShown = false;
}

void resetTitle()
{
    inPlay = false;
    playTitle = "Zephyra";
    playTitleShown = false;
}

}  // namespace sdlhost
