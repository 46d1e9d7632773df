// Saving the results of a run, reading stored responses back, deleting old result files and
// the report of planes that no ray reflected from.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/FileLayer.h"
#include "files/StagedFiles.h"
#include "geometry/HeldOutput.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/LoadProject.h"
#include "room/TSource.h"
#include "simulation/OrderedSteps.h"
#include "simulation/StoredDirectSound.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"

namespace {

// Always a path in the project folder, never in a staged set, so readers find the files an earlier
// run put in place even while a new set is open.
std::string PairFile(const TRoom& room, PairFileKind kind, unsigned S, unsigned R)
{
    return room.ProjectFile(PairFileName(kind, S, R));
}

}  // namespace

// Does nothing while a simulation is not idle. With sources and receivers, every pair must exist:
// responses are written first, then parameters, each pass side by side. With no sources or no
// receivers, pair writing is skipped but auralization still runs when flagged.
void TRoom::SaveResults()
{
    if (!SimulationIdle("Results cannot be saved")) return;
    if (NumReceivers > 0 && NumSources > 0) {
        if (!HasPairResults()) {
            std::printf("No results to save.\n");
            return;
        }
        // Each pair writes its own files; the pairs run side by side, their lines in this order.
        const unsigned count = NumReceivers * NumSources;
        // At least one thread and never more than there are pairs: 8 threads for 3 pairs gives 3.
        const unsigned threads = std::min(std::max(1u, TracerThreadCount()), count);
        OrderedSteps responses;
        responses.step = [&](unsigned k) {
            const unsigned R = k / NumSources, S = k % NumSources;
            spcresult[R][S]->SaveGlobalIR(PairResultFile(PairFileKind::Response, S, R).c_str());
        };
        responses.Run(count, threads);
        OrderedSteps params;
        // The cores are shared among the pairs whose parameters are worked out side by side.
        const unsigned cores = std::max(1u, TracerThreadCount());
        // Counts the pairs whose parameters are being worked out right now. Each pair's
        // ThreadShare divides the cores by this count, at least 1: 8 cores with 3 running gives 2,
        // and with 12 running gives 1.
        std::atomic<unsigned> running{0};
        params.step = [&](unsigned k) {
            const unsigned R = k / NumSources, S = k % NumSources;
            Print("Calculating acoustic parameters ... (S%.3d-R%.3d)\r", S + 1, R + 1);
            TResult& pair = *spcresult[R][S];
            // When the step ends, even by an exception from GetMonoParams or SaveParams, Shared
            // puts the pair's earlier ThreadShare back and lowers the running count.
            struct Shared {
                TResult& pair;
                std::atomic<unsigned>& n;
                std::function<unsigned()> before;
                ~Shared()
                {
                    pair.ThreadShare = std::move(before);
                    --n;
                }
            } shared{pair, running, pair.ThreadShare};
            ++running;
            pair.ThreadShare = [&running, cores] { return std::max(1u, cores / std::max(1u, running.load())); };
            pair.GetMonoParams();
            pair.SaveParams(PairResultFile(PairFileKind::Params, S, R).c_str());
        };
        params.Run(count, threads);
        std::printf("Calculating acoustic parameters ... Done!             \n");
    }
    if (AuralizationFlag) {
        Auralization();
        SaveImpRespWAV();
    }
}

// Clears the results first, then checks the room and works out the room constant and mean free
// path before building the pairs. HitFilesFlag is off only while the pairs are made, and is
// restored on both the normal and the exception path.
void TRoom::CreateResultsForReading()
{
    ClearResults();  // so that the room check may lengthen the response
    CheckRoom();
    if (RoomConstant.size() < NumBands) RoomConstant.resize(NumBands, 0.0f);
    CalculateAbsorptionArea();
    CalcRoomConstant(RoomConstant.data());
    std::printf("Estimating Mean Free Path ... ");
    MeanFreePath = MFP_Estimation();
    std::printf("Done!\n");
    std::printf("MeanFreePath = %1.2f\n", MeanFreePath);
    // The pairs of the stored-ray-file mode open no ray file; with the hit files off for the
    // creation they open none at all, so every stored file stays as it is.
    const unsigned hitFiles = HitFilesFlag;
    HitFilesFlag = 0;
    try {
        CreateResultsForRaysFiles();
    } catch (...) {
        HitFilesFlag = hitFiles;
        throw;
    }
    HitFilesFlag = hitFiles;
}

