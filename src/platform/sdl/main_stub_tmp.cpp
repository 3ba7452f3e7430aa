// Temporary stand-in for the window host.
#include "platform/host.h"
namespace platform::host {
void pumpDelay(uint16_t) {}
void pumpWait() {}
void consoleCharacter(char) {}
void playStarted() {}
void frameEnded() {}
}  // namespace platform::host
int main() { return 0; }
