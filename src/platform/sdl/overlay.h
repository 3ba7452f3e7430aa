// The window's own overlay: boxes of text that say what is happening (the pause, a replay, a
// network game's players, the keys, the delay's hint, the evening's score), drawn over the picture
// the window shows and never into the emulated screen, so shots and traces never see them.
#pragma once

#include <SDL.h>

#include "platform/video.h"

namespace sdlhost {

void setOverlayShown(bool on);  // off with --no-overlay

// The picture to show for `picture`: itself when no box is up, else a copy with the boxes drawn in,
// in the game's own font (8 x 8 in graphics mode, 8 x 16 in text mode) and colours of its palette.
// Graphics mode: the status box (pause, replay, network) at the top; the keys in the middle.
// Text mode: the status box (delay hint, network, final screen) at the bottom, the keys and the
// evening's score at the right, beside the text the game writes on the left.
const platform::ScreenPicture& overlaid(const platform::ScreenPicture& picture);

// F1 shows or hides the players' keys at any time; the key is the window's, never the game's.
// True when the event was F1.
bool overlayKeyEvent(const SDL_Event& event);

// Notes from the other parts of the host.
void overlayReplayOver();     // the replay has ended and waits for a key
void overlayJoining(bool on);  // a joining window waits for the host to let it in

void resetOverlay();

}  // namespace sdlhost
