// Fuzz target: any bytes as a network message, and as key bytes from a machine. A message that
// reads is exactly what writing it back gives; the key filter passes whole sequences only, and
// what it passes passes again unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness.h"
#include "platform/net/keys.h"
#include "platform/net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    net::Message m;
    if (net::decode(data, size, m)) {
        // A hello of another protocol is read only as far as its version.
        const bool foreign = m.type == net::Type::Hello && m.protocol != net::PROTOCOL;
        if (!foreign && net::encode(m) != std::vector<uint8_t>(data, data + size))
            fuzz::finding("a message read does not write back as the same bytes");
        net::Message again;
        const std::vector<uint8_t> written = net::encode(m);
        if (!net::decode(written.data(), written.size(), again))
            fuzz::finding("a message written does not read back");
    }
    if (size < 2)
        return 0;
    const uint8_t players = data[0];
    const bool inPlay = data[1] & 1;
    const std::vector<uint8_t> in(data + 2, data + size);
    std::vector<uint8_t> out;
    const std::size_t dropped = net::filterKeys(in, players, inPlay, out);
    if (out.size() + dropped != in.size())
        fuzz::finding("the key filter lost or made bytes");
    std::vector<uint8_t> twice;
    if (net::filterKeys(out, players, inPlay, twice) != 0 || twice != out)
        fuzz::finding("the key filter's output does not pass it again");
    net::HeldKeys held;
    held.follow(out);
    const std::vector<uint8_t> up = held.release();
    std::vector<uint8_t> upPassed;
    if (net::filterKeys(up, 0xFF, false, upPassed) != 0 || !held.release().empty())
        fuzz::finding("the keys let go are not whole key sequences, or are let go twice");
    return 0;
}
