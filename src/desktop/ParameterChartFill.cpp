#include "desktop/ParameterChartFill.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/pen.h>

#include "views/charts/InfoLayout.h"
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

    for (const ParameterCurve& c : data.curves) {
        auto* curve = new mpFXYVector(wxString::FromUTF8(c.name), 0);
        curve->SetData(c.x, c.y);
        curve->SetContinuity(true);
        wxColour colour;
        colour.SetRGB(c.colour);
        curve->SetPen(wxPen(colour, 2, wxPENSTYLE_SOLID));
        curve->SetDrawOutsideMargins(false);
        curve->ShowName(false);
        chart.AddLayer(curve, false);
    }
    if (auto* x = dynamic_cast<mpScaleX*>(chart.GetLayer(0))) {
        x->SetLabelFormat("%.0f");
        std::vector<charts::AxisTick> ticks;
        for (const BandTick& t : data.ticks) ticks.push_back({t.x, t.label});
        x->SetTickLabels(std::move(ticks));
    }
    if (auto* y = dynamic_cast<mpScaleY*>(chart.GetLayer(1))) y->SetLabelFormat("%1.1f");
    if (legend && !data.curves.empty()) {
        auto* info = new mpInfoLegend(wxRect(200, 20, 40, 40), wxTRANSPARENT_BRUSH);
        info->SetAvoidCurves(true);  // placed where no curve is, at every paint
        info->SetMaxShare(charts::LegendShare);
        // A size smaller than the axes' labels: a small chart holds the names in columns.
        wxFont font = info->GetFont().Smaller();
        info->SetFont(font);
        chart.AddLayer(info, false);
    }
    FitParameterChart(chart, data.ymin, data.ymax);
}

void FitParameterChart(mpWindow& chart, double ymin, double ymax)
{
    chart.Fit(ParameterFitXMin, ParameterFitXMax, ymin, ymax);
    mpInfoLegend* info = nullptr;
    for (unsigned int i = 0; i < chart.CountAllLayers() && !info; ++i) {
        auto* legend = dynamic_cast<mpInfoLegend*>(chart.GetLayer(static_cast<int>(i)));
        if (legend && legend->GetAvoidCurves() && legend->IsVisible()) info = legend;
    }
    if (!info) return;
    // No free place for the legend among the curves: room is made for it above them.
    wxClientDC dc(&chart);
    if (info->FindsFreePlace(dc, chart)) return;
    const int areaHeight = chart.GetScrY() - chart.GetMarginTop() - chart.GetMarginBottom();
    const double top =
        charts::HeadroomTop(ymin, ymax, areaHeight, info->MeasureFor(dc, chart).y, 6, charts::HeadroomShare);
    chart.Fit(ParameterFitXMin, ParameterFitXMax, ymin, top);
}
