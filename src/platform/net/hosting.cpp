// The hosting side of a network game: the door and the handshake with the game's code, the seats,
// each machine's keys merged into the stream of deliveries within their budgets, and the lag.
#include "platform/net/hosting.h"

#include <enet/enet.h>
#include <enet/time.h>  // ENET_TIME_DIFFERENCE, for the finish
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>

#include "platform/cmdline.h"
#include "platform/net/admission.h"
#include "platform/net/guard.h"
#include "platform/net/keys.h"
#include "platform/net/frames.h"
#include "platform/net/limits.h"
#include "platform/net/pace.h"
#include "platform/net/rollback.h"
#include "platform/net/transport.h"
#include "stream/keyseq.h"
#include "stream/stream.h"
#include "world/world.h"

namespace net::hosting {

namespace {

using transport::Clock;
using transport::millisecondsSince;
using transport::say;
using transport::send;

constexpr std::size_t MAX_MACHINES = 8;     // the host included
constexpr std::size_t MAX_PENDING = 64;     // Keys messages a machine may have waiting for the next pump point
constexpr uint32_t LAG_LIMIT = 32;          // deliveries a machine may be behind before the host waits for it
constexpr int HANDSHAKE_LIMIT_MS = 2000;    // time a connected peer has to say hello and prove the code
constexpr int REPORT_EVERY_MS = 5000;       // what the door turned away is told at most this often
constexpr std::size_t NAME_SHOWN = 40;      // of a machine's name in messages and the title

// A Keys message waiting for a pump point; `alsoDone` counts the messages after it that were
// dropped as over the bound, so that the count of messages delivered stays right.
struct Pending {
    std::vector<uint8_t> bytes;
    uint32_t alsoDone = 0;
};

struct Machine {
    ENetPeer* peer = nullptr;
    // Greeting: connected; Challenged: said hello, asked for its proof of the code; Waiting: in,
    // from the next question on; Live: plays.
    enum class State { Greeting, Challenged, Waiting, Live } state = State::Greeting;
    int number = 0;
    std::string name, address;
    uint8_t players = ALL_PLAYERS;  // asked for in its hello, then the ones it got
    bool typist = false;            // may type at the questions and the pause
    bool refused = false;           // told why not; it goes when its refusal has gone
    admission::Nonce nonce{}, hostNonce{};
    std::deque<Pending> pending;  // Keys bytes not yet delivered
    uint32_t keysThrough = 0;  // its Keys messages fully delivered
    uint32_t played = 0;  // deliveries it has played
    uint32_t catchUpTo = 0;        // admitted at a read: the deliveries so far, which it replays first
    Clock::time_point admittedAt;  // when it was let in
    HeldKeys held;         // by the bytes delivered, or with prediction received, from it
    HeldKeys heldInGame;   // with prediction: by its bytes in the frames confirmed and run
    // Dropped: malformed messages; key bytes it may not send; over its budget with the backlog
    // full; left over in the backlog when a play ended.
    std::size_t malformed = 0, droppedBytes = 0, floodedBytes = 0, leftOverBytes = 0;
    limits::KeyBudget budget;
    limits::BehindClock behind;    // in lock-step: too far behind; with prediction: holding the game
    long long holdingSince = -1;   // with prediction: the game waits for its frames since then (ms)
    Clock::time_point since;        // connected at
    std::vector<Delivery> outbox;
    uint32_t outboxFirst = 0;
    bool inPlay = false;           // with prediction: its bytes are in every frame of this play
    uint16_t resend = 0;           // bit m: machine m's newest frames go to it again, unreliably
    std::vector<Message> early;    // with prediction: Inputs of a play the host has not begun yet
};

// Everything the hosting machine keeps, and nothing else does.
struct Hosting {
    Settings settings;
    ENetHost* enet = nullptr;
    std::string code;
    admission::Salt salt{};
    admission::Key key;
    std::string lastRoster;  // as last said on standard error
    std::vector<RosterEntry> lastSent;  // the roster as the joined machines last had it
    std::size_t handshakesLate = 0, wrongCodes = 0;
    bool wasInPlay = false;  // at the last pump point
    Clock::time_point lastReport{};
    std::vector<Delivery> history;
    std::vector<uint8_t> ownPending, releases;
    std::list<Machine> machines;
    std::size_t ownDropped = 0;
    PumpPoint paced{true, -1, 0};  // the frame whose delay has passed (a machine behind makes it ask again)
    int prediction = 0;            // the window this host gives its machines (rollback.h)
    // With prediction: the machines that left this play, and the keys their confirmed frames hold
    // down until the frame their keys go up in (let go at the play's end if it ends before).
    struct Gone {
        int number;
        HeldKeys held;
    };
    std::vector<Gone> gone;
};

Hosting host;

// A machine's own name, as it told it, made fit for one line.
std::string nameText(const std::string& name)
{
    return platform::cmdline::quote(name, NAME_SHOWN);
}

std::string machineText(const Machine& m)
{
    return "machine " + std::to_string(m.number) + (m.name.empty() ? "" : " " + nameText(m.name)) + " (" + m.address +
           (m.state == Machine::State::Waiting || m.state == Machine::State::Live ? ", " + playersText(m.players) : "") +
           ")";
}

std::string droppedText(std::size_t malformed, std::size_t bytes, std::size_t flooded, std::size_t leftOver,
                        const char* who = "it")
{
    std::string s;
    auto add = [&s](std::size_t n, const char* what) {
        if (n)
            s += (s.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(malformed, "malformed message(s)");
    const std::string forbidden = std::string("key byte(s) ") + who + " may not send";
    add(bytes, forbidden.c_str());
    add(flooded, who == std::string("it") ? "key byte(s) over its budget" : "key byte(s) over their budgets");
    add(leftOver, "key byte(s) still waiting when a play ended");
    return s;
}

uint8_t hostPlayers();

// Every machine that plays, the host first, for the joined machines' lists.
std::vector<RosterEntry> rosterEntries()
{
    std::string name = host.settings.name;
    if (char computer[256] = ""; name.empty() && gethostname(computer, sizeof computer - 1) == 0)
        name = computer;
    std::vector<RosterEntry> entries = {{1, hostPlayers(), name}};
    for (const Machine& m : host.machines)
        if (m.state == Machine::State::Live)
            entries.push_back({static_cast<uint8_t>(m.number), m.players, m.name});
    std::sort(entries.begin(), entries.end(), [](const RosterEntry& a, const RosterEntry& b) { return a.machine < b.machine; });
    return entries;
}

// The list of who plays, said only when it changed, here and to every joined machine.
void sayConnected()
{
    const std::string now = roster();
    if (now != host.lastRoster)
        say("connected: " + now);
    host.lastRoster = now;
    Message r;
    r.type = Type::Roster;
    r.roster = rosterEntries();
    if (r.roster == host.lastSent)
        return;
    for (Machine& m : host.machines)
        if (m.state == Machine::State::Live)
            send(m.peer, r);
    host.lastSent = r.roster;
}

// What the door turned away, in one line every few seconds at most.
void reportDoor(bool now)
{
    if (!now && millisecondsSince(host.lastReport) < REPORT_EVERY_MS)
        return;
    std::string text = guard::takeReport();
    auto add = [&text](std::size_t& n, const char* what) {
        if (n)
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        n = 0;
    };
    add(host.handshakesLate, "connection(s) that did not say hello and prove the code within 2 s");
    add(host.wrongCodes, "machine(s) refused for a wrong code");
    if (!text.empty())
        say("turned away: " + text);
    host.lastReport = Clock::now();
}

void forwardInputs(int machine, const std::vector<rollback::Input>& inputs, const ENetPeer* except);
bool inPlay();

// A machine leaves for good: the keys it held are let go in the next delivery.
void dropMachine(std::list<Machine>::iterator m, const std::string& why)
{
    if (m->state == Machine::State::Live) {
        const std::vector<uint8_t> up = m->held.release();
        if (rollback::active() && m->inPlay && inPlay()) {
            // Its keys are let go in the frame after its last: every machine delivers them there,
            // and is told that no frame after it waits for this machine.
            const long at = rollback::machineLeft(m->number, up);
            host.gone.push_back({m->number, m->heldInGame});
            m->inPlay = false;
            // Its newest frames go reliably, so that none of them is missing anywhere.
            const Message last = frames::inputsMessage(m->number, rollback::recentInputs(m->number, frames::RESENT_FRAMES));
            Message left;
            left.type = Type::Left;
            left.machine = static_cast<uint8_t>(m->number);
            left.deliveries = {{{false, stream::clock().plays, at}, up}};
            for (Machine& o : host.machines)
                if (o.state == Machine::State::Live && o.inPlay && o.peer != m->peer) {
                    if (!last.deliveries.empty())
                        send(o.peer, last);
                    send(o.peer, left);
                }
        } else {
            host.releases.insert(host.releases.end(), up.begin(), up.end());
        }
        const std::string dropped = droppedText(m->malformed, m->droppedBytes, m->floodedBytes, m->leftOverBytes);
        say(machineText(*m) + " left (" + why + ")" + (up.empty() ? "" : "; the keys it held are let go") +
            (dropped.empty() ? "" : "; dropped: " + dropped));
    } else if (m->state == Machine::State::Waiting) {
        say(machineText(*m) + " left before it joined (" + why + ")");
    }
    if (m->peer)
        m->peer->data = nullptr;
    host.machines.erase(m);
    sayConnected();
}

// The host drops a machine it does not wait for any longer: the machine is told why (after what
// was sent to it already, so it plays that first), and ends saying so.
void expel(std::list<Machine>::iterator m, const std::string& why)
{
    Message bye;
    bye.type = Type::Bye;
    bye.farewell = Farewell::Dropped;
    bye.text = why;
    send(m->peer, bye);
    enet_peer_disconnect_later(m->peer, 0);
    enet_host_flush(host.enet);
    dropMachine(m, why);
}

std::list<Machine>::iterator findMachine(ENetPeer* peer)
{
    for (auto m = host.machines.begin(); m != host.machines.end(); ++m)
        if (m->peer == peer)
            return m;
    return host.machines.end();
}

void refuse(Machine& m, const std::string& why)
{
    Message r;
    r.type = Type::Refuse;
    r.version = ZEPHYRA_VERSION;
    r.text = why;
    send(m.peer, r);
    enet_peer_disconnect_later(m.peer, 0);
    m.state = Machine::State::Greeting;
    m.refused = true;
    m.since = Clock::now();
}

bool listed(const Machine& m)
{
    return m.state == Machine::State::Waiting || m.state == Machine::State::Live;
}

// The players the host keeps for its own machine: its --players-here, or player 1.
uint8_t hostReserved()
{
    return host.settings.players != ANY_PLAYERS ? host.settings.players : 1;
}

// What this machine's keyboard may fly now: its --players-here, or every player no joined machine
// flies.
uint8_t hostPlayers()
{
    if (host.settings.players != ANY_PLAYERS)
        return host.settings.players;
    uint8_t taken = 0;
    for (const Machine& m : host.machines)
        if (listed(m))
            taken |= m.players;
    return static_cast<uint8_t>(ALL_PLAYERS & ~taken);
}

// Who owns player p already: "the host" or a machine, "" for nobody.
std::string ownerOf(int p)
{
    if (hostReserved() >> (p - 1) & 1)
        return "this game's host";
    for (const Machine& m : host.machines)
        if (listed(m) && (m.players >> (p - 1) & 1))
            return machineText(m);
    return "";
}

void hello(Machine& m, const Message& h)
{
    if (h.protocol != PROTOCOL || h.version != ZEPHYRA_VERSION) {
        // Outside text: a plain version as it is, anything else quoted, so that a version with a
        // blank at its end does not look like this one.
        const bool plain = h.version.size() <= 40 && std::all_of(h.version.begin(), h.version.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".-+~_", c);
                           });
        const std::string theirs = (plain ? h.version : platform::cmdline::quote(h.version, 40)) + " (protocol " +
                                   std::to_string(h.protocol) + ")";
        const std::string why = "the host runs version " ZEPHYRA_VERSION " (protocol " + std::to_string(PROTOCOL) +
                                ") and this machine runs " + theirs + "; both must run the same version";
        say("refused " + m.address + ": it runs version " + theirs + ", this machine runs " ZEPHYRA_VERSION
            " (protocol " + std::to_string(PROTOCOL) + ")");
        refuse(m, why);
        return;
    }
    m.name = h.text;
    m.players = h.players;
    m.nonce = h.nonce;
    m.hostNonce = admission::makeNonce();
    m.state = Machine::State::Challenged;
    Message c;
    c.type = Type::Challenge;
    c.salt = host.salt;
    c.nonce = m.hostNonce;
    send(m.peer, c);
}

// The proof of the code, then the players: the host's are its own, a claim that overlaps an owned
// seat is refused naming it, and a machine that claims none gets the lowest free player.
void answer(Machine& m, const Message& a)
{
    if (!admission::same(a.proof, admission::joinerProof(host.key, m.hostNonce, m.nonce))) {
        ++host.wrongCodes;
        refuse(m, "wrong code (the host shows the game's code on its screen and its standard error)");
        reportDoor(false);
        return;
    }
    std::size_t count = 1;
    for (const Machine& other : host.machines)
        count += listed(other);
    if (count >= MAX_MACHINES) {
        say("refused " + m.address + ": " + std::to_string(MAX_MACHINES) + " machines are connected already");
        refuse(m, "the game has " + std::to_string(MAX_MACHINES) + " machines already");
        return;
    }
    if (m.players == ANY_PLAYERS) {
        for (int p = 1; p <= world::MAX_PLAYERS && m.players == ANY_PLAYERS; ++p)
            if (ownerOf(p).empty())
                m.players = static_cast<uint8_t>(1 << (p - 1));
        if (m.players == ANY_PLAYERS) {
            say("refused " + m.address + ": every player is flown already");
            refuse(m, "every player of the game is flown already");
            return;
        }
    } else {
        for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
            const std::string owner = (m.players >> (p - 1) & 1) ? ownerOf(p) : "";
            if (owner.empty())
                continue;
            say("refused " + m.address + ": it asks for player " + std::to_string(p) + ", which " + owner + " flies");
            refuse(m, "player " + std::to_string(p) + " is flown by " + owner + "; ask for another with --players-here");
            return;
        }
    }
    // The smallest number no machine has now, so that the numbers of machines that left come back.
    m.number = 2;
    while (std::any_of(host.machines.begin(), host.machines.end(),
                       [&](const Machine& o) { return listed(o) && o.number == m.number; }))
        ++m.number;
    m.typist = std::find(host.settings.typists.begin(), host.settings.typists.end(), m.name) !=
               host.settings.typists.end();
    m.state = Machine::State::Waiting;
    Message seats;
    seats.type = Type::Seats;
    seats.players = m.players;
    seats.proof = admission::hostProof(host.key, m.hostNonce, m.nonce);
    send(m.peer, seats);
    say(machineText(m) + " asks to join; it joins at the next question");
}

void keys(Machine& m, const Message& k)
{
    if (k.sequence > host.history.size() || k.sequence < m.played) {
        ++m.malformed;  // it cannot have played what it was never sent, nor unplay
    } else {
        m.played = k.sequence;
    }
    if (m.pending.size() >= MAX_PENDING) {
        m.floodedBytes += k.bytes.size();
        ++m.pending.back().alsoDone;  // still counted as delivered, so the numbers stay aligned
        return;
    }
    m.pending.push_back({k.bytes, 0});
}

// Every machine of the play but `except` gets these bytes of `machine`: reliably now, and the
// newest frames unreliably when the host next sends (resendInputs), all in as few packets as can be.
void forwardInputs(int machine, const std::vector<rollback::Input>& inputs, const ENetPeer* except)
{
    if (inputs.empty())
        return;
    for (Machine& o : host.machines)
        if (o.state == Machine::State::Live && o.inPlay && o.peer != except) {
            frames::sendTo(o.peer, machine, inputs, 0, true);
            o.resend = static_cast<uint16_t>(o.resend | 1 << machine);
        }
}

void resendInputs()
{
    bool any = false;
    for (Machine& o : host.machines) {
        for (int m = 1; m <= world::MAX_PLAYERS && o.resend; ++m)
            if (o.resend >> m & 1) {
                if (o.state == Machine::State::Live && o.inPlay)
                    frames::sendTo(o.peer, m, {}, 0);
                any = true;
            }
        o.resend = 0;
    }
    if (any)
        enet_host_flush(host.enet);
}

// A joined machine's own bytes for frames of the play: frames in a row after its last, only keys
// it may send, and a Tab or Esc only in a frame the window kept everybody from having run.
void inputsFrom(Machine& m, const Message& in)
{
    if (in.sequence > host.history.size())
        ++m.malformed;  // it cannot have played what it was never sent (older counts come late, unreliably)
    else if (in.sequence >= m.played)
        m.played = in.sequence;
    const int game = in.deliveries.front().at.game;
    if (rollback::active() && m.inPlay && game == stream::clock().plays && !inPlay())
        return;  // frames past the play's end (committed ahead with an input delay): never played
    if (!rollback::active() || !m.inPlay || game != stream::clock().plays) {
        if (game == stream::clock().plays + 1 && m.early.size() < MAX_PENDING)
            m.early.push_back(in);  // it began the next play before this machine did
        else if (game > stream::clock().plays || (game == stream::clock().plays && rollback::active()))
            ++m.malformed;  // a play not begun, or one it is not in
        return;  // else late copies of a play that is over
    }
    const long before = rollback::lastFrameOf(m.number);
    const long long now = millisecondsSince(Clock::time_point{});
    std::vector<rollback::Input> taken;
    for (const Delivery& d : in.deliveries) {
        const long f = static_cast<long>(d.at.index);
        if (f <= rollback::lastFrameOf(m.number))
            continue;  // had already (the same frames come again on the unreliable channel)
        if (f != rollback::lastFrameOf(m.number) + 1)
            break;  // after a gap: the frames between come first
        if (!rollback::acceptable(f)) {
            ++m.malformed;  // farther ahead than any machine of the game can be
            break;
        }
        std::vector<uint8_t> allowed;
        m.droppedBytes += filterKeys(d.bytes, m.players, true, allowed);
        // The same budget as the keys of the host's stream: a frame over it is taken empty, so
        // that every machine is forwarded the same.
        m.budget.nextPoint();
        if (!m.budget.take(allowed.size(), now)) {
            m.floodedBytes += allowed.size();
            allowed.clear();
        }
        if (f <= before + rollback::prediction()) {
            const auto n = allowed.size();
            allowed.erase(std::remove_if(allowed.begin(), allowed.end(), [](uint8_t b) { return b == 0x01 || b == 0x0F; }),
                          allowed.end());
            m.droppedBytes += n - allowed.size();
        }
        m.held.follow(allowed);
        rollback::received(m.number, f, allowed);
        taken.push_back({f, allowed});
    }
    forwardInputs(m.number, taken, m.peer);
}

void receive(Machine& m, const uint8_t* data, std::size_t size)
{
    Message message;
    if (!decode(data, size, message)) {
        ++m.malformed;
        return;
    }
    if (m.refused)
        return;  // it has had its answer
    if (m.state == Machine::State::Greeting && message.type == Type::Hello)
        hello(m, message);
    else if (m.state == Machine::State::Challenged && message.type == Type::Answer)
        answer(m, message);
    else if (m.state == Machine::State::Live && message.type == Type::Keys)
        keys(m, message);
    else if (m.state == Machine::State::Live && message.type == Type::Inputs && host.prediction > 0)
        inputsFrom(m, message);
    else
        ++m.malformed;  // well formed, but not a message a joiner sends now
}

void serviceHost(int timeoutMs)
{
    if (!host.enet)
        return;
    resendInputs();
    ENetEvent event;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (transport::next(host.enet, deadline, event)) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            Machine m;
            m.peer = event.peer;
            m.address = transport::addressText(event.peer->address);
            m.since = Clock::now();
            transport::configurePeer(event.peer);
            host.machines.push_back(std::move(m));
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            auto m = findMachine(event.peer);
            if (m != host.machines.end())
                receive(*m, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            auto m = findMachine(event.peer);
            if (m != host.machines.end())
                dropMachine(m, "it stopped answering or said goodbye");
        }
    }
    // A handshake that is not completed in time holds no slot: neither ENet's half-open ones nor
    // a peer that never says hello and proves the code (nor one refused, once its refusal went).
    guard::reapHalfOpen(host.enet);
    for (auto m = host.machines.begin(); m != host.machines.end();) {
        auto next = std::next(m);
        if (!listed(*m) && millisecondsSince(m->since) > HANDSHAKE_LIMIT_MS) {
            if (!m->refused)
                ++host.handshakesLate;
            enet_peer_disconnect_now(m->peer, 0);
            host.machines.erase(m);
        }
        m = next;
    }
    reportDoor(false);
}

