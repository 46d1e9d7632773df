// A room's result files written as one set: temporaries in the project folder, put in place
// together once every file is complete.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/FileLayer.h"
#include "geometry/ErrorHandler.h"
#include "geometry/ShownText.h"
#include "simulation/PairFileNames.h"
#include "simulation/RayFileCheck.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"

namespace {

// The files of a run that the next run replaces.
struct Kind {
    const char* label;  // printed before the pattern
    const char* shown;  // the pattern as printed
    const char* removed;
};
const Kind kRunFiles[] = {
    {"IR Files:       ", "S?\?\?-R???.txt", "S?\?\?-R???.txt"},
    {"PARAM Files:    ", "PARAMS-*.txt", "PARAMS-*.txt"},
    {"RAY Files:      ", "RAYS-*.txt", "RAYS*.txt"},  // the ray and early ray files
    {"AUDIO Files:    ", "S?\?\?-R???.wav", "S?\?\?-R???.wav"},
    {"AUDIO Files:    ", "SALL-R???.wav", "SALL-R???.wav"},
    {"AUDIO Files:    ", "S?\?\?-R?\?\?-IR.wav", "S?\?\?-R?\?\?-IR.wav"},
};

// The stale patterns of a run that replaces the earlier one.
std::vector<std::string> StalePatterns()
{
    std::vector<std::string> stale;
    for (const Kind& k : kRunFiles) stale.push_back(k.removed);
    return stale;
}

void ListRunFiles(const TRoom& room)
{
    std::printf("=======================================\n");
    std::printf("Removing old files: \n");
    for (const Kind& k : kRunFiles) std::printf("%s%s\n", k.label, ShownText(room.ProjectFile(k.shown)).c_str());
}

// The pairs' ray and hit files closed, their pending text written, and the early arrivals'
// scratch files beside them gone: nothing of the set is written after it has been put in place
// or dropped, and no scratch file is put in place with it.
void CloseSetFiles(TRoom& room)
{
    for (auto& row : room.spcresult)
        for (auto& pair : row)
            if (pair) {
                pair->CloseRayFile();
                pair->CloseHitFile();
                pair->EarlyArrivals.Clear();
            }
}

// Beside every ray file the set made, what a rebuild from it checks it by, written with the set.
void SaveRayFileChecks(TRoom& room)
{
    const RaySettings roomWide = RoomRaySettingsOf(room, room);
    for (unsigned R = 0; R < room.spcresult.size(); ++R)
        for (unsigned S = 0; S < room.spcresult[R].size(); ++S) {
            const TResult* pair = room.spcresult[R][S].get();
            if (!pair || R >= room.NumReceivers || S >= room.NumSources || pair->RayFileName.empty() ||
                pair->RayFile.IsOpen() || pair->RayFile.Failed() || pair->ClusterOrder > 0x7FFFFFFFu ||
                pair->RayFile.Path() != room.PairResultFile(PairFileKind::Rays, S, R))
                continue;
            RayFileCheck check;
            check.rayFile = PairFileName(PairFileKind::Rays, S, R);
            check.clusterSetting = room.ClusterOrderGlobal < 0 ? -1 : room.ClusterOrderGlobal;
            check.clusterOrder = pair->ClusterOrder;
            check.bands = room.NumBands;
            check.settings = RaySettingsOf(room, S, R, roomWide);
            const TextDigest whole = pair->RayFile.Digested();
            const TextDigest late = pair->LateDigestTaken ? pair->LateDigest : whole;
            check.lateBytes = late.Bytes();
            check.lateRecords = late.Lines();
            check.lateHash = late.Hash();
            check.bytes = whole.Bytes();
            check.records = whole.Lines();
            check.hash = whole.Hash();
            CheckedFile out;
            if (out.Open(room.PairResultFile(PairFileKind::RayCheck, S, R), "wb")) {
                out.Write(FormatRayFileCheck(check));
                out.Close();  // a failure is kept by the result set
            }
        }
}

}  // namespace

RecoveryNames ResultNames(const std::string& project)
{
    RecoveryNames names;
    names.patterns = StalePatterns();
    for (const char* name : {"HITS*.txt", "LostRays.txt", "report.txt", "SIM-INFO.txt"}) names.patterns.push_back(name);
    names.project = project;
    return names;
}

void TRoom::BeginResultSet(bool replacesRun)
{
    staged_.reset();  // a set left open is dropped
    if (!runLock) runLock = std::make_unique<RunLock>(ProjectFolder, ResultNames(ProjectName));
    staged_ = std::make_unique<StagedFiles>(ProjectFolder);
    replacesRun_ = replacesRun;
    // A name the commit would remove that it would refuse: said before the run, not after it.
    if (replacesRun)
        if (const std::string odd = staged_->OddStale(StalePatterns()); !odd.empty()) {
            staged_.reset();
            ShowErrorAndThrowExit(1, odd + "Nothing was changed.\n");
        }
}

std::string TRoom::ResultFile(const std::string& name) const
{
    return staged_ ? staged_->Path(name) : ProjectFile(name);
}

std::string TRoom::PairResultFile(PairFileKind kind, unsigned S, unsigned R) const
{
    return ResultFile(PairFileName(kind, S, R));
}

void TRoom::CommitResultSet()
{
    run.JoinLeftWork();  // what a stopped run left syncing or removing
    if (!staged_) return;
    CloseSetFiles(*this);
    SaveRayFileChecks(*this);
    const std::unique_ptr<StagedFiles> set = std::move(staged_);
    const std::vector<std::string> stale = replacesRun_ ? StalePatterns() : std::vector<std::string>();
    const bool ok = set->Commit(stale, ProjectFile(ProjectName));
    runLock.reset();
    if (!ok) {
        if (set->EarlierKept()) ShowErrorAndThrowExit(1, set->Failure() + "\nNo results were changed.\n");
        ShowErrorAndThrowExit(1, set->Failure() + "\n" + set->Lost());
    }
    if (replacesRun_) ListRunFiles(*this);  // removed with the commit
    if (!set->Warning().empty()) ShowErrorText(set->Warning());
    if (!set->Left().empty())
        ShowErrorAndThrowExit(1, set->Left() + "The new results are in place; the file(s) above of the earlier run "
                                               "are left beside them.\n");
}

void TRoom::DiscardResultSet()
{
    run.JoinLeftWork();
    // A file that failed is news to the user when the set goes without a commit.
    if (!staged_) {
        runLock.reset();
        return;
    }
    CloseSetFiles(*this);
    staged_->Discard();  // temporaries it cannot remove are named with the failure
    if (staged_->Failed()) ShowErrorText(staged_->Failure() + "\nNo results were changed.\n");
    staged_.reset();
    runLock.reset();
}
