// The charts of a lecture room's nine pairs on a laptop screen (1366 x 768) and a small one
// (1024 x 600) under a window manager: every parameter chart and the response plot carry at
// least three labels on each axis, at one round step, none running into another. Each size runs
// in a child program with an X server of that size (support/gui/ScaledRun.h).

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/notebook.h>

#include "desktop/DesktopProjectSupport.h"
#include "desktop/FrameOnScreen.h"
#include "desktop/PairLegend.h"
#include "desktop/PlotResultsFixture.h"
#include "desktop/SorviwxFrame.h"
#include "support/gui/GuiTest.h"
#include "support/gui/ScaledRun.h"
#include "views/GL_Plot2D.h"
#include "views/GL_Window.h"
#include "views/RoundStep.h"
#include "views/charts/ChartDc.h"
#include "views/charts/mpScaleX.h"
#include "views/charts/mpScaleY.h"
#include "views/charts/mpWindow.h"

using namespace desktoptest;

namespace {

// Three sources, three receivers, responses of 1.5 s; per band b (0 .. 8) and pair i (0 .. 8)
// parameters spread as in the lecture room: EDT 0.2 .. 1.6 s, T30 0.5 .. 1.8 s, C80 -2 .. 6 dB,
// centre time 10 .. 140 ms.
class LectureRoomResults : public PlotResultsFixture {
public:
    LectureRoomResults() : PlotResultsFixture(3, {1, 1, 1}, 66150)
    {
        for (unsigned int R = 0; R < 3; ++R)
            for (unsigned int S = 0; S < 3; ++S) {
                const double i = (3 * R + S) / 8.0;
                for (unsigned int b = 0; b < room->NumBands; ++b) {
                    TMonoParams& p = room->spcresult[R][S]->Param[b];
                    const double f = (b / 8.0 + i) / 2;
                    p.EDT = static_cast<float>(0.2 + 1.4 * f);
                    p.T30 = static_cast<float>(0.5 + 1.3 * f);
                    p.C80 = static_cast<float>(-2 + 8 * f);
                    p.CT = static_cast<float>(10 + 130 * (1 - f));
                }
            }
    }
};

double Number(const std::string& text)
{
    return std::stod(text);
}

class ChartScreen : public FrameOnScreen {
protected:
    void SetUp() override
    {
        FrameOnScreen::SetUp();
        if (NotStarted()) return;
        // The results become the window's room, as after a run.
        // The 3D view is handed the new room before the old one goes.
        TRoom* old = frame->sala;
        frame->sala = results_.room.release();
        frame->MyGLCanvas->SetRoom(frame->sala);
        delete old;
        frame->CreatePlotResults();
        PumpEvents();
    }

private:
    LectureRoomResults results_;  // its patterns outlive the frame's room
};

TEST_F(ChartScreen, ParameterChartsCarryThreeRoundLabelsPerAxis)
{
    ShowPage("Acoustic Parameters");
    for (int i = 0; i < 4; ++i) {
        mpWindow* chart = frame->param_plot[i];
        ASSERT_TRUE(WaitUntil([&] { return chart->IsShownOnScreen(); }));
    }
    PumpEvents();
    for (int i = 0; i < 4; ++i) {
        mpWindow* chart = frame->param_plot[i];
        const std::string what = frame->yaxis_param[i]->GetName().utf8_string();
        const wxSize size = chart->GetClientSize();
        ASSERT_GE(size.y, 100) << what;

        // The axes laid out as they paint, with the chart's font on its own device.
        wxClientDC dc(chart);
        dc.SetFont(frame->yaxis_param[i]->GetFont());
        const charts::AxisSettings yaxis = frame->yaxis_param[i]->Settings();
        const charts::AxisDrawing y = charts::LayoutScaleY(chart->GetView(), yaxis, charts::MeasureOn(dc));
        ASSERT_GE(y.labels.size(), 3u) << what << " at " << size.x << " x " << size.y;
        const double step = Number(y.labels[1].text) - Number(y.labels[0].text);
        EXPECT_TRUE(IsRoundStep(step)) << what << ": " << y.labels[0].text << ", " << y.labels[1].text;
        const int textH = dc.GetTextExtent("0.5").y;
        for (size_t k = 1; k < y.labels.size(); ++k) {
            EXPECT_NEAR(Number(y.labels[k].text) - Number(y.labels[k - 1].text), step, step * 1e-6) << what;
            EXPECT_GE(y.labels[k - 1].y - y.labels[k].y, textH) << what << ": " << y.labels[k].text;
        }

        dc.SetFont(frame->xaxis_param->GetFont());
        const charts::AxisSettings xaxis = frame->xaxis_param->Settings();
        const charts::AxisDrawing x = charts::LayoutScaleX(chart->GetView(), xaxis, charts::MeasureOn(dc));
        ASSERT_GE(x.labels.size(), 3u) << what;
        for (size_t k = 1; k < x.labels.size(); ++k)
            EXPECT_GT(x.labels[k].x, x.labels[k - 1].x + dc.GetTextExtent(x.labels[k - 1].text).x) << what;

        // Painted: ink at every y label, left of the axis.
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC memory(bitmap);
            memory.SetBackground(*wxWHITE_BRUSH);
            memory.Clear();
            chart->PlotLayers(memory);
        }
        const wxImage image = bitmap.ConvertToImage();
        for (const charts::ChartText& t : y.labels) {
            const wxSize extent = dc.GetTextExtent(t.text);
            int ink = 0;
            for (int py = std::max(t.y, 0); py < std::min(t.y + extent.y, size.y); ++py)
                for (int px = std::max(t.x, 0); px < std::min(t.x + extent.x, size.x); ++px)
                    ink += image.GetRed(px, py) < 128;
            EXPECT_GT(ink, 5) << what << ": " << t.text;
        }
    }
}

