// General facilities of the emulated machine: delay, the heap, integer from text, the generator,
// the game's marks for the host, and the power-on reset of every device.
#include "platform/services.h"

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace platform {

namespace {
constexpr uint32_t HEAP_AT_POWER_ON = 512u * 1024u;  // what a DOS machine leaves a program, roughly
}  // namespace

uint32_t heapAvailable = HEAP_AT_POWER_ON;
uint32_t randSeed = 0;

void delay(uint16_t ms)
{
    host::pumpDelay(ms);  // also for 0: every frame's delay is a pump point
}

uint8_t* getMemory(uint16_t size)
{
    if (size > heapAvailable)
        runtimeError(RTE_OUT_OF_MEMORY, "getMemory of " + std::to_string(size) + " bytes");
    heapAvailable -= size;
    return static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
}

void freeMemory(uint8_t* block, uint16_t size)
{
    if (!block)
        return;
    std::free(block);
    heapAvailable += size;
}

int32_t textToInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    if (i == text.size())
        return 0;  // no digits at all

    // Hexadecimal may use all 32 bits; decimal must fit the signed range (2^31 only when negative).
    const uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > limit)
            return 0;
    }
    const uint32_t bits = static_cast<uint32_t>(negative ? 0 - value : value);
    return static_cast<int32_t>(bits);  // modulo 2^32
}

uint16_t Random(uint16_t n)
{
    randSeed = randSeed * 134775813u + 1u;
    return static_cast<uint16_t>((static_cast<uint64_t>(randSeed) * n) >> 32);
}

void markPlayStart()
{
    host::playStarted();
}

void markFrameEnd()
{
    host::frameEnded();
}

void markPlayEnd()
{
    host::playEnded();
}

void resetMachine()
{
    resetVideo();
    resetKeyboardHardware();
    resetDos();
    heapAvailable = HEAP_AT_POWER_ON;
    randSeed = 0;
}

}  // namespace platform
