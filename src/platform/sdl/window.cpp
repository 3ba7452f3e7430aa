// The window and its picture: the emulated screen scaled sharp into SDL's window surface (or a
// renderer's texture), only the rows that changed, presented at most once per display refresh.
#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/desktop.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/scaler.h"
#include "platform/sdl/web.h"
#include "platform/video.h"

namespace sdlhost {

namespace {

constexpr int UNIT_WIDTH = 320, UNIT_HEIGHT = 240;  // the 4:3 step the window grows by
// The text cursor toggles every 8 fields of 70 a second.
constexpr auto CURSOR_BLINK = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(8.0 / 70.0));

enum class Path { Surface, Renderer };

SDL_Window* window = nullptr;
Path path = Path::Surface;
bool wholeMultiples = false;

// The surface path: the window's own pixels (shared memory on X11), valid until its size changes,
// and a 32-bit stand-in for a window whose pixels are not 32-bit.
SDL_Surface* surface = nullptr;
SDL_Surface* shadow = nullptr;
// The renderer path: a texture as large as the output, and what it holds.
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_PixelFormat* textureFormat = nullptr;
std::vector<uint32_t> canvas;

int outputWidth = 0, outputHeight = 0;
bool outputStale = true;  // the output's size may have changed: look again, lay out anew
int layoutWidth = 0, layoutHeight = 0;  // the picture size the scaler is laid out for
Scaler scaler;
uint32_t colours[256]{};
std::array<std::array<uint8_t, 3>, 256> coloursFrom{};
uint32_t coloursFormat = SDL_PIXELFORMAT_UNKNOWN;

const platform::ScreenPicture* ownPicture = nullptr;  // shown instead of the emulated screen
// The emulated screen as last drawn. A text screen is kept drawn with the cursor and without, so
// that the blink draws nothing; it is drawn again only when the text or the cursor moves.
platform::ScreenPicture pictures[2];
struct TextState {
    std::array<uint16_t, platform::TEXT_COLUMNS * platform::TEXT_ROWS> memory{};
    uint8_t row = 0, column = 0;
    bool drawn[2] = {false, false};  // without the cursor, with it
};
TextState drawnText;

Clock::time_point epoch{};        // the cursor blinks from here
Clock::time_point lastPresent{};
Clock::duration refreshInterval = std::chrono::microseconds(16667);
Clock::duration presentCost{};  // what a present takes, to keep it out of a delay it would overrun
bool held = false;         // a present waits for the next display refresh
bool presentAtOnce = true;  // the window needs its picture now: just opened, resized, exposed
// The window was just mapped black and nothing was drawn yet: the first picture sends only what
// is not black (a question screen: a few rows of text).
bool windowBlank = false;
// The X server fills what it exposes of the window with black: an exposed window needs only the
// picture's lit parts again.
bool blackBehind = false;
void (*firstPictureShown)() = nullptr;

bool ownFullscreen = false;  // fullscreen done by placing the window, for want of a window manager
SDL_Rect windowedRect{};

void readRefreshRate()
{
    SDL_DisplayMode mode{};
    int rate = 60;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    refreshInterval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

bool blinkOnAt(Clock::time_point t)
{
    return ((t - epoch) / CURSOR_BLINK) % 2 == 0;
}

// The emulated screen as it is now.
const platform::ScreenPicture& currentPicture(bool blinkOn)
{
    if (ownPicture) {
        drawnText.drawn[0] = drawnText.drawn[1] = false;
        return *ownPicture;
    }
    platform::ScreenPicture& picture = pictures[blinkOn];
    if (platform::videoMode == platform::MODE_GRAPHICS) {
        drawnText.drawn[0] = drawnText.drawn[1] = false;
        platform::renderScreen(picture, blinkOn);
        return picture;
    }
    if (drawnText.row != platform::cursorRow || drawnText.column != platform::cursorColumn ||
        drawnText.memory != platform::textMemory) {
        drawnText.memory = platform::textMemory;
        drawnText.row = platform::cursorRow;
        drawnText.column = platform::cursorColumn;
        drawnText.drawn[0] = drawnText.drawn[1] = false;
    }
    if (!drawnText.drawn[blinkOn]) {
        platform::renderScreen(picture, blinkOn);
        drawnText.drawn[blinkOn] = true;
    }
    return picture;
}

void destroyTexture()
{
    if (texture)
        SDL_DestroyTexture(texture);
    texture = nullptr;
}

// The pixels to convert into, sized to the output; false when there are none just now
// (a minimised window, a lost surface).
bool prepareOutput(uint32_t*& pixels, int& pitch, const SDL_PixelFormat*& format)
{
    if (path == Path::Surface) {
        SDL_Surface* now = SDL_GetWindowSurface(window);
        if (!now)
            return false;
        if (now != surface || now->w != outputWidth || now->h != outputHeight)
            outputStale = true;
        surface = now;
        if (outputStale) {
            outputWidth = now->w;
            outputHeight = now->h;
            if (shadow)
                SDL_FreeSurface(shadow);
            shadow = nullptr;
            if (now->format->BytesPerPixel != 4) {
                shadow = SDL_CreateRGBSurfaceWithFormat(0, now->w, now->h, 32, SDL_PIXELFORMAT_RGB888);
                if (!shadow)
                    return false;
            }
        }
        SDL_Surface* target = shadow ? shadow : surface;
        pixels = static_cast<uint32_t*>(target->pixels);
        pitch = target->pitch;
        format = target->format;
    } else {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0)
            return false;
        if (w != outputWidth || h != outputHeight || !texture)
            outputStale = true;
        if (outputStale) {
            outputWidth = w;
            outputHeight = h;
            destroyTexture();
            if (w > 0 && h > 0)
                texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!texture)
                return false;
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
            canvas.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        }
        pixels = canvas.data();
        pitch = outputWidth * 4;
        format = textureFormat;
    }
    return outputWidth > 0 && outputHeight > 0;
}

