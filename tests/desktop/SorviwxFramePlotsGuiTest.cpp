// The main window's response curves, pair grid and parameter charts after results arrive.

#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include "desktop/DesktopTestFolder.h"
#include "desktop/PlotResultsFixture.h"
#include "desktop/SorviwxFrame.h"
#include "support/gui/GuiTest.h"
#include "views/GL_Plot2D.h"
#include "views/GL_Window.h"
#include "views/ViewTestRooms.h"
#include "views/charts/mpFXYVector.h"
#include "views/charts/mpInfoLayer.h"
#include "views/charts/mpWindow.h"

using namespace desktoptest;

namespace {

// Gives each test a scratch working folder and a shown main window. Tests hand the window fixture
// rooms through ShowResults and drive its pair grid and view choice by sending events straight to
// the controls.
class SorviwxFramePlotsTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The folder is made before the window is built and is reset only after the window is
        // destroyed in TearDown, so the window lives wholly inside it.
        folder_ = std::make_unique<ScopedWorkingFolder>();
        projtest::Quietly([this] { frame = new SorviwxFrame(nullptr, -1); });
        frame->Show();
        // Lets the show and size events be handled before a test touches the controls.
        PumpEvents();
    }
    void TearDown() override
    {
        projtest::Quietly([this] {
            // Destroy only queues the top-level window for deletion; the pump that follows runs
            // that deletion while output is still quieted.
            frame->Destroy();
            PumpEvents();
        });
        GuiTest::TearDown();
        folder_.reset();
    }

    // Hands the fixture's room to the window as a run's end would, and draws its results.
    void ShowResults(PlotResultsFixture& fx)
    {
        projtest::Quietly([&] {
            // The window holds the room by raw pointer, so the old room is freed here and the
            // fixture gives up ownership of the new one. The canvas is pointed at the new room
            // before CreatePlotResults reads frame->sala, so no view keeps the freed room.
            delete frame->sala;
            frame->sala = fx.room.release();
            frame->MyGLCanvas->SetRoom(frame->sala);
            frame->CreatePlotResults();
        });
    }
    void ClickCell(int row, int col)
    {
        // The click event goes to the grid's handler directly, so it works without the grid being
        // on screen.
        wxGridEvent event(frame->SRPlotGrid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, frame->SRPlotGrid, row, col);
        frame->SRPlotGrid->GetEventHandler()->ProcessEvent(event);
    }
    void ChooseView(int view)
    {
        // The selection is set first and the event carries the same index, so the handler sees one
        // view whether it reads the control or the event.
        frame->graphChoice->SetSelection(view);
        wxCommandEvent event(wxEVT_CHOICE, frame->graphChoice->GetId());
        event.SetEventObject(frame->graphChoice);
        event.SetInt(view);
        frame->graphChoice->GetEventHandler()->ProcessEvent(event);
    }
    const Plot2DModel& Plot() const { return frame->My2DPlot->Model(); }
    std::vector<bool> Shown() const
    {
        std::vector<bool> v;
        // Holds one flag per graph, in the plot model's order; the tests compare it with literal
        // lists.
        for (unsigned int i = 0; i < Plot().getNumGraphs(); ++i) v.push_back(Plot().Graph(i).GetViewState());
        return v;
    }
    double Peak(unsigned int i) const
    {
        // Starts at minus infinity, so a graph with no points reports -inf rather than a false 0.
        double m = -INFINITY;
        for (unsigned int n = 0; n < Plot().Graph(i).GetLength(); ++n) m = std::max(m, Plot().Graph(i).Points()[n].y);
        return m;
    }

    // Owned by the window system once built; freed through Destroy in TearDown.
    SorviwxFrame* frame = nullptr;
    // Destroyed after the window: the rooms' receivers point at their patterns.
    PlotResultsFixture big{2, {1, 2}};
    PlotResultsFixture small{1, {1}};

private:
    // Reset last in TearDown, after GuiTest::TearDown.
    std::unique_ptr<ScopedWorkingFolder> folder_;
};

