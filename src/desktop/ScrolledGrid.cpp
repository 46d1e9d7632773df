#include "desktop/ScrolledGrid.h"

#include "desktop/ScrolledPage.h"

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
    if (HandlingPointerPress()) return;
    wxGrid::Scroll(x, y);
}
