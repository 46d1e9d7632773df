#include "desktop/TypedChoiceEditor.h"

#include <wx/combobox.h>

TypedChoiceEditor::TypedChoiceEditor(const wxArrayString& choices) : wxGridCellChoiceEditor(choices, true) {}

void TypedChoiceEditor::StartingKey(wxKeyEvent& event)
{
    const wxChar ch = event.GetUnicodeKey();
    if (!Combo() || ch == WXK_NONE || ch < WXK_SPACE || ch == WXK_DELETE) {
        event.Skip();
        return;
    }
    // As in a text cell: the typed key replaces the cell's text.
    Combo()->SetValue(wxString(ch));
    Combo()->SetInsertionPointEnd();
}

wxGridCellEditor* TypedChoiceEditor::Clone() const
{
    return new TypedChoiceEditor(*this);
}
