#include "desktop/ScrolledGrid.h"

#include <algorithm>

void ScrolledGrid::ScrollWindow(int dx, int dy, const wxRect* rect)
{
    wxWindow* cells = GetGridWindow();
    const wxWindowList& children = cells->GetChildren();
    if (std::all_of(children.begin(), children.end(), [](wxWindow* child) { return child->IsShown(); })) {
        wxGrid::ScrollWindow(dx, dy, rect);
        return;
    }
    for (wxWindow* child : children)
        if (child->IsShown()) child->Move(child->GetPosition() + wxPoint(dx, dy));
    cells->Refresh();
    GetGridRowLabelWindow()->ScrollWindow(0, dy, rect);
    GetGridColLabelWindow()->ScrollWindow(dx, 0, rect);
}
