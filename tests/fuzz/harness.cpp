// The fuzz targets' shared harness: the headless host in the same process, quiet and bounded.
#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/display.h"
#include "platform/headless/headless.h"
#include "platform/tape.h"

namespace fuzz {

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (chdir(ZEPHYRA_DATA_DIR) != 0)
        finding("cannot enter " ZEPHYRA_DATA_DIR);
    if (!std::freopen("/dev/null", "w", stdout))
        finding("cannot send standard output to /dev/null");
}

int runTape(const std::string& tape, long maxFrames, long lastFrame)
{
    setUp();
    std::vector<platform::TapeStep> steps;
    std::string error;
    if (!platform::parseTape(tape, steps, error))
        return -1;
    for (const platform::TapeStep& step : steps)
        if (step.frame > lastFrame)
            return -1;
    headless::Options options;
    options.maxFrames = maxFrames;
    headless::setOptions(options);
    if (!headless::loadTape(tape, error))
        finding("a tape that parsed once did not load: " + error);
    const int status = headless::runProgram();
    // A program that ended keeps its back buffer (DOS takes it back); the next run makes its own.
    gfx::releaseBackBuffer();
    return status;
}

void checkMessage(std::string_view message)
{
    if (message.empty() || message.size() > 300)
        finding("a message of " + std::to_string(message.size()) + " bytes");
    for (char c : message)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            finding("a raw byte " + std::to_string(static_cast<unsigned char>(c)) + " in a message");
}

void finding(const std::string& what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
