// Playing a tape back in the window: the stream's tape player decides every pump point, at the
// game's own pace, with only Esc, Tab and the fullscreen keys acting.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace sdlhost::replay {

// Reads and checks the tape before the window opens, and makes the tape the run's decider. 0 when
// it is good (or the path is empty: no replay); else the exit status with the reason in `error`: 2
// for a file that cannot be read, 90 for a bad line ("tape line N: ...").
int load(const std::string& path, double speed, std::string& error);
bool active();

// Opens a frame's delay: waits while the replay is held, then the stream delivers what is due.
// Ends the program (through platform::ProgramExit) once the tape is over or stops.
void atDelay();
// Performance-counter ticks a delay of `ms` lasts: scaled by the replay speed during a replay.
uint64_t delayTicks(uint16_t ms, uint64_t frequency);
// At a blocking read: delivers the next wait step after a short look at the screen. True during a
// replay (the keyboard is not read then).
bool atWait();
// Every frame end: a tape whose next step cannot come in this play stops as in the runner.
void frameEnded();
// A key event during a replay: Esc stops, Tab holds or goes on, the fullscreen keys act, and
// every other key is ignored. False when no replay runs (the event is the game's).
bool keyEvent(const SDL_Event& event);
// The window was closed or a quit asked for: the replay ends with no wait for a key.
void stop();
// After the program ended by itself during a replay: shows the last screen until a key.
void programEnded();

}  // namespace sdlhost::replay
