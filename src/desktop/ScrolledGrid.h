#pragma once
// A grid of the editing pages: it scrolls without GTK's failed checks while a cell editor is
// hidden (ScrollShownChildren), and keeps its place when a cell is pressed.

#include <wx/grid.h>

class ScrolledGrid : public wxGrid {
public:
    ScrolledGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxWANTS_CHARS,
                 const wxString& name = wxASCII_STR(wxGridNameStr));

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;
    // Nothing while a pointer press or a key that opens a cell's editor is handled: the toolkit
    // brings the cell wholly into view, which slid the grid sideways (by a column's hidden part,
    // 120 pixels on a small screen) as a cell cut at its edge was selected or typed into.
    using wxGrid::Scroll;
    void Scroll(int x, int y) override;

private:
    bool openingEditor_ = false;  // a typed key is opening the current cell's editor
};
