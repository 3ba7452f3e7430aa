// The per-frame trace: the world's state after each frame as one line of JSON.
#include "platform/trace.h"

#include <cmath>

#include "flow/play.h"
#include "world/world.h"

namespace platform {

namespace {

// Seventeen digits read back as the same double; JSON has no infinity or NaN, so those are null.
void writeReal(std::FILE* f, double v)
{
    if (std::isfinite(v))
        std::fprintf(f, "%.17g", v);
    else
        std::fputs("null", f);
}

}  // namespace

bool writeTraceLine(std::FILE* f, int game, long frame)
{
    std::fprintf(f, "{\"game\":%d,\"frame\":%ld,\"frameCounter\":%u,\"eliminatedCount\":%u,\"numPlayers\":%u,"
                    "\"numClouds\":%u,\"frameDelayMs\":%d,\"planes\":[",
                 game, frame, world::frameCounter, flow::eliminatedCount, world::numPlayers,
                 world::numClouds, world::frameDelayMs);
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        const world::Plane& a = world::planes[p];
        const unsigned char c = static_cast<unsigned char>(a.command);
        char command[8];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            std::snprintf(command, sizeof command, "%c", c);
        else
            std::snprintf(command, sizeof command, "\\u%04x", c);
        std::fprintf(f, "%s{\"pose\":%d,\"lives\":%d,\"explodeTimer\":%d,\"x\":%d,\"y\":%d,\"prevX\":%d,\"prevY\":%d,"
                        "\"command\":\"%s\",\"exploding\":%s,\"engineOn\":%s,\"airborne\":%s,\"eliminated\":%s,"
                        "\"speed\":",
                     p > 1 ? "," : "", a.pose, a.lives, a.explodeTimer, a.x, a.y, a.prevX, a.prevY, command,
                     a.exploding ? "true" : "false", a.engineOn ? "true" : "false", a.airborne ? "true" : "false",
                     a.eliminated ? "true" : "false");
        writeReal(f, a.speed);
        std::fputs(",\"vx\":", f);
        writeReal(f, a.vx);
        std::fputs(",\"vy\":", f);
        writeReal(f, a.vy);
        std::fprintf(f, ",\"kills\":%u}", a.kills);
    }
    std::fputs("],\"bullets\":[", f);
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        std::fputs(p > 1 ? ",[" : "[", f);
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
            const world::Bullet& u = world::bullets[p][b];
            std::fprintf(f, "%s{\"x\":%u,\"y\":%u,\"prevX\":%u,\"prevY\":%u,\"dir\":%d}", b > 1 ? "," : "", u.x, u.y,
                         u.prevX, u.prevY, u.dir);
        }
        std::fputs("]", f);
    }
    std::fputs("],\"clouds\":[", f);
    for (int c = 1; c <= world::MAX_CLOUDS; ++c) {
        const world::Cloud& k = world::clouds[c];
        std::fprintf(f, "%s{\"x\":%u,\"y\":%u,\"prevX\":%u,\"prevY\":%u}", c > 1 ? "," : "", k.x, k.y, k.prevX,
                     k.prevY);
    }
    std::fputs("]}\n", f);
    return !std::ferror(f);
}

}  // namespace platform
