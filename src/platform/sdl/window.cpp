// The window and its picture: the emulated screen rendered into a streaming texture, copied with
// sharp pixels into the largest centred 4:3 rectangle of the window, refreshed by the clock.
#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/video.h"

namespace sdlhost {

namespace {

constexpr int UNIT_WIDTH = 320, UNIT_HEIGHT = 240;  // the 4:3 step the window grows by
constexpr double CURSOR_BLINK_SECONDS = 8.0 / 70.0;  // the text cursor toggles every 8 fields

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int textureWidth = 0, textureHeight = 0;
platform::ScreenPicture picture, shown;  // the picture now and the one in the window

uint64_t lastRefresh = 0;
uint64_t refreshTicks = 0;  // performance counter ticks per display refresh
uint64_t drawTicks = 0;     // what the last refresh took
bool refreshRequested = true;
SDL_Rect pictureRect{};  // in renderer output pixels

uint64_t ticksPerSecond() { return SDL_GetPerformanceFrequency(); }

void readRefreshRate()
{
    SDL_DisplayMode mode{};
    int rate = 60;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    refreshTicks = ticksPerSecond() / static_cast<uint64_t>(rate);
}

// The largest 4:3 rectangle centred in the output.
SDL_Rect letterbox(int outputWidth, int outputHeight)
{
    SDL_Rect r{};
    if (outputWidth * 3 > outputHeight * 4) {
        r.h = outputHeight;
        r.w = outputHeight * 4 / 3;
    } else {
        r.w = outputWidth;
        r.h = outputWidth * 3 / 4;
    }
    r.x = (outputWidth - r.w) / 2;
    r.y = (outputHeight - r.h) / 2;
    return r;
}

bool ensureTexture(int width, int height)
{
    if (texture && width == textureWidth && height == textureHeight)
        return true;
    if (texture)
        SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture)
        return false;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    textureWidth = width;
    textureHeight = height;
    return true;
}

bool samePicture(const platform::ScreenPicture& a, const platform::ScreenPicture& b)
{
    const auto used = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
    return a.width == b.width && a.height == b.height && a.palette == b.palette &&
           std::equal(a.pixels.begin(), a.pixels.begin() + static_cast<std::ptrdiff_t>(used), b.pixels.begin());
}

// Returns false when the window already shows this picture and nothing asked for a redraw.
bool drawPicture(bool force)
{
    const uint64_t now = SDL_GetPerformanceCounter();
    const auto blinkPeriod = static_cast<uint64_t>(CURSOR_BLINK_SECONDS * static_cast<double>(ticksPerSecond()));
    const bool blinkOn = (now / blinkPeriod) % 2 == 0;
    platform::renderScreen(picture, blinkOn);
    if (!force && samePicture(picture, shown))
        return false;
    if (picture.width <= 0 || !ensureTexture(picture.width, picture.height))
        return false;

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
        return false;
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = 0xFF000000u | static_cast<uint32_t>(picture.palette[i][0]) << 16 |
                    static_cast<uint32_t>(picture.palette[i][1]) << 8 | picture.palette[i][2];
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* source = picture.pixels.data() + y * picture.width;
        for (int x = 0; x < picture.width; ++x)
            row[x] = colour[source[x]];
    }
    SDL_UnlockTexture(texture);

    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    pictureRect = letterbox(outputWidth, outputHeight);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &pictureRect);
    SDL_RenderPresent(renderer);
    shown.width = picture.width;
    shown.height = picture.height;
    shown.palette = picture.palette;
    std::copy(picture.pixels.begin(), picture.pixels.begin() + picture.width * picture.height, shown.pixels.begin());
    return true;
}

}  // namespace

bool openWindow(std::string& error)
{
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        SDL_GetDisplayBounds(0, &usable);
    const int multiple = std::max(1, std::min(usable.w / UNIT_WIDTH, usable.h / UNIT_HEIGHT));

    // Hidden until the renderer is made: making it may replace the window by one of another kind.
    window = SDL_CreateWindow("Zephyra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              multiple * UNIT_WIDTH, multiple * UNIT_HEIGHT,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, UNIT_WIDTH, UNIT_HEIGHT);
    // No PRESENTVSYNC: a present never waits for the display, so it never slows the game.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    SDL_ShowWindow(window);
    readRefreshRate();
    refreshRequested = true;
    return true;
}

void closeWindow()
{
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    textureWidth = textureHeight = 0;
}

void refreshIfDue(uint64_t ticksLeft)
{
    if (!renderer)
        return;
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t since = now - lastRefresh;
    if (!refreshRequested && since < refreshTicks)
        return;
    // A refresh that would overrun the caller's time waits for the next pump point, unless a
    // whole display refresh has been missed already.
    if (drawTicks > ticksLeft && since < 2 * refreshTicks)
        return;
    lastRefresh = now;
    const bool force = refreshRequested;
    refreshRequested = false;
    if (drawPicture(force))
        drawTicks = SDL_GetPerformanceCounter() - now;
}

int millisecondsToNextRefresh()
{
    const uint64_t elapsed = SDL_GetPerformanceCounter() - lastRefresh;
    if (refreshRequested || elapsed >= refreshTicks)
        return 1;
    const uint64_t left = (refreshTicks - elapsed) * 1000 / ticksPerSecond();
    return std::max(1, static_cast<int>(left));
}

void requestRefresh()
{
    refreshRequested = true;
}

void rendererReset()
{
    if (texture)
        SDL_DestroyTexture(texture);
    texture = nullptr;
    textureWidth = textureHeight = 0;
    refreshRequested = true;
}

void toggleFullscreen()
{
    if (!window)
        return;
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    readRefreshRate();
    requestRefresh();
}

void pointerMoved(int x, int y)
{
    if (!window || !renderer)
        return;
    // Window coordinates to output pixels (they differ on high-DPI displays).
    int windowWidth = 1, windowHeight = 1, outputWidth = 1, outputHeight = 1;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const SDL_Point p{x * outputWidth / std::max(1, windowWidth), y * outputHeight / std::max(1, windowHeight)};
    const SDL_Rect r = letterbox(outputWidth, outputHeight);
    SDL_ShowCursor(SDL_PointInRect(&p, &r) ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace sdlhost
