// Temporary stand-in for the tape runner.
#include "platform/host.h"
#include "platform/headless/headless.h"
namespace platform::host {
// Gives the host's pump, console and play hooks empty bodies, while argument parsing and tape
// loading report success, the run returns 0 and the clock stays at 0.
void pumpDelay(uint16_t) {}
void pumpWait() {}
void consoleCharacter(char) {}
void playStarted() {}
void frameEnded() {}
}  // namespace platform::host
namespace headless {
bool parseArguments(int, char**, Options&, int&) { return true; }
bool loadTape(const std::string&, std::string&) { return true; }
void setOptions(const Options&) {}
int runProgram() { return 0; }
unsigned long long virtualMilliseconds() { return 0; }
}  // namespace headless
