#pragma once
// Small helpers the editing pages share for their grids and refusal messages.

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "desktop/RoomGrids.h"

class TRoom;
class wxGrid;
class wxGridEvent;
class wxWindow;

namespace EditingGrid {

// A message box about `grid` with an OK button, through the prompter; its caption is the title
// of the box the grid sits in ("Material List", "Sources", ...): the toolkit shows none for its
// default caption.
void Tell(wxWindow* parent, wxGrid* grid, const std::string& text);
// That caption: the label of the grid's box, or the program's name.
wxString Caption(wxGrid* grid);
// The cell's text as UTF-8; "" for a cell outside the grid.
std::string CellText(wxGrid* grid, int row, int col);
// Deletes every row; an open cell editor is closed first and what it holds dropped.
void ClearRows(wxGrid* grid);
// The open cell editor's text committed as Enter commits it: the cell's handler takes or
// refuses it. False when it was refused (the message shown); true when no editor was open.
bool CommitEditor(wxGrid* grid);
// The open cell editor closed and what it holds dropped (the cell keeps its text).
void DropEditor(wxGrid* grid);
// The grid emptied and filled with `count` rows of `row(i)`; column `choiceColumn` of every row
// edited by a drop-down of `choices` (none when it is -1), which also takes typed text when
// `typed` (TypedChoiceEditor; the cell's handler refuses a text that is no choice); columns
// widened to the texts.
void FillRows(wxGrid* grid, unsigned count, const std::function<RoomGrids::Row(unsigned)>& row, int choiceColumn = -1,
              const std::vector<std::string>& choices = {}, bool typed = false);
// Every column at least as wide as its label and each text its cells show, with padding
// (GridEdit::FittedColumnWidth); none made narrower.
void FitColumns(wxGrid* grid);
// The grid scrolled back to its first column (its rows where they are), once the event being
// handled has ended, when the columns up to `upTo` fit the grid's width with it (-1: always):
// the toolkit slides a grid sideways to bring a cell wholly into view, which cut the first
// column's names, and a grid kept the slide into the next project.
void ShowFirstColumn(wxGrid* grid, int upTo = -1);
// Selects the last row (one just added).
void SelectLastRow(wxGrid* grid);
// The cell of `event` handed to `edit` once the grid has stored it (the editor's hidden
// notification comes first, with the old text still in the cell) and unless a run reads the
// room: the refusal shown, the cell's new text written (its column widened to it). True when
// the room changed.
using EditFn = RoomGrids::CellEdit (*)(TRoom& room, int row, int col, const std::string& text);
bool EditCell(wxGridEvent& event, wxWindow* parent, wxGrid* grid, TRoom& room, EditFn edit);
// Columns first..last edited and shown as plain text: the handlers read the typed text in the
// "C" locale, so neither the locale's number format nor a rounded display may change it first.
// An open cell editor is dropped first (its column's editor is replaced).
void PlainNumberColumns(wxGrid* grid, int first, int last);

}  // namespace EditingGrid
