// The window's key translation: SDL key events to the set-1 bytes of a PC keyboard.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/keys.h"

namespace {

using sdlhost::KeyAction;

// Widens the first `count` bytes to int, so that they compare directly with the int lists written
// in the tests; whatever lies in the array beyond `count` is left out.
std::vector<int> bytesOf(const sdlhost::KeyOutcome& o)
{
    return std::vector<int>(o.bytes, o.bytes + o.count);
}

// One script: each step depends on the keys the steps above it left down.
TEST(WindowKeys, EventsBecomeTheBytesAPcKeyboardSends)
{
    constexpr auto P = KeyAction::Press, R = KeyAction::Repeat, U = KeyAction::Release;
    // `alt` is handed over with the event and not worked out from earlier Alt rows. An empty
    // `bytes` means that the event must send nothing.
    struct Step {
        const char* what;
        SDL_Scancode scancode;
        KeyAction action;
        bool alt;
        std::vector<int> bytes;
        bool toggle;
    };
    // The order matters: a break is expected only for a key whose make was sent and not yet
    // broken. A break is the make with bit 7 set, after the same prefix: 0x12 gives 0x92, and E0
    // 1C gives E0 9C. Enter has to be up again before the Alt+Enter row, since a repeat with Alt
    // held still types. The release after that toggle comes with Alt already up and must still
    // send nothing.
    const Step script[] = {
        {"letter make", SDL_SCANCODE_E, P, false, {0x12}, false},
        {"typematic repeat is the make again", SDL_SCANCODE_E, R, false, {0x12}, false},
        {"letter break", SDL_SCANCODE_E, U, false, {0x92}, false},
        {"a second break sends nothing", SDL_SCANCODE_E, U, false, {}, false},
        {"keypad Enter has the E0 prefix", SDL_SCANCODE_KP_ENTER, P, false, {0xE0, 0x1C}, false},
        {"keypad Enter break", SDL_SCANCODE_KP_ENTER, U, false, {0xE0, 0x9C}, false},
        {"main Enter has none", SDL_SCANCODE_RETURN, P, false, {0x1C}, false},
        {"Enter held, Alt then pressed: a repeat stays a key", SDL_SCANCODE_RETURN, R, true, {0x1C}, false},
        {"main Enter break", SDL_SCANCODE_RETURN, U, true, {0x9C}, false},
        {"grey Delete", SDL_SCANCODE_DELETE, P, false, {0xE0, 0x53}, false},
        {"grey Delete break", SDL_SCANCODE_DELETE, U, false, {0xE0, 0xD3}, false},
        {"keypad period is the same key without E0", SDL_SCANCODE_KP_PERIOD, P, false, {0x53}, false},
        {"grey Insert", SDL_SCANCODE_INSERT, P, false, {0xE0, 0x52}, false},
        {"keypad slash", SDL_SCANCODE_KP_DIVIDE, P, false, {0xE0, 0x35}, false},
        {"right Alt", SDL_SCANCODE_RALT, P, false, {0xE0, 0x38}, false},
        {"right Ctrl", SDL_SCANCODE_RCTRL, P, false, {0xE0, 0x1D}, false},
        {"the key between left Shift and Z", SDL_SCANCODE_NONUSBACKSLASH, P, false, {0x56}, false},
        {"its break", SDL_SCANCODE_NONUSBACKSLASH, U, false, {0xD6}, false},
        {"Pause sends its sequence", SDL_SCANCODE_PAUSE, P, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, false},
        {"Pause has no break", SDL_SCANCODE_PAUSE, U, false, {}, false},
        {"a key without a PC code", SDL_SCANCODE_LGUI, P, false, {}, false},
        {"F11 toggles fullscreen only", SDL_SCANCODE_F11, P, false, {}, true},
        {"F11's repeat is swallowed too", SDL_SCANCODE_F11, R, false, {}, false},
        {"and its release", SDL_SCANCODE_F11, U, false, {}, false},
        {"Alt+Enter toggles fullscreen only", SDL_SCANCODE_RETURN, P, true, {}, true},
        {"its release is swallowed", SDL_SCANCODE_RETURN, U, false, {}, false},
        {"F11 after the toggle is a toggle again", SDL_SCANCODE_F11, P, false, {}, true},
    };
    // The key state outlives a single test, so keys left down elsewhere would change the first
    // rows.
    sdlhost::resetKeys();
    for (const Step& s : script) {
        SCOPED_TRACE(s.what);
        // Called once per row and its result kept, because the call itself changes which keys
        // count as down.
        const sdlhost::KeyOutcome o = sdlhost::keyEvent(s.scancode, s.action, s.alt);
        EXPECT_EQ(bytesOf(o), s.bytes);
        EXPECT_EQ(o.toggleFullscreen, s.toggle);
    }
}

// Losing focus releases every key the game was told is down, once.
TEST(WindowKeys, FocusLossBreaksEveryKeyStillDown)
{
    sdlhost::resetKeys();
    for (SDL_Scancode sc : {SDL_SCANCODE_E, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT})
        sdlhost::keyEvent(sc, KeyAction::Press, false);
    sdlhost::keyEvent(SDL_SCANCODE_W, KeyAction::Release, false);  // already up: no second break

    // Room to spare: the three keys still down need four bytes, two of them for keypad Enter.
    uint8_t out[16];
    const int n = sdlhost::releaseAllKeys(out, static_cast<int>(sizeof out));
    // The breaks of E, keypad Enter and left Shift (0x2A gives 0xAA); W's 0x91 must be missing.
    // The keys were pressed in ascending scancode order, so this does not tell press order from
    // scancode order.
    EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{0x92, 0xE0, 0x9C, 0xAA}));
    // The first call also marks the keys as up, so a second one finds nothing to release.
    EXPECT_EQ(sdlhost::releaseAllKeys(out, static_cast<int>(sizeof out)), 0);
    EXPECT_TRUE(bytesOf(sdlhost::keyEvent(SDL_SCANCODE_E, KeyAction::Release, false)).empty())
        << "a key released while the window was away sends no break";
}

}  // namespace
