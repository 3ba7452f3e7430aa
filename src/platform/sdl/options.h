// The window's command line: what each option sets, read once at start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pilot/pilot.h"
#include "platform/net/protocol.h"

namespace sdlhost {

// Everything the command line can set; each option of the table in options.cpp writes its field.
struct Options {
    std::string recordPath;   // --record: the tape of this run; empty: none
    std::string tracePath;    // --trace: the per-frame trace of this run; empty: none
    std::string replayPath;   // --replay: the tape played instead of the keyboard; empty: none
    double replaySpeed = 1.0; // --replay-speed: the delays divided by this
    bool replaySpeedGiven = false;
    // --players, --clouds, --delay: the answers typed for every game's questions, as the game
    // reads them; empty: the keyboard answers
    std::string players, clouds, delay;
    int windowScale = 0;  // the window's starting size in multiples of 320 x 240; 0: the largest that fits
    bool fullscreen = false;
    bool integerScale = false;  // whole multiples of the emulated pixels only
    std::array<int, 9> padPlayers{};  // --pad N=P: player P for controller N (1 to 8), 0 for the default
    bool keyTest = false;             // --key-test: the key test screen instead of the game
    bool tapTurns = false;            // --tap-turns: a quick press of a turn key is one step
    bool noOverlay = false;           // --no-overlay: none of the window's own notes over the picture
    // A network game: host at [ADDRESS:]PORT or join HOST[:PORT]; the players this keyboard flies.
    std::string hostAddress, joinAddress;
    uint8_t playersHere = 0;  // 0: none given
    std::string code;         // the game's code (a host without one makes one)
    std::vector<std::string> letType;  // host: machines that may type at the questions and the pause
    pilot::Settings pilots;  // --computer, --computer-skill, --computer-seed
    int prediction = net::DEFAULT_PREDICTION;  // host: frames a machine may run ahead of the confirmed ones (0: none)
    bool predictionGiven = false;  // on the command line (a joiner takes the host's)
    int inputDelay = 0;  // with prediction: this keyboard's keys count this many frames later
};

// The options of this run, set by parseOptions before the window opens.
extern Options options;

// Reads the command line into `options`. False when the program is to end at once with
// exitStatus: 0 after --help or --version, 2 for a bad option or value or an unwritable output
// (the reason and the usage already on standard error).
bool parseOptions(int argc, char** argv, int& exitStatus);

}  // namespace sdlhost
