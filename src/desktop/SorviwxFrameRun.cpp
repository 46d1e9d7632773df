// Simulation settings, run control and progress.

#include "desktop/SorviwxFrame.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "desktop/EditingGrid.h"
#include "desktop/RunControl.h"
#include "desktop/SimulationSettings.h"
#include "simulation/TRoom.h"
#include "views/GL_Plot2D.h"
#include "views/GL_Window.h"
#include "views/Prompter.h"

namespace {

constexpr int kTimerPeriodMs = 1000;
constexpr int kCleanupPollMs = 50;
constexpr int kResponsesPage = 1;

// The fields in the order of SettingField.
std::array<wxTextCtrl*, kSettingFieldCount> Fields(SorviwxFrame& f)
{
    return {f.input_temperature, f.input_pressure,  f.input_humidity,  f.input_samplerate,
            f.input_irduration,  f.input_stopdecay, f.input_maxreflex, f.input_numrays};
}

// The grids whose cells take typed entries.
std::array<wxGrid*, 6> TypedGrids(SorviwxFrame& f)
{
    return {f.MaterialGrid, f.PlaneLayerGrid, f.SourceGrid, f.ReceiverGrid, f.SrcLayerGrid, f.RecLayerGrid};
}

std::array<wxCheckBox*, kSettingOptionCount> Options(SorviwxFrame& f)
{
    return {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5};
}

// What the page shows.
SettingsPage ReadPage(SorviwxFrame& f)
{
    SettingsPage page;
    const auto fields = Fields(f);
    for (int i = 0; i < kSettingFieldCount; ++i) page.text[i] = fields[i]->GetValue().ToStdString(wxConvUTF8);
    const auto options = Options(f);
    for (int o = 0; o < kSettingOptionCount; ++o) page.option[o] = options[o]->GetValue();
    return page;
}

void ShowText(wxTextCtrl* info, const std::string& text)
{
    info->Clear();
    info->AppendText(wxString::FromUTF8(text));
}

}  // namespace

void SorviwxFrame::FillEnvironmentFields()
{
    if (!sala) return;
    EnableInterfaceUpdate = false;
    const SettingsPage page = SettingsFromRoom(*sala);
    const auto fields = Fields(*this);
    for (int f = 0; f < kSettingFieldCount; ++f) {
        fields[f]->SetValue(wxString::FromUTF8(page.text[f]));
        if (f == kFieldSampleRate) input_samplerate->Disable();
    }
    const auto options = Options(*this);
    for (int o = 0; o < kSettingOptionCount; ++o) options[o]->SetValue(page.option[o]);
    EnableInterfaceUpdate = true;
}

void SorviwxFrame::UpdateRoomFromInterface()
{
    if (!sala) return;
    // A run reads the settings: the page waits until it has ended.
    if (EnableInterfaceUpdate && !sala->SimulationActive()) {
        const SettingsCopy copy = CopySettingsToRoom(*sala, ReadPage(*this));
        if (copy.durationRefused) input_irduration->ChangeValue(wxString::FromUTF8(copy.durationText));
        // An empty project stays empty: the page still shows the last project's settings.
        if (copy.changed && ProjectStatus == 1) ProjectStatus = 2;
        AdjustTitle();
    }
    ShowText(textinfo, SettingsListing(*sala));
}

bool SorviwxFrame::SimulationPagePending()
{
    if (!sala || !EnableInterfaceUpdate || !input_temperature) return false;
    return PageDiffers(*sala, ReadPage(*this));
}

void SorviwxFrame::OnSettingTyped()
{
    if (EnableInterfaceUpdate) AdjustTitle();
}

void SorviwxFrame::OnOptionSwitched()
{
    if (!sala || !EnableInterfaceUpdate || sala->SimulationActive()) return;
    // The fields as the room holds them: an entry still being typed is not committed here.
    SettingsPage page = SettingsFromRoom(*sala);
    page.option = ReadPage(*this).option;
    if (CopySettingsToRoom(*sala, page).changed && ProjectStatus == 1) ProjectStatus = 2;
    AdjustTitle();
}