TEST_F(ChartScreen, ResponsePlotLabelsDoNotRunTogether)
{
    ShowPage("Time/Freq. Responses");
    GL_Plot2D* canvas = frame->My2DPlot;
    ASSERT_TRUE(WaitUntil([&] { return canvas->IsShownOnScreen() && canvas->Model().HasSize(); }));
    canvas->Refresh(false);
    PumpEvents();
    const Plot2DModel& plot = canvas->Model();
    ASSERT_EQ(plot.getNumGraphs(), 9u);
    const PlotMapping m = plot.Mapping();
    ASSERT_GE(m.width, 300);

    const std::vector<PlotLabel> xs = plot.LabelsX();
    ASSERT_GE(xs.size(), 3u) << "plot " << m.width << " pixels wide";
    const double step = xs[1].at - xs[0].at;
    EXPECT_TRUE(IsRoundStep(step)) << xs[0].text << ", " << xs[1].text;
    for (size_t k = 1; k < xs.size(); ++k) {
        // In the font the canvas draws them with (bitmap widths).
        const double end = m.X(xs[k - 1].start) + plot.LabelWidth(xs[k - 1].text);
        EXPECT_GE(m.X(xs[k].start), end + 4) << xs[k - 1].text << " runs into " << xs[k].text;
        EXPECT_NEAR(xs[k].at - xs[k - 1].at, step, step * 1e-6);
    }
    EXPECT_GT(plot.LabelWidth("0.50"), 10);  // measured, not empty

    const std::vector<PlotLabel> ys = plot.LabelsY();
    ASSERT_GE(ys.size(), 3u);
    EXPECT_TRUE(IsRoundStep(ys[1].at - ys[0].at));
}

// Per band b and pair i of `pairs`, parameters spread as in the lecture room (see above).
void SpreadAsTheLectureRoom(TRoom& room, double (*at)(unsigned int b, double i))
{
    const unsigned int pairs = room.NumSources * room.NumReceivers;
    for (unsigned int R = 0; R < room.NumReceivers; ++R)
        for (unsigned int S = 0; S < room.NumSources; ++S) {
            const double i = pairs > 1 ? (R * room.NumSources + S) / double(pairs - 1) : 0.0;
            for (unsigned int b = 0; b < room.NumBands; ++b) {
                TMonoParams& p = room.spcresult[R][S]->Param[b];
                const double f = at(b, i);
                p.EDT = static_cast<float>(0.2 + 1.4 * f);
                p.T30 = static_cast<float>(0.5 + 1.3 * f);
                p.C80 = static_cast<float>(-2 + 8 * f);
                p.CT = static_cast<float>(10 + 130 * (1 - f));
            }
        }
}

