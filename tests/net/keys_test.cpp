// The key bytes a machine may send: whole sequences a keyboard sends, only its players' keys
// during play, and the keys it holds let go when it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/keys.h"
#include "platform/net/session.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(NetKeys, OnlyWholeSequencesOfAllowedKeysPass)
{
    // Bit p - 1 stands for player p: 0x02 is player 2, and 0x11 has bits 0 and 4, players 1 and 5.
    const uint8_t all = 0xFF, player2 = 0x02, players1and5 = 0x11;
    struct Case {
        const char* what;
        Bytes in;
        uint8_t players;
        bool inPlay;
        Bytes out;
    };
    // A key's release is its press code with 0x80 added, so 0x1E goes up as 0x9E. An E0 belongs to
    // the byte after it and they pass or fall together: of E0 E0 48 E0 12 E0 only E0 48 stays, and
    // four bytes are dropped.
    const Case cases[] = {
        {"typing at a question, any machine", {0x2A, 0x1E, 0x9E, 0xAA, 0x1C, 0x9C}, player2, false,
         {0x2A, 0x1E, 0x9E, 0xAA, 0x1C, 0x9C}},
        {"grey keys and Pause", {0xE0, 0x48, 0xE0, 0xC8, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, all, false,
         {0xE0, 0x48, 0xE0, 0xC8, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"codes no key sends", {0x00, 0x54, 0x59, 0xD9, 0x7F, 0x12}, all, false, {0x12}},
        {"a prefix with no key, twice, or last", {0xE0, 0xE0, 0x48, 0xE0, 0x12, 0xE0}, all, false, {0xE0, 0x48}},
        {"an E0 before a key that has no grey twin", {0xE0, 0x12, 0x13}, all, false, {0x13}},
        {"a Pause cut short", {0xE1, 0x1D, 0x45, 0xE1}, all, false, {}},
        {"player 2's keys in play, keypad Enter and Insert as well",
         {0x1C, 0x9C, 0xE0, 0x1C, 0x52, 0xE0, 0x52, 0x53, 0xD3}, player2, true,
         {0x1C, 0x9C, 0xE0, 0x1C, 0x52, 0xE0, 0x52, 0x53, 0xD3}},
        {"other players' keys in play", {0x12, 0x10, 0x1C, 0x16, 0x96}, player2, true, {0x1C}},
        {"Tab and Esc in play for everyone", {0x0F, 0x8F, 0x01}, player2, true, {0x0F, 0x8F, 0x01}},
        {"two players' keys, the right ones only", {0x12, 0x4A, 0x4C, 0xE0, 0x49, 0x1C, 0x2C}, players1and5, true,
         {0x12, 0x4A, 0x4C, 0xE0, 0x49}},
        {"typing keys in play", {0x1E, 0x9E, 0x2A}, player2, true, {}},
        {"a machine with every player sends any key in play", {0x1E, 0x9E}, all, true, {0x1E, 0x9E}},
    };
    for (const Case& c : cases) {
        // The byte put in beforehand shows that the filter leaves what the caller already had.
        Bytes out = {0x77};  // appended to, never cleared
        const std::size_t dropped = net::filterKeys(c.in, c.players, c.inPlay, out);
        Bytes expected = {0x77};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(out, expected) << c.what;
        // The count is in bytes, not keys: E0 12 13 keeps 13 and drops 2.
        EXPECT_EQ(dropped, c.in.size() - c.out.size()) << c.what;
    }
}

TEST(NetKeys, TheKeysAMachineHoldsAreLetGoOnce)
{
    net::HeldKeys held;
    // E down, Up down, left Shift down and up again, Pause, keypad Enter down, E up and down again
    held.follow({0x12, 0xE0, 0x48, 0x2A, 0xAA, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0xE0, 0x1C, 0x92, 0x12});
    // One release for each key still down: E once, though pressed twice, and nothing for Shift,
    // which came up again, or for Pause. The order is not that of pressing: Up went down before
    // keypad Enter but is let go after it.
    EXPECT_EQ(held.release(), (Bytes{0x92, 0xE0, 0x9C, 0xE0, 0xC8}));
    // The first call forgot the keys, so a second has nothing to let go.
    EXPECT_EQ(held.release(), Bytes{});
}

TEST(NetKeys, PlayersHereAreEachPlayerOnceFrom1To8)
{
    struct Case {
        const char* text;
        int players;  // -1: refused
    };
    // The order typed does not matter, as each number sets its own bit: "8,1" gives 0x80 | 0x01 =
    // 0x81. "24" is read as one number out of range, not as players 2 and 4, and a blank or a
    // stray comma refuses the whole text.
    const Case cases[] = {{"2", 0x02}, {"3,4", 0x0C}, {"8,1", 0x81}, {"1,2,3,4,5,6,7,8", 0xFF}, {"", -1}, {"0", -1},
                          {"9", -1},   {"2,2", -1},  {"2,", -1},    {",2", -1},              {"24", -1}, {"2 ,4", -1}};
    for (const Case& c : cases) {
        uint8_t players = 0;
        const bool ok = net::parsePlayers(c.text, players);
        // The mask is compared only when the text was accepted; a refusal counts as -1, which no
        // mask can equal.
        EXPECT_EQ(ok ? players : -1, c.players) << c.text;
    }
}

}  // namespace
