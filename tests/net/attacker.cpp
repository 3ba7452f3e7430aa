// The tests' attacker on ENet, speaking the game's own messages.
#include "attacker.h"

#include <algorithm>
#include <chrono>

namespace net_testing {

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 lets the system choose one. The enet_initialize() here also serves HalfOpenBurst, which
// calls this before it creates its first host.
ENetAddress loopback(const std::string& ip, uint16_t port)
{
    enet_initialize();
    ENetAddress a{};
    enet_address_set_host_ip(&a, ip.c_str());
    a.port = port;
    return a;
}

}  // namespace

Attacker::Attacker(uint16_t port, const std::string& from)
{
    enet_initialize();
    ENetAddress local = loopback(from.empty() ? "0.0.0.0" : from, 0);
    host = enet_host_create(from.empty() ? nullptr : &local, 1, 2, 0, 0);  // both channels: the newest frames come on 1
    // host and peer both stay null here and connected() returns false, so ask it before send() or
    // next(), which use them unchecked.
    if (!host)
        return;
    host->maximumPacketSize = 4u << 20;
    const ENetAddress a = loopback("127.0.0.1", port);
    // Only queues the request: the connection is made while connected() services the host.
    peer = enet_host_connect(host, &a, 2, 0);
}

Attacker::~Attacker()
{
    if (host)
        enet_host_destroy(host);
}

bool Attacker::connected(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ENetEvent e;
    while (host && Clock::now() < end)
        if (enet_host_service(host, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
            return true;
    return false;
}

void Attacker::sendBytes(const std::vector<uint8_t>& bytes)
{
    // Reliable and on channel 0, so the host gets these messages in the order sent. ENet owns the
    // packet once enet_peer_send takes it.
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);  // not taken: the host has gone
    enet_host_flush(host);
}

void Attacker::send(const net::Message& m)
{
    sendBytes(net::encode(m));
}

// Also keeps the counters the senders use (received, play, hostFrame), so they stand still unless
// this or a caller such as serve() runs. Messages that do not decode are skipped. The `first` flag
// gives one pass even with a timeout of 0 or less.
bool Attacker::next(net::Message& m, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ENetEvent e;
    for (bool first = true; !disconnected && (first || Clock::now() < end); first = false) {
        if (enet_host_service(host, &e, timeoutMs > 0 ? 5 : 0) <= 0)
            continue;
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
            return false;
        }
        if (e.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        const bool good = net::decode(e.packet->data, e.packet->dataLength, m);
        enet_packet_destroy(e.packet);
        if (!good)
            continue;
        // Counts deliveries, not messages: a Deliver holding three adds 3.
        if (m.type == net::Type::Deliver)
            received += static_cast<uint32_t>(m.deliveries.size());
        if (m.type == net::Type::Bye)
            bye = m;
        if (m.type == net::Type::Welcome)
            machine = m.machine;
        // Frames are numbered afresh in each play, so the next one sent is frame 1.
        if (m.type == net::Type::Play) {
            play = m.game;
            hostFrame = ownFrame = 0;
        }
        // The maximum keeps a late or repeated message from moving hostFrame back: at 12, one that
        // ends with frame 10 leaves 12.
        if (m.type == net::Type::Inputs && m.machine == 1 && m.deliveries.front().at.game == play)
            hostFrame = std::max(hostFrame, m.deliveries.back().at.index);
        return true;
    }
    return false;
}

// The 5 s limit of next() applies to each message, not to the whole exchange. A false result with
// an empty refusal means that seats came but their proof did not match.
bool Attacker::handshake(const std::string& code, uint8_t players, const std::string& name, uint8_t& given,
                         std::string& refusal)
{
    net::admission::start(refusal);
    net::Message hello;
    hello.version = ZEPHYRA_VERSION;
    hello.players = players;
    hello.text = name;
    hello.nonce = net::admission::makeNonce();
    send(hello);
    net::Message m;
    // Kept across passes: the Challenge fills them, and the Seats message of a later pass is
    // checked against them.
    net::admission::Key key;
    net::admission::Nonce hostNonce{};
    while (next(m)) {
        if (m.type == net::Type::Refuse) {
            refusal = m.text;
            return false;
        }
        if (m.type == net::Type::Challenge) {
            key = net::admission::makeKey(code, m.salt);
            hostNonce = m.nonce;
            net::Message a;
            a.type = net::Type::Answer;
            a.proof = net::admission::joinerProof(key, hostNonce, hello.nonce);
            send(a);
        } else if (m.type == net::Type::Seats) {
            given = m.players;
            refusal.clear();
            return net::admission::same(m.proof, net::admission::hostProof(key, hostNonce, hello.nonce));
        }
    }
    refusal = "no answer";
    return false;
}

void Attacker::serve(int ms)
{
    net::Message m;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The time left may reach 0 or less, where next() still polls once; the check below then ends
    // the loop even if messages keep coming. So serve(0) takes one message at most.
    while (next(m, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count())))
        if (Clock::now() >= end)
            break;
}

void Attacker::sendKeysAt(uint32_t sequence, const std::vector<uint8_t>& bytes)
{
    net::Message k;
    k.type = net::Type::Keys;
    k.sequence = sequence;
    k.bytes = bytes;
    send(k);
}

void Attacker::sendKeys(const std::vector<uint8_t>& bytes)
{
    sendKeysAt(received, bytes);
}

void Attacker::sendFrames(const std::vector<std::vector<uint8_t>>& frames, int64_t sequence)
{
    // With a limit of 64, 150 frames go as messages of 64, 64 and 22. Numbers run on from
    // ownFrame, so a caller that lowers it sends the same frame numbers again.
    for (std::size_t at = 0; at < frames.size(); at += net::MAX_INPUT_FRAMES) {
        net::Message in;
        in.type = net::Type::Inputs;
        in.machine = machine;
        in.sequence = sequence < 0 ? received : static_cast<uint32_t>(sequence);
        for (std::size_t i = at; i < frames.size() && i < at + net::MAX_INPUT_FRAMES; ++i)
            in.deliveries.push_back({{false, play, ++ownFrame}, frames[i]});
        send(in);
    }
}

void Attacker::keepUp(const std::vector<uint8_t>& first)
{
    // Also keeps the count below above zero, which front() needs. With hostFrame 12 and ownFrame
    // 9, frames 10, 11 and 12 go out and `first` is in 10; when nothing is due, `first` is not
    // sent.
    if (play == 0 || hostFrame <= ownFrame)
        return;
    std::vector<std::vector<uint8_t>> frames(static_cast<std::size_t>(hostFrame - ownFrame));
    frames.front() = first;
    sendFrames(frames);
}

HalfOpenBurst::HalfOpenBurst(uint16_t port, const std::vector<std::string>& from, int count)
{
    const ENetAddress target = loopback("127.0.0.1", port);
    for (int i = 0; i < count; ++i) {
        // Takes the addresses in turn, so `from` must not be empty: with four of them, request 5
        // uses from[1].
        ENetAddress local = loopback(from[static_cast<std::size_t>(i) % from.size()], 0);
        ENetHost* h = enet_host_create(&local, 1, 1, 0, 0);
        if (!h)
            continue;
        enet_host_connect(h, &target, 1, 0);
        // These hosts are never serviced, so without the flush the request would not leave; for
        // the same reason no reply is ever handled.
        enet_host_flush(h);
        hosts.push_back(h);
    }
}

HalfOpenBurst::~HalfOpenBurst()
{
    for (ENetHost* h : hosts)
        enet_host_destroy(h);
}

}  // namespace net_testing
