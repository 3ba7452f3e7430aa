// The network game in a build without ENet (the browser build): every machine plays alone.
#include "platform/net/session.h"

namespace net {

namespace {
// deliveries() returns a reference, so the empty list has to outlive the call.
const std::vector<Delivery> none;
}

// Fails whatever the settings; join() and connect() pass through here, so all three give the same
// message.
bool host(const Settings&, std::string& error)
{
    error = "this build of the game cannot play across machines";
    return false;
}

std::string code()
{
    return "";
}

uint8_t playersHere()
{
    // filterKeys() does not limit a machine with this value to certain players' keys during play.
    return ALL_PLAYERS;
}

bool join(const Settings& settings, std::string& error)
{
    return host(settings, error);
}

bool connect(const Settings& settings, std::string& error)
{
    return host(settings, error);
}

Admission admitted(int, std::string&)
{
    // Leaves the error text untouched, unlike host().
    return Admission::Out;
}

Role role()
{
    return Role::Alone;
}


bool waitForMachines(int, int)
{
    return false;
}

bool othersConnected()
{
    return false;
}

std::string roster()
{
    return "1 (here)";
}

void playStarted() {}
void frameEnded() {}

Pump frame(const std::vector<uint8_t>& own, uint16_t, int, std::vector<uint8_t>& out)
{
    // This machine's keys come straight back as the delivery, replacing what `out` held. Deliver
    // is returned even when there are none, so a frame never waits for keys.
    out = own;
    return Pump::Deliver;
}

Pump wait(const std::vector<uint8_t>& own, int, std::vector<uint8_t>& out)
{
    out = own;
    // Unlike frame(), reports Nothing when no key came, so the caller can tell an idle wait from
    // input.
    return own.empty() ? Pump::Nothing : Pump::Deliver;
}

void sendNow(const std::vector<uint8_t>&) {}

bool live()
{
    return true;
}

int endStatus()
{
    return 0;
}

std::string endReason()
{
    return "";
}

std::size_t backlog()
{
    return 0;
}

const std::vector<Delivery>& deliveries()
{
    return none;
}

bool rerunning()
{
    return false;
}

Pump settlePlayEnd(int)
{
    // There are no predicted frames to settle here, so this and settleFramesRun() answer at once,
    // ignoring the wait.
    return Pump::Deliver;
}

Pump settleFramesRun(int)
{
    return Pump::Deliver;
}

bool predicting()
{
    return false;
}

void keysOffered() {}

std::string predictionSummary()
{
    return "";
}

std::vector<uint8_t> rerunBytes()
{
    return {};
}

std::vector<std::string> takeTraceLines()
{
    return {};
}

void finish(const std::string&, Farewell) {}
void reset() {}

}  // namespace net
