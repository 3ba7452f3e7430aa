// Prediction and rollback in a network game's play: every machine delivers its own keys in the
// frame it has them, predicts the others' (no new bytes: a held key stays held), and when their
// real bytes for a frame it has played come and differ, loads the snapshot of that frame and runs
// the frames since again, without showing them. The frames' deliveries are the host's stream as
// before: frame f delivers every machine's bytes for f, machine by machine in number order.
//
// What cannot be undone is only done on a confirmed frame (every machine's bytes for it known, and
// every frame before it): a frame whose delivery holds a Tab or Esc make (a pause, the end) is run
// only once confirmed, which each machine makes possible by giving its Tab and Esc to a frame the
// prediction window keeps everybody from having run yet; and a frame after which the play ends
// waits at its end mark until it is confirmed, is corrected if need be, and only then ends. A
// play's end by eliminations never differs between a prediction and the truth within the window:
// a plane is eliminated 51 frames after its last life was lost, in a frame older than the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace net::rollback {

using Bytes = std::vector<uint8_t>;

constexpr int MOST_PREDICTION = MAX_PREDICTION;  // frames; below the 51 of an explosion (see above)
constexpr int MOST_INPUT_DELAY = 32;             // frames
constexpr std::size_t FRAME_BYTES = MAX_FRAME_BYTES;

// One machine's bytes for one frame of the play.
struct Input {
    long frame;
    Bytes bytes;
};

// A play with prediction begins: this machine is `me`; `machines` (bit m-1) are the machines whose
// bytes confirm a frame (the host's view), or 0 for a joiner, whose frames the host's stream
// confirms. `prediction` frames at most run ahead of the last confirmed one.
void startPlay(int me, uint8_t machines, int prediction, int inputDelay);
void endPlay();
// A joiner: the machines of the play, as the host names them (its frames are then confirmed as
// soon as every one's bytes are here, before the host's delivery comes).
void setMachines(uint8_t machines);
bool active();
int prediction();

// This machine's own bytes (whole key sequences) offered at straight frame k's pump point: what is
// to be sent now, frames in order (k + the input delay, or later for Tab and Esc). Called once a frame.
std::vector<Input> own(long k, const Bytes& bytes);
// Whether frame f is near enough to be kept: no machine of the game can have bytes for a frame
// more than AHEAD_LIMIT past the last one run here, so what another sends past it is refused
// (it would only fill the memory).
constexpr long AHEAD_LIMIT = 2 * MOST_PREDICTION + MOST_INPUT_DELAY + 96;
bool acceptable(long f);
// Machine m's bytes for frame f (its frames come in order); nothing past the limit.
void received(int m, long f, const Bytes& bytes);
// A joiner: the host's delivery of frame f, and the digest it gives of frame f - 1.
void confirmed(long f, const Bytes& bytes, uint32_t check);
// The host: machine m leaves after its last frame; the keys it held (`up`) go in the frame after it.
// Gives that frame.
long machineLeft(int m, const Bytes& up);
// A joiner, as the host tells it: machine m's keys go up in frame f with `up`, and it has no bytes
// in any frame after f, so that those frames are confirmed without it.
void machineLeftAt(int m, long f, const Bytes& up);
// The last frame machine m has sent (0: none yet).
long lastFrameOf(int m);
// Machine m's bytes for frame f, as far as they are here and kept (none otherwise).
Bytes bytesOf(int m, long f);
// Machine m's bytes for its newest `count` frames in a row, oldest first, as far as they are kept.
std::vector<Input> recentInputs(int m, long count);

enum class Step { Go, Wait };
// At straight frame k's pump point: runs again what a correction needs, then Go with frame k's
// delivery in `out` (its snapshot saved), or Wait: the window is full, or frame k must be
// confirmed first; serve the network and ask again.
Step atPumpPoint(long k, Bytes& out);
// At straight frame k's end mark, after the frame was run: keeps its trace line and digest.
void frameEnded(long k, const std::string& traceLine, uint32_t digest);
// At the end mark of a frame after which the play ends: Go once the frame is confirmed and
// corrected (then the end test reads the confirmed state) and, on a joiner, once the host's
// deliveries up to it came and their digests were compared (or one differs), else Wait.
Step atPlayEnd(long k);

// Frames run again: a host delivers rerunBytes() at the delay (nothing else happens there) and
// passes the frame end on to frameEnded(rerunFrame(), ...).
bool rerunning();
long rerunFrame();
const Bytes& rerunPumpPoint();  // at the re-run frame's delay: saves its snapshot, gives its bytes

// Confirmed frames not yet taken, in order: each one's delivery, once it is confirmed and run
// with it, with the digest of the frame before it (0 for frame 1). A host puts them in its stream.
struct Confirmed {
    long frame;
    Bytes bytes;
    uint32_t checkBefore;
};
std::vector<Confirmed> takeConfirmed();
// The trace lines of confirmed frames since the last call, once each frame has ended, in order.
std::vector<std::string> takeConfirmedLines();
long confirmedThrough();
// A joiner: a frame whose digest is not the host's (0: none).
long differingFrame();

// What the machine saw, for the report at the end: corrections (rollbacks), the deepest one in
// frames, the frames played with prediction, the frames that waited because the window was full,
// and those that waited only to be confirmed (a Tab or Esc in them).
struct Figures {
    long corrections = 0, deepest = 0, frames = 0, waits = 0, confirmWaits = 0;
};
Figures figures();

void reset();

}  // namespace net::rollback
