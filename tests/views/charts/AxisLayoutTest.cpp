#include "views/charts/AxisLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "views/RoundStep.h"

using namespace charts;

namespace {

// Every character 7 pixels wide, every text `height` pixels high.
TextMeasure FixedMeasure(int height = 14, int charWidth = 7)
{
    return [=](const std::string& s) { return TextSize{int(s.size()) * charWidth, height}; };
}

ChartView View(int w, int h, double scaleX, double scaleY, double posX, double posY)
{
    ChartView v;
    v.scrX = w;
    v.scrY = h;
    v.scaleX = scaleX;
    v.scaleY = scaleY;
    v.posX = posX;
    v.posY = posY;
    return v;
}

}  // namespace

TEST(AxisLayout, TickStepIsTheLargestPowerOfTenWithin128Pixels)
{
    struct Case {
        double scale;
        int dig;
        double step;
    } cases[] = {{10, 1, 10}, {35.6, 0, 1}, {1000, -1, 0.1}, {12.8, 1, 10}, {0.02, 3, 1000}};
    for (const Case& c : cases) {
        const TickStep t = TickStepFor(c.scale);
        EXPECT_EQ(t.dig, c.dig) << c.scale;
        EXPECT_NEAR(t.step, c.step, c.step * 1e-12) << c.scale;
    }
    EXPECT_EQ(AutoFormatX(1), "%.f");
    EXPECT_EQ(AutoFormatX(0), "%.2f");
    EXPECT_EQ(AutoFormatX(-5), "%.2f");
}

TEST(AxisLayout, VerticalAutomaticFormatFollowsTheDesiredRange)
{
    EXPECT_EQ(AutoFormatY(0, 0.0005), "%.1e");
    EXPECT_EQ(AutoFormatY(0, 5), "%.2f");
    EXPECT_EQ(AutoFormatY(-20, 10000), "%.1e");
    EXPECT_EQ(AutoFormatY(-9999, 0), "%.2f");
}

TEST(AxisLayout, OnlyFormatsOfOneNumberAreUsed)
{
    struct Case {
        const char* format;
        bool ok;
    } cases[] = {{"%.0f", true},   {"%1.1f", true}, {"%.f", true},  {"x = %+08.3e s", true},
                 {"%.0f%%", true}, {"%g", true},    {"%s", false},  {"%d", false},
                 {"%f %f", false}, {"abc", false},  {"%*f", false}, {"%", false},
                 {"%Lf", false},   {"", false},     {"%n", false}};
    for (const Case& c : cases) EXPECT_EQ(IsNumberFormat(c.format), c.ok) << c.format;
    // An unusable format falls back to the automatic one.
    EXPECT_EQ(LabelX(kLabelNumber, "%s", 0, 1.5, 10), "1.50");
    EXPECT_EQ(LabelX(kLabelNumber, "%.0f", 0, 4, 10), "4");
    EXPECT_EQ(LabelX(kLabelNumber, "", 2, 300, 1000), "300");
}

TEST(AxisLayout, TimeAndDateLabels)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        unsigned mode;
        double value, rightEdge;
        const char* text;
    } cases[] = {
        {kLabelHours, -3725, 0, "-1:02:05"},      {kLabelHours, 0, 0, "00:00:00"},
        {kLabelHours, 3661.9, 0, "01:01:01"},     {kLabelTime, 75.5, 100, "01:15.500"},
        {kLabelTime, 75.5, 120, "00:01:15"},      {kLabelDate, 0, 0, "1970-01-01"},
        {kLabelDate, 951782400, 0, "2000-02-29"}, {kLabelDateTime, 86399.7, 0, "1970-01-01T23:59:59"},
        {kLabelDate, std::nan(""), 0, ""},        {7, 12, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelX(c.mode, "", 0, c.value, c.rightEdge), c.text) << c.value;
}

