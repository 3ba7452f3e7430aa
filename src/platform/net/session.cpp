// The network game over ENet: the host's machines and its stream of deliveries, the joiner's
// side of it, and the addresses both are given.
#include "platform/net/session.h"

#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>

#include "platform/net/keys.h"
#include "platform/trace.h"
#include "stream/keyseq.h"
#include "stream/stream.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_MACHINES = 8;     // the host included
constexpr std::size_t MAX_PENDING = 64;     // Keys messages a machine may have waiting for the next pump point
constexpr uint32_t LAG_LIMIT = 32;          // deliveries a machine may be behind before the host waits for it
constexpr int BEHIND_LIMIT_MS = 5000;       // ... and how long it waits before it drops the machine
constexpr int HELLO_LIMIT_MS = 5000;        // time a connected peer has to say hello
constexpr int CONNECT_LIMIT_MS = 5000;
constexpr uint32_t ACK_EVERY = 4;           // a joiner says how far it has played at least this often
constexpr uint32_t TIMEOUT_MIN_MS = 2000;   // ENet drops a peer that has not answered for 2 to 4 s
constexpr uint32_t TIMEOUT_MAX_MS = 4000;
constexpr uint8_t CHANNEL = 0;

struct Machine {
    ENetPeer* peer = nullptr;
    enum class State { Greeting, Waiting, Live } state = State::Greeting;
    int number = 0;
    std::string name, address;
    uint8_t players = ALL_PLAYERS;
    std::deque<std::vector<uint8_t>> pending;  // Keys bytes not yet delivered
    uint32_t keysThrough = 0;  // its Keys messages fully delivered
    uint32_t played = 0;  // deliveries it has played
    HeldKeys held;
    std::size_t malformed = 0, droppedBytes = 0;
    Clock::time_point since;        // connected at
    Clock::time_point behindSince;  // first seen too far behind
    bool behind = false;
    std::vector<Delivery> outbox;
    uint32_t outboxFirst = 0;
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

    // host
    std::vector<Delivery> history;
    std::vector<uint8_t> ownPending, releases;
    std::list<Machine> machines;
    std::size_t ownDropped = 0;
    void (*idle)() = nullptr;

    // joiner
    ENetPeer* server = nullptr;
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
    std::string s = "players ";
    for (int p = 1; p <= 8; ++p)
        if (players >> (p - 1) & 1)
            s += (s.back() == ' ' ? "" : ",") + std::to_string(p);
    return s;
}

std::string machineText(const Machine& m)
{
    return "machine " + std::to_string(m.number) + (m.name.empty() ? "" : " '" + m.name + "'") + " (" + m.address +
           ", " + playersText(m.players) + ")";
}

std::string droppedText(std::size_t malformed, std::size_t bytes)
{
    if (malformed == 0 && bytes == 0)
        return "";
    return "; dropped: " + std::to_string(malformed) + " malformed message(s), " + std::to_string(bytes) +
           " key byte(s) it may not send";
}

// ---------------------------------------------------------------------------------------- host

void sayConnected()
{
    say("connected: " + roster());
}

// A machine leaves for good: the keys it held are let go in the next delivery.
void dropMachine(std::list<Machine>::iterator m, const std::string& why)
{
    if (m->state == Machine::State::Live) {
        const std::vector<uint8_t> up = m->held.release();
        session.releases.insert(session.releases.end(), up.begin(), up.end());
        say(machineText(*m) + " left (" + why + ")" + (up.empty() ? "" : "; the keys it held are let go") +
            droppedText(m->malformed, m->droppedBytes));
    } else if (m->state == Machine::State::Waiting) {
        say(machineText(*m) + " left before it joined (" + why + ")");
    }
    if (m->peer)
        m->peer->data = nullptr;
    const bool listed = m->state != Machine::State::Greeting;
    session.machines.erase(m);
    if (listed)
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
}

void hello(Machine& m, const Message& h)
{
    if (h.protocol != PROTOCOL || h.version != ZEPHYRA_VERSION) {
        const std::string why = "the host runs version " ZEPHYRA_VERSION " (protocol " + std::to_string(PROTOCOL) +
                                ") and this machine runs " + h.version + " (protocol " + std::to_string(h.protocol) +
                                "); both must run the same version";
        say("refused " + m.address + ": it runs version " + h.version + " (protocol " + std::to_string(h.protocol) +
            "), this machine runs " ZEPHYRA_VERSION " (protocol " + std::to_string(PROTOCOL) + ")");
        refuse(m, why);
        return;
    }
    std::size_t listed = 1;
    for (const Machine& other : session.machines)
        listed += other.state != Machine::State::Greeting;
    if (listed >= MAX_MACHINES) {
        say("refused " + m.address + ": " + std::to_string(MAX_MACHINES) + " machines are connected already");
        refuse(m, "the game has " + std::to_string(MAX_MACHINES) + " machines already");
        return;
    }
    // The smallest number no machine has now, so that the numbers of machines that left come back.
    m.number = 2;
    while (std::any_of(session.machines.begin(), session.machines.end(),
                       [&](const Machine& o) { return o.state != Machine::State::Greeting && o.number == m.number; }))
        ++m.number;
    m.state = Machine::State::Waiting;
    m.name = h.text;
    m.players = h.players;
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
        m.droppedBytes += k.bytes.size();
        m.pending.emplace_back();  // still counted in keysThrough, so the numbers stay aligned
        return;
    }
    m.pending.push_back(k.bytes);
}

