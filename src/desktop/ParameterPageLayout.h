#pragma once
// Where the "Acoustic Parameters" page puts its four charts and the one legend of their pairs
// (the four charts give a pair the same colour): the legend beside the charts or below them,
// whichever leaves the charts' plot areas more room (the room their labels need first, then
// their smaller side, then their area), and never over a chart. Where no whole legend leaves
// the plots the room for their labels, the legend is cut to what does and scrolls.

#include <vector>

#include "views/charts/ChartDrawing.h"
#include "views/charts/InfoLayout.h"

struct PageBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PageBox&) const = default;
    bool Intersects(const PageBox& other) const;
};

// A chart's margins around its plot area (pixels).
struct ChartMargins {
    int top = 0, right = 0, bottom = 0, left = 0;
};

struct ParameterPage {
    // The charts in a 2 x 2 grid: T30, EDT above, C80, centre time below.
    PageBox charts[4];
    // The legend's box on the page. Without entries it has no size and the charts take the page.
    PageBox legend;
    // The entries' sample lines and names, in the legend's own pixels; taller than the box when
    // `scrolled` (the box then holds a vertical scroll bar at its right).
    charts::LegendDrawing entries;
    bool scrolled = false;
};

// Gap (pixels) between the legend and the charts.
constexpr int LegendGap = 4;

// What a plot area needs to be read: the height that holds three y labels `labelHeight`
// pixels high whatever the range (labels stand a pixel more than their height apart, at a
// round step that may be 2.5 times the least such step, and three steps must fit), and the
// width that puts the nine bands 10 pixels apart.
int ThreeLabelsHeight(int labelHeight);
constexpr int NineBandsWidth = 90;

// A page of width x height for the pairs whose names measure `names`, in legend order;
// `scrollBar` the width of a vertical scroll bar, `labelHeight` the height of the charts' y
// labels.
ParameterPage LayoutParameterPage(int width, int height, const std::vector<charts::TextSize>& names,
                                  const ChartMargins& margins, int scrollBar = 16, int labelHeight = 17);

// The plot area of a chart placed at `chart`.
PageBox PlotAreaOf(const PageBox& chart, const ChartMargins& margins);
