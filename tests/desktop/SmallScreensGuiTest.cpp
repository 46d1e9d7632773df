// The main window and the standard-room designer on a laptop screen (1366 x 768) and a small one
// (1024 x 600), under a window manager as on a desktop: each size runs in a child program with
// an X server of that size (support/gui/ScaledRun.h); the suites below skip in a run of their
// own.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "desktop/DesktopProjectSupport.h"
#include "desktop/DialogInput.h"
#include "desktop/FrameOnScreen.h"
#include "desktop/RoomDesigner.h"
#include "desktop/RoomGrids.h"
#include "desktop/SorviwxFrame.h"
#include "support/gui/GuiTest.h"
#include "support/gui/ScaledRun.h"

using namespace desktoptest;

namespace {

class SmallScreen : public FrameOnScreen {
protected:
    void BeforeFrame() override { WriteText("room.txt", TinyProject()); }

    void Open()
    {
        prompter.AnswerFile("room.txt");
        wxCommandEvent event(wxEVT_MENU);
        projtest::Quietly([&] { frame->OnOpenFile(event); });
        PumpEvents();
    }
    bool Small() const { return StartedScreen() == "1024x600"; }
    wxScrolledWindow* Page(int index)
    {
        frame->Notebook1->SetSelection(static_cast<size_t>(index));
        PumpEvents();
        return dynamic_cast<wxScrolledWindow*>(frame->Notebook1->GetPage(static_cast<size_t>(index)));
    }
    // The window's rectangle in the page's visible area (page client pixels).
    static wxRect InPage(wxWindow* page, wxWindow* window)
    {
        return {page->ScreenToClient(window->GetScreenPosition()), window->GetSize()};
    }
};

// Start-up gave a Gtk-CRITICAL (the menu bar allocated 2 pixels) under a window manager; the
// harness fails a test on any GTK warning. The Simulation page never scrolls sideways (a Tab
// once did and cut the labels), and the last grid of a page shows its scroll bars where the page
// leaves it room.
TEST_F(SmallScreen, TheMainWindowFitsItsPages)
{
    Open();
    wxScrolledWindow* simulation = Page(0);
    ASSERT_NE(simulation, nullptr);
    simulation->Layout();
    EXPECT_LE(simulation->GetVirtualSize().x, simulation->GetClientSize().x) << "no sideways scroll";
    for (wxWindow* field : {static_cast<wxWindow*>(frame->input_temperature),
                            static_cast<wxWindow*>(frame->input_numrays), static_cast<wxWindow*>(frame->progress)})
        EXPECT_LE(InPage(simulation, field).GetRight(), simulation->GetClientSize().x) << field->GetName();

    struct Last {
        int page;
        wxGrid* grid;
    };
    for (const Last& last :
         {Last{1, frame->PlaneLayerGrid}, Last{2, frame->SourceGrid}, Last{3, frame->ReceiverGrid}}) {
        wxScrolledWindow* page = Page(last.page);
        ASSERT_NE(page, nullptr);
        page->Scroll(0, 0);
        PumpEvents();
        const wxRect grid = InPage(page, last.grid);
        EXPECT_GE(grid.height, 120) << last.grid->GetName();
        if (!Small()) {
            EXPECT_LE(grid.GetBottom(), page->GetClientSize().y) << last.grid->GetName() << " cut at the page's edge";
        }
    }
}

// At 1024 x 600 Start and the progress were under "General Options", below the page's edge:
// a user had to scroll to find how to run. Both are in view on the page as it opens.
TEST_F(SmallScreen, StartIsInViewWithoutScrolling)
{
    Open();
    wxScrolledWindow* simulation = Page(0);
    ASSERT_NE(simulation, nullptr);
    ASSERT_EQ(simulation->GetViewStart(), wxPoint(0, 0));
    for (wxWindow* control : {static_cast<wxWindow*>(frame->Button1), static_cast<wxWindow*>(frame->progress)}) {
        const wxRect at = InPage(simulation, control);
        EXPECT_GE(at.y, 0) << control->GetName();
        EXPECT_LE(at.GetBottom(), simulation->GetClientSize().y) << control->GetName();
        EXPECT_LE(at.GetRight(), simulation->GetClientSize().x) << control->GetName();
    }
    EXPECT_TRUE(frame->Button1->IsEnabled());
}

// The main window with the scroll bars the program asks GTK for (beside the content, not laid
// over it: SorviwxApp), which the toolkit reads as each scrolled window is made.
class SmallScreenProgramBars : public SmallScreen {
protected:
    void BeforeFrame() override
    {
        SmallScreen::BeforeFrame();
        const char* was = std::getenv("GTK_OVERLAY_SCROLLING");
        overlay_ = was ? std::optional<std::string>(was) : std::nullopt;
        setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    }
    void TearDown() override
    {
        SmallScreen::TearDown();
        if (overlay_)
            setenv("GTK_OVERLAY_SCROLLING", overlay_->c_str(), 1);
        else
            unsetenv("GTK_OVERLAY_SCROLLING");
    }

private:
    std::optional<std::string> overlay_;
};

// At 1024 x 600 the Geometry page scrolled sideways (the vertex fields did not fit beside the
// plane selection), and the Material Association grid, as wide as the page's content, had its
// vertical scroll bar out of view, showing one row at a time: scrolled to its end, the page
// shows the grid whole, its scroll bars in view, and never scrolls sideways.
TEST_F(SmallScreenProgramBars, TheAssociationGridShowsItsRowsAndScrollBars)
{
    Open();
    wxCommandEvent add(wxEVT_BUTTON);
    for (int k = 0; k < 5; ++k) frame->OnAddPlaneLayer(add);
    wxScrolledWindow* geometry = Page(1);
    ASSERT_NE(geometry, nullptr);
    wxGrid* grid = frame->PlaneLayerGrid;
    ASSERT_GE(grid->GetNumberRows(), 6);
    int unitX = 0, unitY = 0;
    geometry->GetScrollPixelsPerUnit(&unitX, &unitY);
    ASSERT_GT(unitY, 0);
    const int end = std::max(0, (geometry->GetVirtualSize().y - geometry->GetClientSize().y + unitY - 1) / unitY);
    geometry->Scroll(0, end);
    ASSERT_TRUE(WaitUntil([&] { return geometry->GetViewStart().y == end; }));
    PumpEvents();
    const wxSize client = geometry->GetClientSize();
    EXPECT_LE(geometry->GetVirtualSize().x, client.x) << "the page scrolls sideways";
    const wxRect box = InPage(geometry, grid);
    const std::string at = "grid at (" + std::to_string(box.x) + ", " + std::to_string(box.y) + ") " +
                           std::to_string(box.width) + " x " + std::to_string(box.height) + " in a page " +
                           std::to_string(client.x) + " x " + std::to_string(client.y);
    EXPECT_GE(box.x, 0) << at;
    EXPECT_GE(box.y, 0) << at;
    EXPECT_LE(box.GetRight(), client.x - 1) << at << ": its vertical scroll bar out of view";
    EXPECT_LE(box.GetBottom(), client.y - 1) << at << ": its horizontal scroll bar out of view";
    // More than one row whole above the grid's horizontal scroll bar.
    const int bar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, grid);
    const wxRect shown = box.Intersect(wxRect(wxPoint(0, 0), client));
    const int rows = (shown.height - grid->GetColLabelSize() - std::max(0, bar)) / grid->GetDefaultRowSize();
    EXPECT_GE(rows, 2) << at;
}

