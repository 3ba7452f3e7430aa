// The X11 desktop seen through Xlib: is a window manager there, and the window placed in one step.
#include "platform/sdl/desktop.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <cstdio>

#ifdef ZEPHYRA_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace sdlhost {

namespace {

#ifdef ZEPHYRA_X11
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// The window a property of `owner` names, or None.
Window windowProperty(Display* display, Window owner, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, owner, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return named;
}

XErrorHandler xlibErrorHandler = nullptr;

// A message sent to a window that is gone is no error; every other error ends the program as
// Xlib's own handler does.
int ignoreMessageToGoneWindow(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return xlibErrorHandler ? xlibErrorHandler(display, error) : 0;
}

void (*displayGone)() = nullptr;

// Xlib ends the program after this returns, so it does not return: the connection is unusable,
// and nothing of SDL may be called any more.
int displayLost(Display*)
{
    if (displayGone)
        displayGone();
    std::fputs("zephyra: the display has gone (the X server ended or the connection to it broke); "
               "the game ends\n", stderr);
    std::fflush(stderr);
    _exit(1);
}
#endif

}  // namespace

bool bareX11(SDL_Window* window)
{
#ifdef ZEPHYRA_X11
    SDL_SysWMinfo info;
    if (!x11Info(window, info))
        return false;
    Display* display = info.info.x11.display;
    // A running manager names its check window on the root, and the check window names itself.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return true;
    const Window named = windowProperty(display, DefaultRootWindow(display), check);
    if (named == None)
        return true;
    // A manager that died leaves the property behind; its check window is gone then, and asking
    // about it must not end the program.
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSync(display, False);
    const Window self = windowProperty(display, named, check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return self != named;
#else
    (void)window;
    return false;
#endif
}

void placeWindow(SDL_Window* window, int x, int y, int width, int height)
{
#ifdef ZEPHYRA_X11
    SDL_SysWMinfo info;
    if (!x11Info(window, info))
        return;
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XRaiseWindow(info.info.x11.display, info.info.x11.window);
    XSync(info.info.x11.display, False);
    SDL_PumpEvents();  // SDL reads the new size from the server's answer
#else
    SDL_SetWindowPosition(window, x, y);
    SDL_SetWindowSize(window, width, height);
#endif
}

bool blackBackground(SDL_Window* window)
{
#ifdef ZEPHYRA_X11
    SDL_SysWMinfo info;
    if (!x11Info(window, info))
        return false;
    Display* display = info.info.x11.display;
    XSetWindowBackground(display, info.info.x11.window, BlackPixel(display, DefaultScreen(display)));
    return true;
#else
    (void)window;
    return false;
#endif
}

void ignoreMessagesToGoneWindows()
{
#ifdef ZEPHYRA_X11
    if (!xlibErrorHandler)
        xlibErrorHandler = XSetErrorHandler(ignoreMessageToGoneWindow);
#endif
}

void endWhenTheDisplayGoes(void (*atEnd)())
{
#ifdef ZEPHYRA_X11
    displayGone = atEnd;
    XSetIOErrorHandler(displayLost);
#else
    (void)atEnd;
#endif
}

}  // namespace sdlhost
