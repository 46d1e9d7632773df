/*
 * Pure pixel arithmetic for the main window's split and for fitting scrolled dialogs to a screen
 * area.
 */
#include "desktop/MainLayout.h"

#include <algorithm>

int LeftNotebookWidth(int available, int pageNeeds, int smallest)
{
    if (available <= 0) return 0;
    const int half = available / 2;
    if (available < 2 * smallest) return half;
    // With 1000 pixels, least is 400 and half is 500: a page needing 300 gets 400, one needing 700
    // gets 500.
    const int least = static_cast<int>(available * 0.4f);
    return std::clamp(pageNeeds, least, half);
}

PixelSize FitScrolled(PixelSize content, PixelSize area, int scrollBar)
{
    PixelSize size = content;
    bool cutHeight = size.height > area.height;
    if (cutHeight) size.width += scrollBar;
    // A width still too wide adds a horizontal bar, which can cut the height too: content 500x300
    // in 400x310 with a 15-pixel bar gives height 315, then width 515, then 400x310.
    if (size.width > area.width) {
        size.height += scrollBar;
        if (!cutHeight && size.height > area.height) size.width += scrollBar;
    }
    return {std::min(size.width, area.width), std::min(size.height, area.height)};
}

int WidthToGiveUp(PixelSize content, PixelSize area, int scrollBar, int narrowable, int narrowest)
{
    const int width = content.width + (content.height > area.height ? scrollBar : 0);
    return std::clamp(width - area.width, 0, std::max(0, narrowable - narrowest));
}
