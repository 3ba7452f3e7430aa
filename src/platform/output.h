// Standard output as both programs write it: every write checked, the first failure kept and
// reported once at the end, and a standard stream closed at start never taken by a file.
#pragma once

#include <string>
#include <string_view>

namespace platform::output {

// Called first thing in main: a closed standard input, output or error is given /dev/null, so a
// file opened later cannot become one of them; a closed standard output is remembered as a fault.
void guardStandardStreams();
// Writes to standard output; after the first failure nothing more is tried.
void put(char c);
void write(std::string_view text);
// Flushes what is written so far (before a message on standard error).
void flush();
// Flushes standard output. False, with the reason ("cannot write to standard output: ..."), if
// anything written since the start could not be written.
bool finish(std::string& error);
// Back to the start of a run: no failure known (for tests).
void resetOutput();

}  // namespace platform::output
