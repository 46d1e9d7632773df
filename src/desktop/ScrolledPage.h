#pragma once
// A panel that scrolls where its window is too small for it (the pages of the editing notebook,
// the standard-room designer). A control that takes the focus from the keyboard (Tab) is
// brought into view; one that takes it from a pointer press is left where it is, so that the
// release lands on it too (a page that scrolled between the press and the release moved the
// button from under the pointer, and the click was lost); nor is a grid partly in view that
// takes it (its cell editor opening, or the focus back from the editor).

#include <wx/scrolwin.h>

class ScrolledPage : public wxScrolledWindow {
public:
    // With `alwaysVertical`, the vertical bar is always shown: one that comes and goes would
    // narrow the page under its content and bring a horizontal bar with it.
    explicit ScrolledPage(wxWindow* parent, bool alwaysVertical = true);

    // While a child is hidden, the page is drawn again instead (see ScrollShownChildren).
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

protected:
    bool ShouldScrollToChildOnFocus(wxWindow* child) override;
};

// Whether the toolkit is handling a pointer button press (or a touch) right now.
bool HandlingPointerPress();

// Scrolling a window makes GTK move each of its children, and a hidden child (the Simulation
// page's information box, a grid's cell editor after its first edit) fails a check of GTK's
// (gtk_widget_set_allocation) at every scroll. When `window` has a hidden child, this moves its
// shown children by (dx, dy) and has the window drawn again, and returns true; else it does
// nothing and returns false (the toolkit's scroll is then the one to use).
bool ScrollShownChildren(wxWindow& window, int dx, int dy);
