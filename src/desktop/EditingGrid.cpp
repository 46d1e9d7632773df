/*
 * Implements the grid helpers the editing pages share. FillRows empties a grid through ClearRows,
 * which drops any open editor before the rows go, then fills the rows, widens columns with
 * FitColumns and scrolls back with ShowFirstColumn. EditCell runs a page's edit function on a
 * changed cell and counts each refusal it shows in a file-level counter. CommitEditor compares
 * that counter before and after closing the editor, whose changed event reaches EditCell, to learn
 * whether its commit was refused. Caption gives Tell its title by walking up to the nearest
 * labelled static box.
 */
#include "desktop/EditingGrid.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>

#include "desktop/GridEdit.h"
#include "desktop/TypedChoiceEditor.h"
#include "simulation/TRoom.h"
#include "views/Prompter.h"

namespace EditingGrid {

namespace {
// Only ever incremented, so callers compare two readings rather than read a meaning into the value
// itself.
unsigned cellRefusalsShown = 0;  // by EditCell, so that a commit knows whether it was refused
}  // namespace

void Tell(wxWindow* parent, wxGrid* grid, const std::string& text)
{
    Prompter::Get().MessageBox(wxString::FromUTF8(text), Caption(grid), wxOK, parent);
}

wxString Caption(wxGrid* grid)
{
    // Walks from the grid's parent through every ancestor, so a grid nested in two boxes takes the
    // inner box's title; a null grid skips the loop.
    for (wxWindow* w = grid ? grid->GetParent() : nullptr; w; w = w->GetParent()) {
        if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
            // Trimmed on both sides so that a label of only spaces counts as empty and the search
            // goes on upward.
            const wxString label = wxString(box->GetLabel()).Trim().Trim(false);
            if (!label.empty()) return label;
        }
    }
    return "Sorvi";
}

std::string CellText(wxGrid* grid, int row, int col)
{
    // An event row or column of -1, or one past the end, yields an empty string instead of
    // reaching GetCellValue.
    if (row < 0 || col < 0 || row >= grid->GetNumberRows() || col >= grid->GetNumberCols()) return {};
    return grid->GetCellValue(row, col).utf8_string();
}

void ClearRows(wxGrid* grid)
{
    DropEditor(grid);  // hidden after its row had gone, it crashed the toolkit
    if (grid->GetNumberRows() > 0) grid->DeleteRows(0, grid->GetNumberRows());
}

bool CommitEditor(wxGrid* grid)
{
    // With no open editor there is nothing to commit, which counts as accepted.
    if (!grid || !grid->IsCellEditControlEnabled()) return true;
    const unsigned before = cellRefusalsShown;
    grid->DisableCellEditControl();  // the changed event reaches the cell's handler
    // A refusal shown while the editor closed has bumped the counter, so unequal readings mean
    // refused.
    return cellRefusalsShown == before;
}

void DropEditor(wxGrid* grid)
{
    if (!grid || !grid->IsCellEditControlEnabled()) return;
    // GetCellEditor hands back a counted reference that the caller must release, hence the DecRef
    // after Reset.
    wxGridCellEditor* editor = grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol());
    editor->Reset();  // the cell's own text: closing it changes nothing
    editor->DecRef();
    // Closing after the reset leaves the cell with the text it had before editing began.
    grid->DisableCellEditControl();
}

void FillRows(wxGrid* grid, unsigned count, const std::function<RoomGrids::Row(unsigned)>& row, int choiceColumn,
              const std::vector<std::string>& choices, bool typed)
{
    // The choices are converted once, outside the row loop, and given to each row's editor.
    wxArrayString items;
    for (const std::string& choice : choices) items.Add(wxString::FromUTF8(choice));
    ClearRows(grid);
    grid->AppendRows(static_cast<int>(count));
    for (unsigned i = 0; i < count; ++i) {
        const int r = static_cast<int>(i);
        // Each row gets its own editor object, handed to the grid for that cell.
        if (choiceColumn >= 0)
            grid->SetCellEditor(r, choiceColumn,
                                typed ? new TypedChoiceEditor(items) : new wxGridCellChoiceEditor(items));
        const RoomGrids::Row texts = row(i);
        // A row with fewer texts than columns leaves its remaining cells empty.
        for (size_t col = 0; col < texts.size(); ++col)
            grid->SetCellValue(r, static_cast<int>(col), wxString::FromUTF8(texts[col]));
    }
    FitColumns(grid);
    ShowFirstColumn(grid);  // a new project's rows from their start
}

