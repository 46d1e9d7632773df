#pragma once
// Axis labels at round steps (1, 2 or 5 times a power of ten), spaced so that neighbouring
// labels do not touch and, where the axis has the room, at least three are shown. Shared by
// the chart axes and the 2D plot; no GL or toolkit calls.

#include <functional>
#include <string>
#include <vector>

// The smallest round step at least `minStep` long (minStep > 0 and finite; else 0).
double RoundStepAtLeast(double minStep);
// The round step after `step` (2 after 1, 5 after 2, 10 after 5).
double NextRoundStep(double step);

// The multiples of `step` from lo to hi (a few ulps of tolerance at both ends), each computed as
// i × step; none for a step that is not finite and positive, at most 10000.
std::vector<double> MultiplesWithin(double lo, double hi, double step);

// Extent along the axis, in pixels, of the label of `value` when the labels step by `step`;
// negative when that label is not shown (outside the area it is drawn in).
using LabelExtent = std::function<double(double value, double step)>;

// The label step of an axis that shows lo..hi at `scale` pixels per unit: the smallest round
// step whose labels stand `gap` pixels apart, unless that shows fewer than three labels; then
// the largest smaller step whose labels still stand `minGap` pixels apart and that shows three
// (or, without one, the smallest step whose labels do not come closer than `minGap`).
// 0 when the range or the scale is not usable.
double LabelStepFor(double lo, double hi, double scale, double gap, double minGap, const LabelExtent& extent);

// Digits after the point that tell multiples of a round step apart: 0 for 1, 5, 10 ...,
// 1 for 0.1 .. 0.5, 2 for 0.01 .. 0.05.
int StepDecimals(double step);

// `format` (printf, one number) when it writes the multiples of `step` from lo to hi each
// differently from its neighbour and, where the text is a plain number, as the value itself;
// else "%.Nf" with N = StepDecimals(step).
std::string FormatForStep(const std::string& format, double lo, double hi, double step);
