#pragma once
// Puts a parameter chart's curves into its chart window: the window holds its x and y axis
// layers first; everything after them (earlier curves, the legend) is replaced.

#include "desktop/ParameterCurves.h"

class mpWindow;

// One continuous curve per pair, pen width 2 in the pair's colour, not drawn outside the
// margins; the curves do not write their names (they would lie on top of each other): with
// `legend` and curves, a hidden legend follows them (the page's own legend, PairLegend, names the
// pairs outside the charts). The x axis is ticked at the bands and labelled with their
// frequencies, the y axis "%1.1f"; then the chart is fitted to x 0.5 .. 9.5 and the curves' y
// range (FitParameterChart). A chart without curves is the empty chart: band ticks, y 0 .. 1,
// no legend.
void FillParameterChart(mpWindow& chart, const ParameterChart& data, bool legend);

// Fits the chart to x 0.5 .. 9.5 and y ymin .. ymax, with some room above and below when it
// holds curves (PaddedYRange; called again when the chart is resized).
void FitParameterChart(mpWindow& chart, double ymin, double ymax);
