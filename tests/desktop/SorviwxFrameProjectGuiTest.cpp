// The main window's project life cycle and run control: the save question and the title, loads
// and saves that fail, the import and the designer on a modified project, the Simulation page,
// and a run driven by hand-made timer events.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "desktop/DesktopErrorSink.h"
#include "desktop/DesktopProjectSupport.h"
#include "desktop/DialogInput.h"
#include "desktop/ImportDialog.h"
#include "desktop/ParameterCurves.h"
#include "desktop/RoomDesigner.h"
#include "desktop/SorviwxFrame.h"
#include "dsp/WavFile.h"
#include "files/FileLayer.h"
#include "files/RunLock.h"
#include "geometry/ThreadStart.h"
#include "room/TMaterial.h"
#include "room/TSource.h"
#include "simulation/RunGate.h"
#include "simulation/TRoom.h"
#include "support/gui/GuiTest.h"
#include "views/GL_Plot2D.h"
#include "views/GL_Window.h"
#include "views/charts/mpFXYVector.h"
#include "views/charts/mpScaleX.h"
#include "views/charts/mpWindow.h"

using namespace desktoptest;

namespace {

// Runs fn with the core's listings kept out of the test output (SORVI_TEST_VERBOSE shows them,
// with the failures raised meanwhile).
void Quiet(const std::function<void()>& fn)
{
    if (std::getenv("SORVI_TEST_VERBOSE"))
        fn();
    else
        projtest::Quietly(fn);
}

class FrameTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        folder_ = std::make_unique<ScopedWorkingFolder>();
        WriteText("room.txt", TinyProject());
        Quiet([this] { frame = new SorviwxFrame(nullptr); });
    }
    void TearDown() override
    {
        Quiet([this] {
            frame->Destroy();
            PumpEvents();
        });
        GuiTest::TearDown();
        folder_.reset();
    }

    std::string Title() const { return frame->GetTitle().ToStdString(); }
    void Menu(void (SorviwxFrame::*handler)(wxCommandEvent&))
    {
        wxCommandEvent event(wxEVT_MENU);
        const bool quiet = !std::getenv("SORVI_TEST_VERBOSE");
        if (quiet) testing::internal::CaptureStdout();
        (frame->*handler)(event);
        if (quiet) testing::internal::GetCapturedStdout();
    }
    void Open(const std::string& path)
    {
        prompter.AnswerFile(path);
        Menu(&SorviwxFrame::OnOpenFile);
    }
    void Press() { Menu(&SorviwxFrame::OnButton1Click); }
    // Types `text` into a setting field and commits it with Enter.
    void Enter(wxTextCtrl* field, const wxString& text)
    {
        field->SetValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        Quiet([&] { field->GetEventHandler()->ProcessEvent(enter); });
    }
    // A tick that finds the run ended answers the box in which the run says what its results
    // lack (the 0.2 s responses of these projects end their decays early), kept in runSaid.
    void Tick()
    {
        const bool ending = frame->sala && !frame->sala->SimulationActive() && !frame->runCleanup.Pending();
        ScriptedPrompter endBox;
        endBox.AnswerMessageBox(wxOK);
        Prompter* previous = ending ? Prompter::Set(&endBox) : nullptr;
        wxTimerEvent tick(*frame->timer);
        Quiet([&] { frame->OnTimer(tick); });
        if (!ending) return;
        Prompter::Set(previous);
        runSaid.insert(runSaid.end(), endBox.Asked().begin(), endBox.Asked().end());
    }
    std::vector<Prompt> runSaid;
    // Scripts the modal dialog that the next command runs as ending with OK after writing
    // `handOver` into the hand-over file the window gave it (kept in handOverPaths).
    void DialogHandsOver(const std::string& handOver, bool newFile = true)
    {
        modals.Expect([this, handOver, newFile](wxDialog& dialog) {
            std::string path;
            if (auto* import = dynamic_cast<ImportDialog*>(&dialog)) {
                import->NewFile = newFile;
                path = import->HandOverPath;
            }
            if (auto* designer = dynamic_cast<RoomDesigner*>(&dialog)) path = designer->HandOverPath;
            EXPECT_FALSE(path.empty());
            handOverPaths.push_back(path);
            WriteText(path, handOver);
            return static_cast<int>(wxID_OK);
        });
    }
    // What the window shows of results: curves, ticked pair-grid cells and rows, curve layers
    // of the charts.
    struct Shown {
        unsigned int curves;
        int ticked, rows;
        size_t chartLayers;
    };
    Shown ShownResults() const
    {
        size_t layers = 0;
        for (mpWindow* chart : frame->param_plot) layers += chart->CountAllLayers() - 2;  // the axes
        wxGrid& grid = *frame->SRPlotGrid;
        int ticked = 0;
        for (int r = 0; r < grid.GetNumberRows(); ++r)
            for (int c = 0; c < grid.GetNumberCols(); ++c) ticked += grid.GetCellValue(r, c) == "1";
        return {frame->My2DPlot->Model().getNumGraphs(), ticked, grid.GetNumberRows(), layers};
    }
    // A short run of the open, saved project to its end: its results saved and shown.
    void RunToTheEnd()
    {
        Press();
        ASSERT_TRUE(frame->timer->IsRunning());
        Quiet([&] { frame->sala->WaitForSimulation(); });
        Tick();
        ASSERT_FALSE(frame->timer->IsRunning());
    }

    // room.txt opened and run to its end with 1000 rays: what the window then shows, with
    // results in every view.
    Shown RunTheRoom()
    {
        Open("room.txt");
        Enter(frame->input_numrays, "1000");
        frame->ProjectStatus = 1;
        RunToTheEnd();
        const Shown shown = ShownResults();
        EXPECT_GT(shown.curves, 0u);
        EXPECT_GT(shown.chartLayers, 1u);
        return shown;
    }

    // Starts a run of the open project, stops it while its threads start and waits until the
    // window has cleaned up after it.
    void StartAndStop()
    {
        TRoom* const running = frame->sala;
        runtest::RunGate gate([running] { return running->SimulationActive(); },
                              [running] { return running->run.StopRequested(); });
        auto held = std::make_unique<runtest::ParkAtThreadStarts>(gate);
        Press();
        ASSERT_TRUE(frame->sala->SimulationActive());
        Press();  // Stop
        held.reset();
        TakeCoreErrors();  // the run says it was interrupted
        ASSERT_TRUE(WaitUntil([&] {
            if (frame->timer->IsRunning()) Tick();
            return !frame->runCleanup.Pending();
        }));
    }

    // A run of the open project to its end whose first parameter file cannot be written: no
    // result of it is kept.
    void RunThatCannotBeSaved()
    {
        SetFileFault([](FileStep step, const std::string& path) {
            return step == FileStep::Write && path.find("PARAMS-S001-R001.txt") != std::string::npos ? ENOSPC : 0;
        });
        Press();
        Quiet([&] { frame->sala->WaitForSimulation(); });
        Tick();
        SetFileFault({});
        EXPECT_EQ(TakeCoreErrors().size(), 1u);
    }

    std::vector<std::string> handOverPaths;

    std::unique_ptr<ScopedWorkingFolder> folder_;
    SorviwxFrame* frame = nullptr;
};

}  // namespace

TEST_F(FrameTest, OpenNewAndTheSaveQuestion)
{
    EXPECT_EQ(Title(), "SORVI - Untitled Project");
    EXPECT_FALSE(frame->Button1->IsEnabled());
    Open("room.txt");
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    EXPECT_TRUE(frame->Button1->IsEnabled());
    EXPECT_TRUE(frame->MyGLCanvas->view.DrawRoom);
    EXPECT_EQ(frame->MyGLCanvas->sala, frame->sala);
    EXPECT_EQ(frame->sala->NumPlanes, 6u);
    EXPECT_EQ(frame->input_temperature->GetValue(), "20.0");
    EXPECT_EQ(frame->input_irduration->GetValue(), "0.2");
    ASSERT_EQ(prompter.Asked().size(), 1u) << "no question for a saved project";
    EXPECT_EQ(prompter.Asked()[0].message, "Open Sorvi Project file");
    prompter.Reset();

    // Modified: Cancel, and Yes with the save dialog cancelled, keep the project.
    frame->ProjectStatus = 2;
    TRoom* room = frame->sala;
    prompter.AnswerQuestion(wxID_CANCEL);
    Menu(&SorviwxFrame::OnNewProject);
    prompter.AnswerQuestion(wxID_YES);
    prompter.AnswerFile("");
    Menu(&SorviwxFrame::OnOpenFile);
    EXPECT_EQ(frame->sala, room);
    EXPECT_EQ(frame->ProjectStatus, 2);
    ASSERT_EQ(prompter.Asked().size(), 3u);
    EXPECT_EQ(prompter.Asked()[0].message, "The actual project was changed.\n Save it?");
    EXPECT_EQ(prompter.Asked()[0].caption, "Question");
    EXPECT_NE(prompter.Asked()[0].style & wxCANCEL, 0);
    EXPECT_EQ(prompter.Asked()[2].message, "Save Sorvi Project");

    // No: a new empty project.
    prompter.AnswerQuestion(wxID_NO);
    Menu(&SorviwxFrame::OnNewProject);
    EXPECT_NE(frame->sala, nullptr);
    EXPECT_EQ(frame->sala->NumPlanes, 0u);
    EXPECT_EQ(frame->ProjectStatus, 0);
    EXPECT_EQ(Title(), "SORVI - Untitled Project");
    EXPECT_FALSE(frame->MyGLCanvas->view.DrawRoom);
    EXPECT_EQ(frame->MyGLCanvas->sala, frame->sala);
}

