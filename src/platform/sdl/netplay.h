// The window in a network game: its keyboard's and controllers' bytes go to the host's stream,
// and the stream's bytes are what the window delivers at each pump point.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sdl/window.h"

namespace sdlhost::netplay {

// Hosts, or connects to the host and says hello, as the options say, before the window opens.
// False with the exit status when it cannot; the reason is on standard error.
bool start(int& exitStatus);
// With the window open, before the game starts: a joining window waits until the host lets it in,
// its title saying so. 0 when it is in (or no joining is asked), 2 when it is refused or the host
// left (the reason on standard error), -1 when the window was closed meanwhile.
int waitToJoin();
bool active();

// The end of a frame's delay, after its events were taken: the stream's network decider delivers
// this frame's bytes (a joiner waits for them, the window kept alive meanwhile).
void atDelay();
// After a frame end: with prediction, a play that ends there ends only once that frame is
// confirmed; the window stays alive meanwhile.
void settlePlayEnd();
// A joiner behind the host's stream, which plays the next frame without its delay.
bool behind();
// A blocking read, after the events due were taken: the stream's decider decides it (in a network
// game its bytes are delivered once they have been decided).
void atWait();
// When a pump point must look at the network again at the latest.
Clock::time_point wakeBy(Clock::time_point until);
// " - hosting: 1 (here), 2 name (address) - code CODE" or " - joined": for the window's title.
std::string titleNote();
// Leaves the game as the program ends with `status`.
void finish(int status);

}  // namespace sdlhost::netplay
