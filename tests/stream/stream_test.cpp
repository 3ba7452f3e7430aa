// The stream without a display or a network: what each decider delivers at a story of pump
// points and offers, the tape player's stops, the key-sequence reader, and the recorder's tape
// replaying to the deliveries it recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/net/joining.h"
#include "platform/net/session.h"
#include "stream/keyseq.h"
#include "stream/recorder.h"
#include "stream/stream.h"
#include "stream/tapeplayer.h"
#include "support/support.h"

namespace {

using stream::Bytes;
using Kind = stream::Outcome::Kind;

// What reached the keyboard, byte by byte, through a routine on vector 9.
Bytes received;
void receive()
{
    received.push_back(platform::inPort60());
    platform::outPort20(0x20);
}

void begin(stream::Decider decider)
{
    testing_support::resetAll();
    stream::reset();
    stream::setDecider(decider);
    received.clear();
    platform::setInterruptVector9(receive);
}

// A story: S play starts, E a frame ends, X the play ends, D a frame's delay opens and closes,
// R a read opens and closes, P the players' keys offer the next bytes of `offers` (one offer each),
// C the computer pilots offer them. Returns the deliveries by pump point and the last outcome.
struct Told {
    std::vector<stream::Delivery> deliveries;
    stream::Outcome last;
};

Told play(const std::string& story, const std::vector<Bytes>& offers = {})
{
    Told told;
    std::size_t nextOffer = 0;
    auto close = [&told] {
        const Bytes bytes = stream::delivered();
        if (!bytes.empty())
            told.deliveries.push_back({{}, bytes});
    };
    for (char a : story) {
        switch (a) {
        case 'S': stream::playStarted(); break;
        case 'E': stream::frameEnded(); break;
        case 'X': stream::playEnded(); break;
        case 'D': {
            const stream::PumpPoint at = stream::delayPoint();
            told.last = stream::openDelay();
            if (told.last.kind == Kind::Delivered)
                told.last = stream::closeDelay(0, 0);
            close();
            if (!told.deliveries.empty() && told.deliveries.back().at == stream::PumpPoint{})
                told.deliveries.back().at = at;
            stream::leave();
            break;
        }
        case 'R': {
            stream::openRead();
            const stream::PumpPoint at = stream::readPoint();
            told.last = stream::closeRead(0);
            close();
            if (!told.deliveries.empty() && told.deliveries.back().at == stream::PumpPoint{})
                told.deliveries.back().at = at;
            stream::leave();
            break;
        }
        case 'P':
        case 'C':
            if (!stream::inPump())
                stream::openRead();  // an offer outside a point opens a read, as a host's event would come in one
            stream::offer(offers.at(nextOffer++), a == 'C' ? stream::Source::Computer : stream::Source::Players);
            break;
        }
    }
    return told;
}

// The clock names every pump point the same way for every decider.
TEST(Stream, TheClockNamesPlaysFramesAndReads)
{
    begin(stream::Decider::Alone);
    EXPECT_EQ(stream::readPoint(), (stream::PumpPoint{true, 0, 1}));
    stream::openRead();
    stream::offer(Bytes{0x1C});
    EXPECT_EQ(stream::closeRead(0).kind, Kind::Delivered);
    EXPECT_EQ(stream::readPoint(), (stream::PumpPoint{true, 0, 2})) << "a read that got a decision counts";
    stream::openRead();
    EXPECT_EQ(stream::closeRead(0).kind, Kind::Nothing);
    EXPECT_EQ(stream::readPoint(), (stream::PumpPoint{true, 0, 2})) << "a read that got nothing does not";
    stream::playStarted();
    EXPECT_TRUE(stream::clock().inPlay);
    EXPECT_EQ(stream::delayPoint(), (stream::PumpPoint{false, 1, 1}));
    EXPECT_EQ(stream::readPoint(), (stream::PumpPoint{true, 1, 1}));
    stream::frameEnded();
    stream::frameEnded();
    EXPECT_EQ(stream::delayPoint(), (stream::PumpPoint{false, 1, 3}));
    stream::playEnded();
    EXPECT_FALSE(stream::clock().inPlay) << "the results are no play";
    stream::playStarted();
    EXPECT_EQ(stream::delayPoint(), (stream::PumpPoint{false, 2, 1}));
    EXPECT_EQ(stream::clock().framesEver, 2u);
    stream::leave();
}

// Each decider against the same kinds of offers: who is heard, and where the bytes come.
TEST(Stream, EachDeciderDeliversWhatItHears)
{
    struct Case {
        const char* what;
        stream::Decider decider;
        std::string tape;  // for the Tape decider
        std::string story;
        std::vector<Bytes> offers;
        Bytes expected;
        Kind last;
    };
    const Case cases[] = {
        {"alone: an offer goes at once", stream::Decider::Alone, "", "SP", {{0x12}}, {0x12}, Kind::Delivered},
        {"alone: a read with nothing offered gets nothing", stream::Decider::Alone, "", "R", {}, {}, Kind::Nothing},
        {"tape: a frame step in its frame", stream::Decider::Tape, "@2 byte 12\n", "SDEDE", {}, {0x12}, Kind::Delivered},
        {"tape: the players' keys are not heard", stream::Decider::Tape, "byte 1c\n", "PR", {{0x01}}, {0x1C},
         Kind::Delivered},
        {"tape: the computer pilots fly along", stream::Decider::Tape, "@1 byte 12\n", "SDCE", {{0x11}}, {0x12, 0x11},
         Kind::Delivered},
        {"tape: a read with a frame step next stops", stream::Decider::Tape, "@5 byte 12\n", "R", {}, {}, Kind::Stop},
        {"tape: a used-up tape stops at a read", stream::Decider::Tape, "", "R", {}, {}, Kind::Stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin(c.decider);
        std::string error;
        stream::tape::setRules(stream::tape::MAX_IDLE_FRAMES, false, "");
        ASSERT_TRUE(stream::tape::load(c.tape, error)) << error;
        const Told told = play(c.story, c.offers);
        EXPECT_EQ(received, c.expected);
        EXPECT_EQ(told.last.kind, c.last) << told.last.why;
        if (c.last == Kind::Stop) {
            EXPECT_EQ(told.last.status, stream::tape::TAPE_STOP);
        }
    }
}

// The hosting decider on a machine no other has joined: this machine's keys wait for the end of the
// pump point, where the merge lets through only the players it flies during play (and Tab and
// Esc), and every key at the questions; a read with nothing from anywhere is no decision.
TEST(Stream, TheHostsMergeFiltersItsPlayersKeysInPlay)
{
    begin(stream::Decider::Host);
    net::Settings settings;
    settings.program = "stream-test";
    settings.address = "127.0.0.1:" + std::to_string(testing_support::gamePort());
    settings.players = 0x01;  // player 1: E, Q, W
    settings.prediction = 0;  // lock-step: in play too, the merge decides every frame
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(net::host(settings, error)) << error;
    struct Case {
        const char* what;
        bool delay;  // else a read
        Bytes offered;
        Bytes delivered;
        Kind kind;
    };
    constexpr uint8_t A = 0x1E, E = 0x12, ENTER = 0x1C, TAB = 0x0F, UP = 0x80;
    const Case beforePlay[] = {
        {"at a question every key", false, {A, A | UP, ENTER, ENTER | UP}, {A, A | UP, ENTER, ENTER | UP}, Kind::Delivered},
        {"a read with no key from anywhere", false, {}, {}, Kind::Nothing},
    };
    const Case inPlay[] = {
        {"in play its own player's key and Tab; player 2's Enter is not its to send", true,
         {E, ENTER, TAB, E | UP, ENTER | UP, TAB | UP}, {E, TAB, E | UP, TAB | UP}, Kind::Delivered},
        {"a frame with no key is still decided", true, {}, {}, Kind::Delivered},
        {"and a lone prefix is no key at all", true, {0xE0}, {}, Kind::Delivered},
    };
    auto run = [](const Case& c) {
        SCOPED_TRACE(c.what);
        received.clear();
        if (c.delay)
            stream::openDelay();
        else
            stream::openRead();
        stream::offer(c.offered);
        const Kind kind = c.delay ? stream::closeDelay(0, 0).kind : stream::closeRead(0).kind;
        stream::leave();
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(received, c.delivered);
    };
    for (const Case& c : beforePlay)
        run(c);
    stream::playStarted();
    net::playStarted();
    for (const Case& c : inPlay) {
        run(c);
        stream::frameEnded();
    }
    EXPECT_EQ(net::deliveries().size(), 4u) << "every decision is in the host's stream, a read without one is not";
    net::finish("the test is over", net::Farewell::Ended);
    testing::internal::GetCapturedStderr();
}

// The joining decider takes the host's delivery only where this machine's own game is: at the same
// pump point, and with the digest of the world its last frame left (a frame's, or a read's after it).
TEST(Stream, AJoinerFollowsOnlyADeliveryThatFitsItsGame)
{
    struct Case {
        const char* what;
        stream::PumpPoint at;
        uint32_t check;
        stream::Delivery delivery;
        std::string says;  // "" when it fits
    };
    const Case cases[] = {
        {"the frame and the world agree", {false, 1, 5}, 0xAB, {{false, 1, 5}, {0x12}, 0xAB}, ""},
        {"a read and the world its last frame left agree", {true, 1, 3}, 0xAB, {{true, 1, 3}, {0x1C, 0x9C}, 0xAB}, ""},
        {"the world the last frame left differs, seen at the read after it", {true, 1, 3}, 0xAB,
         {{true, 1, 3}, {0x1C, 0x9C}, 0xAC},
         "this machine's game is no longer the host's at game 1 read 3 (the world its last frame left differs; do both "
         "run the same sprite files?)"},
        {"the world differs", {false, 1, 5}, 0xAB, {{false, 1, 5}, {0x12}, 0xAC},
         "this machine's game is no longer the host's at game 1 frame 5 (the world differs; do both run the same "
         "sprite files?)"},
        {"the host is a frame ahead", {false, 1, 5}, 0xAB, {{false, 1, 6}, {}, 0xAB},
         "the host's game went to game 1 frame 6 where this machine is at game 1 frame 5; the two do not run the "
         "same game"},
        {"the host plays where this machine reads", {true, 1, 1}, 0, {{false, 1, 3}, {}, 0},
         "the host's game went to game 1 frame 3 where this machine is at game 1 read 1; the two do not run the same "
         "game"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::joining::parting(c.at, c.check, c.delivery), c.says) << c.what;
}

std::string repeated(const std::string& part, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += part;
    return all;
}

// The tape's stops, as the runner and the window's replay both meet them.
TEST(Stream, ATapeThatCannotGoOnStops)
{
    struct Case {
        const char* what;
        std::string tape;
        bool endsWhenUsedUp;  // the window's replay
        std::string story;
        int status;
        std::string why;
    };
    const Case cases[] = {
        {"the runner: a used-up tape at a read", "byte 1c\n", false, "RR", 90,
         "the tape is used up and the program waits for a key"},
        {"the replay: a used-up tape at a read is its end", "byte 1c\n", true, "RR", 0, "the replay is over"},
        {"the replay ends in the delay after its last frame step", "@1 byte 12\n", true, "SDED", 0,
         "the replay is over"},
        {"a frame step where a read waits", "byte 1c\n@3:4 press A\n", false, "RR", 90,
         "the program waits for a key, but the next step (tape line 2) is for frame 4 of game 3"},
        {"a wait step where the play never reads: 3 frames, then the stop", "byte 1c\nbyte 1c\n", true, "RSDEDEDE",
         90, "the next step waits for the program to block and 3 more frames have run (limit)"},
        {"a step for a later game while this one runs on", "@2:1 byte 12\n", false, "SDEDEDE", 90,
         "the next step is for a later game and 3 more frames have run (limit)"},
        {"a frame step of this play far on (a damaged frame number), whatever the limit", "@99999999 byte 12\n",
         true, "S" + repeated("DE", 100000), 90,
         "the next step (tape line 1) is for frame 99999999 and 100000 frames have run since the step before it "
         "(limit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin(stream::Decider::Tape);
        stream::tape::setRules(3, c.endsWhenUsedUp, " (limit)");
        std::string error;
        ASSERT_TRUE(stream::tape::load(c.tape, error)) << error;
        stream::Outcome stop;
        for (char a : c.story) {
            if (a == 'E') {
                stream::frameEnded();
                stop = stream::tape::frameEnded(true);
            } else {
                stop = play(std::string(1, a)).last;
            }
            if (stop.kind == Kind::Stop)
                break;
        }
        ASSERT_EQ(stop.kind, Kind::Stop);
        EXPECT_EQ(stop.status, c.status);
        EXPECT_EQ(stop.why, c.why);
    }
}

// One reader of key sequences for the key flow, the filter, the held keys and the merge.
TEST(Stream, KeySequencesAreReadWhole)
{
    struct Case {
        Bytes bytes;
        stream::KeySequence::Kind kind;
        std::size_t length;
        uint16_t key;
        bool make;
    };
    using K = stream::KeySequence::Kind;
    const Case cases[] = {
        {{0x1E}, K::Key, 1, 0x1E, true},
        {{0x9E}, K::Key, 1, 0x1E, false},
        {{0xE0, 0x48}, K::Key, 2, 0xC8, true},
        {{0xE0, 0xC8}, K::Key, 2, 0xC8, false},
        {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, K::Pause, 6, 0, false},
        {{0xE1, 0x1D, 0x45}, K::CutPause, 3, 0, false},
        {{0xE0}, K::Prefix, 1, 0, false},
        {{0xE0, 0xE0, 0x48}, K::Prefix, 1, 0, false},
    };
    for (const Case& c : cases) {
        const stream::KeySequence s = stream::readSequence(c.bytes.data(), c.bytes.size(), 0);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.length, c.length);
        if (c.kind == K::Key) {
            EXPECT_EQ(s.key, c.key);
            EXPECT_EQ(s.make, c.make);
            Bytes again;
            stream::appendKey(again, s.key, s.make);
            EXPECT_EQ(again, c.bytes) << "written back as read";
        }
    }
}

// Whatever the stream delivers is on the recorder's tape, and the tape played back delivers it
// again at the same pump points.
TEST(Stream, TheRecordedTapeReplaysToTheSameDeliveries)
{
    const std::string path = ::testing::TempDir() + "stream-recorded.tape";
    const std::string story = "PRPRSDPEDPEDEXPR";
    const std::vector<Bytes> offers = {{0x03, 0x83, 0x1C, 0x9C}, {0x1C, 0x9C}, {0x12}, {0x92, 0x11}, {0x31, 0xB1}};
    begin(stream::Decider::Alone);
    std::string error;
    ASSERT_TRUE(stream::recorder::openTape(path, {"test", false, true}, error)) << error;
    // Alone, offers at a frame's delay come while it is open: open it, offer, close it.
    Bytes recorded;
    std::size_t nextOffer = 0;
    for (const char a : story) {
        if (a == 'S')
            stream::playStarted();
        else if (a == 'E')
            stream::leave(), stream::frameEnded();  // the frame's delay ended before the frame did
        else if (a == 'X')
            stream::playEnded();
        else if (a == 'D')
            stream::openDelay();
        else if (a == 'R')
            stream::closeRead(0), stream::leave();
        else if (a == 'P') {
            if (!stream::inPump())
                stream::openRead();
            stream::offer(offers[nextOffer++]);
        }
    }
    stream::leave();
    recorded = received;
    ASSERT_TRUE(stream::recorder::finishTape(error)) << error;

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    begin(stream::Decider::Tape);
    stream::tape::setRules(stream::tape::MAX_IDLE_FRAMES, false, "");
    ASSERT_TRUE(stream::tape::load(text.str(), error)) << error << "\n" << text.str();
    const Told replayed = play("RRSDEDEDEXR");
    EXPECT_EQ(replayed.last.kind, Kind::Delivered) << replayed.last.why;
    EXPECT_EQ(received, recorded) << text.str();
    std::remove(path.c_str());
}

}  // namespace
