/*
 * Copies a rectangle of the root window into 0xRRGGBB values through a short-lived X connection;
 * no display, a non-positive size or a failed read gives a result with zero width and no pixels.
 */
#include "support/gui/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ScreenPixels GrabScreen(int x, int y, int width, int height)
{
    ScreenPixels out;
    Display* display = XOpenDisplay(nullptr);
    if (!display || width <= 0 || height <= 0) {
        if (display) XCloseDisplay(display);
        return out;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        out = {x, y, width, height, {}};
        out.rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                out.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}
