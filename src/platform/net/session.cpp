// The network game over ENet: the host's machines and its stream of deliveries, the joiner's
// side of it, and the addresses both are given.
#include "platform/net/session.h"

#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>

#include "flow/play.h"
#include "platform/cmdline.h"
#include "platform/net/admission.h"
#include "platform/net/digest.h"
#include "platform/net/guard.h"
#include "platform/net/keys.h"
#include "platform/net/limits.h"
#include "platform/net/rollback.h"
#include "platform/trace.h"
#include "stream/keyseq.h"
#include "stream/stream.h"
#include "world/world.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_MACHINES = 8;     // the host included
constexpr std::size_t MAX_PENDING = 64;     // Keys messages a machine may have waiting for the next pump point
constexpr uint32_t LAG_LIMIT = 32;          // deliveries a machine may be behind before the host waits for it
constexpr int HANDSHAKE_LIMIT_MS = 2000;    // time a connected peer has to say hello and prove the code
constexpr int CONNECT_LIMIT_MS = 5000;
constexpr int REPORT_EVERY_MS = 5000;       // what the door turned away is told at most this often
constexpr std::size_t INBOX_LIMIT = 8192;   // joiner: deliveries taken in and not yet played
// Joiner: the key bytes of the whole stream. More would make a recording past a tape's 64 MiB,
// so a host that sends more is not playing this game.
constexpr std::size_t STREAM_BYTES_LIMIT = 16u << 20;
constexpr std::size_t NAME_SHOWN = 40;      // of a machine's name in messages and the title
constexpr uint32_t ACK_EVERY = 4;           // a joiner says how far it has played at least this often
constexpr uint32_t TIMEOUT_MIN_MS = 2000;   // ENet drops a peer that has not answered for 2 to 4 s
constexpr uint32_t TIMEOUT_MAX_MS = 4000;
constexpr uint8_t CHANNEL = 0;
// With prediction, every machine's newest frames go again and again on a channel of their own,
// unreliable, so that a lost packet does not hold the others up until it is sent again; at every
// RELIABLE_EVERY-th frame they also go reliably, so that none is ever missing for good (and few
// enough reliable packets are under way that loss does not make the link time out).
constexpr uint8_t FRAMES_CHANNEL = 1;
constexpr std::size_t CHANNELS = 2;
constexpr long RESENT_FRAMES = static_cast<long>(MAX_INPUT_FRAMES);
constexpr long RELIABLE_EVERY = 16;
constexpr int RESEND_WAITING_MS = 15;  // while a machine waits, the newest frames go again this often
constexpr int NUDGE_MOST_MS = 3;            // with prediction: the most a frame is lengthened for a machine ahead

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
    HeldKeys held;
    // Dropped: malformed messages; key bytes it may not send; over its budget with the backlog
    // full; left over in the backlog when a play ended.
    std::size_t malformed = 0, droppedBytes = 0, floodedBytes = 0, leftOverBytes = 0;
    limits::KeyBudget budget;
    limits::BehindClock behind;
    Clock::time_point since;        // connected at
    std::vector<Delivery> outbox;
    uint32_t outboxFirst = 0;
    bool inPlay = false;           // with prediction: its bytes are in every frame of this play
    uint16_t resend = 0;           // bit m: machine m's newest frames go to it again, unreliably
    std::vector<Message> early;    // with prediction: Inputs of a play the host has not begun yet
};

struct Sent {
    uint32_t message;
    Clock::time_point at;
    uint32_t played;
};

struct Session {
    Role role = Role::Alone;
    Settings settings;
    ENetHost* enet = nullptr;
    bool enetUp = false;

    uint32_t check = 0;  // of the world after the last frame that ended, in this play
    std::vector<std::string> traceLines;  // of frames confirmed, not yet taken

    // prediction (rollback.h)
    int prediction = 0;       // the host's window: its own setting, or a joiner's from the Welcome
    long openFrame = 0;       // a frame whose pump point was asked and not yet decided
    std::vector<uint8_t> ownLater;  // bytes offered while a frame waited: they go in the next one
    std::vector<Message> early;     // a joiner: Inputs of the next play, before it began here
    int rosterGame = 0;
    uint8_t rosterMachines = 0;
    int predictedGame = 0;       // the last play with prediction here
    long diverged = 0;           // a joiner: a frame of it the host decided otherwise
    int dropsInPlay = 0;         // host: machines of this play that left (the others then confirm by the host's frames)
    Clock::time_point waitingSince{}, resentAt{};
    bool waiting = false;
    Clock::time_point predictionSince = Clock::now();

    // host
    std::string code;
    admission::Salt salt{};
    admission::Key key;
    std::string lastRoster;  // as last said on standard error
    std::size_t handshakesLate = 0, wrongCodes = 0;
    bool wasInPlay = false;  // at the last read
    Clock::time_point lastReport{};
    std::vector<Delivery> history;
    std::vector<uint8_t> ownPending, releases;
    std::list<Machine> machines;
    std::size_t ownDropped = 0;
    void (*idle)() = nullptr;

    // joiner
    ENetPeer* server = nullptr;
    bool connected = false;  // the connection to the host stands (and the hello has gone)
    Clock::time_point connecting{};
    admission::Nonce nonce{}, hostNonce{};
    uint8_t seats = 0;  // the players the host gave this machine (0 until it says)
    struct Incoming {
        Delivery delivery;
        uint32_t keysThrough;
    };
    std::deque<Incoming> inbox;
    uint32_t nextSequence = 1, played = 0, liveFrom = 0, lastAck = 0;
    uint8_t machine = 0;
    std::string where;  // the host's address, as given
    bool welcomed = false, hostGone = false, saidJoined = false;
    std::string goneWhy;
    int status = 0;
    std::size_t hostMalformed = 0;
    std::size_t streamBytes = 0;
    uint32_t keysSent = 0, keysThrough = 0;
    std::deque<Sent> sent;
    std::vector<double> latencyMs;
    std::vector<uint32_t> latencyPoints;
};

Session session;

void say(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", session.settings.program.c_str(), text.c_str());
}

long long millisecondsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool startEnet(std::string& error)
{
    if (!session.enetUp && enet_initialize() != 0) {
        error = "cannot start the network library";
        return false;
    }
    session.enetUp = true;
    return true;
}

