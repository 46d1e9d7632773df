// Response curves and parameter charts: the handlers read the controls, call the plot logic
// (ResponsePlots, ParameterCurves) and write the controls back.

#include "desktop/SorviwxFrame.h"

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/grid.h>

#include "desktop/PairGrid.h"
#include "desktop/PairLegend.h"
#include "desktop/ParameterChartFill.h"
#include "desktop/ParameterCurves.h"
#include "simulation/TRoom.h"
#include "views/GL_Plot2D.h"

namespace {
// The view the curves are drawn in: the choice's, linear or level pressure by the lin/log
// switch.
int ChosenView(const wxChoice* choice, bool linScale)
{
    // Without a choice control the view defaults to linear pressure.
    const int view = choice != nullptr ? choice->GetSelection() : VIEW_PRESSURE_LIN;
    // Pressure views and non-response selections follow the lin/log switch. For example,
    // VIEW_PRESSURE_LOG with linScale true gives VIEW_PRESSURE_LIN, and any other response view is
    // kept.
    if (!IsResponseView(view) || view == VIEW_PRESSURE_LIN || view == VIEW_PRESSURE_LOG)
        return linScale ? VIEW_PRESSURE_LIN : VIEW_PRESSURE_LOG;
    return view;
}

// The page's legend lists the chart's pairs (every chart names and colours them alike).
void ShowPairLegend(wxWindow* page, mpWindow* const charts[4], PairLegend* legend, const ParameterChart& chart)
{
    if (page == nullptr || legend == nullptr) return;
    std::vector<PairLegend::Entry> entries;
    // Each curve gives one legend entry, with its name and colour.
    for (const ParameterCurve& c : chart.curves) entries.push_back({c.name, c.colour});
    legend->SetEntries(std::move(entries));
    // The legend is arranged on the page together with the four charts.
    PairLegend::Arrange(*page, charts, *legend);
}
}  // namespace

void SorviwxFrame::CreatePlotResults()
{
    // Drawn from the responses read from the project's folder or just saved to it.
    earlierResultsFolder = sala != nullptr ? sala->ProjectFolder : std::string();
    // The curves are drawn before the charts, and every parameter chart is redrawn.
    DrawCurves();
    for (int i = 0; i < NumParameterCharts; ++i) PlotParameter(i);
}

void SorviwxFrame::DrawCurves()
{
    if (sala == nullptr || My2DPlot == nullptr) return;
    plots.DrawCurves(My2DPlot->Model(), *sala, ChosenView(graphChoice, LinScale));
    // The pair count comes from the layout that the plot logic has just built.
    NumPlotsCreated = plots.Layout().NumPairs();
    My2DPlot->Refresh(false);
    // The pair grid is refilled after drawing, because PairShown reads the model that was just
    // drawn.
    FillSRPlotCtrGrid();
}

void SorviwxFrame::PlotParameter(int PIndex)
{
    if (sala == nullptr) return;
    const ParameterChart chart = ParameterCurves(*sala, PIndex);
    // An index out of range or a missing chart control leaves that chart and its stored range
    // untouched.
    if (PIndex < 0 || PIndex >= NumParameterCharts || param_plot[PIndex] == nullptr) return;
    FillParameterChart(*param_plot[PIndex], chart, PIndex == 0);
    // chartRange keeps each chart's y minimum and maximum as computed.
    chartRange[PIndex][0] = chart.ymin;
    chartRange[PIndex][1] = chart.ymax;
    // Only chart 0 updates the shared legend, since every chart names and colours its pairs alike.
    if (PIndex == 0) ShowPairLegend(paramPanel, param_plot, paramLegend, chart);
}

void SorviwxFrame::OnGraphicChange(wxCommandEvent& event)
{
    if (sala != nullptr && My2DPlot != nullptr) {
        // ShowView is told whether a run is active. When it shows nothing and graphs exist, the
        // choice reverts to the view on screen.
        if (plots.ShowView(My2DPlot->Model(), *sala, graphChoice->GetSelection(), sala->SimulationActive()))
            My2DPlot->Refresh(false);
        else if (My2DPlot->Model().getNumGraphs() > 0)
            graphChoice->SetSelection(plots.ShownView());  // the curves shown were not recomputed
    }
    // Skip lets other handlers also process the choice event.
    event.Skip();
}

void SorviwxFrame::FillSRPlotCtrGrid()
{
    if (sala == nullptr || SRPlotGrid == nullptr) return;
    // For each source S and receiver R, the callback reports whether that pair's curve is shown.
    // Without a plot window it reports none.
    FillPairGrid(*SRPlotGrid, sala->NumSources, sala->NumReceivers, [this](unsigned int S, unsigned int R) {
        return My2DPlot != nullptr && plots.PairShown(My2DPlot->Model(), *sala, S, R);
    });
}

void SorviwxFrame::OnSRPlotCtrLeftClick(wxGridEvent& event)
{
    const int row = event.GetRow(), col = event.GetCol();
    // Header clicks give a row or column of -1, and any such click is ignored.
    if (sala != nullptr && My2DPlot != nullptr && row >= 0 && col >= 0 && row < SRPlotGrid->GetNumberRows() &&
        col < SRPlotGrid->GetNumberCols()) {
        const auto text =
            plots.ToggleCell(My2DPlot->Model(), *sala, static_cast<unsigned int>(row), static_cast<unsigned int>(col));
        // An empty result means the cell did not toggle, so neither the grid nor the plot changes.
        if (text) {
            SRPlotGrid->SetCellValue(row, col, wxString::FromUTF8(*text));
            My2DPlot->Refresh(false);
        }
    }
    event.Skip();
}

void SorviwxFrame::OnLinLogClick(wxCommandEvent&)
{
    if (sala == nullptr || My2DPlot == nullptr) return;
    // The plot logic switches the scale and returns the label that the button shows next.
    const std::string label = plots.SwitchLinLog(My2DPlot->Model(), *sala, LinScale, sala->SimulationActive());
    if (BtnLinLog != nullptr) BtnLinLog->SetLabel(wxString::FromUTF8(label));
    My2DPlot->Refresh(false);
}

void SorviwxFrame::PlotResponses() {}

void SorviwxFrame::InvalidatePlots()
{
    plots.Invalidate();
}

void SorviwxFrame::EmptyPlots()
{
    // Clearing the folder marks that no earlier results are shown.
    InvalidatePlots();
    earlierResultsFolder.clear();
    NumPlotsCreated = 0;
    if (My2DPlot != nullptr) {
        My2DPlot->DeleteGraphs();
        My2DPlot->Model().ResetView();  // no other project's ranges
        My2DPlot->Refresh(false);
    }
    if (SRPlotGrid != nullptr) {
        // Rows and columns are removed only when present, which leaves an empty grid.
        if (SRPlotGrid->GetNumberRows() > 0) SRPlotGrid->DeleteRows(0, SRPlotGrid->GetNumberRows());
        if (SRPlotGrid->GetNumberCols() > 0) SRPlotGrid->DeleteCols(0, SRPlotGrid->GetNumberCols());
    }
    for (int i = 0; i < NumParameterCharts; ++i)
        if (param_plot[i] != nullptr) {
            // Each chart is redrawn from an empty chart, with its range and chart 0's legend taken
            // from that empty chart.
            const ParameterChart empty = EmptyParameterChart();
            FillParameterChart(*param_plot[i], empty, i == 0);
            chartRange[i][0] = empty.ymin;
            chartRange[i][1] = empty.ymax;
            if (i == 0) ShowPairLegend(paramPanel, param_plot, paramLegend, empty);
        }
}
