#include "views/charts/InfoLayout.h"

#include <gtest/gtest.h>

using namespace charts;

TEST(InfoLayout, LegendWidthFollowsTheWidestName)
{
    struct Case {
        std::vector<TextSize> entries;
        int width;
    } cases[] = {{{}, 20}, {{{100, 14}}, 125}, {{{100, 14}, {104, 14}}, 125}, {{{100, 14}, {105, 14}}, 130}};
    for (const Case& c : cases) EXPECT_EQ(LayoutLegend(0, 0, c.entries).width, c.width);
    EXPECT_FALSE(LayoutLegend(0, 0, {}).drawn);
    EXPECT_FALSE(LayoutLegend(0, 0, {{50, 0}}).drawn);
}

TEST(InfoLayout, LegendEntriesStackByTheirTextHeight)
{
    const LegendDrawing d = LayoutLegend(200, 20, {{30, 14}, {40, 14}, {35, 14}});
    ASSERT_TRUE(d.drawn);
    EXPECT_EQ(d.height, 52);
    ASSERT_EQ(d.samples.size(), 3u);
    EXPECT_EQ(d.samples[0], (ChartLine{205, 32, 215, 32}));
    EXPECT_EQ(d.samples[1].y0, 20 + 26);
    EXPECT_EQ(d.samples[2].y0, 20 + 40);
    EXPECT_EQ(d.names[2].x, 220);
    EXPECT_EQ(d.names[2].y, 20 + 5 + 28);
}

TEST(InfoLayout, BoxFollowsResizesInProportion)
{
    InfoBox box{150, 60, 40, 40};
    int winX = 1, winY = 1;
    EXPECT_TRUE(KeepPlaceOnResize(box, winX, winY, 400, 300));
    EXPECT_EQ(box, (InfoBox{150, 60, 40, 40}));  // the first paint only records the size
    EXPECT_FALSE(KeepPlaceOnResize(box, winX, winY, 400, 300));
    KeepPlaceOnResize(box, winX, winY, 800, 300);
    EXPECT_EQ(box, (InfoBox{300, 60, 40, 40}));
    // A window of no size counts as 1 pixel and divides nothing by zero later.
    KeepPlaceOnResize(box, winX, winY, 0, 0);
    EXPECT_EQ(box, (InfoBox{0, 0, 40, 40}));
    EXPECT_EQ(winX, 1);
    KeepPlaceOnResize(box, winX, winY, 500, 200);
    EXPECT_EQ(box.x, 0);
}

TEST(InfoLayout, ReadoutBoxOnlyGrows)
{
    InfoBox box{0, 0, 10, 10};
    GrowToText(box, {60, 28});
    EXPECT_EQ(box, (InfoBox{0, 0, 70, 38}));
    GrowToText(box, {20, 10});
    EXPECT_EQ(box, (InfoBox{0, 0, 70, 38}));
}

