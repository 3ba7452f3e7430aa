// The host's door and budgets on their own: the game's code and its proofs, connection attempts
// per address and in all, a machine's key bytes, the time it spends behind, and the digest of
// the world that covers the sprite files and the keyboard's state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/sprites.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/net/admission.h"
#include "platform/net/digest.h"
#include "platform/net/guard.h"
#include "platform/net/limits.h"
#include "platform/trace.h"
#include "support/support.h"

namespace {

namespace admission = net::admission;

TEST(Admission, CodesAreReadAsTypedAndMadeWithoutLookAlikes)
{
    struct Case {
        const char* text;
        const char* code;  // nullptr: refused
    };
    const Case cases[] = {
        {"k7fq2m", "k7fq2m"}, {"K7FQ2M", "k7fq2m"}, {"abcd", "abcd"}, {"abc", nullptr},
        {"0123456789abcdefghijklmnopqrstuv", "0123456789abcdefghijklmnopqrstuv"},
        {"0123456789abcdefghijklmnopqrstuvw", nullptr}, {"k7f-q2m", nullptr}, {"k7fq2m ", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string code;
        EXPECT_EQ(admission::parseCode(c.text, code), c.code != nullptr) << c.text;
        if (c.code) {
            EXPECT_EQ(code, c.code);
        }
    }
    std::string error;
    ASSERT_TRUE(admission::start(error)) << error;
    for (int i = 0; i < 50; ++i) {
        const std::string made = admission::makeCode();
        std::string read;
        EXPECT_TRUE(admission::parseCode(made, read)) << made;
        EXPECT_EQ(made.size(), admission::CODE_LENGTH);
        EXPECT_EQ(made.find_first_of("01ilo"), std::string::npos) << made;
    }
}

// Only the same code in the same game gives the same proofs, and the two sides' proofs differ.
TEST(Admission, ProofsNeedTheCodeAndTheGame)
{
    std::string error;
    ASSERT_TRUE(admission::start(error)) << error;
    const admission::Salt salt = admission::makeSalt();
    const admission::Nonce host = admission::makeNonce(), joiner = admission::makeNonce();
    const admission::Key key = admission::makeKey("k7fq2m", salt);
    ASSERT_TRUE(key.made);
    const admission::Proof answer = admission::joinerProof(key, host, joiner);
    EXPECT_TRUE(admission::same(answer, admission::joinerProof(admission::makeKey("k7fq2m", salt), host, joiner)));
    EXPECT_FALSE(admission::same(answer, admission::hostProof(key, host, joiner)));
    EXPECT_FALSE(admission::same(answer, admission::joinerProof(admission::makeKey("k7fq2n", salt), host, joiner)));
    EXPECT_FALSE(admission::same(answer, admission::joinerProof(admission::makeKey("k7fq2m", admission::makeSalt()),
                                                                 host, joiner)));
    EXPECT_FALSE(admission::same(answer, admission::joinerProof(key, admission::makeNonce(), joiner)));
    EXPECT_FALSE(admission::same(answer, admission::joinerProof(key, host, admission::makeNonce())));
}

TEST(Guard, AttemptsAreLimitedPerAddressAndInAll)
{
    net::guard::reset();
    // One address: PER_ADDRESS in its window, then refused for as long as it keeps trying.
    for (int i = 0; i < net::guard::PER_ADDRESS; ++i)
        EXPECT_TRUE(net::guard::allowAttempt(1, 1000 + i)) << i;
    for (long long t = 1010; t < 6000; t += 100)
        EXPECT_FALSE(net::guard::allowAttempt(1, t)) << t;
    EXPECT_TRUE(net::guard::allowAttempt(2, 6000)) << "another address is let in meanwhile";
    EXPECT_TRUE(net::guard::allowAttempt(1, 6000 + net::guard::ADDRESS_WINDOW_MS)) << "once the address stops";
    // Many addresses: IN_ALL a second.
    net::guard::reset();
    int allowed = 0;
    for (uint32_t a = 0; a < 200; ++a)
        allowed += net::guard::allowAttempt(100 + a, 20000 + a);
    EXPECT_EQ(allowed, net::guard::IN_ALL);
    EXPECT_NE(net::guard::takeReport().find("refused as too many in all"), std::string::npos);
    EXPECT_EQ(net::guard::takeReport(), "");
    net::guard::reset();
}

TEST(Limits, KeyBytesPerPointAndPerSecond)
{
    net::limits::KeyBudget budget;
    EXPECT_TRUE(budget.take(net::limits::KEY_BYTES_PER_FRAME, 0));
    EXPECT_FALSE(budget.take(1, 0)) << "over the budget of one pump point";
    std::size_t taken = net::limits::KEY_BYTES_PER_FRAME;
    for (long long t = 1; t < 1000; ++t) {
        budget.nextPoint();
        taken += budget.take(128, t) ? 128 : 0;
    }
    EXPECT_EQ(taken, net::limits::KEY_BYTES_PER_SECOND);
    budget.nextPoint();
    EXPECT_TRUE(budget.take(100, 1001)) << "a second later the first bytes no longer count";
}

// Behind for 4.5 s, caught up for a moment, behind again: the total counts, not the last stretch.
TEST(Limits, TimeBehindAddsUpOverTheWindow)
{
    net::limits::BehindClock clock;
    long long t = 0;
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 45; ++step, t += 100)
            clock.update(true, t);
        clock.update(false, t);
        t += 20;
        clock.update(false, t);
    }
    EXPECT_TRUE(clock.over()) << clock.totalMs();
    net::limits::BehindClock fine;
    for (t = 0; t < 120000; t += 100)
        fine.update(t % 10000 < 1000, t);  // a second behind in every ten
    EXPECT_FALSE(fine.over()) << fine.totalMs();
}

// One byte of one sprite file is enough: the same world with other pictures is another game.
TEST(Digest, TheWorldsDigestCoversTheSpriteFiles)
{
    testing_support::resetAll();
    net::noteSprites();
    const uint32_t before = net::worldDigest(1, 1);
    EXPECT_NE(before, net::worldDigest(1, 2)) << "the frame is in the trace line";
    gfx::spriteBank[7].cell[100] ^= 1;
    net::noteSprites();
    EXPECT_NE(net::worldDigest(1, 1), before);
    gfx::spriteBank[7].cell[100] ^= 1;
    net::noteSprites();
    EXPECT_EQ(net::worldDigest(1, 1), before);
}

// Held keys and typed keys that differ part two machines at once, though their trace lines agree.
TEST(Digest, TheKeyboardsStateIsInTheDigestThoughNotInTheTrace)
{
    testing_support::resetAll();
    net::noteSprites();
    const std::string line = platform::traceLineText(1, 1);
    const uint32_t digest = net::worldDigest(1, 1);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"Tab held (the game's handler saw its make)",
         [] {
             input::installKeyboardHandler();
             platform::keyboardByte(0x0F);
         }},
        {"a key the bindings saw held the frame before", [] { input::keyDownPrev[0x12] = 1; }},
        {"a key typed at a read, waiting in the BIOS buffer", [] { platform::keyboardByte(0x1E); }},
        {"the first byte of Pause swallowed, five to come", [] { platform::keyboardByte(0xE1); }},
        {"DOS holding an arrow key's scan code for the next read",
         [] {
             platform::scanCodePending = true;
             platform::pendingScanCode = 0x48;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::resetAll();
        net::noteSprites();
        c.make();
        EXPECT_EQ(platform::traceLineText(1, 1), line);
        EXPECT_NE(net::worldDigest(1, 1), digest);
    }
    testing_support::resetAll();
}

}  // namespace