void flushOutboxes()
{
    for (Machine& m : host.machines) {
        if (m.state != Machine::State::Live || m.outbox.empty())
            continue;
        Message d;
        d.type = Type::Deliver;
        d.sequence = m.outboxFirst;
        d.keysThrough = m.keysThrough;
        d.deliveries = std::move(m.outbox);
        send(m.peer, d);
        m.outbox.clear();
    }
    enet_host_flush(host.enet);
}

// Machines that asked to join are let in at a read outside play: they replay every delivery so
// far, then play on with everybody.
void admit()
{
    for (Machine& m : host.machines) {
        if (m.state != Machine::State::Waiting)
            continue;
        Message w;
        w.type = Type::Welcome;
        w.machine = static_cast<uint8_t>(m.number);
        w.sequence = static_cast<uint32_t>(host.history.size() + 1);
        w.prediction = static_cast<uint8_t>(host.prediction);
        send(m.peer, w);
        for (std::size_t at = 0; at < host.history.size(); at += MAX_DELIVERIES) {
            Message d;
            d.type = Type::Deliver;
            d.sequence = static_cast<uint32_t>(at + 1);
            const std::size_t end = std::min(host.history.size(), at + MAX_DELIVERIES);
            d.deliveries.assign(host.history.begin() + static_cast<std::ptrdiff_t>(at),
                                host.history.begin() + static_cast<std::ptrdiff_t>(end));
            send(m.peer, d);
        }
        m.state = Machine::State::Live;
        m.played = 0;
        m.catchUpTo = static_cast<uint32_t>(host.history.size());
        m.admittedAt = Clock::now();
        m.pending.clear();
        say(machineText(m) + " joined");
        sayConnected();
    }
    enet_host_flush(host.enet);
}

