/*
 * Floating info boxes in window pixels: a plain box, a mouse-coordinates readout and a curve
 * legend. Each Plot first calls KeepPlace, which scales the corner after a window resize through
 * KeepPlaceOnResize and resets the drag reference; dragging goes through Move, relative to that
 * reference. The legend collects the visible plot layers and their name sizes and lays them out
 * with LayoutLegend. When avoiding curves, it first moves to where PlaceLegend finds the fewest
 * pieces of the mpFXY layers' points.
 */
#include "views/charts/mpInfoLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "views/charts/ChartDc.h"
#include "views/charts/InfoLayout.h"
#include "views/charts/mpFXY.h"
#include "views/charts/mpWindow.h"

wxIMPLEMENT_DYNAMIC_CLASS(mpInfoLayer, mpLayer);

mpInfoLayer::mpInfoLayer() : m_dim(0, 0, 1, 1), m_reference(0, 0), m_brush(*wxTRANSPARENT_BRUSH)
{
    m_type = mpLAYER_INFO;
}

// m_reference starts at the rectangle's corner, so a Move before any UpdateReference is relative
// to it.
mpInfoLayer::mpInfoLayer(wxRect rect, const wxBrush* brush)
    : m_dim(rect), m_reference(rect.GetPosition()), m_brush(brush ? *brush : *wxTRANSPARENT_BRUSH)
{
    m_type = mpLAYER_INFO;
}

void mpInfoLayer::UpdateInfo(mpWindow&, wxEvent&) {}

bool mpInfoLayer::Inside(wxPoint& point)
{
    return m_dim.Contains(point);
}

void mpInfoLayer::Move(wxPoint delta)
{
    // The offset is taken from m_reference, not the current corner, so repeated Move calls during
    // one drag do not add up; UpdateReference fixes the new start.
    m_dim.SetPosition(m_reference + delta);
}

void mpInfoLayer::UpdateReference()
{
    m_reference = m_dim.GetPosition();
}

void mpInfoLayer::KeepPlace(mpWindow& w)
{
    charts::InfoBox box{m_dim.x, m_dim.y, m_dim.width, m_dim.height};
    if (charts::KeepPlaceOnResize(box, m_winX, m_winY, w.GetScrX(), w.GetScrY())) {
        m_dim.x = box.x;
        m_dim.y = box.y;
        // The scaled corner becomes the drag reference; otherwise the next drag would start from
        // the old place.
        UpdateReference();
    }
}

void mpInfoLayer::Plot(wxDC& dc, mpWindow& w)
{
    if (!m_visible) return;
    KeepPlace(w);
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    dc.DrawRectangle(m_dim.x, m_dim.y, m_dim.width, m_dim.height);
}

mpInfoCoords::mpInfoCoords() = default;

mpInfoCoords::mpInfoCoords(wxRect rect, const wxBrush* brush) : mpInfoLayer(rect, brush) {}

void mpInfoCoords::UpdateInfo(mpWindow& w, wxEvent& event)
{
    // Only mouse motion updates the text, and this type check is what lets the cast to
    // wxMouseEvent hold.
    if (event.GetEventType() != wxEVT_MOTION) return;
    const auto& mouse = static_cast<wxMouseEvent&>(event);
    m_content.Printf(wxT("x = %f\ny = %f"), w.p2x(mouse.GetX()), w.p2y(mouse.GetY()));
}

void mpInfoCoords::Plot(wxDC& dc, mpWindow& w)
{
    if (!m_visible) return;
    KeepPlace(w);
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    dc.SetFont(m_font);
    wxCoord tw = 0, th = 0;
    dc.GetMultiLineTextExtent(m_content, &tw, &th);
    charts::InfoBox box{m_dim.x, m_dim.y, m_dim.width, m_dim.height};
    // The box grows with the text but never shrinks, so it keeps the size of the largest readout
    // shown.
    charts::GrowToText(box, {tw, th});
    m_dim.width = box.width;
    m_dim.height = box.height;
    dc.DrawRectangle(m_dim.x, m_dim.y, m_dim.width, m_dim.height);
    dc.DrawText(m_content, m_dim.x + 5, m_dim.y + 5);
}

mpInfoLegend::mpInfoLegend() = default;

mpInfoLegend::mpInfoLegend(wxRect rect, const wxBrush* brush) : mpInfoLayer(rect, brush) {}

