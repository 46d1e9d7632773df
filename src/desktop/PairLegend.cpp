/*
 * Draws the pair legend as a scrolling canvas and lays it out with the four charts on their page.
 * Arrange measures each entry's name in the legend's font, reads the first chart's margins, frame
 * and y-label height, and hands them to LayoutParameterPage. It then applies the resulting
 * rectangles and stores the entry positions and scrolled flag that OnPaint draws from. SetEntries
 * alone moves nothing: the positions OnPaint uses come only from Arrange, and OnPaint draws only
 * entries both lists cover.
 */
#include "desktop/PairLegend.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "views/charts/mpLayer.h"
#include "views/charts/mpWindow.h"

PairLegend::PairLegend(wxWindow* parent, wxWindowID id)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, wxSize(0, 0), wxFULL_REPAINT_ON_RESIZE | wxVSCROLL)
{
    // The bars stay hidden until Arrange finds that the names overflow; the wxVSCROLL style only
    // makes scrolling possible.
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    // Paint-style background, so nothing is erased first; OnPaint fills the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PairLegend::OnPaint, this);
}

void PairLegend::SetEntries(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
}

void PairLegend::Arrange(wxWindow& page, mpWindow* const charts[4], PairLegend& legend)
{
    std::vector<charts::TextSize> names;
    {
        wxClientDC dc(&legend);
        dc.SetFont(legend.GetFont());
        for (const Entry& e : legend.entries_) {
            const wxSize size = dc.GetTextExtent(wxString::FromUTF8(e.name));
            names.push_back({size.x, size.y});
        }
    }
    // The charts' margins with their frames, and the height of their y labels.
    ChartMargins margins;
    // Fallback label height used when there is no first chart or its layer 1 is not an mpLayer.
    int labelHeight = 17;
    if (charts[0]) {
        // The frame is the border outside the client area, split between opposite sides with the
        // odd pixel going right and down: a frame 5 wide adds 2 on the left and 3 on the right.
        const wxSize frame = charts[0]->GetSize() - charts[0]->GetClientSize();
        margins = {charts[0]->GetMarginTop() + frame.y / 2, charts[0]->GetMarginRight() + frame.x - frame.x / 2,
                   charts[0]->GetMarginBottom() + frame.y - frame.y / 2, charts[0]->GetMarginLeft() + frame.x / 2};
        // Layer 1 holds the y axis; the height of the sample text "0.5" in its font stands for the
        // label height.
        if (auto* y = dynamic_cast<mpLayer*>(charts[0]->GetLayer(1))) {
            wxClientDC dc(charts[0]);
            dc.SetFont(y->GetFont());
            labelHeight = dc.GetTextExtent("0.5").y;
        }
    }
    const wxSize size = page.GetClientSize();
    // A metric of zero or less falls back to 16 pixels below.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &legend);
    const ParameterPage layout =
        LayoutParameterPage(size.x, size.y, names, margins, scrollBar > 0 ? scrollBar : 16, labelHeight);
    for (int i = 0; i < 4; ++i)
        if (charts[i])
            charts[i]->SetSize(layout.charts[i].x, layout.charts[i].y, layout.charts[i].width, layout.charts[i].height);
    // Kept for OnPaint, in the legend's virtual, scrolled coordinates.
    legend.drawing_ = layout.entries;
    legend.scrolled_ = layout.scrolled;
    legend.SetSize(layout.legend.x, layout.legend.y, layout.legend.width, layout.legend.height);
    // One entry's height a scroll step.
    const int line = names.empty() ? 10 : std::max(1, names.front().height);
    legend.SetScrollRate(0, line);
    legend.SetVirtualSize(layout.entries.width, layout.entries.height);
    legend.ShowScrollbars(wxSHOW_SB_NEVER, layout.scrolled ? wxSHOW_SB_ALWAYS : wxSHOW_SB_NEVER);
    // Back to the top when everything fits, so an old scroll offset cannot hide entries.
    if (!layout.scrolled) legend.Scroll(0, 0);
    // Hidden when the layout gives it no area.
    legend.Show(layout.legend.width > 0 && layout.legend.height > 0);
    legend.Refresh(false);
}

void PairLegend::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Shifts the DC by the scroll offset so that the laid-out coordinates draw in place.
    DoPrepareDC(dc);
    const wxSize client = GetClientSize();
    // The box covers at least the whole virtual area, so rows scrolled into view keep the white
    // background.
    const wxSize size(std::max(client.x, drawing_.width), std::max(client.y, drawing_.height));
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    // Stops at the shorter of the entries and the laid-out samples, so entries set after the last
    // Arrange are drawn only where positions exist.
    for (std::size_t k = 0; k < entries_.size() && k < drawing_.samples.size(); ++k) {
        wxColour colour;
        colour.SetRGB(entries_[k].colour);
        // Thicker than the curves (2 pixels), so that the colours are told apart here.
        dc.SetPen(wxPen(colour, 3, wxPENSTYLE_SOLID));
        const charts::ChartLine& s = drawing_.samples[k];
        dc.DrawLine(s.x0, s.y0, s.x1, s.y1);
        dc.DrawText(wxString::FromUTF8(entries_[k].name), drawing_.names[k].x, drawing_.names[k].y);
    }
}