TEST_F(SorviwxFramePlotsTest, ResultsGiveCurvesGridAndCharts)
{
    ShowResults(big);
    // The four plots created match the four parameter charts checked below.
    EXPECT_EQ(Plot().getNumGraphs(), 6u);
    EXPECT_EQ(frame->NumPlotsCreated, 4u);
    wxGrid& grid = *frame->SRPlotGrid;
    EXPECT_TRUE(grid.IsEnabled());
    ASSERT_EQ(grid.GetNumberRows(), 2);
    ASSERT_EQ(grid.GetNumberCols(), 2);
    EXPECT_EQ(grid.GetRowLabelValue(1), "S02");
    EXPECT_EQ(grid.GetColLabelValue(1), "R02");
    for (int i = 0; i < 4; ++i) {
        mpWindow& chart = *frame->param_plot[i];
        // Layer 0 is the shared x axis and layers 2 to 5 are the pairs' curves; only the first
        // chart carries one more layer, the legend checked after the loop.
        ASSERT_EQ(chart.CountAllLayers(), i == 0 ? 7u : 6u) << i;
        EXPECT_EQ(chart.GetLayer(0), reinterpret_cast<mpLayer*>(frame->xaxis_param));
        EXPECT_EQ(chart.GetLayer(2)->GetName(), "S01-R01");
        EXPECT_EQ(chart.GetLayer(5)->GetName(), "S02-R02");
        // The bands sit at x = 1 to 9, so this range leaves half a unit on each side.
        EXPECT_DOUBLE_EQ(chart.GetDesiredXmin(), 0.5);
        EXPECT_DOUBLE_EQ(chart.GetDesiredXmax(), 9.5);
    }
    EXPECT_NE(dynamic_cast<mpInfoLegend*>(frame->param_plot[0]->GetLayer(6)), nullptr);
}

// Every box is ticked exactly when its pair's curves are shown: all after results arrive,
// and each click flips both.
TEST_F(SorviwxFramePlotsTest, GridClicksToggleThePairsCurves)
{
    ShowResults(big);
    wxGrid& grid = *frame->SRPlotGrid;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(grid.GetCellValue(r, c), "1") << r << c;
    ClickCell(1, 1);
    EXPECT_EQ(grid.GetCellValue(1, 1), "0");
    // Unticking pair (1,1) hides the last two graphs; the pair at (0,0) hides only graph 0.
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true, false, false}));
    ClickCell(1, 1);
    EXPECT_EQ(grid.GetCellValue(1, 1), "1");
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true, true, true}));
    ClickCell(0, 0);
    EXPECT_EQ(grid.GetCellValue(0, 0), "0");
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true, true, true, true}));
    // New results: all shown, all ticked again.
    ShowResults(small);
    EXPECT_EQ(grid.GetCellValue(0, 0), "1");
    EXPECT_EQ(Shown(), (std::vector<bool>{true}));
}

TEST_F(SorviwxFramePlotsTest, ViewChoiceRecomputesUnlessStaleOrRunning)
{
    ShowResults(big);
    ChooseView(VIEW_DECAY_NORMALIZED);
    for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(Peak(i), 0.0, 1e-6) << i;
    EXPECT_FLOAT_EQ(Plot().GetYRange().x, -100.0f);
    EXPECT_FLOAT_EQ(Plot().GetYRange().y, 0.0f);

    {
        // While the room is held running, a view change is refused and the choice goes back to the
        // view still drawn.
        const view_test::HeldRun run(*frame->sala);
        ChooseView(VIEW_SPECTRUM);
        EXPECT_EQ(Plot().Graph(0).GetLength(), 2205u);                         // still the decay curve
        EXPECT_EQ(frame->graphChoice->GetSelection(), VIEW_DECAY_NORMALIZED);  // and the choice says so
    }
    ChooseView(VIEW_SPECTRUM);
    EXPECT_EQ(Plot().Graph(0).GetLength(), 4096u);  // 2205 samples: FFT 8192, every bin below fs/2
    EXPECT_GT(Plot().Graph(0).Points()[1].x, 0.0);

    // Once the plots are marked stale, a view change is refused and a grid click leaves its tick
    // and curve as they were.
    frame->InvalidatePlots();
    ChooseView(VIEW_PRESSURE_LIN);
    EXPECT_EQ(Plot().Graph(0).GetLength(), 4096u);
    EXPECT_EQ(frame->graphChoice->GetSelection(), VIEW_SPECTRUM);
    ClickCell(0, 0);
    EXPECT_EQ(frame->SRPlotGrid->GetCellValue(0, 0), "1");
    EXPECT_EQ(Shown()[0], true);

    // The next results are drawn in the chosen view and work with the views.
    projtest::Quietly([&] { frame->CreatePlotResults(); });
    EXPECT_EQ(Plot().Graph(0).GetLength(), 4096u);
    EXPECT_EQ(frame->graphChoice->GetSelection(), VIEW_SPECTRUM);
    ChooseView(VIEW_PRESSURE_LOG);
    // The 1e-7 keeps the logarithm finite for a zero sample.
    EXPECT_NEAR(Plot().Graph(0).Points()[0].y, 10 * std::log10(PlotResultsFixture::Identity(0, 0, 0) + 1e-7), 1e-4);
}