namespace {

// The visible curves of the window and the sizes of their names in the current font.
void LegendEntries(wxDC& dc, mpWindow& w, std::vector<mpLayer*>& entries, std::vector<charts::TextSize>& sizes)
{
    for (unsigned int i = 0; i < w.CountAllLayers(); ++i) {
        mpLayer* layer = w.GetLayer(static_cast<int>(i));
        // Only visible plot layers are listed, and entries and sizes stay index-aligned for the
        // drawing loop.
        if (!layer || layer->GetLayerType() != mpLAYER_PLOT || !layer->IsVisible()) continue;
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(layer->GetName(), &tw, &th);
        entries.push_back(layer);
        sizes.push_back({tw, th});
    }
}

// The point curves of the window in window pixels.
std::vector<charts::PixelCurve> PixelCurves(mpWindow& w)
{
    std::vector<charts::PixelCurve> curves;
    for (unsigned int i = 0; i < w.CountAllLayers(); ++i) {
        auto* layer = dynamic_cast<mpFXY*>(w.GetLayer(static_cast<int>(i)));
        if (!layer || !layer->IsVisible()) continue;
        charts::PixelCurve curve;
        curve.continuous = layer->GetContinuity();
        double x = 0, y = 0;
        layer->Rewind();
        // The layer is rewound before reading. Non-finite points are dropped, so in a joined curve
        // their neighbours count as one segment.
        while (layer->GetNextXY(x, y))
            if (std::isfinite(x) && std::isfinite(y)) curve.points.emplace_back(w.x2p(x), w.y2p(y));
        curves.push_back(std::move(curve));
    }
    return curves;
}

}  // namespace

void mpInfoLegend::Move(wxPoint delta)
{
    // A dragged legend stays where it was put, because dragging turns the automatic placement off.
    m_avoidCurves = false;
    mpInfoLayer::Move(delta);
}

wxSize mpInfoLegend::MaxSize(mpWindow& w) const
{
    // A zero or negative share means no bounds, which LayoutLegend reads as one column.
    if (m_maxShare <= 0) return {0, 0};
    const int width = w.GetScrX() - w.GetMarginLeft() - w.GetMarginRight();
    const int height = w.GetScrY() - w.GetMarginTop() - w.GetMarginBottom();
    // The placement's insets (6 pixels) on both sides.
    return {std::max(1, width - 12), std::max(1, static_cast<int>(m_maxShare * height))};
}

wxSize mpInfoLegend::MeasureFor(wxDC& dc, mpWindow& w)
{
    dc.SetFont(m_font);
    std::vector<mpLayer*> entries;
    std::vector<charts::TextSize> sizes;
    LegendEntries(dc, w, entries, sizes);
    const wxSize bound = MaxSize(w);
    const charts::LegendDrawing legend = charts::LayoutLegend(0, 0, sizes, bound.y, bound.x);
    return {legend.width, legend.drawn ? legend.height : 0};
}

bool mpInfoLegend::FindsFreePlace(wxDC& dc, mpWindow& w)
{
    const wxSize size = MeasureFor(dc, w);
    const charts::PlotArea area{w.GetMarginLeft(), w.GetScrX() - w.GetMarginRight(), w.GetMarginTop(),
                                w.GetScrY() - w.GetMarginBottom()};
    return charts::PlaceLegend(area, size.x, size.y, PixelCurves(w)).covered == 0;
}

void mpInfoLegend::Plot(wxDC& dc, mpWindow& w)
{
    if (!m_visible) return;
    KeepPlace(w);
    dc.SetBrush(m_brush);
    dc.SetFont(m_font);

    std::vector<mpLayer*> entries;
    std::vector<charts::TextSize> sizes;
    LegendEntries(dc, w, entries, sizes);
    const wxSize bound = MaxSize(w);
    // The layout at (0, 0) serves only to size the box for placing; it is redone below at the
    // chosen corner because its lines and names carry absolute positions.
    if (m_avoidCurves) {
        const charts::LegendDrawing size = charts::LayoutLegend(0, 0, sizes, bound.y, bound.x);
        const charts::PlotArea area{w.GetMarginLeft(), w.GetScrX() - w.GetMarginRight(), w.GetMarginTop(),
                                    w.GetScrY() - w.GetMarginBottom()};
        const charts::LegendPlace place = charts::PlaceLegend(area, size.width, size.height, PixelCurves(w));
        m_dim.x = place.box.x;
        m_dim.y = place.box.y;
        UpdateReference();
    }
    const charts::LegendDrawing legend = charts::LayoutLegend(m_dim.x, m_dim.y, sizes, bound.y, bound.x);
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    // The width is stored even for a legend that is not drawn, and the height then keeps its last
    // value.
    m_dim.width = legend.width;
    if (!legend.drawn) return;
    m_dim.height = legend.height;
    dc.DrawRectangle(m_dim.x, m_dim.y, m_dim.width, m_dim.height);
    // When the legend is drawn, samples and names hold one item per entry, in the order
    // LegendEntries produced.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        dc.SetPen(entries[k]->GetPen());
        const charts::ChartLine& s = legend.samples[k];
        dc.DrawLine(s.x0, s.y0, s.x1, s.y1);
        dc.DrawText(entries[k]->GetName(), legend.names[k].x, legend.names[k].y);
    }
}