TEST(AxisLayout, HorizontalLabelsAreThinnedToTheirWidth)
{
    // Ticks 35.6 pixels apart, labels "0.00" .. 28 pixels wide and 64 pixels between them: the
    // round label step 5 (178 pixels), ticks at every unit.
    ChartView v = View(400, 300, 35.6, 10, 0, 10);
    AxisSettings axis;
    axis.name = "x";
    axis.flags = kAxisNearMargin;
    const AxisDrawing d = LayoutScaleX(v, axis, FixedMeasure());
    ASSERT_EQ(d.marks.size(), 12u);  // 0 .. 11 within 400 pixels
    EXPECT_EQ(d.marks[1], (ChartLine{35, 40, 35, 44}));
    ASSERT_EQ(d.labels.size(), 3u);
    EXPECT_EQ(d.labels[0].text, "0.00");
    EXPECT_EQ(d.labels[1].text, "5.00");
    EXPECT_EQ(d.labels[2].text, "10.00");
    EXPECT_EQ(d.labels[1].x, 178 - 14);
    EXPECT_EQ(d.labels[1].y, 40 + 4);
    // Drawing into the margins puts the near-margin axis 40 pixels below the top.
    EXPECT_EQ(d.axis, (ChartLine{0, 40, 400, 40}));
}

TEST(AxisLayout, HorizontalNameByPlacement)
{
    ChartView v = View(400, 300, 10, 10, 0, 10);
    v.marginBottom = 40;
    v.marginLeft = 40;
    v.marginRight = 40;
    AxisSettings axis;
    axis.name = "Frequency";  // 63 x 17
    axis.flags = kAxisNearMargin;
    axis.drawOutsideMargins = false;
    // 40 is not more than 17 + 17 + 8: the name goes right-aligned above the axis line.
    AxisDrawing d = LayoutScaleX(v, axis, FixedMeasure(17));
    EXPECT_EQ(d.axis.y0, 260);
    EXPECT_EQ(d.name, (ChartText{"Frequency", 400 - 63 - 4, 260 - 4 - 17, 0}));
    // With room below, centred under the plot area (it was centred on half the area's width
    // from the window's edge, over the y axis line of a narrow chart).
    d = LayoutScaleX(v, axis, FixedMeasure(10));
    EXPECT_EQ(d.name, (ChartText{"Frequency", 40 + (320 - 63) / 2, 260 + 6 + 10, 0}));
    axis.flags = 3;
    d = LayoutScaleX(v, axis, FixedMeasure());
    EXPECT_FALSE(d.hasName);
    EXPECT_EQ(d.axis.y0, 0);
}

TEST(AxisLayout, GridLinesSpanThePlotArea)
{
    ChartView v = View(400, 300, 10, 10, 0, 30);
    v.marginTop = 50;
    v.marginBottom = 40;
    v.marginLeft = 40;
    v.marginRight = 40;
    AxisSettings axis;
    axis.flags = kAxisNearMargin;
    axis.ticks = false;
    axis.drawOutsideMargins = false;
    const AxisDrawing x = LayoutScaleX(v, axis, FixedMeasure());
    EXPECT_TRUE(x.grid);
    ASSERT_FALSE(x.marks.empty());
    EXPECT_EQ(x.marks[0], (ChartLine{100, 264, 100, 50}));
    const AxisDrawing y = LayoutScaleY(v, axis, FixedMeasure());
    ASSERT_FALSE(y.marks.empty());
    EXPECT_EQ(y.marks[0].x0, 36);
    EXPECT_EQ(y.marks[0].x1, 360);
}

namespace {

// Whether `step` is 1, 2 or 5 times a power of ten.

// Labels that read as numbers at one round step, each on a mark.
void ExpectEvenRoundLabels(const std::vector<ChartText>& labels, const std::string& what)
{
    ASSERT_GE(labels.size(), 3u) << what;
    const double step = std::stod(labels[1].text) - std::stod(labels[0].text);
    EXPECT_TRUE(IsRoundStep(std::fabs(step))) << what << ": step " << step;
    for (std::size_t k = 1; k < labels.size(); ++k)
        EXPECT_NEAR(std::stod(labels[k].text) - std::stod(labels[k - 1].text), step, std::fabs(step) * 1e-6)
            << what << ": " << labels[k - 1].text << " then " << labels[k].text;
}

}  // namespace