TEST_F(FrameTest, SaveUnderANewNameAndSavesThatFail)
{
    Open("room.txt");
    frame->ProjectStatus = 2;
    prompter.AnswerFile("saved.txt");
    prompter.AnswerMessageBox(wxOK);
    Menu(&SorviwxFrame::OnSaveFile);
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - saved.txt");
    EXPECT_EQ(prompter.Asked().back().message, "File 'saved.txt' saved\n");
    const std::string saved = ReadText("saved.txt");
    EXPECT_NE(saved.find("<PLANES>"), std::string::npos);

    // A name the project file cannot hold: the room refuses, the old file stays.
    frame->ProjectStatus = 2;
    frame->sala->material[0]->SetName("x</MATERIALS>");
    prompter.AnswerFile("saved.txt");
    Menu(&SorviwxFrame::OnSaveFile);
    EXPECT_EQ(ReadText("saved.txt"), saved);
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_EQ(TakeCoreErrors().size(), 1u);
    // A folder that does not exist.
    prompter.AnswerFile("no/such/folder/x.txt");
    Menu(&SorviwxFrame::OnSaveFile);
    const auto logged = log.Take();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].text, "Error: File 'saved.txt' could not be saved");
    EXPECT_EQ(logged[1].text, "Cannot save file 'no/such/folder/x.txt'.");

    // Quit, Yes, and a failed save: the window stays open with its project.
    prompter.AnswerQuestion(wxID_YES);
    prompter.AnswerFile("no/such/folder/x.txt");
    Quiet([&] { EXPECT_FALSE(frame->Close(false)); });
    log.Take();
    EXPECT_NE(frame->sala, nullptr);
    EXPECT_EQ(frame->ProjectStatus, 2);
}

TEST_F(FrameTest, MalformedFileLeavesTheOpenProject)
{
    Open("room.txt");
    TRoom* room = frame->sala;
    WriteText("bad.txt", projtest::Replace(TinyProject(), "2.00 4.00 1.50 1002", "2.00 4.00 x 1002"));
    Open("bad.txt");
    EXPECT_EQ(frame->sala, room);
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    EXPECT_EQ(TakeCoreErrors().size(), 1u);
    EXPECT_EQ(frame->MyGLCanvas->sala, room);
}

TEST_F(FrameTest, ImportAndDesignerOnAModifiedProject)
{
    Open("room.txt");
    frame->ProjectStatus = 2;
    TRoom* room = frame->sala;
    const std::string dxf = SORVI_SOURCE_DIR "/tests/room/dxf/room.dxf";

    // Import as a new project, then Cancel at the save question: the room stays.
    prompter.AnswerFile(dxf);
    DialogHandsOver(TinyProject());
    prompter.AnswerQuestion(wxID_CANCEL);
    Menu(&SorviwxFrame::OnImportClicked);
    EXPECT_EQ(frame->sala, room);
    EXPECT_EQ(frame->ProjectStatus, 2);

    // The designer's Apply, then Cancel: the designer comes back, and its own Cancel keeps the
    // room.
    DialogHandsOver(TinyProject());
    prompter.AnswerQuestion(wxID_CANCEL);
    modals.Answer(0);
    Menu(&SorviwxFrame::OpenRoomDesigner);
    EXPECT_EQ(frame->sala, room);

    // The designer's Apply and No: its project, modified and untitled.
    DialogHandsOver(TinyProject());
    prompter.AnswerQuestion(wxID_NO);
    Menu(&SorviwxFrame::OpenRoomDesigner);
    EXPECT_NE(frame->sala, room);
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_EQ(Title(), "SORVI - Untitled Project *modified");
    EXPECT_TRUE(frame->MyGLCanvas->view.DrawRoom);

    // Appended: the planes come twice; a broken hand-over file merges nothing.
    prompter.AnswerFile(dxf);
    DialogHandsOver(TinyProject(), false);
    Menu(&SorviwxFrame::OnImportClicked);
    EXPECT_EQ(frame->sala->NumPlanes, 12u);
    EXPECT_EQ(frame->ProjectStatus, 2);
    prompter.AnswerFile(dxf);
    DialogHandsOver(projtest::Replace(TinyProject(), "0.0 Listener", "0.0 Nobody"), false);
    Menu(&SorviwxFrame::OnImportClicked);
    EXPECT_EQ(frame->sala->NumPlanes, 12u);
    EXPECT_EQ(frame->sala->NumReceivers, 2u);
    EXPECT_EQ(TakeCoreErrors().size(), 1u);
}

// Cancel at the save question after Apply closed the designer and dropped the dimensions typed
// into it. The same designer comes back with them until the user discards it: its Cancel, or an
// Apply that the question lets go.
TEST_F(FrameTest, TheDesignerKeepsWhatWasTypedUntilItIsDiscarded)
{
    Open("room.txt");
    frame->ProjectStatus = 2;
    frame->AdjustTitle();
    TRoom* room = frame->sala;
    RoomDesigner* first = nullptr;
    auto showing = [&](wxDialog& dialog) -> RoomDesigner& {
        auto& designer = dynamic_cast<RoomDesigner&>(dialog);
        if (!first) first = &designer;
        EXPECT_EQ(&designer, first) << "the designer that was typed into";
        return designer;
    };
    auto apply = [&](RoomDesigner& designer) {
        Click(designer.Button1);
        return designer.GetReturnCode();
    };
    modals.Expect([&](wxDialog& dialog) {
        RoomDesigner& designer = showing(dialog);
        Type(designer.SpinCtrl[1], "7");  // L
        Type(designer.SpinCtrl[7], "6");  // H
        return apply(designer);
    });
    prompter.AnswerQuestion(wxID_CANCEL);
    // Back with L 7 and H 6; Apply again, Yes, and the save dialog cancelled: back once more.
    modals.Expect([&](wxDialog& dialog) {
        RoomDesigner& designer = showing(dialog);
        EXPECT_FLOAT_EQ(designer.L, 7.0f);
        EXPECT_DOUBLE_EQ(designer.SpinCtrl[1]->GetValue(), 7.0);
        EXPECT_DOUBLE_EQ(designer.SpinCtrl[7]->GetValue(), 6.0);
        EXPECT_DOUBLE_EQ(designer.vert[6].x, 10.0) << "the preview is the typed room";
        return apply(designer);
    });
    prompter.AnswerQuestion(wxID_YES);
    prompter.AnswerFile("");
    // The designer's own Cancel discards it; the project stays.
    modals.Expect([&](wxDialog& dialog) {
        RoomDesigner& designer = showing(dialog);
        EXPECT_FLOAT_EQ(designer.H, 6.0f);
        Click(designer.Button2);
        return designer.GetReturnCode();
    });
    Menu(&SorviwxFrame::OpenRoomDesigner);
    EXPECT_EQ(frame->sala, room);
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_EQ(Title(), "SORVI - room.txt *modified");
    EXPECT_EQ(modals.Unused(), 0u);

    // Typed, Apply, Cancel, Apply, No: the room typed.
    first = nullptr;
    modals.Expect([&](wxDialog& dialog) {
        RoomDesigner& designer = showing(dialog);
        Type(designer.SpinCtrl[1], "7");
        return apply(designer);
    });
    prompter.AnswerQuestion(wxID_CANCEL);
    modals.Expect([&](wxDialog& dialog) { return apply(showing(dialog)); });
    prompter.AnswerQuestion(wxID_NO);
    Menu(&SorviwxFrame::OpenRoomDesigner);
    EXPECT_NE(frame->sala, room);
    EXPECT_EQ(frame->sala->NumPlanes, 17u);
    EXPECT_NEAR(frame->sala->GetCenter().x, 7.5, 1e-6) << "x from 0 to 3 + 7 + 5";
    EXPECT_EQ(Title(), "SORVI - Untitled Project *modified");
}

TEST_F(FrameTest, SimulationPageEditsMarkTheProject)
{
    Open("room.txt");
    const float speed = frame->sala->VSound;
    Enter(frame->input_temperature, "30.0");
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_DOUBLE_EQ(frame->sala->Temperature, 30.0);
    EXPECT_GT(frame->sala->VSound, speed);
    EXPECT_NE(frame->textinfo->GetValue().Find("Temperature = 30.00"), wxNOT_FOUND);

    // Cleared while retyping: not taken as 0.
    frame->input_temperature->SetValue("");
    EXPECT_DOUBLE_EQ(frame->sala->Temperature, 30.0);

    // The program's own refill marks nothing.
    frame->ProjectStatus = 1;
    Quiet([&] { frame->FillEnvironmentFields(); });
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(frame->input_temperature->GetValue(), "30.0");
    EXPECT_FALSE(frame->input_samplerate->IsEnabled());
}

