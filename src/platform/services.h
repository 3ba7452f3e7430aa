// General facilities of the emulated machine: the millisecond delay, the memory block, integer
// from text, the random number generator, and the reset of the whole machine for tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Waits `ms` milliseconds (0 waits nothing). A pump point: the host delivers keyboard bytes here.
void delay(uint16_t ms);

// The heap: one block at a time is all the game needs. getMemory ends the program with run-time
// error 203 when the request does not fit in heapAvailable.
uint8_t* getMemory(uint16_t size);
void freeMemory(uint8_t* block, uint16_t size);
extern uint32_t heapAvailable;  // bytes; tests lower it to make getMemory fail

// Integer from text: blanks first, optional sign, decimal digits or '$' and hex digits, nothing
// after; decimal within the signed 32-bit range, hexadecimal within 32 bits. Anything else is 0.
int32_t textToInteger(std::string_view text);

// The generator: seed := seed * 134775813 + 1 (mod 2^32), result (seed * n) div 2^32.
extern uint32_t randSeed;
uint16_t Random(uint16_t n);

// Marks the game's flow sets for the hosts (the headless runner counts games and frames by them,
// and writes its trace and screenshots there). Called by the game, passed to the host.
void markPlayStart();  // after the game setup, before the first frame
void markFrameEnd();   // after the pause check of every frame, before its end test (which only reads)
void markPlayEnd();    // after the last frame of a play, before the results

// Power-on state of every device and service: video, keyboard, DOS, heap, generator.
void resetMachine();

}  // namespace platform
