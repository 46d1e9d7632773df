// The chart layers drawn off-screen: axes, curves, legend and info layers.

#include <wx/dcmemory.h>

#include "views/charts/ChartFixture.h"
#include "views/charts/mpFX.h"
#include "views/charts/mpFXYVector.h"
#include "views/charts/mpFY.h"
#include "views/charts/mpInfoLayer.h"
#include "views/charts/mpProfile.h"
#include "views/charts/mpScaleY.h"

namespace {

// Each test reaches the fixture's chart factory, off-screen rendering, pixel counters and captured
// log through this empty subclass.
class ChartLayersGuiTest : public ChartFixture {};

TEST_F(ChartLayersGuiTest, SetDataKeepsCopiesAndRefusesUnequalVectors)
{
    mpFXYVector curve("c");
    std::vector<double> xs{1, 2, 3}, ys{10, 20, 5};
    curve.SetData(xs, ys);
    // Clearing the caller's vector after SetData leaves the curve's points and bounds unchanged,
    // so the curve holds its own copy.
    xs.clear();
    // The bounds are the data's range widened by half a unit on each side: x from 1..3 gives
    // 0.5..3.5, and y from 5..20 gives 4.5..20.5.
    EXPECT_DOUBLE_EQ(curve.GetMinX(), 0.5);
    EXPECT_DOUBLE_EQ(curve.GetMaxX(), 3.5);
    EXPECT_DOUBLE_EQ(curve.GetMinY(), 4.5);
    EXPECT_DOUBLE_EQ(curve.GetMaxY(), 20.5);

    // Vectors of unequal length are refused with one logged error, and the earlier points and
    // bounds stay as they were.
    curve.SetData({1, 2, 3}, {1, 2, 3, 4});
    const std::vector<LogEntry> logged = log.Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, wxLOG_Error);
    EXPECT_EQ(logged[0].text, "wxMathPlot error: X and Y vector are not of the same length!");
    EXPECT_DOUBLE_EQ(curve.GetMaxY(), 20.5);
    double x = 0, y = 0;
    curve.Rewind();
    // Rewind followed by GetNextXY walks the stored points in order, so y ends on the last point,
    // 5.
    int n = 0;
    while (curve.GetNextXY(x, y)) ++n;
    EXPECT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(y, 5);

    curve.Clear();  // the points go, the bounds stay
    curve.Rewind();
    EXPECT_FALSE(curve.GetNextXY(x, y));
    EXPECT_DOUBLE_EQ(curve.GetMaxY(), 20.5);
    // Empty data falls back to default bounds, with -1 as the minimum x and 1 as the maximum y.
    curve.SetData({}, {});
    EXPECT_DOUBLE_EQ(curve.GetMinX(), -1);
    EXPECT_DOUBLE_EQ(curve.GetMaxY(), 1);
}

TEST_F(ChartLayersGuiTest, HorizontalAxisRowWithTicksAndLabels)
{
    mpWindow* chart = MakeChart();
    chart->SetMargins(50, 40, 40, 40);
    auto* axis = new mpScaleX("Frequency (Hz)", mpAXIS_NEAR_MARGIN, true, mpLABEL_NUMBER);
    axis->SetPen(*wxBLACK_PEN);
    axis->SetDrawOutsideMargins(false);
    axis->SetLabelFormat("%.0f");
    chart->AddLayer(axis);
    // The chart is rendered with x from 0.5 to 9.5 and y from 0 to 1, so band 1 lies inside the
    // plot.
    const wxImage image = Render(*chart, 0.5, 9.5, 0, 1);
    // The axis line spans the plot area (40 .. 360) on the row of its bottom edge: across the
    // margins it struck through the other axis's labels.
    EXPECT_EQ(NonWhiteInRow(image, 250, 0, 400), 321);
    // Column 20 lies in the left margin, where the axis line must not reach.
    EXPECT_TRUE(IsWhite(image, 20, 250));
    EXPECT_EQ(NonWhiteInRow(image, 249, 0, 400), 0);
    // A 4-pixel tick below the axis at band 1, none between ticks.
    const int x1 = chart->x2p(1);
    // Rows 251 to 253 are the part of the tick below the axis row.
    for (int y = 251; y < 254; ++y) EXPECT_FALSE(IsWhite(image, x1, y)) << y;
    EXPECT_TRUE(IsWhite(image, x1 + 10, 252));
    // Labels and the name below the ticks; nothing above the axis.
    EXPECT_GT(NonWhiteInRect(image, 0, 255, 400, 290), 0);
    EXPECT_EQ(NonWhiteInRect(image, 0, 0, 400, 250), 0);
}

