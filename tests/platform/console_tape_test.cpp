// Line input over the real runner: a typed line keeps its first 255 characters, and a read that
// finds no more input on the tape ends the run with status 90.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace {

TEST(ConsoleOnTape, ALongLineKeepsAndEchoesItsFirst255Characters)
{
    std::string tape = "line 2\nline 0\n";
    for (int i = 0; i < 20; ++i)
        tape += "type " + std::string(15, 'x') + "\n";  // at most a buffer's worth per step
    tape += "line\n";
    const testing_support::RunResult r = testing_support::runHeadless(tape);
    EXPECT_NE(r.out.find("Delay (0..?)-> " + std::string(255, 'x') + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(std::string(256, 'x')), std::string::npos);
    EXPECT_EQ(r.status, 90) << "the title screen waits for a line the tape does not have: " << r.err;
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
