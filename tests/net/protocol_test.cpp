// The network messages: each kind read back as written, and everything else refused, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/digest.h"
#include "platform/net/protocol.h"
#include "platform/trace.h"
#include "support/support.h"

namespace {

using net::Delivery;
using net::Message;
using net::Type;

// Builds a Deliver message for the list below. keysThrough is given a value other than 0, so that
// a field left unwritten or unread shows up when expectSame compares it.
Message deliver(uint32_t sequence, std::vector<Delivery> deliveries)
{
    Message m;
    m.type = Type::Deliver;
    m.sequence = sequence;
    m.keysThrough = 7;
    m.deliveries = std::move(deliveries);
    return m;
}

// The samples that both the round trip and the cutting test run through, with at least one for
// each type from 1 to 13. A new message type needs an entry here, or neither test covers it.
// Several samples sit on a limit that must still be accepted, such as the largest prediction, the
// fullest frame and the longest delivery.
std::vector<Message> wellFormed()
{
    // The type is never set on this one, so it and its copy `any` rely on the type a Message
    // starts with.
    Message hello;
    hello.version = "1.0.0";
    hello.players = 0x06;
    hello.text = "kitchen pc";
    Message welcome;
    welcome.type = Type::Welcome;
    welcome.machine = 3;
    welcome.sequence = 41;
    welcome.prediction = net::MAX_PREDICTION;
    Message refuse;
    refuse.type = Type::Refuse;
    refuse.version = "1.0.0";
    refuse.text = "the game has 8 machines already";
    Message keys;
    keys.type = Type::Keys;
    keys.sequence = 12;
    keys.bytes = {0x1C, 0xE0, 0x1C, 0x9C};
    // Set before the copy on the next line, so both hellos carry it. The bytes all differ, which
    // makes a shifted or reordered read visible.
    hello.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Message any = hello;
    any.players = net::ANY_PLAYERS;
    Message bye;
    bye.type = Type::Bye;
    bye.text = "the game on the host has ended";
    Message dropped;
    dropped.type = Type::Bye;
    dropped.farewell = net::Farewell::Dropped;
    dropped.text = "the game waited for its keys too long";
    Message challenge;
    challenge.type = Type::Challenge;
    // Salt and nonce get different fill bytes, so swapping the two on the wire would not pass
    // unnoticed.
    challenge.salt.fill(0x5A);
    challenge.nonce.fill(0xA5);
    Message answer;
    answer.type = Type::Answer;
    answer.proof.fill(0x33);
    Message seats;
    seats.type = Type::Seats;
    seats.players = 0x04;
    seats.proof.fill(0xC3);
    Message inputs;  // machine 3's frames 10 to 12 of play 2: none, a key, the most a frame takes
    inputs.type = Type::Inputs;
    inputs.machine = 3;
    inputs.sequence = 77;
    // An Inputs message carries one play and one first frame, followed by a count, so the frames
    // must belong to the same play and follow each other without a gap: 10 is written, 11 and 12
    // are counted from it. The check is left out because the layout has no room for one.
    inputs.deliveries = {{{false, 2, 10}, {}},
                         {{false, 2, 11}, {0x1B, 0x9B}},
                         {{false, 2, 12}, std::vector<uint8_t>(net::MAX_FRAME_BYTES, 0x1A)}};
    Message play;
    play.type = Type::Play;
    play.game = 2;
    // Bit 0 stands for the host, and a play without it is refused further down. 0x8B is 1000 1011
    // in binary, so bits 0, 1, 3 and 7 are set.
    play.machines = 0x8B;
    Message left;  // machine 4 left play 3; its keys go up in frame 200
    left.type = Type::Left;
    left.machine = 4;
    left.deliveries = {{{false, 3, 200}, {0x9C, 0xE0, 0x9C}}};
    Message roster;
    roster.type = Type::Roster;
    // The last entry has an empty name, which is allowed; an empty roster is not.
    roster.roster = {{1, 0x01, "den"}, {2, 0x06, "kitchen pc"}, {3, 0x08, ""}};
    return {hello, any, welcome, refuse, keys, bye, dropped, challenge, answer, seats, roster, inputs, play, left,
            deliver(1, {{{true, 0, 1}, {0x03, 0x83, 0x1C, 0x9C}}}),
            deliver(90, {{{false, 1, 30}, {}, 0xDEADBEEF},
                         {{false, 1, 31}, std::vector<uint8_t>(net::MAX_DELIVERY_BYTES, 0x12), 7},
                         {{true, 1, 2}, {0x0F}, 0x5EED}})};
}

// Compares fields that a message's kind does not carry as well. Those must come back with the
// values a fresh Message has, so decoding may not leave anything in them.
void expectSame(const Message& a, const Message& b)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.protocol, b.protocol);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.players, b.players);
    EXPECT_EQ(a.machine, b.machine);
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.salt, b.salt);
    EXPECT_EQ(a.nonce, b.nonce);
    EXPECT_EQ(a.proof, b.proof);
    EXPECT_EQ(a.roster, b.roster);
    EXPECT_EQ(a.prediction, b.prediction);
    EXPECT_EQ(a.game, b.game);
    EXPECT_EQ(a.machines, b.machines);
    EXPECT_EQ(a.farewell, b.farewell);
    if (a.type == Type::Deliver) {
        EXPECT_EQ(a.keysThrough, b.keysThrough);
    }
    // Stops here when the counts differ, since the loop would otherwise index past the end of b.
    // The ASSERT leaves only this helper, and the calling test goes on to its next message.
    ASSERT_EQ(a.deliveries.size(), b.deliveries.size());
    for (std::size_t i = 0; i < a.deliveries.size(); ++i) {
        EXPECT_EQ(a.deliveries[i].at, b.deliveries[i].at) << i;
        EXPECT_EQ(a.deliveries[i].bytes, b.deliveries[i].bytes) << i;
        EXPECT_EQ(a.deliveries[i].check, b.deliveries[i].check) << i;
    }
}

