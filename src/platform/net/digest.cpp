// FNV-1a over the trace line of a frame, the keyboard's state and the sprite bank's bytes.
#include "platform/net/digest.h"

#include <cstdio>
#include <cstdlib>

#include "flow/snapshot.h"
#include "gfx/sprites.h"
#include "platform/trace.h"

namespace net {

namespace {

constexpr uint32_t FNV_START = 2166136261u;
uint32_t spritesDigest = FNV_START;

uint32_t fnv(uint32_t h, const uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

}  // namespace

void noteSprites()
{
    spritesDigest = fnv(FNV_START, reinterpret_cast<const uint8_t*>(gfx::spriteBank.data()),
                        gfx::spriteBank.size() * sizeof(gfx::SpriteRecord));
}

uint32_t worldDigest(const std::string& text)
{
    if (text.empty())
        return 0;
    uint32_t h = fnv(FNV_START, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // A key held on one machine and not on another shows here at once, not only when it moves a plane.
    for (const flow::StatePart& p : flow::stateParts())
        if (p.keys)
            h = fnv(h, static_cast<const uint8_t*>(p.live), p.size);
    const uint8_t sprites[4] = {static_cast<uint8_t>(spritesDigest), static_cast<uint8_t>(spritesDigest >> 8),
                                static_cast<uint8_t>(spritesDigest >> 16), static_cast<uint8_t>(spritesDigest >> 24)};
    return fnv(h, sprites, sizeof sprites);
}

uint32_t worldDigest(uint16_t game, long frame)
{
    return worldDigest(platform::traceLineText(game, frame));
}

}  // namespace net
