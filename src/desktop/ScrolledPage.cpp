#include "desktop/ScrolledPage.h"

#include <dlfcn.h>

#include <algorithm>

#include <wx/grid.h>

ScrolledPage::ScrolledPage(wxWindow* parent, bool alwaysVertical)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL)
{
    SetScrollRate(10, 10);
    if (alwaysVertical) ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_ALWAYS);
}

void ScrolledPage::ScrollWindow(int dx, int dy, const wxRect* rect)
{
    if (!ScrollShownChildren(*this, dx, dy)) wxScrolledWindow::ScrollWindow(dx, dy, rect);
}

bool ScrollShownChildren(wxWindow& window, int dx, int dy)
{
    const wxWindowList& children = window.GetChildren();
    if (std::all_of(children.begin(), children.end(), [](wxWindow* child) { return child->IsShown(); })) return false;
    for (wxWindow* child : children)
        if (child->IsShown()) child->Move(child->GetPosition() + wxPoint(dx, dy));
    window.Refresh();
    return true;
}

namespace {

// The focus is in a grid that shows part of itself in `page` (its cell editor opened on a cell
// in view, or the grid took the focus back from it): bringing the grid's whole box into view
// slid the page sideways.
bool FocusInGridInView(wxWindow& page)
{
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
        if (auto* grid = dynamic_cast<wxGrid*>(w)) {
            const wxRect shown(page.ClientToScreen(wxPoint(0, 0)), page.GetClientSize());
            return shown.Intersects(grid->GetScreenRect());
        }
    }
    return false;
}

}  // namespace

bool ScrolledPage::ShouldScrollToChildOnFocus(wxWindow* child)
{
    return !HandlingPointerPress() && !FocusInGridInView(*this) && wxScrolledWindow::ShouldScrollToChildOnFocus(child);
}

bool HandlingPointerPress()
{
    // GTK's event being dispatched (its headers are not needed for two calls: a GdkEvent
    // starts with its type).
    using CurrentEvent = void* (*)();
    using FreeEvent = void (*)(void*);
    static const auto current = reinterpret_cast<CurrentEvent>(dlsym(RTLD_DEFAULT, "gtk_get_current_event"));
    static const auto release = reinterpret_cast<FreeEvent>(dlsym(RTLD_DEFAULT, "gdk_event_free"));
    if (!current || !release) return false;
    void* event = current();
    if (!event) return false;
    const int type = *static_cast<const int*>(event);
    release(event);
    // GDK_BUTTON_PRESS, GDK_2BUTTON_PRESS, GDK_3BUTTON_PRESS, GDK_TOUCH_BEGIN
    return type == 4 || type == 5 || type == 6 || type == 37;
}
