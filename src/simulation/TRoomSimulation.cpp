// A simulation run on a thread of its own: the ray tracing, then the responses of every pair,
// with a running flag and a percentage that other threads read. Also the responses rebuilt
// from stored ray files.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/FileLayer.h"
#include "files/StagedFiles.h"
#include "geometry/ErrorHandler.h"
#include "geometry/HeldOutput.h"
#include "geometry/RayDirections.h"
#include "geometry/TDirection.h"
#include "geometry/TPlane.h"
#include "geometry/TVector.h"
#include "geometry/ThreadStart.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"
#include "simulation/BigBlockAllocator.h"
#include "simulation/ClusterMemory.h"
#include "simulation/OrderedSteps.h"
#include "simulation/PairFileNames.h"
#include "simulation/ParallelFor.h"
#include "simulation/StoredDirectSound.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"

bool TRoom::StartSimulation()
{
    if (run.Active()) {
        ErrorMessage("A simulation is already running.");
        return false;
    }
    run.Wait();  // the last run has ended
    // Learnt now rather than when the results of a long run are saved.
    if (AuralizationFlag && !CheckAuralizationInputs())
        throw SorviExit(1, "A sound file cannot be auralized");  // the reason was shown

    MarkPlaneHitsBeforeRun();
    PrepareRun();
    return run.Start([this] { staticEntryPoint(this); });
}

void* TRoom::staticEntryPoint(void* c)
{
    TRoom& room = *static_cast<TRoom*>(c);
    if (!room.run.StopRequested()) room.TraceRays();
    room.CalculateResponses();
    return nullptr;
}

void TRoom::StopSimulation()
{
    run.Stop();  // also when the caller waited for the run itself
}

bool TRoom::SimulationIdle(const char* operation)
{
    if (run.Active() && IsRunning.load()) {
        ErrorMessage("%s while the simulation runs.", operation);
        return false;
    }
    run.Wait();  // ended, or ending its last step
    return true;
}