// The window's parameter charts after a run whose results `results` holds.
class ResultsScreen : public FrameOnScreen {
protected:
    void ShowResults(std::unique_ptr<PlotResultsFixture> results)
    {
        results_ = std::move(results);
        TRoom* old = frame->sala;
        frame->sala = results_->room.release();
        frame->MyGLCanvas->SetRoom(frame->sala);  // handed the new room before the old one goes
        delete old;
        frame->CreatePlotResults();
        ShowPage("Acoustic Parameters");
        for (mpWindow* chart : frame->param_plot) ASSERT_TRUE(WaitUntil([&] { return chart->IsShownOnScreen(); }));
        PumpEvents();
    }
    void TearDown() override
    {
        FrameOnScreen::TearDown();
        results_.reset();
    }

    // The chart's layers painted on a white bitmap of its size.
    static wxImage Painted(mpWindow& chart)
    {
        const wxSize size = chart.GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC memory(bitmap);
            memory.SetBackground(*wxWHITE_BRUSH);
            memory.Clear();
            chart.PlotLayers(memory);
        }
        return bitmap.ConvertToImage();
    }

private:
    std::unique_ptr<PlotResultsFixture> results_;  // its patterns outlive the frame's room
};

// A text's box in window pixels: (x0, y0) to (x1, y1) inclusive.
struct TextBox {
    int x0, y0, x1, y1;
};
TextBox BoxOf(const charts::ChartText& t, wxDC& dc)
{
    const wxSize s = dc.GetTextExtent(wxString::FromUTF8(t.text));
    // Reading upward from (x, y) when turned by 90 degrees.
    if (t.angle == 90) return {t.x, t.y - s.x, t.x + s.y - 1, t.y - 1};
    return {t.x, t.y, t.x + s.x - 1, t.y + s.y - 1};
}
bool Crosses(const charts::ChartLine& line, const TextBox& b)
{
    return std::min(line.x0, line.x1) <= b.x1 && b.x0 <= std::max(line.x0, line.x1) &&
           std::min(line.y0, line.y1) <= b.y1 && b.y0 <= std::max(line.y0, line.y1);
}

using ManyPairsScreen = ResultsScreen;

// 55 pairs at 1024 x 600 left each plot about 45 pixels high: one y label on centre time, two
// on the others, and the y axis line struck through "63" and "Frequency (Hz)". Every chart
// keeps three y labels a text's height apart, each label and name clear of both axis lines,
// and every pair stays in the legend (scrolled where the page is short).
TEST_F(ManyPairsScreen, EveryChartKeepsThreeLabelsClearOfItsAxes)
{
    auto results = std::make_unique<PlotResultsFixture>(5, std::vector<int>(11, 1), 64);
    SpreadAsTheLectureRoom(*results->room, [](unsigned int b, double i) { return (b / 8.0 + i) / 2; });
    ShowResults(std::move(results));
    for (int i = 0; i < 4; ++i) {
        mpWindow* chart = frame->param_plot[i];
        const std::string what = frame->yaxis_param[i]->GetName().utf8_string() + " on " + StartedScreen();
        const charts::ChartView& view = chart->GetView();
        wxClientDC dc(chart);
        dc.SetFont(frame->yaxis_param[i]->GetFont());
        const charts::AxisDrawing y =
            charts::LayoutScaleY(view, frame->yaxis_param[i]->Settings(), charts::MeasureOn(dc));
        ASSERT_GE(y.labels.size(), 3u) << what << ", plot area " << view.PlotWidth() << " x " << view.PlotHeight();
        const int textH = dc.GetTextExtent("0.5").y;
        for (size_t k = 1; k < y.labels.size(); ++k)
            EXPECT_GE(y.labels[k - 1].y - y.labels[k].y, textH) << what << ": " << y.labels[k].text;
        std::vector<TextBox> boxes;
        for (const charts::ChartText& t : y.labels) boxes.push_back(BoxOf(t, dc));
        boxes.push_back(BoxOf(y.name, dc));
        dc.SetFont(frame->xaxis_param->GetFont());
        const charts::AxisDrawing x = charts::LayoutScaleX(view, frame->xaxis_param->Settings(), charts::MeasureOn(dc));
        ASSERT_GE(x.labels.size(), 3u) << what;
        for (const charts::ChartText& t : x.labels) boxes.push_back(BoxOf(t, dc));
        boxes.push_back(BoxOf(x.name, dc));
        for (const TextBox& b : boxes) {
            EXPECT_FALSE(Crosses(x.axis, b))
                << what << ": a text at (" << b.x0 << ", " << b.y0 << ") struck by the x axis";
            EXPECT_FALSE(Crosses(y.axis, b))
                << what << ": a text at (" << b.x0 << ", " << b.y0 << ") struck by the y axis";
        }
    }
    const PairLegend& legend = *frame->paramLegend;
    ASSERT_EQ(legend.Drawing().names.size(), 55u);
    EXPECT_GE(legend.GetVirtualSize().y, legend.Drawing().height) << "names out of the legend's reach";
}

