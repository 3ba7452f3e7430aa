// Frame composition: restore, save and draw every plane, bullet and cloud in the back buffer.
#pragma once

namespace gfx {

void composeFrame();

}  // namespace gfx