// Parameter charts as the desktop shows them (margins 40, 40, 56, 46, an 11-point font about
// 17 pixels high and "%1.1f"): at least three labels at one round step, none touching another,
// each on a tick. With one label every 32 pixels at a power-of-ten step the EDT chart read "1.0"
// alone, or 0.2, 0.4, 0.7, 0.9 ...; the centre time 10, 30, 50, 70, 100 ...
TEST(AxisLayout, VerticalLabelsAtRoundStepsWithoutTouching)
{
    struct Case {
        const char* what;
        int height;  // window pixels
        double ymin, ymax;
        int textH;
    } cases[] = {
        {"EDT, 4 pairs, 1024x600", 226, 0.2, 1.6, 17}, {"EDT, 9 pairs, 1024x600", 226, 0.1, 1.47, 17},
        {"centre time, 1024x600", 235, 10, 140, 17},   {"EDT, 9 pairs, 1366x768", 300, 0.2, 1.6, 17},
        {"EDT, 3 pairs", 330, 0.21, 1.53, 17},         {"centre time", 330, 8.5, 143, 17},
        {"C80 below and above 0", 226, -3.2, 4.1, 17}, {"T30 of nearly one value", 226, 0.98, 1.02, 17},
        {"smallest chart", 160, 0.2, 1.6, 17},         {"tall chart", 700, 0.2, 1.6, 17},
        {"large values", 300, 1200, 48000, 14},
    };
    for (const Case& c : cases) {
        ChartView v = View(300, c.height, 1, 1, 0, 0);
        v.marginTop = 40;
        v.marginRight = 40;
        v.marginBottom = 56;
        v.marginLeft = 46;
        v.Fit(0.5, 9.5, c.ymin, c.ymax);
        AxisSettings axis;
        axis.flags = kAxisNearMargin;
        axis.labelFormat = "%1.1f";
        axis.drawOutsideMargins = false;
        const AxisDrawing d = LayoutScaleY(v, axis, FixedMeasure(c.textH));
        ExpectEvenRoundLabels(d.labels, c.what);
        for (std::size_t k = 0; k < d.labels.size(); ++k) {
            const ChartText& t = d.labels[k];
            const int row = t.y + c.textH / 2;
            EXPECT_GE(row, v.marginTop) << c.what;
            EXPECT_LE(row, c.height - v.marginBottom) << c.what;
            // At the row of its value (the text rounds the value to its step).
            EXPECT_NEAR(row, (v.posY - std::stod(t.text)) * v.scaleY, 1.0 + v.scaleY * 0.05) << c.what;
            bool onMark = false;
            for (const ChartLine& m : d.marks) onMark = onMark || m.y0 == row;
            EXPECT_TRUE(onMark) << c.what << ": " << t.text;
            if (k > 0) {
                EXPECT_GE(d.labels[k - 1].y - t.y, c.textH + 2) << c.what << ": " << t.text;
            }
        }
    }
}

// Horizontal axes of their own numbers: a table of ranges and widths, labels of 7 pixels a
// character. The widest one that fits decides the step; none overlaps its neighbour.
TEST(AxisLayout, HorizontalLabelsAtRoundStepsWithoutTouching)
{
    struct Case {
        int width;
        double xmin, xmax;
        const char* format;
    } cases[] = {
        {400, 0, 11.2, ""},      {160, 0, 3, ""},         {300, -0.07, 0.31, "%.2f"}, {1000, 20, 20000, "%.0f"},
        {200, 0.5, 9.5, "%.0f"}, {200, 1e5, 9e5, "%.0f"}, {600, 0.01, 0.0102, ""},
    };
    for (const Case& c : cases) {
        ChartView v = View(c.width, 200, 1, 1, 0, 0);
        v.Fit(c.xmin, c.xmax, 0, 1);
        AxisSettings axis;
        axis.flags = kAxisNearMargin;
        axis.labelFormat = c.format;
        const AxisDrawing d = LayoutScaleX(v, axis, FixedMeasure());
        const std::string what = std::to_string(c.width) + " px, " + std::to_string(c.xmin);
        ExpectEvenRoundLabels(d.labels, what);
        for (std::size_t k = 1; k < d.labels.size(); ++k) {
            const ChartText& a = d.labels[k - 1];
            EXPECT_GE(d.labels[k].x, a.x + 7 * static_cast<int>(a.text.size()) + 4) << what << ": " << a.text;
        }
    }
}

TEST(AxisLayout, VerticalTicksReachTheBottomOfThePlotArea)
{
    // Margins top 50, bottom 40: ticks in the lowest 50 pixels of the area are kept.
    ChartView v = View(400, 290, 10, 1, 0, 0);
    v.marginTop = 50;
    v.marginBottom = 40;
    v.marginLeft = 40;
    v.marginRight = 40;
    v.Fit(0, 10, 0.2, 1.2);  // 200 pixels per unit, step 0.1; 0.2 .. 1.2 on rows 250 .. 50
    AxisSettings axis;
    axis.flags = kAxisNearMargin;
    axis.drawOutsideMargins = false;
    const AxisDrawing d = LayoutScaleY(v, axis, FixedMeasure());
    ASSERT_FALSE(d.marks.empty());
    EXPECT_EQ(d.marks[0].y0, v.y2p(0.2));
    EXPECT_EQ(d.labels[0].text, "0.20");
}

