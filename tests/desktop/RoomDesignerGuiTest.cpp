// The standard-room designer: its room follows the fields as they are typed; Apply hands the
// room over, Cancel writes nothing.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "desktop/DesktopTestFolder.h"
#include "desktop/DialogInput.h"
#include "desktop/ProjectCommands.h"
#include "desktop/RoomDesigner.h"
#include "desktop/StandardRoom.h"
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
    EXPECT_EQ(designer_->room->NumPlanes, 17u);  // one quadrilateral lies on a line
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
    EXPECT_EQ(designer_->room->NumPlanes, 17u);  // one quadrilateral lies on a line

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
    EXPECT_GT(designer_->room->NumPlanes, 0u);

    // Zeros everywhere never fail: nothing is left of the room.
    for (wxSpinCtrlDouble* field : designer_->SpinCtrl) Type(field, "0");
    EXPECT_EQ(designer_->room->NumPlanes, 0u);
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

// Apply refuses a field that is empty, not a number, negative or above the range, as the other
// pages refuse theirs: its message quoting the text, the field showing its last good value again,
// the designer left open and the hand-over file as it was.
TEST_F(RoomDesignerTest, ApplyRefusesADimensionThatIsNoLength)
{
    const char* const names[9] = {"L1", "L", "L2", "W1", "W", "W2", "H1", "H", "H2"};
    // The numeric entry drops keys that make no number: "abc" leaves the field empty.
    const char* const refused[] = {"", "abc", "-2", "-0.5", "1000.5"};
    WriteText("Temporary.txt", "previous");
    for (int field = 0; field < 9; ++field) {
        for (const char* text : refused) {
            SCOPED_TRACE(std::string(names[field]) + " \"" + text + "\"");
            const double was = designer_->SpinCtrl[static_cast<size_t>(field)]->GetValue();
            prompter.Reset();
            Type(designer_->SpinCtrl[static_cast<size_t>(field)], text);
            const std::string shown = designer_->SpinCtrl[static_cast<size_t>(field)]->GetTextValue().utf8_string();
            prompter.AnswerMessageBox(wxOK);
            designer_->SetReturnCode(-1);
            Click(designer_->Button1);
            EXPECT_EQ(designer_->GetReturnCode(), -1) << "the designer stays";
            ASSERT_EQ(prompter.Asked().size(), 1u);
            EXPECT_EQ(prompter.Asked()[0].message.utf8_string(), std::string(names[field]) +
                                                                     " (m) takes a number from 0 to 1000: \"" + shown +
                                                                     "\" is refused.\n");
            EXPECT_EQ(prompter.Asked()[0].caption, "Create Standard Rooms");
            EXPECT_DOUBLE_EQ(designer_->SpinCtrl[static_cast<size_t>(field)]->GetValue(), was);
            EXPECT_EQ(ReadText("Temporary.txt"), "previous");
        }
    }
    const float dims[9] = {designer_->L1, designer_->L,  designer_->L2, designer_->W1, designer_->W,
                           designer_->W2, designer_->H1, designer_->H,  designer_->H2};
    const float defaults[9] = {3, 4, 5, 6, 8, 3, 1, 5, 1.5f};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(dims[i], defaults[i]) << names[i];
}