void receive(Machine& m, const uint8_t* data, std::size_t size)
{
    Message message;
    if (!decode(data, size, message)) {
        ++m.malformed;
        return;
    }
    if (m.state == Machine::State::Greeting && message.type == Type::Hello)
        hello(m, message);
    else if (m.state == Machine::State::Live && message.type == Type::Keys)
        keys(m, message);
    else
        ++m.malformed;  // well formed, but not a message a joiner sends now
}

void serviceHost(int timeoutMs)
{
    if (!session.enet)
        return;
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
    // A peer that never says hello is not kept.
    for (auto m = session.machines.begin(); m != session.machines.end();) {
        auto next = std::next(m);
        if (m->state == Machine::State::Greeting && millisecondsSince(m->since) > HELLO_LIMIT_MS) {
            enet_peer_disconnect_now(m->peer, 0);
            if (m->malformed)
                say("dropped " + m->address + ": " + std::to_string(m->malformed) +
                    " message(s) that are not of this game");
            session.machines.erase(m);
        }
        m = next;
    }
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

// What this pump point delivers: keys let go for machines that left, this machine's keys, then
// each joined machine's keys in the order it sent them, whole messages only, as many as fit.
std::vector<uint8_t> merge(const std::vector<uint8_t>& own)
{
    std::vector<uint8_t> out;
    out.swap(session.releases);
    session.ownDropped += filterKeys(own, session.settings.players, inPlay(), session.ownPending);
    std::size_t take = 0;
    while (take < session.ownPending.size()) {
        const std::size_t n = stream::readSequence(session.ownPending.data(), session.ownPending.size(), take).length;
        if (out.size() + take + n > MAX_DELIVERY_BYTES)
            break;
        take += n;
    }
    out.insert(out.end(), session.ownPending.begin(), session.ownPending.begin() + static_cast<std::ptrdiff_t>(take));
    session.ownPending.erase(session.ownPending.begin(), session.ownPending.begin() + static_cast<std::ptrdiff_t>(take));
    for (Machine& m : session.machines) {
        if (m.state != Machine::State::Live)
            continue;
        while (!m.pending.empty()) {
            std::vector<uint8_t> allowed;
            const std::size_t dropped = filterKeys(m.pending.front(), m.players, inPlay(), allowed);
            if (out.size() + allowed.size() > MAX_DELIVERY_BYTES)
                break;
            m.droppedBytes += dropped;
            m.held.follow(allowed);
            out.insert(out.end(), allowed.begin(), allowed.end());
            m.pending.pop_front();
            ++m.keysThrough;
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
    flushOutboxes();
}

// The host does not run away from its machines: one that falls too far behind is waited for,
// and dropped if it stays behind.
void keepMachinesClose()
{
    for (;;) {
        bool waiting = false;
        for (auto m = session.machines.begin(); m != session.machines.end(); ++m) {
            if (m->state != Machine::State::Live)
                continue;
            const bool behind = session.history.size() > m->played + LAG_LIMIT;
            if (!behind) {
                m->behind = false;
                continue;
            }
            if (!m->behind) {
                m->behind = true;
                m->behindSince = Clock::now();
            }
            if (millisecondsSince(m->behindSince) > BEHIND_LIMIT_MS) {
                enet_peer_disconnect_now(m->peer, 0);
                dropMachine(m, "it fell behind");
                waiting = true;  // the list changed: look again
                break;
            }
            waiting = true;
        }
        if (!waiting)
            return;
        serviceHost(2);
        if (session.idle)
            session.idle();
    }
}

// -------------------------------------------------------------------------------------- joiner

void serviceJoiner(int timeoutMs)
{
    ENetEvent event;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int got = enet_host_service(session.enet, &event, left > 0 ? static_cast<enet_uint32>(left) : 0);
        if (got <= 0)
            break;
        deadline = Clock::now();
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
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
        } else if (m.type == Type::Welcome && !session.welcomed) {
            session.welcomed = true;
            session.machine = m.machine;
            session.liveFrom = m.sequence;
        } else if (m.type == Type::Refuse && !session.welcomed) {
            session.hostGone = true;
            session.status = 2;
            session.goneWhy = "the host refused this machine: " + m.text;
        } else if (m.type == Type::Deliver && session.welcomed && m.sequence == session.nextSequence) {
            for (Delivery& d : m.deliveries)
                session.inbox.push_back({std::move(d), m.keysThrough});
            session.nextSequence += static_cast<uint32_t>(m.deliveries.size());
        } else if (m.type == Type::Bye) {
            session.goneWhy = m.text;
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
    k.sequence = session.played;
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
    filterKeys(own, session.settings.players, inPlay(), allowed);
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
            say("the host has left (" + session.goneWhy + ")");
            return Pump::Ended;
        }
        if (waitMs >= 0 && millisecondsSince(start) >= waitMs)
            return Pump::Nothing;
        serviceJoiner(waitMs < 0 ? 100 : std::min(waitMs, 100));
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
    if (!startEnet(error) || !parseAddress(settings.address, true, address, error))
        return false;
    session.enet = enet_host_create(&address, 4 * MAX_MACHINES, 1, 0, 0);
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
    session.role = Role::Host;
    session.settings = settings;
    say("hosting a game on UDP port " + std::to_string(address.port) +
        (address.host == ENET_HOST_ANY ? " of every IPv4 address of this machine" : " of " + hostText(address)));
    return true;
}

bool connect(const Settings& settings, std::string& error)
{
    ENetAddress address;
    if (!startEnet(error) || !parseAddress(settings.address, false, address, error))
        return false;
    session.settings = settings;
    session.enet = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!session.enet) {
        error = "cannot open a network socket";
        return false;
    }
    session.enet->maximumPacketSize = 4u << 20;  // the largest Deliver a host sends is about 1 MiB
    session.where = addressText(address);
    session.server = enet_host_connect(session.enet, &address, 1, 0);
    ENetEvent event;
    const auto start = Clock::now();
    bool connected = false;
    while (!connected && millisecondsSince(start) < CONNECT_LIMIT_MS) {
        if (enet_host_service(session.enet, &event, 100) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                connected = true;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                break;
        }
    }
    if (!connected) {
        error = "no game answers at " + session.where;
        reset();
        return false;
    }
    enet_peer_timeout(session.server, 0, TIMEOUT_MIN_MS, TIMEOUT_MAX_MS);
    session.role = Role::Joiner;
    Message h;
    h.type = Type::Hello;
    h.version = ZEPHYRA_VERSION;
    h.players = settings.players;
    h.text = settings.name;
    if (h.text.empty()) {
        char name[256] = "";
        if (gethostname(name, sizeof name - 1) == 0)
            h.text = name;
    }
    send(session.server, h);
    enet_host_flush(session.enet);
    say("connected to " + session.where + "; waiting for the host's next question to join");
    return true;
}

Admission admitted(int waitMs, std::string& error)
{
    if (!session.welcomed && !session.hostGone)
        serviceJoiner(waitMs);
    if (session.welcomed) {
        if (!session.saidJoined)
            say("joined the game at " + session.where + " as machine " + std::to_string(session.machine));
        session.saidJoined = true;
        return Admission::In;
    }
    if (!session.hostGone)
        return Admission::Waiting;
    error = session.goneWhy.rfind("the host refused", 0) == 0 ? session.goneWhy
                                                               : "the host has left (" + session.goneWhy + ")";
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
            asked += m.state != Machine::State::Greeting;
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
                       [](const Machine& m) { return m.state != Machine::State::Greeting; });
}