TEST_F(ChartLayersGuiTest, GridLinesLeaveTheAxisPenAsGiven)
{
    mpWindow* chart = MakeChart();
    auto* axis = new mpScaleY("y", mpAXIS_NEAR_MARGIN, false);
    axis->SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
    chart->AddLayer(axis);
    Render(*chart, 0, 10, 0, 10);
    // Rendering twice checks that drawing the grid does not leave its own style on the pen for the
    // next frame.
    Render(*chart, 0, 10, 0, 10);
    EXPECT_EQ(axis->GetPen().GetStyle(), wxPENSTYLE_SHORT_DASH);
}

TEST_F(ChartLayersGuiTest, CurvesStayInsideTheMarginsAndEmptyOnesWriteNoName)
{
    mpWindow* chart = MakeChart();
    chart->SetMargins(50, 40, 40, 40);
    auto* empty = new mpFXYVector("nameless place");
    chart->AddLayer(empty);
    wxImage image = Render(*chart, 0, 10, 0, 10);
    // An empty curve draws nothing at all, not even its name.
    EXPECT_EQ(NonWhiteInRect(image, 0, 0, 400, 290), 0);

    // The peak y = 12 is above the y range 0..10, so the middle segments cross the top edge.
    mpFXYVector* curve = Curve("", {-5, 5, 15}, {5, 12, 5});  // leaves through the top
    curve->SetPen(wxPen(*wxBLACK, 2));
    curve->SetDrawOutsideMargins(false);
    chart->AddLayer(curve);
    image = Render(*chart, 0, 10, 0, 10);
    // The rectangle is the plot area, columns 40..360 and rows 50..250, given margins of 50 at the
    // top and 40 elsewhere.
    EXPECT_GT(NonWhiteInRect(image, 40, 50, 361, 251), 0);
    // The check stops at row 48, not 50, so the 2-pixel pen may straddle the top edge.
    EXPECT_EQ(NonWhiteInRect(image, 0, 0, 400, 48), 0);  // the top margin stays empty
    EXPECT_EQ(NonWhiteInRect(image, 0, 0, 38, 290), 0);  // and the left one
}

TEST_F(ChartLayersGuiTest, LegendSizeComesFromMeasuredNames)
{
    mpWindow* chart = MakeChart();
    chart->AddLayer(new mpScaleX);
    chart->AddLayer(Curve("S01-R01", {1, 2}, {1, 2}));
    chart->AddLayer(Curve("A much longer curve name", {1, 2}, {2, 1}));
    mpFXYVector* hidden = Curve("A hidden curve with the longest name of all", {1, 2}, {1, 1});
    hidden->SetVisible(false);
    chart->AddLayer(hidden);
    auto* legend = new mpInfoLegend(wxRect(200, 20, 40, 40), wxTRANSPARENT_BRUSH);
    chart->AddLayer(legend);
    Render(*chart, 0, 3, 0, 3);

    wxBitmap probe(10, 10, 24);
    wxMemoryDC dc(probe);
    dc.SetFont(legend->GetFont());
    wxCoord w1, h1, w2, h2;
    dc.GetTextExtent("S01-R01", &w1, &h1);
    dc.GetTextExtent("A much longer curve name", &w2, &h2);
    // The width is the widest visible name plus 25, and the height is 5 above and 5 below the
    // stacked name heights; the hidden curve's longer name and the axis add nothing.
    EXPECT_EQ(legend->GetSize(), wxSize(std::max(w1, w2) + 25, 5 + h1 + h2 + 5));

    // With no visible curve the box is 20 wide and keeps its height.
    for (unsigned i = 1; i < 3; ++i) chart->GetLayer(int(i))->SetVisible(false);
    Render(*chart, 0, 3, 0, 3);
    // With no visible entry the width falls to 20, while the height keeps its last laid-out value.
    EXPECT_EQ(legend->GetSize(), wxSize(20, 5 + h1 + h2 + 5));
}

