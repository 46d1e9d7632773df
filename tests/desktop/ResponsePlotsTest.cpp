/*
 * Tests ResponsePlots, which draws one curve per source, receiver and channel of a fixture room
 * into a Plot2DModel, switches that plot between time and spectrum views, and shows or hides
 * source/receiver pairs through grid cells. SetUp draws linear pressure curves, so each fixture
 * test starts from six valid, shown curves. ShowView and ToggleCell act only while the curves
 * still match the room and no run is active. Once the curves are stale they return false or
 * nothing until DrawCurves is called again. Colours follow the curve index and wrap after the
 * palette's last entry.
 */
#include "desktop/ResponsePlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "desktop/PlotColours.h"
#include "desktop/PlotResultsFixture.h"
#include "views/Plot2DModel.h"

namespace {

// Two sources; receivers of one and two channels: 2 x 3 curves.
class ResponsePlotsTest : public ::testing::Test {
protected:
    // Two sources and receivers of one and two channels give 2 × (1 + 2) = 6 curves and 2 × 2 = 4
    // source/receiver pairs.
    PlotResultsFixture fx{2, {1, 2}};
    Plot2DModel plot{400, 300};
    ResponsePlots plots;

    // Every fixture test can assume valid, all-shown linear pressure curves before it changes
    // anything.
    void SetUp() override { plots.DrawCurves(plot, *fx.room, VIEW_PRESSURE_LIN); }

