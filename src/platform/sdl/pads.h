// Game controllers: each one presses one player's three keys (and Tab and Esc) through the
// window's shared key record, so the game only ever sees a keyboard.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stream/delivery.h"

namespace sdlhost {

constexpr int MAX_PADS = 8;  // controller numbers 1 to 8, the lowest free one given to a new controller

// Where the user's own controller mappings are read from: $XDG_CONFIG_HOME/zephyra/gamecontrollerdb.txt,
// or ~/.config/zephyra/gamecontrollerdb.txt without XDG_CONFIG_HOME; empty when neither is set.
std::string padMappingFile();

// Opens SDL's game controller support, face buttons by position unless the environment's
// SDL_GAMECONTROLLER_USE_BUTTON_LABELS says otherwise. Mappings: SDL's own, then the user's file
// if it exists, then SDL_GAMECONTROLLERCONFIG again so that it wins. Controllers already plugged
// in arrive as events. Returns what went wrong, for one line on standard error (empty when all
// went well); the game goes on without controllers or without the file.
std::string startPads();
void stopPads();  // closes every controller

// --pad N=P: controller N flies player P. The others fly the highest-numbered players of the game
// that no --pad names, the lowest-numbered controller the highest player.
void setPadPlayer(int pad, int player);

using Bytes = stream::Bytes;  // keyboard bytes to deliver, in order: the stream's one byte buffer

// Called at pump points. The SDL_CONTROLLER* events and SDL_JOYDEVICEADDED (a joystick SDL has no
// mapping for gets a line on standard error); other events are ignored.
void padEvent(const SDL_Event& event, Bytes& out);
// At every pump point, before its events: `players` is the game's number of players; values
// outside 2..8 (not asked yet, or an answer being refused) leave the players as they are.
void padsAtPump(int players, Bytes& out);
// A play begins: the makes of the keys controllers hold go out again at the next pump point, so a
// button held through the title flies from the first frame.
void padsPlayStarted();
// The window lost the keyboard: every key is let go, the keyboard's and the controllers', and a
// button held over the trip presses nothing until it is pressed again.
void windowLostFocus(Bytes& out);

struct PadInfo {
    int number = 0;  // for --pad
    std::string name;
    int player = 0;  // 0 while it flies no player
};
std::vector<PadInfo> connectedPads();  // by number

void resetPads();  // forgets the controllers (without closing them) and the --pad choices

}  // namespace sdlhost
