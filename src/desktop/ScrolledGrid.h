#pragma once
// A grid of the editing pages. Scrolling a window makes GTK move each of its children, and a
// hidden child (a cell editor, kept hidden after its first edit) fails a check of GTK's
// (gtk_widget_set_allocation) at every scroll: while a hidden editor is there, the cells are
// drawn again instead and only the shown editor is moved with them.

#include <wx/grid.h>

class ScrolledGrid : public wxGrid {
public:
    using wxGrid::wxGrid;

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;
};