// The association grid keeps its first column in view: after an edit of a layer's material, after
// a refusal and in the next project opened. It slid sideways to bring the material cell whole
// into view and cut the layer names ("r", "ng", "s"), and the slide was carried into the next
// project.
TEST_F(SmallScreenProgramBars, TheAssociationGridKeepsItsFirstColumnInView)
{
    Open();
    wxCommandEvent add(wxEVT_BUTTON);
    for (int k = 0; k < 3; ++k) frame->OnAddPlaneLayer(add);
    ASSERT_NE(Page(1), nullptr);
    wxGrid* grid = frame->PlaneLayerGrid;
    // A layer name as long as a user's, so that the material column reaches the grid's edge.
    TypeInCell(grid, 1, 0, "Ceiling_over_the_rear_balcony_seats");
    projtest::Quietly([&] { EXPECT_TRUE(frame->CommitPendingCells()); });
    auto firstColumnShown = [&] {
        PumpEvents();
        const wxRect cell = grid->CellToRect(1, 0);
        const wxPoint at = grid->CalcScrolledPosition(cell.GetTopLeft());
        return grid->GetViewStart().x == 0 && at.x >= 0;
    };
    // A material chosen, a name refused (another layer's), a material chosen again.
    struct Edit {
        int col;
        const char* text;
        bool refused;
    };
    for (const Edit& e : {Edit{RoomGrids::kMaterialColumn, "Concrete", false}, Edit{0, "Walls", true},
                          Edit{RoomGrids::kMaterialColumn, "Concrete", false}}) {
        SCOPED_TRACE(e.text);
        prompter.Reset();
        if (e.refused) prompter.AnswerMessageBox(wxOK);
        TypeInCell(grid, 1, e.col, e.text);
        projtest::Quietly([&] { frame->CommitPendingCells(); });
        EXPECT_EQ(prompter.Asked().size(), e.refused ? 1u : 0u);
        EXPECT_TRUE(WaitUntil(firstColumnShown)) << grid->GetViewStart().x;
    }
    // Slid by hand, the next project opened shows the first column again.
    grid->Scroll(3, grid->GetViewStart().y);
    PumpEvents();
    ASSERT_EQ(grid->GetViewStart().x, 3);
    frame->ProjectStatus = 1;  // nothing to ask about
    Open();
    EXPECT_TRUE(WaitUntil([&] {
        PumpEvents();
        return grid->GetViewStart().x == 0;
    })) << grid->GetViewStart().x;
}

