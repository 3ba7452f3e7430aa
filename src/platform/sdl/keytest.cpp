// The key test screen: the PC keyboard drawn with the players' keys in their colours, every key
// held lit, the controllers and their players, and the count of keys held.
#include "platform/sdl/keytest.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "gfx/display.h"
#include "input/bindings.h"
#include "platform/keycodes.h"
#include "platform/sdl/events.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/window.h"
#include "platform/video.h"
#include "world/world.h"

namespace sdlhost {

namespace {

constexpr int WIDTH = 720, HEIGHT = 400;  // shown 4:3 like the text screen
constexpr int QUARTER = 7;                 // pixels per quarter of a key's width
constexpr int ROW_PITCH = 26, KEY_HEIGHT = 24;
constexpr int LEFT_EDGE = (WIDTH - 92 * QUARTER) / 2, TOP_EDGE = 44;
constexpr int ESC_PRESSES_TO_LEAVE = 3;

// Palette entries of the picture. Players' colours are 16 + p (full) and 24 + p (dim).
constexpr uint8_t BACKGROUND = 0, FACE = 1, FRAME = 2, TEXT = 3, WHITE = 4, LIT_FACE = 5, BLACK = 6;
uint8_t fullColour(int player) { return static_cast<uint8_t>(16 + player); }
uint8_t dimColour(int player) { return static_cast<uint8_t>(24 + player); }

// A key on the drawing: its name in platform::keyCodes() ("" for a gap), label, width in quarter
// keys, and height in rows.
struct Spot {
    std::string_view key, label;
    int quarters;
    int rows = 1;
};

// The 102-key keyboard, row by row: the main block (60 quarters), the grey keys, the keypad.
constexpr Spot ROW0[] = {{"Esc", "Esc", 4}, {"", "", 4}, {"F1", "F1", 4}, {"F2", "F2", 4}, {"F3", "F3", 4},
                         {"F4", "F4", 4}, {"", "", 2}, {"F5", "F5", 4}, {"F6", "F6", 4}, {"F7", "F7", 4},
                         {"F8", "F8", 4}, {"", "", 2}, {"F9", "F9", 4}, {"F10", "F10", 4}, {"F11", "F11", 4},
                         {"F12", "F12", 4}, {"", "", 6}, {"ScrollLock", "Scr", 4}};
constexpr Spot ROW1[] = {{"Backquote", "`", 4}, {"1", "1", 4}, {"2", "2", 4}, {"3", "3", 4}, {"4", "4", 4},
                         {"5", "5", 4}, {"6", "6", 4}, {"7", "7", 4}, {"8", "8", 4}, {"9", "9", 4},
                         {"0", "0", 4}, {"Minus", "-", 4}, {"Equals", "=", 4}, {"Backspace", "Back", 8},
                         {"", "", 2}, {"Insert", "Ins", 4}, {"Home", "Hom", 4}, {"PageUp", "PgU", 4},
                         {"", "", 2}, {"NumLock", "Num", 4}, {"KPSlash", "/", 4}, {"KPStar", "*", 4},
                         {"KPMinus", "-", 4}};
constexpr Spot ROW2[] = {{"Tab", "Tab", 6}, {"Q", "Q", 4}, {"W", "W", 4}, {"E", "E", 4}, {"R", "R", 4},
                         {"T", "T", 4}, {"Y", "Y", 4}, {"U", "U", 4}, {"I", "I", 4}, {"O", "O", 4},
                         {"P", "P", 4}, {"LBracket", "[", 4}, {"RBracket", "]", 4}, {"Backslash", "\\", 6},
                         {"", "", 2}, {"Delete", "Del", 4}, {"End", "End", 4}, {"PageDown", "PgD", 4},
                         {"", "", 2}, {"KP7", "7", 4}, {"KP8", "8", 4}, {"KP9", "9", 4}, {"KPPlus", "+", 4, 2}};
constexpr Spot ROW3[] = {{"CapsLock", "Caps", 7}, {"A", "A", 4}, {"S", "S", 4}, {"D", "D", 4}, {"F", "F", 4},
                         {"G", "G", 4}, {"H", "H", 4}, {"J", "J", 4}, {"K", "K", 4}, {"L", "L", 4},
                         {"Semicolon", ";", 4}, {"Quote", "'", 4}, {"Enter", "Enter", 9}, {"", "", 16},
                         {"KP4", "4", 4}, {"KP5", "5", 4}, {"KP6", "6", 4}};
constexpr Spot ROW4[] = {{"LShift", "Sh", 5}, {"Extra", "ISO", 4}, {"Z", "Z", 4}, {"X", "X", 4}, {"C", "C", 4},
                         {"V", "V", 4}, {"B", "B", 4}, {"N", "N", 4}, {"M", "M", 4}, {"Comma", ",", 4},
                         {"Period", ".", 4}, {"Slash", "/", 4}, {"RShift", "Shift", 11}, {"", "", 6},
                         {"Up", "\x18", 4}, {"", "", 6}, {"KP1", "1", 4}, {"KP2", "2", 4}, {"KP3", "3", 4},
                         {"KPEnter", "Ent", 4, 2}};
constexpr Spot ROW5[] = {{"LCtrl", "Ctrl", 6}, {"", "", 4}, {"LAlt", "Alt", 6}, {"Space", "", 28},
                         {"RAlt", "Alt", 6}, {"", "", 4}, {"RCtrl", "Ctrl", 6}, {"", "", 2},
                         {"Left", "\x1b", 4}, {"Down", "\x19", 4}, {"Right", "\x1a", 4}, {"", "", 2},
                         {"KP0", "0", 8}, {"KPPeriod", ".", 4}};

struct Row {
    const Spot* spots;
    std::size_t count;
    int y;
};
const Row ROWS[] = {
    {ROW0, std::size(ROW0), TOP_EDGE},
    {ROW1, std::size(ROW1), TOP_EDGE + ROW_PITCH + 10},
    {ROW2, std::size(ROW2), TOP_EDGE + 2 * ROW_PITCH + 10},
    {ROW3, std::size(ROW3), TOP_EDGE + 3 * ROW_PITCH + 10},
    {ROW4, std::size(ROW4), TOP_EDGE + 4 * ROW_PITCH + 10},
    {ROW5, std::size(ROW5), TOP_EDGE + 5 * ROW_PITCH + 10},
};

constexpr std::string_view COLOUR_NAMES[world::MAX_PLAYERS + 1] = {"", "white", "red", "blue", "green", "purple", "yellow", "cyan", "black"};

platform::ScreenPicture picture;

// The player whose key this is (twins share their player: keypad Enter flies player 2 as Enter
// does), 0 for none.
int playerOf(const platform::KeyCode& key)
{
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(p)];
        if (key.code == b.fly || key.code == b.left || key.code == b.right)
            return p;
    }
    return 0;
}

