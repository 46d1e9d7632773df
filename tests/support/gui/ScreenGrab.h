#pragma once
// What the X server shows on the screen, read back from the root window (as a screenshot is),
// through a connection of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScreenPixels {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows from the top
    uint32_t At(int screenX, int screenY) const
    {
        return rgb[static_cast<size_t>(screenY - y) * static_cast<size_t>(width) + static_cast<size_t>(screenX - x)];
    }
};

// The rectangle (screen pixels) as shown now; empty when it cannot be read.
ScreenPixels GrabScreen(int x, int y, int width, int height);
