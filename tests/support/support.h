// Helpers shared by the tests: a clean machine and game, and running the headless program.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Every subsystem back to its program-start state.
void resetAll();

struct RunResult {
    int status = -1;
    std::string out, err;
};
// Runs zephyra-headless with the tape text on standard input and the extra arguments, in the
// directory of the built sprite files unless `directory` is given.
RunResult runHeadless(const std::string& tape, const std::vector<std::string>& arguments = {},
                      const std::string& directory = "");

}  // namespace testing_support
