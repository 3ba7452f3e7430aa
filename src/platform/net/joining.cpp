// The joining side of a network game: the handshake with the game's code, the host's stream
// followed and checked, this machine's keys sent, and the latency it saw.
#include "platform/net/joining.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

#include "platform/cmdline.h"
#include "platform/net/admission.h"
#include "platform/net/frames.h"
#include "platform/net/keys.h"
#include "platform/net/rollback.h"
#include "platform/net/transport.h"
#include "stream/stream.h"

namespace net::joining {

namespace {

using transport::Clock;
using transport::millisecondsSince;
using transport::say;
using transport::send;

constexpr int CONNECT_LIMIT_MS = 5000;
constexpr std::size_t INBOX_LIMIT = 8192;   // deliveries taken in and not yet played
// The key bytes of the whole stream. More would make a recording past a tape's 64 MiB, so a host
// that sends more is not playing this game.
constexpr std::size_t STREAM_BYTES_LIMIT = 16u << 20;
constexpr std::size_t MAX_EARLY = 64;       // Inputs of each machine kept before their play begins here
constexpr uint32_t ACK_EVERY = 4;           // this machine says how far it has played at least this often
constexpr int RESEND_AT_READ_MS = 15;       // with prediction, in the pause: its newest frames go again this often

struct Sent {
    uint32_t message;
    Clock::time_point at;
    uint32_t played;
};

// Everything the joined machine keeps, and nothing else does.
struct Joining {
    Settings settings;
    ENetHost* enet = nullptr;
    ENetPeer* server = nullptr;
    bool connected = false;  // the connection to the host stands (and the hello has gone)
    Clock::time_point connecting{};
    admission::Nonce nonce{}, hostNonce{};
    admission::Key key;
    uint8_t seats = 0;  // the players the host gave this machine (0 until it says)
    struct Incoming {
        Delivery delivery;
        uint32_t keysThrough;
    };
    std::deque<Incoming> inbox;
    std::vector<Delivery> history;
    uint32_t nextSequence = 1, played = 0, liveFrom = 0, lastAck = 0;
    uint8_t machine = 0;
    std::string where;  // the host's address, as given
    bool welcomed = false, hostGone = false, saidJoined = false;
    std::string goneWhy;
    bool bye = false;  // the host said why it goes (goneWhy), and how
    Farewell farewell = Farewell::Ended;
    int status = 0;
    std::size_t hostMalformed = 0;
    std::size_t streamBytes = 0;
    uint32_t keysSent = 0, keysThrough = 0;
    std::deque<Sent> sent;
    std::vector<double> latencyMs;
    std::vector<uint32_t> latencyPoints;
    // prediction (rollback.h)
    int prediction = 0;           // the host's window, from its Welcome
    std::vector<Message> early;   // Inputs of the next play, before it began here
    int rosterGame = 0;           // the play the host's last Play message named, and its machines
    uint8_t rosterMachines = 0;
    int predictedGame = 0;        // the last play with prediction here
    long diverged = 0;            // a frame of it the host decided otherwise
    std::vector<RosterEntry> roster;  // every machine of the game, as the host last said
};

Joining join;

bool inPlay()
{
    return stream::clock().inPlay;
}

void sayHello()
{
    Message h;
    h.type = Type::Hello;
    h.version = ZEPHYRA_VERSION;
    h.players = join.settings.players;
    h.text = join.settings.name;
    if (h.text.empty()) {
        char name[256] = "";
        if (gethostname(name, sizeof name - 1) == 0)
            h.text = name;
    }
    join.nonce = admission::makeNonce();
    h.nonce = join.nonce;
    send(join.server, h);
    enet_host_flush(join.enet);
}

// The host's challenge: the proof of the code goes back (the key takes some tens of milliseconds).
void answerChallenge(const Message& c)
{
    const admission::Key key = admission::makeKey(join.settings.code, c.salt);
    join.key = key;
    join.hostNonce = c.nonce;
    Message a;
    a.type = Type::Answer;
    a.proof = admission::joinerProof(key, c.nonce, join.nonce);
    send(join.server, a);
    enet_host_flush(join.enet);
}

// The host's answer to the proof: it must prove the code back, or it is not this game's host.
void takeSeats(const Message& m)
{
    if (!join.key.made || !admission::same(m.proof, admission::hostProof(join.key, join.hostNonce, join.nonce))) {
        join.hostGone = true;
        join.status = 2;
        join.goneWhy = "the host at " + join.where +
                          " does not prove that it knows the game's code; this machine does not play with it";
        return;
    }
    join.seats = m.players;
    say("the host lets this machine fly " + playersText(m.players) +
        (join.settings.players == ANY_PLAYERS ? " (its choice: none was asked for with --players-here)" : "") +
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
    for (auto h = join.history.rbegin(); h != join.history.rend(); ++h)
        if (h->at == d.at) {
            if ((h->bytes != d.bytes || h->check != d.check) && join.diverged == 0)
                join.diverged = d.at.index;
            return;
        }
    if (join.diverged == 0)
        join.diverged = d.at.index;
}

// Another machine's bytes, as the host passes them on, or that it left the play.
void othersInputs(const Message& m)
{
    const int game = m.deliveries.front().at.game;
    if (rollback::active() && game == stream::clock().plays) {
        if (m.type == Type::Left) {
            const Delivery& d = m.deliveries.front();
            rollback::machineLeftAt(m.machine, static_cast<long>(d.at.index), d.bytes);
        } else {
            for (const Delivery& d : m.deliveries)
                rollback::received(m.machine, static_cast<long>(d.at.index), d.bytes);
        }
    } else if (game == stream::clock().plays + 1 && join.early.size() < 8 * MAX_EARLY) {
        join.early.push_back(m);  // the next play here has not begun yet
    } else if (game > stream::clock().plays) {
        ++join.hostMalformed;
    }  // else of a play that is over here: late copies of frames it has
}

void serviceJoiner(int timeoutMs)
{
    ENetEvent event;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Deliveries are taken in only as fast as they are played: a host that sends more holds no
    // more of this machine's memory, it only waits.
    while (join.inbox.size() < INBOX_LIMIT && transport::next(join.enet, deadline, event)) {
        if (event.type == ENET_EVENT_TYPE_CONNECT && !join.connected) {
            join.connected = true;
            transport::configurePeer(join.server);
            sayHello();
            say("connected to " + join.where + "; waiting for the host's next question to join");
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (!join.connected) {
                join.goneWhy = "no game answers at " + join.where;
                join.status = 2;
            }
            join.hostGone = true;
            join.server = nullptr;
            if (join.goneWhy.empty())
                join.goneWhy = "it stopped answering";
            continue;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        Message m;
        const bool good = decode(event.packet->data, event.packet->dataLength, m);
        enet_packet_destroy(event.packet);
        if (!good) {
            ++join.hostMalformed;
        } else if (m.type == Type::Challenge && join.seats == 0 && !join.key.made) {
            answerChallenge(m);
        } else if (m.type == Type::Seats && join.seats == 0 && join.key.made) {
            takeSeats(m);
        } else if (m.type == Type::Welcome && !join.welcomed && join.seats != 0) {
            join.welcomed = true;
            join.machine = m.machine;
            join.liveFrom = m.sequence;
            join.prediction = m.prediction;
        } else if (m.type == Type::Refuse && !join.welcomed) {
            join.hostGone = true;
            join.status = 2;
            join.goneWhy = "the host refused this machine: " + platform::cmdline::shown(m.text);
        } else if (m.type == Type::Deliver && join.welcomed && m.sequence == join.nextSequence) {
            for (Delivery& d : m.deliveries) {
                join.streamBytes += d.bytes.size();
                // With prediction the frames of a play are confirmations, taken as they come.
                if (!d.at.wait && d.at.game == join.predictedGame)
                    hostConfirmed(d);
                else
                    join.inbox.push_back({std::move(d), m.keysThrough});
            }
            if (join.streamBytes > STREAM_BYTES_LIMIT) {
                join.hostGone = true;
                join.status = 2;
                join.goneWhy = "the host's stream holds more key bytes than a recording may (" +
                                  std::to_string(STREAM_BYTES_LIMIT >> 20) + " MiB); this machine leaves";
                join.inbox.clear();
            }
            join.nextSequence += static_cast<uint32_t>(m.deliveries.size());
        } else if ((m.type == Type::Inputs || m.type == Type::Left) && join.welcomed && join.prediction > 0 &&
                   m.machine != join.machine) {
            othersInputs(m);
        } else if (m.type == Type::Inputs && !join.welcomed && join.seats != 0) {
            // frames of the play that overtook the Welcome (they go unreliably): the host sends its newest again
        } else if (m.type == Type::Play && join.welcomed) {
            join.rosterGame = m.game;
            join.rosterMachines = m.machines;
            if (rollback::active() && m.game == stream::clock().plays)
                rollback::setMachines(m.machines);
        } else if (m.type == Type::Roster && join.welcomed) {
            if (m.roster != join.roster) {
                join.roster = std::move(m.roster);
                say("machines: " + roster());
            }
        } else if (m.type == Type::Bye) {
            join.goneWhy = platform::cmdline::shown(m.text);
            join.bye = true;
            join.farewell = m.farewell;
        } else {
            ++join.hostMalformed;
        }
    }
}

void sendKeys(const std::vector<uint8_t>& own)
{
    if (!join.server)
        return;
    Message k;
    k.type = Type::Keys;
    k.sequence = std::min(join.played, join.nextSequence - 1);  // with prediction it may confirm first
    k.bytes = own;
    send(join.server, k);
    enet_host_flush(join.enet);
    ++join.keysSent;
    join.lastAck = join.played;
    if (!own.empty())
        join.sent.push_back({join.keysSent, Clock::now(), join.played});
}

// Sends what the host may take in, 255 bytes a message; keys this machine may not send stay here.
// True if anything went.
bool sendOwn(const std::vector<uint8_t>& own)
{
    std::vector<uint8_t> allowed;
    if (!live())
        return false;  // its keys count once it has replayed the game so far
    filterKeys(own, join.seats, inPlay(), allowed);
    for (std::size_t at0 = 0; at0 < allowed.size(); at0 += MAX_KEY_BYTES)
        sendKeys({allowed.begin() + static_cast<std::ptrdiff_t>(at0),
                  allowed.begin() + static_cast<std::ptrdiff_t>(std::min(allowed.size(), at0 + MAX_KEY_BYTES))});
    return !allowed.empty();
}

}  // namespace

std::string parting(const PumpPoint& at, uint32_t check, const Delivery& d)
{
    if (!(d.at == at))
        return "the host's game went to " + describe(d.at) + " where this machine is at " + describe(at) +
               "; the two do not run the same game";
    if (d.check == check)
        return "";
    return "this machine's game is no longer the host's at " + describe(at) +
           (at.wait ? " (the world its last frame left differs" : " (the world differs") +
           "; do both run the same sprite files?)";
}

Pump follow(const PumpPoint& at, const std::vector<uint8_t>& own, int waitMs, uint32_t check,
            std::vector<uint8_t>& out)
{
    // Replaying the game so far counts too: the host waits for a machine that is far behind.
    if (!sendOwn(own) && join.played - join.lastAck >= ACK_EVERY)
        sendKeys({});
    serviceJoiner(0);
    // In the pause of a play with prediction the host may still lack this machine's newest frames
    // (they go unreliably, and a lost one went again only while a frame waited): they go again
    // while this read waits, else the host waits for them, and this machine for the host's read.
    const bool resend = rollback::active() && inPlay();
    const int slice = resend ? RESEND_AT_READ_MS : 100;
    const auto start = Clock::now();
    while (join.inbox.empty()) {
        if (join.hostGone) {
            say(goneText());
            return Pump::Ended;
        }
        if (waitMs >= 0 && millisecondsSince(start) >= waitMs)
            return Pump::Nothing;
        if (resend)
            sendOwnFrames({});
        serviceJoiner(waitMs < 0 ? slice : std::min(waitMs, slice));
    }
    if (join.diverged) {
        say("this machine's game is no longer the host's at " +
            describe({false, join.predictedGame, join.diverged}) + " (the host decided that frame otherwise)");
        join.status = 91;
        return Pump::Ended;
    }
    Joining::Incoming next = std::move(join.inbox.front());
    join.inbox.pop_front();
    if (const std::string why = parting(at, check, next.delivery); !why.empty()) {
        say(why);
        join.status = 91;
        return Pump::Ended;
    }
    ++join.played;
    for (; join.keysThrough < next.keysThrough; ++join.keysThrough) {
        if (!join.sent.empty() && join.sent.front().message == join.keysThrough + 1) {
            const Sent s = join.sent.front();
            join.sent.pop_front();
            join.latencyMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - s.at).count());
            join.latencyPoints.push_back(join.played - s.played);
        }
    }
    out = std::move(next.delivery.bytes);
    join.history.push_back({at, out, next.delivery.check});
    return Pump::Deliver;
}

namespace {

void sayLatency()
{
    if (join.latencyMs.empty())
        return;
    std::vector<double> ms = join.latencyMs;
    std::vector<uint32_t> points = join.latencyPoints;
    std::sort(ms.begin(), ms.end());
    std::sort(points.begin(), points.end());
    char text[200];
    std::snprintf(text, sizeof text,
                  "input latency: %zu key message(s), median %.1f ms (%u pump points), worst %.1f ms (%u)", ms.size(),
                  ms[ms.size() / 2], points[points.size() / 2], ms.back(), points.back());
    say(text);
}


}  // namespace

bool connect(const Settings& settings, std::string& error)
{
    ENetAddress address;
    if (!transport::start(error) || !admission::start(error) ||
        !transport::parseAddress(settings.address, false, address, error))
        return false;
    if (settings.code.empty()) {
        error = "--join needs --code: the game's code, which the host shows";
        return false;
    }
    join.settings = settings;
    join.enet = enet_host_create(nullptr, 1, transport::CHANNELS, 0, 0);
    if (!join.enet) {
        error = "cannot open a network socket";
        return false;
    }
    join.enet->maximumPacketSize = transport::MAX_PACKET;
    join.enet->maximumWaitingData = 4u << 20;
    join.where = transport::addressText(address);
    join.server = enet_host_connect(join.enet, &address, transport::CHANNELS, 0);
    if (!join.server) {
        error = "cannot open a network socket";
        reset();
        return false;
    }
    enet_host_flush(join.enet);
    join.connecting = Clock::now();
    return true;
}

Admission admitted(int waitMs, std::string& error)
{
    if (!join.welcomed && !join.hostGone)
        serviceJoiner(waitMs);
    if (!join.connected && !join.hostGone && millisecondsSince(join.connecting) > CONNECT_LIMIT_MS) {
        join.hostGone = true;
        join.status = 2;
        join.goneWhy = "no game answers at " + join.where;
    }
    if (join.welcomed) {
        if (!join.saidJoined)
            say("joined the game at " + join.where + " as machine " + std::to_string(join.machine));
        join.saidJoined = true;
        return Admission::In;
    }
    if (!join.hostGone)
        return Admission::Waiting;
    error = goneText();
    return Admission::Out;
}

void sendNow(const std::vector<uint8_t>& own)
{
    sendOwn(own);
}

bool live()
{
    return join.welcomed && join.played + 1 >= join.liveFrom;
}

std::string roster()
{
    std::string s;
    for (const RosterEntry& e : join.roster) {
        const bool here = e.machine == join.machine;
        // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on one long string sum here.
        if (!s.empty())
            s += ", ";
        s += std::to_string(e.machine);
        if (!e.name.empty())
            s.append(" ").append(platform::cmdline::shown(e.name, 40));
        s += e.machine == 1 ? " (the host, " : here ? " (here, " : " (";
        s.append(playersText(e.players)).append(")");
    }
    return s;
}

uint8_t seats()
{
    return join.seats;
}

int endStatus()
{
    if (join.status != 0)
        return join.status;
    // The game ends here with the host's game; a host that goes before, or drops this machine,
    // cuts it off, unless it said that its players ended the game there.
    return join.hostGone && !(join.bye && join.farewell == Farewell::Ended) ? CUT_OFF_STATUS : 0;
}

std::string goneText()
{
    if (join.status == 2)
        return join.goneWhy;
    if (join.bye && join.farewell == Farewell::Dropped)
        return "the host dropped this machine (" + join.goneWhy + ")";
    return "the host has left (" + join.goneWhy + ")";
}

std::size_t backlog()
{
    return join.inbox.size();
}

const std::vector<Delivery>& deliveries()
{
    return join.history;
}

int prediction()
{
    return join.prediction;
}

void playStarted(int inputDelay)
{
    rollback::startPlay(join.machine, join.rosterGame == stream::clock().plays ? join.rosterMachines : 0,
                        join.prediction, inputDelay);
    join.predictedGame = stream::clock().plays;
    std::vector<Message> early;
    early.swap(join.early);
    for (const Message& in : early)
        othersInputs(in);
}

void confirmedFrame(const PumpPoint& at, const std::vector<uint8_t>& bytes, uint32_t check)
{
    join.history.push_back({at, bytes, check});
    ++join.played;
}

void sendOwnFrames(const std::vector<rollback::Input>& inputs)
{
    if (!join.server)
        return;
    frames::sendTo(join.server, join.machine, inputs, std::min(join.played, join.nextSequence - 1));
    enet_host_flush(join.enet);
}

void resendOwn()
{
    sendOwnFrames({});
}

void service(int timeoutMs)
{
    serviceJoiner(timeoutMs);
}

bool hostGone()
{
    return join.hostGone;
}

uint32_t roundTrip()
{
    return join.server ? join.server->roundTripTime : 0;
}

void finish()
{
    if (join.enet) {
        sayLatency();
        if (join.hostMalformed)
            say(std::to_string(join.hostMalformed) + " malformed message(s) from the host were dropped");
        if (join.server) {
            enet_peer_disconnect(join.server, 0);
            const auto start = Clock::now();
            ENetEvent event;
            while (millisecondsSince(start) < 1000 && enet_host_service(join.enet, &event, 50) >= 0) {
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
    if (join.enet)
        enet_host_destroy(join.enet);
    join = Joining();
}

}  // namespace net::joining