// The designer (taller than 600 pixels) stays on the screen and scrolls; every field keeps its
// natural height (its last row was drawn 6 pixels high, with GTK warnings) and lies within the
// scrolled range.
TEST_F(SmallScreen, TheDesignerShowsEveryFieldAtItsHeight)
{
    RoomDesigner* designer = nullptr;
    projtest::Quietly([&] { designer = new RoomDesigner(frame); });
    designer->Show();
    ASSERT_TRUE(WaitUntil([&] { return designer->IsShownOnScreen(); }));
    PumpEvents();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect shown = designer->GetScreenRect();
    EXPECT_TRUE(screen.Contains(shown)) << shown.x << "," << shown.y << " " << shown.width << " x " << shown.height;
    auto* content = dynamic_cast<wxScrolledWindow*>(designer->SpinCtrl[0]->GetParent()->GetParent());
    ASSERT_NE(content, nullptr);
    const wxSize virt = content->GetVirtualSize();
    for (wxSpinCtrlDouble* field : designer->SpinCtrl) {
        EXPECT_GE(field->GetSize().y, field->GetBestSize().y) << field->GetId() - RoomDesigner::ID_SPINCTRL;
        const wxPoint at = content->CalcUnscrolledPosition(content->ScreenToClient(field->GetScreenPosition()));
        EXPECT_LE(at.y + field->GetSize().y, virt.y);
        EXPECT_LE(at.x + field->GetSize().x, virt.x);
    }
    if (Small()) {
        EXPECT_GT(virt.y, content->GetClientSize().y) << "the designer scrolls at 1024 x 600";
    }
    designer->Destroy();
    PumpEvents();
}