bool inPlay()
{
    return stream::clock().inPlay;
}

// A play has ended: what the machines sent during it and is still waiting is not typed at the
// questions that follow, and the keys they hold are let go, since their releases may be among it.
void dropBacklogs()
{
    for (Machine& m : host.machines) {
        for (const Pending& p : m.pending) {
            m.leftOverBytes += p.bytes.size();
            m.keysThrough += 1 + p.alsoDone;
        }
        m.pending.clear();
        // With prediction the keys held are those of the frames run: a machine may have sent
        // frames past the play's end, which are not.
        const bool predicted = rollback::active() && m.inPlay;
        const std::vector<uint8_t> up = predicted ? m.heldInGame.release() : m.held.release();
        if (predicted)
            m.held = HeldKeys();
        host.releases.insert(host.releases.end(), up.begin(), up.end());
    }
    for (Hosting::Gone& g : host.gone) {
        const std::vector<uint8_t> up = g.held.release();
        host.releases.insert(host.releases.end(), up.begin(), up.end());
    }
    host.gone.clear();
}

// Of whole key sequences, the releases of keys the machine holds: at a read where it may not
// type, it may still let go, so that no key stays down through the pause. The rest is dropped.
std::size_t releasesOnly(const std::vector<uint8_t>& in, const HeldKeys& held, std::vector<uint8_t>& out)
{
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = stream::readSequence(in.data(), in.size(), i).length;
        const bool extended = in[i] == 0xE0 && n == 2;
        const uint8_t code = in[i + n - 1];
        const bool release = (n == 1 || extended) && (code & 0x80) && held.down[(code & 0x7F) | (extended ? 0x80 : 0)];
        if (release)
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(i + n));
        else
            dropped += n;
        i += n;
    }
    return dropped;
}