TEST_F(FrameTest, RunStartsProgressesStopsAndEnds)
{
    // Refused by status first.
    prompter.AnswerMessageBox(wxOK);
    Press();
    EXPECT_EQ(prompter.Asked().back().message, "Empty Project! Nothing to Simulate. Please save project first!");

    WriteText("room.txt", TinyProject("1.00"));
    Open("room.txt");
    Enter(frame->input_numrays, "400000");
    EXPECT_EQ(frame->ProjectStatus, 2);
    prompter.AnswerQuestion(wxID_CANCEL);
    Press();
    EXPECT_FALSE(frame->sala->SimulationActive());
    // Saved at the question: the run goes.
    prompter.AnswerQuestion(wxID_OK);
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);  // saved: the one box after the save (a second one said it again)
    const size_t askedBefore = prompter.Asked().size();
    // The run is held where its tracing starts until the stop is asked for: the tick below
    // sees it running and the stop comes before it ends, however the threads are scheduled.
    TRoom* const running = frame->sala;
    runtest::RunGate gate([running] { return running->SimulationActive(); },
                          [running] { return running->run.StopRequested(); });
    auto held = std::make_unique<runtest::ParkAtThreadStarts>(gate);
    Press();
    ASSERT_EQ(prompter.Asked().size(), askedBefore + 3);  // the question, the file chooser, one box
    EXPECT_EQ(prompter.Asked().back().kind, Prompt::Kind::MessageBox);
    EXPECT_TRUE(prompter.Asked().back().message.StartsWith("File '")) << prompter.Asked().back().message;
    EXPECT_TRUE(prompter.Asked().back().message.EndsWith("room.txt' saved\n")) << prompter.Asked().back().message;
    ASSERT_TRUE(frame->sala->SimulationActive());
    EXPECT_EQ(frame->Button1->GetLabel(), "Stop Simulation");
    EXPECT_TRUE(frame->timer->IsRunning());
    EXPECT_FALSE(frame->input_temperature->IsEnabled());
    EXPECT_FALSE(frame->CheckBox1->IsEnabled());
    Tick();
    EXPECT_TRUE(frame->textinfo->GetValue().StartsWith("Percent = "));

    // Stop: joined, nothing saved. The run's files go beside the window: the pages are locked
    // until a tick of the timer finds them gone.
    TakeCoreErrors();
    Press();
    held.reset();
    TakeCoreErrors();  // the run says it was interrupted
    EXPECT_FALSE(frame->sala->SimulationActive());
    EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
    if (frame->runCleanup.Pending()) {
        EXPECT_TRUE(frame->timer->IsRunning());
        EXPECT_FALSE(frame->input_temperature->IsEnabled());
    }
    ASSERT_TRUE(WaitUntil([&] {
        if (frame->timer->IsRunning()) Tick();
        return !frame->runCleanup.Pending();
    }));
    EXPECT_FALSE(frame->timer->IsRunning());
    EXPECT_TRUE(frame->input_temperature->IsEnabled());
    EXPECT_FALSE(frame->sala->ResultSetOpen());
    EXPECT_FALSE(fs::exists("S001-R001.txt"));

    // Again, with a run that ends before the first tick: saved, shown and plotted.
    Enter(frame->input_numrays, "1000");
    Enter(frame->input_irduration, "0.2");
    // Saved as the run uses it: the stored responses are then the saved project's.
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);
    Menu(&SorviwxFrame::OnSaveFile);
    ASSERT_EQ(frame->ProjectStatus, 1);
    Press();
    ASSERT_TRUE(frame->timer->IsRunning());
    Quiet([&] { frame->sala->WaitForSimulation(); });
    frame->Notebook2->ChangeSelection(0);
    Tick();
    EXPECT_FALSE(frame->timer->IsRunning());
    EXPECT_EQ(frame->progress->GetValue(), 100);
    EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
    EXPECT_EQ(frame->Notebook2->GetSelection(), 1);
    // A 0.2 s response ends its decay well before T30's range: said under the line.
    EXPECT_TRUE(frame->textinfo->GetValue().StartsWith(
        "Simulation finished\nWarning: the decay ends before 45 dB under its start (10 dB past the range of T30) in "))
        << frame->textinfo->GetValue();
    EXPECT_TRUE(frame->input_numrays->IsEnabled());
    EXPECT_TRUE(fs::exists("S001-R001.txt"));
    EXPECT_TRUE(fs::exists("PARAMS-S001-R001.txt"));

    // Reopened, the stored responses are read; with one missing, none.
    Open("room.txt");
    EXPECT_TRUE(frame->sala->ResultsCreated);
    fs::remove("PARAMS-S001-R001.txt");
    fs::remove("S001-R001.txt");
    Open("room.txt");
    EXPECT_FALSE(frame->sala->ResultsCreated);
}

#ifdef SORVI_EXE
// What runs is what is saved: numbers typed with more decimals than the project file keeps (a
// source x of 1.504, a temperature of 20.04, a level, a band gain, an absorption, a receiver's
// azimuth), a window run and Sorvi -rayfiles of the saved project, untouched: the responses and
// parameters rebuild byte for byte. The run traced x = 1.504 and saved 1.50 before, and the
// rebuild refused ("Set it back to (1.504, ...)"), which the window could never do.
TEST_F(FrameTest, AWindowRunRebuildsByteForByteFromTheSavedProject)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), "SAVE_LATE_RAYS = 0", "SAVE_LATE_RAYS = 1"));
    Open("room.txt");
    Enter(frame->input_numrays, "1000");
    Enter(frame->input_temperature, "20.04");
    Enter(frame->input_stopdecay, "-59.6");
    struct Cell {
        wxGrid* grid;
        int row, col;
        const char* text;
    };
    const Cell cells[] = {
        {frame->SourceGrid, 0, 0, "1.504"},  {frame->SourceGrid, 0, 3, "12.34"},   {frame->SourceGrid, 0, 5, "93.27"},
        {frame->SrcLayerGrid, 0, 3, "1.26"}, {frame->ReceiverGrid, 0, 3, "12.34"}, {frame->MaterialGrid, 0, 2, "0.456"},
    };
    for (const Cell& c : cells) {
        TypeInCell(c.grid, c.row, c.col, c.text);
        Quiet([&] { EXPECT_TRUE(frame->CommitPendingCells()) << c.text; });
    }
    EXPECT_EQ(frame->SourceGrid->GetCellValue(0, 0), "1.50");  // what the run traces
    EXPECT_EQ(frame->input_temperature->GetValue(), "20.0");
    EXPECT_EQ(frame->ProjectStatus, 2);

    prompter.AnswerQuestion(wxID_OK);
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);
    Press();
    ASSERT_TRUE(frame->timer->IsRunning());
    Quiet([&] { frame->sala->WaitForSimulation(); });
    Tick();
    ASSERT_TRUE(fs::exists("S001-R001.txt"));
    ASSERT_TRUE(fs::exists("PARAMS-S001-R001.txt"));
    const std::string response = ReadText("S001-R001.txt"), params = ReadText("PARAMS-S001-R001.txt");
    EXPECT_NE(ReadText("room.txt").find("1.50 4.00 1.50"), std::string::npos) << ReadText("room.txt");

    const std::string command = std::string("'") + SORVI_EXE + "' -rayfiles room.txt > rebuild.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText("rebuild.log");
    EXPECT_TRUE(ReadText("S001-R001.txt") == response) << "the response rebuilt differs";
    EXPECT_EQ(ReadText("PARAMS-S001-R001.txt"), params);
}
#endif

// A source typed outside the room (its x in the lecture-sized shoebox as 40): one box at the
// start names it, nothing is asked, saved or started, and the cell keeps what was typed. Moved
// back inside, the run goes.
TEST_F(FrameTest, SourceTypedOutsideTheRoomIsRefusedInOneBox)
{
    Open("room.txt");
    const std::string project = ReadText("room.txt");
    prompter.Reset();
    TypeInCell(frame->SourceGrid, 0, 0, "40");
    prompter.AnswerMessageBox(wxOK);
    Press();
    ASSERT_EQ(prompter.Asked().size(), 1u);
    const Prompt& box = prompter.Asked()[0];
    EXPECT_EQ(box.caption, "Start Simulation");
    EXPECT_EQ(box.message, "Source 1 (layer Speaker) at (40.00, 4.00, 1.50) lies outside the room.\n"
                           "Nothing was simulated and no results were changed: correct the position and run again.\n");
    EXPECT_TRUE(TakeCoreErrors().empty());
    EXPECT_FALSE(frame->sala->SimulationActive());
    EXPECT_FALSE(frame->timer->IsRunning());
    EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
    EXPECT_EQ(frame->SourceGrid->GetCellValue(0, 0).ToStdString().rfind("40", 0), 0u);
    EXPECT_EQ(frame->sala->source[0]->Position.x, 40.0);
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_EQ(ReadText("room.txt"), project);
    EXPECT_FALSE(fs::exists("S001-R001.txt"));

    // Corrected: saved at the question and run.
    TypeInCell(frame->SourceGrid, 0, 0, "2");
    prompter.AnswerQuestion(wxID_OK);
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);  // saved
    Press();
    EXPECT_TRUE(frame->timer->IsRunning());
    Quiet([&] { frame->sala->WaitForSimulation(); });
    Tick();
    EXPECT_TRUE(fs::exists("S001-R001.txt"));
    // What the run says of its 0.2 s responses: one box.
    ASSERT_EQ(runSaid.size(), 1u);
    EXPECT_EQ(runSaid[0].caption, "Simulation finished");
    EXPECT_TRUE(runSaid[0].message.StartsWith("Warning: the decay ends before 45 dB under its start"))
        << runSaid[0].message;
}

TEST_F(FrameTest, CoreErrorAtTheStartLeavesTheWindowIdle)
{
    const std::vector<float> frames(2 * 4410, 0.1f);
    ASSERT_TRUE(writeWAVData("stereo.wav", frames.data(), frames.size() / 2, 44100, 2));
    std::string text = projtest::Replace(TinyProject(), "AURALIZATION = 0", "AURALIZATION = 1");
    WriteText("room.txt", projtest::Replace(text, "94.0 Speaker NONE", "94.0 Speaker stereo.wav"));
    Open("room.txt");
    Press();
    EXPECT_EQ(TakeCoreErrors().size(), 1u);
    EXPECT_FALSE(frame->sala->SimulationActive());
    EXPECT_FALSE(frame->timer->IsRunning());
    EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
    EXPECT_TRUE(frame->input_temperature->IsEnabled());
}