// The designer scrolls up and down only: at 1024 x 600 its content was wider than the screen, and
// moving through the fields (Tab brings each into view) slid it sideways, Apply and the field
// labels with it. The preview gives up the width instead; Apply keeps its place across the page.
TEST_F(SmallScreen, TheDesignerNeverScrollsSideways)
{
    RoomDesigner* designer = nullptr;
    projtest::Quietly([&] { designer = new RoomDesigner(frame); });
    designer->Show();
    ASSERT_TRUE(WaitUntil([&] { return designer->IsShownOnScreen(); }));
    PumpEvents();
    auto* content = dynamic_cast<wxScrolledWindow*>(designer->SpinCtrl[0]->GetParent()->GetParent());
    ASSERT_NE(content, nullptr);
    EXPECT_LE(content->GetVirtualSize().x, content->GetClientSize().x);
    const int applyX = designer->Button1->GetScreenPosition().x;
    std::vector<wxWindow*> stops(designer->SpinCtrl.begin(), designer->SpinCtrl.end());
    stops.push_back(designer->Button2);
    stops.push_back(designer->Button1);
    for (wxWindow* w : stops) {
        w->SetFocus();
        PumpEvents();
        EXPECT_EQ(content->GetViewStart().x, 0) << w->GetId();
        EXPECT_EQ(designer->Button1->GetScreenPosition().x, applyX) << w->GetId();
    }
    designer->Destroy();
    PumpEvents();
}

// Scrolling a window with a hidden child made GTK fail a check (gtk_widget_set_allocation) at
// every step: the Material List scrolled sideways after an edit (its cell editor hidden), the
// Simulation page scrolled with its information box hidden. The harness fails the test on such
// a message; the cells and the shown editor move with the scroll.
TEST_F(SmallScreen, WindowsWithHiddenChildrenScrollQuietly)
{
    Open();
    Page(1);
    wxGrid& grid = *frame->MaterialGrid;
    ASSERT_GT(grid.GetNumberRows(), 0);
    grid.SetGridCursor(0, 2);
    grid.EnableCellEditControl();
    ASSERT_TRUE(grid.IsCellEditControlShown());
    projtest::Quietly([&] { grid.DisableCellEditControl(); });
    PumpEvents();
    int unitX = 0, unitY = 0;
    grid.GetScrollPixelsPerUnit(&unitX, &unitY);
    ASSERT_GT(unitX, 0);
    for (int x : {3, 8, 0}) {
        grid.Scroll(x, 0);
        PumpEvents();
        if (x != 8) {
            EXPECT_EQ(grid.GetViewStart().x, x);
        }
    }
    // An editor opened on a scrolled grid keeps its place on its cell when the grid scrolls.
    grid.Scroll(4, 0);
    PumpEvents();
    grid.SetGridCursor(0, 9);
    grid.EnableCellEditControl();
    ASSERT_TRUE(grid.IsCellEditControlShown());
    wxGridCellEditor* editor = grid.GetCellEditor(0, 9);
    wxWindow* control = editor->GetControl();
    editor->DecRef();
    auto offset = [&] {
        return control->GetPosition().x - grid.CalcScrolledPosition(grid.CellToRect(0, 9).GetTopLeft()).x;
    };
    const int onCell = offset();
    grid.Scroll(2, 0);
    PumpEvents();
    EXPECT_NEAR(offset(), onCell, 1);
    projtest::Quietly([&] { grid.DisableCellEditControl(); });

    wxScrolledWindow* simulation = Page(0);
    ASSERT_FALSE(frame->textinfo->IsShown());
    const wxPoint before = InPage(simulation, frame->Button1).GetTopLeft();
    simulation->Scroll(0, 3);
    PumpEvents();
    const int moved = before.y - InPage(simulation, frame->Button1).y;
    int pageUnitX = 0, pageUnitY = 0;
    simulation->GetScrollPixelsPerUnit(&pageUnitX, &pageUnitY);
    EXPECT_EQ(moved, simulation->GetViewStart().y * pageUnitY) << "the controls move with the page";
    simulation->Scroll(0, 0);
    PumpEvents();
    TakeCoreErrors();
}