    // Graph view states in curve-index order, so a whole plot's visibility compares against one
    // vector.
    std::vector<bool> Shown() const
    {
        std::vector<bool> v;
        for (unsigned int i = 0; i < plot.getNumGraphs(); ++i) v.push_back(plot.Graph(i).GetViewState());
        return v;
    }
    // Starting at -INFINITY keeps the true maximum of a curve whose values are all negative dB
    // levels; an empty graph yields -INFINITY.
    double MaxY(unsigned int i) const
    {
        double m = -INFINITY;
        const TGraph& g = plot.Graph(i);
        for (unsigned int n = 0; n < g.GetLength(); ++n) m = std::max(m, g.Points()[n].y);
        return m;
    }
};

TEST(ResponseCurveLayoutTest, SourcesOutermostThenReceiversThenChannels)
{
    // Indices run with the channel fastest: (0,0,0) is 0, (0,1,0) and (0,1,1) are 1 and 2, then
    // source 1 repeats from 3. So FirstCurve(1, 1) is 3 + 1 = 4.
    const ResponseCurveLayout layout(2, {1, 2});
    EXPECT_EQ(layout.NumCurves(), 6u);
    EXPECT_EQ(layout.NumPairs(), 4u);
    const unsigned int expected[][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    const auto curves = layout.Curves();
    ASSERT_EQ(curves.size(), 6u);
    for (unsigned int i = 0; i < 6; ++i) {
        EXPECT_EQ(curves[i].source, expected[i][0]);
        EXPECT_EQ(curves[i].receiver, expected[i][1]);
        EXPECT_EQ(curves[i].channel, expected[i][2]);
        // CurveIndex must invert the order that Curves lists, for every curve.
        EXPECT_EQ(layout.CurveIndex(curves[i].source, curves[i].receiver, curves[i].channel), i);
    }
    EXPECT_EQ(layout.FirstCurve(1, 1), 4u);
    // A source or receiver past the room's count is no pair in either position.
    EXPECT_FALSE(layout.HasPair(2, 0));
    EXPECT_FALSE(layout.HasPair(0, 2));
}

TEST_F(ResponsePlotsTest, DrawsOneLinearCurvePerSourceReceiverAndChannelInItsColour)
{
    ASSERT_EQ(plot.getNumGraphs(), 6u);
    EXPECT_EQ(plots.Layout().NumPairs(), 4u);
    EXPECT_TRUE(plots.Valid());
    unsigned int i = 0;
    for (const ResponseCurveLayout::Curve& c : plots.Layout().Curves()) {
        const TGraph& g = plot.Graph(i);
        // X is the sample time at 44100 Hz: 2205 samples cover 0.05 s, and sample 441 lies at 441
        // / 44100 = 0.01 s.
        ASSERT_EQ(g.GetLength(), 2205u) << i;
        // The first sample equals the fixture's identity value, which ties each curve to its own
        // source, receiver and channel.
        EXPECT_FLOAT_EQ(g.Points()[0].y, PlotResultsFixture::Identity(c.source, c.receiver, c.channel)) << i;
        EXPECT_NEAR(g.Points()[441].x, 0.01, 1e-7);
        // Colour is chosen by curve index, not by pair.
        const TPoint3D colour = plot.GetGraphColor(static_cast<int>(i));
        const TPoint3D expected = PlotColour(i);
        EXPECT_FLOAT_EQ(colour.x, expected.x);
        EXPECT_FLOAT_EQ(colour.y, expected.y);
        EXPECT_FLOAT_EQ(colour.z, expected.z);
        ++i;
    }
}

TEST_F(ResponsePlotsTest, GridCellOfSecondSourceAndReceiverTogglesCurvesFourAndFive)
{
    // Drawn curves are shown, and the cells say so; every click flips the pair and its cell.
    for (unsigned int S = 0; S < 2; ++S)
        for (unsigned int R = 0; R < 2; ++R) EXPECT_TRUE(plots.PairShown(plot, *fx.room, S, R)) << S << R;
    // Each click on cell (1, 1) flips the pair: hidden with text "0", shown with "1", then hidden
    // again.
    const struct {
        const char* after;
        bool shown;
    } steps[] = {{"0", false}, {"1", true}, {"0", false}};
    for (const auto& s : steps) {
        const auto text = plots.ToggleCell(plot, *fx.room, 1, 1);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, s.after);
        EXPECT_EQ(plots.PairShown(plot, *fx.room, 1, 1), s.shown);
        // Pair (1, 1) owns curves 4 and 5, its two channels; the other four curves must keep their
        // state.
        EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true, s.shown, s.shown}));
    }
    // A one-channel pair hides its one curve; the other pairs keep their state.
    EXPECT_EQ(plots.ToggleCell(plot, *fx.room, 0, 0), "0");
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true, true, false, false}));
    EXPECT_TRUE(plots.PairShown(plot, *fx.room, 1, 0));
    // Cells outside the room return no text and change no curve, and such a pair reads as not
    // shown.
    EXPECT_FALSE(plots.ToggleCell(plot, *fx.room, 2, 0).has_value());
    EXPECT_FALSE(plots.ToggleCell(plot, *fx.room, 0, 2).has_value());
    EXPECT_FALSE(plots.PairShown(plot, *fx.room, 2, 0));
    // New curves are all shown again.
    plots.DrawCurves(plot, *fx.room, VIEW_PRESSURE_LIN);
    EXPECT_TRUE(plots.PairShown(plot, *fx.room, 0, 0));
    EXPECT_TRUE(plots.PairShown(plot, *fx.room, 1, 1));
}