TEST_F(FrameTest, DesignedRoomIsAnUntitledProjectWithoutResults)
{
    // A project with saved results, then the old trap: the save question's chooser proposed
    // the hand-over file, and saving over it brought the old project back.
    WriteText("room.txt", TinyProject());
    Open("room.txt");
    Enter(frame->input_numrays, "1000");
    frame->ProjectStatus = 1;
    RunToTheEnd();
    ASSERT_TRUE(fs::exists("S001-R001.txt"));
    frame->ProjectStatus = 2;
    const auto before = folder_->Listing();

    modals.Expect([](wxDialog& dialog) {
        auto& designer = dynamic_cast<RoomDesigner&>(dialog);
        Click(designer.Button1);  // Apply
        return designer.GetReturnCode();
    });
    prompter.AnswerQuestion(wxID_YES);
    prompter.AnswerFile((folder_->Path() / "room.txt").string());
    prompter.AnswerMessageBox(wxOK);  // saved
    Menu(&SorviwxFrame::OpenRoomDesigner);
    EXPECT_EQ(frame->sala->NumPlanes, 17u) << "the designed room, not the saved project";
    EXPECT_EQ(frame->sala->NumSources, 0u);
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_EQ(Title(), "SORVI - Untitled Project *modified");
    EXPECT_FALSE(frame->sala->ResultsCreated);
    EXPECT_EQ(folder_->Listing(), before) << "nothing written into the working folder";

    // A hand-over holding the old project's pair does not take the folder's responses as its own.
    DialogHandsOver(TinyProject());
    prompter.AnswerQuestion(wxID_NO);
    Menu(&SorviwxFrame::OpenRoomDesigner);
    EXPECT_EQ(frame->sala->NumSources, 1u);
    EXPECT_FALSE(frame->sala->ResultsCreated);
    ASSERT_EQ(handOverPaths.size(), 1u);
    EXPECT_FALSE(fs::exists(handOverPaths[0])) << "removed once read";
    EXPECT_FALSE(fs::exists(fs::path(handOverPaths[0]).parent_path()));

    // Save asks for the name: the chooser proposes none.
    prompter.AnswerFile("designed.txt");
    prompter.AnswerMessageBox(wxOK);
    Menu(&SorviwxFrame::OnSaveFile);
    const Prompt& chooser = prompter.Asked()[prompter.Asked().size() - 2];
    EXPECT_EQ(chooser.message, "Save Sorvi Project");
    EXPECT_EQ(chooser.defaultFile, "");
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - designed.txt");

    // An import as a new project is the same: untitled, modified, its hand-over file gone.
    prompter.AnswerFile(std::string(SORVI_SOURCE_DIR) + "/tests/room/dxf/room.dxf");
    DialogHandsOver(TinyProject());
    Menu(&SorviwxFrame::OnImportClicked);
    EXPECT_EQ(Title(), "SORVI - Untitled Project *modified");
    ASSERT_EQ(handOverPaths.size(), 2u);
    EXPECT_FALSE(fs::exists(handOverPaths[1]));
}

TEST_F(FrameTest, SaveChoosersStartInTheProjectsFolderWithItsName)
{
    fs::create_directory("hall");
    WriteText("hall/room.txt", TinyProject());
    Open("hall/room.txt");
    const std::string folder = fs::absolute("hall").lexically_normal().string();

    prompter.AnswerFile("");
    Menu(&SorviwxFrame::OnSaveFile);
    EXPECT_EQ(fs::path(prompter.Asked().back().defaultDir.ToStdString()).lexically_normal(), folder);
    EXPECT_EQ(prompter.Asked().back().defaultFile, "room.txt");

    // The one behind "Please save the project before simulating".
    Enter(frame->input_numrays, "1000");
    ASSERT_EQ(frame->ProjectStatus, 2);
    prompter.AnswerQuestion(wxID_OK);
    prompter.AnswerFile("");
    Press();
    EXPECT_EQ(prompter.Asked().back().message, "Save Sorvi Project");
    EXPECT_EQ(fs::path(prompter.Asked().back().defaultDir.ToStdString()).lexically_normal(), folder);
    EXPECT_EQ(prompter.Asked().back().defaultFile, "room.txt");
    EXPECT_FALSE(frame->sala->SimulationActive());

    // A new project has no file yet: nothing proposed.
    prompter.AnswerQuestion(wxID_NO);
    Menu(&SorviwxFrame::OnNewProject);
    prompter.AnswerFile("");
    Menu(&SorviwxFrame::OnSaveFile);
    EXPECT_EQ(prompter.Asked().back().defaultDir, "");
    EXPECT_EQ(prompter.Asked().back().defaultFile, "");
}

TEST_F(FrameTest, TextThatIsNoProjectIsRefused)
{
    Open("room.txt");
    TRoom* room = frame->sala;
    WriteText("README.md", "# Notes\n\nNothing of a project here.\n");
    Open("README.md");
    EXPECT_EQ(frame->sala, room);
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    const std::vector<std::string> errors = TakeCoreErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("README.md"), std::string::npos) << errors[0];
}

TEST_F(FrameTest, ReplacedRoomsShowNoOtherProjectsResults)
{
    fs::create_directory("bare");
    WriteText("bare/bare.txt", TinyProject());
    const Shown shown = RunTheRoom();
    ASSERT_FALSE(HasFailure());

    struct Step {
        const char* what;
        std::function<void()> replace;
    };
    const Step steps[] = {
        {"new", [&] { Menu(&SorviwxFrame::OnNewProject); }},
        {"open without responses", [&] { Open("bare/bare.txt"); }},
        {"designer",
         [&] {
             DialogHandsOver(TinyProject());
             Menu(&SorviwxFrame::OpenRoomDesigner);
         }},
        {"import",
         [&] {
             prompter.AnswerFile(std::string(SORVI_SOURCE_DIR) + "/tests/room/dxf/room.dxf");
             DialogHandsOver(TinyProject());
             Menu(&SorviwxFrame::OnImportClicked);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        frame->ProjectStatus = 0;  // nothing to ask about
        Open("room.txt");          // its stored responses come back
        ASSERT_EQ(ShownResults().curves, shown.curves);
        step.replace();
        EXPECT_EQ(ShownResults().curves, 0u);
        EXPECT_EQ(ShownResults().ticked, 0);
        EXPECT_LE(ShownResults().rows, static_cast<int>(frame->sala->NumSources));
        EXPECT_EQ(ShownResults().chartLayers, 0u) << "the charts' axes only, as at start-up";
        // The empty state: the band ticks and the default ranges, not the last project's.
        for (mpWindow* chart : frame->param_plot) {
            EXPECT_DOUBLE_EQ(chart->GetDesiredYmin(), 0.0);
            EXPECT_DOUBLE_EQ(chart->GetDesiredYmax(), 1.0);
        }
        EXPECT_EQ(frame->xaxis_param->GetTickLabels().size(), 9u);
        const Plot2DModel fresh(100, 100);
        EXPECT_EQ(frame->My2DPlot->Model().GetXRange(), fresh.GetXRange());
        EXPECT_EQ(frame->My2DPlot->Model().GetYRange(), fresh.GetYRange());
    }
}

TEST_F(FrameTest, SimulationPageRefusesValuesTheRoomDoesNotTake)
{
    Open("room.txt");
    struct Case {
        wxTextCtrl* SorviwxFrame::*field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {&SorviwxFrame::input_temperature, "abc",
         "Temperature (C) takes a number above -273.15: \"abc\" is refused.\n"},
        {&SorviwxFrame::input_humidity, "150", "Humidity (%) takes a number from 0 to 100: \"150\" is refused.\n"},
        {&SorviwxFrame::input_pressure, "0", "Pressure (atm) takes a number of at least 0.01: \"0\" is refused.\n"},
        {&SorviwxFrame::input_numrays, "-5",
         "Number of Rays takes a whole number from 1 to 4294967295: \"-5\" is refused.\n"},
        {&SorviwxFrame::input_maxreflex, "abc",
         "Max. Reflections takes -1 (no limit) or a whole number from 0 to 2147483647: \"abc\" is refused.\n"},
        {&SorviwxFrame::input_irduration, "0",
         "IR Duration (s) takes a number above 0 and up to 97390: \"0\" is refused.\n"},
        {&SorviwxFrame::input_stopdecay, "10", "Energy Decay (dB) takes a number below 0: \"10\" is refused.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wxTextCtrl* field = frame->*c.field;
        const wxString shown = field->GetValue();
        field->SetValue(c.text);
        EXPECT_EQ(frame->ProjectStatus, 1) << "nothing taken while typing";
        prompter.AnswerMessageBox(wxOK);
        Press();
        EXPECT_EQ(prompter.Asked().back().message.ToStdString(), c.message);
        EXPECT_EQ(field->GetValue(), shown) << "the room's value again";
        EXPECT_FALSE(frame->sala->SimulationActive());
        EXPECT_EQ(frame->ProjectStatus, 1);
    }

    // Enter in a field refuses it there; a value in range is taken.
    frame->input_humidity->SetValue("101");
    prompter.AnswerMessageBox(wxOK);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, frame->input_humidity->GetId());
    frame->input_humidity->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(prompter.Asked().back().message, "Humidity (%) takes a number from 0 to 100: \"101\" is refused.\n");
    EXPECT_EQ(frame->input_humidity->GetValue(), "50.0");
    frame->input_humidity->SetValue("60");
    frame->input_humidity->GetEventHandler()->ProcessEvent(enter);
    EXPECT_DOUBLE_EQ(frame->sala->Humidity, 60.0);

    // Leaving a field the user typed into refuses it too; one the program filled is left alone.
    auto leave = [&](wxTextCtrl* field) {
        wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
        lost.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(lost);
        PumpEvents();
    };
    frame->input_pressure->SetValue("-1");
    frame->input_pressure->MarkDirty();  // typed
    prompter.AnswerMessageBox(wxOK);
    leave(frame->input_pressure);
    EXPECT_EQ(prompter.Asked().back().message, "Pressure (atm) takes a number of at least 0.01: \"-1\" is refused.\n");
    EXPECT_EQ(frame->input_pressure->GetValue(), "1.0");
    const size_t asked = prompter.Asked().size();
    leave(frame->input_pressure);
    EXPECT_EQ(prompter.Asked().size(), asked);
}

// An entry typed key by key and refused when committed: the field shows the room's value
// again, and nothing of what was typed (not even a valid start of it) reaches the room, the
// saved file or a run.
TEST_F(FrameTest, ARefusedEntryLeavesTheRoomTheFileAndTheRun)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), "HUMIDITY = 50.0", "HUMIDITY = 40.0"));
    Open("room.txt");
    Enter(frame->input_numrays, "20000");
    frame->ProjectStatus = 1;
    const unsigned int traced = frame->sala->source[0]->GetNumRays();
    struct Case {
        wxTextCtrl* SorviwxFrame::*field;
        const char* was;
        const char* typed;
    };
    const Case cases[] = {
        {&SorviwxFrame::input_humidity, "40.0", "150"},
        {&SorviwxFrame::input_temperature, "20.0", "-300"},
        {&SorviwxFrame::input_numrays, "20000", "5000000000"},
        {&SorviwxFrame::input_numrays, "20000", "50x"},
    };
    auto roomValues = [this] {
        const TRoom& r = *frame->sala;
        return std::vector<double>{r.Humidity, r.Temperature, static_cast<double>(r.NumRays),
                                   static_cast<double>(r.source[0]->GetNumRays())};
    };
    const std::vector<double> before = roomValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTextCtrl* field = frame->*c.field;
        ASSERT_EQ(field->GetValue(), c.was);
        const std::string typed = c.typed;
        for (size_t n = 1; n <= typed.size(); ++n) field->SetValue(typed.substr(0, n));  // key by key
        EXPECT_EQ(roomValues(), before) << "nothing taken while typing";
        EXPECT_EQ(Title(), "SORVI - room.txt *modified") << "an entry pending";
        prompter.AnswerMessageBox(wxOK);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        field->GetEventHandler()->ProcessEvent(enter);
        ASSERT_FALSE(prompter.Asked().empty());
        EXPECT_NE(prompter.Asked().back().message.Find("is refused"), wxNOT_FOUND);
        EXPECT_EQ(field->GetValue(), c.was) << "the room's value again";
        EXPECT_EQ(roomValues(), before);
        EXPECT_EQ(frame->ProjectStatus, 1);
        EXPECT_EQ(Title(), "SORVI - room.txt");
    }

    // Typed again and left pending at a save and a start: refused there, the command stopped:
    // no file chosen, not saved, not run.
    frame->input_humidity->SetValue("150");
    prompter.Reset();
    prompter.AnswerMessageBox(wxOK);  // refused
    Menu(&SorviwxFrame::OnSaveFile);
    ASSERT_EQ(prompter.Asked().size(), 1u);
    EXPECT_EQ(prompter.Asked()[0].kind, Prompt::Kind::MessageBox);
    EXPECT_EQ(frame->input_humidity->GetValue(), "40.0");
    EXPECT_NE(ReadText("room.txt").find("HUMIDITY = 40.0"), std::string::npos);
    frame->input_numrays->SetValue("50x");
    prompter.AnswerMessageBox(wxOK);
    Press();
    EXPECT_FALSE(frame->sala->SimulationActive()) << "no run on a refused entry";
    EXPECT_EQ(frame->sala->source[0]->GetNumRays(), traced);
    Press();
    EXPECT_TRUE(frame->sala->SimulationActive());
    EXPECT_EQ(frame->sala->source[0]->GetNumRays(), traced) << "the run traces what the page showed";
    Quiet([&] { frame->EndRun(); });
    TakeCoreErrors();
}