bool SorviwxFrame::CommitSimulationPage()
{
    if (!sala || !EnableInterfaceUpdate || sala->SimulationActive()) return true;
    const auto fields = Fields(*this);
    const SettingsPage page = ReadPage(*this);
    const std::vector<SettingRefusal> refused = RefusedSettings(*sala, page);
    UpdateRoomFromInterface();  // what the room takes
    // A field shows what the room took: a number typed with more decimals than the project file
    // keeps shows those it keeps.
    for (int f = 0; f < kSettingFieldCount; ++f) {
        const bool isRefused =
            std::any_of(refused.begin(), refused.end(), [f](const SettingRefusal& r) { return r.field == f; });
        const std::string kept = KeptSettingText(static_cast<SettingField>(f), page.text[f]);
        const bool asTyped = fields[f]->GetValue().utf8_string() == page.text[f];  // not put back by the room
        if (!isRefused && asTyped && !kept.empty()) fields[f]->ChangeValue(wxString::FromUTF8(kept));
    }
    if (refused.empty()) return true;
    std::string text;
    for (const SettingRefusal& r : refused) {
        text += r.message + "\n";
        fields[r.field]->ChangeValue(wxString::FromUTF8(SettingText(*sala, r.field)));
    }
    AdjustTitle();  // nothing of the refused entry is left
    Prompter::Get().MessageBox(wxString::FromUTF8(text), _("Simulation settings"), wxOK | wxICON_WARNING | wxCENTRE,
                               this);
    return false;
}

bool SorviwxFrame::CommitPendingEntry()
{
    if (!CommitPendingCells()) return false;
    // An empty project has nothing to save: its page may still show the last project's values.
    if (ProjectStatus == 0 || !SimulationPagePending()) return true;
    return CommitSimulationPage();
}

bool SorviwxFrame::CommitPendingCells()
{
    for (wxGrid* grid : TypedGrids(*this))
        if (!EditingGrid::CommitEditor(grid)) return false;
    return true;
}

void SorviwxFrame::RepaintWhileWaiting()
{
    const bool waiting = WaitingForThread;
    WaitingForThread = true;
    // Paints and resizes only: a click or a key waits until the thread has ended.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
    } else {
        wxGUIEventLoop outside;  // called before or outside the main loop
        outside.YieldFor(wxEVT_CATEGORY_UI);
    }
    wxMilliSleep(5);
    WaitingForThread = waiting;
    // The yield leaves no idle time asked for: without this, what waits for it (a window
    // closed, a posted message, a close asked during the wait) would wait for the next input.
    wxWakeUpIdle();
}

void SorviwxFrame::InterfaceControls(bool enable)
{
    input_temperature->Enable(enable);
    input_pressure->Enable(enable);
    input_humidity->Enable(enable);
    input_samplerate->Disable();
    input_irduration->Enable(enable);
    input_stopdecay->Enable(enable);
    input_maxreflex->Enable(enable);
    input_numrays->Enable(enable);
    for (wxCheckBox* box : Options(*this)) box->Enable(enable);
    LockEditing(!enable);
}

void SorviwxFrame::EndRun()
{
    if (timer) timer->Stop();
    if (sala && sala->SimulationActive()) {
        wxBusyCursor busy;  // the run finishes its current ray or pair
        const auto pump = [this] { RepaintWhileWaiting(); };
        StopRun(*sala, pump, &runCleanup);
        sala->SetNumRays(runRays);
    }
    FinishStop();
}

void SorviwxFrame::FinishStop()
{
    if (timer) timer->Stop();
    if (runCleanup.Pending()) {
        wxBusyCursor busy;
        runCleanup.Finish([this] { RepaintWhileWaiting(); });
    }
    Button1->SetLabel(_("Start Simulation"));
    progress->SetValue(0);  // a stopped run leaves no results
    InterfaceControls(true);
}

void SorviwxFrame::ShowEarlierResults()
{
    if (!sala) return;
    bool read = false;
    {
        wxBusyCursor busy;  // the stored responses read again
        read = TakeBackEarlierResults(*sala, earlierResultsFolder);
    }
    if (read) {
        CreatePlotResults();
        return;
    }
    EmptyPlots();
    FillSRPlotCtrGrid();
}

