#include "desktop/PlotColours.h"

namespace {
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}
}  // namespace

// Blue, green, red, black, pink, teal, wine, brown, sky blue, olive, slate, orange.
const uint32_t ColourValues[NumPlotColours] = {
    Rgb(0, 0, 255),   Rgb(0, 128, 0),   Rgb(255, 0, 0),    Rgb(0, 0, 0),     Rgb(255, 96, 224), Rgb(0, 160, 160),
    Rgb(128, 32, 64), Rgb(128, 96, 32), Rgb(32, 128, 224), Rgb(160, 160, 0), Rgb(64, 96, 96),   Rgb(224, 128, 0),
};

uint32_t PlotColourValue(unsigned int n)
{
    return ColourValues[n % NumPlotColours];
}

TPoint3D PlotColour(unsigned int n)
{
    const uint32_t c = PlotColourValue(n);
    return TPoint3D((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}
