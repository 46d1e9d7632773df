#include "desktop/RunControl.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "desktop/ProjectCommands.h"
#include "desktop/SimulationSettings.h"
#include "files/RunLock.h"
#include "geometry/ErrorHandler.h"
#include "geometry/ThreadStart.h"
#include "room/PositionsInRoom.h"
#include "room/TSource.h"
#include "simulation/RunChecks.h"
#include "simulation/RunWarnings.h"
#include "simulation/TRoom.h"
#include "simulation/TextFields.h"

namespace {

// Runs a step of the core; a fatal exit (already shown) or a lack of memory becomes false.
template <class Step> bool Guarded(Step step)
{
    try {
        step();
        return true;
    } catch (const SorviExit&) {
        return false;
    } catch (const std::bad_alloc&) {
        ShowErrorText("Not enough memory for the simulation.\nNo results were changed.");
        return false;
    } catch (const std::system_error& e) {
        ShowErrorText(std::string("The system refused the run: ") + e.what() + ".\nNo results were changed.");
        return false;
    }
}

}  // namespace

RunPress PressByStatus(int status)
{
    if (status == 0) return RunPress::EmptyProject;
    if (status == 2) return RunPress::SaveFirst;
    return RunPress::Go;
}

bool CanStartRun(const TRoom& room, bool roomShown)
{
    return roomShown && room.NumSources > 0 && room.NumReceivers > 0 && !room.SimulationActive();
}

void RunBeside(const std::function<void()>& work, const std::function<void()>& pump)
{
    if (!pump) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker;
    try {
        worker = StartThread([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done.store(true);
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    while (!done.load()) pump();
    worker.join();
    if (error) std::rethrow_exception(error);
}

PositionsCheck PositionsBeside(const TRoom& room, const std::function<void()>& pump)
{
    PositionsCheck check;
    RunBeside([&] { check = CheckPositionsInRoom(room); }, pump);
    return check;
}

bool StartRun(TRoom& room, const std::function<void()>& pump, bool positionsChecked)
{
    bool started = false;
    // A ray count changed on the page and not handed to the sources yet; put back when the
    // start is refused.
    std::vector<unsigned int> rays;
    for (unsigned int s = 0; s < room.NumSources; ++s) rays.push_back(room.source[s]->GetNumRays());
    bool replaced = false;  // the earlier results went
    const bool ok = Guarded([&] {
        SourcesTakeRoomRayCount(room);
        // Everything is checked, and the folder's run lock taken, before the results in memory
        // go: a refused start leaves them (and the curves drawn from them). The run's files
        // replace the earlier ones whole. The checks (sound files read) and the creation run
        // beside `pump`.
        RunBeside(
            [&] {
                CheckRoomCanRun(room, true);
                CheckRunInputs(room, !positionsChecked);
                if (!room.runLock)
                    room.runLock = std::make_unique<RunLock>(room.ProjectFolder, ResultNames(room.ProjectName));
                replaced = true;
                if (room.ResultsCreated) room.ClearResults();
                room.BeginResultSet(true);
                room.CreateResults();
            },
            pump);
        started = room.StartSimulation();
    });
    if (!(ok && started)) {
        room.DiscardResultSet();
        // Results created for a run that never went hold nothing.
        if (replaced) room.ClearResults();
        for (unsigned int s = 0; s < room.NumSources && s < rays.size(); ++s) room.source[s]->SetNumRays(rays[s]);
    }
    return ok && started;
}

RunTick PollRun(const TRoom& room)
{
    RunTick tick;
    const float pct = room.PercentageStatus.load();
    tick.gauge = static_cast<int>(pct);
    tick.finished = !room.SimulationActive();
    if (!tick.finished) {
        tick.text = "Percent = ";
        AppendFixed(tick.text, static_cast<double>(pct), 2);
        if (pct == 100.0f) tick.text += "\ngetting IRs ... please wait!";
    }
    return tick;
}

bool FinishRun(TRoom& room, const std::function<void()>& pump, std::string* warnings)
{
    if (warnings) warnings->clear();
    const bool ok = Guarded([&] {
        room.WaitForSimulation();
        // The saving, and the earlier files replaced (gigabytes of ray files after a large run).
        RunBeside(
            [&] {
                CheckResultsFinite(room);
                room.SaveResults();
                room.CommitResultSet();
                if (warnings) *warnings = RunWarnings(room);
            },
            pump);
    });
    if (!ok) room.DiscardResultSet();
    return ok;
}

void RunCleanup::Start(TRoom& room)
{
    Finish();
    done_.store(false);
    auto discard = [this, &room] {
        Guarded([&] { room.DiscardResultSet(); });
        done_.store(true);
    };
    try {
        thread_ = StartThread(discard);
    } catch (const std::system_error&) {
        discard();
    }
}

void RunCleanup::Finish(const std::function<void()>& pump)
{
    if (!thread_.joinable()) return;
    if (pump)
        while (!done_.load()) pump();
    thread_.join();
}

bool StopRun(TRoom& room, const std::function<void()>& pump, RunCleanup* cleanup)
{
    const bool ok = Guarded([&] {
        if (pump) {
            // Asked again at every turn: a tracer that starts after the first request sets the
            // running flag once more.
            while (room.SimulationActive()) {
                room.RequestSimulationStop();
                pump();
            }
        }
        room.StopSimulation();  // joins a thread that has ended (or waits without a pump)
    });
    // A stopped run saves nothing; the earlier files stay and the run's own go.
    if (cleanup)
        cleanup->Start(room);
    else
        Guarded([&] { RunBeside([&] { room.DiscardResultSet(); }, pump); });
    return ok;
}

bool TakeBackEarlierResults(TRoom& room, const std::string& earlierFolder)
{
    std::error_code ec;
    const bool sameFolder =
        !earlierFolder.empty() &&
        (earlierFolder == room.ProjectFolder || std::filesystem::equivalent(earlierFolder, room.ProjectFolder, ec));
    if (sameFolder && LoadStoredResponses(room)) return true;
    room.ClearResults();
    return false;
}
