// The emulated keyboard side of the PC: the controller's data port 60h, the interrupt controller's
// port 20h, interrupt vector 9, and the system's own vector-9 routine (the BIOS keyboard: flags
// byte, US-layout translation, the 16-word type-ahead buffer) with its read service (INT 16h).
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The keyboard interrupt vector: the one function pointer of the game.
using InterruptRoutine = void (*)();

InterruptRoutine getInterruptVector9();
void setInterruptVector9(InterruptRoutine routine);

uint8_t inPort60();            // the byte the keyboard sent last
void outPort60(uint8_t value);  // written after each game; latched, no other effect
void outPort20(uint8_t value);  // 20h is end of interrupt
extern uint32_t endOfInterruptCount;

// The controller's state behind the calls above, for the snapshot of the game state (flow/snapshot):
// the vector, the latched byte and the bytes of a Pause sequence still to swallow.
extern InterruptRoutine vector9;
extern uint8_t port60;
extern int pauseBytesLeft;

// The BIOS data area at segment 0040h. Offsets used: 17h/18h keyboard flags, 1Ah/1Ch buffer head
// and tail, 1Eh..3Dh the type-ahead buffer (16 words, 15 keys; a full buffer drops the key).
extern std::array<uint8_t, 256> biosDataArea;
constexpr uint16_t BDA_KEYBOARD_FLAGS = 0x17;
constexpr uint8_t FLAG_RIGHT_SHIFT = 0x01, FLAG_LEFT_SHIFT = 0x02, FLAG_CTRL = 0x04, FLAG_ALT = 0x08,
                  FLAG_SCROLL_LOCK = 0x10, FLAG_NUM_LOCK = 0x20, FLAG_CAPS_LOCK = 0x40, FLAG_INSERT = 0x80;

// The system's vector-9 routine, installed at power-on.
void biosKeyboardInterrupt();

// A host delivers one keyboard byte: latch it in port 60h and run the routine on vector 9.
// Hosts call this only at pump points.
void keyboardByte(uint8_t byte);

// INT 16h: AH = 01h (is a key waiting; never blocks) and AH = 00h (wait for a key; returns
// scan code << 8 | character, with E0-prefixed grey keys given character 0).
bool biosKeyAvailable();
uint16_t biosReadKey();

void resetKeyboardHardware();  // power-on state: BIOS routine on vector 9, flags 0, buffer empty

}  // namespace platform