TEST_F(ChartLayersGuiTest, InfoLayersFollowResizesAndDrags)
{
    mpWindow* chart = MakeChart();
    auto* box = new mpInfoLayer(wxRect(150, 60, 40, 30), nullptr);
    chart->AddLayer(box);
    Render(*chart, 0, 1, 0, 1, 400, 300);
    EXPECT_EQ(box->GetPosition(), wxPoint(150, 60));
    Render(*chart, 0, 1, 0, 1, 800, 300);
    // Doubling the width from 400 to 800 doubles x from 150 to 300; the height and the box size
    // are unchanged.
    EXPECT_EQ(box->GetPosition(), wxPoint(300, 60));
    EXPECT_EQ(box->GetSize(), wxSize(40, 30));

    // The box spans columns 300..339, so 310 is inside and 340 is just past its right edge.
    wxPoint inside(310, 70), outside(340, 70);
    EXPECT_TRUE(box->Inside(inside));
    EXPECT_FALSE(box->Inside(outside));
    EXPECT_EQ(chart->IsInsideInfoLayer(inside), box);
    // Each Move is an offset from the reference taken at (300, 60), so the second call replaces
    // the first rather than adding to it.
    box->Move(wxPoint(5, 5));
    box->Move(wxPoint(10, -20));  // relative to where the drag started
    EXPECT_EQ(box->GetPosition(), wxPoint(310, 40));
    // UpdateReference makes (310, 40) the new origin, so Move(1, 1) then gives (311, 41).
    box->UpdateReference();
    box->Move(wxPoint(1, 1));
    EXPECT_EQ(box->GetPosition(), wxPoint(311, 41));

    // The null brush stands for the transparent one: the box draws only its outline. The
    // layer's own brush is not the box's.
    box->SetBrush(*wxBLACK_BRUSH);
    const wxImage image = Render(*chart, 0, 1, 0, 1, 800, 300);
    // The centre (331, 56) stays white even though the layer now has a black brush, while the left
    // edge at column 311 is drawn.
    EXPECT_TRUE(IsWhite(image, 311 + 20, 41 + 15));
    EXPECT_FALSE(IsWhite(image, 311, 41 + 15));
}

TEST_F(ChartLayersGuiTest, CoordinateReadoutShowsTheDataUnderTheMouse)
{
    mpWindow* chart = MakeChart();
    auto* readout = new mpInfoCoords(wxRect(10, 10, 10, 10), wxTRANSPARENT_BRUSH);
    chart->AddLayer(readout);
    // With zero margins and ranges of 0..400 and 0..290, one data unit maps to one pixel.
    chart->SetMargins(0, 0, 0, 0);
    Render(*chart, 0, 400, 0, 290);
    wxMouseEvent motion(wxEVT_MOTION);
    motion.m_x = 100;
    motion.m_y = 90;
    // A synthetic motion event at (100, 90) feeds the readout, and the next render grows its 10 x
    // 10 box to fit the text.
    readout->UpdateInfo(*chart, motion);
    Render(*chart, 0, 400, 0, 290);
    EXPECT_GT(readout->GetSize().GetWidth(), 60);
    EXPECT_GT(readout->GetSize().GetHeight(), 20);
}