uint8_t eightBits(uint8_t sixBits)
{
    return static_cast<uint8_t>((sixBits * 255 + 31) / 63);
}

void setColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    picture.palette[index] = {r, g, b};
}

// The players' colours are taken from the game's own play palette: entry 16p + 2, the brightest
// shade of the player's ramp, and a darker shade of the same ramp for keys at rest.
void makePalette()
{
    gfx::playerRamp();
    setColour(BACKGROUND, 40, 40, 56);
    // Keys nobody flies with are blue-grey, so player 1's greys stand apart from them.
    setColour(FACE, 50, 56, 84);
    setColour(FRAME, 110, 110, 110);
    setColour(TEXT, 170, 170, 170);
    setColour(WHITE, 255, 255, 255);
    setColour(LIT_FACE, 150, 170, 230);
    setColour(BLACK, 0, 0, 0);
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        for (auto [index, entry] : {std::pair{fullColour(p), 16 * p + 2}, {dimColour(p), 16 * p + 2 - 8}}) {
            const auto& c = platform::dac[static_cast<std::size_t>(entry)];
            setColour(index, eightBits(c[0]), eightBits(c[1]), eightBits(c[2]));
        }
}

void fill(int x, int y, int w, int h, uint8_t colour)
{
    for (int row = std::max(0, y); row < std::min(HEIGHT, y + h); ++row)
        for (int col = std::max(0, x); col < std::min(WIDTH, x + w); ++col)
            picture.pixels[static_cast<std::size_t>(row * WIDTH + col)] = colour;
}