// Real clicks (the child runs one program on its own display). Input goes to the window shown,
// active and idle; a control's place on the screen is read after the toolkit has laid it out
// (WaitIdle), not right after a scroll. The window has the program's scroll bars: a bar laid over
// the content widens under a pointer near it and takes the press meant for what lies below.
class SmallScreenRealInput : public SmallScreenProgramBars {
protected:
    void SetUp() override
    {
        SmallScreenProgramBars::SetUp();
        if (NotStarted()) return;
        Open();
        ASSERT_TRUE(WaitReadyForInput(frame)) << "the main window shown, active and idle";
    }
    // The frame laid out and drawn after what the test did.
    void Settle() { ASSERT_TRUE(WaitIdle(frame)); }
    // Scrolls `page` so that `control` ends a few pixels above the page's bottom edge, the box
    // around it cut there: the focus brought into view would scroll the page.
    void ShowAtBottom(wxScrolledWindow* page, wxWindow* control)
    {
        page->Scroll(0, 0);
        Settle();
        const int bottom = page->CalcUnscrolledPosition(InPage(page, control).GetBottomLeft()).y;
        int unitX = 0, unitY = 0;
        page->GetScrollPixelsPerUnit(&unitX, &unitY);
        const int top = std::max(0, bottom + 15 - page->GetClientSize().y);
        page->Scroll(0, (top + unitY - 1) / unitY);
        Settle();
    }
    // The first plane layer's material cell cut at the grid's right edge (a long layer name), the
    // grid a few pixels above the Geometry page's bottom with that cell's row in view: the cell's
    // rectangle in the grid's unscrolled cells.
    wxRect CutMaterialCellAtThePagesBottom(wxScrolledWindow* geometry, wxGrid& grid)
    {
        wxWindow* cells = grid.GetGridWindow();
        ShowAtBottom(geometry, cells);
        grid.Scroll(0, 0);
        Settle();
        const int col = RoomGrids::kMaterialColumn;
        grid.SetColSize(col - 1, cells->GetClientSize().x - 40);
        Settle();
        const wxRect cell = grid.CellToRect(0, col);
        geometry->Scroll(geometry->GetViewStart().x,
                         geometry->GetViewStart().y - (cells->GetSize().y - cell.GetBottom()) / 10);
        Settle();
        return cell;
    }
    // A click at `at` (client pixels of `window`) on the window as laid out now.
    void Click(wxWindow* window, wxPoint at)
    {
        Settle();
        ClickThrough(input, window, at);
    }
    wxUIActionSimulator input;
};

