#pragma once
// A grid of the editing pages: it scrolls without GTK's failed checks while a cell editor is
// hidden (ScrollShownChildren).

#include <wx/grid.h>

class ScrolledGrid : public wxGrid {
public:
    using wxGrid::wxGrid;

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;
};