void TRoom::CalculateResponses()
{
    if (NumSources > 0 && NumReceivers > 0 && !HasPairResults()) {
        Print("No results were created: no responses calculated.\n");
        IsRunning.store(false);
        return;
    }
    if (run.StopRequested()) {
        if (NumSources > 0 && NumReceivers > 0) ErrorMessage("Interrupted by the user! Results not calculated!!");
        IsRunning.store(false);
        return;
    }
    IsRunning.store(true);
    PercentageStatus.store(50.0f);
    if (ArtificialTailFlag) TResult::StartTailRun();  // one noise seed per run
    const unsigned count = NumReceivers * NumSources;
    const float pairs = static_cast<float>(count);
    const unsigned threads = std::max(1u, TracerThreadCount());
    const unsigned side = std::min(threads, count);  // pairs worked on at once
    auto pairAt = [&](unsigned k) -> TResult& { return *spcresult[k % NumReceivers][k / NumReceivers]; };

    // The pair steps append to the ray and hit files and close the early ones: a pair that ran
    // past the end of the run, or was stopped part way, is put back as the tracing left it (but
    // for the early records the clustering read back from its scratch file: that file is gone).
    struct PairFiles {
        TPairFile::Mark rays, early, hits, earlyHits;
        uint64_t records = 0;
    };
    std::vector<PairFiles> marks(count);
    // Side by side: a mark copies the text a file has pending, with hundreds of pairs a hundred
    // megabytes of fresh memory, which one thread took a third of a second to fault in.
    ParallelFor(count, threads, [&](std::size_t k) {
        TResult& pair = pairAt(static_cast<unsigned>(k));
        // What the steps write goes through the page cache: the sync of the traced files below
        // empties the disk's write cache for up to a second, and every write past the page cache
        // waits for it, and with it each pair step that closes a file meanwhile.
        for (TPairFile* file : {&pair.RayFile, &pair.EarlyRayFile, &pair.HitFile, &pair.EarlyHitFile})
            file->WriteThroughCache();
        marks[k] = {pair.RayFile.Remember(), pair.EarlyRayFile.Remember(), pair.HitFile.Remember(),
                    pair.EarlyHitFile.Remember(), pair.EarlyArrivals.Count()};
    });
    auto stopAsked = [this] { return !IsRunning.load() || run.StopRequested(); };
    auto putBack = [&](unsigned k) {
        TResult& pair = pairAt(k);
        pair.RayFile.Restore(marks[k].rays);
        pair.EarlyRayFile.Restore(marks[k].early);
        pair.HitFile.Restore(marks[k].hits);
        pair.EarlyHitFile.Restore(marks[k].earlyHits);
        pair.EarlyArrivals.Truncate(marks[k].records);
    };
    // Pairs whose step a stop request ended part way (each written by its own step only).
    std::vector<char> stoppedInside(count, 0);

    // What the disk takes a while for, done on threads of their own while the pairs work (the
    // sync of the ray files, and of the lines a pair appended; the removal of a pair's scratch
    // file); the run waits for them at its end, or leaves them to the run's left work when
    // stopped.
    struct Background {
        std::mutex lock;
        std::vector<std::thread> threads;
        void Join()
        {
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        }
        ~Background() { Join(); }
    } background;
    background.threads.reserve(1 + 2 * std::size_t{count});  // a step adds its two without allocating

    // Syncs files on a thread of its own. A stop leaves the files not yet synced, and the sync
    // under way to the run's left work. Failures are left for the commit's own sync to meet.
    auto quit = std::make_shared<std::atomic<bool>>(false);
    auto syncApart = [this, quit](std::vector<std::string> paths) {
        return StartThread([this, quit, paths = std::move(paths)] {
            std::string ignored;
            for (const std::string& path : paths) StartSync(path);
            for (const std::string& path : paths)
                if (!run.StopRequested() && !quit->load()) SyncFile(path, ignored);
        });
    };

    // The ray files the tracing wrote go to the disk while the pairs work: the first sync after
    // gigabytes of direct writes waits for the disk's write cache, which the commit need not.
    std::vector<std::string> traced;
    for (unsigned k = 0; k < count; ++k)
        for (const TPairFile* file :
             {&pairAt(k).RayFile, &pairAt(k).EarlyRayFile, &pairAt(k).HitFile, &pairAt(k).EarlyHitFile})
            if (file->IsOpen()) traced.push_back(file->Path());
    if (!traced.empty()) try {
            background.threads.push_back(syncApart(std::move(traced)));
        } catch (const std::system_error&) {
            // The commit syncs them itself.
        }

    // The clustering's memory: pairs that wait still hold what the tracing kept of their early
    // records.
    std::vector<PairRecordMemory> held(count);
    for (unsigned k = 0; k < count; ++k)
        held[k] = {pairAt(k).EarlyArrivals.HeldBytes(), pairAt(k).EarlyArrivals.Spilled()};
    const std::vector<uint64_t> memoryShares = ClusterMemoryShares(held, TResult::kClusterMemoryBytes, side);

    // Pair steps running: the cores are shared among them, so a pair left alone takes them all.
    std::atomic<unsigned> running{0};
    auto share = [&running, threads] { return std::max(1u, threads / std::max(1u, running.load())); };

    OrderedSteps steps;
    steps.step = [&](unsigned k) {
        TResult& pair = pairAt(k);
        Print("\n=========== Processing SRC [%.2d] - REC [%.2d] =============\n", k / NumReceivers + 1,
              k % NumReceivers + 1);
        struct Running {
            std::atomic<unsigned>& n;
            explicit Running(std::atomic<unsigned>& c) : n(c) { ++n; }
            ~Running() { --n; }
        } counted(running);
        // The clustering's memory is shared among all pairs side by side.
        pair.ThreadShare = share;
        const uint64_t memory = pair.ClusterMemoryBytes;
        pair.ClusterMemoryBytes = std::min(std::max<uint64_t>(memory / side, 1), memoryShares[k]);
        pair.StopProbe = stopAsked;
        pair.Kernels = run.Kernels;
        // The scratch file the clustering dropped is gone when the run ends, however the step
        // ends.
        struct Settled {
            EarlyArrivalStore& store;
            Background& background;
            ~Settled()
            {
                std::lock_guard<std::mutex> hold(background.lock);
                background.threads.push_back(store.TakeRemoval());
            }
        } settled{pair.EarlyArrivals, background};
        try {
            pair.ProcessDirectSound(static_cast<int>(NumPlaneLayers));
            Print("\rClustering early reflections up order %d:\n", static_cast<int>(pair.ClusterOrder));
            pair.Cluster();
            Print(" Done!\n");
            Print("Calculating impulse response:\n");
            pair.GetImpulseResponses();
            // The lines the clustering appended go to the disk while the other pairs work, so
            // that the commit's sync finds little left to write.
            std::vector<std::string> appended;
            for (const TPairFile* file : {&pair.RayFile, &pair.HitFile})
                if (!file->Path().empty()) appended.push_back(file->Path());
            if (!appended.empty()) try {
                    std::lock_guard<std::mutex> hold(background.lock);
                    background.threads.push_back(syncApart(std::move(appended)));
                } catch (const std::system_error&) {
                    // The commit syncs them itself.
                }
        } catch (const PairStepStopped&) {
            putBack(k);
            stoppedInside[k] = 1;
        } catch (...) {
            pair.ClusterMemoryBytes = memory;
            pair.StopProbe = nullptr;
            pair.ThreadShare = nullptr;
            throw;
        }
        pair.ClusterMemoryBytes = memory;
        pair.StopProbe = nullptr;
        pair.ThreadShare = nullptr;
    };
    bool told = false;
    steps.commit = [&](unsigned k) {
        const float pct = static_cast<float>(k + 1) / pairs * 50.0f + 50.0f;
        if (stoppedInside[k]) {
            ErrorMessage("Interrupted by the user! Results not calculated!!");
            told = true;
            return false;
        }
        PercentageStatus.store(pct);
        if (run.PairCommitted) run.PairCommitted(k);
        if (stopAsked() && pct < 100.0f) {
            ErrorMessage("Interrupted by the user! Results not calculated!!");
            told = true;
            return false;
        }
        // The clustering is done with the pair's records.
        pairAt(k).EarlyArrivals.Clear();
        return true;
    };
    steps.stopStarting = stopAsked;
    steps.undo = putBack;
    // A stop that came between a pair's end and the next pair's start is told here.
    if (steps.Run(count, side) < count && !told) ErrorMessage("Interrupted by the user! Results not calculated!!");
    // A stopped run is over without waiting for the disk: what is still syncing or removing
    // files is joined before the results are kept or dropped.
    if (stopAsked()) {
        quit->store(true);
        std::lock_guard<std::mutex> hold(background.lock);
        run.Leave(std::move(background.threads));
    }
    background.Join();
    IsRunning.store(false);
}

