// Prediction and rollback in a network game's play: each frame's bytes by machine, the snapshots
// of the frames not yet confirmed, the frames run again, and what is confirmed.
#include "platform/net/rollback.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <map>

#include "flow/play.h"
#include "flow/snapshot.h"
#include "platform/dos.h"

namespace net::rollback {

namespace {

constexpr long NONE = LONG_MAX;
constexpr long KEPT_FRAMES = 256;  // confirmed frames kept for the host's digests that come late

struct Slot {
    std::array<Bytes, 9> bytes;  // by machine, [1..8]
    uint16_t known = 0;          // bit m: machine m's bytes are here
    bool byHost = false;         // a joiner: the host's delivery of the frame came
    Bytes hostBytes;
    bool run = false;            // run in the timeline as it is now, with `used`
    Bytes used;
    std::string line;
    uint32_t digest = 0;
    bool expected = false, checked = false;  // a joiner: the host's digest of this frame
    uint32_t hostDigest = 0;
};

struct Play {
    bool on = false;
    int me = 1;
    uint8_t machines = 0;
    int prediction = 0, inputDelay = 0;
    std::map<long, Slot> slots;
    std::vector<flow::Snapshot> snapshots;  // frame f's pump point at f % size
    long committed = 0;   // this machine's bytes are sent up to here
    Bytes pending;        // this machine's bytes not yet given a frame
    long run = 0;         // the last frame begun in the timeline as it is now
    long ended = 0;       // the last frame whose end mark was passed in it
    long confirmed = 0;   // every frame up to here is confirmed
    long taken = 0;       // confirmed frames handed out by takeConfirmed
    long lined = 0;       // ... and their trace lines by takeConfirmedLines
    long correctFrom = NONE;  // the first frame whose delivery is no longer what it was run with
    std::array<long, 9> lastFrame{};  // the last frame of each machine's bytes
    std::array<long, 9> leftAfter{};  // a machine that left: its last frame (its keys let go in the next)
    std::array<bool, 9> left{};       // also when it left before its first frame (leftAfter 0)
    bool again = false;
    long againFrame = 0;
    long differing = 0;
    long hostThrough = 0;  // a joiner: the host's deliveries came up to this frame (they come in order)
    long waitedAt = 0;
    Figures figures;
};

Play play;

// The length of the key sequence at `i`: E1 and five bytes (Pause), E0 and a code, or one byte.
std::size_t sequenceLength(const Bytes& b, std::size_t i)
{
    if (b[i] == 0xE1)
        return std::min<std::size_t>(6, b.size() - i);
    return b[i] == 0xE0 && i + 1 < b.size() ? 2 : 1;
}

// A Tab or Esc make: a pause or the end of the play.
bool special(const Bytes& b)
{
    return std::find(b.begin(), b.end(), 0x0F) != b.end() || std::find(b.begin(), b.end(), 0x01) != b.end();
}

Slot& slot(long f)
{
    return play.slots[f];
}

bool known(const Slot& s, long f, int m)
{
    return (s.known >> m & 1) || (play.left[m] && f > play.leftAfter[m] + 1);
}

// Frame f's delivery: the host's decision once it came, else every machine's bytes known, in order.
Bytes delivery(long f)
{
    Slot& s = slot(f);
    if (s.byHost)
        return s.hostBytes;
    Bytes out;
    for (int m = 1; m <= 8; ++m)
        out.insert(out.end(), s.bytes[m].begin(), s.bytes[m].end());
    return out;
}

// Confirmed: every machine of the play has its bytes there (a joiner: or the host decided it).
bool confirmable(long f)
{
    Slot& s = slot(f);
    if (s.byHost)
        return true;
    if (play.machines == 0)
        return false;
    for (int m = 1; m <= 8; ++m)
        if ((play.machines >> (m - 1) & 1) && !known(s, f, m))
            return false;
    return true;
}

void advanceConfirmed()
{
    while (confirmable(play.confirmed + 1))
        ++play.confirmed;
}

void changed(long f)
{
    Slot& s = slot(f);
    if (s.run && s.used != delivery(f))
        play.correctFrom = std::min(play.correctFrom, f);
}

[[noreturn]] void fault(const std::string& what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "rollback: %s\n", what.c_str());
    throw platform::ProgramExit{70, false};
}

flow::Snapshot& snapshotOf(long f)
{
    return play.snapshots[static_cast<std::size_t>(f) % play.snapshots.size()];
}

// The timeline again from the first frame whose delivery changed up to the last frame run (called
// at a pump point, where that frame has ended, or at the end mark of that frame): the game runs
// those frames once more from the snapshot, and nothing of them is shown.
void correct()
{
    if (play.correctFrom > play.run)
        return;
    const long from = play.correctFrom, to = play.run;
    if (to - from + 1 > static_cast<long>(play.snapshots.size()) - 1)
        fault("frame " + std::to_string(from) + " is older than the snapshots kept");
    flow::loadSnapshot(snapshotOf(from));
    play.again = true;
    for (long f = from; f <= to; ++f) {
        play.againFrame = f;
        if (flow::runFrame() && f < to)
            fault("the play ended in frame " + std::to_string(f) + ", run again");
    }
    play.again = false;
    play.correctFrom = NONE;
    ++play.figures.corrections;
    play.figures.deepest = std::max(play.figures.deepest, to - from + 1);
}

void checkDigests()
{
    const long final = std::min({play.confirmed, play.ended, play.correctFrom - 1});
    for (auto it = play.slots.begin(); it != play.slots.end() && it->first <= final; ++it) {
        Slot& s = it->second;
        if (s.expected && !s.checked) {
            s.checked = true;
            if (s.digest != s.hostDigest && play.differing == 0)
                play.differing = it->first + 1;
        }
    }
}

}  // namespace