// Called at the host's pump points: the first one after a play drops what waited through it.
void noticePlayEnd()
{
    if (host.wasInPlay && !inPlay())
        dropBacklogs();
    host.wasInPlay = inPlay();
}

// What this pump point delivers: keys let go for machines that left, this machine's keys, then
// each joined machine's keys in the order it sent them, whole messages only, as many as fit in
// the delivery and in the machine's budget. At a read (the questions, the pause, the again
// question) only the host and the machines it named type.
std::vector<uint8_t> merge(const std::vector<uint8_t>& own, bool atRead)
{
    std::vector<uint8_t> out;
    out.swap(host.releases);
    host.ownDropped += filterKeys(own, hostPlayers(), inPlay(), host.ownPending);
    std::size_t take = 0;
    while (take < host.ownPending.size()) {
        const std::size_t n = stream::readSequence(host.ownPending.data(), host.ownPending.size(), take).length;
        if (out.size() + take + n > MAX_DELIVERY_BYTES)
            break;
        take += n;
    }
    out.insert(out.end(), host.ownPending.begin(), host.ownPending.begin() + static_cast<std::ptrdiff_t>(take));
    host.ownPending.erase(host.ownPending.begin(), host.ownPending.begin() + static_cast<std::ptrdiff_t>(take));
    const long long now = millisecondsSince(Clock::time_point{});
    for (Machine& m : host.machines) {
        if (m.state != Machine::State::Live)
            continue;
        m.budget.nextPoint();
        while (!m.pending.empty()) {
            std::vector<uint8_t> allowed;
            std::size_t dropped = filterKeys(m.pending.front().bytes, m.players, inPlay(), allowed);
            if (atRead && !m.typist) {
                std::vector<uint8_t> passed;
                dropped += releasesOnly(allowed, m.held, passed);
                allowed.swap(passed);
            }
            if (out.size() + allowed.size() > MAX_DELIVERY_BYTES || !m.budget.take(allowed.size(), now))
                break;
            m.droppedBytes += dropped;
            m.held.follow(allowed);
            out.insert(out.end(), allowed.begin(), allowed.end());
            m.keysThrough += 1 + m.pending.front().alsoDone;
            m.pending.pop_front();
        }
    }
    return out;
}

