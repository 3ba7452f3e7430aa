// The joining side of a network game: connecting with the game's code, following the host's stream
// of deliveries (checked against this machine's own game), sending this machine's keys, and the
// input latency it saw. It owns its state; session.cpp calls it when this machine joins.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/net/rollback.h"
#include "platform/net/session.h"

namespace net::joining {

bool connect(const Settings& settings, std::string& error);
// Out: refused or the host left (the reason in `error`); the caller then resets the session.
Admission admitted(int waitMs, std::string& error);

// The host's delivery for `at`, which must be that point and carry the digest `check` of this
// machine's world; this machine's `own` keys are sent first. Ended when the host left or its
// stream is not this game (endStatus() says with what).
Pump follow(const PumpPoint& at, const std::vector<uint8_t>& own, int waitMs, uint32_t check,
            std::vector<uint8_t>& out);
// Why the host's delivery `d` does not fit this machine's game at `at`, whose world's digest is
// `check` (after the frame before a frame, after the last frame ended at a read): "" when it fits,
// else the line said before the game ends with 91.
std::string parting(const PumpPoint& at, uint32_t check, const Delivery& d);
void sendNow(const std::vector<uint8_t>& own);
bool live();
uint8_t seats();
// Every machine of the game as the host last said: "1 den (the host, player 1), 2 kitchen (here,
// player 2)"; "" until it has.
std::string roster();
// After Ended: 0 when the host said its game ended, 2 or 91 as the game was not joined or went
// another way, else CUT_OFF_STATUS; and the line said: "the host has left (it stopped answering)",
// "the host dropped this machine (the game waited for its keys too long)".
int endStatus();
std::string goneText();
std::size_t backlog();
const std::vector<Delivery>& deliveries();

// Prediction (rollback.h) on the joining side, for the frames of a play with prediction.
int prediction();  // the host's window, from its Welcome (0: none)
// A play with prediction starts here: the rollback starts with the machines the host named, and
// the Inputs that came early are taken.
void playStarted(int inputDelay);
void confirmedFrame(const PumpPoint& at, const std::vector<uint8_t>& bytes, uint32_t check);
void sendOwnFrames(const std::vector<rollback::Input>& inputs);  // to the host, and on to the others
void resendOwn();  // this machine's newest frames go again
void service(int timeoutMs);
bool hostGone();
uint32_t roundTrip();

// Says goodbye and writes the input latency it saw; then reset().
void finish();
void reset();

}  // namespace net::joining