// A design is judged by the room it builds: every field at 0 on the default room, Apply. Only a
// middle section without width or a room without height is refused, naming the field and
// putting its last good value back; the others are handed over and load as a closed room.
// Before, every 0 was refused, and the plain shoebox (side sections of no length) could not be
// designed.
TEST_F(RoomDesignerTest, EveryFieldAtZeroIsJudgedByTheRoom)
{
    const char* const names[9] = {"L1", "L", "L2", "W1", "W", "W2", "H1", "H", "H2"};
    const float defaults[9] = {3, 4, 5, 6, 8, 3, 1, 5, 1.5f};
    for (int field = 0; field < 9; ++field) {
        SCOPED_TRACE(names[field]);
        // The defaults typed again, each field left as the user moves on: the design to go back to.
        for (int i = 0; i < 9; ++i) {
            Type(designer_->SpinCtrl[static_cast<size_t>(i)], wxString::FromCDouble(defaults[i], 2).utf8_str());
            designer_->FieldLeft(i);
        }
        Type(designer_->SpinCtrl[static_cast<size_t>(field)], "0");
        WriteText("Temporary.txt", "previous");
        const bool breaks = field == 4 || field == 7;  // W, H
        prompter.Reset();
        if (breaks) prompter.AnswerMessageBox(wxOK);
        designer_->SetReturnCode(-1);
        Click(designer_->Button1);
        if (breaks) {
            EXPECT_EQ(designer_->GetReturnCode(), -1);
            ASSERT_EQ(prompter.Asked().size(), 1u);
            const std::string why = field == 4 ? "fall into separate parts" : "enclose no volume";
            EXPECT_EQ(prompter.Asked()[0].message.utf8_string(),
                      std::string(names[field]) + " (m) takes a length that builds a closed room: \"0\" is refused. " +
                          "With it the room would " + why + ".\n");
            EXPECT_EQ(designer_->SpinCtrl[static_cast<size_t>(field)]->GetTextValue(),
                      wxString::FromCDouble(defaults[field], 2));
            EXPECT_EQ(ReadText("Temporary.txt"), "previous");
            continue;
        }
        EXPECT_EQ(designer_->GetReturnCode(), wxID_OK);
        EXPECT_TRUE(prompter.Asked().empty()) << prompter.Asked()[0].message;
        ProjectLoad load;
        projtest::Quietly([&] { load = LoadProjectRoom("Temporary.txt"); });
        ASSERT_TRUE(load) << load.error;
        EXPECT_EQ(load.room->NumPlanes, designer_->room->NumPlanes);
        std::vector<const TPlane*> planes;
        for (unsigned p = 0; p < load.room->NumPlanes; ++p) planes.push_back(load.room->plane[p].get());
        EXPECT_EQ(static_cast<int>(JudgeRoom(planes)), static_cast<int>(RoomFault::None));
    }

    // The shoebox: side sections of no length, whatever their widths and floors say.
    const char* const shoebox[9] = {"0", "8", "0", "8", "8", "8", "0", "4", "0"};
    for (size_t i = 0; i < 9; ++i) Type(designer_->SpinCtrl[i], shoebox[i]);
    designer_->SetReturnCode(-1);
    Click(designer_->Button1);
    ASSERT_EQ(designer_->GetReturnCode(), wxID_OK);
    const std::vector<std::string> planes = SectionLines(ReadText("Temporary.txt"), "<PLANES>", "</PLANES>");
    EXPECT_EQ(planes.size(), 6u);
    ProjectLoad load;
    projtest::Quietly([&] { load = LoadProjectRoom("Temporary.txt"); });
    ASSERT_TRUE(load) << load.error;
    EXPECT_NEAR(load.room->Volume, 256.0, 1e-3);
}