// New results are drawn in the view that is chosen, with that view's ranges, and the plot
// reports which view it shows.
TEST_F(ResponsePlotsTest, NewCurvesAreDrawnInTheChosenView)
{
    struct Case {
        int view;
        unsigned int length;
        AxisUnit unit;
    };
    // Time views keep the 2205 samples, while the spectrum view has 4096 points on a hertz axis.
    const Case cases[] = {{VIEW_PRESSURE_LIN, 2205, AxisUnit::Seconds},
                          {VIEW_PRESSURE_LOG, 2205, AxisUnit::Seconds},
                          {VIEW_DECAY, 2205, AxisUnit::Seconds},
                          {VIEW_DECAY_NORMALIZED, 2205, AxisUnit::Seconds},
                          {VIEW_SPECTRUM, 4096, AxisUnit::Hertz}};
    for (const Case& c : cases) {
        plots.DrawCurves(plot, *fx.room, c.view);
        EXPECT_EQ(plots.ShownView(), c.view);
        ASSERT_EQ(plot.getNumGraphs(), 6u);
        EXPECT_EQ(plot.Graph(5).GetLength(), c.length) << c.view;
        // The same points as choosing the view afterwards.
        const std::vector<TPoint3D> drawn(plot.Graph(5).Points(), plot.Graph(5).Points() + plot.Graph(5).GetLength());
        const TPoint3D yRange = plot.GetYRange();
        // Drawing straight into a view must give the same points and y range as switching to that
        // view afterwards.
        ASSERT_TRUE(plots.ShowView(plot, *fx.room, c.view, false));
        // A stride of 97 checks a spread of points without comparing all of them.
        for (unsigned int n = 0; n < c.length; n += 97)
            EXPECT_EQ(drawn[n], plot.Graph(5).Points()[n]) << c.view << " " << n;
        EXPECT_FLOAT_EQ(plot.GetYRange().x, yRange.x) << c.view;
        EXPECT_FLOAT_EQ(plot.GetYRange().y, yRange.y) << c.view;
        if (c.unit == AxisUnit::Hertz) {
            EXPECT_GT(plot.GetXRange().y, 20000.0f);
        }
    }
    plots.DrawCurves(plot, *fx.room, VIEW_DECAY_NORMALIZED);
    EXPECT_FLOAT_EQ(plot.GetYRange().x, -100.0f);
    EXPECT_FLOAT_EQ(plot.GetYRange().y, 0.0f);
    // DrawCurves falls back to linear pressure for a view past the last one, whereas ShowView
    // refuses it.
    plots.DrawCurves(plot, *fx.room, NumResponseViews);  // out of range: linear pressure
    EXPECT_EQ(plots.ShownView(), VIEW_PRESSURE_LIN);
}

TEST_F(ResponsePlotsTest, TimeViewsGiveLevelAndDecayCurves)
{
    // Curve 5 is source 1, receiver 1, channel 1.
    const std::vector<float> p = fx.Response(1, 1, 1);

    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LOG, false));
    for (unsigned int n : {0u, 7u, 2204u})
        EXPECT_NEAR(plot.Graph(5).Points()[n].y, 10.0 * std::log10(std::fabs(p[n]) + 1e-7), 1e-4);

    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_DECAY, false));
    // Schroeder curve: total energy at the start, falling throughout.
    double energy = 0;
    // The energy is summed in double; the decay curve starts at 10·log10 of the whole response's
    // energy.
    for (float v : p) energy += static_cast<double>(v) * v;
    EXPECT_NEAR(plot.Graph(5).Points()[0].y, 10.0 * std::log10(energy), 1e-3);
    EXPECT_GT(plot.Graph(5).Points()[100].y, plot.Graph(5).Points()[1000].y);
    EXPECT_FLOAT_EQ(plot.GetYRange().x, -100.0f);
    // The y range runs from -100 dB up to the largest curve value, which in this fixture is curve
    // 5's.
    EXPECT_NEAR(plot.GetYRange().y, MaxY(5), 1e-3);  // the loudest curve's start

    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_DECAY_NORMALIZED, false));
    // Normalising puts each curve's start at 0 dB.
    for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(MaxY(i), 0.0, 1e-6) << i;
    EXPECT_FLOAT_EQ(plot.GetYRange().x, -100.0f);
    EXPECT_FLOAT_EQ(plot.GetYRange().y, 0.0f);

    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LIN, false));
    EXPECT_FLOAT_EQ(plot.Graph(5).Points()[3].y, p[3]);
    EXPECT_FALSE(plots.ShowView(plot, *fx.room, NumResponseViews, false));
}

