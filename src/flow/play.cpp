// (being written)
#include "flow/play.h"
namespace flow {
uint16_t eliminatedCount = 0;
void setupGame() {}
bool runFrame() { return true; }
void playGame() {}
}  // namespace flow
