/*
 * Changes how this grid scrolls: while the grid window has a hidden child, only its shown children
 * move and the label windows scroll along their own axes. Scroll does nothing during a pointer
 * press or while a typed key opens an editor.
 */
#include "desktop/ScrolledGrid.h"

#include "desktop/ScrolledPage.h"

ScrolledGrid::ScrolledGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : wxGrid(parent, id, pos, size, style, name)
{
    // Before the grid's own handler, which opens the editor of the cell typed into.
    Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        event.Skip();
        // A key pressed while the flag is still set leaves it to the CallAfter already queued,
        // which clears it once the events in hand are handled.
        if (openingEditor_) return;
        openingEditor_ = true;
        CallAfter([this] { openingEditor_ = false; });
    });
}

void ScrolledGrid::ScrollWindow(int dx, int dy, const wxRect* rect)
{
    if (!ScrollShownChildren(*GetGridWindow(), dx, dy)) {
        wxGrid::ScrollWindow(dx, dy, rect);
        return;
    }
    GetGridRowLabelWindow()->ScrollWindow(0, dy, rect);
    GetGridColLabelWindow()->ScrollWindow(dx, 0, rect);
}

void ScrolledGrid::Scroll(int x, int y)
{
    if (openingEditor_ || HandlingPointerPress()) return;
    wxGrid::Scroll(x, y);
}
