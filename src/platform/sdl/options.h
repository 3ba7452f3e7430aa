// The window's command line: what each option sets, read once at start.
#pragma once

namespace sdlhost {

// Everything the command line can set; each option of the table in options.cpp writes its field.
struct Options {
};

// The options of this run, set by parseOptions before the window opens.
extern Options options;

// Reads the command line into `options`. False when the program is to end at once with
// exitStatus: 0 after --help or --version, 2 for a bad option or value or an unwritable output
// (the reason and the usage already on standard error).
bool parseOptions(int argc, char** argv, int& exitStatus);

}  // namespace sdlhost
