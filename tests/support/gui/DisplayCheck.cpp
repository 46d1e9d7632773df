/*
 * Polls the X display until it accepts a connection, and until a window manager has set its check
 * property on the root window, sleeping 100 ms between tries.
 */
#include "support/gui/DisplayCheck.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

bool DisplayReachable()
{
    // Kept open for the rest of the process; once it is set, later calls return true at once.
    static Display* keepAlive = nullptr;
    if (keepAlive != nullptr) return true;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if ((keepAlive = XOpenDisplay(nullptr)) != nullptr) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool WindowManagerReady()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    // 100 tries with 100 ms sleeps bound the wait to about ten seconds.
    for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success)
            ready = type != None && count > 0;
        if (data) XFree(data);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(display);
    return ready;
}
