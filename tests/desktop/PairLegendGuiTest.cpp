// The legend of the parameter charts on a laptop's screen (1366 x 768) and a small one
// (1024 x 600) under a window manager, with 9, 16 and 55 pairs: what the screen shows of every
// chart's plot area is the same with and without the legend, so no legend pixel lies over the
// curves; and the legend is not on the response page. Each size runs in a child program with an
// X server of that size (support/gui/ScaledRun.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/notebook.h>
#include <wx/panel.h>

#include "desktop/DesktopProjectSupport.h"
#include "desktop/FrameOnScreen.h"
#include "desktop/PairLegend.h"
#include "desktop/PlotResultsFixture.h"
#include "desktop/SorviwxFrame.h"
#include "support/gui/GuiTest.h"
#include "support/gui/ScaledRun.h"
#include "support/gui/ScreenGrab.h"
#include "views/GL_Plot2D.h"
#include "views/GL_Window.h"
#include "views/charts/mpInfoLayer.h"
#include "views/charts/mpWindow.h"

using namespace desktoptest;

namespace {

ScreenPixels Grab(const wxRect& rect)
{
    return GrabScreen(rect.x, rect.y, rect.width, rect.height);
}

// Responses of curves with T30 spread over the whole plot, corner to corner, per pair and band.
class SpreadResults : public PlotResultsFixture {
public:
    SpreadResults(unsigned int sources, unsigned int receivers)
        : PlotResultsFixture(sources, std::vector<int>(receivers, 1), 64)
    {
        const unsigned int pairs = sources * receivers;
        for (unsigned int R = 0; R < receivers; ++R)
            for (unsigned int S = 0; S < sources; ++S) {
                const double i = (R * sources + S) / static_cast<double>(pairs - 1);
                for (unsigned int b = 0; b < room->NumBands; ++b) {
                    TMonoParams& p = room->spcresult[R][S]->Param[b];
                    const double f = (b / 8.0 + i) / 2;  // every band from low to high over the pairs
                    p.T30 = static_cast<float>(0.3 + 2.4 * (b % 2 ? f : 1 - f));
                    p.EDT = static_cast<float>(0.2 + 1.4 * f);
                    p.C80 = static_cast<float>(-2 + 8 * (1 - f));
                    p.CT = static_cast<float>(10 + 130 * f);
                }
            }
    }
};

class LegendScreen : public FrameOnScreen {
protected:
    void TearDown() override
    {
        FrameOnScreen::TearDown();
        results_.clear();
    }

    // The results become the window's room, as after a run.
    void ShowResults(unsigned int sources, unsigned int receivers)
    {
        results_.push_back(std::make_unique<SpreadResults>(sources, receivers));
        TRoom* old = frame->sala;
        frame->sala = results_.back()->room.release();
        frame->MyGLCanvas->SetRoom(frame->sala);  // handed the new room before the old one goes
        delete old;
        frame->CreatePlotResults();
        PumpEvents();
    }

