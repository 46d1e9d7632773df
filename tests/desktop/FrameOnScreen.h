#pragma once
// The main window shown maximised on the screen of a child run (ScaledRun), in a working folder
// of its own; skipped outside such a child.

#include <memory>

#include <wx/notebook.h>

#include "desktop/DesktopTestFolder.h"
#include "desktop/SorviwxFrame.h"
#include "support/gui/GuiTest.h"
#include "support/gui/ScaledRun.h"

namespace desktoptest {

class FrameOnScreen : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (StartedScreen().empty()) GTEST_SKIP() << "runs in a child on a screen of a given size";
        folder_ = std::make_unique<ScopedWorkingFolder>();
        BeforeFrame();
        projtest::Quietly([this] { frame = new SorviwxFrame(nullptr); });
        frame->Show();
        // Shown and maximised by the window manager.
        ASSERT_TRUE(WaitShownMaximised(frame)) << frame->GetSize().x << " x " << frame->GetSize().y;
        PumpEvents();
    }
    void TearDown() override
    {
        if (frame) {
            projtest::Quietly([this] {
                frame->Destroy();
                PumpEvents();
            });
        }
        GuiTest::TearDown();
        folder_.reset();
    }
    // What the working folder holds before the window starts.
    virtual void BeforeFrame() {}
    // The page of the views' notebook with that title brought to the front.
    void ShowPage(const wxString& title)
    {
        for (size_t i = 0; i < frame->Notebook2->GetPageCount(); ++i)
            if (frame->Notebook2->GetPageText(i) == title) frame->Notebook2->SetSelection(i);
        PumpEvents();
    }
    // True when SetUp skipped the test or failed.
    bool NotStarted() const { return IsSkipped() || HasFatalFailure(); }

    SorviwxFrame* frame = nullptr;

private:
    std::unique_ptr<ScopedWorkingFolder> folder_;
};

}  // namespace desktoptest