void frame(int x, int y, int w, int h, int thickness, uint8_t colour)
{
    fill(x, y, w, thickness, colour);
    fill(x, y + h - thickness, w, thickness, colour);
    fill(x, y, thickness, h, colour);
    fill(x + w - thickness, y, thickness, h, colour);
}

// Text in the 8 x 16 VGA font, 8 pixels a character; returns the x after it.
int text(int x, int y, std::string_view s, uint8_t colour)
{
    for (const char ch : s) {
        const auto code = static_cast<uint8_t>(ch);
        for (int row = 0; row < 16; ++row) {
            const uint8_t bits = platform::vgaFont8x16[static_cast<std::size_t>(code * 16 + row)];
            for (int col = 0; col < 8; ++col)
                if (bits & (0x80 >> col))
                    fill(x + col, y + row, 1, 1, colour);
        }
        x += 8;
    }
    return x;
}

void drawKey(const Spot& spot, int x, int y)
{
    const platform::KeyCode* key = platform::findKey(spot.key);
    if (!key)
        return;
    const int w = spot.quarters * QUARTER - 2;
    const int h = spot.rows * KEY_HEIGHT + (spot.rows - 1) * (ROW_PITCH - KEY_HEIGHT);
    const int player = playerOf(*key);
    const bool lit = keyHolders(*key) != 0;
    // Black is player 8's colour: at rest its keys are black, lit they are black in a white frame.
    const uint8_t face = lit ? (player ? fullColour(player) : LIT_FACE) : (player ? dimColour(player) : FACE);
    const uint8_t label = !lit ? TEXT : (player == 2 || player == 3 || player == 5 || player == 8) ? WHITE : BLACK;
    fill(x, y, w, h, face);
    frame(x, y, w, h, 2, lit ? WHITE : FRAME);
    const int labelWidth = static_cast<int>(spot.label.size()) * 8;
    text(x + (w - labelWidth) / 2, y + (h - 16) / 2, spot.label, label);
}

// How the legend names a key the game binds: by its label, keypad keys with "kp".
std::string keyName(uint8_t code)
{
    if (code == 0x56)
        return "left-of-Z";
    for (const Row& row : ROWS)
        for (std::size_t i = 0; i < row.count; ++i) {
            const Spot& spot = row.spots[i];
            const platform::KeyCode* key = platform::findKey(spot.key);
            if (key && !key->extended && key->code == code)
                return (spot.key.starts_with("KP") ? "kp" : "") + std::string(spot.label);
        }
    return "?";
}

std::string keyNames(int player)
{
    const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(player)];
    return keyName(b.fly) + "  " + keyName(b.left) + "  " + keyName(b.right);
}

int heldCount()
{
    int n = 0;
    for (const platform::KeyCode& key : platform::keyCodes())
        n += keyHolders(key) != 0;
    return n;
}