    // Every legend of the page hidden: the page's own and any shown in a chart.
    void HideLegends()
    {
        frame->paramLegend->Hide();
        for (mpWindow* chart : frame->param_plot)
            for (unsigned int i = 0; i < chart->CountAllLayers(); ++i)
                if (auto* legend = dynamic_cast<mpInfoLegend*>(chart->GetLayer(static_cast<int>(i))))
                    legend->SetVisible(false);
        for (mpWindow* chart : frame->param_plot) chart->Refresh(false);
        frame->paramPanel->Refresh();
        frame->paramPanel->Update();
    }

private:
    std::vector<std::unique_ptr<SpreadResults>> results_;  // their patterns outlive the frame's room
};

TEST_F(LegendScreen, NoLegendPixelLiesOverTheCurves)
{
    const struct {
        unsigned int sources, receivers;
    } rooms[] = {{3, 3}, {2, 8}, {5, 11}};
    for (const auto& r : rooms) {
        SCOPED_TRACE(std::to_string(r.sources * r.receivers) + " pairs on " + StartedScreen());
        ShowResults(r.sources, r.receivers);
        ShowPage("Acoustic Parameters");
        ASSERT_TRUE(WaitUntil([&] { return frame->paramLegend->IsShownOnScreen(); }));
        ASSERT_EQ(frame->paramLegend->Entries().size(), r.sources * r.receivers);
        // Until the screen shows the legend painted, a white box with dark names in it and its
        // first sample line in the first pair's colour (a box of the page shown before, the
        // view options below the 3D view, passed for a legend below the charts), and the
        // charts done painting: two grabs in a row alike.
        const wxRect page = frame->paramPanel->GetScreenRect();
        const wxRect legend = frame->paramLegend->GetScreenRect();
        ASSERT_FALSE(frame->paramLegend->Drawing().samples.empty());
        const charts::ChartLine sample = frame->paramLegend->Drawing().samples.front();
        const uint32_t colour = frame->paramLegend->Entries().front().colour;
        const uint32_t sampleRgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
        ScreenPixels shown;
        ASSERT_TRUE(WaitUntil([&] {
            const ScreenPixels before = shown;
            shown = Grab(page);
            if (shown.rgb.empty() || shown.rgb != before.rgb) return false;
            if (shown.At(legend.x + sample.x0 + 3, legend.y + sample.y0) != sampleRgb) return false;
            int white = 0, dark = 0;
            for (int y = legend.y; y < legend.GetBottom(); ++y)
                for (int x = legend.x; x < legend.GetRight(); ++x) {
                    const uint32_t red = shown.At(x, y) >> 16;
                    white += red == 255;
                    dark += red < 100;
                }
            return 2 * white > legend.width * legend.height && dark > 20;
        })) << "no legend on screen";
        HideLegends();
        ScreenPixels hidden;
        // Until the screen shows the page without the legend.
        ASSERT_TRUE(WaitUntil([&] {
            hidden = Grab(page);
            for (int y = legend.y; y < legend.GetBottom(); ++y)
                for (int x = legend.x; x < legend.GetRight(); ++x)
                    if (shown.At(x, y) != hidden.At(x, y)) return true;
            return false;
        })) << "the legend shows nothing";

        for (int i = 0; i < 4; ++i) {
            mpWindow* chart = frame->param_plot[i];
            const wxSize client = chart->GetClientSize();
            const wxPoint corner = chart->ClientToScreen(wxPoint(chart->GetMarginLeft(), chart->GetMarginTop()));
            const wxRect plot(corner, wxSize(client.x - chart->GetMarginLeft() - chart->GetMarginRight(),
                                             client.y - chart->GetMarginTop() - chart->GetMarginBottom()));
            ASSERT_TRUE(page.Contains(plot)) << i;
            ASSERT_GT(plot.width, 0);
            ASSERT_GT(plot.height, 0);
            int covered = 0, ink = 0;
            for (int y = plot.y; y < plot.y + plot.height; ++y)
                for (int x = plot.x; x < plot.x + plot.width; ++x) {
                    covered += shown.At(x, y) != hidden.At(x, y);
                    ink += hidden.At(x, y) != 0xFFFFFF;
                }
            EXPECT_GT(ink, 100) << "no curves on screen in chart " << i;
            EXPECT_EQ(covered, 0) << "legend pixels over the curves of chart " << i;
        }
        frame->paramLegend->Show();

        // The response curves carry no legend.
        ShowPage("Time/Freq. Responses");
        ASSERT_TRUE(WaitUntil([&] { return frame->My2DPlot->IsShownOnScreen(); }));
        EXPECT_FALSE(frame->paramLegend->IsShownOnScreen());

        // Results erased: no legend, and the charts take the whole page again.
        frame->EmptyPlots();
        PumpEvents();
        EXPECT_FALSE(frame->paramLegend->IsShown());
        const wxSize pageSize = frame->paramPanel->GetClientSize();
        EXPECT_EQ(frame->param_plot[3]->GetRect().GetRight() + 1, pageSize.x / 2 * 2);
        EXPECT_EQ(frame->param_plot[3]->GetRect().GetBottom() + 1, pageSize.y / 2 * 2);
    }
}

}  // namespace

// The suite above at both sizes, each in a program of its own with a window manager.
TEST(PairLegend, NeverOverTheCurvesOnLaptopAndSmallScreens)
{
    ExpectPassOnLaptopAndSmallScreens("LegendScreen.*", "LegendScreen.NoLegendPixelLiesOverTheCurves");
}
