// A stand-in for game controllers in the window test: preloaded into the real zephyra, it attaches
// SDL virtual controllers and moves their buttons and axes as the test writes lines to a script
// file, so the program itself carries no test code. Lines, appended by the test one at a time:
//   attach NAME...          a new controller (numbered 1, 2, ... in the order of attach lines)
//   button K NAME 0|1       e.g. "button 1 a 1", names as SDL's mappings write them (a, dpleft, start)
//   axis K NAME VALUE       e.g. "axis 1 leftx -30000"; triggers read 0 to 32767 like the controller
//   detach K
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Attached {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};
std::vector<Attached> attached;

void run(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "attach") {
        std::string name;
        std::getline(in >> std::ws, name);
        static std::vector<std::string> names;  // SDL keeps the pointer
        names.push_back(name);
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.vendor_id = 0x1209;
        d.product_id = static_cast<Uint16>(attached.size() + 1);
        d.name = names.back().c_str();
        const int index = SDL_JoystickAttachVirtualEx(&d);
        SDL_Joystick* js = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!js)
            std::fprintf(stderr, "padshim: attach failed: %s\n", SDL_GetError());
        attached.push_back({js, js ? SDL_JoystickInstanceID(js) : -1});
        return;
    }
    std::size_t k = 0;
    in >> k;
    if (k < 1 || k > attached.size() || !attached[k - 1].joystick) {
        std::fprintf(stderr, "padshim: no controller %zu: %s\n", k, line.c_str());
        return;
    }
    Attached& pad = attached[k - 1];
    std::string name;
    int value = 0;
    if (word == "button" && in >> name >> value) {
        SDL_JoystickSetVirtualButton(pad.joystick, SDL_GameControllerGetButtonFromString(name.c_str()),
                                     value ? SDL_PRESSED : SDL_RELEASED);
    } else if (word == "axis" && in >> name >> value) {
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
        if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            value = std::min(2 * value - 32768, 32767);
        SDL_JoystickSetVirtualAxis(pad.joystick, axis, static_cast<Sint16>(value));
    } else if (word == "detach") {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == pad.id) {
                SDL_JoystickClose(pad.joystick);
                SDL_JoystickDetachVirtual(i);
                break;
            }
        pad = Attached{};
    } else {
        std::fprintf(stderr, "padshim: unknown line: %s\n", line.c_str());
    }
}

// Follows the script file: every complete new line is done once the program has opened SDL's
// game controller support.
void follow(const std::string& path)
{
    while (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        usleep(10000);
    long offset = 0;
    std::string partial;
    for (;;) {
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            std::fseek(f, offset, SEEK_SET);
            int c;
            while ((c = std::fgetc(f)) != EOF) {
                ++offset;
                if (c != '\n') {
                    partial += static_cast<char>(c);
                    continue;
                }
                run(partial);
                partial.clear();
            }
            std::fclose(f);
        }
        usleep(5000);
    }
}

__attribute__((constructor)) void startShim()
{
    if (const char* path = std::getenv("ZEPHYRA_TEST_PAD_SCRIPT"))
        std::thread(follow, std::string(path)).detach();
}

}  // namespace
