// What a host supplies to the emulated PC. Exactly one host is linked: the SDL2 window
// (platform/sdl) or the headless tape runner (platform/headless). Plain functions, chosen at link
// time; the platform calls them, and they answer by calling platform::keyboardByte.
#pragma once

#include <cstdint>

namespace platform::host {

// Called inside every delay, once per call: deliver the keyboard bytes due now, keep the picture
// current, and let `ms` milliseconds pass (real time or the virtual clock).
void pumpDelay(uint16_t ms);
// Called by a blocking read while the BIOS buffer is empty, again and again until a key is
// there: deliver what input there is, or wait for some.
void pumpWait();
// Called around each file call, where the program works without a pump point: answer a window
// that is being closed, and keep the picture shown. No keyboard byte is delivered here.
void keepResponsive();
// Every character the console writes or echoes, in order.
void consoleCharacter(char c);
// The game's marks, passed on by platform::markPlayStart, markFrameEnd and markPlayEnd.
void playStarted();
void frameEnded();
void playEnded();

}  // namespace platform::host