// A floor above the ceiling folds the room: refused, naming the field the user changed last
// (the one that broke the room that was good), which shows its good value again.
TEST_F(RoomDesignerTest, AFoldedRoomIsRefusedNamingItsField)
{
    WriteText("Temporary.txt", "previous");
    struct Step {
        const char *h1, *h, *h2, *message;
        float h1After, hAfter, h2After;
    };
    const Step steps[] = {
        {"6", "5", "1.5",
         "H1 (m) takes a length that builds a closed room: \"6\" is refused. With it the room would fold through "
         "itself.\n",
         1, 5, 1.5f},
        // H1 4 is fine under H 5; then the ceiling comes down under it.
        {"4", "3.5", "4",
         "H (m) takes a length that builds a closed room: \"3.5\" is refused. With it the room would fold through "
         "itself.\n",
         4, 5, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        prompter.Reset();
        // Each field typed and left, as the user moves from one to the next.
        Type(designer_->SpinCtrl[6], s.h1);
        designer_->FieldLeft(6);
        Type(designer_->SpinCtrl[7], s.h);
        designer_->FieldLeft(7);
        Type(designer_->SpinCtrl[8], s.h2);
        designer_->FieldLeft(8);
        prompter.AnswerMessageBox(wxOK);
        designer_->SetReturnCode(-1);
        Click(designer_->Button1);
        EXPECT_EQ(designer_->GetReturnCode(), -1);
        ASSERT_EQ(prompter.Asked().size(), 1u);
        EXPECT_EQ(prompter.Asked()[0].message.utf8_string(), s.message);
        EXPECT_EQ(ReadText("Temporary.txt"), "previous");
        EXPECT_FLOAT_EQ(designer_->H1, s.h1After);
        EXPECT_FLOAT_EQ(designer_->H, s.hAfter);
        EXPECT_FLOAT_EQ(designer_->H2, s.h2After);
        EXPECT_DOUBLE_EQ(designer_->SpinCtrl[6]->GetValue(), s.h1After);
        EXPECT_DOUBLE_EQ(designer_->SpinCtrl[7]->GetValue(), s.hAfter);
    }
    // A text that is no number and a field that breaks the room: both named at once.
    prompter.Reset();
    Type(designer_->SpinCtrl[3], "-2");
    Type(designer_->SpinCtrl[4], "0");
    prompter.AnswerMessageBox(wxOK);
    Click(designer_->Button1);
    ASSERT_EQ(prompter.Asked().size(), 1u);
    EXPECT_EQ(prompter.Asked()[0].message.utf8_string(),
              "W1 (m) takes a number from 0 to 1000: \"-2\" is refused.\n"
              "W (m) takes a length that builds a closed room: \"0\" is refused. With it the room would fall into "
              "separate parts.\n");
    EXPECT_EQ(designer_->SpinCtrl[3]->GetTextValue(), "6.00");
    EXPECT_EQ(designer_->SpinCtrl[4]->GetTextValue(), "8.00");

    // What is left is a good room: Apply hands it over.
    designer_->SetReturnCode(-1);
    Click(designer_->Button1);
    EXPECT_EQ(designer_->GetReturnCode(), wxID_OK);
}

// A refused field gets back what it held when the user last left it, never a part of what was
// typed since: typed key by key, "150" of "1500" (or "4" of "45" under a ceiling of 5) built a
// good room on the way and came back after the refusal, and a second Apply built it.
TEST_F(RoomDesignerTest, ARefusedFieldGetsBackWhatItHeldWhenLeft)
{
    struct Case {
        int field;
        const char *before, *typed, *message;
    };
    const Case cases[] = {
        {1, "7", "1500", "L (m) takes a number from 0 to 1000: \"1500\" is refused.\n"},
        {1, "6", "2000", "L (m) takes a number from 0 to 1000: \"2000\" is refused.\n"},
        {6, "1.00", "45",
         "H1 (m) takes a length that builds a closed room: \"45\" is refused. With it the room would fold through "
         "itself.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        wxSpinCtrlDouble* field = designer_->SpinCtrl[static_cast<size_t>(c.field)];
        Type(field, c.before);
        designer_->FieldLeft(c.field);
        const std::string typed = c.typed;
        for (size_t k = 1; k <= typed.size(); ++k) Type(field, typed.substr(0, k).c_str());
        designer_->FieldLeft(c.field);
        WriteText("Temporary.txt", "previous");
        prompter.Reset();
        prompter.AnswerMessageBox(wxOK);
        designer_->SetReturnCode(-1);
        Click(designer_->Button1);
        EXPECT_EQ(designer_->GetReturnCode(), -1);
        ASSERT_EQ(prompter.Asked().size(), 1u);
        EXPECT_EQ(prompter.Asked()[0].message.utf8_string(), c.message);
        const double before = std::atof(c.before);
        EXPECT_DOUBLE_EQ(field->GetValue(), before);
        EXPECT_EQ(field->GetTextValue(), wxString::FromCDouble(before, 2));
        EXPECT_EQ(ReadText("Temporary.txt"), "previous");
        // Apply again builds what the fields show.
        prompter.Reset();
        Click(designer_->Button1);
        EXPECT_EQ(designer_->GetReturnCode(), wxID_OK);
        EXPECT_TRUE(prompter.Asked().empty());
        RoomDimensions built{designer_->L1, designer_->L,  designer_->L2, designer_->W1, designer_->W,
                             designer_->W2, designer_->H1, designer_->H,  designer_->H2};
        EXPECT_FLOAT_EQ(DimensionAt(built, c.field), static_cast<float>(before));
    }
}

// The length of the room's plane edges that the other planes' edges do not meet: 0 for a
// closed room. Edges are split where another plane's corner lies on them.
double OpenEdgeLength(const TRoom& room)
{
    std::vector<TPoint3D> corners;
    for (unsigned p = 0; p < room.NumPlanes; ++p)
        for (const TPoint3D& v : room.plane[p]->vertice) corners.push_back(v);
    auto key = [](const TPoint3D& v) {
        return std::array<long, 3>{std::lround(v.x * 1e4), std::lround(v.y * 1e4), std::lround(v.z * 1e4)};
    };
    std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, std::pair<int, double>> pieces;
    for (unsigned p = 0; p < room.NumPlanes; ++p) {
        const std::vector<TPoint3D>& outline = room.plane[p]->vertice;
        for (size_t i = 0; i < outline.size(); ++i) {
            const TPoint3D a = outline[i], b = outline[(i + 1) % outline.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            const double length2 = dx * dx + dy * dy + dz * dz;
            if (length2 < 1e-12) continue;
            std::vector<double> cuts{0.0, 1.0};
            for (const TPoint3D& c : corners) {
                const double t = ((c.x - a.x) * dx + (c.y - a.y) * dy + (c.z - a.z) * dz) / length2;
                const double ex = a.x + t * dx - c.x, ey = a.y + t * dy - c.y, ez = a.z + t * dz - c.z;
                if (t > 1e-9 && t < 1 - 1e-9 && ex * ex + ey * ey + ez * ez < 1e-10) cuts.push_back(t);
            }
            std::sort(cuts.begin(), cuts.end());
            for (size_t k = 0; k + 1 < cuts.size(); ++k) {
                const TPoint3D from(a.x + cuts[k] * dx, a.y + cuts[k] * dy, a.z + cuts[k] * dz);
                const TPoint3D to(a.x + cuts[k + 1] * dx, a.y + cuts[k + 1] * dy, a.z + cuts[k + 1] * dz);
                if (key(from) == key(to)) continue;
                auto& piece = pieces[std::minmax(key(from), key(to))];
                ++piece.first;
                piece.second = (cuts[k + 1] - cuts[k]) * std::sqrt(length2);
            }
        }
    }
    double open = 0;
    for (const auto& [ends, piece] : pieces)
        if (piece.first % 2 != 0) open += piece.second;
    return open;
}

// A room built from any valid dimensions is closed: its plane edges meet pairwise, every plane
// is seen from outside, and its volume is the sum of its three sections'.
TEST_F(RoomDesignerTest, TheRoomHandedOverIsClosed)
{
    const std::vector<std::array<const char*, 9>> cases = {
        {"3", "4", "5", "6", "8", "3", "1", "5", "1.5"},  // the default room
        {"0.5", "0.5", "0.5", "0.5", "0.5", "0.5", "0.5", "1", "0.5"},
        {"1000", "1000", "1000", "1000", "1000", "1000", "1", "1000", "1"},
        {"2", "10", "3", "8", "8", "8", "0.5", "4", "0.5"},   // as wide everywhere
        {"2", "10", "3", "12", "6", "9", "0.5", "4", "0.5"},  // front and rear wider than the middle
        {"3", "4", "5", "6", "8", "3", "4", "5", "4.5"},      // high floors
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " " + c[1] + " " + c[2] + " " + c[3] + " " + c[4] + " " + c[5] + " " + c[6] +
                     " " + c[7] + " " + c[8]);
        for (size_t i = 0; i < 9; ++i) Type(designer_->SpinCtrl[i], c[i]);
        designer_->SetReturnCode(-1);
        Click(designer_->Button1);
        ASSERT_EQ(designer_->GetReturnCode(), wxID_OK);
        ProjectLoad load;
        projtest::Quietly([&] { load = LoadProjectRoom("Temporary.txt"); });
        ASSERT_TRUE(load) << load.error;
        TRoom& room = *load.room;
        EXPECT_LT(OpenEdgeLength(room), 1e-6);
        for (unsigned p = 0; p < room.NumPlanes; ++p) EXPECT_TRUE(room.plane[p]->IsExternal) << "plane " << p;
        const double l1 = designer_->L1, l = designer_->L, l2 = designer_->L2, w1 = designer_->W1, w = designer_->W,
                     w2 = designer_->W2, h1 = designer_->H1, h = designer_->H, h2 = designer_->H2;
        // The rear's width and floor change linearly from the middle's to the back's.
        const double rear = l2 * (w * h + (w2 - w) * h / 2 - w * h2 / 2 - (w2 - w) * h2 / 3);
        const double volume = l1 * w1 * (h - h1) + l * w * h + rear;
        EXPECT_NEAR(room.Volume, volume, volume * 1e-4);
    }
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
    ASSERT_TRUE(WaitReadyForInput(designer_->SpinCtrl[1])) << "the designer shown, active and idle";
    wxUIActionSimulator input;
    // The pointer over the dialog, so that the keys go to it also without a window manager.
    MovePointer(input, designer_->SpinCtrl[1]->GetScreenRect().GetPosition() + wxPoint(5, 5));
    designer_->SpinCtrl[1]->SetFocus();
    ASSERT_TRUE(WaitUntil([&] {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == designer_->SpinCtrl[1] || focus->GetParent() == designer_->SpinCtrl[1]);
    }));
    input.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !designer_->IsShown(); }));
    EXPECT_EQ(designer_->GetReturnCode(), 0);
    EXPECT_EQ(ReadText("Temporary.txt"), "previous");
}

