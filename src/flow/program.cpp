// (being written)
#include "flow/program.h"
#include "platform/dos.h"
namespace flow {
uint16_t keyChar = 0;
bool quitAfterResults = false;
std::string delayAnswer;
uint16_t readKeyChar() { return 0; }
void askPlayers() {}
void askClouds() {}
void askDelay() {}
void showResults() {}
void askAgain() {}
void programMain() { platform::exitProgram(0); }
void resetFlow() {}
}  // namespace flow