// A plot area of 300 x 200 pixels at (40, 40) and a legend of 80 x 60: it goes where it covers
// no curve, the top right corner first; where every place covers one, the least covered.
TEST(InfoLayout, LegendGoesWhereNoCurveIs)
{
    const PlotArea area{40, 340, 40, 240};
    auto line = [](std::vector<std::pair<int, int>> points) { return PixelCurve{std::move(points), true}; };
    struct Case {
        const char* what;
        std::vector<PixelCurve> curves;
        InfoBox box;
        int covered;
    };
    const Case cases[] = {
        {"no curve", {}, {254, 46, 80, 60}, 0},
        {"a curve along the bottom", {line({{40, 230}, {340, 230}})}, {254, 46, 80, 60}, 0},
        // A peak under the top right corner (the T30 curves at 500 Hz - 1 kHz): the top left.
        {"a peak at the right", {line({{40, 230}, {300, 50}, {340, 230}})}, {46, 46, 80, 60}, 0},
        {"peaks at both top corners", {line({{40, 50}, {190, 230}, {340, 50}})}, {254, 174, 80, 60}, 0},
        // A line across the middle and points above: a place between them.
        {"a band through the middle", {line({{40, 140}, {340, 140}})}, {254, 46, 80, 60}, 0},
        {"points only", {PixelCurve{{{300, 60}, {60, 60}}, false}}, {254, 174, 80, 60}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LegendPlace place = PlaceLegend(area, 80, 60, c.curves);
        EXPECT_EQ(place.box, c.box);
        EXPECT_EQ(place.covered, c.covered);
    }

    // Lines through every place: the one covering the fewest.
    std::vector<PixelCurve> all;
    for (int y = 45; y <= 240; y += 20) all.push_back(line({{40, y}, {340, y}}));
    all.push_back(line({{40, 50}, {40, 50}}));
    const LegendPlace crowded = PlaceLegend(area, 80, 60, all);
    EXPECT_GT(crowded.covered, 0);
    for (int x = 46; x <= 254; x += 20)
        for (int y = 46; y <= 174; y += 15) {
            const LegendPlace here = PlaceLegend({x, x + 80 + 12, y, y + 60 + 12}, 80, 60, all);
            EXPECT_LE(crowded.covered, here.covered) << x << " " << y;
        }

    // An area smaller than the legend: its top left corner.
    EXPECT_EQ(PlaceLegend({0, 50, 0, 40}, 80, 60, {}).box, (InfoBox{0, 0, 80, 60}));
}

// The y range grown at the top leaves the legend's band (and its insets) above the largest
// value; an area too small for it keeps the range.
TEST(InfoLayout, HeadroomKeepsTheLegendsBandFree)
{
    struct Case {
        double lo, hi;
        int area, height;
    };
    const Case cases[] = {{0.0, 2.5, 200, 60}, {-5.0, 20.0, 150, 40}, {10.0, 80.0, 300, 100}};
    for (const Case& c : cases) {
        const double top = HeadroomTop(c.lo, c.hi, c.area, c.height);
        // Pixels from the area's top to the largest value.
        const double free = (top - c.hi) / (top - c.lo) * c.area;
        EXPECT_NEAR(free, c.height + 12, 1e-9) << c.lo << " " << c.hi;
    }
    EXPECT_EQ(HeadroomTop(0.0, 2.0, 50, 60), 2.0);
}

// A legend bounded in height goes into columns, each as wide as its widest name needs, and
// stays within the bound; without a bound, or when one column fits, it is the one column.
TEST(InfoLayout, ABoundedLegendGoesIntoColumns)
{
    const std::vector<TextSize> six = {{50, 15}, {50, 15}, {60, 15}, {50, 15}, {50, 15}, {70, 15}};
    EXPECT_EQ(LayoutLegend(0, 0, six, 0).height, 100);  // 5 + 6 x 15 + 5
    EXPECT_EQ(LayoutLegend(0, 0, six, 100).width, 95);  // fits: one column

    struct Case {
        int maxHeight;
        int columns;  // of 6 entries
    } cases[] = {{60, 2}, {40, 3}, {25, 6}, {5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxHeight);
        const LegendDrawing d = LayoutLegend(10, 20, six, c.maxHeight);
        ASSERT_TRUE(d.drawn);
        ASSERT_EQ(d.samples.size(), 6u);
        const int rows = (6 + c.columns - 1) / c.columns;
        EXPECT_EQ(d.height, 10 + 15 * rows);
        if (rows > 1) {
            EXPECT_LE(d.height, c.maxHeight);
        }
        // Columns left to right, entries top to bottom; no two entries share a place.
        for (std::size_t k = 0; k < 6; ++k) {
            const std::size_t column = k / static_cast<std::size_t>(rows), row = k % static_cast<std::size_t>(rows);
            EXPECT_EQ(d.names[k].y, 20 + 5 + 15 * static_cast<int>(row)) << k;
            if (row > 0) {
                EXPECT_EQ(d.names[k].x, d.names[k - 1].x) << k;
            } else if (column > 0) {
                EXPECT_GE(d.names[k].x, d.names[k - 1].x + 50 + 5) << "clear of the name before it " << k;
            }
            EXPECT_LE(d.names[k].x + 50, 10 + d.width) << k;
        }
    }
    // Column widths each from their own names: {50, 50, 60} and {50, 50, 70}.
    EXPECT_EQ(LayoutLegend(0, 0, six, 60).width, 85 + 95);
    EXPECT_FALSE(LayoutLegend(0, 0, {}, 40).drawn);
}

// A legend as tall as a chart's parameter legend at 1024 x 600 (four pairs in a plot area of
// about 160 x 200 pixels) once made the range twice the data's; bounded, it goes into as many
// columns as the width holds and grows the range by two thirds at most.
TEST(InfoLayout, TheLegendTakesASmallShareOfTheChart)
{
    const std::vector<TextSize> pairs(4, TextSize{52, 17});
    struct Case {
        int width, height;  // of the plot area
        int columns;
    } cases[] = {{300, 250, 2}, {200, 160, 2}, {500, 100, 4}, {100, 160, 1}, {300, 400, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const int maxHeight = static_cast<int>(LegendShare * c.height);
        const LegendDrawing legend = LayoutLegend(0, 0, pairs, maxHeight, c.width);
        ASSERT_TRUE(legend.drawn);
        EXPECT_EQ(legend.width, 77 * c.columns);
        EXPECT_LE(legend.width, c.width);
        if (legend.width * 2 <= c.width) {
            EXPECT_LE(legend.height, std::max(maxHeight, 10 + 17)) << "a column more would fit";
        }
        const double top = HeadroomTop(0.0, 3.3, c.height, legend.height, 6, HeadroomShare);
        EXPECT_LE(top, 3.3 / (1 - HeadroomShare) + 1e-9);
        EXPECT_GE(top, 3.3);
    }
    // Unbounded, the same legend in a small chart asked for nearly twice the range.
    EXPECT_GT(HeadroomTop(0.0, 3.3, 160, LayoutLegend(0, 0, pairs).height), 3.3 * 1.8);
    // A band over the share leaves the range as it is.
    EXPECT_EQ(HeadroomTop(0.0, 3.3, 160, 60, 6, HeadroomShare), 3.3);
}