// The ray count the page shows is the one the file's sources hold: a run without an edit
// changes no source and leaves the project unmodified, and a count typed, saved and reopened
// comes back.
TEST_F(FrameTest, TheRayCountIsTheOneTheFileHolds)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), " 1002 ", " 40962 "));
    Open("room.txt");
    EXPECT_EQ(frame->input_numrays->GetValue(), "40962");
    EXPECT_EQ(frame->sala->source[0]->GetNumRays(), 40962u);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    Enter(frame->input_irduration, "0.2");
    frame->ProjectStatus = 1;
    const std::string saved = ReadText("room.txt");
    RunToTheEnd();
    EXPECT_EQ(frame->sala->source[0]->GetNumRays(), 40962u);
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    EXPECT_EQ(ReadText("room.txt"), saved);

    Enter(frame->input_numrays, "1000");
    EXPECT_EQ(frame->ProjectStatus, 2);
    EXPECT_EQ(Title(), "SORVI - room.txt *modified");
    EXPECT_EQ(frame->sala->source[0]->GetNumRays(), 1002u) << "the sources take the count at once";
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);
    Menu(&SorviwxFrame::OnSaveFile);
    EXPECT_EQ(frame->input_numrays->GetValue(), "1002") << "what the file holds, as after opening it";
    EXPECT_EQ(frame->sala->GetNumRays(), 1002u);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    Open("room.txt");
    EXPECT_EQ(frame->input_numrays->GetValue(), "1002");
    EXPECT_EQ(frame->sala->source[0]->GetNumRays(), 1002u);
    // The stored responses were traced with 40962 rays: not shown as the saved project's.
    EXPECT_FALSE(frame->sala->ResultsCreated);
    const std::vector<std::string> errors = TakeCoreErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the source's rays = 1002, but the run that wrote "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("rays = 40962"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("to show these stored responses"), std::string::npos) << errors[0];
}

// A start refused by its checks (another process runs in the folder) leaves the results
// in memory, the curves, the pair grid and the charts as they were; a stop empties the
// progress bar, and so does opening a project.
TEST_F(FrameTest, ARefusedStartKeepsTheResultsShown)
{
    const Shown shown = RunTheRoom();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(frame->progress->GetValue(), 100);
    EXPECT_EQ(frame->ProjectStatus, 1) << "a run is no edit";

    // Another run going in the folder (its lock held).
    auto held = std::make_unique<RunLock>(frame->sala->ProjectFolder);
    Press();
    EXPECT_FALSE(frame->sala->SimulationActive());
    ASSERT_EQ(TakeCoreErrors().size(), 1u);
    EXPECT_TRUE(frame->sala->ResultsCreated);
    EXPECT_EQ(ShownResults().curves, shown.curves);
    EXPECT_EQ(ShownResults().chartLayers, shown.chartLayers);
    // The views still work on them.
    frame->graphChoice->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, frame->graphChoice->GetId());
    Quiet([&] { frame->OnGraphicChange(choose); });
    EXPECT_EQ(frame->graphChoice->GetSelection(), 2);
    held.reset();

    Enter(frame->input_numrays, "400000");
    frame->ProjectStatus = 1;
    Press();
    ASSERT_TRUE(frame->sala->SimulationActive());
    EXPECT_EQ(frame->progress->GetValue(), 0) << "a new run starts empty";
    frame->progress->SetValue(30);
    Press();  // Stop
    Quiet([&] { frame->FinishStop(); });
    TakeCoreErrors();
    EXPECT_EQ(frame->progress->GetValue(), 0) << "a stopped run leaves no results";
    frame->progress->SetValue(30);
    frame->ProjectStatus = 1;
    Open("room.txt");
    EXPECT_EQ(frame->progress->GetValue(), 0);
}

// Adding or deleting a source or a receiver erases the results, and with them everything that
// showed them: the curves, the charts with their legend, the pair grid's ticks and the progress.
// The grid then shows the new pairs as for a project without results, and the next run fills
// every view again, the grid's clicks working.
TEST_F(FrameTest, ErasedResultsLeaveNoCurvesChartsOrTicks)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), "94.0 Speaker NONE\n",
                                            "94.0 Speaker NONE\n2.00 1.00 1.20 1002 0.0 0.0 94.0 Speaker NONE\n"));
    const Shown first = RunTheRoom();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(first.rows, 2);
    ASSERT_EQ(first.ticked, 2);
    auto click = [this](int row, int col) {
        wxGridEvent event(frame->SRPlotGrid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, frame->SRPlotGrid, row, col);
        frame->SRPlotGrid->GetEventHandler()->ProcessEvent(event);
    };
    struct Change {
        const char* question;
        std::function<void()> run;
        unsigned int sources, receivers;  // afterwards
    };
    const Change changes[] = {
        {"You are removing a source, the results will be erased!\n Continue?",
         [&] {
             frame->SourceGrid->SetGridCursor(1, 0);
             Menu(&SorviwxFrame::OnDelSource);
         },
         1, 1},
        {"Adding new receiver, the results will be erased!\n Continue?", [&] { Menu(&SorviwxFrame::OnAddReceiver); }, 1,
         2},
        {"You are removing a receiver, the results will be erased!\n Continue?",
         [&] {
             frame->ReceiverGrid->SetGridCursor(0, 0);
             Menu(&SorviwxFrame::OnDelReceiver);
         },
         1, 1},
        {"Adding new source, the results will be erased!\n Continue?", [&] { Menu(&SorviwxFrame::OnAddSource); }, 2, 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.question);
        prompter.Reset();
        prompter.AnswerQuestion(wxID_OK);
        c.run();
        ASSERT_EQ(prompter.Asked().size(), 1u);
        EXPECT_EQ(prompter.Asked()[0].message, c.question);
        ASSERT_EQ(frame->sala->NumSources, c.sources);
        ASSERT_EQ(frame->sala->NumReceivers, c.receivers);
        EXPECT_FALSE(frame->sala->ResultsCreated);
        Shown erased = ShownResults();
        EXPECT_EQ(erased.curves, 0u);
        EXPECT_EQ(erased.ticked, 0);
        EXPECT_EQ(erased.chartLayers, 0u) << "no curve and no legend";
        EXPECT_EQ(erased.rows, static_cast<int>(c.sources));
        EXPECT_EQ(frame->SRPlotGrid->GetNumberCols(), static_cast<int>(c.receivers));
        EXPECT_EQ(frame->progress->GetValue(), 0);
        click(0, 0);
        EXPECT_EQ(frame->SRPlotGrid->GetCellValue(0, 0), "") << "no curves to show or hide";

        frame->ProjectStatus = 1;
        RunToTheEnd();
        const Shown filled = ShownResults();
        EXPECT_EQ(filled.ticked, static_cast<int>(c.sources * c.receivers));
        EXPECT_EQ(filled.curves, c.sources * c.receivers);
        EXPECT_GT(filled.chartLayers, 4 * static_cast<size_t>(c.sources * c.receivers)) << "curves and legend";
        click(0, 0);
        EXPECT_EQ(frame->SRPlotGrid->GetCellValue(0, 0), "0");
        EXPECT_FALSE(frame->My2DPlot->Model().Graph(0).GetViewState());
    }
}

