// Reading back the indexed PNG pictures the headless runner writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Picture {
    bool read = false;
    unsigned width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 3>> palette;
};

// An 8-bit indexed PNG; `read` stays false for a missing file or any other kind of picture.
Picture readIndexedPng(const std::string& path);

}  // namespace testing_support
