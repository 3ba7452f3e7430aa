// zephyra-headless: the game on a virtual clock, driven by a tape of key events.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "gfx/sprites.h"
#include "platform/datafolder.h"
#include "platform/headless/headless.h"
#include "platform/output.h"

// Parses the command line, which also loads the tape, then hands the options to the runner,
// chooses the data folder with the sprite file names and returns the run's status. An exception
// that gets this far is told on standard error and gives status 70.
int main(int argc, char** argv)
{
    platform::output::guardStandardStreams();
    try {
        headless::Options options;
        int status = 0;
        if (!headless::parseArguments(argc, argv, options, status))
            return status;
        // The tape was loaded under the default frame limit; this puts --max-frames in force.
        headless::setOptions(options);
        std::vector<std::string> sprites;
        for (int slot = 0; slot < gfx::SPRITE_SLOTS; ++slot)
            sprites.push_back(gfx::spriteFileName(slot));
        platform::chooseDataFolder("zephyra-headless", sprites);
        return headless::runProgram();
    } catch (const std::bad_alloc&) {
        std::fputs("zephyra-headless: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephyra-headless: internal error: %s\n", e.what());
    } catch (...) {
        std::fputs("zephyra-headless: internal error\n", stderr);
    }
    return headless::INTERNAL_ERROR;
}