// A run stopped by the button, one whose results cannot be saved and one the system refuses once
// the earlier results have gone leave no results of their own: the window shows what opening
// the project shows, the earlier responses read again with every view filled and the pair
// grid's clicks acting on them. Without a pair's file, or once the pairs have changed since the
// responses were shown, it shows a project without results.
TEST_F(FrameTest, ARunThatLeavesNoResultsShowsWhatOpeningTheProjectShows)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), "94.0 Speaker NONE\n",
                                            "94.0 Speaker NONE\n2.00 1.00 1.20 1002 0.0 0.0 94.0 Speaker NONE\n"));
    RunTheRoom();
    ASSERT_FALSE(HasFailure());
    auto peaks = [this] {
        std::vector<double> all;
        for (unsigned i = 0; i < frame->My2DPlot->Model().getNumGraphs(); ++i)
            all.push_back(frame->My2DPlot->Model().Graph(i).GetYmax());
        return all;
    };
    auto click = [this](int row, int col) {
        wxGridEvent event(frame->SRPlotGrid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, frame->SRPlotGrid, row, col);
        frame->SRPlotGrid->GetEventHandler()->ProcessEvent(event);
    };
    Open("room.txt");
    const Shown opened = ShownResults();
    const std::vector<double> openedPeaks = peaks();
    ASSERT_EQ(opened.curves, 2u);
    ASSERT_EQ(opened.ticked, 2);
    Enter(frame->input_numrays, "1000");
    click(1, 0);  // a tick taken off: shown again with the responses read again

    auto stop = [&] { StartAndStop(); };
    auto failToSave = [&] { RunThatCannotBeSaved(); };
    // No thread for the run's work once its result set is open: its start is refused.
    auto refuseTheThread = [&] {
        TRoom* const room = frame->sala;
        SetThreadStartFault([room] { return room->ResultSetOpen(); });
        Press();
        SetThreadStartFault({});
        EXPECT_EQ(TakeCoreErrors().size(), 1u);
    };
    const std::pair<const char*, std::function<void()>> runs[] = {
        {"stopped", stop}, {"not saved", failToSave}, {"no thread", refuseTheThread}};
    for (const auto& [what, run] : runs) {
        SCOPED_TRACE(what);
        frame->ProjectStatus = 1;
        run();
        ASSERT_FALSE(frame->sala->SimulationActive());
        EXPECT_TRUE(frame->sala->ResultsCreated);
        const Shown shown = ShownResults();
        EXPECT_EQ(shown.curves, opened.curves);
        EXPECT_EQ(shown.ticked, opened.ticked);
        EXPECT_EQ(shown.chartLayers, opened.chartLayers);
        EXPECT_EQ(peaks(), openedPeaks);
        EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
        EXPECT_TRUE(frame->input_temperature->IsEnabled());
        click(1, 0);
        EXPECT_EQ(frame->SRPlotGrid->GetCellValue(1, 0), "0");
        EXPECT_FALSE(frame->My2DPlot->Model().Graph(1).GetViewState());
    }

    // A pair's file gone: no stored responses, as opening the project shows then.
    const std::string kept = ReadText("S002-R001.txt");
    fs::remove("S002-R001.txt");
    stop();
    EXPECT_FALSE(frame->sala->ResultsCreated);
    auto expectNoResults = [&] {
        const Shown shown = ShownResults();
        EXPECT_EQ(shown.curves, 0u);
        EXPECT_EQ(shown.chartLayers, 0u) << "the charts' axes only";
        EXPECT_EQ(shown.ticked, 0);
        EXPECT_EQ(shown.rows, static_cast<int>(frame->sala->NumSources));
        EXPECT_EQ(frame->SRPlotGrid->GetNumberCols(), static_cast<int>(frame->sala->NumReceivers));
        click(0, 0);
        EXPECT_EQ(frame->SRPlotGrid->GetCellValue(0, 0), "") << "no curves to show or hide";
    };
    expectNoResults();
    frame->ProjectStatus = 1;
    Open("room.txt");
    expectNoResults();

    // The first source deleted after the responses were shown: the file of the new first pair
    // is the deleted source's, and none is read back.
    WriteText("S002-R001.txt", kept);
    Open("room.txt");
    ASSERT_EQ(ShownResults().curves, 2u);
    prompter.AnswerQuestion(wxID_OK);  // the results will be erased
    frame->SourceGrid->SetGridCursor(0, 0);
    Menu(&SorviwxFrame::OnDelSource);
    ASSERT_EQ(frame->sala->NumSources, 1u);
    frame->ProjectStatus = 1;
    stop();
    EXPECT_FALSE(frame->sala->ResultsCreated);
    expectNoResults();
}

// The parameter charts show the figures of the pairs' parameter files, to the printed digits:
// after the run, after the project is opened again, and after a stopped run and a run that
// could not be saved (which show the stored results again). Read back, the responses count from where the run placed the direct
// sound.
TEST_F(FrameTest, ChartsShowTheParameterFilesFiguresAfterARunAnOpenAStopAndAFailure)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), "94.0 Speaker NONE\n",
                                            "94.0 Speaker NONE\n2.00 1.00 1.20 1002 0.0 0.0 94.0 Speaker NONE\n"));
    // Every chart cell against its pair's parameter file: T30, EDT, C80 and centre time.
    auto expectChartsAsTheFiles = [this](const char* when) {
        SCOPED_TRACE(when);
        const char* rows[NumParameterCharts] = {"T30(s)", "EDT(s)", "C80(dB)", "CT(ms) "};
        unsigned cells = 0;
        for (int i = 0; i < NumParameterCharts; ++i) {
            mpWindow& chart = *frame->param_plot[i];
            for (unsigned l = 2; l < chart.CountAllLayers(); ++l) {
                auto* curve = dynamic_cast<mpFXYVector*>(chart.GetLayer(l));
                if (curve == nullptr) continue;
                const std::string name = curve->GetName().ToStdString();  // "S01-R02"
                ASSERT_EQ(name.size(), 7u);
                const std::string file = "PARAMS-S0" + name.substr(1, 2) + "-R0" + name.substr(5, 2) + ".txt";
                std::vector<std::string> fields;
                std::istringstream text(ReadText(file));
                for (std::string line; std::getline(text, line);)
                    if (line.rfind(rows[i], 0) == 0) {
                        std::istringstream in(line.substr(std::strlen(rows[i])));
                        for (std::string f; in >> f;) fields.push_back(f);
                    }
                ASSERT_EQ(fields.size(), 10u) << file;
                curve->Rewind();
                for (double x = 0, y = 0; curve->GetNextXY(x, y); ++cells) {
                    const auto band = static_cast<std::size_t>(x) - 1;
                    ASSERT_LT(band, 9u);
                    char shown[32];
                    std::snprintf(shown, sizeof shown, i == 3 ? "%1.1f" : "%1.2f", y);
                    EXPECT_EQ(shown, fields[band]) << name << " " << rows[i] << " band " << band;
                }
            }
        }
        EXPECT_EQ(cells, 4u * 2u * 9u);
    };
    RunTheRoom();
    ASSERT_FALSE(HasFailure());
    expectChartsAsTheFiles("after the run");

    frame->ProjectStatus = 0;
    Open("room.txt");
    expectChartsAsTheFiles("opened again");

    Enter(frame->input_numrays, "1000");
    frame->ProjectStatus = 1;
    StartAndStop();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(frame->sala->ResultsCreated);
    expectChartsAsTheFiles("after a stopped run");

    frame->ProjectStatus = 1;
    RunThatCannotBeSaved();
    ASSERT_TRUE(frame->sala->ResultsCreated);
    expectChartsAsTheFiles("after a run that could not be saved");
}

// Every question about unsaved work covers an entry typed and not committed yet (no Enter, no
// Tab): New, Open, an import, the designer and Close commit it first and ask about it, Cancel
// keeping the project with the entry. An entry the room does not take is refused there with its
// message, and the command stops.
TEST_F(FrameTest, EveryQuestionCoversAnEntryNotCommittedYet)
{
    const std::string dxf = SORVI_SOURCE_DIR "/tests/room/dxf/room.dxf";
    struct Command {
        const char* what;
        std::function<void()> dialogs;  // what the command shows before its question
        std::function<void()> run;
    };
    const Command commands[] = {
        {"new", [] {}, [&] { Menu(&SorviwxFrame::OnNewProject); }},
        {"open", [] {}, [&] { Menu(&SorviwxFrame::OnOpenFile); }},
        {"import",
         [&] {
             prompter.AnswerFile(dxf);
             DialogHandsOver(TinyProject());
         },
         [&] { Menu(&SorviwxFrame::OnImportClicked); }},
        {"designer",
         [&] {
             DialogHandsOver(TinyProject());
             modals.Answer(0);  // shown again after Cancel at the question, then cancelled
         },
         [&] { Menu(&SorviwxFrame::OpenRoomDesigner); }},
        {"close", [] {}, [&] { Quiet([&] { EXPECT_FALSE(frame->Close(false)); }); }},
    };
    auto questions = [this] {
        return std::count_if(prompter.Asked().begin(), prompter.Asked().end(),
                             [](const Prompt& p) { return p.kind == Prompt::Kind::Question; });
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        frame->ProjectStatus = 0;  // the last case's project dropped without a question
        Open("room.txt");          // HUMIDITY = 50.0
        TRoom* room = frame->sala;
        prompter.Reset();
        frame->input_humidity->SetValue("33");  // typed only
        EXPECT_EQ(Title(), "SORVI - room.txt *modified");
        c.dialogs();
        prompter.AnswerQuestion(wxID_CANCEL);
        c.run();
        ASSERT_FALSE(prompter.Asked().empty());
        EXPECT_EQ(prompter.Asked().back().message, "The actual project was changed.\n Save it?");
        EXPECT_EQ(questions(), 1);
        EXPECT_EQ(frame->sala, room);
        EXPECT_DOUBLE_EQ(frame->sala->Humidity, 33.0);
        EXPECT_EQ(frame->ProjectStatus, 2);
        EXPECT_EQ(Title(), "SORVI - room.txt *modified");

        prompter.Reset();
        frame->input_humidity->SetValue("abc");
        prompter.AnswerMessageBox(wxOK);
        c.run();
        ASSERT_EQ(prompter.Asked().size(), 1u) << "no dialog, no question";
        EXPECT_EQ(prompter.Asked()[0].message, "Humidity (%) takes a number from 0 to 100: \"abc\" is refused.\n");
        EXPECT_EQ(frame->sala, room);
        EXPECT_EQ(frame->input_humidity->GetValue(), "33.0");
        EXPECT_DOUBLE_EQ(frame->sala->Humidity, 33.0);
    }

    // Yes saves the entry before the project goes (the file held 50.0).
    frame->ProjectStatus = 0;
    Open("room.txt");
    frame->input_humidity->SetValue("33");
    prompter.AnswerQuestion(wxID_YES);
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);
    Menu(&SorviwxFrame::OnNewProject);
    EXPECT_NE(ReadText("room.txt").find("HUMIDITY = 33.0"), std::string::npos);
    EXPECT_EQ(Title(), "SORVI - Untitled Project");
}