void show(const std::vector<Rect>& bands)
{
    std::vector<SDL_Rect> rects;
    rects.reserve(bands.size());
    for (const Rect& b : bands)
        rects.push_back(SDL_Rect{b.x, b.y, b.w, b.h});
#ifdef __EMSCRIPTEN__
    // The page is sent the changed rectangles itself; SDL would copy the whole surface each time.
    if (path == Path::Surface && !shadow) {
        static_assert(sizeof(SDL_Rect) == 4 * sizeof(int));
        webShow(surface->pixels, surface->pitch, surface->w, surface->h, &rects.data()->x, static_cast<int>(rects.size()));
        return;
    }
#endif
    if (path == Path::Surface) {
        if (shadow)
            for (SDL_Rect& r : rects) {
                SDL_Rect to = r;
                SDL_BlitSurface(shadow, &r, surface, &to);
            }
        SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
        return;
    }
    for (const SDL_Rect& r : rects)
        SDL_UpdateTexture(texture, &r, canvas.data() + static_cast<std::ptrdiff_t>(r.y) * outputWidth + r.x,
                          outputWidth * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// Brings the window up to date with the emulated screen; false when nothing had to be shown.
bool present(Clock::time_point now)
{
    // The host's overlay goes into a copy: the emulated screen never holds it.
    const platform::ScreenPicture& picture = overlaid(currentPicture(blinkOnAt(now)));
    uint32_t* pixels = nullptr;
    int pitch = 0;
    const SDL_PixelFormat* format = nullptr;
    if (!prepareOutput(pixels, pitch, format) || picture.width <= 0)
        return false;
#ifdef __EMSCRIPTEN__
    // The page's canvas takes the surface's unused byte as the opacity.
    const uint32_t opaque = ~(format->Rmask | format->Gmask | format->Bmask);
#else
    const uint32_t opaque = 0;
#endif
    if (format->format != coloursFormat || picture.palette != coloursFrom) {
        for (int i = 0; i < 256; ++i)
            colours[i] =
                SDL_MapRGB(format, picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]) | opaque;
        coloursFrom = picture.palette;
        coloursFormat = format->format;
    }
    if (outputStale || picture.width != layoutWidth || picture.height != layoutHeight) {
        scaler.setLayout(picture.width, picture.height, outputWidth, outputHeight, wholeMultiples,
                         SDL_MapRGB(format, 0, 0, 0) | opaque);
        layoutWidth = picture.width;
        layoutHeight = picture.height;
        outputStale = false;
    }
    if (windowBlank)
        scaler.assumeBlank();
    windowBlank = false;
    const std::vector<Rect>& bands = scaler.convert(picture.pixels.data(), colours, pixels, pitch);
    if (bands.empty())
        return false;
    show(bands);
    return true;
}

bool inFullscreen()
{
    return ownFullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Fullscreen on the window's display. SDL asks the window manager and waits for its answer; with
// none to answer, the window is placed over the display instead.
void setFullscreen(bool on)
{
    if (bareX11(window)) {
        if (on) {
            SDL_GetWindowPosition(window, &windowedRect.x, &windowedRect.y);
            SDL_GetWindowSize(window, &windowedRect.w, &windowedRect.h);
            SDL_Rect bounds{0, 0, 640, 480};
            const int display = SDL_GetWindowDisplayIndex(window);
            SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
            placeWindow(window, bounds.x, bounds.y, bounds.w, bounds.h);
        } else if (ownFullscreen) {
            placeWindow(window, windowedRect.x, windowedRect.y, windowedRect.w, windowedRect.h);
        }
        ownFullscreen = on;
        return;
    }
    if (ownFullscreen && !on)  // a window manager came after the window went fullscreen
        placeWindow(window, windowedRect.x, windowedRect.y, windowedRect.w, windowedRect.h);
    ownFullscreen = false;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace

bool openWindow(const WindowOptions& options, std::string& error)
{
    path = Path::Surface;
    if (const char* choice = std::getenv("ZEPHYRA_RENDER"); choice && *choice) {
        if (std::strcmp(choice, "gpu") == 0) {
            path = Path::Renderer;
        } else if (std::strcmp(choice, "surface") != 0) {
            error = std::string("ZEPHYRA_RENDER is \"") + choice + "\": use surface or gpu";
            return false;
        }
    }
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    // Without this, SDL backs an X11 window surface with an OpenGL renderer of its own. (The
    // Wayland driver has no surface without one: there SDL keeps its default.)
    if (x11)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    wholeMultiples = options.wholeMultiples;

    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        SDL_GetDisplayBounds(0, &usable);
    const int multiple =
        options.scale > 0 ? options.scale : std::max(1, std::min(usable.w / UNIT_WIDTH, usable.h / UNIT_HEIGHT));
    // Hidden until it is complete. A renderer's window is made for OpenGL from the start, as
    // SDL would otherwise replace it by one that is.
#ifdef __EMSCRIPTEN__
    // A page's window surface has the canvas's size in CSS pixels: the page scales it up, sharp.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
#else
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
#endif
    for (int attempt = 0; attempt < 2 && !window; ++attempt) {
        const bool opengl = path == Path::Renderer && x11 && attempt == 0;
        window = SDL_CreateWindow("Zephyra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, multiple * UNIT_WIDTH,
                                  multiple * UNIT_HEIGHT, flags | (opengl ? SDL_WINDOW_OPENGL : 0));
    }
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, UNIT_WIDTH, UNIT_HEIGHT);
    setWindowIcon(window);

    if (path == Path::Surface && !SDL_GetWindowSurface(window))
        path = Path::Renderer;  // no surface to be had here: a renderer it is
    if (path == Path::Renderer) {
        // No PRESENTVSYNC: a present never waits for the display, so it never slows the game.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        textureFormat = renderer ? SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888) : nullptr;
        if (!renderer || !textureFormat) {
            error = SDL_GetError();
            closeWindow();
            return false;
        }
    }
    if (options.fullscreen)
        setFullscreen(true);
    blackBehind = path == Path::Surface && blackBackground(window);
    windowBlank = blackBehind;
    SDL_ShowWindow(window);
    readRefreshRate();
    epoch = Clock::now();
    lastPresent = epoch - refreshInterval;
    outputStale = true;
    presentAtOnce = true;
    held = false;
    drawnText.drawn[0] = drawnText.drawn[1] = false;
    layoutWidth = layoutHeight = 0;
    coloursFormat = SDL_PIXELFORMAT_UNKNOWN;
    return true;
}

void closeWindow()
{
    destroyTexture();
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (textureFormat)
        SDL_FreeFormat(textureFormat);
    if (shadow)
        SDL_FreeSurface(shadow);
    if (window)
        SDL_DestroyWindow(window);  // frees its surface too
    renderer = nullptr;
    textureFormat = nullptr;
    shadow = nullptr;
    surface = nullptr;
    window = nullptr;
    canvas.clear();
    ownFullscreen = false;
}

void refresh(Clock::time_point by, Clock::time_point now)
{
    if (!window)
        return;
    const Clock::duration since = now - lastPresent;
    // A present that would not be done by the caller's deadline waits for its next pump point,
    // unless a whole display refresh has been missed already.
    if (!presentAtOnce && (since < refreshInterval || (now + presentCost > by && since < 2 * refreshInterval))) {
        held = true;
        return;
    }
    held = false;
    presentAtOnce = false;
    if (present(now)) {
        lastPresent = now;
        presentCost = std::max(Clock::now() - now, presentCost * 7 / 8);
    }
    if (void (*then)() = firstPictureShown) {
        firstPictureShown = nullptr;
        then();
    }
}

void afterFirstPicture(void (*then)())
{
    firstPictureShown = then;
}

Clock::time_point wakeTime(Clock::time_point by)
{
    if (!window)
        return Clock::time_point::max();
    const Clock::time_point now = Clock::now();
    if (presentAtOnce)
        return now;
    Clock::time_point wake = Clock::time_point::max();
    if (held || scaler.dirtyPending()) {
        const Clock::time_point due = lastPresent + refreshInterval;
        if (due + presentCost <= by || now - lastPresent >= 2 * refreshInterval)
            wake = std::max(due, now);
    }
    if (platform::videoMode != platform::MODE_GRAPHICS)
        wake = std::min(wake, epoch + ((now - epoch) / CURSOR_BLINK + 1) * CURSOR_BLINK);
    return wake;
}

int millisecondsToNextRefresh()
{
    const Clock::duration left = wakeTime() - Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, std::chrono::milliseconds(100)));
    return std::max(1, static_cast<int>(ms.count()));
}

