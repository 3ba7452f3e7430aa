// The one recorder: every delivery of a run as a tape that the runner replays exactly, and the
// per-frame trace; for every host and every role (alone, replaying, hosting, joined).
#pragma once

#include <string>

#include "stream/delivery.h"

namespace stream::recorder {

// How the recorder meets a file it cannot write. The window says so at once and goes on without
// that file; the runner remembers it for its exit status.
struct Policy {
    std::string program;        // "zephyra", "zephyra-headless": begins the messages
    bool reportAtOnce = false;  // the window's way
    bool flushEveryLine = false;  // the runner's: a line is on the disk once it is written
};

// Opens the tape (writing its header) or the trace; an empty path opens nothing. False with
// "cannot create the recording X: reason" in `error`.
bool openTape(const std::string& path, const Policy& policy, std::string& error);
bool openTrace(const std::string& path, const Policy& policy, std::string& error);
bool recording();  // a tape is being written

// The sinks, called by the stream: one line for each non-empty delivery, when its pump point
// closes (a read's line goes to the disk at once: the game's end and every pause are reads).
void delivered(const Delivery& delivery);
// After the game ended frame `frame` of play `game`: its trace line. False when the trace cannot
// be written (the fault is in traceFault(); under reportAtOnce it was told and the trace stopped).
bool frameEnded(int game, long frame);
std::string traceFault();
// What was written goes to the disk (before a read, at a play's start).
void flush();

// Closes the tape, the trace or both. False when one of them could not be written (reportAtOnce:
// told already); `error` then says which and why ("cannot write the recording X: reason"). Safe to
// call more than once.
bool finishTape(std::string& error);
bool finishTrace(std::string& error);
inline bool finish(std::string& error)
{
    const bool tapeGood = finishTape(error);
    std::string traceError;
    const bool traceGood = finishTrace(traceError);
    if (tapeGood && !traceGood)
        error = traceError;
    return tapeGood && traceGood;
}

}  // namespace stream::recorder
