// A network game as the hosts see it: hosting or joining, and the bytes every machine delivers at
// each pump point. The hosting machine decides them from its own keys and the joined machines'
// keys; every machine, the host included, delivers exactly those bytes at exactly those points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/protocol.h"

namespace net {

enum class Role { Alone, Host, Joiner };

struct Settings {
    std::string program;            // begins every message this module writes on standard error
    std::string address;            // host: [ADDRESS:]PORT to listen on; joiner: HOST[:PORT]
    // Whose keys this machine's keyboard may send (--players-here). ANY_PLAYERS when none are
    // given: a host's keyboard then flies player 1 and every player no joined machine flies, and
    // a joiner flies the free player the host gives it.
    uint8_t players = ANY_PLAYERS;
    std::string name;               // how the host lists this machine (empty: the computer's name)
    // The game's code, as parseCode reads it: a host without one makes one; a joiner must give it.
    std::string code;
    // Host: the machines (by name) that may type at the questions and the pause besides the host.
    std::vector<std::string> typists;
    int prediction = DEFAULT_PREDICTION;  // host: frames a machine may run ahead of the confirmed ones (0: none)
    int inputDelay = 0;             // with prediction: this machine's keys go this many frames later
};

// Reads "2,4" (players 1 to 8, each once) into a set of players; false on anything else.
bool parsePlayers(const std::string& text, uint8_t& players);
// Reads "kitchen,den" (names of machines, none empty) for --let-type; false with the reason.
bool parseNames(std::string_view text, std::vector<std::string>& names, std::string& error);

// Listens for machines that join. False, with the reason, if the address is bad or taken.
bool host(const Settings& settings, std::string& error);
// Host: the game's code, which joining machines give (shown in the window's title).
std::string code();
// Connects, says hello, and waits (as long as the host answers) until the host lets this machine
// in at its next question, or refuses it. False, with the reason, when it does not get in.
bool join(const Settings& settings, std::string& error);
// The same in two steps, for a window that shows itself meanwhile: check the address and begin to
// connect (at once); then ask, waiting up to waitMs each time, whether the host has let this
// machine in (no answer in 5 s: Out, "no game answers").
bool connect(const Settings& settings, std::string& error);
enum class Admission { Waiting, In, Out };  // Out: refused or the host left; the reason is given
Admission admitted(int waitMs, std::string& error);
Role role();

// Host: waits until `count` machines have asked to join; false if they have not after timeoutMs.
bool waitForMachines(int count, int timeoutMs);
// Host: some machine is joined or about to be, so a read may get keys from elsewhere.
bool othersConnected();
// Host: "1 (here), 2 name (address, player 2)" for a window title. Joiner: every machine as the
// host last told it, "1 den (the host, player 1), 2 kitchen (here, player 2)" ("" until it has).
std::string roster();
// The players this machine flies now: a host's --players-here (without it, every player no joined
// machine flies), a joiner's as the host gave them (0 until it has); ALL_PLAYERS alone.
uint8_t playersHere();

// The game's marks, passed on by the host: the start of every play, and the end of every frame.
void playStarted();
void frameEnded();

enum class Pump {
    Deliver,  // `out` holds what this pump point delivers (may be empty at a frame)
    Nothing,  // host at a read: no key from anywhere yet; joiner: no decision yet; call again
    Ended,    // joiner: the game cannot go on here (the host left, or its stream does not fit)
};
// A frame's delay. `own`: this machine's bytes offered now (sent by a joiner at once). The host
// lets paceMs real milliseconds pass, serving the network meanwhile, then decides (Nothing while
// a joined machine is too far behind); a joiner waits up to waitMs (-1: as long as the host
// answers) for the host's decision for this frame. After Nothing, the same pump point is asked
// again: the session never calls up into a window, its caller keeps the window alive.
Pump frame(const std::vector<uint8_t>& own, uint16_t paceMs, int waitMs, std::vector<uint8_t>& out);
// A blocking read with an empty keyboard buffer. The host serves the network up to blockMs for
// keys; a joiner waits up to blockMs (-1: as long as the host answers) for the host's decision.
Pump wait(const std::vector<uint8_t>& own, int blockMs, std::vector<uint8_t>& out);
// Joiner: false while it replays the game played before it joined (its keys are not sent then).
bool live();
// Joiner: sends these bytes of its own to the host at once, instead of at the next pump point.
void sendNow(const std::vector<uint8_t>& own);
// A joined machine's exit status when the host dropped it, or went before its game's end without
// saying that its players ended it (it stopped, or stopped answering).
constexpr int CUT_OFF_STATUS = 92;
// After Ended: the exit status: 0 when the host said its game ended there, CUT_OFF_STATUS, or 91
// when the host's stream does not fit this game.
int endStatus();
// After Ended: what happened, as said on standard error ("the host has left (it stopped answering)",
// "the host dropped this machine (the game waited for its keys too long)").
std::string endReason();
// Joiner: deliveries received and not yet played (more than a few: it is behind the host).
std::size_t backlog();

// Every delivery decided or played so far, in order (a host's recording). With prediction, a
// frame is in it once it is confirmed.
const std::vector<Delivery>& deliveries();

// With prediction (rollback.h), the frames a correction runs again: the host program's delay in
// such a frame delivers rerunBytes() and does nothing else (no time passes, nothing is shown), and
// its frame end calls frameEnded() and nothing else.
bool rerunning();
// With prediction, after the frame end of a frame after which the play ends: Deliver once that
// frame is confirmed (and corrected if need be), so that the game's end test reads the truth;
// Nothing after waitMs (-1: as long as it takes) while it is not, and the caller keeps its window
// alive and asks again; Ended when a joiner's frames turn out not to be the host's (endStatus()
// says 91). Deliver at once in any other frame.
Pump settlePlayEnd(int waitMs);
// With prediction, at the frame end of a host that stops in the middle of a play: as settlePlayEnd
// for the frame just run, so that its trace and recording hold every frame it ran, as confirmed.
Pump settleFramesRun(int waitMs);
std::vector<uint8_t> rerunBytes();
// In a play with prediction: a joiner's own bytes go in the frame's delivery, not to the host at once.
bool predicting();
// The host program's own keys were offered for the next decision (the host's, or a joiner's with
// prediction): from now to their delivery here counts in the own keys' latency written at the end.
void keysOffered();
// With prediction, what it did so far ("round trip 84 ms, 12 corrections a minute, the deepest 5
// frames"), for a window's notes; "" without it.
std::string predictionSummary();
// The trace lines of the frames of this machine's game confirmed since the last call, in order:
// every frame of a network game, once it is what every machine plays.
std::vector<std::string> takeTraceLines();

// Leaves the game: the host says `why` to every machine (with Farewell::Ended when its players
// ended the game, Stopped when it stops before the end) and lets the last deliveries arrive; a
// joiner says goodbye and writes the input latency it saw. Waits a few seconds at most.
void finish(const std::string& why, Farewell farewell);
// Leaves the game as a program run ends with `status`: the host says that its game has ended (0)
// or that it stopped with that status, a joiner just says goodbye.
inline void finishRun(int status)
{
    if (role() == Role::Host)
        finish(status == 0 ? "the game on the host has ended" : "the host stopped with status " + std::to_string(status),
               status == 0 ? Farewell::Ended : Farewell::Stopped);
    else
        finish("", Farewell::Ended);
}
void reset();  // back to a machine alone (the tests)

}  // namespace net
