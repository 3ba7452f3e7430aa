// The window's pictures of chosen frames for the tests: ZEPHYRA_WINDOW_SHOTS="G:F:FILE.ppm,..." is
// the screen as the game drew it after frame F of game G, before any scaling, as a binary PPM (the
// colours those of the runner's --shot).
#pragma once

namespace sdlhost {

void startTestShots();       // reads ZEPHYRA_WINDOW_SHOTS; a bad item is told on standard error
void testShotsFrameEnded();  // every frame end: the pictures asked for this frame

}  // namespace sdlhost
