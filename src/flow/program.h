// The program's entry and the loop of games: the setup questions, the results and the again
// question, the shutdown.
#pragma once

#include <cstdint>
#include <string>

namespace flow {

extern uint16_t keyChar;        // the character last read with readKeyChar
extern bool quitAfterResults;
extern std::string delayAnswer;

uint16_t readKeyChar();

void askPlayers();
void askClouds();
void askDelay();
void showResults();
void askAgain();

// The whole program: start-up, games until enough, shutdown. Ends by platform::exitProgram.
[[noreturn]] void programMain();

void resetFlow();
// The machine at power-on and every table of the game as the program finds it at start-up; the
// hosts call it before programMain, which obtains the back buffer itself.
void resetProgram();

}  // namespace flow
