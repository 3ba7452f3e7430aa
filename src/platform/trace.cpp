// The per-frame trace: the world's state after each frame as one line of JSON.
#include "platform/trace.h"

#include <cmath>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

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

std::string traceLineText(int game, long frame)
{
#ifdef _WIN32
    // No memory streams there: one temporary file in the user's temporary folder (tmpfile would
    // make it in the drive's root, where a user may not write), kept open, deleted when closed,
    // and written over every time; its bytes stay in the stream's buffer and the system's cache.
    static std::FILE* scratch = [] {
        char folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
        std::FILE* f = nullptr;
        if (GetTempPathA(sizeof folder, folder) && GetTempFileNameA(folder, "zph", 0, name))
            f = std::fopen(name, "w+bTD");
        if (f)
            std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
        return f;
    }();
    if (!scratch)
        return "";
    std::rewind(scratch);
    writeTraceLine(scratch, game, frame);
    std::string text(static_cast<std::size_t>(std::ftell(scratch)), '\0');
    std::rewind(scratch);
    text.resize(std::fread(text.data(), 1, text.size(), scratch));
    return text;
#else
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    if (!f)
        return "";
    writeTraceLine(f, game, frame);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
#endif
}

}  // namespace platform
