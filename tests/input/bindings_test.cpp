// The key bindings: every player's three keys, the turn-key order that settles a tie, fire only
// for a fresh press while airborne, the half-rate repeat of held turn keys, and no 'n' ever.
#include <gtest/gtest.h>

#include "input/bindings.h"
#include "input/keyboard.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using input::keyDown;
using input::keyDownPrev;
using world::planes;

class Bindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::resetAll();
        clearKeys();
    }
    // Gives each check a clean start, but leaves frameCounter alone, so the tests set the frame's
    // parity themselves.
    static void clearKeys()
    {
        keyDown.fill(0);
        keyDownPrev.fill(0);
        for (int p = 1; p <= 8; ++p) {
            planes[p].command = 'x';  // a marker no binding writes
            planes[p].airborne = false;
        }
    }
    // Runs the bindings and checks that nobody but p got a command.
    static char commandOf(int p)
    {
        input::applyKeyBindings();
        for (int q = 1; q <= 8; ++q)
            if (q != p) {
                EXPECT_EQ(planes[q].command, 'x') << "player " << q << " moved by player " << p << "'s keys";
            }
        return planes[p].command;
    }
};

TEST_F(Bindings, EveryPlayersKeys)
{
    // Here tie is the command expected when both turn keys are down: left for players 1 and 5,
    // right for the other six.
    struct Row { int p; uint8_t fly, left, right; char tie; };
    const Row rows[] = {
        {1, 18, 16, 17, 'l'}, {2, 28, 82, 83, 'r'}, {3, 27, 25, 26, 'r'}, {4, 22, 20, 21, 'r'},
        {5, 74, 76, 73, 'l'}, {6, 45, 86, 44, 'r'}, {7, 49, 47, 48, 'r'}, {8, 53, 51, 52, 'r'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p);
        world::frameCounter = 1;  // odd: only fresh presses turn

        clearKeys();
        keyDown[r.fly] = 1;
        EXPECT_EQ(commandOf(r.p), 'u') << "fresh fly key on the ground";

        clearKeys();
        keyDown[r.fly] = 1;
        planes[r.p].airborne = true;
        EXPECT_EQ(commandOf(r.p), 'f') << "fresh fly key airborne";

        clearKeys();
        // Down now and in the previous frame is what makes a key held rather than freshly pressed.
        // Even in the air, a held fly key must give 'u' and not another shot.
        keyDown[r.fly] = keyDownPrev[r.fly] = 1;
        planes[r.p].airborne = true;
        EXPECT_EQ(commandOf(r.p), 'u') << "held fly key: no automatic fire";

        clearKeys();
        keyDown[r.left] = 1;
        EXPECT_EQ(commandOf(r.p), 'l');

        clearKeys();
        keyDown[r.right] = 1;
        EXPECT_EQ(commandOf(r.p), 'r');

        clearKeys();
        keyDown[r.left] = keyDown[r.right] = 1;
        EXPECT_EQ(commandOf(r.p), r.tie) << "the key tested later wins";

        clearKeys();
        keyDown[r.left] = keyDown[r.right] = keyDown[r.fly] = 1;
        planes[r.p].airborne = true;
        EXPECT_EQ(commandOf(r.p), 'f') << "fire beats a turn";

        clearKeys();
        // The fly key counts as held here and the plane is on the ground, so it can only ask for
        // 'u', which the turn then replaces.
        keyDown[r.right] = keyDown[r.fly] = 1;
        keyDownPrev[r.fly] = 1;
        EXPECT_EQ(commandOf(r.p), 'r') << "a turn beats fly";
    }
}

TEST_F(Bindings, HeldTurnKeysRepeatOnEvenFrames)
{
    // Checks both parities with the key fresh and held, plus 0 as an even count and 253 as a high
    // odd one. A fresh press turns on either parity; a held key turns on even counts alone.
    struct Row { uint8_t frameCounter; bool prev; bool turns; };
    const Row rows[] = {
        {2, false, true}, {3, false, true}, {2, true, true}, {3, true, false}, {0, true, true}, {253, true, false},
    };
    for (const Row& r : rows) {
        clearKeys();
        world::frameCounter = r.frameCounter;
        keyDown[20] = 1;  // player 4's left key
        keyDownPrev[20] = r.prev;
        EXPECT_EQ(commandOf(4), r.turns ? 'l' : 'x') << "frame " << int{r.frameCounter} << " held " << r.prev;
    }
}

TEST_F(Bindings, BothTurnKeysHeldOnAnOddFrameKeepTheCommand)
{
    world::frameCounter = 5;
    keyDown[16] = keyDown[17] = keyDownPrev[16] = keyDownPrev[17] = 1;  // player 1: Q and W held
    // A command from before must survive a frame in which no binding applies. On frame 6 both held
    // keys repeat, and player 1's tie goes to left.
    planes[1].command = 'u';
    input::applyKeyBindings();
    EXPECT_EQ(planes[1].command, 'u');
    world::frameCounter = 6;
    input::applyKeyBindings();
    EXPECT_EQ(planes[1].command, 'l');
}

TEST_F(Bindings, NoKeyNeverWritesNothing)
{
    // An even frame, when held keys would repeat, so the missing commands come from the keys being
    // up and not from the parity. A command stays in place until a binding replaces it.
    world::frameCounter = 2;
    input::applyKeyBindings();
    for (int p = 1; p <= 8; ++p)
        EXPECT_EQ(planes[p].command, 'x') << p;
}

}  // namespace
