// The window's title by the game's state: "Zephyra" at the questions, the title screen and the
// results, a pause notice while the pause waits, and the players and the delay during play; in a
// network game, who plays on which machine too.
#include "platform/sdl/title.h"

#include <cstdint>
#include <string>

#include "pilot/pilot.h"
#include "platform/sdl/netplay.h"
#include "platform/sdl/window.h"
#include "stream/stream.h"
#include "world/world.h"

namespace sdlhost {

namespace {

std::string playTitle = "Zephyra";
bool playTitleShown = false;  // the window shows playTitle now (a network game's note may change)

}  // namespace

void titlePlayStarted()
{
    // The answers are read, never written: the delay is waited as an unsigned count.
    int computers = 0;
    for (int p = 1; p <= world::numPlayers; ++p)
        computers += pilot::skillOf(p) != 0;
    playTitle = "Zephyra - " + std::to_string(world::numPlayers) + " players" +
                (computers ? " (" + std::to_string(computers) + " by the computer)" : "") + ", delay " +
                std::to_string(static_cast<uint16_t>(world::frameDelayMs)) + " ms";
    setTitle(playTitle + netplay::titleNote());
    playTitleShown = true;
}

// Every frame's delay: at a delay of 0 that is thousands of times a second, so outside a network
// game the title is built only when the pause has changed it.
void titleAtDelay()
{
    if (!stream::clock().inPlay || (playTitleShown && !netplay::active()))
        return;
    setTitle(playTitle + netplay::titleNote());
    playTitleShown = true;
}

// The pause waits with the play's picture on the screen; the results come in text mode.
void titleAtWait()
{
    setTitle((stream::clock().inPlay ? "Zephyra - paused (Tab: go on, Esc: end)" : "Zephyra") + netplay::titleNote());
    playTitleShown = false;
}

void resetTitle()
{
    playTitle = "Zephyra";
    playTitleShown = false;
}

}  // namespace sdlhost