// Three minimal function layers: y = x, a constant x = 5, and a profile of y = 10 - x.
struct Line : mpFX {
    Line() : mpFX("line", 1) {}
    double GetY(double x) override { return x; }
};
struct Column : mpFY {
    Column() : mpFY("column", 1) {}
    double GetX(double) override { return 5; }
};
struct Ramp : mpProfile {
    Ramp() : mpProfile("ramp", 2) {}
    double GetY(double x) override { return 10 - x; }
};

TEST_F(ChartLayersGuiTest, FunctionLayersDrawInsideTheirArea)
{
    mpWindow* chart = MakeChart();
    chart->SetMargins(50, 40, 40, 40);
    // The casts give the braced list a single element type, mpLayer*.
    for (mpLayer* layer :
         {static_cast<mpLayer*>(new Line), static_cast<mpLayer*>(new Column), static_cast<mpLayer*>(new Ramp)}) {
        layer->SetDrawOutsideMargins(false);
        layer->SetPen(wxPen(*wxBLACK, 3));
        chart->AddLayer(layer);
    }
    const wxImage image = Render(*chart, 0, 10, 0, 10);
    // The column x = 5 at pixel 200 from the top of the area to its bottom, not into the margins.
    EXPECT_FALSE(IsWhite(image, 200, 60));
    EXPECT_FALSE(IsWhite(image, 200, 240));
    // Rows 0..45 are in the top margin, which the column must not enter.
    EXPECT_EQ(NonWhiteInRect(image, 195, 0, 205, 45), 0);
    // The diagonals cross the area's corners.
    EXPECT_FALSE(IsWhite(image, chart->x2p(2), chart->y2p(2)));
    EXPECT_FALSE(IsWhite(image, chart->x2p(2), chart->y2p(8)));
}

TEST_F(ChartLayersGuiTest, ClassRecordsCreateLayersByName)
{
    std::unique_ptr<wxObject> axis(wxCreateDynamicObject("mpScaleX"));
    ASSERT_TRUE(dynamic_cast<mpScaleX*>(axis.get()));
    EXPECT_EQ(static_cast<mpScaleX*>(axis.get())->GetName(), "X");
    std::unique_ptr<wxObject> yaxis(wxCreateDynamicObject("mpScaleY"));
    EXPECT_EQ(static_cast<mpScaleY*>(yaxis.get())->GetName(), "Y");
    std::unique_ptr<wxObject> curve(wxCreateDynamicObject("mpFXYVector"));
    EXPECT_TRUE(dynamic_cast<mpFXYVector*>(curve.get()));
    std::unique_ptr<wxObject> info(wxCreateDynamicObject("mpInfoLayer"));
    EXPECT_TRUE(dynamic_cast<mpInfoLayer*>(info.get()));
    // The base layer classes have no creation record by name, so both lookups return null.
    EXPECT_EQ(wxCreateDynamicObject("mpLayer"), nullptr);
    EXPECT_EQ(wxCreateDynamicObject("mpFXY"), nullptr);
    mpInfoLegend legend;
    // The legend reports its base class's name while still counting as a kind of mpLayer.
    EXPECT_STREQ(legend.GetClassInfo()->GetClassName(), L"mpInfoLayer");
    EXPECT_TRUE(legend.IsKindOf(wxCLASSINFO(mpLayer)));
}

TEST_F(ChartLayersGuiTest, ColourSquareTakesThePenColour)
{
    mpFXYVector curve("c");
    curve.SetPen(wxPen(*wxRED, 2));
    const wxImage square = curve.GetColourSquare(8).ConvertToImage();
    ASSERT_EQ(square.GetWidth(), 8);
    // The square's centre pixel takes the pen's red.
    EXPECT_EQ(square.GetRed(4, 4), 255);
    EXPECT_EQ(square.GetGreen(4, 4), 0);
}

}  // namespace