using EdgePairScreen = ResultsScreen;

// One pair whose T30 is highest, 0.84 s, at 63 and 125 Hz: the segment between the two was
// drawn as a dash and a gap, clipped at the top of a range that ended exactly at the data.
// Painted at two chart heights (an odd and an even plot area), every column between the two
// bands has the pair's colour near the top.
TEST_F(EdgePairScreen, ACurveAtTheTopOfItsRangeIsDrawnWhole)
{
    auto results = std::make_unique<PlotResultsFixture>(1, std::vector<int>{1}, 64);
    const float t30[] = {0.84f, 0.84f, 0.8f, 0.78f, 0.75f, 0.7f, 0.66f, 0.6f, 0.55f};
    for (unsigned int b = 0; b < results->room->NumBands && b < 9; ++b)
        results->room->spcresult[0][0]->Param[b].T30 = t30[b];
    ShowResults(std::move(results));
    mpWindow& chart = *frame->param_plot[0];
    const wxSize start = chart.GetSize();
    for (int grow : {0, 1}) {
        chart.SetSize(start.x, start.y - 20 + grow);
        const int height = chart.GetClientSize().y;
        // Until the chart has been fitted again for its new size.
        ASSERT_TRUE(WaitUntil([&] {
            PumpEvents();
            const charts::ChartView& v = chart.GetView();
            return v.scrY == height && std::fabs((v.desiredYmax - v.desiredYmin) * v.scaleY - v.PlotHeight()) < 1e-6;
        })) << "not refitted";
        const charts::ChartView& v = chart.GetView();
        const wxImage image = Painted(chart);
        const int x0 = v.x2p(1) + 3, x1 = v.x2p(2) - 3;
        ASSERT_GT(x1, x0);
        int missing = 0;
        for (int px = x0; px <= x1; ++px) {
            bool blue = false;
            for (int py = std::max(0, v.marginTop - 2); py <= v.y2p(0.84) + 2 && py < image.GetHeight(); ++py)
                blue |= image.GetBlue(px, py) > 200 && image.GetRed(px, py) < 80 && image.GetGreen(px, py) < 80;
            missing += !blue;
        }
        EXPECT_EQ(missing, 0) << "columns of " << x1 - x0 + 1 << " without the curve, plot area " << v.PlotHeight()
                              << " pixels high";
    }
}

}  // namespace

// The suites above at both sizes, each in a program of its own with a window manager.
TEST(ChartLabels, ReadableOnLaptopAndSmallScreens)
{
    ExpectPassOnLaptopAndSmallScreens("ChartScreen.*", "ChartScreen.ResponsePlotLabelsDoNotRunTogether");
}

// The many pairs and the curve at its range's edge at both sizes.
TEST(ChartLabels, ManyPairsAndEdgesReadableOnLaptopAndSmallScreens)
{
    ExpectPassOnLaptopAndSmallScreens("ManyPairsScreen.*:EdgePairScreen.*",
                                      "EdgePairScreen.ACurveAtTheTopOfItsRangeIsDrawnWhole");
}
