// The tape: key events at the pump points of a run, one step a line (the headless runner plays them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TapeStep {
    int line = 0;              // line number in the tape, from 1
    long frame = -1;           // @N: delivered in the delay of frame N; -1: a wait step
    std::vector<uint8_t> bytes;  // what the keyboard sends for the step
};

// Parses tape text; on an unknown word, key or character returns false with a message naming
// the line.
bool parseTape(const std::string& text, std::vector<TapeStep>& steps, std::string& error);

}  // namespace platform