void TRoom::CalculateResponsesFromRayFiles()
{
    if (NumSources > 0 && NumReceivers > 0 && !HasPairResults()) {
        Print("No results were created: no responses calculated.\n");
        return;
    }
    if (ArtificialTailFlag) TResult::StartTailRun();
    // The energy each ray of a source carried per band, as the tracer gives it.
    std::vector<std::vector<float>> rayEnergy(NumSources);
    for (unsigned s = 0; s < NumSources; ++s) rayEnergy[s] = RayEnergies(s);
    const unsigned count = NumReceivers * NumSources;
    const unsigned threads = std::max(1u, TracerThreadCount());
    const unsigned side = std::min(threads, count);  // pairs worked on at once
    // The cores are shared among the steps running.
    std::atomic<unsigned> running{0};
    // The pairs' reading buffers go back to the system as each pair is done, not into holes of
    // the heap among the results.
    big_blocks::MapOwnBlocks ownBlocks;
    OrderedSteps steps;
    steps.step = [&](unsigned k) {
        const unsigned s = k / NumReceivers, r = k % NumReceivers;
        Print("=========== Processing SRC [%.2d] - REC [%.2d] =============\n", s + 1, r + 1);
        TResult& pair = *spcresult[r][s];
        pair.EarlyFileName = ProjectFile(PairFileName(PairFileKind::EarlyRays, s, r));
        ++running;
        pair.ThreadShare = [&running, threads] { return std::max(1u, threads / std::max(1u, running.load())); };
        Print("Calculating impulse responses: \n");
        try {
            pair.GetImpulseResponsesfromRAYS(ProjectFile(PairFileName(PairFileKind::Rays, s, r)).c_str());
        } catch (...) {
            pair.ThreadShare = nullptr;
            --running;
            throw;
        }
        pair.ThreadShare = nullptr;
        --running;
        pair.RecoverDirectRayCount(rayEnergy[s]);
        // Rays weighted by a directional pattern sum to no multiple of one ray: the count the run
        // wrote (it does not change a figure).
        if (pair.DirectSoundRay && pair.DirectSoundInserted && pair.DirectSoundRay->reflections == 0) {
            const std::string params = ProjectFile(PairFileName(PairFileKind::Params, s, r));
            StoredDirectSound stored;
            if (ForeignOwner(params).empty() && ReadStoredDirectSound(params, stored) && stored.direct &&
                stored.rays > 0)
                pair.DirectSoundRay->reflections = stored.rays;
        }
        Print("Calculating acoustic parameters ... ");
        pair.GetMonoParams();
        Print(" Done!\n");
    };
    steps.Run(count, side);
}

std::vector<TVector> TRoom::ReceiverAims(unsigned s) const
{
    const TSource& src = *source[s];
    std::vector<TVector> toRec;
    for (unsigned r = 0; r < NumReceivers; ++r) {
        const TVector d(receiver[r]->Position - src.Position);
        if (Module(d) > 0.0) toRec.push_back(d);
    }
    if (!toRec.empty()) toRec.resize(RemoveRepeatedRays(toRec.data(), static_cast<unsigned>(toRec.size())));
    return toRec;
}

std::vector<float> TRoom::RayEnergies(unsigned s) const
{
    const TSource& src = *source[s];
    const auto numExtra = static_cast<unsigned>(ReceiverAims(s).size());
    const unsigned total = RayGridCount(src.NumberOfRays) + numExtra;
    const TSourceLayer* layer = src.LayerID >= 0 && static_cast<unsigned>(src.LayerID) < sourceLayer.size()
                                    ? sourceLayer[static_cast<std::size_t>(src.LayerID)].get()
                                    : nullptr;
    std::vector<float> energy(NumBands);
    for (unsigned b = 0; b < NumBands; ++b) {
        const float gain = layer && b < layer->spectrum.size() ? layer->spectrum[b] : 1.0f;
        energy[b] = src.GetPower() * gain / static_cast<float>(total);
    }
    return energy;
}
