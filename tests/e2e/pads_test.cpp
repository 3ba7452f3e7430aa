// Game controllers without hardware: SDL's virtual joysticks, with the game controller mapping SDL
// makes for them, pressing players' keys through the window's key record.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/keys.h"
#include "platform/sdl/pads.h"

namespace {

using sdlhost::Bytes;

std::vector<int> ints(const Bytes& b)
{
    return std::vector<int>(b.begin(), b.end());
}

class Pads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No user mapping file unless a test writes one.
        config = std::string(::testing::TempDir()) + "/zephyra-pads-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        sdlhost::resetPads();
        sdlhost::resetKeys();
    }

    void start()
    {
        ASSERT_EQ(sdlhost::startPads(), "");
        started = true;
    }

    void TearDown() override
    {
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        if (started)
            pump();
        sdlhost::stopPads();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        std::remove((config + "/zephyra/gamecontrollerdb.txt").c_str());
    }

    // A virtual game controller with every button and axis; returns its instance id.
    SDL_JoystickID attach(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER)
    {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = static_cast<Uint16>(type);
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.vendor_id = 0x1209;  // SDL finds no mapping for a joystick without vendor and product
        d.product_id = 0x0001;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        return SDL_JoystickGetDeviceInstanceID(index);
    }

    void detach(SDL_JoystickID id)
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }

    // The controller as the pad code opened it, to move its buttons and axes.
    static SDL_Joystick* joystick(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }

    static void set(SDL_JoystickID id, SDL_GameControllerButton b, bool down)
    {
        SDL_JoystickSetVirtualButton(joystick(id), b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    // A trigger reads 0 to 32767 through the controller, from the joystick's full range.
    static void set(SDL_JoystickID id, SDL_GameControllerAxis a, int value)
    {
        if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            value = std::min(2 * value - 32768, 32767);
        SDL_JoystickSetVirtualAxis(joystick(id), a, static_cast<Sint16>(value));
    }

    // One pump point: what the game is sent.
    Bytes pump()
    {
        Bytes out;
        sdlhost::padsAtPump(players, out);
        SDL_Event e;
        while (SDL_PollEvent(&e))
            sdlhost::padEvent(e, out);
        return out;
    }

    std::string config;
    bool started = false;
    int players = 8;
};

constexpr auto A = SDL_CONTROLLER_BUTTON_A, B = SDL_CONTROLLER_BUTTON_B, START = SDL_CONTROLLER_BUTTON_START,
               BACK = SDL_CONTROLLER_BUTTON_BACK, LEFT = SDL_CONTROLLER_BUTTON_DPAD_LEFT,
               RIGHT = SDL_CONTROLLER_BUTTON_DPAD_RIGHT, UP = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr auto STICK = SDL_CONTROLLER_AXIS_LEFTX, STICK_Y = SDL_CONTROLLER_AXIS_LEFTY,
               TRIGGER = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;

// One script for one controller flying player 8 (/ , .), each step on what the steps before left.
TEST_F(Pads, ButtonsStickAndTriggerBecomeThePlayersBytes)
{
    start();
    const SDL_JoystickID pad = attach("Pad");
    EXPECT_EQ(ints(pump()), std::vector<int>{});
    struct Step {
        const char* what;
        bool isButton;
        int control, value;
        std::vector<int> bytes;
    };
    const Step script[] = {
        {"A flies: keypad / with its E0", true, A, 1, {0xE0, 0x35}},
        {"A let go", true, A, 0, {0xE0, 0xB5}},
        {"d-pad left", true, LEFT, 1, {0x33}},
        {"d-pad left let go", true, LEFT, 0, {0xB3}},
        {"d-pad right", true, RIGHT, 1, {0x34}},
        {"stick right too: already down", false, STICK, 30000, {}},
        {"d-pad right let go: the stick still holds it", true, RIGHT, 0, {}},
        {"stick back inside half way: held (hysteresis)", false, STICK, 12000, {}},
        {"stick inside a quarter: let go", false, STICK, 6000, {0xB4}},
        {"out to 12000 again: not far enough for a press", false, STICK, 12000, {}},
        {"stick at rest, jittering", false, STICK, -3000, {}},
        {"stick left", false, STICK, -17000, {0x33}},
        {"stick over to the right in one move", false, STICK, 32767, {0xB3, 0x34}},
        {"stick centred", false, STICK, 0, {0xB4}},
        {"stick up and down does nothing", false, STICK_Y, -32768, {}},
        {"trigger beyond half way: flies", false, TRIGGER, 17000, {0xE0, 0x35}},
        {"A while the trigger holds fly", true, A, 1, {}},
        {"trigger let go: A still holds fly", false, TRIGGER, 0, {}},
        {"A let go", true, A, 0, {0xE0, 0xB5}},
        {"trigger a little", false, TRIGGER, 15000, {}},
        {"Start is Tab", true, START, 1, {0x0F}},
        {"Start let go", true, START, 0, {0x8F}},
        {"Back is Esc", true, BACK, 1, {0x01}},
        {"Back let go", true, BACK, 0, {0x81}},
        {"B and d-pad up are no keys", true, B, 1, {}},
        {"d-pad up", true, UP, 1, {}},
    };
    for (const Step& s : script) {
        SCOPED_TRACE(s.what);
        if (s.isButton)
            set(pad, static_cast<SDL_GameControllerButton>(s.control), s.value != 0);
        else
            set(pad, static_cast<SDL_GameControllerAxis>(s.control), s.value);
        EXPECT_EQ(ints(pump()), s.bytes);
    }
}

// Every player's three keys, as a PC keyboard sends them: the grey twin with E0 where there is one.
TEST_F(Pads, EachPlayersKeys)
{
    struct Case {
        int player;
        std::vector<int> fly, left, right;
    };
    const Case cases[] = {
        {1, {0x12}, {0x10}, {0x11}},
        {2, {0xE0, 0x1C}, {0xE0, 0x52}, {0xE0, 0x53}},  // keypad Enter, Insert, Delete
        {3, {0x1B}, {0x19}, {0x1A}},
        {4, {0x16}, {0x14}, {0x15}},
        {5, {0x4A}, {0x4C}, {0xE0, 0x49}},  // keypad -, keypad 5, Page Up
        {6, {0x2D}, {0x56}, {0x2C}},
        {7, {0x31}, {0x2F}, {0x30}},
        {8, {0xE0, 0x35}, {0x33}, {0x34}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE("player " + std::to_string(c.player));
        sdlhost::setPadPlayer(1, c.player);
        const SDL_JoystickID pad = attach("Pad");
        pump();
        for (auto [button, bytes] : {std::pair{A, c.fly}, {LEFT, c.left}, {RIGHT, c.right}}) {
            set(pad, button, true);
            EXPECT_EQ(ints(pump()), bytes);
            set(pad, button, false);
            Bytes up = pump();
            ASSERT_FALSE(up.empty());
            EXPECT_EQ(up.back(), bytes.back() | 0x80);
        }
        detach(pad);
        pump();
    }
}

// Which controller flies whom: by default the first the highest player of the game, the next the
// next lower; --pad takes its player out of that order.
TEST_F(Pads, DefaultAndChosenPlayers)
{
    struct Case {
        const char* what;
        int players;
        std::vector<std::pair<int, int>> chosen;  // --pad N=P
        std::vector<int> expected;               // player of controllers 1, 2, 3 (0: none)
    };
    const Case cases[] = {
        {"eight players", 8, {}, {8, 7, 6}},
        {"two players, a controller too many", 2, {}, {2, 1, 0}},
        {"--pad 2=1", 4, {{2, 1}}, {4, 1, 3}},
        {"--pad 1=4 in a four-player game", 4, {{1, 4}}, {4, 3, 2}},
        {"--pad for a player outside the game", 3, {{3, 7}}, {3, 2, 7}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdlhost::resetPads();
        sdlhost::resetKeys();
        for (auto [n, p] : c.chosen)
            sdlhost::setPadPlayer(n, p);
        players = c.players;
        std::vector<SDL_JoystickID> ids;
        for (const char* name : {"One", "Two", "Three"})
            ids.push_back(attach(name));
        ::testing::internal::CaptureStderr();
        pump();
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::vector<int> got;
        for (const sdlhost::PadInfo& info : sdlhost::connectedPads())
            got.push_back(info.player);
        EXPECT_EQ(got, c.expected);
        const std::string line = "zephyra: controller 'One' flies player " + std::to_string(c.expected[0]) +
                                 " (--pad 1=" + std::to_string(c.expected[0]) + ")\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        for (SDL_JoystickID id : ids)
            detach(id);
        pump();
    }
}

// A controller plugged in before the number of players is asked flies nobody, then the right player
// as soon as the answer is given; a held button is sent again when the play starts, since the game's
// own keyboard routine is put in place only after the title. The next game's answer moves it.
TEST_F(Pads, PlayersComeWithTheAnswerAndHeldButtonsReachTheFirstFrame)
{
    start();
    players = 0;
    const SDL_JoystickID pad = attach("Early");
    ::testing::internal::CaptureStderr();
    pump();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("once the number of players is given"),
              std::string::npos);
    set(pad, A, true);
    EXPECT_EQ(ints(pump()), std::vector<int>{}) << "no player yet";
    set(pad, START, true);
    EXPECT_EQ(ints(pump()), std::vector<int>{0x0F}) << "Tab needs no player";
    set(pad, START, false);
    pump();

    players = 3;  // answered: the held A is player 3's fly key
    EXPECT_EQ(ints(pump()), std::vector<int>{0x1B});
    players = 9;  // a refused answer of the next question round changes nothing
    EXPECT_EQ(ints(pump()), std::vector<int>{});
    sdlhost::padsPlayStarted();
    EXPECT_EQ(ints(pump()), std::vector<int>{0x1B}) << "held through the title: made again";
    EXPECT_EQ(ints(pump()), std::vector<int>{}) << "once";

    players = 2;  // the next game
    EXPECT_EQ(ints(pump()), (std::vector<int>{0x9B, 0xE0, 0x1C}));
}

// Pulling a controller out lets go of what it held, and nothing another source holds; plugged in
// again it gets its number and player back.
TEST_F(Pads, PullingOutReleasesItsKeysOnly)
{
    start();
    sdlhost::setPadPlayer(1, 1);
    sdlhost::setPadPlayer(2, 1);
    const SDL_JoystickID one = attach("One");
    const SDL_JoystickID two = attach("Two");
    pump();
    // Player 1's keys: the keyboard holds E, controller 1 holds E, Q and Tab, controller 2 holds W.
    const sdlhost::KeyOutcome keyboardE = sdlhost::keyEvent(SDL_SCANCODE_E, sdlhost::KeyAction::Press, false);
    EXPECT_EQ(std::vector<int>(keyboardE.bytes, keyboardE.bytes + keyboardE.count), std::vector<int>{0x12});
    set(one, A, true);
    set(one, LEFT, true);
    set(one, START, true);
    set(two, RIGHT, true);
    Bytes held = pump();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(ints(held), (std::vector<int>{0x0F, 0x10, 0x11})) << "Q, W and Tab; E is down already";

    detach(one);
    Bytes out = pump();
    std::sort(out.begin(), out.end());
    EXPECT_EQ(ints(out), (std::vector<int>{0x8F, 0x90})) << "Q and Tab up; E stays, the keyboard holds it";
    EXPECT_EQ(sdlhost::connectedPads().size(), 1u);

    const sdlhost::KeyOutcome e = sdlhost::keyEvent(SDL_SCANCODE_E, sdlhost::KeyAction::Release, false);
    EXPECT_EQ(std::vector<int>(e.bytes, e.bytes + e.count), std::vector<int>{0x92});

    const SDL_JoystickID again = attach("One again");
    pump();
    ASSERT_EQ(sdlhost::connectedPads().size(), 2u);
    EXPECT_EQ(sdlhost::connectedPads()[0].number, 1) << "the lowest free number";
    set(again, A, true);
    EXPECT_EQ(ints(pump()), std::vector<int>{0x12});
}

// Focus lost: the keyboard's and the controllers' keys go up together; a button held over the trip
// presses again only when pressed again.
TEST_F(Pads, FocusLossReleasesControllersToo)
{
    start();
    const SDL_JoystickID pad = attach("Pad");
    pump();
    sdlhost::keyEvent(SDL_SCANCODE_Q, sdlhost::KeyAction::Press, false);
    set(pad, A, true);
    EXPECT_EQ(ints(pump()), (std::vector<int>{0xE0, 0x35}));
    set(pad, STICK, -32768);
    EXPECT_EQ(ints(pump()), (std::vector<int>{0x33}));

    Bytes out;
    sdlhost::windowLostFocus(out);
    EXPECT_EQ(ints(out), (std::vector<int>{0x90, 0xB3, 0xE0, 0xB5}));
    set(pad, A, false);
    EXPECT_EQ(ints(pump()), std::vector<int>{}) << "its break went out already";
    set(pad, STICK, -30000);
    EXPECT_EQ(ints(pump()), std::vector<int>{0x33}) << "the stick still over: pressed at its next move";
    set(pad, A, true);
    EXPECT_EQ(ints(pump()), (std::vector<int>{0xE0, 0x35}));
}

// A joystick SDL has no mapping for is named on standard error; the user's mapping file makes it a
// controller, also when it was plugged in before the game started.
TEST_F(Pads, TheUsersMappingFileMakesAJoystickAController)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const SDL_JoystickID id = attach("Odd Stick", SDL_JOYSTICK_TYPE_UNKNOWN);
    ::testing::internal::CaptureStderr();
    start();
    pump();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zephyra: joystick 'Odd Stick' is not known as a game controller: add its mapping to " +
                       config + "/zephyra/gamecontrollerdb.txt"),
              std::string::npos)
        << err;
    EXPECT_TRUE(sdlhost::connectedPads().empty());
    sdlhost::stopPads();

    char guid[64] = "";
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    ASSERT_EQ(system(("mkdir -p '" + config + "/zephyra'").c_str()), 0);
    // A line SDL cannot read is named, and the good ones still count.
    std::ofstream(config + "/zephyra/gamecontrollerdb.txt")
        << "# mine\n" << guid << ",Odd Stick,a:b3,dpleft:b0,dpright:b1,platform:Linux,\n"
        << "not a mapping at all\n"
        << "03000000aaaaaaaaaaaaaaaaaaaaaaaa,Other,a:b0,platform:Windows,\n";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sdlhost::startPads(), "controller mappings in " + config +
                                        "/zephyra/gamecontrollerdb.txt: line 3 is no SDL mapping "
                                        "(GUID,name,a:b0,...,platform:Linux,), left out");
    started = true;
    pump();
    err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(sdlhost::connectedPads().size(), 1u) << err;
    EXPECT_NE(err.find("zephyra: controller 'Odd Stick' flies player 8"), std::string::npos) << err;
    SDL_JoystickSetVirtualButton(joystick(id), 3, SDL_PRESSED);
    EXPECT_EQ(ints(pump()), (std::vector<int>{0xE0, 0x35})) << "button 3 is A";
}

}  // namespace