// At 1366 x 768 a first click on "Add Receiver" scrolled the page about 110 pixels (the focus
// brought its box into view), the button moved from under the pointer and nothing was added; a
// first click into the Material Association grid scrolled the page 160 pixels. At 1024 x 600
// the Geometry page scrolls, its last box cut at the page's edge: the page stays and the click
// acts. Tab still scrolls to the control it focuses.
TEST_F(SmallScreenRealInput, AFirstClickOnAScrolledPageActs)
{
    if (!Small()) GTEST_SKIP() << "the pages fit the screen";
    wxScrolledWindow* geometry = Page(1);
    wxButton* add = frame->BtnAddPlaneLayer;
    ASSERT_TRUE(add->IsEnabled());
    ShowAtBottom(geometry, add);
    const wxPoint start = geometry->GetViewStart();
    ASSERT_GT(InPage(geometry, add->GetParent()).GetBottom(), geometry->GetClientSize().y + 20)
        << "the box must be cut for the case to mean anything";
    const int rows = frame->PlaneLayerGrid->GetNumberRows();
    Click(add, wxPoint(add->GetSize().x / 2, add->GetSize().y / 2));
    EXPECT_TRUE(WaitUntil([&] { return frame->PlaneLayerGrid->GetNumberRows() == rows + 1; }))
        << "one click, one layer";
    EXPECT_EQ(geometry->GetViewStart(), start) << "the page scrolled under the pointer";

    // Tab from the last field of the Simulation page to the first option below it brings the
    // option into view.
    wxScrolledWindow* simulation = Page(0);
    simulation->Scroll(0, 0);
    Settle();
    ASSERT_GT(InPage(simulation, frame->CheckBox1).GetBottom(), simulation->GetClientSize().y);
    frame->input_numrays->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == frame->input_numrays; }));
    Settle();
    input.Char(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == frame->CheckBox1; }));
    Settle();
    EXPECT_GT(simulation->GetViewStart().y, 0);
    EXPECT_LE(InPage(simulation, frame->CheckBox1).GetBottom(), simulation->GetClientSize().y)
        << "the focused option was left below the page's edge";

    // The first click into a cell of the association grid selects it, the page still.
    geometry = Page(1);
    wxGrid& grid = *frame->PlaneLayerGrid;
    ASSERT_GT(grid.GetNumberRows(), 0);
    const wxRect cell = grid.CellToRect(0, 0);
    wxWindow* cells = grid.GetGridWindow();
    ShowAtBottom(geometry, cells);
    geometry->Scroll(geometry->GetViewStart().x,
                     geometry->GetViewStart().y - (cells->GetSize().y - cell.GetBottom()) / 10);
    Settle();
    const wxPoint at = grid.CalcScrolledPosition(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
    ASSERT_LT(InPage(geometry, cells).y + at.y, geometry->GetClientSize().y) << "the cell in view";
    grid.SetGridCursor(grid.GetNumberRows() - 1, 1);
    const wxPoint before = geometry->GetViewStart();
    Click(cells, at);
    EXPECT_TRUE(WaitUntil([&] { return grid.GetGridCursorRow() == 0 && grid.GetGridCursorCol() == 0; }));
    EXPECT_EQ(geometry->GetViewStart(), before);
}

// A press on a cell cut at the grid's edge, or a key typed into it, slid the grid sideways to
// bring the whole cell into view (15 pixels at 1366 x 768 for a plane layer's material, more on
// a small screen), under the pointer: the grid keeps its place, as the pages do.
TEST_F(SmallScreenRealInput, PressingACellKeepsTheGridInPlace)
{
    wxScrolledWindow* geometry = Page(1);
    wxGrid& grid = *frame->PlaneLayerGrid;
    wxWindow* cells = grid.GetGridWindow();
    const wxRect cell = CutMaterialCellAtThePagesBottom(geometry, grid);
    const int col = RoomGrids::kMaterialColumn;
    ASSERT_GT(cell.GetRight(), cells->GetClientSize().x) << "the cell must be cut for the case to mean anything";
    const wxPoint at = grid.CalcScrolledPosition(wxPoint(cell.x + 20, cell.y + cell.height / 2));
    ASSERT_LT(InPage(geometry, cells).y + at.y, geometry->GetClientSize().y) << "the cell in view";
    const wxPoint start = grid.GetViewStart();
    const wxPoint pageStart = geometry->GetViewStart();
    // A double click selects the cell and opens its editor, as a user opens one. Its two presses
    // go out together, so GTK takes them for a double click however busy the machine is (a
    // click, then a second one on the selected cell, opened the editor only when the second
    // came within GTK's double-click time).
    MovePointer(input, cells->ClientToScreen(at));
    input.MouseDblClick();
    ASSERT_TRUE(WaitUntil([&] { return grid.GetGridCursorRow() == 0 && grid.GetGridCursorCol() == col; }));
    ASSERT_TRUE(WaitUntil([&] { return grid.IsCellEditControlShown(); }));
    ASSERT_TRUE(WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
    Settle();
    EXPECT_EQ(grid.GetViewStart(), start) << "selected and being edited";
    EXPECT_EQ(geometry->GetViewStart(), pageStart) << "the page slid as the cell was pressed";
    input.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !grid.IsCellEditControlShown(); }));
    ASSERT_TRUE(WaitUntil([&] {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == &grid || focus->GetParent() == &grid);
    })) << "the grid takes the keys";
    Settle();
    input.Char('C');  // the first key typed opens the editor
    ASSERT_TRUE(WaitUntil([&] { return grid.IsCellEditControlShown(); }));
    Settle();
    EXPECT_EQ(grid.GetViewStart(), start) << "being typed into";
    EXPECT_EQ(geometry->GetViewStart(), pageStart) << "the page slid to the grid's box";
    input.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !grid.IsCellEditControlShown(); }));
    Settle();
    EXPECT_EQ(geometry->GetViewStart(), pageStart) << "the grid took the focus back";
}