TEST(AxisLayout, VerticalNameRotatedInTheLeftMargin)
{
    ChartView v = View(400, 290, 10, 10, 0, 29);
    v.marginTop = 50;
    v.marginBottom = 40;
    v.marginLeft = 60;
    v.marginRight = 40;
    AxisSettings axis;
    axis.name = "T_30 (s)";  // 56 x 10
    axis.flags = kAxisNearMargin;
    axis.labelFormat = "%1.1f";
    axis.drawOutsideMargins = false;
    const AxisDrawing d = LayoutScaleY(v, axis, FixedMeasure(10));
    // Widest label "20.0" is 28 wide: 60 > 28 + 10 + 8.
    // Centred beside the plot area, which starts 50 pixels down.
    EXPECT_EQ(d.name, (ChartText{"T_30 (s)", 60 - 6 - 28 - 10, 50 + (250 - 50 + 56) / 2, 90}));
}

TEST(AxisLayout, ExtremeZoomStillEndsWithFewTicks)
{
    ChartView v = View(400, 300, 1, 1, 0, 0);
    v.Fit(1e6, 1e6 + 10, -1, 1);
    for (int i = 0; i < 200; ++i) v.Zoom(1.5, 200, 150);
    AxisSettings axis;
    const AxisDrawing x = LayoutScaleX(v, axis, FixedMeasure());
    const AxisDrawing y = LayoutScaleY(v, axis, FixedMeasure());
    EXPECT_LE(x.marks.size(), 400u);
    EXPECT_LE(y.marks.size(), 400u);
    EXPECT_GT(x.marks.size(), 0u);
}

namespace {

std::vector<AxisTick> Bands()
{
    const char* const names[] = {"63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    std::vector<AxisTick> ticks;
    for (int b = 0; b < 9; ++b) ticks.push_back({b + 1.0, names[b]});
    return ticks;
}

std::vector<std::string> Texts(const AxisDrawing& d)
{
    std::vector<std::string> out;
    for (const ChartText& t : d.labels) out.push_back(t.text);
    return out;
}

}  // namespace

// Ticks of its own (band frequencies at the band numbers): marks and labels only at those
// values, whatever the zoom, so that no label repeats or shows a band number; labels that
// would run into each other are left out, never drawn on top of each other.
TEST(AxisLayout, OwnTicksStayAtTheirValuesAtEveryZoom)
{
    AxisSettings axis;
    axis.name = "Frequency (Hz)";
    axis.flags = kAxisNearMargin;
    axis.drawOutsideMargins = false;
    axis.labelFormat = "%.0f";
    axis.fixedTicks = Bands();
    struct Case {
        double xmin, xmax;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0.5, 9.5, {"63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"}},
        {1.8, 3.6, {"125", "250"}},  // zoomed in: once "2 2 3 3"
        {4.5, 5.5, {"1k"}},
        {9.6, 12, {}},
    };
    for (const Case& c : cases) {
        ChartView v = View(400, 300, 1, 1, 0, 0);
        v.marginLeft = v.marginRight = 40;
        v.marginTop = 20;
        v.marginBottom = 50;
        v.Fit(c.xmin, c.xmax, 0, 1);
        const AxisDrawing d = LayoutScaleX(v, axis, FixedMeasure(14, 7));
        EXPECT_EQ(Texts(d), c.labels) << c.xmin << ".." << c.xmax;
        EXPECT_EQ(d.marks.size(), c.labels.size()) << c.xmin << ".." << c.xmax;
        for (std::size_t k = 0; k < d.labels.size(); ++k) {
            // Centred under its band's mark.
            const int p = d.marks[k].x0;
            double band = 0;
            for (const AxisTick& t : axis.fixedTicks)
                if (t.label == c.labels[k]) band = t.value;
            EXPECT_EQ(p, v.x2p(band)) << c.labels[k];
            EXPECT_EQ(d.labels[k].x, p - 7 * static_cast<int>(c.labels[k].size()) / 2);
        }
        // With room below the labels the name is centred under them, clear of the plot.
        EXPECT_EQ(d.name.y, 250 + 6 + (c.labels.empty() ? 0 : 14));
    }