void draw(int mostHeld, int escPresses)
{
    fill(0, 0, WIDTH, HEIGHT, BACKGROUND);
    text(LEFT_EDGE, 12, "Key test: hold keys together and see which ones the keyboard reports.", WHITE);
    for (const Row& row : ROWS) {
        int x = LEFT_EDGE;
        for (std::size_t i = 0; i < row.count; ++i) {
            drawKey(row.spots[i], x, row.y);
            x += row.spots[i].quarters * QUARTER;
        }
    }

    // The players and their keys (fly, left, right), in two columns.
    int y = TOP_EDGE + 6 * ROW_PITCH + 22;
    text(LEFT_EDGE, y, "The players' keys: fly/fire, left, right", TEXT);
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        const int x = LEFT_EDGE + (p <= 4 ? 0 : 330), row = y + 18 * ((p - 1) % 4 + 1);
        fill(x, row + 2, 24, 12, fullColour(p));
        frame(x, row + 2, 24, 12, 1, FRAME);
        const std::string line = std::to_string(p) + " " + std::string(COLOUR_NAMES[p]);
        text(x + 32, row, line, TEXT);
        text(x + 32 + 10 * 8, row, keyNames(p), TEXT);
    }

    y += 18 * 5 + 4;
    const int held = heldCount();
    text(LEFT_EDGE, y, "Keys held: " + std::to_string(held) + "   most at once: " + std::to_string(mostHeld), WHITE);
    std::string pads;
    for (const PadInfo& pad : connectedPads())
        pads += (pads.empty() ? "" : ", ") + std::to_string(pad.number) + " '" + pad.name.substr(0, 24) + "' " +
                (pad.player ? "player " + std::to_string(pad.player) : "no player");
    text(LEFT_EDGE, y + 18, "Controllers: " + (pads.empty() ? std::string("none") : pads).substr(0, 70), TEXT);
    const std::string leave = "Esc three times, or closing the window, leaves" +
                              (escPresses ? " (" + std::to_string(escPresses) + " of 3)" : std::string()) + ".";
    text(LEFT_EDGE, y + 36, leave, TEXT);
}

// The state of the screen between events.
struct Session {
    int escPresses = 0, mostHeld = 0;
    Bytes ignored;  // no game is told anything
};

std::array<bool, 128> heldKeys()
{
    std::array<bool, 128> held{};
    std::size_t i = 0;
    for (const platform::KeyCode& key : platform::keyCodes())
        held.at(i++) = keyHolders(key) != 0;
    return held;
}

// One event through the same key translation and controllers as in the game; true to leave.
bool handle(const SDL_Event& event, Session& session)
{
    const std::array<bool, 128> before = heldKeys();
    switch (event.type) {
    case SDL_QUIT:
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const KeyAction action = event.type == SDL_KEYUP ? KeyAction::Release
                                 : event.key.repeat      ? KeyAction::Repeat
                                                         : KeyAction::Press;
        if (keyEvent(event.key.keysym.scancode, action, (event.key.keysym.mod & KMOD_ALT) != 0).toggleFullscreen)
            toggleFullscreen();
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            windowLostFocus(session.ignored);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            windowResized();
            break;
        default:
            requestRefresh();
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        pointerMoved(event.motion.x, event.motion.y);
        break;
    case SDL_RENDER_DEVICE_RESET:
        rendererReset();
        break;
    default:
        padEvent(event, session.ignored);
        break;
    }
    session.ignored.clear();

    // Esc pressed three times in a row leaves; any other key pressed starts the count again.
    const std::array<bool, 128> after = heldKeys();
    const platform::KeyCode* esc = platform::findKey("Esc");
    std::size_t i = 0;
    for (const platform::KeyCode& key : platform::keyCodes()) {
        if (after.at(i) && !before.at(i))
            session.escPresses = &key == esc ? session.escPresses + 1 : 0;
        ++i;
    }
    session.mostHeld = std::max(session.mostHeld, heldCount());
    return session.escPresses >= ESC_PRESSES_TO_LEAVE;
}

}  // namespace

int runKeyTest()
{
    resetKeys();
    picture.width = WIDTH;
    picture.height = HEIGHT;
    makePalette();
    Session session;
    draw(session.mostHeld, session.escPresses);
    showOwnPicture(&picture);
    setTitle("Zephyra - key test (Esc three times: leave)");
    // As in a game of eight, known before the controllers already plugged in arrive.
    padsAtPump(world::MAX_PLAYERS, session.ignored);
    for (;;) {
        SDL_Event event;
        bool leave = false;
        if (nextEvent(event, millisecondsToNextRefresh())) {
            leave = handle(event, session);
            while (!leave && nextEvent(event, 0))
                leave = handle(event, session);
        }
        if (leave)
            break;
        draw(session.mostHeld, session.escPresses);  // shown only when it differs from the window's
        refreshIfDue();
    }
    showOwnPicture(nullptr);
    return 0;
}

}  // namespace sdlhost
