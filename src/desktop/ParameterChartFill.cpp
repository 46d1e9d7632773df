/*
 * Refills a chart window: the layers after the two axes are deleted, one continuous vector layer
 * is added per curve, the axis formats and band ticks are set, and the view is fitted.
 * FitParameterChart chooses padded or plain y limits by counting layers past the axes, so it must
 * run after the curves are in place.
 */
#include "desktop/ParameterChartFill.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/pen.h>

#include "views/charts/mpFXYVector.h"
#include "views/charts/mpInfoLayer.h"
#include "views/charts/mpScaleX.h"
#include "views/charts/mpScaleY.h"
#include "views/charts/mpWindow.h"

namespace {
constexpr unsigned int AxisLayers = 2;  // layer 0 the x axis, layer 1 the y axis
}  // namespace

void FillParameterChart(mpWindow& chart, const ParameterChart& data, bool legend)
{
    while (chart.CountAllLayers() > AxisLayers) chart.DelLayer(chart.GetLayer(AxisLayers), true, false);

    // The layers above the axes were deleted just before, so repeated fills do not stack curves.
    for (const ParameterCurve& c : data.curves) {
        auto* curve = new mpFXYVector(wxString::FromUTF8(c.name), 0);
        curve->SetData(c.x, c.y);
        curve->SetContinuity(true);
        wxColour colour;
        colour.SetRGB(c.colour);
        curve->SetPen(wxPen(colour, 2, wxPENSTYLE_SOLID));
        curve->SetDrawOutsideMargins(false);
        curve->ShowName(false);
        // Every layer is added with false as its second argument; the single Fit at the end sets
        // the view.
        chart.AddLayer(curve, false);
    }
    if (auto* x = dynamic_cast<mpScaleX*>(chart.GetLayer(0))) {
        // Format for x labels without a tick text; the ticks sit at band positions 1, 2 and so on.
        x->SetLabelFormat("%.0f");
        std::vector<charts::AxisTick> ticks;
        for (const BandTick& t : data.ticks) ticks.push_back({t.x, t.label});
        x->SetTickLabels(std::move(ticks));
    }
    if (auto* y = dynamic_cast<mpScaleY*>(chart.GetLayer(1))) y->SetLabelFormat("%1.1f");
    if (legend && !data.curves.empty()) {
        // Hidden: the page's legend (PairLegend) names the pairs beside the charts, off the curves.
        auto* info = new mpInfoLegend(wxRect(200, 20, 40, 40), wxTRANSPARENT_BRUSH);
        chart.AddLayer(info, false);
        // Hidden right after it is added, so the layer exists but draws nothing over the curves.
        info->SetVisible(false);
    }
    FitParameterChart(chart, data.ymin, data.ymax);
}

void FitParameterChart(mpWindow& chart, double ymin, double ymax)
{
    // The empty chart (its axes alone) keeps the plain range.
    const ParameterYRange y =
        chart.CountAllLayers() > AxisLayers ? PaddedYRange(ymin, ymax) : ParameterYRange{ymin, ymax};
    chart.Fit(ParameterFitXMin, ParameterFitXMax, y.min, y.max);
}
