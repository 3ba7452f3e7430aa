// Game controllers onto players' keys: which controller flies which player, the buttons, the
// d-pad and the stick (with a dead zone and hysteresis) turned into makes and breaks.
#include "platform/sdl/pads.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "input/bindings.h"
#include "platform/keycodes.h"
#include "platform/sdl/keys.h"
#include "world/world.h"

namespace sdlhost {

namespace {

// What a controller can do: a player's three keys, and the pause and end keys.
enum Input { FLY, LEFT, RIGHT, PAUSE, END, INPUT_COUNT };
// What holds an input down: a button or an axis, one bit each.
constexpr uint8_t BY_BUTTON = 1, BY_AXIS = 2;

// The stick sends a turn beyond half way and lets go of it inside a quarter; between the two it
// keeps what it had, so a stick resting near a threshold does not chatter. The trigger alike.
constexpr int PRESS_AT = 16384, RELEASE_BELOW = 8192;

struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::string name;
    int player = 0;
    std::array<uint8_t, INPUT_COUNT> held{};                 // BY_BUTTON | BY_AXIS
    std::array<const platform::KeyCode*, INPUT_COUNT> keys{};  // what the game was told it holds
    bool stickLeft = false, stickRight = false, trigger = false;
};

std::array<Pad, MAX_PADS + 1> pads;          // [1..MAX_PADS]
std::array<int, MAX_PADS + 1> requested{};   // --pad: player per controller, 0 for the default
int knownPlayers = 0;                        // the game's number of players once it is known
bool resendHeld = false;

// A player's bound key, as the PC keyboard sends it: the grey or keypad twin with E0 where the key
// has one (Insert for keypad 0, keypad Enter for Enter), so during the questions no digit is typed.
const platform::KeyCode* boundKey(uint8_t code)
{
    const platform::KeyCode* plain = nullptr;
    for (const platform::KeyCode& key : platform::keyCodes()) {
        if (key.code != code)
            continue;
        if (key.extended)
            return &key;
        plain = &key;
    }
    return plain;
}

const platform::KeyCode* keyFor(Input input, int player)
{
    switch (input) {
    case PAUSE:
        return platform::findKey("Tab");
    case END:
        return platform::findKey("Esc");
    default:
        break;
    }
    if (player < 1 || player > world::MAX_PLAYERS)
        return nullptr;
    const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(player)];
    return boundKey(input == FLY ? b.fly : input == LEFT ? b.left : b.right);
}

void appendBytes(Bytes& out, const uint8_t* bytes, int count)
{
    out.insert(out.end(), bytes, bytes + count);
}

// Makes and breaks so that the game holds exactly the keys of the inputs held now.
void sync(int number, Bytes& out)
{
    Pad& pad = pads[static_cast<std::size_t>(number)];
    for (int i = 0; i < INPUT_COUNT; ++i) {
        const auto input = static_cast<Input>(i);
        const platform::KeyCode* want = pad.held[i] ? keyFor(input, pad.player) : nullptr;
        const platform::KeyCode* had = pad.keys[i];
        if (want == had)
            continue;
        uint8_t bytes[2];
        if (had)
            appendBytes(out, bytes, letGoKey(number, *had, bytes));
        if (want)
            appendBytes(out, bytes, holdKey(number, *want, bytes));
        pad.keys[i] = want;
    }
}

void setHeld(Pad& pad, Input input, uint8_t by, bool down)
{
    if (down)
        pad.held[input] = static_cast<uint8_t>(pad.held[input] | by);
    else
        pad.held[input] = static_cast<uint8_t>(pad.held[input] & ~by);
}

bool hysteresis(bool was, int value)
{
    return was ? value >= RELEASE_BELOW : value >= PRESS_AT;
}

bool named(int player)
{
    for (int n = 1; n <= MAX_PADS; ++n)
        if (requested[static_cast<std::size_t>(n)] == player)
            return true;
    return false;
}

// The player controller `number` should fly now; 0 for none.
int playerFor(int number)
{
    if (const int p = requested[static_cast<std::size_t>(number)])
        return p;
    if (knownPlayers < 2)
        return 0;
    int rank = 0;  // among the controllers without --pad, this one's place from 1
    for (int n = 1; n <= number; ++n)
        rank += requested[static_cast<std::size_t>(n)] == 0;
    for (int p = knownPlayers; p >= 1; --p)
        if (!named(p) && --rank == 0)
            return p;
    return 0;
}

