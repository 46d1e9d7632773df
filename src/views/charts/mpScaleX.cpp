/*
 * A horizontal axis layer that only keeps settings; Plot copies them into charts::AxisSettings and
 * hands layout to LayoutScaleX and painting to PlotAxis.
 */
#include "views/charts/mpScaleX.h"

#include "views/charts/AxisPainter.h"
#include "views/charts/mpWindow.h"

wxIMPLEMENT_DYNAMIC_CLASS(mpScaleX, mpLayer);

mpScaleX::mpScaleX(wxString name, int flags, bool ticks, unsigned int type)
    : m_flags(flags), m_ticks(ticks), m_labelType(type)
{
    SetName(name);
    m_font = *wxSMALL_FONT;
    SetPen(*wxGREY_PEN);
    m_type = mpLAYER_AXIS;
}

charts::AxisSettings mpScaleX::Settings() const
{
    // Positional: the order must match AxisSettings's fields, with the name and format as UTF-8.
    return {m_name.utf8_string(), m_flags,     m_ticks, m_labelType, m_labelFormat.utf8_string(),
            m_drawOutsideMargins, m_tickLabels};
}

void mpScaleX::Plot(wxDC& dc, mpWindow& w)
{
    if (!m_visible) return;
    charts::PlotAxis(dc, m_pen, m_font, w.GetView(), Settings(), charts::LayoutScaleX);
}
