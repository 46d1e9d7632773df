/*
 * Helpers that drive the toolkit's queues by hand, since no main loop runs, and the per-test
 * fixture built on them. Every wait uses WaitUntil, which pumps with PumpEvents and polls a
 * condition; the other waits add frame-clock, focus and window-manager conditions. The fixture
 * installs its own error handler and prompter in SetUp, restores them in TearDown after destroying
 * leftover windows, and reports what the shared log, dialog script and prompter still hold as
 * failures.
 */
#include "support/gui/GuiTest.h"

#include <dlfcn.h>

#include <cstdint>
#include <thread>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

RecordingLog& TestLog()
{
    // Owned by the toolkit once installed as the active target (see the test main).
    static RecordingLog* log = new RecordingLog;
    return *log;
}

ModalScript& TestModals()
{
    static ModalScript modals;
    return modals;
}

void PumpEvents()
{
    // Bounded: a window that asks for idle events forever must not hold the test here.
    for (int round = 0; round < 20; ++round) {
        // A round that dispatched nothing ends the loop; idle handlers still run once per round,
        // so work that keeps coming is cut off after 20 rounds.
        bool busy = false;
        while (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
            busy = true;
        }
        if (wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
            busy = true;
        }
        wxTheApp->ProcessIdle();
        if (!busy) break;
    }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        PumpEvents();
        // The condition is checked after a pump, so even a zero timeout gets one check.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool WaitShownMaximised(wxWindow* window)
{
    const wxSize screen = wxDisplay(0u).GetClientArea().GetSize();
    return WaitUntil([&] {
        // Margins for decorations: on a 1280x1024 client area the window must reach at least 1260
        // by 964.
        return window->IsShownOnScreen() && window->GetSize().x >= screen.x - 20 &&
               window->GetSize().y >= screen.y - 60;
    });
}

bool WaitIdle(wxWindow* window)
{
    // GTK's frame clock, through its C interface (GTK's headers are not installed here).
    using GetClock = void* (*)(void* widget);
    using Counter = std::int64_t (*)(void* clock);
    using Request = void (*)(void* clock, int phases);
    // Looked up once; if GTK is not loaded, any of these is null and WaitIdle returns false.
    static const auto getClock = reinterpret_cast<GetClock>(dlsym(RTLD_DEFAULT, "gtk_widget_get_frame_clock"));
    static const auto counter = reinterpret_cast<Counter>(dlsym(RTLD_DEFAULT, "gdk_frame_clock_get_frame_counter"));
    static const auto request = reinterpret_cast<Request>(dlsym(RTLD_DEFAULT, "gdk_frame_clock_request_phase"));
    wxWindow* top = wxGetTopLevelParent(window);
    if (!getClock || !counter || !request || !top) return false;
    PumpEvents();
    for (int frame = 0; frame < 2; ++frame) {
        void* clock = getClock(top->GetHandle());
        if (!clock) return false;  // not realised
        // Each pass waits for the frame counter to exceed its value at the request, so the loop
        // sees two new frames.
        const std::int64_t start = counter(clock);
        constexpr int kLayout = 1 << 3, kPaint = 1 << 4;
        request(clock, kLayout | kPaint);
        if (!WaitUntil([&] { return counter(clock) > start; })) return false;
    }
    PumpEvents();
    return true;
}

bool WaitReadyForInput(wxWindow* window)
{
    // Null when the top-level parent is not a wxTopLevelWindow; the wait then fails at once.
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    if (!top) return false;
    top->Raise();
    return WaitUntil([&] { return window->IsShownOnScreen() && top->IsActive(); }) && WaitIdle(window);
}

std::chrono::milliseconds DoubleClickTime()
{
    // Read from GTK's settings (gtk-double-click-time); GTK's default where they give none.
    const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    return std::chrono::milliseconds(ms > 0 ? ms : 400);
}

void WaitPastDoubleClick(std::chrono::steady_clock::time_point since)
{
    // A margin for the window system's millisecond clock.
    const auto after = since + DoubleClickTime() + std::chrono::milliseconds(50);
    // With GTK's default this is 400 + 50 ms, so the wait ends 450 ms after since.
    WaitUntil([&] { return std::chrono::steady_clock::now() > after; });
}

bool SendMouse(wxWindow* window, wxEventType type, wxPoint at, const MouseState& state)
{
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.SetPosition(at);
    event.m_leftDown = state.left;
    event.m_middleDown = state.middle;
    event.m_rightDown = state.right;
    event.m_wheelRotation = state.wheelRotation;
    // The wheel delta is per notch, so a rotation of 240 reads as two notches.
    event.m_wheelDelta = 120;
    event.SetControlDown(state.ctrl);
    event.SetShiftDown(state.shift);
    // Goes straight to the window's handler chain, not through the window system, so neither focus
    // nor the pointer position is involved.
    return window->GetEventHandler()->ProcessEvent(event);
}

void GuiTest::SetUp()
{
    log.Clear();
    modals.Reset();
    coreErrors_.clear();
    // Collects the core's error texts instead of showing them; the old handler is kept so TearDown
    // can restore it.
    previousHandler_ = SetErrorHandler([this](const std::string& text) {
        coreErrors_.push_back(text);
        return 1;
    });
    previousPrompter_ = Prompter::Set(&prompter);
}

void GuiTest::TearDown()
{
    // Windows go first: their destruction may still log or prompt.
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    // Destroy only queues the deletion; the pump carries it out while the test's handler and
    // prompter are still installed.
    PumpEvents();

    Prompter::Set(previousPrompter_);
    SetErrorHandler(previousHandler_);

    for (const LogEntry& entry : log.Problems())
        ADD_FAILURE() << "logged " << (entry.level == wxLOG_Warning ? "warning" : "error") << ": "
                      << entry.text.utf8_string();
    for (const std::string& text : coreErrors_) ADD_FAILURE() << "core error: " << text;
    EXPECT_EQ(modals.Unused(), 0u) << "scripted dialogs never opened";
    EXPECT_EQ(prompter.Unused(), 0u) << "scripted answers never asked for";
    log.Clear();
    modals.Reset();
}

std::vector<std::string> GuiTest::TakeCoreErrors()
{
    std::vector<std::string> taken;
    // Swapping leaves the list empty, so texts taken here are not reported again at TearDown.
    taken.swap(coreErrors_);
    return taken;
}