void announce(int number)
{
    const Pad& pad = pads[static_cast<std::size_t>(number)];
    if (pad.player)
        std::fprintf(stderr, "zephyra: controller '%s' flies player %d (--pad %d=%d)\n", pad.name.c_str(),
                     pad.player, number, pad.player);
    else if (knownPlayers < 2)
        std::fprintf(stderr, "zephyra: controller '%s' is connected as controller %d; it flies a player once the "
                     "number of players is given\n", pad.name.c_str(), number);
    else
        std::fprintf(stderr, "zephyra: controller '%s' flies no player: every player of the game has one "
                     "(--pad %d=P gives it one)\n", pad.name.c_str(), number);
    std::fflush(stderr);
}

// Gives every controller the player it should have now, letting go of the old player's keys.
void assignPlayers(Bytes& out)
{
    for (int n = 1; n <= MAX_PADS; ++n) {
        Pad& pad = pads[static_cast<std::size_t>(n)];
        if (!pad.controller)
            continue;
        const int player = playerFor(n);
        if (player == pad.player)
            continue;
        pad.player = player;
        sync(n, out);
        announce(n);
    }
}

int padNumber(SDL_JoystickID id)
{
    for (int n = 1; n <= MAX_PADS; ++n)
        if (pads[static_cast<std::size_t>(n)].controller && pads[static_cast<std::size_t>(n)].id == id)
            return n;
    return 0;
}

void attach(int deviceIndex)
{
    if (padNumber(SDL_JoystickGetDeviceInstanceID(deviceIndex)))
        return;  // SDL may announce a controller twice
    int number = 1;
    while (number <= MAX_PADS && pads[static_cast<std::size_t>(number)].controller)
        ++number;
    const char* sdlName = SDL_GameControllerNameForIndex(deviceIndex);
    const std::string name = sdlName ? sdlName : "unnamed";
    if (number > MAX_PADS) {
        std::fprintf(stderr, "zephyra: controller '%s' is not used: %d controllers are connected already\n",
                     name.c_str(), MAX_PADS);
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        std::fprintf(stderr, "zephyra: controller '%s' cannot be opened: %s\n", name.c_str(), SDL_GetError());
        return;
    }
    Pad& pad = pads[static_cast<std::size_t>(number)];
    pad = Pad{};
    pad.controller = controller;
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    pad.name = name;
    pad.player = playerFor(number);
    announce(number);
}

// Pulled out: every key it held is let go, whatever SDL said before the removal.
void detach(int number, Bytes& out)
{
    Pad& pad = pads[static_cast<std::size_t>(number)];
    pad.held.fill(0);
    sync(number, out);
    uint8_t bytes[2 * INPUT_COUNT];
    appendBytes(out, bytes, letGoSource(number, bytes, static_cast<int>(sizeof bytes)));
    std::fprintf(stderr, "zephyra: controller '%s' was pulled out\n", pad.name.c_str());
    std::fflush(stderr);
    SDL_GameControllerClose(pad.controller);
    pad = Pad{};
}

void button(Pad& pad, uint8_t which, bool down)
{
    switch (which) {
    case SDL_CONTROLLER_BUTTON_A:
        setHeld(pad, FLY, BY_BUTTON, down);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        setHeld(pad, LEFT, BY_BUTTON, down);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        setHeld(pad, RIGHT, BY_BUTTON, down);
        break;
    case SDL_CONTROLLER_BUTTON_START:
        setHeld(pad, PAUSE, BY_BUTTON, down);
        break;
    case SDL_CONTROLLER_BUTTON_BACK:
        setHeld(pad, END, BY_BUTTON, down);
        break;
    default:
        break;
    }
}

void axis(Pad& pad, uint8_t which, int value)
{
    if (which == SDL_CONTROLLER_AXIS_LEFTX) {
        pad.stickLeft = hysteresis(pad.stickLeft, -value);
        pad.stickRight = hysteresis(pad.stickRight, value);
        setHeld(pad, LEFT, BY_AXIS, pad.stickLeft);
        setHeld(pad, RIGHT, BY_AXIS, pad.stickRight);
    } else if (which == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        pad.trigger = hysteresis(pad.trigger, value);
        setHeld(pad, FLY, BY_AXIS, pad.trigger);
    }
}

// The user's mapping file, line by line, so that a line SDL cannot read is named instead of
// skipped in silence. Lines for another platform are SDL's to skip, as its own reader does.
std::string addMappingFile(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        return "controller mappings in " + file + " not read: it cannot be opened";
    std::string bad;
    int badLines = 0, number = 0;
    for (std::string line; std::getline(in, line) && number < 100000;) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::size_t platform = line.find("platform:");
        if (platform != std::string::npos && line.compare(platform, 14, "platform:Linux") != 0)
            continue;
        if (SDL_GameControllerAddMapping(line.c_str()) >= 0)
            continue;
        if (++badLines <= 5)
            bad += (bad.empty() ? "" : ", ") + std::to_string(number);
    }
    if (badLines == 0)
        return "";
    return "controller mappings in " + file + ": " + (badLines == 1 ? "line " : "lines ") + bad +
           (badLines > 5 ? " and more" : "") + (badLines == 1 ? " is" : " are") +
           " no SDL mapping (GUID,name,a:b0,...,platform:Linux,), left out";
}

}  // namespace

