// The emulated DOS and run-time library the game calls: console text and line input, the
// read-character-without-echo service, files with DOS error numbers, exit and the run-time error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The way out of the program. Thrown by exitProgram and runtimeError and caught by the host's
// main, so that tests and hosts regain control; nothing in the game catches it.
struct ProgramExit {
    int status;
    bool runtimeError;
};

// Console output (the run-time library writing to the screen through the teletype).
void writeText(std::string_view text);
void writeInteger(int32_t value, int width);  // right-aligned in at least `width` characters
void writeLineEnd();
// Console line input with echo and Backspace editing; Enter ends it (echoed as a line end).
// At most maxLength characters are kept; further typed characters are neither kept nor echoed.
std::string readLine(int maxLength = 255);

// DOS function 07h: wait for a key and return its character; a key with character 0 gives 0 on
// this call and its scan code on the next.
uint8_t readCharNoEcho();
// The scan code that call hands out next, for the snapshot of the game state (flow/snapshot).
extern bool scanCodePending;
extern uint8_t pendingScanCode;

// DOS files. Error numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access refused (a directory, or a read-only file opened for writing), 6 invalid handle.
constexpr uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_TOO_MANY_FILES = 4;
constexpr uint16_t DOS_ACCESS_DENIED = 5;
constexpr uint16_t DOS_INVALID_HANDLE = 6;
constexpr uint8_t ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2;

// Each returns 0 or the DOS error number.
uint16_t dosOpen(std::string_view name, uint8_t access, uint16_t& handle);
uint16_t dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& bytesRead);
uint16_t dosClose(uint16_t handle);

// Ends the program with this exit status.
[[noreturn]] void exitProgram(int status);
// Run-time error numbers the game raises besides the DOS ones.
constexpr uint8_t RTE_RECORD_SHORT = 100;
constexpr uint8_t RTE_OUT_OF_MEMORY = 203;
// Writes "Runtime error NNN at PLACE." on the console (and standard error) and ends the program
// with status `code`. The caller removes its own interrupt routines first.
[[noreturn]] void runtimeError(uint8_t code, std::string_view place);

void resetDos();  // closes every open file and forgets the pending scan code

}  // namespace platform
