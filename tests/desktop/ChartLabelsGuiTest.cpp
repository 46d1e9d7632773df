// The charts of a lecture room's nine pairs on a laptop screen (1366 x 768) and a small one
// (1024 x 600) under a window manager: every parameter chart and the response plot carry at
// least three labels on each axis, at one round step, none running into another. Each size runs
// in a child program with an X server of that size (support/gui/ScaledRun.h).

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

}  // namespace

// The suites above at both sizes, each in a program of its own with a window manager.
TEST(ChartLabels, ReadableOnLaptopAndSmallScreens)
{
    ExpectPassOnLaptopAndSmallScreens("ChartScreen.*", "ChartScreen.ResponsePlotLabelsDoNotRunTogether");
}
