#pragma once
// A panel that scrolls where its window is too small for it (the pages of the editing notebook,
// the standard-room designer). A control that takes the focus from the keyboard (Tab) is
// brought into view; one that takes it from a pointer press is left where it is, so that the
// release lands on it too (a page that scrolled between the press and the release moved the
// button from under the pointer, and the click was lost).

#include <wx/scrolwin.h>

class ScrolledPage : public wxScrolledWindow {
public:
    // With `alwaysVertical`, the vertical bar is always shown: one that comes and goes would
    // narrow the page under its content and bring a horizontal bar with it.
    explicit ScrolledPage(wxWindow* parent, bool alwaysVertical = true);

protected:
    bool ShouldScrollToChildOnFocus(wxWindow* child) override;
};

// Whether the toolkit is handling a pointer button press (or a touch) right now.
bool HandlingPointerPress();
