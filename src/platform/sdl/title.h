// The window's title: what the game is doing, named from the pump point it is at.
#pragma once

namespace sdlhost {

void titlePlayStarted();  // a play begins with the answers the game took
void titleAtDelay();      // a frame's delay: the play is on
void titleAtWait();       // a blocking read: the pause, if the play's picture is up; else the questions

void resetTitle();

}  // namespace sdlhost
