// zephyra-headless: the game on a virtual clock, driven by a tape of key events.
#include "platform/headless/headless.h"

int main(int argc, char** argv)
{
    headless::Options options;
    int status = 0;
    if (!headless::parseArguments(argc, argv, options, status))
        return status;
    headless::setOptions(options);
    return headless::runProgram();
}
