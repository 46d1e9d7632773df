// The road of a desktop run without the window: start, progress ticks, stop, restart, the end
// with the results saved, a finished thread seen at the first tick, and core errors.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "desktop/DesktopProjectSupport.h"
#include "desktop/ProjectCommands.h"
#include "desktop/RunControl.h"
#include "dsp/WavFile.h"
#include "files/FileLayer.h"
#include "files/RunLock.h"
#include "geometry/ErrorHandler.h"
#include "geometry/ThreadStart.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "simulation/RunWarnings.h"
#include "simulation/TResult.h"
#include "support/ErrorCapture.h"

using namespace desktoptest;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the working folder, hidden ones included, and its bytes.
std::map<std::string, std::string> FolderFiles()
{
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(".")) all[e.path().filename().string()] = ReadAll(e.path());
    return all;
}

class RunFolder : public WorkingFolder {
protected:
    // The tiny project loaded as the window loads it.
    std::unique_ptr<TRoom> Load(const std::string& text)
    {
        WriteText("room.txt", text);
        ProjectLoad load;
        projtest::Quietly([&] { load = LoadProjectRoom("room.txt"); });
        EXPECT_TRUE(load) << load.error;
        return std::move(load.room);
    }
    void TearDown() override
    {
        projtest::Quietly([&] { room.reset(); });
        WorkingFolder::TearDown();
    }
    // Ticks (every 5 ms, standing in for the timer's second) until the run has ended.
    RunTick TickToEnd()
    {
        RunTick tick = PollRun(*room);
        for (int i = 0; i < 12000 && !tick.finished; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            tick = PollRun(*room);
        }
        return tick;
    }
    // Starts a run, waits for it and saves its results, quietly: whether all of it went well.
    bool RunToEnd()
    {
        bool ok = false;
        projtest::Quietly([&] {
            ok = StartRun(*room);
            room->WaitForSimulation();
            ok = ok && FinishRun(*room);
        });
        return ok;
    }
    std::unique_ptr<TRoom> room;
};

}  // namespace

TEST(RunControl, PressByStatusAndStartConditions)
{
    EXPECT_EQ(PressByStatus(0), RunPress::EmptyProject);
    EXPECT_EQ(PressByStatus(1), RunPress::Go);
    EXPECT_EQ(PressByStatus(2), RunPress::SaveFirst);
}

