#pragma once
// What the dialog tests do in place of the user's mouse and keys: a button clicked, a field
// typed into, a click through the window system.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <wx/combobox.h>
#include <wx/event.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "support/gui/GuiTest.h"

namespace desktoptest {

inline void Click(wxWindow* control)
{
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// The user's typing: the text of the field's entry replaced as a keystroke would, so that the
// field sends its own text event. (The control's SetValue would tidy the text first.)
inline void Type(wxSpinCtrlDouble* field, const char* text)
{
    using SetText = void (*)(void* entry, const char* text);
    static const auto setText = reinterpret_cast<SetText>(dlsym(RTLD_DEFAULT, "gtk_entry_set_text"));
    ASSERT_NE(setText, nullptr) << "the toolkit is not built on GTK";
    setText(field->GetHandle(), text);  // a numeric entry may refuse some of it, as it would keystrokes
}

// A grid cell typed into through its own editor, which is left open (no Enter, no Tab, no
// click elsewhere).
inline void TypeInCell(wxGrid* grid, int row, int col, const wxString& text)
{
    grid->SetGridCursor(row, col);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown()) << row << "," << col;
    wxGridCellEditor* editor = grid->GetCellEditor(row, col);
    wxControl* control = editor->GetControl();
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        combo->SetValue(text);
    else if (auto* entry = dynamic_cast<wxTextCtrl*>(control))
        entry->SetValue(text);
    else
        ADD_FAILURE() << "unexpected editor control";
    editor->DecRef();
}

// The pointer moved to `screen` (screen pixels) through the window system, and the move waited
// for; without a window manager the keys then go to the window under it.
inline void MovePointer(wxUIActionSimulator& input, wxPoint screen)
{
    input.MouseMove(screen);
    ASSERT_TRUE(WaitUntil([&] { return wxGetMousePosition() == screen; }));
}

// A left click through the window system at `at` (client pixels of `window`).
inline void ClickThrough(wxUIActionSimulator& input, wxWindow* window, wxPoint at)
{
    MovePointer(input, window->ClientToScreen(at));
    input.MouseClick();
}

}  // namespace desktoptest
