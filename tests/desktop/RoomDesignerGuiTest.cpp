// The standard-room designer: its room follows the fields as they are typed; Apply hands the
// room over, Cancel writes nothing.

#include <chrono>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "desktop/DesktopTestFolder.h"
#include "desktop/DialogInput.h"
#include "desktop/RoomDesigner.h"
#include "geometry/TPlane.h"
#include "simulation/TRoom.h"
#include "support/gui/GuiTest.h"
#include "views/GL_Window.h"

using namespace desktoptest;

namespace {

class RoomDesignerTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        folder_ = std::make_unique<ScopedWorkingFolder>();
        projtest::Quietly([this] { designer_ = new RoomDesigner(nullptr); });  // the room's listings
        designer_->HandOverPath = "Temporary.txt";  // the window gives a private file; here the test's folder
    }
    void TearDown() override
    {
        projtest::Quietly([this] { delete designer_; });
        GuiTest::TearDown();
        folder_.reset();
    }

    std::unique_ptr<ScopedWorkingFolder> folder_;
    RoomDesigner* designer_ = nullptr;
};

TEST_F(RoomDesignerTest, StartsFromTheDefaultRoom)
{
    const float expected[9] = {3, 4, 5, 6, 8, 3, 1, 5, 1.5f};
    const float actual[9] = {designer_->L1, designer_->L,  designer_->L2, designer_->W1, designer_->W,
                             designer_->W2, designer_->H1, designer_->H,  designer_->H2};
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << i;
        EXPECT_DOUBLE_EQ(designer_->SpinCtrl[i]->GetValue(), expected[i]) << i;
        EXPECT_EQ(designer_->SpinCtrl[i]->GetDigits(), 2u);
        EXPECT_DOUBLE_EQ(designer_->SpinCtrl[i]->GetMax(), 1000.0);
        EXPECT_DOUBLE_EQ(designer_->SpinCtrl[i]->GetIncrement(), 0.5);
    }
    EXPECT_EQ(designer_->GetTitle(), "Create Standard Rooms");  // once without a title
    ASSERT_NE(designer_->room, nullptr);
    EXPECT_EQ(designer_->room->NumPlanes, 18u);
    EXPECT_EQ(designer_->room->NumMaterials, 3u);
    EXPECT_EQ(designer_->room->NumPlaneLayers, 3u);
    EXPECT_DOUBLE_EQ(designer_->vert[8].x, 12.0);
    EXPECT_DOUBLE_EQ(designer_->vert[8].y, 1.5);
    ASSERT_NE(designer_->MyGLCanvas, nullptr);
    EXPECT_TRUE(designer_->MyGLCanvas->view.DrawRoom);
    EXPECT_NEAR(designer_->MyGLCanvas->view.target.x, 6.0, 1e-6);
    EXPECT_NEAR(designer_->MyGLCanvas->view.target.y, 0.0, 1e-6);
    EXPECT_NEAR(designer_->MyGLCanvas->view.target.z, 2.5, 1e-6);
}

TEST_F(RoomDesignerTest, TypedTextRebuildsTheRoom)
{
    Type(designer_->SpinCtrl[7], "7");  // H
    EXPECT_FLOAT_EQ(designer_->H, 7.0f);
    for (int v : {1, 2, 5, 6, 9}) EXPECT_DOUBLE_EQ(designer_->vert[static_cast<std::size_t>(v)].z, 7.0) << v + 1;
    EXPECT_DOUBLE_EQ(designer_->vert[0].z, 1.0);
    EXPECT_NEAR(designer_->MyGLCanvas->view.target.z, 3.5, 1e-6);
    EXPECT_EQ(designer_->room->NumPlanes, 18u);

    // Half-typed text keeps the dimension until it reads as a number.
    Type(designer_->SpinCtrl[0], "");
    Type(designer_->SpinCtrl[0], "-");
    Type(designer_->SpinCtrl[0], "2x");
    Type(designer_->SpinCtrl[0], "1001");
    EXPECT_EQ(designer_->SpinCtrl[0]->GetTextValue(), "1001");
    EXPECT_FLOAT_EQ(designer_->L1, 3.0f);
    Type(designer_->SpinCtrl[0], "2.5");
    EXPECT_FLOAT_EQ(designer_->L1, 2.5f);
    EXPECT_DOUBLE_EQ(designer_->vert[2].x, 2.5);

    // A ceiling under the front floor folds the room: no message while typing (the harness
    // fails the test on any).
    Type(designer_->SpinCtrl[7], "0.5");
    EXPECT_EQ(designer_->room->NumPlanes, 18u);

    // Zeros everywhere never fail.
    for (wxSpinCtrlDouble* field : designer_->SpinCtrl) Type(field, "0");
    EXPECT_EQ(designer_->room->NumPlanes, 18u);
    EXPECT_TRUE(designer_->MyGLCanvas->view.DrawRoom);
}