void decide(const PumpPoint& at, std::vector<uint8_t> bytes, uint32_t check)
{
    host.history.push_back({at, std::move(bytes), check});
    const auto sequence = static_cast<uint32_t>(host.history.size());
    for (Machine& m : host.machines) {
        if (m.state != Machine::State::Live)
            continue;
        if (m.outbox.empty())
            m.outboxFirst = sequence;
        m.outbox.push_back(host.history.back());
    }
    // With prediction the machines confirm the frames themselves; the host's frames only check
    // them, and go RELIABLE_EVERY at a time, so that few reliable packets are under way.
    if (!rollback::active() || at.wait || at.index % frames::RELIABLE_EVERY == 0)
        flushOutboxes();
}

// A machine let in at a read first replays the whole evening so far, which a loaded machine may take
// seconds to do: that is not lag. It has CATCH_UP_LIMIT_MS for it; after that, lag counts as usual.
constexpr long long CATCH_UP_LIMIT_MS = 60000;

bool catchingUp(const Machine& m)
{
    return m.played < m.catchUpTo && millisecondsSince(m.admittedAt) < CATCH_UP_LIMIT_MS;
}

// The host does not run away from its machines: one that falls too far behind is waited for (the
// frame asks again, and the caller keeps its window alive meanwhile), and dropped once it has been
// behind for BEHIND_LIMIT_MS in all within the window, however it trickles. True while one is.
bool machinesBehind()
{
    const long long now = millisecondsSince(Clock::time_point{});
    bool waiting = false;
    for (auto m = host.machines.begin(); m != host.machines.end();) {
        const auto next = std::next(m);
        if (m->state == Machine::State::Live) {
            const bool behind = host.history.size() > m->played + LAG_LIMIT;
            m->behind.update(behind && !catchingUp(*m), now);
            if (m->behind.over()) {
                expel(m, "it was more than " + std::to_string(LAG_LIMIT) + " pump points behind for " +
                                   std::to_string(limits::BEHIND_LIMIT_MS / 1000) + " s within " +
                                   std::to_string(limits::BEHIND_WINDOW_MS / 1000) + " s");
            } else {
                waiting = waiting || behind;
            }
        }
        m = next;
    }
    return waiting;
}


}  // namespace

