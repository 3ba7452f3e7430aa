// Recording a window run: the tape of every byte the window delivers, at its pump point, and the
// per-frame trace, both in the headless runner's formats so that it replays them exactly.
#pragma once

#include <cstdint>
#include <string>

namespace sdlhost::record {

// Opens the files asked for (an empty path: none). A file that cannot be made is reported on
// standard error and left out; the game goes on.
void start(const std::string& tapePath, const std::string& tracePath);
// Writes what is pending and closes the files. Safe to call more than once.
void finish();

// The pump point the window is in while bytes may be delivered; the bytes of one pump point make
// one tape line when it is left.
enum class Pump { Delay, Wait };
void enterPump(Pump pump);
void leavePump();
struct PumpScope {
    explicit PumpScope(Pump pump) { enterPump(pump); }
    ~PumpScope() { leavePump(); }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
};

// Bytes just handed to platform::keyboardByte.
void delivered(const uint8_t* bytes, int count);
// The game's marks, and the counts they keep for every window run.
void playStarted();
void frameEnded();
int playsStarted();
long framesEnded();  // in the current play

}  // namespace sdlhost::record