void SorviwxFrame::OnButton1Click(wxCommandEvent&)
{
    if (!sala) return;
    // A press during a run stops it; nothing of it is saved or plotted. The press returns once
    // the run has ended: its files (gigabytes of rays after a large run) are dropped beside the
    // window, which keeps the pages locked until they have gone.
    if (sala->SimulationActive()) {
        if (timer) timer->Stop();
        {
            wxBusyCursor busy;  // the run finishes its current ray or pair
            const auto pump = [this] { RepaintWhileWaiting(); };
            StopRun(*sala, pump, &runCleanup);
            sala->SetNumRays(runRays);
        }
        Button1->SetLabel(_("Start Simulation"));
        if (runCleanup.Busy()) {
            timer->Start(kCleanupPollMs, wxTIMER_CONTINUOUS);
        } else {
            FinishStop();
            ShowEarlierResults();
        }
        return;
    }
    if (runCleanup.Pending()) {  // a start right after a stop
        FinishStop();
        ShowEarlierResults();
    }
    // Refused with a message: no run on that value.
    if (!CommitPendingEntry() || !CommitSimulationPage()) return;
    const RunPress press = PressByStatus(ProjectStatus);
    if (press == RunPress::EmptyProject) {
        Prompter::Get().MessageBox(_("Empty Project! Nothing to Simulate. Please save project first!"),
                                   _("Start Simulation"), wxOK | wxCENTRE, this);
        return;
    }
    // A source or receiver outside the room: refused before the project is saved or anything
    // starts, the grids as typed so that the position can be corrected. Checked once, beside the
    // window (seconds on a large room): the start does not check again.
    PositionsCheck positions;
    {
        wxBusyCursor busy;
        positions = PositionsBeside(*sala, [this] { RepaintWhileWaiting(); });
    }
    if (!positions.refusal.empty()) {
        Prompter::Get().MessageBox(wxString::FromUTF8(positions.refusal), _("Start Simulation"),
                                   wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    // Said with the run's own warnings once it has ended.
    positionsWarning = positions.warning;
    switch (press) {
    case RunPress::EmptyProject:
        return;
    case RunPress::SaveFirst:
        if (Prompter::Get().Question(_("Please save the project before simulating\n"), _("Question"), wxOK | wxCANCEL,
                                     this) != wxID_OK)
            return;
        if (!OpenSaveDlg()) return;  // its own box says the file was saved
        break;
    case RunPress::Go:
        break;
    }
    sala->ShowInfo(sala->EnsureMeanFreePath());
    if (!CanStartRun(*sala, MyGLCanvas->view.DrawRoom)) return;
    // What a run that leaves no results of its own shows again.
    if (!plots.Current(My2DPlot->Model(), *sala)) earlierResultsFolder.clear();
    bool started = false;
    // The run uses the room's ray count as its own (the count of the source it traces); the
    // page's count is put back once it has ended.
    runRays = sala->GetNumRays();
    {
        wxBusyCursor busy;  // checks, old results cleared, new ones created
        started = StartRun(
            *sala, [this] { RepaintWhileWaiting(); }, true);
    }
    // A start refused by its checks keeps the results and the curves drawn from them.
    if (started || !sala->ResultsCreated) InvalidatePlots();
    if (!started) {
        EndRun();  // the reason was shown
        if (!sala->ResultsCreated) ShowEarlierResults();
        return;
    }
    progress->SetValue(0);
    Button1->SetLabel(_("Stop Simulation"));
    InterfaceControls(false);
    timer->Start(kTimerPeriodMs, wxTIMER_CONTINUOUS);
}

void SorviwxFrame::OnTimer(wxTimerEvent&)
{
    if (!sala) {
        timer->Stop();
        return;
    }
    if (runCleanup.Pending()) {
        if (!runCleanup.Busy()) {
            FinishStop();
            ShowEarlierResults();
        }
        return;
    }
    const RunTick tick = PollRun(*sala);
    if (!tick.finished) {
        ShowText(textinfo, tick.text);
        progress->SetValue(std::clamp(tick.gauge, 0, 100));
        return;
    }
    timer->Stop();
    progress->SetValue(std::clamp(tick.gauge, 0, 100));
    Button1->SetLabel(_("Start Simulation"));
    bool saved = false;
    std::string warnings;
    {
        wxBusyCursor busy;
        saved = FinishRun(
            *sala, [this] { RepaintWhileWaiting(); }, &warnings);
    }
    warnings = positionsWarning + warnings;
    positionsWarning.clear();
    sala->SetNumRays(runRays);
    if (saved) {
        Notebook2->ChangeSelection(kResponsesPage);
        CreatePlotResults();
        ShowText(textinfo, warnings.empty() ? "Simulation finished" : "Simulation finished\n" + warnings);
    } else {
        progress->SetValue(0);  // the run left no results
        ShowEarlierResults();   // the folder keeps the earlier files
    }
    InterfaceControls(true);
    // What the run says of its results, over the window as it stands after the run.
    if (saved && !warnings.empty())
        Prompter::Get().MessageBox(wxString::FromUTF8(warnings), _("Simulation finished"),
                                   wxOK | wxICON_WARNING | wxCENTRE, this);
}
