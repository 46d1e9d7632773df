/*
 * Each prompt is recorded in asked_ before its answer is taken, so Asked() lists it even when no
 * answer was scripted. Next then pops the front of that kind's queue. If the queue is empty, it
 * reports a non-fatal failure and returns the kind's cancel value, so the code under test goes on.
 */
#include "support/gui/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/msgdlg.h>

namespace {

template <typename T> T Next(std::deque<T>& answers, T cancelled, const char* kind, const wxString& message)
{
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected " << kind << " \"" << message.utf8_string() << "\"";
        return cancelled;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

// The toolkit's default caption shows as an empty title bar: every box names itself.
void ExpectCaption(const wxString& caption, const wxString& message)
{
    EXPECT_FALSE(caption.empty() || caption == wxASCII_STR(wxMessageBoxCaptionStr))
        << "no caption on \"" << message.utf8_string() << "\"";
}

}  // namespace

void ScriptedPrompter::Reset()
{
    questions_.clear();
    boxes_.clear();
    files_.clear();
    asked_.clear();
}

int ScriptedPrompter::Question(const wxString& message, const wxString& caption, long style, wxWindow*)
{
    ExpectCaption(caption, message);
    asked_.push_back({Prompt::Kind::Question, message, caption, style});
    return Next(questions_, static_cast<int>(wxID_CANCEL), "question", message);
}

int ScriptedPrompter::MessageBox(const wxString& message, const wxString& caption, long style, wxWindow*)
{
    ExpectCaption(caption, message);
    asked_.push_back({Prompt::Kind::MessageBox, message, caption, style});
    // Message boxes cancel with wxCANCEL, not the wxID_CANCEL that questions use, because the two
    // calls return different sets of codes.
    return Next(boxes_, static_cast<int>(wxCANCEL), "message box", message);
}

wxString ScriptedPrompter::ChooseFile(const wxString& message, const wxString& defaultDir, const wxString& defaultFile,
                                      const wxString&, long style, wxWindow*)
{
    // A file chooser has no caption to check; its record keeps the starting folder and the
    // proposed name instead.
    asked_.push_back({Prompt::Kind::ChooseFile, message, wxString(), style, defaultDir, defaultFile});
    return Next(files_, wxString(), "file chooser", message);
}
