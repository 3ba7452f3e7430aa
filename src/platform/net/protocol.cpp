// The byte layout of the network messages. Numbers are little-endian; a text is a length byte and
// printable ASCII. The start of Hello (magic, protocol, version) and the whole of Refuse keep their
// layout in every protocol, so that machines of different versions can tell each other so.
#include "platform/net/protocol.h"

#include <algorithm>

namespace net {

namespace {

// Turns a Message into bytes and back. Writer appends to a growing vector and cuts texts and byte
// runs to their limits; Reader walks a borrowed buffer and remembers its first failure, so a run
// of fields can be read before the result is tested. Each case in encode has a twin in decode with
// the same fields in the same order, so the two must change together. decode adds range checks
// that encode does not make, and assigns its result only on success.
constexpr uint8_t MAGIC[4] = {'Z', 'P', 'H', 'Y'};

struct Writer {
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    // Low byte first: 0x1234 goes out as 34 12. u32 is built on this, so its low half goes first
    // too.
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Texts longer than the limit are cut: the encoder never makes what the decoder refuses.
    void text(const std::string& s)
    {
        const std::size_t n = s.size() < MAX_TEXT ? s.size() : MAX_TEXT;
        u8(static_cast<uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<uint8_t>(s[i]);
            // A character outside printable ASCII becomes '?', so the length already written still
            // holds.
            u8(c >= 0x20 && c < 0x7F ? c : '?');
        }
    }
    // No length goes out: N is part of the type, and the reading side takes the same N.
    template <std::size_t N>
    void fixed(const std::array<uint8_t, N>& b)
    {
        out.insert(out.end(), b.begin(), b.end());
    }
    // The limit must fit the length prefix chosen by `wide`: 255 still fits the single byte, 1024
    // needs two.
    void bytes(const std::vector<uint8_t>& b, std::size_t limit, bool wide)
    {
        const std::size_t n = b.size() < limit ? b.size() : limit;
        if (wide)
            u16(static_cast<uint16_t>(n));
        else
            u8(static_cast<uint8_t>(n));
        out.insert(out.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    }
};

// Borrows the caller's buffer, which must outlive it. Here `at` and `left` move together, and `ok`
// never returns to true once cleared.
struct Reader {
    const uint8_t* at;
    std::size_t left;
    bool ok = true;

