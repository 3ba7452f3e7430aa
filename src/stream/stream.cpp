// The clock, the open pump point, the decider of the run and the one hand-over to the keyboard.
#include "stream/stream.h"

#include "platform/keyboard.h"
#include "platform/net/session.h"
#include "stream/recorder.h"
#include "stream/tapeplayer.h"

namespace stream {

namespace {

struct State {
    Clock clock;
    Decider decider = Decider::Alone;
    bool open = false;
    Delivery pending;  // of the open pump point
    Bytes own;         // Host (and a joiner with prediction): offered since the last decision
    std::size_t recorded = 0;  // deliveries of the network game's stream recorded
};

State state;

Bytes takeOwn()
{
    Bytes bytes;
    bytes.swap(state.own);
    return bytes;
}

void open(const PumpPoint& at)
{
    leave();
    state.open = true;
    state.pending.at = at;
    state.pending.bytes.clear();
    state.pending.check = 0;
}

void toKeyboard(const uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        platform::keyboardByte(bytes[i]);
}

// The decider takes bytes that passed the key flow.
void take(const uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return;
    switch (state.decider) {
    case Decider::Alone:
    case Decider::Tape:  // what a source may still offer under a tape (see offer)
        deliver(bytes, count);
        break;
    case Decider::Host:
        net::keysOffered();
        state.own.insert(state.own.end(), bytes, bytes + count);
        break;
    case Decider::Joiner:
        // A joiner sends its keys the moment they come, so that they reach the host a frame earlier;
        // with prediction they are this machine's bytes of the frame, delivered in it.
        if (net::predicting()) {
            net::keysOffered();
            state.own.insert(state.own.end(), bytes, bytes + count);
        } else
            net::sendNow(Bytes(bytes, bytes + count));
        break;
    }
}

Outcome fromNet(net::Pump p, const Bytes& bytes)
{
    Outcome o;
    if (p == net::Pump::Ended)
        o.kind = Outcome::Kind::Ended;
    else if (p == net::Pump::Nothing)
        o.kind = Outcome::Kind::Nothing;
    else
        deliver(bytes);
    return o;
}

}  // namespace

const Clock& clock()
{
    return state.clock;
}

void playStarted()
{
    ++state.clock.plays;
    state.clock.frames = 0;
    state.clock.reads = 0;
    state.clock.inPlay = true;
}

void frameEnded()
{
    ++state.clock.frames;
    ++state.clock.framesEver;
}

void playEnded()
{
    state.clock.inPlay = false;
}

PumpPoint delayPoint()
{
    return {false, state.clock.plays, state.clock.frames + 1};
}

PumpPoint readPoint()
{
    return {true, state.clock.plays, state.clock.reads + 1};
}

void setDecider(Decider decider)
{
    state.decider = decider;
}

Decider decider()
{
    return state.decider;
}

Outcome openDelay()
{
    open(delayPoint());
    if (state.decider == Decider::Tape) {
        const Outcome o = tape::atDelay();
        if (o.kind != Outcome::Kind::Delivered)
            return o;
    }
    return {};
}

Outcome closeDelay(uint16_t paceMs, int waitMs)
{
    if (state.decider != Decider::Host && state.decider != Decider::Joiner)
        return {};
    Bytes bytes;
    return fromNet(net::frame(takeOwn(), paceMs, waitMs, bytes), bytes);
}

void openRead()
{
    open(readPoint());
}

Outcome closeRead(int blockMs)
{
    Outcome o;
    switch (state.decider) {
    case Decider::Alone:
        if (state.pending.bytes.empty())
            o.kind = Outcome::Kind::Nothing;
        break;
    case Decider::Tape:
        o = tape::atRead();
        break;
    case Decider::Host:
    case Decider::Joiner: {
        Bytes bytes;
        o = fromNet(net::wait(takeOwn(), blockMs, bytes), bytes);
        break;
    }
    }
    if (o.kind == Outcome::Kind::Delivered)
        ++state.clock.reads;
    return o;
}

void leave()
{
    if (!state.open)
        return;
    state.open = false;
    if (state.decider != Decider::Host && state.decider != Decider::Joiner) {
        recorder::delivered(state.pending);
        return;
    }
    // A network game records the session's stream, every delivery once it is decided: with
    // prediction, a frame once it is confirmed (what was delivered here may have been a guess).
    const auto& stream = net::deliveries();
    for (; state.recorded < stream.size(); ++state.recorded)
        recorder::delivered(stream[state.recorded]);
}

bool inPump()
{
    return state.open;
}

void offer(const uint8_t* bytes, std::size_t count, Source source)
{
    if (count == 0 || (state.decider == Decider::Tape && source == Source::Players))
        return;  // a replay plays alone: the keyboard and the controllers deliver nothing
    take(bytes, count);
}

void deliver(const uint8_t* bytes, std::size_t count)
{
    state.pending.bytes.insert(state.pending.bytes.end(), bytes, bytes + count);
    toKeyboard(bytes, count);
}

const Bytes& delivered()
{
    return state.pending.bytes;
}

void deliverAgain(const Bytes& bytes)
{
    toKeyboard(bytes.data(), bytes.size());
}

bool gameHasKeyboard()
{
    return platform::getInterruptVector9() != platform::biosKeyboardInterrupt;
}

void reset()
{
    state = State();
    tape::reset();
}

}  // namespace stream
