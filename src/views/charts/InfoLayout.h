#pragma once
// Boxes of the info layers in window pixels: how they follow a resize of the window, how big
// the legend and the coordinate readout are and where their contents go.

#include <utility>
#include <vector>

#include "views/charts/ChartDrawing.h"

namespace charts {

struct InfoBox {
    int x = 0, y = 0, width = 1, height = 1;
    bool operator==(const InfoBox&) const = default;
};

// The window (scrX, scrY) in which the box is painted now; (winX, winY) is the size of its
// last paint, 1 for none yet. Moves the corner in proportion to the change (a zero size
// counts as 1) and records the size. True when the corner may have moved.
bool KeepPlaceOnResize(InfoBox& box, int& winX, int& winY, int scrX, int scrY);

struct LegendDrawing {
    int width = 20;
    // No entry with any text height: the box is neither drawn nor given a height.
    bool drawn = false;
    int height = 0;
    // Per entry: the sample line and the name's corner.
    std::vector<ChartLine> samples;
    std::vector<ChartText> names;
};

// The legend at corner (x, y) for entries whose names measure `entries`; names are left empty.
// One column; with `maxHeight` (pixels, 0: none), as many columns side by side, filled top to
// bottom, as keep it no higher than that, but no more than keep it within `maxWidth` (0: none):
// a legend that cannot meet both keeps to the width and grows taller.
LegendDrawing LayoutLegend(int x, int y, const std::vector<TextSize>& entries, int maxHeight = 0, int maxWidth = 0);

// A chart that keeps its legend off its curves: the legend at most this share of the plot
// area's height where the width allows, and the y range grown for it by at most what leaves
// this share of the area free at the top (the range grows by two thirds at the most).
constexpr double LegendShare = 0.25;
constexpr double HeadroomShare = 0.4;

// A curve as the window draws it: its points in window pixels, joined by lines when
// `continuous`.
struct PixelCurve {
    std::vector<std::pair<int, int>> points;
    bool continuous = true;
};

struct LegendPlace {
    InfoBox box;
    // Curve pieces (lines, or points) the box covers there: 0 where no curve is.
    int covered = 0;
};

// Where a legend of width x height goes in the plot area so that it covers as little of the
// curves as it can: the top right corner (`inset` pixels in), else the other corners, else
// any place along the area's edges and inside it, whichever covers the least, the corners
// first on a tie. An area smaller than the legend gets it at its top left corner.
LegendPlace PlaceLegend(const PlotArea& area, int width, int height, const std::vector<PixelCurve>& curves,
                        int inset = 6);

// The top of a y range that leaves the top `height` pixels (plus `inset`) of a plot area
// `areaHeight` pixels high free of values up to `yMax`: a legend put there covers no curve.
// The range as it is when the area cannot hold the legend, or when the band would take more
// than `maxShare` of the area.
double HeadroomTop(double yMin, double yMax, int areaHeight, int height, int inset = 6, double maxShare = 1.0);

// The readout's box grows to hold a text of this size (never shrinks).
void GrowToText(InfoBox& box, TextSize text);

}  // namespace charts