void startPlay(int me, uint8_t machines, int prediction, int inputDelay)
{
    endPlay();
    play.on = true;
    play.me = me;
    play.machines = machines;
    play.prediction = std::clamp(prediction, 0, MOST_PREDICTION);
    play.inputDelay = std::clamp(inputDelay, 0, MOST_INPUT_DELAY);
    play.snapshots.resize(static_cast<std::size_t>(play.prediction) + 3);
}

void endPlay()
{
    const Figures kept = play.figures;
    play = Play();
    play.figures = kept;
}

bool active()
{
    return play.on;
}

int prediction()
{
    return play.prediction;
}

void setMachines(uint8_t machines)
{
    play.machines = machines;
}

std::vector<Input> own(long k, const Bytes& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = sequenceLength(bytes, i);
        play.pending.insert(play.pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                            bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    std::vector<Input> out;
    // Whole sequences into the frame, up to the first Tab or Esc make and within the frame's room.
    auto take = [](bool specials) {
        Bytes b;
        std::size_t i = 0;
        while (i < play.pending.size()) {
            const std::size_t n = sequenceLength(play.pending, i);
            const Bytes one(play.pending.begin() + static_cast<std::ptrdiff_t>(i),
                            play.pending.begin() + static_cast<std::ptrdiff_t>(i + n));
            if (special(one) != specials || b.size() + n > FRAME_BYTES)
                break;
            b.insert(b.end(), one.begin(), one.end());
            i += n;
        }
        play.pending.erase(play.pending.begin(), play.pending.begin() + static_cast<std::ptrdiff_t>(i));
        return b;
    };
    const long target = k + play.inputDelay;
    while (play.committed < target) {
        ++play.committed;
        out.push_back({play.committed, play.committed == target ? take(false) : Bytes{}});
    }
    // A Tab or Esc goes to a frame no machine can have run yet: every machine runs at most the
    // window past the last confirmed frame, which is at most this machine's last frame sent.
    if (!play.pending.empty() && special(Bytes(play.pending.begin(), play.pending.begin() + 1))) {
        const long at = play.committed + play.prediction + 1;
        while (play.committed < at - 1)
            out.push_back({++play.committed, {}});
        out.push_back({++play.committed, take(true)});
    }
    for (const Input& i : out)
        received(play.me, i.frame, i.bytes);
    return out;
}

bool acceptable(long f)
{
    return f <= play.run + AHEAD_LIMIT;
}

void received(int m, long f, const Bytes& bytes)
{
    if (m < 1 || m > 8 || f <= play.taken || !acceptable(f))
        return;
    Slot& s = slot(f);
    s.bytes[m] = bytes;
    s.known = static_cast<uint16_t>(s.known | 1 << m);
    play.lastFrame[m] = std::max(play.lastFrame[m], f);
    changed(f);
}

void confirmed(long f, const Bytes& bytes, uint32_t check)
{
    if (!acceptable(f))
        return;
    if (f > 1) {
        Slot& before = slot(f - 1);
        before.expected = true;
        before.hostDigest = check;
    }
    play.hostThrough = std::max(play.hostThrough, f);
    Slot& s = slot(f);
    if (f <= play.taken) {  // confirmed here already, from every machine's bytes
        if (s.used != bytes && play.differing == 0)
            play.differing = f;
        return;
    }
    s.byHost = true;
    s.hostBytes = bytes;
    changed(f);
}

long machineLeft(int m, const Bytes& up)
{
    const long f = play.lastFrame[m] + 1;
    machineLeftAt(m, f, up);
    return f;
}

void machineLeftAt(int m, long f, const Bytes& up)
{
    if (m < 1 || m > 8 || f < 1 || play.left[m])
        return;
    play.leftAfter[m] = f - 1;
    play.left[m] = true;
    received(m, f, up);
}

long lastFrameOf(int m)
{
    return m >= 1 && m <= 8 ? play.lastFrame[m] : 0;
}

Bytes bytesOf(int m, long f)
{
    const auto s = play.slots.find(f);
    if (m < 1 || m > 8 || s == play.slots.end() || !(s->second.known >> m & 1))
        return {};
    return s->second.bytes[m];
}

std::vector<Input> recentInputs(int m, long count)
{
    std::vector<Input> out;
    if (m < 1 || m > 8)
        return out;
    const long last = play.lastFrame[m];
    for (long f = std::max(1L, last - count + 1); f <= last; ++f) {
        const auto s = play.slots.find(f);
        if (s == play.slots.end() || !(s->second.known >> m & 1)) {
            out.clear();  // only frames in a row up to the newest
            continue;
        }
        out.push_back({f, s->second.bytes[m]});
    }
    return out;
}

// Whether frame k may run on a guess: a machine gives its Tab or Esc to a frame at least the
// window past the last frame it sent before, so a frame no farther than the window past every
// machine's newest frame here holds none that has not come. (A joiner's frames confirmed by the
// host's stream alone do not tell that: the host may confirm up to just before another's Tab.)
bool guessable(long k)
{
    if (k > play.confirmed + play.prediction)
        return false;
    for (int m = 1; m <= 8; ++m)
        if ((play.machines >> (m - 1) & 1) && !play.left[m] && k > play.lastFrame[m] + play.prediction)
            return false;
    return true;
}

Step atPumpPoint(long k, Bytes& out)
{
    correct();
    advanceConfirmed();
    checkDigests();
    if (k > play.confirmed && (!guessable(k) || special(delivery(k)))) {
        if (play.waitedAt != k)
            ++(guessable(k) ? play.figures.confirmWaits : play.figures.waits);
        play.waitedAt = k;
        return Step::Wait;
    }
    flow::saveSnapshot(snapshotOf(k));
    Slot& s = slot(k);
    s.used = delivery(k);
    s.run = true;
    play.run = k;
    ++play.figures.frames;
    out = s.used;
    return Step::Go;
}

void frameEnded(long k, const std::string& traceLine, uint32_t digest)
{
    Slot& s = slot(k);
    s.line = traceLine;
    s.digest = digest;
    play.ended = k;
}

Step atPlayEnd(long k)
{
    correct();
    advanceConfirmed();
    checkDigests();
    if (play.confirmed < k || play.correctFrom != NONE)
        return Step::Wait;
    // A joiner that confirmed the last frames from every machine's bytes still waits for the host's
    // deliveries of them (machine 1 is the host): each carries the digest of the frame before, and
    // after the play none would be compared. The last frame's own digest comes with the next read.
    return play.me == 1 || play.hostThrough >= k || play.differing ? Step::Go : Step::Wait;
}

bool rerunning()
{
    return play.again;
}

long rerunFrame()
{
    return play.againFrame;
}

const Bytes& rerunPumpPoint()
{
    flow::saveSnapshot(snapshotOf(play.againFrame));
    Slot& s = slot(play.againFrame);
    s.used = delivery(play.againFrame);
    s.run = true;
    return s.used;
}

std::vector<Confirmed> takeConfirmed()
{
    std::vector<Confirmed> out;
    advanceConfirmed();
    checkDigests();
    // A frame begun has every frame before it ended, so the digest before it is there.
    const long last = std::min({play.confirmed, play.run, play.correctFrom - 1});
    for (long f = play.taken + 1; f <= last; ++f) {
        const auto before = play.slots.find(f - 1);
        out.push_back({f, slot(f).used, f > 1 && before != play.slots.end() ? before->second.digest : 0});
        play.taken = f;
    }
    while (!play.slots.empty() && play.slots.begin()->first < std::min(play.taken, play.lined) - KEPT_FRAMES)
        play.slots.erase(play.slots.begin());
    return out;
}

std::vector<std::string> takeConfirmedLines()
{
    std::vector<std::string> out;
    const long last = std::min({play.taken, play.ended, play.correctFrom - 1});
    for (long f = play.lined + 1; f <= last; ++f) {
        out.push_back(slot(f).line);
        play.lined = f;
    }
    return out;
}

long confirmedThrough()
{
    return play.confirmed;
}

long differingFrame()
{
    return play.differing;
}

Figures figures()
{
    return play.figures;
}

void reset()
{
    play = Play();
}

}  // namespace net::rollback
