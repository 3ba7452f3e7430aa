// Temporary stand-ins so the tree links while the platform is written.
#include <cstdlib>
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "platform/video.h"
namespace platform {
// Gives the platform's names definitions to link against, with just a few of them doing real work.
// Text, port writes and play marks are dropped, input reports no key, and the DOS file calls
// return nonzero without writing their reference argument. The video mode and the interrupt vector
// are remembered between calls, and memory comes from the C heap.
uint8_t videoMode = 0;
std::array<uint8_t, 65536> vram{};
std::array<uint16_t, TEXT_COLUMNS * TEXT_ROWS> textMemory{};
uint8_t cursorRow = 0, cursorColumn = 0;
std::array<std::array<uint8_t, 3>, 256> dac{};
void setVideoMode(uint8_t mode) { videoMode = mode; }
void setColourRegister(uint8_t, uint8_t, uint8_t, uint8_t) {}
const uint8_t* getFont8x8() { return vgaFont8x8.data(); }
void teletype(char) {}
void renderScreen(ScreenPicture&, bool) {}
void resetVideo() {}
InterruptRoutine vector9 = nullptr;
InterruptRoutine getInterruptVector9() { return vector9; }
void setInterruptVector9(InterruptRoutine r) { vector9 = r; }
uint8_t inPort60() { return 0; }
void outPort60(uint8_t) {}
void outPort20(uint8_t) {}
uint32_t endOfInterruptCount = 0;
std::array<uint8_t, 256> biosDataArea{};
void biosKeyboardInterrupt() {}
void keyboardByte(uint8_t) {}
bool biosKeyAvailable() { return false; }
uint16_t biosReadKey() { return 0; }
void resetKeyboardHardware() {}
void writeText(std::string_view) {}
void writeInteger(int32_t, int) {}
void writeLineEnd() {}
std::string readLine(int) { return {}; }
uint8_t readCharNoEcho() { return 0; }
uint16_t dosOpen(std::string_view, uint8_t, uint16_t&) { return 2; }
uint16_t dosRead(uint16_t, void*, uint16_t, uint16_t&) { return 6; }
uint16_t dosClose(uint16_t) { return 6; }
// Leaves by throwing ProgramExit, as runtimeError does, so code after either call does not run;
// the second member is false here and true for a run-time error.
void exitProgram(int status) { throw ProgramExit{status, false}; }
void runtimeError(uint8_t code, std::string_view) { throw ProgramExit{code, true}; }
void resetDos() {}
void delay(uint16_t) {}
uint32_t heapAvailable = 1u << 20;
// calloc hands the block over zeroed, and freeMemory gives it back with free; heapAvailable keeps
// its starting value through both.
uint8_t* getMemory(uint16_t size) { return static_cast<uint8_t*>(std::calloc(size, 1)); }
void freeMemory(uint8_t* b, uint16_t) { std::free(b); }
int32_t textToInteger(std::string_view) { return 0; }
uint32_t randSeed = 0;
uint16_t Random(uint16_t) { return 0; }
void markPlayStart() {}
void markFrameEnd() {}
void resetMachine() {}
}  // namespace platform