std::string roster()
{
    std::string s = "1 (here)";
    for (const Machine& m : session.machines)
        if (m.state == Machine::State::Live)
            s += ", " + std::to_string(m.number) + (m.name.empty() ? "" : " " + m.name) + " (" + m.address + ")";
    return s;
}

void playStarted()
{
    session.check = 0;
}

// FNV-1a over the trace's line of the frame: every field of the world that the trace shows.
void frameEnded()
{
    if (session.role == Role::Alone)
        return;
    const std::string text = platform::traceLineText(stream::clock().plays, stream::clock().frames);
    if (text.empty())
        return;
    uint32_t h = 2166136261u;
    for (char c : text)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    session.check = h;
}

Pump frame(const std::vector<uint8_t>& own, uint16_t paceMs, int waitMs, std::vector<uint8_t>& out)
{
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
    out = merge(own);
    decide(at, out);
    return Pump::Deliver;
}

Pump wait(const std::vector<uint8_t>& own, int blockMs, std::vector<uint8_t>& out)
{
    const PumpPoint at = stream::readPoint();
    if (session.role == Role::Joiner)
        return follow(at, own, blockMs, out);
    serviceHost(0);
    if (!inPlay())
        admit();
    out = merge(own);
    if (out.empty()) {
        serviceHost(std::max(blockMs, 0));
        if (!inPlay())
            admit();
        out = merge({});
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

void finish(const std::string& why)
{
    if (session.role == Role::Host && session.enet) {
        std::size_t malformed = 0, bytes = 0;
        for (Machine& m : session.machines) {
            malformed += m.malformed;
            bytes += m.droppedBytes;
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
        if (malformed || bytes)
            say("dropped from the joined machines: " + std::to_string(malformed) + " malformed message(s), " +
                std::to_string(bytes) + " key byte(s) they may not send");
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
    session = Session();
    session.enetUp = up;  // the idle function is the host's to set again
}

}  // namespace net
