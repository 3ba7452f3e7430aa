// The window's pictures of chosen frames for the tests (ZEPHYRA_WINDOW_SHOTS), before any scaling.
#include "platform/sdl/testshots.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/video.h"
#include "stream/stream.h"

namespace sdlhost {

namespace {

// ZEPHYRA_WINDOW_SHOTS="G:F:FILE.ppm,...": the screen as the game drew it after frame F of game G,
// before any scaling, as a binary PPM (the colours those of the runner's --shot).
struct Shot {
    int game = 0;
    long frame = 0;
    std::string path;
};
std::vector<Shot> shots;

void readShots()
{
    shots.clear();
    const char* text = std::getenv("ZEPHYRA_WINDOW_SHOTS");
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        Shot shot;
        int used = 0;
        if (std::sscanf(item.c_str(), "%d:%ld:%n", &shot.game, &shot.frame, &used) == 2 && used > 0 &&
            static_cast<std::size_t>(used) < item.size()) {
            shot.path = item.substr(static_cast<std::size_t>(used));
            shots.push_back(shot);
        } else {
            std::fprintf(stderr, "zephyra: ZEPHYRA_WINDOW_SHOTS: %s is no GAME:FRAME:FILE\n",
                         platform::cmdline::quote(item).c_str());
        }
    }
}

void takeShot(const std::string& path)
{
    static platform::ScreenPicture picture;
    platform::renderScreen(picture, false);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool good = f != nullptr;
    if (f) {
        std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
        for (int i = 0; i < picture.width * picture.height; ++i)
            std::fwrite(picture.palette[picture.pixels[static_cast<std::size_t>(i)]].data(), 1, 3, f);
        good = std::fclose(f) == 0;
    }
    if (!good)
        std::fprintf(stderr, "zephyra: cannot write the picture %s\n", platform::cmdline::shown(path).c_str());
}

}  // namespace

void startTestShots()
{
    readShots();
}

void testShotsFrameEnded()
{
    const stream::Clock& clock = stream::clock();
    for (const Shot& shot : shots)
        if (shot.game == clock.plays && shot.frame == clock.frames)
            takeShot(shot.path);
}

}  // namespace sdlhost
