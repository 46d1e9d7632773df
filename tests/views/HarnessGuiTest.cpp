// The GUI test harness itself: windows come up on the virtual display, nothing modal blocks,
// and what would go unnoticed (a toolkit assertion, an unexpected dialog or prompt, a logged
// error) fails the test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "support/gui/GuiTest.h"

namespace {

// Adds nothing to GuiTest; the tests below use its modals, prompter, log and WaitUntil.
class HarnessGuiTest : public GuiTest {};

TEST_F(HarnessGuiTest, WindowIsShownOnTheDisplayAndFreedAfterTheTest)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "harness", wxDefaultPosition, wxSize(300, 200));
    frame->Show();
    // WaitUntil polls until the frame is on screen. ASSERT stops the test if it never appears,
    // since the size check would then mean nothing.
    ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_GT(frame->GetClientSize().GetWidth(), 0);
    // TearDown destroys it.
}

TEST_F(HarnessGuiTest, ModalDialogsAreAnsweredByTheScriptAndNeverBlock)
{
    // The scripted handler answers the next modal dialog. Returning wxID_YES makes wxMessageBox
    // return wxYES.
    modals.Expect([](wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Question");
        return wxID_YES;
    });
    EXPECT_EQ(wxMessageBox("Save?", "Question", wxYES_NO), wxYES);
    ASSERT_EQ(modals.Seen().size(), 1u);
    // Seen records each dialog as its title and message joined by ": ".
    EXPECT_EQ(modals.Seen()[0], "Question: Save?");

    // With no scripted handler left, the dialog becomes a nonfatal failure instead of blocking,
    // and EXPECT_NONFATAL_FAILURE checks that failure's text.
    EXPECT_NONFATAL_FAILURE(wxMessageBox("Nobody expects this"), "unexpected modal dialog");
}

TEST_F(HarnessGuiTest, PromptsAreAnsweredByTheScript)
{
    // Answers are queued before the calls that consume them, and Asked records every call in
    // order.
    prompter.AnswerQuestion(wxID_NO);
    prompter.AnswerFile("/tmp/room.txt");
    Prompter& ask = Prompter::Get();
    EXPECT_EQ(ask.Question("Discard?", "Question", wxYES_NO, nullptr), wxID_NO);
    EXPECT_EQ(ask.ChooseFile("Open", "", "", "*.txt", wxFD_OPEN, nullptr), "/tmp/room.txt");
    ASSERT_EQ(prompter.Asked().size(), 2u);
    EXPECT_EQ(prompter.Asked()[0].message, "Discard?");

    // No message-box answer is queued, so the call fails nonfatally and returns wxCANCEL.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Prompter::Get().MessageBox("Done", "Sorvi", wxOK, nullptr), wxCANCEL),
                            "unexpected message box");
    // The toolkit shows no title for its default caption: a box must name itself.
    prompter.AnswerMessageBox(wxOK);
    prompter.AnswerQuestion(wxID_YES);
    // Answers are queued for both calls, so these failures come from the caption check alone.
    EXPECT_NONFATAL_FAILURE(Prompter::Get().MessageBox("Done", wxMessageBoxCaptionStr, wxOK, nullptr),
                            "no caption on \"Done\"");
    EXPECT_NONFATAL_FAILURE(Prompter::Get().Question("Go on?", "", wxYES_NO, nullptr), "no caption on \"Go on?\"");
}

TEST_F(HarnessGuiTest, AssertionsLogsAndCoreErrorsAreCaught)
{
    // A toolkit assertion turns into a nonfatal test failure carrying its message.
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("broken invariant"), "broken invariant");

    wxLogError("Cannot open file '%s'.", "x.txt");
    // Take hands back the captured entries with their level and formatted text.
    const std::vector<LogEntry> logged = log.Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, wxLOG_Error);
    EXPECT_EQ(logged[0].text, "Cannot open file 'x.txt'.");

    // Core error text is collected for TakeCoreErrors instead of being shown.
    ShowErrorText("core trouble");
    EXPECT_EQ(TakeCoreErrors(), std::vector<std::string>{"core trouble"});
}

// OpenGL works on the virtual display: a canvas's back buffer reads back what was cleared.
TEST_F(HarnessGuiTest, OpenGLCanvasDrawsOnTheDisplay)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "gl", wxDefaultPosition, wxSize(200, 150));
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    auto* canvas = new wxGLCanvas(frame, attributes);
    frame->Show();
    ASSERT_TRUE(WaitUntil([&] { return canvas->IsShownOnScreen(); }));
    wxGLContext context(canvas);
    ASSERT_TRUE(context.IsOK());
    ASSERT_TRUE(canvas->SetCurrent(context));
    glViewport(0, 0, 10, 10);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glFinish makes sure the clear has completed before the pixels are read back.
    glFinish();
    unsigned char rgb[3] = {};
    // An alignment of 1 keeps the single 3-byte row from being padded to four bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The canvas is double-buffered and nothing swaps buffers, so the clear landed in the back
    // buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // The clear colour (0, 1, 0) reads back as the bytes 0, 255, 0.
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
}

}  // namespace
