// Fuzz target: a whole run of the program from any tape that parses. The run ends by the game or
// by the tape (0 or 90), never by a crash, a sanitizer report or another status.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string tape(reinterpret_cast<const char*>(data), size);
    const int status = fuzz::runTape(tape);
    if (status != -1 && status != 0 && status != 90)
        fuzz::finding("the run ended with status " + std::to_string(status));
    return 0;
}