TEST_F(ResponsePlotsTest, XRangeIsKeptWithinAUnitAndResetWhenTheUnitChanges)
{
    // Both views count seconds, so the user's zoom survives the switch.
    plot.SetXRange(0.01f, 0.02f);
    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_DECAY, false));
    EXPECT_FLOAT_EQ(plot.GetXRange().x, 0.01f);
    EXPECT_FLOAT_EQ(plot.GetXRange().y, 0.02f);

    // A change to hertz resets the range to 0 up to just below half the 44100 Hz rate.
    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_SPECTRUM, false));
    EXPECT_FLOAT_EQ(plot.GetXRange().x, 0.0f);
    EXPECT_GT(plot.GetXRange().y, 20000.0f);  // hertz, up to just below 22050
    EXPECT_LT(plot.GetXRange().y, 22050.0f);

    plot.SetXRange(1000.0f, 2000.0f);
    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_SPECTRUM, false));
    EXPECT_FLOAT_EQ(plot.GetXRange().x, 1000.0f);

    // Back in seconds the range resets to the whole response, up to the last sample at 2204 /
    // 44100 s.
    ASSERT_TRUE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LIN, false));
    EXPECT_FLOAT_EQ(plot.GetXRange().x, 0.0f);
    EXPECT_NEAR(plot.GetXRange().y, 2204 / 44100.0, 1e-6);
}

TEST_F(ResponsePlotsTest, StaleCurvesIgnoreViewsAndClicksUntilRedrawn)
{
    // Recorded so the test can show that refused calls never redraw.
    const float first = plot.Graph(0).Points()[0].y;
    // The last argument marks an active run, which refuses the view even on valid curves.
    EXPECT_FALSE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LOG, true));  // run active
    plots.Invalidate();
    EXPECT_FALSE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LOG, false));
    EXPECT_FALSE(plots.ToggleCell(plot, *fx.room, 0, 0).has_value());
    EXPECT_FLOAT_EQ(plot.Graph(0).Points()[0].y, first);

    plots.DrawCurves(plot, *fx.room, VIEW_PRESSURE_LIN);
    EXPECT_TRUE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LOG, false));

    // A receiver added behind the plots' back: the curves no longer match the room.
    fx.AddReceiver(1);
    EXPECT_FALSE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LIN, false));
    EXPECT_FALSE(plots.ToggleCell(plot, *fx.room, 0, 0).has_value());
    fx.FillResults();
    plots.DrawCurves(plot, *fx.room, VIEW_PRESSURE_LIN);
    // After the results are filled, 2 sources × (1 + 2 + 1) channels give 8 curves and 2 × 3 give
    // 6 pairs.
    EXPECT_EQ(plot.getNumGraphs(), 8u);
    EXPECT_EQ(plots.Layout().NumPairs(), 6u);
    EXPECT_TRUE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LIN, false));
}

TEST_F(ResponsePlotsTest, RoomWithoutResultsLeavesThePlotEmpty)
{
    // Without results nothing is drawn, yet the layout is still built from the room, and the
    // curves count as invalid.
    fx.room->ResultsCreated = false;
    plots.DrawCurves(plot, *fx.room, VIEW_PRESSURE_LIN);
    EXPECT_EQ(plot.getNumGraphs(), 0u);
    EXPECT_EQ(plots.Layout().NumPairs(), 4u);
    EXPECT_FALSE(plots.Valid());
    EXPECT_FALSE(plots.ShowView(plot, *fx.room, VIEW_PRESSURE_LOG, false));
}

TEST_F(ResponsePlotsTest, LinLogSwitchRedrawsAndNamesTheScaleLeft)
{
    bool linScale = true;
    // The call flips the flag and returns the name of the scale the user can switch back to.
    EXPECT_EQ(plots.SwitchLinLog(plot, *fx.room, linScale, false), "Linear Scale");
    EXPECT_FALSE(linScale);
    const float p0 = PlotResultsFixture::Identity(0, 0, 0);
    // Switching to log redraws the valid curves at once.
    EXPECT_NEAR(plot.Graph(0).Points()[0].y, 10.0 * std::log10(p0 + 1e-7), 1e-4);
    plots.DrawCurves(plot, *fx.room, linScale ? VIEW_PRESSURE_LIN : VIEW_PRESSURE_LOG);
    EXPECT_NEAR(plot.Graph(0).Points()[0].y, 10.0 * std::log10(p0 + 1e-7), 1e-4);
    plots.Invalidate();  // the scale still switches on stale curves, which stay as they are
    EXPECT_EQ(plots.SwitchLinLog(plot, *fx.room, linScale, false), "Log Scale");
    EXPECT_TRUE(linScale);
    // On stale curves only the flag changes; the points stay at the log value until DrawCurves
    // runs.
    EXPECT_NEAR(plot.Graph(0).Points()[0].y, 10.0 * std::log10(p0 + 1e-7), 1e-4);
    plots.DrawCurves(plot, *fx.room, linScale ? VIEW_PRESSURE_LIN : VIEW_PRESSURE_LOG);
    EXPECT_FLOAT_EQ(plot.Graph(0).Points()[0].y, p0);
}

