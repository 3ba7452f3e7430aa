// The hosting side of a network game: the machines that join (the door, the code, the seats),
// the merge of every machine's keys into the stream of deliveries, and the lag the host allows.
// It owns its state; session.cpp calls it when this machine hosts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/net/rollback.h"
#include "platform/net/session.h"

namespace net::hosting {

// Listens for machines that join; false with the reason.
bool start(const Settings& settings, std::string& error);
std::string code();
bool waitForMachines(int count, int timeoutMs);
bool othersConnected();
std::string roster();
uint8_t playersHere();

// A frame's delay at `at`: paceMs of real time serving the network (once for the point), then the
// merge and the decision, sent to every machine with the world's digest `check`. Nothing while a
// machine is too far behind: the caller keeps its window alive and asks again, with the bytes
// offered meanwhile.
Pump frame(const PumpPoint& at, const std::vector<uint8_t>& own, uint16_t paceMs, uint32_t check,
           std::vector<uint8_t>& out);
// A blocking read at `at`: machines that asked to join come in outside play; Nothing until a key
// comes from somewhere, waiting up to blockMs for one. The decision carries `check`, the digest of
// the last frame that ended (so a play's last frame is compared too).
Pump wait(const PumpPoint& at, const std::vector<uint8_t>& own, int blockMs, uint32_t check,
          std::vector<uint8_t>& out);
const std::vector<Delivery>& deliveries();

// Prediction (rollback.h) on the hosting side, for the frames of a play with prediction.
int prediction();  // the window this host gives (0: none)
// Every play's start: with prediction, the machines in it are told (the Play message), the
// Inputs they sent early are taken, and the rollback starts.
void playStarted(int inputDelay);
void decideFrame(const PumpPoint& at, const std::vector<uint8_t>& bytes, uint32_t check);  // a confirmed frame
void countOwnDropped(std::size_t bytes);  // of this machine's players, not sent
void forwardOwn(const std::vector<rollback::Input>& inputs);  // this machine's frames, to every machine
void flush();                // what is decided goes out now
void service(int timeoutMs);
// With prediction, whenever the game waits in play for the frames from `needed` on (0: it goes on
// now): a machine of the play that has not sent frame `needed` holds it, and the time it holds the
// game past the first WAIT_GRACE_MS of each wait counts as time behind, as in lock-step. A machine
// behind for BEHIND_LIMIT_MS in all within the window is dropped: true then.
constexpr long long WAIT_GRACE_MS = 250;
bool dropMachineBehind(long needed);
// How many frames this host, with its frames sent up to `sent`, runs ahead of each machine of the
// play (pace::advantage, each with its own round trip), in ahead[m]; gives the machines (bit m).
uint16_t advantages(long sent, uint16_t paceMs, std::array<double, 9>& ahead);
void resendAll();  // every machine's newest frames go again to every other one
uint32_t roundTrip();  // the longest of the joined machines'

// Says `why` to every machine (the game ended, or the host stopped before its end) and lets the
// last deliveries arrive; then the counts of what was dropped. Then reset().
void finish(const std::string& why, Farewell farewell);
void reset();

}  // namespace net::hosting
