// The digest every frame of the host's stream carries: the world as the trace shows it, and the
// sprite bank as the sprite files filled it, so that machines with different files part at once.
#pragma once

#include <cstdint>

namespace net {

// Called at the start of every play, when the sprite bank is loaded: remembers its digest.
void noteSprites();
// The digest of the world after frame `frame` of game `game` (FNV-1a over the frame's trace line,
// then over the sprite bank's digest of this play).
uint32_t worldDigest(uint16_t game, long frame);

}  // namespace net