// Curves 0 .. 54 each take a colour of their own; the 56th takes the first again.
TEST(PlotColoursTest, FiftySixthCurveTakesTheFirstColour)
{
    EXPECT_EQ(ColourValues[0], 0xFF0000u);  // blue: red in the lowest byte
    EXPECT_EQ(ColourValues[NumPlotColours - 1], 0x484030u);
    const TPoint3D green = PlotColour(1);
    // Colour 1 is green at half intensity.
    EXPECT_DOUBLE_EQ(green.y, 128 / 255.0);
    EXPECT_DOUBLE_EQ(green.x + green.z, 0.0);

    // Eight sources and seven one-channel receivers give 8 × 7 = 56 curves, one more than the
    // palette holds.
    PlotResultsFixture fx(8, {1, 1, 1, 1, 1, 1, 1}, 16);
    Plot2DModel plot(400, 300);
    ResponsePlots plots;
    plots.DrawCurves(plot, *fx.room, VIEW_PRESSURE_LIN);
    ASSERT_EQ(plot.getNumGraphs(), 56u);
    auto same = [&](int i, int j) {
        const TPoint3D a = plot.GetGraphColor(i), b = plot.GetGraphColor(j);
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    // The first 55 curves are pairwise distinct, and curve 55 wraps to colour 0.
    for (int i = 0; i < 55; ++i)
        for (int j = i + 1; j < 55; ++j) EXPECT_FALSE(same(i, j)) << "curves " << i << " and " << j;
    EXPECT_TRUE(same(55, 0));
}

}  // namespace

// The axes say what they count and in which unit: the time labels of these 0.05 s responses read
// in milliseconds, and the title says so; the spectrum counts hertz.
TEST_F(ResponsePlotsTest, AxisTitlesNameTheUnitTheLabelsReadIn)
{
    struct Case {
        int view;
        float xFrom, xTo;
        const char *x, *y;
    };
    const Case cases[] = {
        {VIEW_PRESSURE_LIN, 0.0f, 0.03f, "Time (ms)", "Pressure (Pa)"},
        {VIEW_PRESSURE_LOG, 0.0f, 0.03f, "Time (ms)", "Level (dB)"},
        {VIEW_DECAY, 0.0f, 0.03f, "Time (ms)", "Decay (dB)"},
        {VIEW_DECAY_NORMALIZED, 0.01f, 0.02f, "Time (ms)", "Decay (dB)"},
        {VIEW_SPECTRUM, 0.0f, 20000.0f, "Frequency (Hz)", "Level (dB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        ASSERT_TRUE(plots.ShowView(plot, *fx.room, c.view, false));
        // The range is set after the view, so the label check below uses the zoom chosen for each
        // case.
        plot.SetXRange(c.xFrom, c.xTo);
        EXPECT_EQ(plot.TitleX(), c.x);
        EXPECT_EQ(plot.TitleY(), c.y);
        // Every label of the axis reads in the title's unit: 0.3 s shows labels up to 300.
        if (c.xTo < 1.0f && c.view != VIEW_SPECTRUM) {
            double last = 0;
            for (const PlotLabel& l : plot.LabelsX()) last = std::max(last, std::atof(l.text.c_str()));
            EXPECT_GT(last, c.xTo);
        }
    }
    // Drawn anew, the curves keep their titles.
    plots.DrawCurves(plot, *fx.room, VIEW_DECAY);
    EXPECT_EQ(plot.TitleY(), "Decay (dB)");
}