// A cell being typed into in any grid, its editor still open, is committed by every command that
// saves, reads or replaces the project: Save writes it, the other commands ask the save question
// about it, and a text the cell refuses stops the command with the cell's message. Before, the
// plane-layer cell was left out of a save that cleared the mark, Open dropped a material value
// without a question, and New crashed in the material grid.
TEST_F(FrameTest, EveryCommandCommitsTheCellBeingTyped)
{
    WriteText("room.txt", projtest::Replace(TinyProject(), "</MATERIALS>",
                                            "Carpet 0.08 0.08 0.24 0.57 0.69 0.71 0.73 0.73 0.73 0.20\n</MATERIALS>"));
    const std::string dxf = SORVI_SOURCE_DIR "/tests/room/dxf/room.dxf";
    struct Cell {
        const char* what;
        wxGrid* SorviwxFrame::*grid;
        int row, col;
        const char* typed;
        const char* shown;  // what the cell shows once the saved project is opened again
        const char* refused;
        const char* caption;  // of the refusal: the box the grid sits in
    };
    const Cell cells[] = {
        {"material name", &SorviwxFrame::MaterialGrid, 0, 0, "Brick", "Brick", "", "Material List"},
        {"material absorption", &SorviwxFrame::MaterialGrid, 0, 5, "0.5", "0.50", "abc", "Material List"},
        {"plane layer name", &SorviwxFrame::PlaneLayerGrid, 0, 0, "Sides", "Sides", "", "Material Association"},
        {"plane layer material", &SorviwxFrame::PlaneLayerGrid, 0, 1, "Carpet", "Carpet", "Plaster",
         "Material Association"},
        {"source x", &SorviwxFrame::SourceGrid, 0, 0, "3.25", "3.25", "abc", "Sources"},
        {"source level", &SorviwxFrame::SourceGrid, 0, 5, "90", "90.00", "loud", "Sources"},
        {"receiver y", &SorviwxFrame::ReceiverGrid, 0, 1, "5.5", "5.50", "abc", "Receivers"},
        {"source type gain", &SorviwxFrame::SrcLayerGrid, 0, 2, "-2.5", "-2.50", "abc", "Source Type"},
        {"receiver type name", &SorviwxFrame::RecLayerGrid, 0, 0, "Mic", "Mic", "", "Receiver Type"},
    };
    struct Command {
        const char* what;
        std::function<void()> before;  // what the command shows before its question
        std::function<void()> run;
        const char* question;  // empty: Save, which asks none
    };
    const char* const saveQuestion = "The actual project was changed.\n Save it?";
    const Command commands[] = {
        {"save", [] {}, [&] { Menu(&SorviwxFrame::OnSaveFile); }, ""},
        {"new", [] {}, [&] { Menu(&SorviwxFrame::OnNewProject); }, saveQuestion},
        {"open", [] {}, [&] { Menu(&SorviwxFrame::OnOpenFile); }, saveQuestion},
        {"import",
         [&] {
             prompter.AnswerFile(dxf);
             DialogHandsOver(TinyProject());
         },
         [&] { Menu(&SorviwxFrame::OnImportClicked); }, saveQuestion},
        {"designer",
         [&] {
             DialogHandsOver(TinyProject());
             modals.Answer(0);  // shown again after Cancel at the question, then cancelled
         },
         [&] { Menu(&SorviwxFrame::OpenRoomDesigner); }, saveQuestion},
        {"run", [] {}, [&] { Press(); }, "Please save the project before simulating\n"},
        {"close", [] {}, [&] { Quiet([&] { EXPECT_FALSE(frame->Close(false)); }); }, saveQuestion},
    };
    // Saves the open project as room.txt and opens it again.
    auto saveAndReopen = [&] {
        prompter.AnswerFile("room.txt");
        prompter.AnswerMessageBox(wxOK);
        Menu(&SorviwxFrame::OnSaveFile);
        ASSERT_EQ(frame->ProjectStatus, 1);
        frame->ProjectStatus = 0;
        Open("room.txt");
    };
    const std::string original = ReadText("room.txt");
    for (const Cell& cell : cells) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(cell.what) + ", " + c.what);
            WriteText("room.txt", original);
            frame->ProjectStatus = 0;
            Open("room.txt");
            ASSERT_EQ(frame->ProjectStatus, 1);
            wxGrid* grid = frame->*cell.grid;
            const wxString before = grid->GetCellValue(cell.row, cell.col);
            TRoom* room = frame->sala;
            prompter.Reset();
            modals.Reset();

            TypeInCell(grid, cell.row, cell.col, cell.typed);
            c.before();
            if (*c.question) {
                prompter.AnswerQuestion(wxID_CANCEL);
            } else {
                prompter.AnswerFile("room.txt");
                prompter.AnswerMessageBox(wxOK);
            }
            c.run();
            EXPECT_FALSE(grid->IsCellEditControlEnabled());
            ASSERT_FALSE(prompter.Asked().empty());
            if (*c.question) {
                EXPECT_EQ(prompter.Asked().back().message, c.question);
                EXPECT_EQ(frame->sala, room) << "Cancel keeps the project";
                EXPECT_EQ(frame->ProjectStatus, 2);
                saveAndReopen();
            } else {
                EXPECT_EQ(frame->ProjectStatus, 1);
                EXPECT_EQ(Title(), "SORVI - room.txt");
                frame->ProjectStatus = 0;
                Open("room.txt");
            }
            EXPECT_EQ(grid->GetCellValue(cell.row, cell.col), cell.shown) << "in the saved file";

            // Refused: the cell's message, the cell as before, and the command goes no further.
            WriteText("room.txt", original);
            frame->ProjectStatus = 0;
            Open("room.txt");
            room = frame->sala;
            prompter.Reset();
            modals.Reset();
            TypeInCell(grid, cell.row, cell.col, cell.refused);
            prompter.AnswerMessageBox(wxOK);
            c.run();
            ASSERT_EQ(prompter.Asked().size(), 1u) << "no dialog, no question";
            const Prompt& told = prompter.Asked()[0];
            EXPECT_EQ(told.kind, Prompt::Kind::MessageBox);
            EXPECT_FALSE(told.message.empty());
            EXPECT_EQ(told.caption, cell.caption) << told.message;
            EXPECT_TRUE(modals.Seen().empty());
            EXPECT_EQ(frame->sala, room);
            EXPECT_EQ(frame->ProjectStatus, 1);
            EXPECT_FALSE(frame->timer->IsRunning());
            EXPECT_EQ(grid->GetCellValue(cell.row, cell.col), before);
            EXPECT_FALSE(grid->IsCellEditControlEnabled());
            EXPECT_EQ(ReadText("room.txt"), original);
        }
    }
}

// A grid filled again while one of its cells is being typed into (a project replaced or merged
// into by a way that commits nothing) drops what is typed: the toolkit crashed in the material
// grid when it hid the editor after its row or its column's editor had gone.
TEST_F(FrameTest, AGridFilledAgainDropsItsOpenEditor)
{
    Open("room.txt");
    struct Fill {
        wxGrid* SorviwxFrame::*grid;
        int col;
        void (*fill)(SorviwxFrame&);  // a plain function: the sanitizer misreads calls through a member pointer
    };
    const Fill fills[] = {
        {&SorviwxFrame::MaterialGrid, 0, [](SorviwxFrame& w) { w.FillMaterialTable(); }},
        {&SorviwxFrame::MaterialGrid, 3, [](SorviwxFrame& w) { w.FillMaterialTable(); }},
        {&SorviwxFrame::PlaneLayerGrid, 1, [](SorviwxFrame& w) { w.FillPlaneLayerGrid(); }},
        {&SorviwxFrame::SourceGrid, 2, [](SorviwxFrame& w) { w.FillSourceGrid(); }},
        {&SorviwxFrame::ReceiverGrid, 0, [](SorviwxFrame& w) { w.FillReceiverGrid(); }},
        {&SorviwxFrame::SrcLayerGrid, 4, [](SorviwxFrame& w) { w.FillSourceLayerGrid(); }},
        {&SorviwxFrame::RecLayerGrid, 0, [](SorviwxFrame& w) { w.FillReceiverLayerGrid(); }},
    };
    for (const Fill& f : fills) {
        wxGrid* grid = frame->*f.grid;
        SCOPED_TRACE(grid->GetName().utf8_string() + " column " + std::to_string(f.col));
        const wxString before = grid->GetCellValue(0, f.col);
        TypeInCell(grid, 0, f.col, "7");
        f.fill(*frame);
        EXPECT_FALSE(grid->IsCellEditControlEnabled());
        EXPECT_EQ(grid->GetCellValue(0, f.col), before);
        EXPECT_EQ(frame->ProjectStatus, 1) << "nothing typed reached the room";
    }
    prompter.Reset();
    Menu(&SorviwxFrame::OnNewProject);  // status 1: no question
    EXPECT_TRUE(prompter.Asked().empty());
    EXPECT_EQ(Title(), "SORVI - Untitled Project");
}