// "PORT", "ADDRESS:PORT", "HOST", "HOST:PORT": IPv4 addresses and host names.
bool parseAddress(const std::string& text, bool portOnlyAllowed, ENetAddress& out, std::string& error)
{
    std::string hostPart = text, portPart;
    if (text.find('[') != std::string::npos || std::count(text.begin(), text.end(), ':') > 1) {
        error = "'" + text + "' is an IPv6 address; the network library this game is built with speaks IPv4 only";
        return false;
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
    } else if (portOnlyAllowed && !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
                   return c >= '0' && c <= '9';
               })) {
        hostPart.clear();
        portPart = text;
    }
    out.host = ENET_HOST_ANY;
    out.port = DEFAULT_PORT;
    if (colon != std::string::npos || !portPart.empty()) {
        long port = 0;
        const bool digits = !portPart.empty() && portPart.size() <= 5 &&
                            std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            port = std::stol(portPart);
        if (!digits || port < 1 || port > 65535) {
            error = "the port in '" + text + "' must be a number from 1 to 65535";
            return false;
        }
        out.port = static_cast<enet_uint16>(port);
    }
    if (hostPart.empty()) {
        if (!portOnlyAllowed) {
            error = "'" + text + "' names no host to join";
            return false;
        }
        return true;
    }
    if (enet_address_set_host(&out, hostPart.c_str()) != 0) {
        error = "cannot find the address of '" + hostPart + "'";
        return false;
    }
    return true;
}

std::string hostText(const ENetAddress& a)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return ip;
}

std::string addressText(const ENetAddress& a)
{
    return hostText(a) + ":" + std::to_string(a.port);
}

void send(ENetPeer* peer, const Message& m)
{
    const std::vector<uint8_t> bytes = encode(m);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, CHANNEL, packet) != 0)
        enet_packet_destroy(packet);
}

std::string playersText(uint8_t players)
{
    if (players == ALL_PLAYERS)
        return "all players";
    std::string s = "player";
    if (players & (players - 1))
        s += "s";
    s += " ";
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (players >> (p - 1) & 1)
            s += (s.back() == ' ' ? "" : ",") + std::to_string(p);
    return s;
}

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

// ---------------------------------------------------------------------------------------- host

// The list of who plays, said only when it changed.
void sayConnected()
{
    const std::string now = roster();
    if (now != session.lastRoster)
        say("connected: " + now);
    session.lastRoster = now;
}

// What the door turned away, in one line every few seconds at most.
void reportDoor(bool now)
{
    if (!now && millisecondsSince(session.lastReport) < REPORT_EVERY_MS)
        return;
    std::string text = guard::takeReport();
    auto add = [&text](std::size_t& n, const char* what) {
        if (n)
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        n = 0;
    };
    add(session.handshakesLate, "connection(s) that did not say hello and prove the code within 2 s");
    add(session.wrongCodes, "machine(s) refused for a wrong code");
    if (!text.empty())
        say("turned away: " + text);
    session.lastReport = Clock::now();
}

// A machine leaves for good: the keys it held are let go in the next delivery.
void forwardInputs(int machine, const std::vector<rollback::Input>& inputs, const ENetPeer* except);
Message inputsMessage(int machine, const std::vector<rollback::Input>& frames, std::size_t at = 0,
                      uint32_t played = 0);

void dropMachine(std::list<Machine>::iterator m, const std::string& why)
{
    if (m->state == Machine::State::Live) {
        const std::vector<uint8_t> up = m->held.release();
        if (rollback::active() && m->inPlay) {
            // Its keys are let go in the frame after its last: every machine delivers them there.
            const long at = rollback::machineLeft(m->number, up);
            ++session.dropsInPlay;
            m->inPlay = false;
            forwardInputs(m->number, {{at, up}}, m->peer);
            for (Machine& o : session.machines)
                if (o.state == Machine::State::Live && o.inPlay)
                    send(o.peer, inputsMessage(m->number, {{at, up}}));
        } else {
            session.releases.insert(session.releases.end(), up.begin(), up.end());
        }
        const std::string dropped = droppedText(m->malformed, m->droppedBytes, m->floodedBytes, m->leftOverBytes);
        say(machineText(*m) + " left (" + why + ")" + (up.empty() ? "" : "; the keys it held are let go") +
            (dropped.empty() ? "" : "; dropped: " + dropped));
    } else if (m->state == Machine::State::Waiting) {
        say(machineText(*m) + " left before it joined (" + why + ")");
    }
    if (m->peer)
        m->peer->data = nullptr;
    session.machines.erase(m);
    sayConnected();
}

std::list<Machine>::iterator findMachine(ENetPeer* peer)
{
    for (auto m = session.machines.begin(); m != session.machines.end(); ++m)
        if (m->peer == peer)
            return m;
    return session.machines.end();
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
    return session.settings.players != ANY_PLAYERS ? session.settings.players : 1;
}

// What this machine's keyboard may fly now: its --players-here, or every player no joined machine
// flies.
uint8_t hostPlayers()
{
    if (session.settings.players != ANY_PLAYERS)
        return session.settings.players;
    uint8_t taken = 0;
    for (const Machine& m : session.machines)
        if (listed(m))
            taken |= m.players;
    return static_cast<uint8_t>(ALL_PLAYERS & ~taken);
}

// Who owns player p already: "the host" or a machine, "" for nobody.
std::string ownerOf(int p)
{
    if (hostReserved() >> (p - 1) & 1)
        return "this game's host";
    for (const Machine& m : session.machines)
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
    c.salt = session.salt;
    c.nonce = m.hostNonce;
    send(m.peer, c);
}