TEST_F(RoomDesignerTest, ApplyHandsTheRoomOverAndEndsWithOk)
{
    Type(designer_->SpinCtrl[6], "0.5");  // H1
    modals.Expect([this](wxDialog& d) {
        Click(designer_->Button1);
        return d.GetReturnCode();
    });
    EXPECT_EQ(designer_->ShowModal(), wxID_OK);
    const std::vector<std::string> planes = SectionLines(ReadText("Temporary.txt"), "<PLANES>", "</PLANES>");
    ASSERT_EQ(planes.size(), 17u);
    EXPECT_EQ(planes[0], "4 0.00 3.00 0.50 0.00 3.00 5.00 0.00 -3.00 5.00 0.00 -3.00 0.50 Walls");
    EXPECT_EQ(folder_->Listing(), std::vector<std::string>{"Temporary.txt"});
}

TEST_F(RoomDesignerTest, CancelEndsWithZeroAndWritesNothing)
{
    WriteText("Temporary.txt", "previous");
    modals.Expect([this](wxDialog& d) {
        Click(designer_->Button2);
        return d.GetReturnCode();
    });
    EXPECT_EQ(designer_->ShowModal(), 0);
    EXPECT_EQ(ReadText("Temporary.txt"), "previous");
}

TEST_F(RoomDesignerTest, ApplyThatCannotWriteKeepsTheDesignOpen)
{
    fs::create_directory("Temporary.txt");
    modals.Expect([this](wxDialog& d) {
        d.SetReturnCode(-1);
        Click(designer_->Button1);
        EXPECT_EQ(d.GetReturnCode(), -1);
        Click(designer_->Button2);
        return d.GetReturnCode();
    });
    EXPECT_EQ(designer_->ShowModal(), 0);
    const std::vector<LogEntry> logged = log.Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text, "Cannot save file 'Temporary.txt'.");
    EXPECT_TRUE(fs::is_directory("Temporary.txt"));
}

// A designer opened and closed several times leaves nothing behind (the sanitizer build
// checks the room, the preview and its context).
TEST_F(RoomDesignerTest, DesignersComeAndGo)
{
    for (int i = 0; i < 3; ++i) {
        RoomDesigner* another = nullptr;
        projtest::Quietly([&] { another = new RoomDesigner(nullptr); });
        another->Show();
        PumpEvents();
        Type(another->SpinCtrl[1], "6");
        PumpEvents();
        projtest::Quietly([&] { delete another; });
    }
    PumpEvents();
}

// Keys through the window system (one test at a time on the display).
class RoomDesignerRealInput : public RoomDesignerTest {};

// Escape did nothing: the designer had no button it took for Cancel.
TEST_F(RoomDesignerRealInput, EscapeClosesTheDesignerAsCancelDoes)
{
    WriteText("Temporary.txt", "previous");
    designer_->SetReturnCode(-1);
    designer_->Show();
    designer_->Raise();
    ASSERT_TRUE(WaitUntil([&] { return designer_->SpinCtrl[1]->IsShownOnScreen(); }));
    wxUIActionSimulator input;
    // The pointer over the dialog, so that the keys go to it also without a window manager.
    MovePointer(input, designer_->SpinCtrl[1]->GetScreenRect().GetPosition() + wxPoint(5, 5));
    designer_->SpinCtrl[1]->SetFocus();
    ASSERT_TRUE(WaitUntil([&] {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == designer_->SpinCtrl[1] || focus->GetParent() == designer_->SpinCtrl[1]);
    }));
    input.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !designer_->IsShown(); }, std::chrono::seconds(5)));
    EXPECT_EQ(designer_->GetReturnCode(), 0);
    EXPECT_EQ(ReadText("Temporary.txt"), "previous");
}

}  // namespace
