/*
 * Paints a vertical axis layer: the name, alignment flags, tick choice and label format are packed
 * into axis settings and passed, with the window's view, to the shared axis painter.
 */
#include "views/charts/mpScaleY.h"

#include "views/charts/AxisPainter.h"
#include "views/charts/mpWindow.h"

wxIMPLEMENT_DYNAMIC_CLASS(mpScaleY, mpLayer);

mpScaleY::mpScaleY(wxString name, int flags, bool ticks) : m_flags(flags), m_ticks(ticks)
{
    SetName(name);
    m_font = *wxSMALL_FONT;
    SetPen(*wxGREY_PEN);
    m_type = mpLAYER_AXIS;
}

charts::AxisSettings mpScaleY::Settings() const
{
    return {m_name.utf8_string(), m_flags, m_ticks, charts::kLabelNumber, m_labelFormat.utf8_string(),
            m_drawOutsideMargins, {}};
}

void mpScaleY::Plot(wxDC& dc, mpWindow& w)
{
    if (!m_visible) return;
    // Settings are rebuilt on every paint, so setter changes appear on the next plot.
    charts::PlotAxis(dc, m_pen, m_font, w.GetView(), Settings(), charts::LayoutScaleY);
}
