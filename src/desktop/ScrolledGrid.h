#pragma once
// A grid of the editing pages: it scrolls without GTK's failed checks while a cell editor is
// hidden (ScrollShownChildren), and keeps its place when a cell is pressed.

#include <wx/grid.h>

class ScrolledGrid : public wxGrid {
public:
    using wxGrid::wxGrid;

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;
    // Nothing while a pointer press is handled: the toolkit brings a pressed cell cut at the
    // grid's edge wholly into view, which slid the grid under the pointer (by a column's hidden
    // part, 120 pixels on a small screen) as the cell was selected and its editor opened.
    using wxGrid::Scroll;
    void Scroll(int x, int y) override;
};