// Returns -1 with no sources or receivers, or while the simulation is busy, and 1 otherwise. For
// each pair it reads the stored response, places the first sound from the direct sound in the
// parameter file and the ray files beside it, then works out the parameters. If placing fails, a
// warning is printed and the figures count from the source-receiver distance.
int TRoom::LoadResults()
{
    if (NumSources == 0 || NumReceivers == 0) {
        ErrorMessage("Results file could not be loaded!");
        return -1;
    }
    if (!SimulationIdle("Results cannot be loaded")) return -1;
    ClearResults();
    CreateResultsForReading();
    std::printf("Loading impulse responses: ... ");
    for (unsigned S = 0; S < NumSources; ++S)
        for (unsigned R = 0; R < NumReceivers; ++R) {
            TResult& pair = *spcresult[R][S];
            pair.GetImpulseResponsesfromFile(PairFile(*this, PairFileKind::Response, S, R).c_str());
            // The figures count from where the run placed the direct sound.
            const std::string params = PairFile(*this, PairFileKind::Params, S, R);
            StoredDirectSound stored;
            const bool read = ReadStoredDirectSound(params, stored);
            if (!PlaceStoredFirstSound(pair, read ? &stored : nullptr, PairFile(*this, PairFileKind::Rays, S, R),
                                       PairFile(*this, PairFileKind::EarlyRays, S, R)))
                Print("\nWarning: %s %s; the figures of S%.3d-R%.3d count from the source-receiver distance\n",
                      params.c_str(), read ? "has no ray file beside it" : "is missing or holds no direct sound", S + 1,
                      R + 1);
            pair.GetMonoParams();
        }
    std::printf(" Done!\n");
    return 1;
}

// Complete pairs are reused rather than rebuilt. Only the responses are read; no parameters are
// worked out here.
void TRoom::ReadResultFromFiles()
{
    if (!SimulationIdle("Results cannot be read")) return;
    if (!HasPairResults()) CreateResultsForReading();
    std::printf("Loading impulse responses: ...");
    for (unsigned S = 0; S < NumSources; ++S)
        for (unsigned R = 0; R < NumReceivers; ++R)
            spcresult[R][S]->GetImpulseResponsesfromFile(PairFile(*this, PairFileKind::Response, S, R).c_str());
    std::printf(" Done!\n");
}

// True only when every pair's response file exists in the project folder, and false when there are
// no pairs at all.
bool TRoom::CheckSavedResults()
{
    if (NumSources == 0 || NumReceivers == 0) return false;
    for (unsigned S = 0; S < NumSources; ++S)
        for (unsigned R = 0; R < NumReceivers; ++R)
            if (!utilFileExist(PairFile(*this, PairFileKind::Response, S, R))) return false;
    return true;
}

void TRoom::ListDeathPlanes()
{
    // Reflections of the last run: the hit counters also grow by the external-plane test and
    // the mean-free-path estimate, which ran before it.
    const bool since = PlaneHitsBeforeRun.size() == NumPlanes;
    std::vector<unsigned> dead;
    for (unsigned P = 0; P < NumPlanes; ++P) {
        const unsigned hits = plane[P]->hits - (since ? PlaneHitsBeforeRun[P] : 0u);
        if (hits == 0) dead.push_back(P);
    }
    if (dead.empty()) {
        std::printf("All planes reflected rays.\n");
        return;
    }
    std::printf("There are %d non-refleting planes!\nPlease see \"report.txt\" file.\n", static_cast<int>(dead.size()));
    CheckedFile out;
    // Written through ResultFile, so it goes into the staged set when one is open. If the open
    // fails, the console line above was still printed.
    if (!out.Open(ResultFile("report.txt"), "wt")) return;
    std::FILE* f = out.Stream();
    std::fprintf(f, "Planes without reflections: %d\nIDs: ", static_cast<int>(dead.size()));
    for (unsigned P : dead) std::fprintf(f, "%d ", static_cast<int>(P + 1));
    std::fprintf(f, "\n\n");
    std::fprintf(f, "<NON REFLECTIVE PLANES>\n");
    for (unsigned P : dead) {
        const TPlane& pl = *plane[P];
        pl.WriteVertexes(f);
        const bool layer = pl.LayerID >= 0 && static_cast<unsigned>(pl.LayerID) < planeLayer.size();
        // A plane whose layer index is out of range gets an empty name line.
        std::fprintf(f, "%s\n", layer ? planeLayer[static_cast<std::size_t>(pl.LayerID)].nome.c_str() : "");
    }
    std::fprintf(f, "</NON REFLECTIVE PLANES>\n");
    std::fprintf(f, "\n\n");
    out.Close();  // a failure is reported (or kept by the result set)
}

// Must run after CreateResults, whose mean-free-path estimate adds hits, and before Simulate, as
// RunFile does.
void TRoom::MarkPlaneHitsBeforeRun()
{
    PlaneHitsBeforeRun.resize(NumPlanes);
    for (unsigned P = 0; P < NumPlanes; ++P) PlaneHitsBeforeRun[P] = plane[P]->hits;
}

void TRoom::ShowResults()
{
    if (!HasPairResults()) return;
    for (unsigned R = 0; R < NumReceivers; ++R)
        for (unsigned S = 0; S < NumSources; ++S) (void)spcresult[R][S];
}

// A null file name is passed on as an empty string. The steps run in order: read the project,
// create the pairs, record the plane-hit baseline, simulate, compute the responses, save.
void TRoom::RunFile(const char* Filename)
{
    ReadProjectChain(*this, Filename ? Filename : "", ProjectChain::Run);
    CreateResults();
    MarkPlaneHitsBeforeRun();
    Simulate();
    CalculateResponses();
    SaveResults();
}
