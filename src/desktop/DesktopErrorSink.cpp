#include "desktop/DesktopErrorSink.h"

#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include "views/Prompter.h"

namespace {

wxString ToText(const std::string& text)
{
    wxString shown = wxString::FromUTF8(text);
    if (shown.empty() && !text.empty()) shown = wxString(text.c_str(), wxConvISO8859_1);
    return shown;
}

void ShowBox(const wxString& text)
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    Prompter::Get().MessageBox(text, "Error", wxOK | wxICON_ERROR, parent);
}

// A window the program still shows, not closed and waiting for its deletion.
bool WindowOpen()
{
    if (!wxTheApp) return false;
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown() && !window->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(window)) return true;
    return false;
}

// What a thread said once the window has closed (a run stopped by the close says it was
// interrupted) waits for no one: it goes to stderr.
void ShowPosted(const wxString& text)
{
    if (WindowOpen()) {
        ShowBox(text);
        return;
    }
    std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
}

}  // namespace

ErrorHandler DesktopErrorSink()
{
    return [](const std::string& text) -> int {
        const wxString shown = ToText(text);
        if (wxThread::IsMain()) {
            ShowBox(shown);
        } else if (wxTheApp) {
            wxTheApp->CallAfter([shown] { ShowPosted(shown); });
        }
        return 1;
    };
}