bool start(const Settings& settings, std::string& error)
{
    ENetAddress address;
    if (!transport::start(error) || !admission::start(error) ||
        !transport::parseAddress(settings.address, true, address, error))
        return false;
    host.enet = enet_host_create(&address, 4 * MAX_MACHINES, transport::CHANNELS, 0, 0);
    if (!host.enet) {
        error = "cannot listen on " + transport::addressText(address) + " (is the port in use?)";
        return false;
    }
    host.enet->maximumPacketSize = transport::MAX_PACKET;
    // Silent peers from one address cannot take every slot from the machines elsewhere, and the
    // packets a peer has not finished sending hold a few MiB at most, not ENet's 32 MiB each.
    host.enet->duplicatePeers = MAX_MACHINES;
    host.enet->maximumWaitingData = 1u << 20;
    guard::reset();
    guard::watch(host.enet);
    host.settings = settings;
    host.code = settings.code.empty() ? admission::makeCode() : settings.code;
    host.salt = admission::makeSalt();
    host.key = admission::makeKey(host.code, host.salt);
    if (!host.key.made) {
        error = "no memory for the game's code";
        reset();
        return false;
    }
    host.lastReport = Clock::now();
    host.lastRoster = roster();
    host.prediction = std::clamp(settings.prediction, 0, static_cast<int>(MAX_PREDICTION));
    say("hosting a game on UDP port " + std::to_string(address.port) +
        (address.host == ENET_HOST_ANY ? " of every IPv4 address of this machine" : " of " + transport::hostText(address)));
    say("the code to join this game is " + host.code + " (zephyra --join THIS-MACHINE --code " + host.code + ")");
    return true;
}

