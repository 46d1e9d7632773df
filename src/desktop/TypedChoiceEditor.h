#pragma once
// A grid cell's drop-down that also takes a typed name: the key that opens it on a selected
// cell is its first character (the toolkit's drop-down dropped that key), and the cell's
// handler decides whether the text names one of the choices.

#include <wx/grid.h>

class TypedChoiceEditor : public wxGridCellChoiceEditor {
public:
    explicit TypedChoiceEditor(const wxArrayString& choices);

    void StartingKey(wxKeyEvent& event) override;
    wxGridCellEditor* Clone() const override;
};