TEST(Protocol, EveryKindOfMessageReadsBackAsWritten)
{
    for (const Message& m : wellFormed()) {
        SCOPED_TRACE(static_cast<int>(m.type));
        const std::vector<uint8_t> bytes = net::encode(m);
        Message back;
        ASSERT_TRUE(net::decode(bytes.data(), bytes.size(), back));
        expectSame(m, back);
    }
}

// A message cut anywhere, or with anything after it, is no message.
TEST(Protocol, ACutOrLengthenedMessageIsRefused)
{
    for (const Message& m : wellFormed()) {
        std::vector<uint8_t> bytes = net::encode(m);
        Message out;
        // Tries every proper prefix, starting with no bytes at all, so a length or count that
        // promises more than is left must be noticed wherever the cut falls.
        for (std::size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(net::decode(bytes.data(), n, out)) << "type " << int(bytes[0]) << " cut to " << n;
        bytes.push_back(0);
        EXPECT_FALSE(net::decode(bytes.data(), bytes.size(), out)) << "type " << int(bytes[0]);
    }
}

TEST(Protocol, FieldsOutsideTheirRangesAreRefused)
{
    // The tail is the players, the name's length and the name. The protocol takes two bytes, low
    // byte first, so writing net::PROTOCOL followed by 0 works only up to 255.
    const auto hello = [](std::vector<uint8_t> tail) {
        std::vector<uint8_t> b = {1, 'Z', 'P', 'H', 'Y', net::PROTOCOL, 0, 5, '1', '.', '0', '.', '0'};
        b.insert(b.end(), tail.begin(), tail.end());
        b.insert(b.end(), net::admission::NONCE_BYTES, 0x77);  // the joiner's challenge
        return b;
    };
    // type, first sequence 5, keysThrough 0, one delivery: kind, game, index, check, length, bytes
    const auto deliver = [](uint8_t kind, uint8_t game, uint8_t index, std::vector<uint8_t> length) {
        std::vector<uint8_t> b = {4, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, kind, game, 0, index, 0, 0, 0};
        // The check, low byte first: these four bytes read back as 0x12345678, which the end of
        // the test relies on.
        b.insert(b.end(), {0x78, 0x56, 0x34, 0x12});
        b.insert(b.end(), length.begin(), length.end());
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Numbers wider than a byte are written low byte first. Some cases are about the sum and not
    // the field alone: inputs starting at frame 0xFFFFFFFF with two frames would need a frame
    // number beyond 32 bits.
    const Case cases[] = {
        {"empty", {}},
        {"unknown type 0", {0}},
        {"unknown type 14", {14, 0}},
        {"a roster of nobody", {13, 0}},
        {"a roster's machine 9", {13, 1, 9, 1, 0}},
        {"seats of no player", [] {
             // The proof is present at its full length, so the empty set of players is what gets
             // the message refused.
             std::vector<uint8_t> b = {9, 0};
             b.insert(b.end(), net::admission::PROOF_BYTES, 0x11);
             return b;
         }()},
        {"another game's magic", {1, 'Z', 'P', 'H', 'X', 1, 0, 1, 'v', 0xFF, 0}},
        {"a hello without its challenge", [&] {
             std::vector<uint8_t> b = hello({2, 0});
             b.resize(b.size() - net::admission::NONCE_BYTES);
             return b;
         }()},
        {"control character in the name", hello({1, 2, 'a', '\n'})},
        {"name longer than its bytes", hello({1, 9, 'a'})},
        {"name over 200 characters", [&] {
             // All 201 characters really follow, so the name is refused for its length and not for
             // missing bytes.
             std::vector<uint8_t> t = {1, 201};
             t.insert(t.end(), 201, 'a');
             return hello(t);
         }()},
        {"empty version", {1, 'Z', 'P', 'H', 'Y', net::PROTOCOL, 0, 0, 0xFF, 0}},
        {"welcome machine 1", {2, 1, 1, 0, 0, 0, 0}},
        {"welcome sequence 0", {2, 2, 0, 0, 0, 0, 0}},
        {"welcome with a window past the most", {2, 2, 1, 0, 0, 0, net::MAX_PREDICTION + 1}},
        // inputs: type, machine, played (4), game (2), first frame (4), frames, then each one's bytes
        {"inputs of machine 0", {10, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0}},
        {"inputs of machine 9", {10, 9, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0}},
        {"inputs of play 0", {10, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"inputs from frame 0", {10, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"inputs of no frame", {10, 2, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"inputs of 65 frames", [] {
             // Each of the 65 frames is there as a length byte of 0, so the count is what exceeds
             // the limit.
             std::vector<uint8_t> b = {10, 2, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 65};
             b.insert(b.end(), 65, 0);
             return b;
         }()},
        {"inputs past the last frame", {10, 2, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0}},
        {"a frame of 129 bytes", [] {
             std::vector<uint8_t> b = {10, 2, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 129};
             b.insert(b.end(), 129, 0x12);
             return b;
         }()},
        {"play 0", {11, 0, 0, 1}},
        {"a play without the host", {11, 1, 0, 0x06}},
        {"refuse without a reason", {3, 1, 0, 1, 'v', 0}},
        {"bye without a reason", {6, 0, 0}},
        {"bye of farewell 3", {6, 3, 1, 'x'}},
        // left: type, machine, game (2), frame (4), its bytes
        {"left of the host", {12, 1, 1, 0, 5, 0, 0, 0, 0}},
        {"left of machine 9", {12, 9, 1, 0, 5, 0, 0, 0, 0}},
        {"left of play 0", {12, 2, 0, 0, 5, 0, 0, 0, 0}},
        {"left at frame 0", {12, 2, 1, 0, 0, 0, 0, 0, 0}},
        {"left past the frames a play has", {12, 2, 1, 0, 0, 0, 0, 0x80, 0}},
        {"left with 129 bytes", [] {
             std::vector<uint8_t> b = {12, 2, 1, 0, 5, 0, 0, 0, 129};
             b.insert(b.end(), 129, 0x9C);
             return b;
         }()},
        {"deliver of none", {4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"deliver from sequence 0", {4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"deliver of 1025", {4, 1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x04}},
        {"deliver past the last sequence", {4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1,
                                            1, 0, 2, 0, 0, 0, 0, 0}},
        {"pump point of kind 2", deliver(2, 1, 1, {0, 0})},
        {"frame 0", deliver(0, 1, 0, {0, 0})},
        {"a frame before the first play", deliver(0, 0, 1, {0, 0})},
        {"delivery of 1025 bytes", [&] {
             // The length is 0x0401, low byte first: 1 + 4 * 256 = 1025, and that many bytes
             // follow.
             std::vector<uint8_t> t = {0x01, 0x04};
             t.insert(t.end(), 1025, 0x12);
             return deliver(0, 1, 1, t);
         }()},
        {"keys longer than their bytes", {5, 0, 0, 0, 0, 3, 0x12}},
    };
    for (const Case& c : cases) {
        Message out;
        EXPECT_FALSE(net::decode(c.bytes.data(), c.bytes.size(), out)) << c.what;
    }
    // The same layouts with good values read: reads are counted from game 0, before any play.
    Message out;
    // Shows that the two builders produce readable messages, so that the refusals above come from
    // the values put into them. A hello may name no players and have no name, unlike a Seats
    // message, which needs a player.
    for (const std::vector<uint8_t>& good : {hello({0, 0}), hello({2, 1, 'a'}), deliver(1, 0, 1, {1, 0, 0x1C}),
                                             deliver(0, 1, 1, {1, 0, 0x1C})})
        EXPECT_TRUE(net::decode(good.data(), good.size(), out));
    // `out` holds the last message of the loop, the delivery of frame 1 in game 1.
    EXPECT_EQ(out.deliveries.at(0).check, 0x12345678u);
}

// Machines of other versions still understand each other's hello and refusal.
TEST(Protocol, AHelloOfAnotherProtocolGivesItsVersionWhateverFollows)
{
    // The bytes after the version do not form a hello of this protocol, and no nonce follows. They
    // must be ignored because the protocol is a different one, so the test keeps its meaning only
    // while net::PROTOCOL is not 9.
    const std::vector<uint8_t> bytes = {1, 'Z', 'P', 'H', 'Y', 9, 0, 3, '2', '.', '0', 0xFF, 0xFE, 0};
    Message out;
    ASSERT_TRUE(net::decode(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.protocol, 9);
    EXPECT_EQ(out.version, "2.0");

    Message refuse;
    refuse.type = Type::Refuse;
    refuse.protocol = 9;
    refuse.version = "2.0";
    refuse.text = "no";
    const std::vector<uint8_t> r = net::encode(refuse);
    ASSERT_TRUE(net::decode(r.data(), r.size(), out));
    EXPECT_EQ(out.protocol, 9);
    EXPECT_EQ(out.text, "no");
}

}  // namespace

namespace {

// A frame's digest hashes the trace's line of it and the keyboard's state (net/digest.cpp), so both
// are part of the protocol: two versions whose traces differ in form, or that hash other keyboard
// bytes, part at their first frame. The line and the digest of the world as the game resets it are
// pinned here for each protocol. A change of the trace's fields or their form, or of what the digest
// covers, fails this test: raise net::PROTOCOL and add its row, never change a row.
TEST(Protocol, TheTraceFormatIsPartOfTheProtocol)
{
    // `line` is the hash of the trace line's text and `digest` is what net::worldDigest gives for
    // the same frame.
    struct Row {
        uint16_t protocol;
        uint32_t line, digest;
    };
    // Both rows have the same line hash but different digests: the digest can change while the
    // line stays as it was, so each is pinned separately.
    const std::vector<Row> rows = {
        {2, 0x6f0f8efc, 0x4f6f77d2},
        {3, 0x6f0f8efc, 0xce3a450a},
    };
    // The trace line and the digest are asked for with two numbers only and read the rest from the
    // program's global state. The reset has to come first, or leftovers of an earlier test would
    // change both hashes.
    testing_support::resetAll();
    net::noteSprites();
    const std::string line = platform::traceLineText(1, 1);
    // 32-bit FNV-1a: xor in a byte, then multiply, with unsigned wraparound. The cast to uint8_t
    // matters where char is signed, because a byte of 0x80 or more would otherwise be
    // sign-extended and flip the upper bits too.
    uint32_t h = 2166136261u;
    for (const char c : line)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.protocol == net::PROTOCOL; });
    // Must stop the test here, as the checks below dereference the row.
    ASSERT_NE(row, rows.end()) << "protocol " << net::PROTOCOL << " has no pinned trace: add its row";
    EXPECT_EQ(row->line, h) << "the trace's format changed: raise net::PROTOCOL and pin the new line under it\n"
                            << line;
    // The digest also covers the line, so a changed line format normally fails both checks. A
    // failure of this one alone points to the other state that the digest hashes.
    EXPECT_EQ(row->digest, net::worldDigest(1, 1))
        << "what the digest covers changed: raise net::PROTOCOL and pin the new digest under it";
}

}  // namespace