    // Only tests that n bytes remain; the caller advances. After a failure even take(0) is false,
    // so later reads cannot succeed by chance.
    bool take(std::size_t n)
    {
        if (!ok || left < n)
            return ok = false;
        return true;
    }
    uint8_t u8()
    {
        if (!take(1))
            return 0;
        --left;
        return *at++;
    }
    uint16_t u16()
    {
        // The low byte is read in its own statement because the operands of | have no fixed order
        // of evaluation; u32 does the same with its halves.
        const uint8_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32()
    {
        const uint16_t lo = u16();
        return lo | static_cast<uint32_t>(u16()) << 16;
    }
    std::string text(bool mayBeEmpty)
    {
        const uint8_t n = u8();
        // A length byte that could not be read comes back as 0; take(0) then still refuses it,
        // even where an empty text is allowed.
        if (n > MAX_TEXT || (n == 0 && !mayBeEmpty) || !take(n)) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(at), n);
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        for (char c : s)
            if (c < 0x20 || c >= 0x7F)
                ok = false;
        at += n;
        left -= n;
        return s;
    }
    template <std::size_t N>
    void fixed(std::array<uint8_t, N>& b)
    {
        if (!take(N))
            return;
        std::copy(at, at + N, b.begin());
        at += N;
        left -= N;
    }
    std::vector<uint8_t> bytes(std::size_t limit, bool wide)
    {
        const std::size_t n = wide ? u16() : u8();
        // The limit and the remaining size are tested before the vector is built, so a false
        // length allocates nothing.
        if (n > limit || !take(n)) {
            ok = false;
            return {};
        }
        std::vector<uint8_t> b(at, at + n);
        at += n;
        left -= n;
        return b;
    }
};

}  // namespace

std::vector<uint8_t> encode(const Message& m)
{
    Writer w;
    w.u8(static_cast<uint8_t>(m.type));
    switch (m.type) {
    case Type::Hello:
        for (uint8_t c : MAGIC)
            w.u8(c);
        w.u16(m.protocol);
        w.text(m.version);
        w.u8(m.players);
        w.text(m.text);
        w.fixed(m.nonce);
        break;
    case Type::Welcome:
        w.u8(m.machine);
        w.u32(m.sequence);
        w.u8(m.prediction);
        break;
    case Type::Refuse:
        w.u16(m.protocol);
        w.text(m.version);
        w.text(m.text);
        break;
    case Type::Deliver:
        w.u32(m.sequence);
        w.u32(m.keysThrough);
        w.u16(static_cast<uint16_t>(m.deliveries.size()));
        for (const Delivery& d : m.deliveries) {
            w.u8(d.at.wait ? 1 : 0);
            w.u16(static_cast<uint16_t>(d.at.game));
            w.u32(static_cast<uint32_t>(d.at.index));
            w.u32(d.check);
            w.bytes(d.bytes, MAX_DELIVERY_BYTES, true);
        }
        break;
    case Type::Keys:
        w.u32(m.sequence);
        w.bytes(m.bytes, MAX_KEY_BYTES, false);
        break;
    case Type::Bye:
        w.u8(static_cast<uint8_t>(m.farewell));
        w.text(m.text);
        break;
    case Type::Challenge:
        w.fixed(m.salt);
        w.fixed(m.nonce);
        break;
    case Type::Answer:
        w.fixed(m.proof);
        break;
    case Type::Seats:
        w.u8(m.players);
        w.fixed(m.proof);
        break;
    case Type::Inputs:
        w.u8(m.machine);
        w.u32(m.sequence);
        // Only the first delivery's game and index are sent, so the list must hold consecutive
        // frames of one game. An empty list goes out as game, index and count 0, which decode
        // refuses.
        w.u16(static_cast<uint16_t>(m.deliveries.empty() ? 0 : m.deliveries.front().at.game));
        w.u32(static_cast<uint32_t>(m.deliveries.empty() ? 0 : m.deliveries.front().at.index));
        w.u8(static_cast<uint8_t>(std::min(m.deliveries.size(), MAX_INPUT_FRAMES)));
        for (std::size_t i = 0; i < m.deliveries.size() && i < MAX_INPUT_FRAMES; ++i)
            w.bytes(m.deliveries[i].bytes, MAX_FRAME_BYTES, false);
        break;
    case Type::Play:
        w.u16(m.game);
        w.u8(m.machines);
        break;
    case Type::Left: {
        // Static, so that the reference below stays valid when there are no deliveries, and no
        // delivery is copied.
        static const Delivery none{};
        const Delivery& d = m.deliveries.empty() ? none : m.deliveries.front();
        w.u8(m.machine);
        w.u16(static_cast<uint16_t>(d.at.game));
        w.u32(static_cast<uint32_t>(d.at.index));
        w.bytes(d.bytes, MAX_FRAME_BYTES, false);
        break;
    }
    case Type::Roster:
        // The count and the loop stop at the same eight; otherwise the reader would find entries
        // missing or bytes left over.
        w.u8(static_cast<uint8_t>(std::min<std::size_t>(m.roster.size(), 8)));
        for (std::size_t i = 0; i < m.roster.size() && i < 8; ++i) {
            w.u8(m.roster[i].machine);
            w.u8(m.roster[i].players);
            w.text(m.roster[i].name);
        }
        break;
    }
    // A member of a local is not moved implicitly on return; without std::move the whole buffer
    // would be copied.
    return std::move(w.out);
}

bool decode(const uint8_t* data, std::size_t size, Message& out)
{
    Reader r{data, size};
    Message m;
    const uint8_t type = r.u8();
    // Must cover every enumerator, since the cast and the switch below rely on it: a type added
    // after Roster is refused until the upper bound moves.
    const bool known = (type >= static_cast<uint8_t>(Type::Hello) && type <= static_cast<uint8_t>(Type::Seats)) ||
                       (type >= static_cast<uint8_t>(Type::Inputs) && type <= static_cast<uint8_t>(Type::Roster));
    if (!r.ok || !known)
        return false;
    m.type = static_cast<Type>(type);
    switch (m.type) {
    case Type::Hello:
        for (uint8_t c : MAGIC)
            if (r.u8() != c)
                return false;
        m.protocol = r.u16();
        m.version = r.text(false);
        // Leaves before the check for leftover bytes, with only protocol and version read. A
        // truncated start has r.ok false and goes on to be refused at the end.
        if (r.ok && m.protocol != PROTOCOL) {
            out = std::move(m);  // the rest is laid out as that protocol says
            return true;
        }
        m.players = r.u8();
        m.text = r.text(true);
        r.fixed(m.nonce);
        break;
    case Type::Welcome:
        m.machine = r.u8();
        m.sequence = r.u32();
        m.prediction = r.u8();
        // Machine 1 is the host, so a joiner's number starts at 2. Fields that could not be read
        // are 0 and fail here as well.
        if (m.machine < 2 || m.sequence == 0 || m.prediction > MAX_PREDICTION)
            return false;
        break;
    case Type::Refuse:
        m.protocol = r.u16();
        m.version = r.text(false);
        m.text = r.text(false);
        break;
    case Type::Deliver: {
        m.sequence = r.u32();
        m.keysThrough = r.u32();
        const uint16_t count = r.u16();
        // The last delivery's number must still fit 32 bits: sequence 4294967295 passes with count
        // 1 but not with 2. The sum is made in 64 bits, as in 32 it would wrap and pass.
        if (!r.ok || m.sequence == 0 || count == 0 || count > MAX_DELIVERIES ||
            m.sequence + static_cast<uint64_t>(count) - 1 > UINT32_MAX)
            return false;
        m.deliveries.reserve(count);
        for (uint16_t i = 0; i < count && r.ok; ++i) {
            Delivery d;
            const uint8_t kind = r.u8();
            d.at.wait = kind == 1;
            d.at.game = r.u16();
            d.at.index = r.u32();
            d.check = r.u32();
            d.bytes = r.bytes(MAX_DELIVERY_BYTES, true);
            // Game 0 is accepted for a read but not for a frame, and indexes count from 1 in both.
            if (kind > 1 || d.at.index == 0 || (!d.at.wait && d.at.game == 0))
                return false;
            m.deliveries.push_back(std::move(d));
        }
        break;
    }
    case Type::Keys:
        m.sequence = r.u32();
        m.bytes = r.bytes(MAX_KEY_BYTES, false);
        break;
    case Type::Bye: {
        const uint8_t farewell = r.u8();
        m.text = r.text(false);
        // Tested before the cast, so that farewell only ever holds a named value.
        if (farewell > static_cast<uint8_t>(Farewell::Dropped))
            return false;
        m.farewell = static_cast<Farewell>(farewell);
        break;
    }
    case Type::Challenge:
        r.fixed(m.salt);
        r.fixed(m.nonce);
        break;
    case Type::Answer:
        r.fixed(m.proof);
        break;
    case Type::Seats:
        m.players = r.u8();
        r.fixed(m.proof);
        if (m.players == 0)
            return false;
        break;
    case Type::Inputs: {
        m.machine = r.u8();
        m.sequence = r.u32();
        const uint16_t game = r.u16();
        const uint32_t first = r.u32();
        const uint8_t count = r.u8();
        // As in Deliver, the last frame's number is checked in 64 bits. The loop rebuilds the
        // indexes from the first: first 31 and count 3 give frames 31, 32 and 33.
        if (!r.ok || m.machine < 1 || m.machine > 8 || game == 0 || first == 0 || count == 0 ||
            count > MAX_INPUT_FRAMES || first + static_cast<uint64_t>(count) - 1 > UINT32_MAX)
            return false;
        for (uint8_t i = 0; i < count && r.ok; ++i)
            m.deliveries.push_back({{false, game, static_cast<long>(first + i)}, r.bytes(MAX_FRAME_BYTES, false)});
        break;
    }
    case Type::Play:
        m.game = r.u16();
        m.machines = r.u8();
        // Bit 0 is machine 1, the host, which must be in the play: 0x05 (machines 1 and 3) passes,
        // 0x06 does not.
        if (m.game == 0 || !(m.machines & 1))
            return false;
        break;
    case Type::Left: {
        m.machine = r.u8();
        const uint16_t game = r.u16();
        const uint32_t frame = r.u32();
        m.deliveries.push_back({{false, game, static_cast<long>(frame)}, r.bytes(MAX_FRAME_BYTES, false)});
        // Checked after the push, which does no harm: m is local and is dropped on return. The
        // upper bound keeps the frame within a 32-bit long.
        if (m.machine < 2 || m.machine > 8 || game == 0 || frame == 0 || frame > INT32_MAX)
            return false;
        break;
    }
    case Type::Roster: {
        const uint8_t count = r.u8();
        if (!r.ok || count == 0 || count > 8)
            return false;
        for (uint8_t i = 0; i < count && r.ok; ++i) {
            RosterEntry e;
            e.machine = r.u8();
            e.players = r.u8();
            e.name = r.text(true);
            if (e.machine < 1 || e.machine > 8)
                return false;
            m.roster.push_back(std::move(e));
        }
        break;
    }
    }
    // The one test of r.ok for cases that did not look at it themselves. Leftover bytes are
    // refused too, so a buffer holding two messages does not decode as the first.
    if (!r.ok || r.left != 0)
        return false;
    out = std::move(m);
    return true;
}

// The wait flag picks the word, since reads and frames are numbered separately from the game
// number.
std::string describe(const PumpPoint& at)
{
    return "game " + std::to_string(at.game) + (at.wait ? " read " : " frame ") + std::to_string(at.index);
}

}  // namespace net