    // Narrower axes: every second, third ... label, evenly, never two touching.
    struct Narrow {
        int width;
        std::vector<std::string> labels;
    };
    const Narrow narrow[] = {{160, {"63", "250", "1k", "4k", "16k"}}, {90, {"63", "500", "4k"}}};
    for (const Narrow& n : narrow) {
        ChartView v = View(n.width, 100, 1, 1, 0, 0);
        v.Fit(0.5, 9.5, 0, 1);
        const AxisDrawing d = LayoutScaleX(v, axis, FixedMeasure(14, 7));
        EXPECT_EQ(d.marks.size(), 9u);
        EXPECT_EQ(Texts(d), n.labels) << n.width;
        for (std::size_t k = 1; k < d.labels.size(); ++k) {
            const ChartText& a = d.labels[k - 1];
            const ChartText& b = d.labels[k];
            EXPECT_GE(b.x, a.x + 7 * static_cast<int>(a.text.size()) + 4) << a.text << " " << b.text;
        }
    }
}

// A parameter chart's axes on a narrow and a wide chart: no tick label and no axis name is
// struck through by either axis line ("63" at the first band and "Frequency (Hz)", wider than
// a narrow plot, were crossed by the y axis line, which ran through the margins).
TEST(AxisLayout, LabelsAndNamesKeepClearOfTheAxisLines)
{
    struct Box {
        int x0, y0, x1, y1;  // inclusive pixels
    };
    auto crosses = [](const ChartLine& line, const Box& b) {
        const int x0 = std::min(line.x0, line.x1), x1 = std::max(line.x0, line.x1);
        const int y0 = std::min(line.y0, line.y1), y1 = std::max(line.y0, line.y1);
        return x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1;
    };
    const TextMeasure measure = FixedMeasure(17, 7);
    auto box = [&](const ChartText& t) {
        const TextSize s = measure(t.text);
        // Reading upward from (x, y) when turned by 90 degrees.
        return t.angle == 90 ? Box{t.x, t.y - s.width, t.x + s.height - 1, t.y - 1}
                             : Box{t.x, t.y, t.x + s.width - 1, t.y + s.height - 1};
    };
    const char* const bands[] = {"63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    AxisSettings x;
    x.name = "Frequency (Hz)";
    x.flags = kAxisNearMargin;
    x.drawOutsideMargins = false;
    x.labelFormat = "%.0f";
    for (int b = 0; b < 9; ++b) x.fixedTicks.push_back({b + 1.0, bands[b]});
    AxisSettings y;
    y.name = "T_30 (s)";
    y.flags = kAxisNearMargin;
    y.drawOutsideMargins = false;
    y.labelFormat = "%1.1f";
    const struct {
        int width, height, left;
    } charts[] = {{154, 200, 46}, {154, 200, 80}, {400, 300, 46}};
    for (const auto& c : charts) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", left " + std::to_string(c.left));
        ChartView v = View(c.width, c.height, 1, 1, 0, 0);
        v.marginTop = 25;
        v.marginRight = 14;
        v.marginBottom = 46;
        v.marginLeft = c.left;
        v.Fit(0.5, 9.5, 0.47, 2.87);
        const AxisDrawing dx = LayoutScaleX(v, x, measure);
        const AxisDrawing dy = LayoutScaleY(v, y, measure);
        ASSERT_GE(dx.labels.size(), 3u);
        ASSERT_GE(dy.labels.size(), 3u);
        std::vector<ChartText> texts = dx.labels;
        texts.insert(texts.end(), dy.labels.begin(), dy.labels.end());
        texts.push_back(dx.name);
        texts.push_back(dy.name);
        for (const ChartText& t : texts) {
            EXPECT_FALSE(crosses(dx.axis, box(t))) << "\"" << t.text << "\" struck by the x axis line";
            EXPECT_FALSE(crosses(dy.axis, box(t))) << "\"" << t.text << "\" struck by the y axis line";
        }
        // The two lines still meet at the plot area's corner.
        EXPECT_EQ(dx.axis.x0, dy.axis.x0);
        EXPECT_EQ(std::max(dy.axis.y0, dy.axis.y1), dx.axis.y0);
    }
}