// Typed with keys, then "Apply" clicked: the entry tidies "-2" or an empty text to "0.00" when
// it loses the focus, and the refusal quoted that, which the user never typed.
TEST_F(RoomDesignerRealInput, ARefusalQuotesWhatWasTyped)
{
    WriteText("Temporary.txt", "previous");
    designer_->Show();
    designer_->Raise();
    ASSERT_TRUE(WaitReadyForInput(designer_->Button1)) << "the designer shown, active and idle";
    wxUIActionSimulator input;
    struct Case {
        size_t field;
        const char* keys;
        const char* message;
    };
    const Case cases[] = {
        {3, "-2", "W1 (m) takes a number from 0 to 1000: \"-2\" is refused.\n"},
        {6, "", "H1 (m) takes a number from 0 to 1000: \"\" is refused.\n"},
        {4, "0",
         "W (m) takes a length that builds a closed room: \"0\" is refused. With it the room would fall into "
         "separate parts.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        wxSpinCtrlDouble* field = designer_->SpinCtrl[c.field];
        const wxString was = field->GetTextValue();
        ClickThrough(input, field, wxPoint(10, field->GetClientSize().y / 2));
        ASSERT_TRUE(WaitUntil([&] {
            const wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == field || focus->GetParent() == field);
        }));
        input.Char('a', wxMOD_CONTROL);
        input.Char(WXK_BACK);
        ASSERT_TRUE(WaitUntil([&] { return field->GetTextValue().empty(); }));
        if (*c.keys) input.Text(c.keys);
        ASSERT_TRUE(WaitUntil([&] { return field->GetTextValue() == c.keys; }));
        prompter.Reset();
        prompter.AnswerMessageBox(wxOK);
        designer_->SetReturnCode(-1);
        ClickThrough(input, designer_->Button1, wxPoint(designer_->Button1->GetClientSize().x / 2, 8));
        ASSERT_TRUE(WaitUntil([&] { return !prompter.Asked().empty(); }));
        EXPECT_EQ(prompter.Asked()[0].message.utf8_string(), c.message);
        EXPECT_EQ(designer_->GetReturnCode(), -1);
        EXPECT_EQ(field->GetTextValue(), was);  // its last good value back
        EXPECT_EQ(ReadText("Temporary.txt"), "previous");
    }
}

