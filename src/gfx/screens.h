// The title screen, the play screen's backdrop and palette, and the status display.
#pragma once

namespace gfx {

void showTitleScreen();
void preparePlayScreen();
void drawLivesPips();
void drawStallLights();

// Where the pip of player p's life k sits in the status strip: drawn in the player's colour while
// the life is left, turned grey when it is lost.
constexpr int lifePipColumn(int p, int k)
{
    return 30 * p + 2 * k;
}
constexpr int lifePipRow(int p)
{
    return 190 + 3 * (p % 3);
}

}  // namespace gfx