std::string code()
{
    return host.code;
}

bool waitForMachines(int count, int timeoutMs)
{
    const auto start = Clock::now();
    for (;;) {
        int asked = 0;
        for (const Machine& m : host.machines)
            asked += listed(m);
        if (asked >= count)
            return true;
        if (millisecondsSince(start) > timeoutMs)
            return false;
        serviceHost(20);
    }
}

bool othersConnected()
{
    return std::any_of(host.machines.begin(), host.machines.end(), [](const Machine& m) { return listed(m); });
}

std::string roster()
{
    std::vector<const Machine*> live;
    for (const Machine& m : host.machines)
        if (m.state == Machine::State::Live)
            live.push_back(&m);
    std::sort(live.begin(), live.end(), [](const Machine* a, const Machine* b) { return a->number < b->number; });
    std::string s = "1 (here)";
    for (const Machine* m : live)
        s += ", " + std::to_string(m->number) +
             (m->name.empty() ? "" : " " + platform::cmdline::shown(m->name, NAME_SHOWN)) + " (" + m->address + ", " +
             playersText(m->players) + ")";
    return s;
}

uint8_t playersHere()
{
    return hostPlayers();
}

Pump frame(const PumpPoint& at, const std::vector<uint8_t>& own, uint16_t paceMs, uint32_t check,
           std::vector<uint8_t>& out)
{
    host.ownDropped += filterKeys(own, hostPlayers(), inPlay(), host.ownPending);
    // The delay passes first, so that keys which come meanwhile are in this very frame.
    if (!(host.paced == at)) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(paceMs);
        do
            serviceHost(static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())));
        while (Clock::now() < deadline);
        host.paced = at;
    }
    if (machinesBehind()) {
        serviceHost(2);
        return Pump::Nothing;
    }
    noticePlayEnd();
    out = merge({}, false);
    decide(at, out, check);
    return Pump::Deliver;
}

Pump wait(const PumpPoint& at, const std::vector<uint8_t>& own, int blockMs, uint32_t check,
          std::vector<uint8_t>& out)
{
    // What is decided goes out when the host begins to wait here (with prediction the frames go only
    // now and then): the others have the frames before the pause while it lasts.
    flushOutboxes();
    noticePlayEnd();
    serviceHost(0);
    if (!inPlay())
        admit();
    out = merge(own, true);
    if (out.empty()) {
        serviceHost(std::max(blockMs, 0));
        if (!inPlay())
            admit();
        out = merge({}, true);
    }
    if (out.empty())
        return Pump::Nothing;
    decide(at, out, check);
    return Pump::Deliver;
}

const std::vector<Delivery>& deliveries()
{
    return host.history;
}

int prediction()
{
    return host.prediction;
}

void playStarted(int inputDelay)
{
    host.gone.clear();
    host.wasInPlay = true;  // with prediction no pump point of the play may come here before its end
    if (host.prediction <= 0)
        return;
    uint8_t machines = 1;
    for (Machine& m : host.machines) {
        m.heldInGame = HeldKeys();
        m.inPlay = m.state == Machine::State::Live;
        if (m.inPlay)
            machines = static_cast<uint8_t>(machines | 1 << (m.number - 1));
    }
    rollback::startPlay(1, machines, host.prediction, inputDelay);
    Message play;
    play.type = Type::Play;
    play.game = static_cast<uint16_t>(stream::clock().plays);
    play.machines = machines;
    for (Machine& m : host.machines) {
        if (!m.inPlay)
            continue;
        send(m.peer, play);
        std::vector<Message> early;
        early.swap(m.early);
        for (const Message& in : early)
            inputsFrom(m, in);
    }
    enet_host_flush(host.enet);
}