// With the user's keys: L at 7, Tab, then 1500 typed over it, Tab, Apply. The refusal put back
// 150.00 (the last part of the entry that built a good room) and the next Apply built it; the
// field gets back 7 and Apply builds 7.
TEST_F(RoomDesignerRealInput, ARefusedFieldNeverGetsBackAPartOfWhatWasTyped)
{
    WriteText("Temporary.txt", "previous");
    designer_->Show();
    designer_->Raise();
    ASSERT_TRUE(WaitReadyForInput(designer_->Button1)) << "the designer shown, active and idle";
    wxUIActionSimulator input;
    wxSpinCtrlDouble* field = designer_->SpinCtrl[1];  // L
    auto focused = [](wxWindow* w) {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == w || focus->GetParent() == w);
    };
    for (const char* keys : {"7", "1500"}) {
        ClickThrough(input, field, wxPoint(10, field->GetClientSize().y / 2));
        ASSERT_TRUE(WaitUntil([&] { return focused(field); }));
        input.Char('a', wxMOD_CONTROL);
        input.Char(WXK_BACK);
        ASSERT_TRUE(WaitUntil([&] { return field->GetTextValue().empty(); }));
        input.Text(keys);
        ASSERT_TRUE(WaitUntil([&] { return field->GetTextValue() == keys; }));
        input.Char(WXK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return !focused(field); }));
    }
    prompter.Reset();
    prompter.AnswerMessageBox(wxOK);
    designer_->SetReturnCode(-1);
    ClickThrough(input, designer_->Button1, wxPoint(designer_->Button1->GetClientSize().x / 2, 8));
    ASSERT_TRUE(WaitUntil([&] { return !prompter.Asked().empty(); }));
    EXPECT_EQ(prompter.Asked()[0].message.utf8_string(), "L (m) takes a number from 0 to 1000: \"1500\" is refused.\n");
    EXPECT_EQ(designer_->GetReturnCode(), -1);
    EXPECT_EQ(field->GetTextValue(), "7.00");
    EXPECT_EQ(ReadText("Temporary.txt"), "previous");

    prompter.Reset();
    ClickThrough(input, designer_->Button1, wxPoint(designer_->Button1->GetClientSize().x / 2, 8));
    ASSERT_TRUE(WaitUntil([&] { return designer_->GetReturnCode() == wxID_OK; }));
    EXPECT_TRUE(prompter.Asked().empty());
    EXPECT_FLOAT_EQ(designer_->L, 7.0f);
    // The middle section runs from L1 = 3 to 10.
    const std::vector<std::string> planes = SectionLines(ReadText("Temporary.txt"), "<PLANES>", "</PLANES>");
    bool ten = false;
    for (const std::string& line : planes) {
        EXPECT_EQ(line.find("153.00"), std::string::npos) << line;
        ten = ten || line.find(" 10.00 ") != std::string::npos;
    }
    EXPECT_TRUE(ten);
}

}  // namespace