void requestRefresh()
{
    if (blackBehind)
        scaler.exposed();
    else
        scaler.invalidate();
    presentAtOnce = true;
}

void showOwnPicture(const platform::ScreenPicture* own)
{
    ownPicture = own;
    drawnText.drawn[0] = drawnText.drawn[1] = false;
    requestRefresh();
}

void markDirty(const Rect& box)
{
    scaler.markDirty(box);
}

Rect pictureRect()
{
    return scaler.picture();
}

void windowResized()
{
    windowBlank = false;
    outputStale = true;
    requestRefresh();
    refresh();
}

void rendererReset()
{
    destroyTexture();
    outputStale = true;
    requestRefresh();
}

void toggleFullscreen()
{
#ifdef __EMSCRIPTEN__
    return webToggleFullscreen();  // the page decides, as the browser asks it to
#endif
    if (!window)
        return;
    setFullscreen(!inFullscreen());
    readRefreshRate();
    windowResized();
}

void setTitle(const std::string& title)
{
    static std::string current = "Zephyra";
    if (!window || title == current)
        return;
    current = title;
    SDL_SetWindowTitle(window, title.c_str());
}

void pointerMoved(int x, int y)
{
    if (!window || outputWidth <= 0)
        return;
    // Window coordinates to output pixels (they differ on high-DPI displays).
    int windowWidth = 1, windowHeight = 1;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const SDL_Point p{x * outputWidth / std::max(1, windowWidth), y * outputHeight / std::max(1, windowHeight)};
    const Rect a = scaler.picture();
    const SDL_Rect r{a.x, a.y, a.w, a.h};
    SDL_ShowCursor(SDL_PointInRect(&p, &r) ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace sdlhost