// The proof of the code, then the players: the host's are its own, a claim that overlaps an owned
// seat is refused naming it, and a machine that claims none gets the lowest free player.
void answer(Machine& m, const Message& a)
{
    if (!admission::same(a.proof, admission::joinerProof(session.key, m.hostNonce, m.nonce))) {
        ++session.wrongCodes;
        refuse(m, "wrong code (the host shows the game's code on its screen and its standard error)");
        reportDoor(false);
        return;
    }
    std::size_t count = 1;
    for (const Machine& other : session.machines)
        count += listed(other);
    if (count >= MAX_MACHINES) {
        say("refused " + m.address + ": " + std::to_string(MAX_MACHINES) + " machines are connected already");
        refuse(m, "the game has " + std::to_string(MAX_MACHINES) + " machines already");
        return;
    }
    if (m.players == ANY_PLAYERS) {
        for (int p = 1; p <= 8 && m.players == ANY_PLAYERS; ++p)
            if (ownerOf(p).empty())
                m.players = static_cast<uint8_t>(1 << (p - 1));
        if (m.players == ANY_PLAYERS) {
            say("refused " + m.address + ": every player is flown already");
            refuse(m, "every player of the game is flown already");
            return;
        }
    } else {
        for (int p = 1; p <= 8; ++p) {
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
    while (std::any_of(session.machines.begin(), session.machines.end(),
                       [&](const Machine& o) { return listed(o) && o.number == m.number; }))
        ++m.number;
    m.typist = std::find(session.settings.typists.begin(), session.settings.typists.end(), m.name) !=
               session.settings.typists.end();
    m.state = Machine::State::Waiting;
    Message seats;
    seats.type = Type::Seats;
    seats.players = m.players;
    seats.proof = admission::hostProof(session.key, m.hostNonce, m.nonce);
    send(m.peer, seats);
    say(machineText(m) + " asks to join; it joins at the next question");
}

void keys(Machine& m, const Message& k)
{
    if (k.sequence > session.history.size() || k.sequence < m.played) {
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

Message inputsMessage(int machine, const std::vector<rollback::Input>& frames, std::size_t at, uint32_t played)
{
    Message in;
    in.type = Type::Inputs;
    in.machine = static_cast<uint8_t>(machine);
    in.sequence = played;
    for (std::size_t i = at; i < frames.size() && i < at + MAX_INPUT_FRAMES; ++i)
        in.deliveries.push_back({{false, stream::clock().plays, frames[i].frame}, frames[i].bytes});
    return in;
}

// Machine `machine`'s bytes for these frames, reliably; then (unless `later`) its newest frames once
// more, unreliably.
void sendTo(ENetPeer* peer, int machine, const std::vector<rollback::Input>& inputs, uint32_t played,
            bool later = false)
{
    auto message = [&](const std::vector<rollback::Input>& frames, std::size_t at) {
        return inputsMessage(machine, frames, at, played);
    };
    const bool reliable = std::any_of(inputs.begin(), inputs.end(),
                                      [](const rollback::Input& i) { return i.frame % RELIABLE_EVERY == 0; });
    if (reliable) {
        const std::vector<rollback::Input> recent = rollback::recentInputs(machine, RESENT_FRAMES);
        for (std::size_t at = 0; at < recent.size(); at += MAX_INPUT_FRAMES)
            send(peer, message(recent, at));
    }
    if (later)
        return;
    const std::vector<rollback::Input> recent = rollback::recentInputs(machine, RESENT_FRAMES);
    if (recent.empty())
        return;
    const std::vector<uint8_t> bytes = encode(message(recent, 0));
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), 0);
    if (packet && enet_peer_send(peer, FRAMES_CHANNEL, packet) != 0)
        enet_packet_destroy(packet);
}

// Every machine of the play but `except` gets these bytes of `machine`: reliably now, and the
// newest frames unreliably when the host next sends (resendInputs), all in as few packets as can be.
void forwardInputs(int machine, const std::vector<rollback::Input>& inputs, const ENetPeer* except)
{
    if (inputs.empty())
        return;
    for (Machine& o : session.machines)
        if (o.state == Machine::State::Live && o.inPlay && o.peer != except) {
            sendTo(o.peer, machine, inputs, 0, true);
            o.resend = static_cast<uint16_t>(o.resend | 1 << machine);
        }
}

void resendInputs()
{
    bool any = false;
    for (Machine& o : session.machines) {
        for (int m = 1; m <= 8 && o.resend; ++m)
            if (o.resend >> m & 1) {
                if (o.state == Machine::State::Live && o.inPlay)
                    sendTo(o.peer, m, {}, 0);
                any = true;
            }
        o.resend = 0;
    }
    if (any)
        enet_host_flush(session.enet);
}

// A joined machine's own bytes for frames of the play: frames in a row after its last, only keys
// it may send, and a Tab or Esc only in a frame the window kept everybody from having run.
void inputsFrom(Machine& m, const Message& in)
{
    if (in.sequence <= session.history.size() && in.sequence >= m.played)
        m.played = in.sequence;
    const int game = in.deliveries.front().at.game;
    if (!rollback::active() || !m.inPlay || game != stream::clock().plays) {
        if (game == stream::clock().plays + 1 && m.early.size() < MAX_PENDING)
            m.early.push_back(in);  // it began the next play before this machine did
        else if (game > stream::clock().plays || (game == stream::clock().plays && rollback::active()))
            ++m.malformed;  // a play not begun, or one it is not in
        return;  // else late copies of a play that is over
    }
    const long before = rollback::lastFrameOf(m.number);
    std::vector<rollback::Input> taken;
    for (const Delivery& d : in.deliveries) {
        const long f = static_cast<long>(d.at.index);
        if (f <= rollback::lastFrameOf(m.number))
            continue;  // had already (the same frames come again on the unreliable channel)
        if (f != rollback::lastFrameOf(m.number) + 1)
            break;  // after a gap: the frames between come first
        std::vector<uint8_t> allowed;
        m.droppedBytes += filterKeys(d.bytes, m.players, true, allowed);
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
    else if (m.state == Machine::State::Live && message.type == Type::Inputs && session.prediction > 0)
        inputsFrom(m, message);
    else
        ++m.malformed;  // well formed, but not a message a joiner sends now
}

void serviceHost(int timeoutMs)
{
    if (!session.enet)
        return;
    resendInputs();
    ENetEvent event;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int got = enet_host_service(session.enet, &event, left > 0 ? static_cast<enet_uint32>(left) : 0);
        if (got <= 0)
            break;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            Machine m;
            m.peer = event.peer;
            m.address = addressText(event.peer->address);
            m.since = Clock::now();
            enet_peer_timeout(event.peer, 0, TIMEOUT_MIN_MS, TIMEOUT_MAX_MS);
            // The frames' unreliable packets are the game's own resending: ENet must not drop them.
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
            session.machines.push_back(std::move(m));
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            auto m = findMachine(event.peer);
            if (m != session.machines.end())
                receive(*m, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            auto m = findMachine(event.peer);
            if (m != session.machines.end())
                dropMachine(m, "it stopped answering or said goodbye");
        }
        deadline = Clock::now();  // once something came, only take what else is there already
    }
    // A handshake that is not completed in time holds no slot: neither ENet's half-open ones nor
    // a peer that never says hello and proves the code (nor one refused, once its refusal went).
    guard::reapHalfOpen(session.enet);
    for (auto m = session.machines.begin(); m != session.machines.end();) {
        auto next = std::next(m);
        if (!listed(*m) && millisecondsSince(m->since) > HANDSHAKE_LIMIT_MS) {
            if (!m->refused)
                ++session.handshakesLate;
            enet_peer_disconnect_now(m->peer, 0);
            session.machines.erase(m);
        }
        m = next;
    }
    reportDoor(false);
}

void flushOutboxes()
{
    for (Machine& m : session.machines) {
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
    enet_host_flush(session.enet);
}

// Machines that asked to join are let in at a read outside play: they replay every delivery so
// far, then play on with everybody.
void admit()
{
    for (Machine& m : session.machines) {
        if (m.state != Machine::State::Waiting)
            continue;
        Message w;
        w.type = Type::Welcome;
        w.machine = static_cast<uint8_t>(m.number);
        w.sequence = static_cast<uint32_t>(session.history.size() + 1);
        w.prediction = static_cast<uint8_t>(session.prediction);
        send(m.peer, w);
        for (std::size_t at = 0; at < session.history.size(); at += MAX_DELIVERIES) {
            Message d;
            d.type = Type::Deliver;
            d.sequence = static_cast<uint32_t>(at + 1);
            const std::size_t end = std::min(session.history.size(), at + MAX_DELIVERIES);
            d.deliveries.assign(session.history.begin() + static_cast<std::ptrdiff_t>(at),
                                session.history.begin() + static_cast<std::ptrdiff_t>(end));
            send(m.peer, d);
        }
        m.state = Machine::State::Live;
        m.played = 0;
        m.pending.clear();
        say(machineText(m) + " joined");
        sayConnected();
    }
    enet_host_flush(session.enet);
}

bool inPlay()
{
    return stream::clock().inPlay;
}

// A play has ended: what the machines sent during it and is still waiting is not typed at the
// questions that follow.
void dropBacklogs()
{
    for (Machine& m : session.machines) {
        for (const Pending& p : m.pending) {
            m.leftOverBytes += p.bytes.size();
            m.keysThrough += 1 + p.alsoDone;
        }
        m.pending.clear();
    }
}

// Called at the host's pump points: the first one after a play drops what waited through it.
void noticePlayEnd()
{
    if (session.wasInPlay && !inPlay())
        dropBacklogs();
    session.wasInPlay = inPlay();
}

// What this pump point delivers: keys let go for machines that left, this machine's keys, then
// each joined machine's keys in the order it sent them, whole messages only, as many as fit in
// the delivery and in the machine's budget. At a read (the questions, the pause, the again
// question) only the host and the machines it named type.
std::vector<uint8_t> merge(const std::vector<uint8_t>& own, bool atRead)
{
    std::vector<uint8_t> out;
    out.swap(session.releases);
    session.ownDropped += filterKeys(own, hostPlayers(), inPlay(), session.ownPending);
    std::size_t take = 0;
    while (take < session.ownPending.size()) {
        const std::size_t n = stream::readSequence(session.ownPending.data(), session.ownPending.size(), take).length;
        if (out.size() + take + n > MAX_DELIVERY_BYTES)
            break;
        take += n;
    }
    out.insert(out.end(), session.ownPending.begin(), session.ownPending.begin() + static_cast<std::ptrdiff_t>(take));
    session.ownPending.erase(session.ownPending.begin(), session.ownPending.begin() + static_cast<std::ptrdiff_t>(take));
    const long long now = millisecondsSince(Clock::time_point{});
    for (Machine& m : session.machines) {
        if (m.state != Machine::State::Live)
            continue;
        m.budget.nextPoint();
        while (!m.pending.empty()) {
            std::vector<uint8_t> allowed;
            std::size_t dropped = m.pending.front().bytes.size();
            if (!atRead || m.typist)
                dropped = filterKeys(m.pending.front().bytes, m.players, inPlay(), allowed);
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

void decide(const PumpPoint& at, std::vector<uint8_t> bytes)
{
    session.history.push_back({at, std::move(bytes), at.wait ? 0 : session.check});
    const auto sequence = static_cast<uint32_t>(session.history.size());
    for (Machine& m : session.machines) {
        if (m.state != Machine::State::Live)
            continue;
        if (m.outbox.empty())
            m.outboxFirst = sequence;
        m.outbox.push_back(session.history.back());
    }
    // With prediction the machines confirm the frames themselves; the host's frames only check
    // them, and go RELIABLE_EVERY at a time, so that few reliable packets are under way.
    if (!rollback::active() || at.wait || at.index % RELIABLE_EVERY == 0 || session.dropsInPlay > 0)
        flushOutboxes();
}

// The host does not run away from its machines: one that falls too far behind is waited for, and
// dropped once it has been behind for BEHIND_LIMIT_MS in all within the window, however it trickles.
void keepMachinesClose()
{
    for (;;) {
        bool waiting = false;
        const long long now = millisecondsSince(Clock::time_point{});
        for (auto m = session.machines.begin(); m != session.machines.end(); ++m) {
            if (m->state != Machine::State::Live)
                continue;
            const bool behind = session.history.size() > m->played + LAG_LIMIT;
            m->behind.update(behind, now);
            if (m->behind.over()) {
                enet_peer_disconnect_now(m->peer, 0);
                dropMachine(m, "it was more than " + std::to_string(LAG_LIMIT) + " pump points behind for " +
                                   std::to_string(limits::BEHIND_LIMIT_MS / 1000) + " s within " +
                                   std::to_string(limits::BEHIND_WINDOW_MS / 1000) + " s");
                waiting = true;  // the list changed: look again
                break;
            }
            waiting = waiting || behind;
        }
        if (!waiting)
            return;
        serviceHost(2);
        if (session.idle)
            session.idle();
    }
}

// -------------------------------------------------------------------------------------- joiner

void sayHello()
{
    Message h;
    h.type = Type::Hello;
    h.version = ZEPHYRA_VERSION;
    h.players = session.settings.players;
    h.text = session.settings.name;
    if (h.text.empty()) {
        char name[256] = "";
        if (gethostname(name, sizeof name - 1) == 0)
            h.text = name;
    }
    session.nonce = admission::makeNonce();
    h.nonce = session.nonce;
    send(session.server, h);
    enet_host_flush(session.enet);
}

// The host's challenge: the proof of the code goes back (the key takes some tens of milliseconds).
void answerChallenge(const Message& c)
{
    const admission::Key key = admission::makeKey(session.settings.code, c.salt);
    session.key = key;
    session.hostNonce = c.nonce;
    Message a;
    a.type = Type::Answer;
    a.proof = admission::joinerProof(key, c.nonce, session.nonce);
    send(session.server, a);
    enet_host_flush(session.enet);
}

// The host's answer to the proof: it must prove the code back, or it is not this game's host.
void takeSeats(const Message& m)
{
    if (!session.key.made || !admission::same(m.proof, admission::hostProof(session.key, session.hostNonce, session.nonce))) {
        session.hostGone = true;
        session.status = 2;
        session.goneWhy = "the host at " + session.where +
                          " does not prove that it knows the game's code; this machine does not play with it";
        return;
    }
    session.seats = m.players;
    say("the host lets this machine fly " + playersText(m.players) +
        (session.settings.players == ANY_PLAYERS ? " (its choice: none was asked for with --players-here)" : "") +
        "; it joins at the host's next question");
}

// The host's delivery of a frame of a play with prediction: the confirmation of what this machine
// predicted, or of what it confirmed itself from every machine's bytes (the play may be over here).
void hostConfirmed(const Delivery& d)
{
    if (rollback::active()) {
        rollback::confirmed(static_cast<long>(d.at.index), d.bytes, d.check);
        return;
    }
    for (auto h = session.history.rbegin(); h != session.history.rend(); ++h)
        if (h->at == d.at) {
            if ((h->bytes != d.bytes || h->check != d.check) && session.diverged == 0)
                session.diverged = d.at.index;
            return;
        }
    if (session.diverged == 0)
        session.diverged = d.at.index;
}

// Another machine's bytes, as the host passes them on.
void othersInputs(const Message& m)
{
    const int game = m.deliveries.front().at.game;
    if (rollback::active() && game == stream::clock().plays) {
        for (const Delivery& d : m.deliveries)
            rollback::received(m.machine, static_cast<long>(d.at.index), d.bytes);
    } else if (game == stream::clock().plays + 1 && session.early.size() < 8 * MAX_PENDING) {
        session.early.push_back(m);  // the next play here has not begun yet
    } else if (game > stream::clock().plays) {
        ++session.hostMalformed;
    }  // else of a play that is over here: late copies of frames it has
}

void serviceJoiner(int timeoutMs)
{
    ENetEvent event;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Deliveries are taken in only as fast as they are played: a host that sends more holds
        // no more of this machine's memory, it only waits.
        if (session.inbox.size() >= INBOX_LIMIT)
            break;
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int got = enet_host_service(session.enet, &event, left > 0 ? static_cast<enet_uint32>(left) : 0);
        if (got <= 0)
            break;
        deadline = Clock::now();
        if (event.type == ENET_EVENT_TYPE_CONNECT && !session.connected) {
            session.connected = true;
            enet_peer_timeout(session.server, 0, TIMEOUT_MIN_MS, TIMEOUT_MAX_MS);
            enet_peer_throttle_configure(session.server, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
            sayHello();
            say("connected to " + session.where + "; waiting for the host's next question to join");
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (!session.connected) {
                session.goneWhy = "no game answers at " + session.where;
                session.status = 2;
            }
            session.hostGone = true;
            session.server = nullptr;
            if (session.goneWhy.empty())
                session.goneWhy = "it stopped answering";
            continue;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        Message m;
        const bool good = decode(event.packet->data, event.packet->dataLength, m);
        enet_packet_destroy(event.packet);
        if (!good) {
            ++session.hostMalformed;
        } else if (m.type == Type::Challenge && session.seats == 0 && !session.key.made) {
            answerChallenge(m);
        } else if (m.type == Type::Seats && session.seats == 0 && session.key.made) {
            takeSeats(m);
        } else if (m.type == Type::Welcome && !session.welcomed && session.seats != 0) {
            session.welcomed = true;
            session.machine = m.machine;
            session.liveFrom = m.sequence;
            session.prediction = m.prediction;
        } else if (m.type == Type::Refuse && !session.welcomed) {
            session.hostGone = true;
            session.status = 2;
            session.goneWhy = "the host refused this machine: " + platform::cmdline::shown(m.text);
        } else if (m.type == Type::Deliver && session.welcomed && m.sequence == session.nextSequence) {
            for (Delivery& d : m.deliveries) {
                session.streamBytes += d.bytes.size();
                // With prediction the frames of a play are confirmations, taken as they come.
                if (!d.at.wait && d.at.game == session.predictedGame)
                    hostConfirmed(d);
                else
                    session.inbox.push_back({std::move(d), m.keysThrough});
            }
            if (session.streamBytes > STREAM_BYTES_LIMIT) {
                session.hostGone = true;
                session.status = 2;
                session.goneWhy = "the host's stream holds more key bytes than a recording may (" +
                                  std::to_string(STREAM_BYTES_LIMIT >> 20) + " MiB); this machine leaves";
                session.inbox.clear();
            }
            session.nextSequence += static_cast<uint32_t>(m.deliveries.size());
        } else if (m.type == Type::Inputs && session.welcomed && session.prediction > 0 && m.machine != session.machine) {
            othersInputs(m);
        } else if (m.type == Type::Play && session.welcomed) {
            session.rosterGame = m.game;
            session.rosterMachines = m.machines;
            if (rollback::active() && m.game == stream::clock().plays)
                rollback::setMachines(m.machines);
        } else if (m.type == Type::Bye) {
            session.goneWhy = platform::cmdline::shown(m.text);
        } else {
            ++session.hostMalformed;
        }
    }
}

void sendKeys(const std::vector<uint8_t>& own)
{
    if (!session.server)
        return;
    Message k;
    k.type = Type::Keys;
    k.sequence = std::min(session.played, session.nextSequence - 1);  // with prediction it may confirm first
    k.bytes = own;
    send(session.server, k);
    enet_host_flush(session.enet);
    ++session.keysSent;
    session.lastAck = session.played;
    if (!own.empty())
        session.sent.push_back({session.keysSent, Clock::now(), session.played});
}

// Sends what the host may take in, 255 bytes a message; keys this machine may not send stay here.
// True if anything went.
bool sendOwn(const std::vector<uint8_t>& own)
{
    std::vector<uint8_t> allowed;
    if (!live())
        return false;  // its keys count once it has replayed the game so far
    filterKeys(own, session.seats, inPlay(), allowed);
    for (std::size_t at0 = 0; at0 < allowed.size(); at0 += MAX_KEY_BYTES)
        sendKeys({allowed.begin() + static_cast<std::ptrdiff_t>(at0),
                  allowed.begin() + static_cast<std::ptrdiff_t>(std::min(allowed.size(), at0 + MAX_KEY_BYTES))});
    return !allowed.empty();
}

Pump follow(const PumpPoint& at, const std::vector<uint8_t>& own, int waitMs, std::vector<uint8_t>& out)
{
    // Replaying the game so far counts too: the host waits for a machine that is far behind.
    if (!sendOwn(own) && session.played - session.lastAck >= ACK_EVERY)
        sendKeys({});
    serviceJoiner(0);
    const auto start = Clock::now();
    while (session.inbox.empty()) {
        if (session.hostGone) {
            say(session.status == 2 ? session.goneWhy : "the host has left (" + session.goneWhy + ")");
            return Pump::Ended;
        }
        if (waitMs >= 0 && millisecondsSince(start) >= waitMs)
            return Pump::Nothing;
        serviceJoiner(waitMs < 0 ? 100 : std::min(waitMs, 100));
    }
    if (session.diverged) {
        say("this machine's game is no longer the host's at " +
            describe({false, session.predictedGame, session.diverged}) + " (the host decided that frame otherwise)");
        session.status = 91;
        return Pump::Ended;
    }
    Session::Incoming next = std::move(session.inbox.front());
    session.inbox.pop_front();
    if (!(next.delivery.at == at)) {
        say("the host's game went to " + describe(next.delivery.at) + " where this machine is at " + describe(at) +
            "; the two do not run the same game");
        session.status = 91;
        return Pump::Ended;
    }
    if (!at.wait && next.delivery.check != session.check) {
        say("this machine's game is no longer the host's at " + describe(at) +
            " (the world differs; do both run the same sprite files?)");
        session.status = 91;
        return Pump::Ended;
    }
    ++session.played;
    for (; session.keysThrough < next.keysThrough; ++session.keysThrough) {
        if (!session.sent.empty() && session.sent.front().message == session.keysThrough + 1) {
            const Sent s = session.sent.front();
            session.sent.pop_front();
            session.latencyMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - s.at).count());
            session.latencyPoints.push_back(session.played - s.played);
        }
    }
    out = std::move(next.delivery.bytes);
    session.history.push_back({at, out, next.delivery.check});
    return Pump::Deliver;
}

void sayLatency()
{
    if (session.latencyMs.empty())
        return;
    std::vector<double> ms = session.latencyMs;
    std::vector<uint32_t> points = session.latencyPoints;
    std::sort(ms.begin(), ms.end());
    std::sort(points.begin(), points.end());
    char text[200];
    std::snprintf(text, sizeof text,
                  "input latency: %zu key message(s), median %.1f ms (%u pump points), worst %.1f ms (%u)", ms.size(),
                  ms[ms.size() / 2], points[points.size() / 2], ms.back(), points.back());
    say(text);
}

}  // namespace

bool host(const Settings& settings, std::string& error)
{
    ENetAddress address;
    if (!startEnet(error) || !admission::start(error) || !parseAddress(settings.address, true, address, error))
        return false;
    session.enet = enet_host_create(&address, 4 * MAX_MACHINES, CHANNELS, 0, 0);
    if (!session.enet) {
        error = "cannot listen on " + addressText(address) + " (is the port in use?)";
        return false;
    }
    // The largest message is a Deliver of the game so far, about 1 MiB: ENet refuses anything larger.
    session.enet->maximumPacketSize = 4u << 20;
    // Silent peers from one address cannot take every slot from the machines elsewhere, and the
    // packets a peer has not finished sending hold a few MiB at most, not ENet's 32 MiB each.
    session.enet->duplicatePeers = MAX_MACHINES;
    session.enet->maximumWaitingData = 1u << 20;
    guard::reset();
    guard::watch(session.enet);
    session.role = Role::Host;
    session.settings = settings;
    session.code = settings.code.empty() ? admission::makeCode() : settings.code;
    session.salt = admission::makeSalt();
    session.key = admission::makeKey(session.code, session.salt);
    if (!session.key.made) {
        error = "no memory for the game's code";
        reset();
        return false;
    }
    session.lastReport = Clock::now();
    session.lastRoster = roster();
    session.prediction = std::clamp(settings.prediction, 0, static_cast<int>(MAX_PREDICTION));
    say("hosting a game on UDP port " + std::to_string(address.port) +
        (address.host == ENET_HOST_ANY ? " of every IPv4 address of this machine" : " of " + hostText(address)));
    say("the code to join this game is " + session.code + " (zephyra --join THIS-MACHINE --code " + session.code + ")");
    return true;
}

std::string code()
{
    return session.code;
}

bool connect(const Settings& settings, std::string& error)
{
    ENetAddress address;
    if (!startEnet(error) || !admission::start(error) || !parseAddress(settings.address, false, address, error))
        return false;
    if (settings.code.empty()) {
        error = "--join needs --code: the game's code, which the host shows";
        return false;
    }
    session.settings = settings;
    session.enet = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
    if (!session.enet) {
        error = "cannot open a network socket";
        return false;
    }
    session.enet->maximumPacketSize = 4u << 20;  // the largest Deliver a host sends is about 1 MiB
    session.enet->maximumWaitingData = 4u << 20;
    session.where = addressText(address);
    session.server = enet_host_connect(session.enet, &address, CHANNELS, 0);
    if (!session.server) {
        error = "cannot open a network socket";
        reset();
        return false;
    }
    enet_host_flush(session.enet);
    session.role = Role::Joiner;
    session.connecting = Clock::now();
    return true;
}

Admission admitted(int waitMs, std::string& error)
{
    if (!session.welcomed && !session.hostGone)
        serviceJoiner(waitMs);
    if (!session.connected && !session.hostGone && millisecondsSince(session.connecting) > CONNECT_LIMIT_MS) {
        session.hostGone = true;
        session.status = 2;
        session.goneWhy = "no game answers at " + session.where;
    }
    if (session.welcomed) {
        if (!session.saidJoined)
            say("joined the game at " + session.where + " as machine " + std::to_string(session.machine));
        session.saidJoined = true;
        return Admission::In;
    }
    if (!session.hostGone)
        return Admission::Waiting;
    error = session.status == 2 ? session.goneWhy : "the host has left (" + session.goneWhy + ")";
    reset();
    return Admission::Out;
}

bool join(const Settings& settings, std::string& error)
{
    if (!connect(settings, error))
        return false;
    Admission a = Admission::Waiting;
    while ((a = admitted(100, error)) == Admission::Waiting) {
    }
    return a == Admission::In;
}

Role role()
{
    return session.role;
}

void setIdle(void (*idle)())
{
    session.idle = idle;
}

bool waitForMachines(int count, int timeoutMs)
{
    const auto start = Clock::now();
    for (;;) {
        int asked = 0;
        for (const Machine& m : session.machines)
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
    return std::any_of(session.machines.begin(), session.machines.end(),
                       [](const Machine& m) { return listed(m); });
}

std::string roster()
{
    std::vector<const Machine*> live;
    for (const Machine& m : session.machines)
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
    return session.role == Role::Host ? hostPlayers() : session.role == Role::Joiner ? session.seats : ALL_PLAYERS;
}

void playStarted()
{
    session.check = 0;
    if (session.role != Role::Alone)
        noteSprites();
    session.openFrame = 0;
    session.dropsInPlay = 0;
    rollback::endPlay();
    if (session.prediction <= 0 || !live())
        return;
    if (session.role == Role::Host) {
        uint8_t machines = 1;
        for (Machine& m : session.machines) {
            m.inPlay = m.state == Machine::State::Live;
            if (m.inPlay)
                machines = static_cast<uint8_t>(machines | 1 << (m.number - 1));
        }
        rollback::startPlay(1, machines, session.prediction, session.settings.inputDelay);
        if (rollback::figures().frames == 0)
            session.predictionSince = Clock::now();
        Message play;
        play.type = Type::Play;
        play.game = static_cast<uint16_t>(stream::clock().plays);
        play.machines = machines;
        for (Machine& m : session.machines) {
            if (!m.inPlay)
                continue;
            send(m.peer, play);
            std::vector<Message> early;
            early.swap(m.early);
            for (const Message& in : early)
                inputsFrom(m, in);
        }
        enet_host_flush(session.enet);
    } else if (session.role == Role::Joiner) {
        rollback::startPlay(session.machine, session.rosterGame == stream::clock().plays ? session.rosterMachines : 0,
                            session.prediction, session.settings.inputDelay);
        session.predictedGame = stream::clock().plays;
        if (rollback::figures().frames == 0)
            session.predictionSince = Clock::now();
        std::vector<Message> early;
        early.swap(session.early);
        for (const Message& in : early)
            othersInputs(in);
    }
}

namespace {

// Frames confirmed since the last look: in the host's stream (sent to every machine), in a
// joiner's own record of it, and their trace lines out.
void publishConfirmed()
{
    for (rollback::Confirmed& c : rollback::takeConfirmed()) {
        const PumpPoint at{false, stream::clock().plays, c.frame};
        if (session.role == Role::Host) {
            session.check = c.checkBefore;
            decide(at, c.bytes);
        } else {
            session.history.push_back({at, c.bytes, c.checkBefore});
            ++session.played;
        }
    }
    for (std::string& line : rollback::takeConfirmedLines())
        session.traceLines.push_back(std::move(line));
}

// A machine ahead of the others lengthens its frame a little, so that no machine is always the
// one that waits: by how far it runs past the newest frame it has of the slowest machine, less
// what half a round trip explains, a millisecond a frame up to NUDGE_MOST_MS.
int nudgeMs(uint16_t paceMs)
{
    if (paceMs == 0)
        return 0;
    long slowest = LONG_MAX;
    uint32_t rtt = 0;
    if (session.role == Role::Host) {
        for (const Machine& m : session.machines)
            if (m.state == Machine::State::Live && m.inPlay) {
                slowest = std::min(slowest, rollback::lastFrameOf(m.number));
                rtt = std::max(rtt, m.peer->roundTripTime);
            }
    } else if (session.server) {
        slowest = rollback::lastFrameOf(1);
        rtt = session.server->roundTripTime;
    }
    if (slowest == LONG_MAX)
        return 0;
    const long ahead = stream::clock().frames - slowest - static_cast<long>(rtt / 2 / paceMs);
    return static_cast<int>(std::clamp<long>(ahead - 1, 0, NUDGE_MOST_MS));
}

// The host drops a machine whose bytes the game has waited for too long.
void dropMachinesWaitedFor()
{
    if (!session.waiting || millisecondsSince(session.waitingSince) < limits::BEHIND_LIMIT_MS)
        return;
    const long needed = rollback::confirmedThrough() + 1;
    for (auto m = session.machines.begin(); m != session.machines.end(); ++m)
        if (m->state == Machine::State::Live && m->inPlay && rollback::lastFrameOf(m->number) < needed) {
            enet_peer_disconnect_now(m->peer, 0);
            dropMachine(m, "the game waited for its keys too long");
            session.waitingSince = Clock::now();
            return;
        }
}

void serve(int timeoutMs)
{
    if (session.role == Role::Host)
        serviceHost(timeoutMs);
    else
        serviceJoiner(timeoutMs);
}

// While this machine waits for bytes of others, the newest frames it has go out again now and
// then, so that a lost packet is made good even when no new frame is sent.
void waitedFor()
{
    if (!session.waiting) {
        session.waiting = true;
        session.waitingSince = Clock::now();
        session.resentAt = Clock::now();
    }
    if (session.role == Role::Host)
        dropMachinesWaitedFor();
    if (millisecondsSince(session.resentAt) < RESEND_WAITING_MS)
        return;
    session.resentAt = Clock::now();
    if (session.role == Role::Host) {
        for (Machine& o : session.machines)
            if (o.state == Machine::State::Live && o.inPlay)
                o.resend = static_cast<uint16_t>(0x1FE & ~(1 << o.number));  // every other machine's
        resendInputs();
    } else if (session.server) {
        sendTo(session.server, session.machine, {}, std::min(session.played, session.nextSequence - 1));
        enet_host_flush(session.enet);
    }
}

// A frame with prediction: this machine's own bytes go in now (for a later frame with an input
// delay), the others' are predicted, and a correction runs the frames since again first.
Pump predictedFrame(const std::vector<uint8_t>& own, uint16_t paceMs, int waitMs, std::vector<uint8_t>& out)
{
    const long k = stream::delayPoint().index;
    std::vector<uint8_t> mine;
    const std::size_t dropped = filterKeys(own, playersHere(), true, mine);
    if (session.role == Role::Host)
        session.ownDropped += dropped;
    session.ownLater.insert(session.ownLater.end(), mine.begin(), mine.end());
    if (session.openFrame != k) {
        session.openFrame = k;
        // The delay passes first, serving the network meanwhile.
        const auto deadline = Clock::now() + std::chrono::milliseconds(paceMs + nudgeMs(paceMs));
        do
            serve(static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())));
        while (Clock::now() < deadline);
        mine.clear();
        mine.swap(session.ownLater);  // bytes offered while a frame waited belong to the next one
        const std::vector<rollback::Input> inputs = rollback::own(k, mine);
        if (session.role == Role::Host) {
            forwardInputs(1, inputs, nullptr);
        } else if (session.server) {
            sendTo(session.server, session.machine, inputs, std::min(session.played, session.nextSequence - 1));
            enet_host_flush(session.enet);
        }
    }
    const auto start = Clock::now();
    for (;;) {
        serve(0);
        if (session.role == Role::Joiner && session.hostGone) {
            say("the host has left (" + session.goneWhy + ")");
            return Pump::Ended;
        }
        const rollback::Step step = rollback::atPumpPoint(k, out);
        publishConfirmed();
        if (const long f = rollback::differingFrame()) {
            say("this machine's game is no longer the host's at " +
                describe({false, stream::clock().plays, f}) +
                " (the world differs; do both run the same sprite files?)");
            session.status = 91;
            return Pump::Ended;
        }
        if (step == rollback::Step::Go) {
            session.waiting = false;
            session.openFrame = 0;
            return Pump::Deliver;
        }
        waitedFor();
        if (session.role == Role::Host)
            flushOutboxes();  // what is confirmed goes out now: a machine may wait for it
        if (waitMs >= 0 && millisecondsSince(start) >= waitMs)
            return Pump::Nothing;
        serve(1);
        if (session.idle && session.role == Role::Host)
            session.idle();
    }
}

}  // namespace

void frameEnded()
{
    if (session.role == Role::Alone)
        return;
    const int game = stream::clock().plays;
    if (!rollback::active()) {
        session.check = worldDigest(static_cast<uint16_t>(game), stream::clock().frames);
        session.traceLines.push_back(platform::traceLineText(game, stream::clock().frames));
        return;
    }
    // Every field of the world that the trace shows, and the sprite files.
    const long k = rollback::rerunning() ? rollback::rerunFrame() : stream::clock().frames;
    rollback::frameEnded(k, platform::traceLineText(game, k), worldDigest(static_cast<uint16_t>(game), k));
    if (rollback::rerunning())
        return;
    publishConfirmed();
    if (!flow::playOver())
        return;
    // The play ends after this frame: only once it is confirmed (and corrected if need be).
    while (rollback::atPlayEnd(k) == rollback::Step::Wait) {
        if (session.role == Role::Joiner && session.hostGone)
            return;  // the next pump point tells
        serve(2);
        waitedFor();
        if (session.role == Role::Host)
            flushOutboxes();
        if (session.idle && session.role == Role::Host)
            session.idle();
    }
    session.waiting = false;
    if (session.role == Role::Host)
        flushOutboxes();
    publishConfirmed();
}

Pump frame(const std::vector<uint8_t>& own, uint16_t paceMs, int waitMs, std::vector<uint8_t>& out)
{
    if (rollback::active())
        return predictedFrame(own, paceMs, waitMs, out);
    const PumpPoint at = stream::delayPoint();
    if (session.role == Role::Joiner)
        return follow(at, own, waitMs, out);
    // The delay passes first, so that keys which come meanwhile are in this very frame.
    const auto deadline = Clock::now() + std::chrono::milliseconds(paceMs);
    do
        serviceHost(static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())));
    while (Clock::now() < deadline);
    keepMachinesClose();
    noticePlayEnd();
    out = merge(own, false);
    decide(at, out);
    return Pump::Deliver;
}

Pump wait(const std::vector<uint8_t>& own, int blockMs, std::vector<uint8_t>& out)
{
    const PumpPoint at = stream::readPoint();
    if (session.role == Role::Joiner)
        return follow(at, own, blockMs, out);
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
    decide(at, out);
    return Pump::Deliver;
}

void sendNow(const std::vector<uint8_t>& own)
{
    if (session.role == Role::Joiner)
        sendOwn(own);
}

bool live()
{
    return session.role != Role::Joiner || (session.welcomed && session.played + 1 >= session.liveFrom);
}

int endStatus()
{
    return session.status;
}

std::string endReason()
{
    return session.goneWhy;
}

std::size_t backlog()
{
    return session.inbox.size();
}

const std::vector<Delivery>& deliveries()
{
    return session.history;
}

bool rerunning()
{
    return rollback::rerunning();
}

bool predicting()
{
    return rollback::active() && stream::clock().inPlay;
}

std::vector<uint8_t> rerunBytes()
{
    return rollback::rerunPumpPoint();
}

std::vector<std::string> takeTraceLines()
{
    std::vector<std::string> lines;
    lines.swap(session.traceLines);
    return lines;
}

namespace {

// What prediction did on this machine: the round trip, the corrections and the deepest one.
void sayPrediction()
{
    const rollback::Figures f = rollback::figures();
    if (session.prediction <= 0 || f.frames == 0)
        return;
    uint32_t rtt = 0;
    if (session.role == Role::Joiner && session.server)
        rtt = session.server->roundTripTime;
    for (const Machine& m : session.machines)
        if (m.peer && m.state == Machine::State::Live)
            rtt = std::max(rtt, m.peer->roundTripTime);
    const double minutes = static_cast<double>(millisecondsSince(session.predictionSince)) / 60000.0;
    char text[200];
    std::snprintf(text, sizeof text,
                  "prediction: round trip %u ms, %ld correction(s) in %ld frames (%.0f a minute), the deepest %ld "
                  "frame(s), %ld wait(s) for the window",
                  rtt, f.corrections, f.frames, minutes > 0 ? static_cast<double>(f.corrections) / minutes : 0.0,
                  f.deepest, f.waits);
    say(text);
}

}  // namespace

void finish(const std::string& why)
{
    sayPrediction();
    if (session.role == Role::Host && session.enet) {
        std::size_t malformed = 0, bytes = 0, flooded = 0, leftOver = 0;
        for (Machine& m : session.machines) {
            malformed += m.malformed;
            bytes += m.droppedBytes;
            flooded += m.floodedBytes;
            leftOver += m.leftOverBytes;
            Message bye;
            bye.type = Type::Bye;
            bye.text = why;
            if (m.state == Machine::State::Live || m.state == Machine::State::Waiting)
                send(m.peer, bye);
            enet_peer_disconnect_later(m.peer, 0);
        }
        enet_host_flush(session.enet);
        const auto start = Clock::now();
        ENetEvent event;
        while (!session.machines.empty() && millisecondsSince(start) < 2000) {
            if (enet_host_service(session.enet, &event, 50) <= 0)
                continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                auto m = findMachine(event.peer);
                if (m != session.machines.end())
                    session.machines.erase(m);
            }
        }
        if (const std::string dropped = droppedText(malformed, bytes, flooded, leftOver, "they"); !dropped.empty())
            say("dropped from the joined machines: " + dropped);
        reportDoor(true);
        if (session.ownDropped)
            say(std::to_string(session.ownDropped) + " key byte(s) of this machine's players were not sent");
    } else if (session.role == Role::Joiner && session.enet) {
        sayLatency();
        if (session.hostMalformed)
            say(std::to_string(session.hostMalformed) + " malformed message(s) from the host were dropped");
        if (session.server) {
            enet_peer_disconnect(session.server, 0);
            const auto start = Clock::now();
            ENetEvent event;
            while (millisecondsSince(start) < 1000 && enet_host_service(session.enet, &event, 50) >= 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
                else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    break;
            }
        }
    }
    reset();
}

void reset()
{
    if (session.enet)
        enet_host_destroy(session.enet);
    const bool up = session.enetUp;
    rollback::reset();
    session = Session();
    session.enetUp = up;  // the idle function is the host's to set again
}

}  // namespace net
