// The snapshot of the game state: the one list of its parts, and their save, restore and compare.
#include "flow/snapshot.h"

#include <cstring>

#include "flow/play.h"
#include "flow/program.h"
#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "platform/video.h"
#include "world/world.h"

namespace flow {

namespace {

template <typename T>
constexpr StatePart part(const char* name, T& value)
{
    return {name, &value, sizeof value};
}

// A part of the keyboard's state (no pointers among them: a vector's value differs between processes).
template <typename T>
constexpr StatePart keys(const char* name, T& value)
{
    return {name, &value, sizeof value, true};
}

// Field by field: the record's padding bytes are no state.
bool samePlanes(const uint8_t* saved)
{
    for (int p = 0; p <= world::MAX_PLAYERS; ++p) {
        world::Plane a;
        std::memcpy(&a, saved + p * sizeof a, sizeof a);
        const world::Plane& b = world::planes[p];
        auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
        if (!same(a.pose, b.pose) || !same(a.lives, b.lives) || !same(a.explodeTimer, b.explodeTimer) ||
            !same(a.x, b.x) || !same(a.y, b.y) || !same(a.prevX, b.prevX) || !same(a.prevY, b.prevY) ||
            !same(a.command, b.command) || !same(a.exploding, b.exploding) || !same(a.engineOn, b.engineOn) ||
            !same(a.airborne, b.airborne) || !same(a.eliminated, b.eliminated) || !same(a.speed, b.speed) ||
            !same(a.vx, b.vx) || !same(a.vy, b.vy) || !same(a.kills, b.kills))
            return false;
    }
    return true;
}

}  // namespace

// Left out, as no frame changes them: the delay answer's text (flow::delayAnswer, read by the hosts
// only), where the back buffer and the screen are (fixed for the run; their bytes are held), the
// open files (a frame opens none, and the sprite files are closed once read), the console's
// transcript and the clock, which belong to the host (the game never reads the time).
std::array<StatePart, STATE_PARTS> stateParts()
{
    return {{
        // the world tables
        part("numPlayers", world::numPlayers),
        part("numClouds", world::numClouds),
        part("frameDelayMs", world::frameDelayMs),
        part("frameCounter", world::frameCounter),
        part("planes", world::planes),
        part("bullets", world::bullets),
        part("clouds", world::clouds),
        // the flow's counters
        part("eliminatedCount", eliminatedCount),
        part("keyChar", keyChar),
        part("quitAfterResults", quitAfterResults),
        // the input state
        keys("keyDown", input::keyDown),
        keys("keyDownPrev", input::keyDownPrev),
        part("savedKeyboardVector", input::savedKeyboardVector),
        // the graphics: the back buffer, the patches under the sprites, the sprite bank
        {"backBuffer", gfx::backBuffer, gfx::SURFACE_BYTES},
        part("planePatch", gfx::planePatch),
        part("bulletPatch", gfx::bulletPatch),
        part("cloudPatch", gfx::cloudPatch),
        part("spriteBank", gfx::spriteBank),
        part("spriteRows", gfx::spriteRows),
        part("romFont", gfx::romFont),
        // the emulated PC: video, text memory, cursor and DAC
        part("videoMode", platform::videoMode),
        part("vram", platform::vram),
        part("textMemory", platform::textMemory),
        part("cursorRow", platform::cursorRow),
        part("cursorColumn", platform::cursorColumn),
        part("dac", platform::dac),
        // the keyboard controller, vector 9 and the BIOS keyboard with its buffer
        part("vector9", platform::vector9),
        keys("port60", platform::port60),
        keys("pauseBytesLeft", platform::pauseBytesLeft),
        part("endOfInterruptCount", platform::endOfInterruptCount),
        keys("biosDataArea", platform::biosDataArea),
        // DOS's pending scan code, the heap and the random numbers
        keys("scanCodePending", platform::scanCodePending),
        keys("pendingScanCode", platform::pendingScanCode),
        part("heapAvailable", platform::heapAvailable),
        part("randSeed", platform::randSeed),
    }};
}

std::size_t snapshotBytes()
{
    std::size_t total = 0;
    for (const StatePart& p : stateParts())
        total += p.size;
    return total;
}

void saveSnapshot(Snapshot& s)
{
    s.bytes.resize(snapshotBytes());
    uint8_t* at = s.bytes.data();
    for (const StatePart& p : stateParts()) {
        std::memcpy(at, p.live, p.size);
        at += p.size;
    }
}

void loadSnapshot(const Snapshot& s)
{
    const uint8_t* at = s.bytes.data();
    for (const StatePart& p : stateParts()) {
        std::memcpy(p.live, at, p.size);
        at += p.size;
    }
}

const char* snapshotDifference(const Snapshot& s)
{
    const uint8_t* at = s.bytes.data();
    for (const StatePart& p : stateParts()) {
        const bool same = p.live == &world::planes ? samePlanes(at) : std::memcmp(p.live, at, p.size) == 0;
        if (!same)
            return p.name;
        at += p.size;
    }
    return nullptr;
}

}  // namespace flow