// A second run's results show the view the choice reads (once they came as linear pressure
// under "Frequency Response (LOG scale)").
TEST_F(SorviwxFramePlotsTest, NewResultsShowTheChosenView)
{
    ShowResults(big);
    ChooseView(VIEW_DECAY_NORMALIZED);
    // Redraws from the same room, as the next run's results would arrive.
    projtest::Quietly([&] { frame->CreatePlotResults(); });  // the next run's results
    EXPECT_EQ(frame->graphChoice->GetSelection(), VIEW_DECAY_NORMALIZED);
    ASSERT_EQ(Plot().getNumGraphs(), 6u);
    for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(Peak(i), 0.0, 1e-6) << i;
    EXPECT_FLOAT_EQ(Plot().GetYRange().x, -100.0f);
    EXPECT_FLOAT_EQ(Plot().GetYRange().y, 0.0f);

    ChooseView(VIEW_SPECTRUM);
    ShowResults(small);
    EXPECT_EQ(frame->graphChoice->GetSelection(), VIEW_SPECTRUM);
    ASSERT_EQ(Plot().getNumGraphs(), 1u);
    EXPECT_EQ(Plot().Graph(0).GetLength(), 4096u);
    // The x range reaching past 20000 shows that the axis is in hertz, not in samples.
    EXPECT_GT(Plot().GetXRange().y, 20000.0);  // hertz
}

TEST_F(SorviwxFramePlotsTest, FewerPairsRebuildEveryChartWithOnlyTheNewCurves)
{
    ShowResults(big);
    // With one pair, each chart holds two axes and one curve, and the first chart also holds its
    // legend.
    ShowResults(small);
    EXPECT_EQ(Plot().getNumGraphs(), 1u);
    EXPECT_EQ(frame->SRPlotGrid->GetNumberRows(), 1);
    EXPECT_EQ(frame->SRPlotGrid->GetNumberCols(), 1);
    for (int i = 0; i < 4; ++i) {
        mpWindow& chart = *frame->param_plot[i];
        ASSERT_EQ(chart.CountAllLayers(), i == 0 ? 4u : 3u) << i;
        EXPECT_EQ(chart.GetLayer(0), reinterpret_cast<mpLayer*>(frame->xaxis_param));
        // Each chart has its own y axis, while the x axis object is shared by all four.
        EXPECT_EQ(chart.GetLayer(1), reinterpret_cast<mpLayer*>(frame->yaxis_param[i]));
        EXPECT_EQ(chart.GetLayer(2)->GetName(), "S01-R01");
    }
}

// A real click on a grid cell, through the window system (one test at a time on the display).
class SorviwxFramePlotsRealInput : public SorviwxFramePlotsTest {};

TEST_F(SorviwxFramePlotsRealInput, ClickingACellTogglesThePairsCurves)
{
    ShowResults(big);
    // Page 1 holds the pair grid; it must be on screen to receive a real click.
    frame->Notebook2->SetSelection(1);  // "Time/Freq. Responses"
    wxGrid& grid = *frame->SRPlotGrid;
    ASSERT_TRUE(WaitUntil([&] { return grid.IsShownOnScreen(); }));
    ASSERT_TRUE(WaitReadyForInput(&grid)) << "the window shown, active and idle";
    const wxRect cell = grid.CellToRect(1, 1);
    // The cell's rectangle is in unscrolled grid coordinates: CalcScrolledPosition turns its
    // centre into client coordinates of the grid window, and ClientToScreen turns those into the
    // screen point the simulator needs.
    const wxPoint at = grid.GetGridWindow()->ClientToScreen(
        grid.CalcScrolledPosition(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2)));
    wxUIActionSimulator input;
    input.MouseMove(at);
    // Waits for the pointer to arrive, so the click lands on the cell.
    ASSERT_TRUE(WaitUntil([&] { return wxGetMousePosition() == at; }));
    ASSERT_EQ(grid.GetCellValue(1, 1), "1");
    input.MouseClick();
    // Simulated input passes through the event queue, so the toggle is awaited rather than checked
    // at once.
    ASSERT_TRUE(WaitUntil([&] { return grid.GetCellValue(1, 1) == "0"; }));
    // Taken right after the first toggle, so that WaitPastDoubleClick can measure from it.
    const auto toggled = std::chrono::steady_clock::now();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true, false, false}));
    // Past GTK's double-click time, or the second click counts as a double click.
    ASSERT_TRUE(WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
    WaitPastDoubleClick(toggled);
    input.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return grid.GetCellValue(1, 1) == "1"; }));
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true, true, true}));
}

}  // namespace
