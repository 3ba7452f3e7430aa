// The Inputs messages of a play with prediction: reliably now and then, unreliably again and again.
#include "platform/net/frames.h"

#include <algorithm>

#include "platform/net/transport.h"
#include "stream/stream.h"

namespace net::frames {

Message inputsMessage(int machine, const std::vector<rollback::Input>& frames, std::size_t at, uint32_t played)
{
    Message in;
    in.type = Type::Inputs;
    in.machine = static_cast<uint8_t>(machine);
    // How many deliveries the sender has played, which the host reads as that machine's progress;
    // the host's own messages carry 0.
    in.sequence = played;
    for (std::size_t i = at; i < frames.size() && i < at + MAX_INPUT_FRAMES; ++i)
        in.deliveries.push_back({{false, stream::clock().plays, frames[i].frame}, frames[i].bytes});
    return in;
}

void sendTo(ENetPeer* peer, int machine, const std::vector<rollback::Input>& inputs, uint32_t played, bool later)
{
    // `inputs` only decides whether to send reliably (frames 15 to 17 do, because of 16). The
    // bytes sent come from rollback's record, so new frames must be there before this call.
    const bool reliable = std::any_of(inputs.begin(), inputs.end(),
                                      [](const rollback::Input& i) { return i.frame % RELIABLE_EVERY == 0; });
    if (reliable) {
        const std::vector<rollback::Input> recent = rollback::recentInputs(machine, RESENT_FRAMES);
        for (std::size_t at = 0; at < recent.size(); at += MAX_INPUT_FRAMES)
            transport::send(peer, inputsMessage(machine, recent, at, played));
    }
    // forwardInputs stops here; resendInputs later calls with no inputs, so several batches share
    // one unreliable message.
    if (later)
        return;
    const std::vector<rollback::Input> recent = rollback::recentInputs(machine, RESENT_FRAMES);
    // Nothing goes out without a frame: inputsFrom takes the play's number from the first
    // delivery.
    if (!recent.empty())
        transport::sendUnreliable(peer, inputsMessage(machine, recent, 0, played));
}

}  // namespace net::frames
