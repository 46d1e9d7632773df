#include "desktop/PlotColours.h"

namespace {
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}
}  // namespace

// Twelve picked by hand (blue, green, red, black, pink, teal, wine, brown, sky blue, olive, slate,
// orange), then each next colour the one farthest (CIEDE2000) from all before it among the sRGB
// colours on a grid of 8 that lie at least 35 from white with a lightness of 25 or more (no
// near-black twins), so that the first n are spread as well as the first n - 1 allow.
const uint32_t ColourValues[NumPlotColours] = {
    Rgb(0, 0, 255),     Rgb(0, 128, 0),     Rgb(255, 0, 0),     Rgb(0, 0, 0),       Rgb(255, 96, 224),
    Rgb(0, 160, 160),   Rgb(128, 32, 64),   Rgb(128, 96, 32),   Rgb(32, 128, 224),  Rgb(160, 160, 0),
    Rgb(64, 96, 96),    Rgb(224, 128, 0),   Rgb(136, 120, 128), Rgb(0, 216, 0),     Rgb(64, 64, 96),
    Rgb(136, 40, 0),    Rgb(240, 16, 104),  Rgb(184, 0, 176),   Rgb(56, 64, 24),    Rgb(144, 104, 255),
    Rgb(120, 136, 104), Rgb(88, 72, 64),    Rgb(40, 176, 120),  Rgb(168, 104, 80),  Rgb(0, 88, 136),
    Rgb(96, 16, 128),   Rgb(255, 112, 112), Rgb(0, 128, 96),    Rgb(128, 96, 152),  Rgb(192, 120, 152),
    Rgb(112, 120, 16),  Rgb(192, 32, 48),   Rgb(168, 136, 72),  Rgb(0, 128, 160),   Rgb(0, 80, 56),
    Rgb(120, 112, 96),  Rgb(80, 56, 8),     Rgb(152, 88, 104),  Rgb(104, 160, 56),  Rgb(0, 88, 255),
    Rgb(128, 136, 192), Rgb(96, 104, 120),  Rgb(255, 120, 64),  Rgb(32, 48, 144),   Rgb(80, 104, 64),
    Rgb(160, 80, 0),    Rgb(176, 128, 200), Rgb(216, 24, 255),  Rgb(112, 128, 128), Rgb(104, 64, 96),
    Rgb(0, 88, 0),      Rgb(192, 0, 112),   Rgb(96, 48, 40),    Rgb(120, 64, 192),  Rgb(48, 64, 72),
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
