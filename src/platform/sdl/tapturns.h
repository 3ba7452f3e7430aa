// The opt-in gentle turns (--tap-turns): a quick press of a turn key is one step of turn, as a
// one-frame tap would be; held past a repeat delay it turns on as a held key does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdl/window.h"

namespace sdlhost {

// How long a turn key must stay down before it turns on: longer than a person's tap.
constexpr auto TAP_TURN_REPEAT_DELAY = std::chrono::milliseconds(300);

void setTapTurns(bool on);
bool tapTurnsOn();

// Bytes offered at a pump point (whole key messages, as flowOffer takes them), before the key
// flow. While the game has the keyboard, a fresh make of a player's turn key goes with its break
// at once (the key flow holds the break back to the next frame, so the game sees the key down for
// exactly one frame); its repeats and its real break are dropped, unless it was held past the
// repeat delay. Everything else passes as it comes. Off, it passes everything.
void tapTurnsOffer(const uint8_t* bytes, int count, bool gameHasKeyboard, Clock::time_point now,
                   std::vector<uint8_t>& out);
// At every frame's delay: the make of each turn key held past the repeat delay, which from then
// on is down in the game until it is let go.
void tapTurnsDue(Clock::time_point now, std::vector<uint8_t>& out);
void tapTurnsPlayStarted();  // a play begins: the game's table is all up

void resetTapTurns();

}  // namespace sdlhost
