// The one tape player: a tape's steps delivered at the pump points they name, with the rules that
// stop a tape which does not fit the run (status 90), for the headless runner and the window's
// replay alike.
#pragma once

#include <string>

#include "platform/tape.h"
#include "stream/stream.h"

namespace stream::tape {

constexpr int TAPE_STOP = 90;         // the tape does not fit the run
constexpr long MAX_IDLE_FRAMES = 100000;  // the runner's --max-frames unless it is given

// Loads parsed tape text and rewinds; false with "tape line N: ..." for a bad line.
bool load(const std::string& text, std::string& error);
bool loaded();  // a tape is loaded (it may be used up)

// How a run ends with its tape. `maxIdleFrames`: frames of play with no step to come in them
// before the run stops (the tape used up, its next step waiting for a read the play never makes,
// or for a later play). `endsWhenUsedUp`: the window's replay is over, with status 0, once its
// last step was delivered and shown, where the runner plays on. `limitNote` follows the reason of
// a stop for too many frames (" (--max-frames)" in the runner).
void setRules(long maxIdleFrames, bool endsWhenUsedUp, const std::string& limitNote);

// The tape as the decider (the stream's Tape decider calls these).
// A frame's delay: delivers the frame steps due now (or ends a used-up replay).
Outcome atDelay();
// What a read comes to, without delivering: Delivered when the next step is a wait step.
Outcome atReadCheck();
// A read: delivers the next wait step, or stops.
Outcome atRead();

// The tape as a source of a machine's own keys in a network game. `live`: a joiner's tape counts
// once it has replayed the game played before it joined.
Bytes takeDueFrameSteps(bool live);
Bytes takeWaitStep(bool live);
// Why a read the network could not answer stops the run.
Outcome readFault();

// Every frame end: the rule of too many idle frames (not for a joiner, which follows the host).
Outcome frameEnded(bool counts);

void reset();

}  // namespace stream::tape
