// The computer pilots' own state, shared by the seats (seats.cpp) and the decisions (brain.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "pilot/pilot.h"

namespace pilot {

struct Pilot {
    uint32_t random = 1;       // its own generator (xorshift), seeded from the run's seed and the seat
    Keys held;                 // the keys it holds down now, as it delivered them
    int turns = 0;             // the plan: turns still to make (+ right, - left), then hold the heading
    int nextThink = 0;         // frames until the next plan
    int target = 0;            // the player it hunts
    double lead = 1.0;         // how much of the target's motion it allows for, from its last plan
    double takeoffSpeed = 0;   // this life's roll speed for the take-off; 0 before the life began
    bool stalled = false;
    int quiet = 0;             // frames in the air since its last shot
    int startWait = 0;         // frames still to wait on the ground before the engine starts
};

extern Settings settings;
extern std::array<Pilot, 9> pilots;  // [1..8]

// Seeds pilot p's generator and clears its plan (the start of a run).
void seedPilot(int p);

}  // namespace pilot
