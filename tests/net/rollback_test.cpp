// The prediction's decider driven by hand, as a joined machine sees its messages come: which frame
// runs on a guess, which waits, and when it may leave the play.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/net/rollback.h"
#include "support/support.h"

namespace {

namespace rollback = net::rollback;
using Bytes = rollback::Bytes;

constexpr int HOST = 1, JOINER = 2;
constexpr uint8_t BOTH = 0x03;
constexpr int WINDOW = 8;

class Rollback : public ::testing::Test {
protected:
    void SetUp() override { testing_support::resetAll(); }  // the snapshots copy the game's state
    // A play of the host and this joined machine, with a window of 8 and no input delay.
    void start()
    {
        rollback::reset();
        rollback::startPlay(JOINER, 0, WINDOW, 0);
        rollback::setMachines(BOTH);
        offered = 0;
    }
    void TearDown() override
    {
        rollback::reset();
        testing_support::resetAll();
    }
    // This machine's pump point of frame k, with no key of its own: whether it ran, and with what.
    rollback::Step frame(long k, Bytes& out)
    {
        if (k > offered) {
            rollback::own(k, {});
            offered = k;
        }
        const rollback::Step step = rollback::atPumpPoint(k, out);
        if (step == rollback::Step::Go)
            rollback::frameEnded(k, "", digestOf(k));  // no frame is run: nothing was corrected
        return step;
    }
    static uint32_t digestOf(long k) { return static_cast<uint32_t>(k * 2654435761u); }
    long offered = 0;
};

// The host gives its Tab (or Esc) to the frame the window past the last one it sent, and sends the
// empty frames before it in the same message. Its stream confirms the frames up to just before
// that one as soon as it has this machine's bytes for them; when those deliveries come before the
// host's message (loss, jitter, the reliable channel overtaking), this machine has every frame
// before the Tab frame confirmed, yet must not run the Tab frame on a guess: it would play on where
// every other machine pauses (or ends). It waits, and runs the frame with the key once it comes.
TEST_F(Rollback, AFrameAfterTheStreamsConfirmationIsNotGuessedPastTheOthersNewestFrame)
{
    for (const uint8_t key : {uint8_t{0x0F}, uint8_t{0x01}}) {
        SCOPED_TRACE(key == 0x0F ? "Tab" : "Esc");
        start();
        Bytes out;
        const long last = 150;  // the host's newest frame here
        for (long f = 1; f <= last; ++f) {
            rollback::received(HOST, f, {});
            ASSERT_EQ(frame(f, out), rollback::Step::Go) << f;
        }
        const long tab = last + WINDOW + 1;
        for (long f = last + 1; f < tab; ++f)  // on a guess, within the window past the host's frame
            ASSERT_EQ(frame(f, out), rollback::Step::Go) << f;
        for (long f = last + 1; f < tab; ++f)  // the host's stream, having this machine's bytes
            rollback::confirmed(f, {}, digestOf(f - 1));
        EXPECT_EQ(frame(tab, out), rollback::Step::Wait) << "the frame would run without the host's key";
        EXPECT_EQ(rollback::confirmedThrough(), tab - 1);

        for (long f = last + 1; f < tab; ++f)  // the host's message comes after all
            rollback::received(HOST, f, {});
        rollback::received(HOST, tab, {key});
        ASSERT_EQ(frame(tab, out), rollback::Step::Go);
        EXPECT_EQ(out, Bytes{key});
        EXPECT_EQ(rollback::differingFrame(), 0);
    }
}

// A joined machine confirms the play's last frames from every machine's bytes, before the host's
// deliveries of them come with their digests: it leaves the play only once they came, so a last
// frame that is not the host's is still caught.
TEST_F(Rollback, AJoinerLeavesThePlayOnlyOnceTheHostsLastDigestsAreCompared)
{
    struct Case {
        const char* what;
        long differs;  // the frame whose digest the host gives otherwise (0: none)
    };
    const Case cases[] = {{"every frame the host's", 0}, {"the next to last frame", 99}, {"ten frames before", 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        Bytes out;
        const long end = 100, streamed = 80;  // the play ends after `end`; the stream has come to `streamed`
        for (long f = 1; f <= end; ++f) {
            rollback::received(HOST, f, {});
            ASSERT_EQ(frame(f, out), rollback::Step::Go) << f;
            if (f <= streamed)
                rollback::confirmed(f, {}, digestOf(f - 1));
        }
        EXPECT_EQ(rollback::confirmedThrough(), end);
        EXPECT_EQ(rollback::atPlayEnd(end), rollback::Step::Wait) << "the host's last digests have not come";
        for (long f = streamed + 1; f <= end; ++f) {
            rollback::confirmed(f, {}, f - 1 == c.differs ? ~digestOf(f - 1) : digestOf(f - 1));
            if (f < end && !c.differs) {
                EXPECT_EQ(rollback::atPlayEnd(end), rollback::Step::Wait) << f;
            }
        }
        EXPECT_EQ(rollback::atPlayEnd(end), rollback::Step::Go);
        EXPECT_EQ(rollback::differingFrame(), c.differs ? c.differs + 1 : 0);
    }
}

}  // namespace
