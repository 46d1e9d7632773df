#pragma once
// How the main window shares its width between the editing notebook and the views, and how a
// dialog fits the screen, without wx.

// The editing notebook's width in a client area `available` pixels wide: what its Simulation
// page needs (`pageNeeds`), but at least 40 % and at most half of the width, so that the views
// keep at least half of it. Below 2 x `smallest` pixels both get half.
int LeftNotebookWidth(int available, int pageNeeds, int smallest = 250);

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size of a scrolled window whose content needs `content` pixels, on a screen area of
// `area` pixels: the content's size where it fits; cut to the area where it does not, widened
// (or heightened) by `scrollBar` pixels for the bar that the cut brings, as far as the area
// allows.
PixelSize FitScrolled(PixelSize content, PixelSize area, int scrollBar);

// How many pixels a part of a scrolled window's content that can narrow (`narrowable` pixels
// wide, down to `narrowest`) gives up so that the content (`content`) fits the width of the
// screen area `area` beside a vertical bar of `scrollBar` pixels where the height is cut: 0 when
// it fits, at most narrowable - narrowest.
int WidthToGiveUp(PixelSize content, PixelSize area, int scrollBar, int narrowable, int narrowest);