// A slow second click on the selected cell opens its editor, as many users open one: the press
// held past the double-click time on the material cut at the grid's right edge, the grid cut at
// the page's bottom edge. Where that cell lay under the page's scroll bar (the page once scrolled
// sideways at 1024 x 600), the held press scrolled the page to its end, the release landed
// elsewhere and no editor opened.
TEST_F(SmallScreenRealInput, ASlowSecondClickOnTheSelectedCellOpensItsEditor)
{
    wxScrolledWindow* geometry = Page(1);
    wxGrid& grid = *frame->PlaneLayerGrid;
    ASSERT_GT(grid.GetNumberRows(), 0);
    wxWindow* cells = grid.GetGridWindow();
    const wxRect cell = CutMaterialCellAtThePagesBottom(geometry, grid);
    const int col = RoomGrids::kMaterialColumn;
    const wxPoint at = grid.CalcScrolledPosition(wxPoint(cell.x + 20, cell.y + cell.height / 2));
    const wxPoint inPage = InPage(geometry, cells).GetPosition() + at;
    ASSERT_TRUE(wxRect(geometry->GetClientSize()).Contains(inPage)) << "the cell in the page's view";
    if (Small()) {
        ASSERT_GT(InPage(geometry, cells).GetBottom(), geometry->GetClientSize().y)
            << "the grid cut at the page's edge";
    }
    grid.SetGridCursor(grid.GetNumberRows() - 1, 0);
    const wxPoint start = grid.GetViewStart();
    const wxPoint pageStart = geometry->GetViewStart();

    Click(cells, at);
    ASSERT_TRUE(WaitUntil([&] { return grid.GetGridCursorRow() == 0 && grid.GetGridCursorCol() == col; }));
    ASSERT_TRUE(WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
    WaitPastDoubleClick(std::chrono::steady_clock::now());
    Settle();
    ASSERT_FALSE(grid.IsCellEditControlShown()) << "a first click selects";
    ASSERT_EQ(geometry->GetViewStart(), pageStart);

    input.MouseDown();
    ASSERT_TRUE(WaitUntil([] { return wxGetMouseState().LeftIsDown(); }));
    WaitPastDoubleClick(std::chrono::steady_clock::now());  // the hold
    EXPECT_EQ(geometry->GetViewStart(), pageStart) << "the page scrolled under the held press";
    input.MouseUp();
    ASSERT_TRUE(WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
    EXPECT_TRUE(WaitUntil([&] { return grid.IsCellEditControlShown(); })) << "the slow second click";
    EXPECT_EQ(grid.GetGridCursorRow(), 0);
    EXPECT_EQ(grid.GetGridCursorCol(), col);
    Settle();
    EXPECT_EQ(grid.GetViewStart(), start);
    EXPECT_EQ(geometry->GetViewStart(), pageStart);
    input.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !grid.IsCellEditControlShown(); }));
}

}  // namespace

// The suites above at both sizes, each in a program of its own with a window manager.
TEST(SmallScreens, PagesAndDialogsFitLaptopAndSmallScreens)
{
    ExpectPassOnLaptopAndSmallScreens("SmallScreen.*:SmallScreenRealInput.*",
                                      "SmallScreen.TheDesignerShowsEveryFieldAtItsHeight");
}

// The program's scroll bars at both sizes.
TEST(SmallScreens, TheAssociationGridIsInViewOnLaptopAndSmallScreens)
{
    ExpectPassOnLaptopAndSmallScreens("SmallScreenProgramBars.*",
                                      "SmallScreenProgramBars.TheAssociationGridShowsItsRowsAndScrollBars");
}
