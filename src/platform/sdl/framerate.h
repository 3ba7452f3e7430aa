// The frame-rate report of each play, written to standard error when ZEPHYRA_FPS is set.
#pragma once

namespace sdlhost {

void startFrameRate();  // reads ZEPHYRA_FPS; before the game starts
// The game's marks: a play starts (the play before is reported), a frame ends.
void frameRatePlayStarted();
void frameRateFrameEnded();
void stopFrameRate();  // the last play's figure, if it has not been written

}  // namespace sdlhost
