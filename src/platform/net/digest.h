// The digest every frame of the host's stream carries: the world as the trace shows it, the
// keyboard's state (held keys and typed keys waiting), and the sprite bank as the sprite files
// filled it, so that machines with different files or different held keys part at once.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// Called at the start of every play, when the sprite bank is loaded: remembers its digest.
void noteSprites();
// The digest of the world after a frame, called at that frame's end mark with the frame's trace
// line: FNV-1a over the line, then over the bytes of the snapshot's keyboard parts as they are now
// (flow::StatePart::keys), then over the sprite bank's digest of this play. 0 for no line.
uint32_t worldDigest(const std::string& traceLine);
// The same for frame `frame` of game `game`, whose line it makes.
uint32_t worldDigest(uint16_t game, long frame);

}  // namespace net