void FitColumns(wxGrid* grid)
{
    // A client DC on the grid window lets each renderer measure text as the cells actually show
    // it.
    wxClientDC dc(grid->GetGridWindow());
    const wxFont labelFont = grid->GetLabelFont();
    bool changed = false;
    for (int col = 0; col < grid->GetNumberCols(); ++col) {
        int widest = 0, h = 0;
        // The label's width starts the maximum, measured in the label font, so no column ends
        // narrower than its heading.
        grid->GetTextExtent(grid->GetColLabelValue(col), &widest, &h, nullptr, nullptr, &labelFont);
        // What each cell's renderer needs for the text it shows, in the cell's font.
        for (int row = 0; row < grid->GetNumberRows(); ++row) {
            const wxGridCellAttrPtr attr = grid->GetOrCreateCellAttrPtr(row, col);
            const wxGridCellRendererPtr renderer = attr->GetRendererPtr(grid, row, col);
            widest = std::max(widest, renderer->GetBestSize(*grid, *attr, dc, row, col).GetWidth());
        }
        // Never shrinks a column: an 80-pixel column with 100-pixel text becomes 112 with the
        // 12-pixel padding, while one with 50-pixel text stays 80.
        const int width = GridEdit::FittedColumnWidth(grid->GetColSize(col), widest);
        if (width != grid->GetColSize(col)) {
            grid->SetColSize(col, width);
            changed = true;
        }
    }
    // One refresh, and only when some width changed.
    if (changed) grid->ForceRefresh();
}

void ShowFirstColumn(wxGrid* grid, int upTo)
{
    if (!grid) return;
    // The grid pointer is captured by value; the copy queued below runs on the grid's own event
    // queue.
    auto back = [grid, upTo] {
        // Already at the left edge: nothing to do, and the vertical position is left alone.
        if (grid->GetViewStart().x == 0) return;
        if (upTo >= 0 && upTo < grid->GetNumberCols()) {
            // Right edge of column upTo in client pixels, row labels included: a cell ending at
            // 500 plus 80 label pixels gives 580, which against a 560-wide client keeps the slide.
            const int right = grid->CellToRect(0, upTo).GetRight() + grid->GetRowLabelSize();
            if (right >= grid->GetClientSize().x) return;  // the cell edited would be cut
        }
        // Only the horizontal start is reset; the rows stay where they were scrolled.
        grid->Scroll(0, grid->GetViewStart().y);
    };
    // Run once now and once more after the current event, since the toolkit may slide the grid
    // again after this handler returns.
    back();
    grid->CallAfter(back);
}

void SelectLastRow(wxGrid* grid)
{
    if (grid->GetNumberRows() > 0) grid->SelectRow(grid->GetNumberRows() - 1);
}

bool EditCell(wxGridEvent& event, wxWindow* parent, wxGrid* grid, TRoom& room, EditFn edit)
{
    // Skip lets the grid's default handling continue whatever this function returns.
    event.Skip();
    // Only the changed event is acted on, and not while a simulation is active; the text then
    // stays in the cell and false is returned.
    if (event.GetEventType() != wxEVT_GRID_CELL_CHANGED || room.SimulationActive()) return false;
    const int row = event.GetRow(), col = event.GetCol();
    // The answer carries a refusal, an optional corrected cell text and whether the room changed,
    // each independent of the others.
    const RoomGrids::CellEdit answer = edit(room, row, col, CellText(grid, row, col));
    if (!answer.refusal.empty()) {
        // Counted before the message is shown, so CommitEditor sees the refusal.
        ++cellRefusalsShown;
        Tell(parent, grid, answer.refusal);
    }
    // Written back only when the edit function supplies a text, such as a corrected value.
    if (answer.cell) grid->SetCellValue(row, col, wxString::FromUTF8(*answer.cell));
    FitColumns(grid);  // the typed or corrected text
    ShowFirstColumn(grid, col);
    return answer.changed;
}

void PlainNumberColumns(wxGrid* grid, int first, int last)
{
    // Dropped first because SetColAttr below replaces the editor of a column whose editor may be
    // open.
    DropEditor(grid);
    for (int col = first; col <= last; ++col) {
        // A fresh attribute per column, holding a plain text editor and a string renderer.
        auto* attr = new wxGridCellAttr;
        attr->SetEditor(new wxGridCellTextEditor);
        attr->SetRenderer(new wxGridCellStringRenderer);
        grid->SetColAttr(col, attr);
    }
}

}  // namespace EditingGrid
