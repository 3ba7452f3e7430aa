// The end of a play and of the program, kept readable: at the again question a fresh press
// counts only after a grace, so a fire key tapped as the play ends does not answer it; after
// "(E)nough" the window keeps the final text screen until a key or the close button.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdl/window.h"

namespace sdlhost {

constexpr auto ENDING_GRACE = std::chrono::milliseconds(750);

// Bytes about to be delivered from the keyboard or a controller (whole key messages): during the
// grace of the again question the makes are dropped, and so are the repeats of a key pressed in
// it until it is let go. Everything else stays. Works in place.
void endingFilter(std::vector<uint8_t>& bytes, Clock::time_point now);

// After the program ended by "(E)nough": the last text screen stays until a fresh key press
// (after the grace) or the window's close. Returns at once in the browser, whose page ends.
void keepFinalScreen();

void resetEnding();

}  // namespace sdlhost
