// The title screen, the play screen's backdrop and palette, and the status display.
#pragma once

namespace gfx {

void showTitleScreen();
void preparePlayScreen();
void drawLivesPips();
void drawStallLights();

}  // namespace gfx