void decideFrame(const PumpPoint& at, const std::vector<uint8_t>& bytes, uint32_t check)
{
    for (Machine& m : host.machines)
        if (m.state == Machine::State::Live && m.inPlay)
            m.heldInGame.follow(rollback::bytesOf(m.number, at.index));
    for (Hosting::Gone& g : host.gone)
        g.held.follow(rollback::bytesOf(g.number, at.index));
    decide(at, bytes, check);
}

void countOwnDropped(std::size_t bytes)
{
    host.ownDropped += bytes;
}

void forwardOwn(const std::vector<rollback::Input>& inputs)
{
    forwardInputs(1, inputs, nullptr);
}

void flush()
{
    flushOutboxes();
}

void service(int timeoutMs)
{
    serviceHost(timeoutMs);
}

bool dropMachineBehind(long needed)
{
    const long long now = millisecondsSince(Clock::time_point{});
    bool dropped = false;
    for (auto m = host.machines.begin(); m != host.machines.end();) {
        const auto next = std::next(m);
        if (m->state == Machine::State::Live && m->inPlay) {
            const bool holding = needed > 0 && rollback::lastFrameOf(m->number) < needed && !catchingUp(*m);
            if (!holding)
                m->holdingSince = -1;
            else if (m->holdingSince < 0)
                m->holdingSince = now;
            // Trickled frames hold the game a little at a time: the waits add up, as lag does.
            m->behind.update(holding && now - m->holdingSince >= WAIT_GRACE_MS, now);
            if (m->behind.over()) {
                expel(m, "the game waited for its keys too long: " + std::to_string(limits::BEHIND_LIMIT_MS / 1000) +
                             " s in all within " + std::to_string(limits::BEHIND_WINDOW_MS / 1000) + " s");
                dropped = true;
            }
        }
        m = next;
    }
    return dropped;
}

uint16_t advantages(long sent, uint16_t paceMs, std::array<double, 9>& ahead)
{
    uint16_t machines = 0;
    for (const Machine& m : host.machines)
        if (m.state == Machine::State::Live && m.inPlay && m.number >= 2 && m.number <= 8) {
            ahead[static_cast<std::size_t>(m.number)] =
                pace::advantage(sent, rollback::lastFrameOf(m.number), m.peer->roundTripTime, paceMs);
            machines = static_cast<uint16_t>(machines | 1 << m.number);
        }
    return machines;
}

uint32_t roundTrip()
{
    uint32_t rtt = 0;
    for (const Machine& m : host.machines)
        if (m.peer && m.state == Machine::State::Live)
            rtt = std::max(rtt, m.peer->roundTripTime);
    return rtt;
}

void resendAll()
{
    for (Machine& o : host.machines)
        if (o.state == Machine::State::Live && o.inPlay)
            o.resend = static_cast<uint16_t>(0x1FE & ~(1 << o.number));  // every other machine's
    resendInputs();
}

void finish(const std::string& why, Farewell farewell)
{
    if (host.enet) {
        std::size_t malformed = 0, bytes = 0, flooded = 0, leftOver = 0;
        for (Machine& m : host.machines) {
            malformed += m.malformed;
            bytes += m.droppedBytes;
            flooded += m.floodedBytes;
            leftOver += m.leftOverBytes;
            Message bye;
            bye.type = Type::Bye;
            bye.farewell = farewell;
            bye.text = why;
            if (m.state == Machine::State::Live || m.state == Machine::State::Waiting)
                send(m.peer, bye);
            enet_peer_disconnect_later(m.peer, 0);
        }
        enet_host_flush(host.enet);
        // Each machine's last deliveries and its Bye are acknowledged before the host goes: a
        // lossy link or a loaded machine may need a few seconds for the resends. Two seconds for
        // a machine that stopped answering, longer while one still answers, ten at most.
        const auto start = Clock::now();
        const auto answering = [] {
            for (const Machine& m : host.machines)
                if (m.peer && ENET_TIME_DIFFERENCE(host.enet->serviceTime, m.peer->lastReceiveTime) < 2000)
                    return true;
            return false;
        };
        ENetEvent event;
        while (!host.machines.empty() &&
               (millisecondsSince(start) < 2000 || (millisecondsSince(start) < 10000 && answering()))) {
            if (enet_host_service(host.enet, &event, 50) <= 0)
                continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                auto m = findMachine(event.peer);
                if (m != host.machines.end())
                    host.machines.erase(m);
            }
        }
        if (const std::string dropped = droppedText(malformed, bytes, flooded, leftOver, "they"); !dropped.empty())
            say("dropped from the joined machines: " + dropped);
        reportDoor(true);
        if (host.ownDropped)
            say(std::to_string(host.ownDropped) + " key byte(s) of this machine's players were not sent");
    }
    reset();
}

void reset()
{
    if (host.enet)
        enet_host_destroy(host.enet);
    host = Hosting();
}

}  // namespace net::hosting