// A save writes what the page shows, however a number was typed ("49" for 49.0): the mark
// goes, and nothing asks about the project afterwards.
TEST_F(FrameTest, ASaveClearsTheMarkHoweverANumberWasTyped)
{
    Open("room.txt");  // HUMIDITY = 50.0, MAX_TIME = 0.20
    frame->input_humidity->SetValue("50");
    frame->input_irduration->SetValue("0.20");
    EXPECT_EQ(Title(), "SORVI - room.txt") << "the room's values, written otherwise";
    frame->input_humidity->SetValue("49");
    EXPECT_EQ(Title(), "SORVI - room.txt *modified");
    prompter.AnswerFile("room.txt");
    prompter.AnswerMessageBox(wxOK);
    Menu(&SorviwxFrame::OnSaveFile);
    EXPECT_NE(ReadText("room.txt").find("HUMIDITY = 49.0"), std::string::npos);
    EXPECT_EQ(frame->input_humidity->GetValue(), "49") << "as typed";
    EXPECT_EQ(frame->ProjectStatus, 1);
    EXPECT_EQ(Title(), "SORVI - room.txt");
    // Enter on it changes nothing; New and Close ask nothing.
    Enter(frame->input_humidity, "49");
    EXPECT_EQ(frame->ProjectStatus, 1);
    prompter.Reset();
    Menu(&SorviwxFrame::OnNewProject);
    EXPECT_TRUE(prompter.Asked().empty());
    EXPECT_EQ(Title(), "SORVI - Untitled Project");
}

// Closed right after a stop, while the run's files may still be going: the room is freed
// only once they have gone, and the folder is as it was before the run.
TEST_F(FrameTest, CloseRightAfterAStopWaitsForTheRunsFiles)
{
    WriteText("room.txt", TinyProject("1.00"));
    Open("room.txt");
    auto names = [] {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(".")) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> before = names();
    Enter(frame->input_numrays, "400000");
    frame->ProjectStatus = 1;
    Press();
    ASSERT_TRUE(frame->sala->SimulationActive());
    Press();  // Stop
    TakeCoreErrors();
    bool closed = false;
    Quiet([&] { closed = frame->Close(false); });
    EXPECT_TRUE(closed);
    EXPECT_EQ(frame->sala, nullptr);
    EXPECT_FALSE(frame->runCleanup.Pending());
    EXPECT_EQ(names(), before);
    PumpEvents();
    TakeCoreErrors();
    Quiet([&] { frame = new SorviwxFrame(nullptr); });  // for TearDown
}

TEST_F(FrameTest, StopAndCloseDuringARunEndIt)
{
    WriteText("room.txt", TinyProject("1.00"));
    Open("room.txt");
    Enter(frame->input_numrays, "400000");
    frame->ProjectStatus = 1;
    Press();
    ASSERT_TRUE(frame->sala->SimulationActive());
    Press();           // Stop
    TakeCoreErrors();  // the run says it was interrupted
    EXPECT_FALSE(frame->sala->SimulationActive());
    EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
    EXPECT_FALSE(frame->WaitingForThread);

    // Closed while it runs: stopped, the room freed, the window gone.
    Quiet([&] { frame->FillEnvironmentFields(); });
    frame->ProjectStatus = 1;
    Press();
    ASSERT_TRUE(frame->sala->SimulationActive());
    bool closed = false;
    Quiet([&] { closed = frame->Close(false); });
    EXPECT_TRUE(closed);
    // Read before the events are pumped: they delete the closed window.
    EXPECT_EQ(frame->sala, nullptr);
    PumpEvents();
    TakeCoreErrors();
    Quiet([&] { frame = new SorviwxFrame(nullptr); });  // for TearDown
}

// Closed during a run with nothing else happening: the event loop itself (no pointer moved, no
// key) stops the run, closes the window and says nothing more, also when the close came while
// the window waited for the run's thread. The guard timer only catches a close that hangs.
TEST_F(FrameTest, CloseDuringARunEndsWithoutFurtherInput)
{
    WriteText("room.txt", TinyProject("1.00"));
    for (const bool duringWait : {false, true}) {
        SCOPED_TRACE(duringWait ? "closed while the window waits for the thread" : "closed while it runs");
        Open("room.txt");
        Enter(frame->input_numrays, "400000");
        frame->ProjectStatus = 1;
        frame->Show();
        Press();
        ASSERT_TRUE(frame->sala->SimulationActive());
        prompter.Reset();
        // The run's messages go where the program shows them.
        const ErrorHandler captured = SetErrorHandler(DesktopErrorSink());

        wxGUIEventLoop loop;
        bool destroyed = false, hung = false;
        frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() != frame) return;
            destroyed = true;
            loop.ScheduleExit();
        });
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            hung = true;
            loop.ScheduleExit();
        });
        guard.StartOnce(30000);
        // The close comes from the window system's side of the loop (as a close box's), not
        // from the toolkit's idle processing.
        wxTimer closeBox;
        closeBox.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!duringWait) {
                frame->Close(false);
                return;
            }
            frame->WaitingForThread = true;
            EXPECT_FALSE(frame->Close(false)) << "kept until the wait is over";
            frame->WaitingForThread = false;
            frame->RepaintWhileWaiting();  // the wait's last turn
        });
        closeBox.StartOnce(1);
        Quiet([&] { loop.Run(); });
        guard.Stop();
        PumpEvents();  // what the run posted
        SetErrorHandler(captured);
        EXPECT_TRUE(destroyed);
        EXPECT_FALSE(hung) << "the window waited for an event after the close";
        for (const Prompt& p : prompter.Asked()) ADD_FAILURE() << "asked after the close: " << p.message;
        TakeCoreErrors();
        if (!destroyed) frame->Destroy();
        PumpEvents();
        prompter.Reset();
        Quiet([&] { frame = new SorviwxFrame(nullptr); });
    }
}

// Keys typed through the window system (one test at a time on the display).
class FrameRealInput : public FrameTest {};

TEST_F(FrameRealInput, MenuShortcutsWorkWhereverTheFocusIs)
{
    Open("room.txt");
    frame->Show();
    ASSERT_TRUE(WaitReadyForInput(frame->input_temperature)) << "the window shown, active and idle";
    wxUIActionSimulator input;
    // The pointer over the window, so that the keys go to it also without a window manager.
    const wxPoint centre = frame->GetScreenRect().GetPosition() + wxPoint(50, 50);
    input.MouseMove(centre);
    ASSERT_TRUE(WaitUntil([&] { return wxGetMousePosition() == centre; }));

    // Right after start-up, before anything was clicked: the Temperature field takes the keys.
    PumpEvents();
    EXPECT_EQ(wxWindow::FindFocus(), frame->input_temperature);
    prompter.AnswerFile("");
    input.Char('o', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return !prompter.Asked().empty(); }));
    prompter.Reset();

    struct Case {
        const char* where;
        wxWindow* focus;
        int key;
        const char* asked;
    };
    const Case cases[] = {
        {"Temperature field", frame->input_temperature, 'o', "Open Sorvi Project file"},
        {"Temperature field", frame->input_temperature, 's', "Save Sorvi Project"},
        {"Temperature field", frame->input_temperature, 'n', "The actual project was changed.\n Save it?"},
        {"3D view", frame->MyGLCanvas, 'o', "Open Sorvi Project file"},
        {"3D view", frame->MyGLCanvas, 's', "Save Sorvi Project"},
        {"3D view", frame->MyGLCanvas, 'n', "The actual project was changed.\n Save it?"},
    };
    if (frame->Notebook2->GetSelection() != 0) frame->Notebook2->SetSelection(0);  // the 3D view shown
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << " Ctrl+" << static_cast<char>(c.key));
        frame->ProjectStatus = c.key == 'n' ? 2 : 1;  // New asks the save question
        prompter.Reset();
        if (c.key == 'n')
            prompter.AnswerQuestion(wxID_CANCEL);
        else
            prompter.AnswerFile("");
        c.focus->SetFocus();
        ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == c.focus; }));
        input.Char(c.key, wxMOD_CONTROL);
        EXPECT_TRUE(WaitUntil([&] { return !prompter.Asked().empty(); }));
        if (!prompter.Asked().empty()) {
            EXPECT_EQ(prompter.Asked()[0].message, c.asked);
        }
        EXPECT_EQ(prompter.Unused(), 0u);
        prompter.Reset();
    }
}

// A run whose results cannot be written (a full disk): the window shows why, stays idle and
// the folder keeps the earlier run's files.
TEST_F(FrameTest, ARunThatCannotBeSavedKeepsTheEarlierResults)
{
    Open("room.txt");
    Enter(frame->input_numrays, "1000");
    Enter(frame->input_irduration, "0.2");
    frame->ProjectStatus = 1;
    Press();
    Quiet([&] { frame->sala->WaitForSimulation(); });
    Tick();
    ASSERT_TRUE(frame->textinfo->GetValue().StartsWith("Simulation finished"));
    EXPECT_EQ(frame->progress->GetValue(), 100);
    const std::string earlier = ReadText("PARAMS-S001-R001.txt");
    ASSERT_FALSE(earlier.empty());
    TakeCoreErrors();

    SetFileFault([](FileStep step, const std::string& path) {
        return step == FileStep::Write && path.find("PARAMS-S001-R001.txt") != std::string::npos ? ENOSPC : 0;
    });
    frame->textinfo->SetValue("");
    EXPECT_EQ(frame->ProjectStatus, 1) << "a run is no edit: the next start asks nothing";
    Press();
    ASSERT_TRUE(frame->timer->IsRunning());
    Quiet([&] { frame->sala->WaitForSimulation(); });
    Tick();
    SetFileFault({});
    const std::vector<std::string> errors = TakeCoreErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("PARAMS-S001-R001.txt: No space left on device"), std::string::npos) << errors[0];
    EXPECT_FALSE(frame->textinfo->GetValue().StartsWith("Simulation finished"));
    EXPECT_EQ(frame->progress->GetValue(), 0) << "no results: the gauge empty";
    EXPECT_EQ(frame->Button1->GetLabel(), "Start Simulation");
    EXPECT_TRUE(frame->input_temperature->IsEnabled());
    EXPECT_EQ(ReadText("PARAMS-S001-R001.txt"), earlier);
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().rfind(".sorvi-", 0), std::string::npos) << e.path();
}