TEST_F(RunFolder, RunToTheEndSavesTheResponses)
{
    room = Load(TinyProject());
    ASSERT_TRUE(room);
    EXPECT_FALSE(CanStartRun(*room, false));
    ASSERT_TRUE(CanStartRun(*room, true));
    room->SetNumRays(10000);
    WriteText("S001-R001.txt", "stale");
    WriteText("RAYS-S001-R001.txt", "stale");

    bool started = false;
    projtest::Quietly([&] { started = StartRun(*room); });
    ASSERT_TRUE(started);
    // Every source traces the icosahedron count of the room's ray count; the old files stay
    // until the new ones are complete.
    EXPECT_EQ(room->source[0]->GetNumRays(), 10u * 32u * 32u + 2u);
    EXPECT_EQ(ReadAll("S001-R001.txt"), "stale");
    EXPECT_FALSE(CanStartRun(*room, true)) << "a second run while one is active";

    RunTick tick;
    projtest::Quietly([&] { tick = TickToEnd(); });
    ASSERT_TRUE(tick.finished);
    EXPECT_EQ(tick.gauge, 100);
    bool saved = false;
    projtest::Quietly([&] { saved = FinishRun(*room); });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(fs::exists("S001-R001.txt"));
    EXPECT_TRUE(fs::exists("PARAMS-S001-R001.txt"));
    EXPECT_GT(fs::file_size("S001-R001.txt"), 100u);
    EXPECT_NE(ReadAll("RAYS-S001-R001.txt"), "stale");

    // Reopened as the run had it, the project finds its stored responses; with one missing,
    // none are read.
    auto reopened = Load(projtest::Replace(TinyProject(), " 1002 ", " 10000 "));
    ASSERT_TRUE(reopened);
    bool loaded = false;
    projtest::Quietly([&] { loaded = LoadStoredResponses(*reopened); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(reopened->ResultsCreated);
    projtest::Quietly([&] { reopened.reset(); });
    fs::remove("S001-R001.txt");
    reopened = Load(TinyProject());
    projtest::Quietly([&] { loaded = LoadStoredResponses(*reopened); });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(reopened->ResultsCreated);
    projtest::Quietly([&] { reopened.reset(); });
}

TEST_F(RunFolder, StopJoinsTheRunAndAFreshRunFollows)
{
    room = Load(TinyProject("1.00"));
    ASSERT_TRUE(room);
    room->SetNumRays(200000);
    bool ok = false;
    ErrorCapture errors;  // the run says it was interrupted
    projtest::Quietly([&] {
        ok = StartRun(*room);
        const RunTick tick = PollRun(*room);
        EXPECT_FALSE(tick.finished);
        EXPECT_EQ(tick.text.rfind("Percent = ", 0), 0u);
        EXPECT_TRUE(StopRun(*room));
    });
    ASSERT_TRUE(ok);
    EXPECT_FALSE(room->SimulationActive());
    EXPECT_FALSE(room->IsRunning.load());
    EXPECT_FALSE(fs::exists("S001-R001.txt"));

    // Again, with a count that finishes before the first look.
    room->SetNumRays(100);
    projtest::Quietly([&] {
        ok = StartRun(*room);
        room->WaitForSimulation();
    });
    ASSERT_TRUE(ok);
    const RunTick tick = PollRun(*room);
    EXPECT_TRUE(tick.finished);
    EXPECT_EQ(tick.gauge, 100);
    projtest::Quietly([&] { ok = FinishRun(*room); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fs::exists("S001-R001.txt"));
}

TEST_F(RunFolder, CoreErrorAtTheStartStartsNothing)
{
    // Auralization of a stereo sound file.
    const std::vector<float> frames(2 * 4410, 0.1f);
    ASSERT_TRUE(writeWAVData("stereo.wav", frames.data(), frames.size() / 2, 44100, 2));
    std::string text = projtest::Replace(TinyProject(), "AURALIZATION = 0", "AURALIZATION = 1");
    text = projtest::Replace(text, "94.0 Speaker NONE", "94.0 Speaker stereo.wav");
    room = Load(text);
    ASSERT_TRUE(room);
    ErrorCapture errors;
    bool ok = true;
    projtest::Quietly([&] { ok = StartRun(*room); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(errors.messages.empty());
    EXPECT_FALSE(room->SimulationActive());
    EXPECT_FALSE(room->IsRunning.load());

    // A ray file that cannot be created: the project folder is gone.
    auto other = Load(TinyProject());
    ASSERT_TRUE(other);
    other->SetProjectFolder("no/such/folder/");
    projtest::Quietly([&] { ok = StartRun(*other); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(other->SimulationActive());
    projtest::Quietly([&] { other.reset(); });
}

TEST(RunControl, WorkBesideThePumpNeverBlocksTheCaller)
{
    // The work ends only after the caller has pumped three times: a caller that waited for it
    // without pumping would never return (the work gives up after ten seconds and says so).
    std::atomic<int> pumped{0};
    bool sawPumps = false;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    RunBeside(
        [&] {
            worker = std::this_thread::get_id();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (pumped.load() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
            sawPumps = pumped.load() >= 3;
        },
        [&] { pumped.fetch_add(1); });
    EXPECT_TRUE(sawPumps);
    EXPECT_NE(worker, caller);

    // What the work throws reaches the caller; without a pump the work runs on the caller.
    EXPECT_THROW(RunBeside([] { throw SorviExit(1, "failed"); }, [] {}), SorviExit);
    RunBeside([&] { worker = std::this_thread::get_id(); }, {});
    EXPECT_EQ(worker, caller);
}

// Every thread start refused, as a system out of threads or out of memory for the thread's
// state refuses it: the work beside the pump and a stopped run's clean-up run on the caller; a
// start names why the run's own thread could not start and leaves the folder as it was.
TEST_F(RunFolder, ARefusedThreadStartLeavesTheWorkToTheCaller)
{
    room = Load(TinyProject());
    ASSERT_TRUE(room);
    room->SetNumRays(100);
    const auto before = FolderFiles();
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool noMemory : {false, true}) {
        SCOPED_TRACE(noMemory ? "out of memory" : "out of threads");
        SetThreadStartFault([noMemory] {
            if (noMemory) throw std::bad_alloc();
            return true;
        });
        std::thread::id worker;
        int pumped = 0;
        RunBeside([&] { worker = std::this_thread::get_id(); }, [&] { ++pumped; });
        EXPECT_EQ(worker, caller);
        EXPECT_EQ(pumped, 0);
        EXPECT_THROW(RunBeside([] { throw SorviExit(1, "failed"); }, [] {}), SorviExit);

        ErrorCapture errors;
        bool started = true;
        projtest::Quietly([&] { started = StartRun(*room); });
        EXPECT_FALSE(started);
        EXPECT_FALSE(room->SimulationActive());
        EXPECT_FALSE(room->ResultSetOpen());
        ASSERT_EQ(errors.messages.size(), 1u) << errors.Joined();
        EXPECT_NE(errors.messages[0].find("The simulation thread could not be started"), std::string::npos);
        EXPECT_NE(errors.messages[0].find(std::strerror(noMemory ? ENOMEM : EAGAIN)), std::string::npos)
            << errors.messages[0];
        EXPECT_EQ(FolderFiles(), before);

        // A clean-up that finds no thread drops the set at once.
        projtest::Quietly([&] {
            room->BeginResultSet(true);
            RunCleanup cleanup;
            cleanup.Start(*room);
            EXPECT_FALSE(cleanup.Pending());
        });
        EXPECT_FALSE(room->ResultSetOpen());
        SetThreadStartFault({});
    }
}

TEST_F(RunFolder, StartAndStopWithTheWindowPumping)
{
    room = Load(TinyProject("1.00"));
    ASSERT_TRUE(room);
    room->SetNumRays(200000);
    int pumps = 0;
    const auto pump = [&] {
        ++pumps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool started = false, stopped = false;
    ErrorCapture errors;  // the run says it was interrupted
    projtest::Quietly([&] {
        started = StartRun(*room, pump);
        stopped = StopRun(*room, pump);
    });
    ASSERT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(room->SimulationActive());
    EXPECT_FALSE(room->IsRunning.load());

    // A fresh run after the stop ends and saves with the pump.
    room->SetNumRays(100);
    projtest::Quietly([&] {
        started = StartRun(*room, pump);
        while (!PollRun(*room).finished) pump();
        stopped = FinishRun(*room, pump);
    });
    EXPECT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(fs::exists("S001-R001.txt"));
}

// A stop whose temporaries are dropped beside the caller: the run has ended at the return, the
// clean-up holds the result set until it is finished, then the folder is as before and a fresh
// run starts.
TEST_F(RunFolder, AStopLeavesTheCleanUpBesideTheCaller)
{
    room = Load(TinyProject("1.00"));
    ASSERT_TRUE(room);
    const auto before = FolderFiles();
    room->SetNumRays(200000);
    RunCleanup cleanup;
    EXPECT_FALSE(cleanup.Pending());
    bool started = false, stopped = false;
    ErrorCapture errors;  // the run says it was interrupted
    const auto pump = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    projtest::Quietly([&] {
        started = StartRun(*room, pump);
        stopped = StopRun(*room, pump, &cleanup);
    });
    ASSERT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(room->SimulationActive());
    EXPECT_TRUE(cleanup.Pending());
    cleanup.Finish(pump);
    EXPECT_FALSE(cleanup.Pending());
    EXPECT_FALSE(cleanup.Busy());
    EXPECT_FALSE(room->ResultSetOpen());
    EXPECT_EQ(FolderFiles(), before);

    room->SetNumRays(100);
    projtest::Quietly([&] {
        started = StartRun(*room);
        room->WaitForSimulation();
        stopped = FinishRun(*room);
    });
    EXPECT_TRUE(started && stopped);
    EXPECT_TRUE(fs::exists("S001-R001.txt"));
}

// A desktop run goes through the same result set as the console's: a full disk or a stop leaves
// the folder's earlier results byte for byte and no temporary, and the window is told why.
TEST_F(RunFolder, AFailedOrStoppedRunKeepsTheEarlierResults)
{
    room = Load(TinyProject());
    ASSERT_TRUE(room);
    room->SetNumRays(100);
    bool ok = RunToEnd();
    ASSERT_TRUE(ok);
    const auto before = FolderFiles();

    SetFileFault([](FileStep s, const std::string& path) {
        return s == FileStep::Write && path.find("PARAMS-S001-R001.txt") != std::string::npos ? ENOSPC : 0;
    });
    ErrorCapture errors;
    ok = RunToEnd();
    SetFileFault({});
    EXPECT_FALSE(ok);
    ASSERT_FALSE(errors.messages.empty());
    EXPECT_NE(errors.messages.back().find("PARAMS-S001-R001.txt: No space left on device"), std::string::npos)
        << errors.messages.back();
    EXPECT_EQ(FolderFiles(), before);

    room->SetNumRays(200000);
    projtest::Quietly([&] {
        ok = StartRun(*room);
        EXPECT_TRUE(StopRun(*room));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(FolderFiles(), before);

    // Another run going in the folder (its lock held): refused at once, named.
    const RunLock held(room->ProjectFolder);
    const auto locked = FolderFiles();
    errors.messages.clear();
    projtest::Quietly([&] { ok = StartRun(*room); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(room->SimulationActive());
    ASSERT_FALSE(errors.messages.empty());
    EXPECT_NE(errors.messages.back().find("Another run is going in folder"), std::string::npos)
        << errors.messages.back();
    EXPECT_EQ(FolderFiles(), locked);
}

// After a run that left no results of its own the room takes back what opening the project
// gives it: the responses stored in the folder, read again when they were the ones shown and
// every pair's file is there; otherwise no results at all.
TEST_F(RunFolder, ARunThatLeftNoResultsGivesTheEarlierOnesBack)
{
    // Both sources with the ray count the run traces, as the window saves it before a run.
    const std::string text =
        projtest::Replace(projtest::Replace(TinyProject(), " 1002 ", " 100 "), "94.0 Speaker NONE\n",
                          "94.0 Speaker NONE\n2.00 1.00 1.20 100 0.0 0.0 94.0 Speaker NONE\n");
    room = Load(text);
    ASSERT_TRUE(room);
    ASSERT_EQ(room->NumSources, 2u);
    room->SetNumRays(100);
    ASSERT_TRUE(RunToEnd());
    const std::string folder = room->ProjectFolder;
    // The responses as opening the project reads them.
    auto responses = [](const TRoom& r) {
        std::vector<std::vector<float>> all;
        for (unsigned R = 0; R < r.NumReceivers; ++R)
            for (unsigned S = 0; S < r.NumSources; ++S) all.push_back(r.spcresult[R][S]->globalIR.at(0));
        return all;
    };
    std::vector<std::vector<float>> stored;
    {
        auto opened = Load(text);
        bool read = false;
        projtest::Quietly([&] { read = LoadStoredResponses(*opened); });
        ASSERT_TRUE(read);
        stored = responses(*opened);
        projtest::Quietly([&] { opened.reset(); });
    }
    // The stored responses are read back only where the room asks for what the run made them
    // with: the ray count of the stored run, as the window's saved project has it (the runs
    // below trace more rays only to be stopped or refused in time).
    auto takeBack = [&](const std::string& earlier) {
        for (unsigned s = 0; s < room->NumSources; ++s) room->source[s]->SetNumRays(100);
        bool read = false;
        projtest::Quietly([&] { read = TakeBackEarlierResults(*room, earlier); });
        return read;
    };

    // Stopped: the stopped run's results give way to the stored ones.
    room->SetNumRays(200000);
    ErrorCapture errors;  // the run says it was interrupted
    bool ok = false;
    projtest::Quietly([&] {
        ok = StartRun(*room);
        EXPECT_TRUE(StopRun(*room));
    });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(takeBack(folder));
    EXPECT_TRUE(room->ResultsCreated);
    EXPECT_EQ(responses(*room), stored);

    // Refused once the earlier results had gone (no thread for the run): the room holds none,
    // not the empty ones made for the run, and takes the stored ones back, the folder named
    // from the root too.
    SetThreadStartFault([] { return true; });
    projtest::Quietly([&] { ok = StartRun(*room); });
    SetThreadStartFault({});
    EXPECT_FALSE(ok);
    EXPECT_FALSE(room->ResultsCreated);
    ASSERT_TRUE(takeBack(fs::current_path().string()));
    EXPECT_EQ(responses(*room), stored);

    // None shown at the start, shown from another folder, or a pair's file gone: no results.
    fs::create_directory("other");
    const std::string missing = "S002-R001.txt";
    const std::string kept = ReadAll(missing);
    struct Case {
        const char* what;
        std::string earlier;
        bool removeOne;
    };
    for (const Case& c : {Case{"none shown", "", false}, Case{"another folder", "other", false},
                          Case{"a pair's file gone", folder, true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(takeBack(folder));
        if (c.removeOne) fs::remove(missing);
        EXPECT_FALSE(takeBack(c.earlier));
        EXPECT_FALSE(room->ResultsCreated);
        if (c.removeOne) WriteText(missing, kept);
    }
}

// A project whose folder is reached through a link, its last component included: the run ends
// with its results in the linked folder.
TEST_F(RunFolder, ARunCompletesInAFolderReachedThroughALink)
{
    fs::create_directory("real");
    fs::create_directory_symlink("real", "lnk");
    WriteText("real/room.txt", TinyProject());
    ProjectLoad load;
    projtest::Quietly([&] { load = LoadProjectRoom("lnk/room.txt"); });
    ASSERT_TRUE(load) << load.error;
    room = std::move(load.room);
    room->SetNumRays(1000);
    ErrorCapture cap;
    EXPECT_TRUE(RunToEnd()) << cap.Joined();
    EXPECT_GT(fs::file_size("real/S001-R001.txt"), 100u);
    EXPECT_TRUE(fs::exists("real/PARAMS-S001-R001.txt"));
}

namespace {

// The shoebox's planes (10 x 8 x 3 m), or with a partition from wall to wall at x = 5, or an L
// of the box without its corner x > 5, y > 4.
const char* const kShoeboxPlanes = "4 0.00 0.00 0.00 10.00 0.00 0.00 10.00 8.00 0.00 0.00 8.00 0.00 Walls\n"
                                   "4 0.00 0.00 3.00 0.00 8.00 3.00 10.00 8.00 3.00 10.00 0.00 3.00 Walls\n"
                                   "4 0.00 0.00 0.00 0.00 0.00 3.00 10.00 0.00 3.00 10.00 0.00 0.00 Walls\n"
                                   "4 0.00 8.00 0.00 10.00 8.00 0.00 10.00 8.00 3.00 0.00 8.00 3.00 Walls\n"
                                   "4 0.00 0.00 0.00 0.00 8.00 0.00 0.00 8.00 3.00 0.00 0.00 3.00 Walls\n"
                                   "4 10.00 0.00 0.00 10.00 0.00 3.00 10.00 8.00 3.00 10.00 8.00 0.00 Walls\n";
const std::string kPartitioned =
    std::string(kShoeboxPlanes) + "4 5.00 0.00 0.00 5.00 8.00 0.00 5.00 8.00 3.00 5.00 0.00 3.00 Walls\n";
const char* const kLPlanes = "6 0 0 0 0 8 0 5 8 0 5 4 0 10 4 0 10 0 0 Walls\n"
                             "6 0 0 3 10 0 3 10 4 3 5 4 3 5 8 3 0 8 3 Walls\n"
                             "4 0 0 0 10 0 0 10 0 3 0 0 3 Walls\n"
                             "4 10 0 0 10 4 0 10 4 3 10 0 3 Walls\n"
                             "4 10 4 0 5 4 0 5 4 3 10 4 3 Walls\n"
                             "4 5 4 0 5 8 0 5 8 3 5 4 3 Walls\n"
                             "4 5 8 0 0 8 0 0 8 3 5 8 3 Walls\n"
                             "4 0 8 0 0 0 0 0 0 3 0 8 3 Walls\n";

struct WindowPositionCase {
    const char* name;
    std::string planes;
    TPoint3D source, receiver;
    const char* refused;  // the line naming the element, or null when the run goes
};

class WindowRunPositions : public RunFolder, public testing::WithParamInterface<WindowPositionCase> {};

}  // namespace

// The start refuses a source or receiver outside the room, as typed into its grid (the room's
// element moved), in one message naming it: nothing starts, the folder keeps the earlier run's
// files, the room its results and the typed position. Inside, the run goes to its end.
TEST_P(WindowRunPositions, RefusedBeforeAnythingChanges)
{
    const WindowPositionCase& c = GetParam();
    std::string text = TinyProject();
    const std::size_t a = text.find("<PLANES>\n") + 9, b = text.find("</PLANES>");
    text.replace(a, b - a, c.planes);
    // The earlier run's places lie within every one of the rooms.
    text = projtest::Replace(text, "2.00 4.00 1.50 1002", "2.00 2.00 1.50 1002");
    text = projtest::Replace(text, "7.00 5.00 1.20 0.5", "4.00 2.00 1.20 0.5");
    room = Load(text);
    ASSERT_TRUE(room);
    room->SetNumRays(100);
    ASSERT_TRUE(RunToEnd());
    const auto before = FolderFiles();

    room->source[0]->Position = c.source;
    room->receiver[0]->Position = c.receiver;
    ErrorCapture errors;
    bool ok = false;
    projtest::Quietly([&] { ok = StartRun(*room); });
    if (!c.refused) {
        EXPECT_TRUE(ok) << errors.Joined();
        projtest::Quietly([&] {
            room->WaitForSimulation();
            ok = ok && FinishRun(*room);
        });
        EXPECT_TRUE(ok) << errors.Joined();
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(room->SimulationActive());
    ASSERT_EQ(errors.messages.size(), 1u) << errors.Joined();
    EXPECT_NE(errors.messages[0].find(c.refused), std::string::npos) << errors.messages[0];
    EXPECT_EQ(FolderFiles(), before);
    EXPECT_TRUE(room->ResultsCreated);
    EXPECT_EQ(room->source[0]->Position, c.source);
    EXPECT_EQ(room->receiver[0]->Position, c.receiver);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowRunPositions,
    testing::Values(WindowPositionCase{"Inside", kShoeboxPlanes, {2, 4, 1.5}, {7, 5, 1.2}, nullptr},
                    WindowPositionCase{"SourceOutsideX",
                                       kShoeboxPlanes,
                                       {40, 4, 1.5},
                                       {7, 5, 1.2},
                                       "Source 1 (layer Speaker) at (40.00, 4.00, 1.50) lies outside the room."},
                    WindowPositionCase{"SourceOutsideY",
                                       kShoeboxPlanes,
                                       {2, -1, 1.5},
                                       {7, 5, 1.2},
                                       "Source 1 (layer Speaker) at (2.00, -1.00, 1.50) lies outside the room."},
                    WindowPositionCase{"SourceOutsideZ",
                                       kShoeboxPlanes,
                                       {2, 4, 3.5},
                                       {7, 5, 1.2},
                                       "Source 1 (layer Speaker) at (2.00, 4.00, 3.50) lies outside the room."},
                    WindowPositionCase{"ReceiverOutsideX",
                                       kShoeboxPlanes,
                                       {2, 4, 1.5},
                                       {-2, 5, 1.2},
                                       "Receiver 1 (layer Listener) at (-2.00, 5.00, 1.20) lies outside the room."},
                    WindowPositionCase{"ReceiverOutsideY",
                                       kShoeboxPlanes,
                                       {2, 4, 1.5},
                                       {7, 9, 1.2},
                                       "Receiver 1 (layer Listener) at (7.00, 9.00, 1.20) lies outside the room."},
                    WindowPositionCase{"ReceiverOutsideZ",
                                       kShoeboxPlanes,
                                       {2, 4, 1.5},
                                       {7, 5, -1},
                                       "Receiver 1 (layer Listener) at (7.00, 5.00, -1.00) lies outside the room."},
                    WindowPositionCase{"JustInsideWalls", kShoeboxPlanes, {9.99, 4, 1.5}, {0.01, 7.99, 2.99}, nullptr},
                    WindowPositionCase{"PartitionBothSides", kPartitioned, {2, 4, 1.5}, {7, 5, 1.2}, nullptr},
                    WindowPositionCase{"PartitionSourceOutside",
                                       kPartitioned,
                                       {12, 4, 1.5},
                                       {7, 5, 1.2},
                                       "Source 1 (layer Speaker) at (12.00, 4.00, 1.50) lies outside the room."},
                    WindowPositionCase{"LBothArms", kLPlanes, {2, 6, 1.5}, {8, 2, 1.2}, nullptr},
                    WindowPositionCase{"LSourceInNotch",
                                       kLPlanes,
                                       {8, 6, 1.5},
                                       {2, 2, 1.2},
                                       "Source 1 (layer Speaker) at (8.00, 6.00, 1.50) lies outside the room."},
                    WindowPositionCase{"LReceiverInNotch",
                                       kLPlanes,
                                       {2, 2, 1.5},
                                       {7, 7, 1.2},
                                       "Receiver 1 (layer Listener) at (7.00, 7.00, 1.20) lies outside the room."}),
    [](const testing::TestParamInfo<WindowPositionCase>& i) { return std::string(i.param.name); });

// The end of a run hands over what it says of its results, as the console prints it: here a
// source outside a room left open (no ceiling: not refused) whose rays all went away unheard.
TEST_F(RunFolder, TheEndOfARunSaysWhatItsResultsLack)
{
    std::string text =
        projtest::Replace(TinyProject(), "4 0.00 0.00 3.00 0.00 8.00 3.00 10.00 8.00 3.00 10.00 0.00 3.00 Walls\n", "");
    room = Load(projtest::Replace(text, "2.00 4.00 1.50 1002", "40.00 4.00 1.50 1002"));
    ASSERT_TRUE(room);
    room->SetNumRays(100);
    bool ok = false;
    std::string warnings;
    projtest::Quietly([&] {
        ok = StartRun(*room);
        room->WaitForSimulation();
        ok = ok && FinishRun(*room, {}, &warnings);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(warnings.rfind("Warning: no receiver hears this source: its pairs hold no sound:\n  source 1 (layer "
                             "Speaker) at (40.00, 4.00, 1.50), pair S001-R001: ",
                             0),
              0u)
        << warnings;
    EXPECT_NE(warnings.find(" rays lost (is it outside the room?)\n"), std::string::npos) << warnings;
    EXPECT_EQ(warnings, RunWarnings(*room));
    EXPECT_TRUE(fs::exists("PARAMS-S001-R001.txt"));
}

// The window checks the positions once per start, beside its pump, and the start it then makes
// leaves them out: the check of a large room took seconds on the interface thread and was then
// made again by the start.
TEST_F(RunFolder, ThePositionsAreCheckedOncePerStart)
{
    room = Load(TinyProject());
    ASSERT_TRUE(room);
    room->SetNumRays(100);
    room->source[0]->Position = TPoint3D(40, 4, 1.5);
    int pumped = 0;
    const auto pump = [&pumped] { ++pumped; };
    EXPECT_EQ(PositionsBeside(*room, pump)
                  .refusal.rfind("Source 1 (layer Speaker) at (40.00, 4.00, 1.50) lies outside the room.\n", 0),
              0u);
    room->source[0]->Position = TPoint3D(2, 4, 1.5);
    EXPECT_EQ(PositionsBeside(*room, pump).refusal, "");

    // Told the positions were checked, the start does not check them again: a source moved out
    // since is not refused by it (the window never does that; here it shows the check is gone).
    room->source[0]->Position = TPoint3D(40, 4, 1.5);
    ErrorCapture errors;
    bool ok = false;
    projtest::Quietly([&] { ok = StartRun(*room, pump, true); });
    EXPECT_TRUE(ok) << errors.Joined();
    projtest::Quietly([&] { StopRun(*room, pump); });
    EXPECT_FALSE(room->SimulationActive());
    // Not told, it checks them.
    projtest::Quietly([&] { ok = StartRun(*room, pump); });
    EXPECT_FALSE(ok);
}
