// The headless host: runs the game against a tape of key events on a virtual clock, and writes
// the console text, an optional per-frame trace and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pilot/pilot.h"
#include "platform/net/protocol.h"
#include "platform/tape.h"

namespace headless {

// The status of a run that a fault of the runner itself ended (out of memory, a broken invariant).
constexpr int INTERNAL_ERROR = 70;

struct Shot {
    int game, frame;
    std::string path;
    bool taken = false;  // set when the frame ended and the picture was written (or failed, and said so)
};

struct Options {
    std::string tapePath;        // a file, or "-" for standard input
    std::string tracePath;       // empty: no trace
    std::vector<Shot> shots;
    std::string finalShotPath;   // empty: none
    long maxFrames = 100000;     // frames run after the tape is used up during play
    // A network game: host at [ADDRESS:]PORT, or join HOST[:PORT]; at most one of the two.
    std::string hostAddress, joinAddress;
    uint8_t playersHere = 0;     // bit p-1: this machine may send player p's keys; 0: none given
    std::string code;            // the game's code (a host without one makes one)
    std::vector<std::string> letType;  // host: machines that may type at the questions and the pause
    std::string recordPath;      // host: the stream of deliveries as a tape
    int waitFor = 0;             // host: machines to wait for before the first question
    int syncTest = 0;            // frames rolled back at every frame's end (0: none)
    pilot::Settings pilots;      // the seats the computer flies (alone or on the host)
    int prediction = net::DEFAULT_PREDICTION;  // host: frames a machine may run ahead of the confirmed ones
    bool predictionGiven = false;  // on the command line (a joiner takes the host's)
    int inputDelay = 0;          // network game: this machine's keys this many frames later
};

// Parses the command line and loads the tape it names. Returns false when the program is to end
// at once with exitStatus: 0 after --help, 2 for a bad option or an unreadable tape (reason and
// usage on standard error), 90 for a tape with a bad line (the line named on standard error).
bool parseArguments(int argc, char** argv, Options& options, int& exitStatus);
// Reads and loads the tape file ("-" for standard input); false with the reason on standard error
// and exitStatus 2 for a tape that cannot be read, 90 for a tape with a bad line.
bool loadTapeFile(const std::string& path, int& exitStatus);
// Checks and loads tape text, and rewinds the runner to the start of a run; a bad line gives false
// and an error naming its line ("tape line N: ...").
bool loadTape(const std::string& text, std::string& error);
void setOptions(const Options& options);
// Runs the whole program under these options and returns its exit status.
int runProgram();

// Virtual clock in milliseconds since the run began.
unsigned long long virtualMilliseconds();

// The network side of the runner (netplay.cpp). startNetwork hosts or joins as the options say
// (nothing for a run alone); false with exitStatus 2 and the reason on standard error if it cannot.
bool startNetwork(const Options& options, int& exitStatus);
bool networked();
bool networkJoiner();
bool networkLive();  // a joiner's tape counts once it has replayed the game played before it joined
// A frame's delay and a read in a network game, `own` the tape's bytes offered there. A read
// gives false when no key can come from anywhere, as a tape used up alone.
void networkFrame(const std::vector<uint8_t>& own, uint16_t ms);
bool networkWait(const std::vector<uint8_t>& own);
// Leaves the game at the end of the run and closes the recording; gives the run's status.
int finishNetwork(int status);

// The sync test (synctest.cpp). The runner keeps the snapshot of every pump point of a play and
// the bytes delivered there; at every frame's end it runs the last `depth` frames again from their
// snapshot and ends the run with status 70 when the state is not the straight run's.
void setSyncTest(int depth);  // 0: none
bool syncTesting();
bool syncRunningAgain();      // inside the frames run again: no tape, no trace, no clock
void syncPlayStarted();
void syncPumpPoint(long frame);  // at frame's delay, before its bytes
void syncDelivered(long frame, const std::vector<uint8_t>& bytes);
void syncDeliverAgain();      // a frame run again gets the bytes it had
void syncPaused(int game, long frame);
void syncFrameEnded(int game, long frame);

}  // namespace headless