std::string padMappingFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/zephyra/gamecontrollerdb.txt";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/zephyra/gamecontrollerdb.txt";
    return "";
}

std::string startPads()
{
    // Fly is the south face button, wherever its label says A: the B of a Nintendo layout too.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return std::string("no game controllers: ") + SDL_GetError();
    std::string problem;
    const std::string file = padMappingFile();
    if (!file.empty() && access(file.c_str(), F_OK) == 0)
        problem = addMappingFile(file);
    // SDL read the variable before the file; read again, it is the more deliberate choice.
    if (const char* mine = SDL_GetHint(SDL_HINT_GAMECONTROLLERCONFIG); mine && *mine)
        SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(mine, static_cast<int>(std::string_view(mine).size())), 1);
    // SDL announced the controllers it knew before these mappings: announce the rest (a controller
    // announced twice is opened once).
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) {
            SDL_Event added{};
            added.type = SDL_CONTROLLERDEVICEADDED;
            added.cdevice.which = i;
            SDL_PushEvent(&added);
        }
    return problem;
}

void stopPads()
{
    for (Pad& pad : pads)
        if (pad.controller)
            SDL_GameControllerClose(pad.controller);
    pads.fill(Pad{});
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void setPadPlayer(int pad, int player)
{
    if (pad >= 1 && pad <= MAX_PADS && player >= 1 && player <= world::MAX_PLAYERS)
        requested[static_cast<std::size_t>(pad)] = player;
}

void padEvent(const SDL_Event& event, Bytes& out)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        attach(event.cdevice.which);
        return;
    case SDL_JOYDEVICEADDED:
        if (!SDL_IsGameController(event.jdevice.which)) {
            const char* name = SDL_JoystickNameForIndex(event.jdevice.which);
            std::fprintf(stderr, "zephyra: joystick '%s' is not known as a game controller: add its mapping to %s "
                         "or SDL_GAMECONTROLLERCONFIG\n", name ? name : "unnamed",
                         padMappingFile().empty() ? "gamecontrollerdb.txt" : padMappingFile().c_str());
            std::fflush(stderr);
        }
        return;
    default:
        break;
    }

    SDL_JoystickID id = -1;
    switch (event.type) {
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
        id = event.cdevice.which;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        id = event.cbutton.which;
        break;
    case SDL_CONTROLLERAXISMOTION:
        id = event.caxis.which;
        break;
    default:
        return;
    }
    const int number = padNumber(id);
    if (!number)
        return;
    Pad& pad = pads[static_cast<std::size_t>(number)];
    switch (event.type) {
    case SDL_CONTROLLERDEVICEREMOVED:
        detach(number, out);
        return;
    case SDL_CONTROLLERDEVICEREMAPPED:  // the buttons may mean something else now: start afresh
        pad.held.fill(0);
        pad.stickLeft = pad.stickRight = pad.trigger = false;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        button(pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    default:
        axis(pad, event.caxis.axis, event.caxis.value);
        break;
    }
    sync(number, out);
}

void padsAtPump(int players, Bytes& out)
{
    if (players >= 2 && players <= world::MAX_PLAYERS && players != knownPlayers) {
        knownPlayers = players;
        assignPlayers(out);
    }
    if (!resendHeld)
        return;
    resendHeld = false;
    for (const Pad& pad : pads)
        for (const platform::KeyCode* key : pad.keys)
            if (key) {
                uint8_t bytes[2];
                appendBytes(out, bytes, platform::makeBytes(*key, bytes));
            }
}

void padsPlayStarted()
{
    resendHeld = true;
}

void windowLostFocus(Bytes& out)
{
    for (Pad& pad : pads) {
        pad.held.fill(0);
        pad.keys.fill(nullptr);
        pad.stickLeft = pad.stickRight = pad.trigger = false;
    }
    uint8_t bytes[2 * 128];
    appendBytes(out, bytes, releaseAllKeys(bytes, static_cast<int>(sizeof bytes)));
}

std::vector<PadInfo> connectedPads()
{
    std::vector<PadInfo> list;
    for (int n = 1; n <= MAX_PADS; ++n) {
        const Pad& pad = pads[static_cast<std::size_t>(n)];
        if (pad.controller)
            list.push_back({n, pad.name, pad.player});
    }
    return list;
}

void resetPads()
{
    pads.fill(Pad{});
    requested.fill(0);
    knownPlayers = 0;
    resendHeld = false;
}

}  // namespace sdlhost
