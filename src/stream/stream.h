// The stream of deliveries both hosts are built on. The game flow's marks run the clock that names
// every pump point; at each pump point sources offer bytes, the run's one decider says what is
// delivered, and the delivery goes to the sinks: the emulated keyboard (this is the one place that
// hands it bytes), the recorder and, in a network game, the other machines.
//
//   sources (offer)              decider (one per run)         sinks (every delivered byte)
//   window: keyboard, pads,  ->  Alone: what is offered    ->  platform::keyboardByte
//     typed answers,             Tape: the tape player         recorder (a tape of the run)
//     through the key flow       Host: merged with the         the trace (at each frame end)
//   runner: its tape (as a         joined machines' keys       the joined machines (Host)
//     source in a network game)  Joiner: the host's stream
#pragma once

#include <cstdint>
#include <string>

#include "stream/delivery.h"

namespace stream {

// ------------------------------------------------------------------------------------ the clock

// Counted once for the whole program, from the game flow's marks (each host passes them on first).
struct Clock {
    int plays = 0;            // plays started
    long frames = 0;          // frames ended in the current play
    long reads = 0;           // blocking reads of the current play that got a decision
    bool inPlay = false;      // from a play's start mark to its end mark (the pause is in play)
    uint64_t framesEver = 0;  // frames ended since the run began
};
const Clock& clock();

void playStarted();  // the game's play-start mark: a new play, frame and read counts from 0
void frameEnded();   // the game's frame-end mark
void playEnded();    // the game's play-end mark: the results come next

PumpPoint delayPoint();  // the frame's delay the game is in (or comes to next)
PumpPoint readPoint();   // the blocking read the game is in

// ----------------------------------------------------------------------------------- the decider

enum class Decider {
    Alone,   // every offered byte is delivered as it comes
    Tape,    // the tape player decides (the runner alone, the window's replay); offers are ignored
    Host,    // offers wait for the end of the pump point, where the session merges every machine's keys
    Joiner,  // offers go to the host at once; the host's stream is what is delivered
};
void setDecider(Decider decider);
Decider decider();

// What a pump point came to.
struct Outcome {
    enum class Kind {
        Delivered,  // decided (what was delivered may be empty)
        Nothing,    // no decision yet: call again (the same pump point)
        Ended,      // the network game cannot go on here: net::endStatus() says with what
        Stop,       // the tape stops the run: `status` and `why`
    } kind = Kind::Delivered;
    int status = 0;
    std::string why;
};

// ------------------------------------------------------------------------------- the pump points

// A frame's delay opens: the tape's frame steps due now are delivered. A Stop leaves the point
// open (the host ends the run).
Outcome openDelay();
// The delay is over: a network decider decides this frame's bytes. `paceMs`: real time the host
// serves the network first; `waitMs`: how long a joiner waits for the host (-1: as long as it
// answers). Nothing: call again; bytes offered meanwhile go with the next call.
Outcome closeDelay(uint16_t paceMs, int waitMs);
// A blocking read opens (no byte is delivered yet).
void openRead();
// The read's decision: the tape's next wait step, the network's decision, or for a run alone
// whether anything was delivered since it opened. `blockMs` as for the session's wait.
Outcome closeRead(int blockMs);
// Closes the pump point without a decision (a read that got nothing, an exit): what was delivered
// in it goes to the recorder. Safe when none is open.
void leave();
bool inPump();
// Leaves the pump point when a host's pump function returns or throws.
struct PumpScope {
    PumpScope() = default;
    ~PumpScope() { leave(); }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
};

// Who offers bytes. The players' own devices (the keyboard, the controllers, the answers typed
// for them) are not heard under the Tape decider; the computer pilots fly along with a tape.
enum class Source { Players, Computer };

// A source offers bytes, whole key sequences, at the open pump point (the window's pass its
// filters and the key flow first).
void offer(const uint8_t* bytes, std::size_t count, Source source = Source::Players);
inline void offer(const Bytes& bytes, Source source = Source::Players)
{
    offer(bytes.data(), bytes.size(), source);
}

// The one hand-over to the emulated keyboard: each byte latched in port 60h and the routine on
// vector 9 called, and every byte kept for the point's delivery, which the recorder writes.
void deliver(const uint8_t* bytes, std::size_t count);
inline void deliver(const Bytes& bytes)
{
    deliver(bytes.data(), bytes.size());
}

// What the open pump point has delivered so far.
const Bytes& delivered();
// A frame run again (the sync test, a rollback) gets the bytes it had: handed to the keyboard as
// deliver() does, but they are no new delivery and nothing records them.
void deliverAgain(const Bytes& bytes);

// The game's own routine is on vector 9: it has the keyboard, nothing is typed.
bool gameHasKeyboard();

// Back to the start of a run: clock, decider Alone, no pump point, the tape player rewound.
void reset();

}  // namespace stream
