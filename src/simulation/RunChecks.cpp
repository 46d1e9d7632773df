#include "simulation/RunChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directivity/TDirectivity.h"
#include "dsp/IIRCoefficients.h"
#include "dsp/WavFile.h"
#include "files/FileLayer.h"
#include "files/StagedFiles.h"
#include "geometry/ErrorHandler.h"
#include "geometry/HeldOutput.h"
#include "geometry/RayDirections.h"
#include "geometry/ShownText.h"
#include "geometry/TDirection.h"
#include "geometry/TPlane.h"
#include "geometry/TVector.h"
#include "geometry/util.h"
#include "room/PositionsInRoom.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "simulation/MemoryEstimates.h"
#include "simulation/OrderedSteps.h"
#include "simulation/PairFile.h"
#include "simulation/PairFileNames.h"
#include "simulation/RayFileCheck.h"
#include "simulation/RaySettings.h"
#include "simulation/StoredDirectSound.h"
#include "simulation/TRay.h"
#include "simulation/TRayScene.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"
#include "simulation/TextFields.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const std::string& msg)
{
    ShowErrorAndThrowExit(1, msg);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A stored file that is there, not empty (unless it may be) and ends with a complete line; ""
// when it is, else why not.
std::string StoredFileFault(const std::string& path, bool mayBeEmpty = false)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "is missing";
    const auto size = fs::file_size(path, ec);
    if (ec) return "cannot be read";
    if (size == 0) return mayBeEmpty ? "" : "is empty";
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return "cannot be read";
    if (std::fseek(f.get(), -1, SEEK_END) != 0 || std::fgetc(f.get()) != '\n')
        return "is cut short (no complete last line)";
    return "";
}

// A value a response may hold: finite, and so is its energy in single precision.
bool UsableSample(float v)
{
    return std::isfinite(v) && std::isfinite(v * v);
}

// What a run of the project can write into the ray file of one pair.
struct RecordBounds {
    long long maxOrder = 0;      // highest reflection order
    long long firstIndex = 0;    // no path is shorter than the direct one (less rounding)
    long long rays = 0;          // rays the source launches: the ray numbers lie below
    std::vector<double> oneRay;  // per band: what one ray carries (reflections only take away)
    std::vector<double> energy;  // per band: what all the source's rays carry, twice (a ray
                                 // may reach a receiver twice in one order: specular, scattered)
    std::vector<double> direct;  // per band: the direct rays' sum, weighted by the pattern
};

// Why an arrival record lies outside what a run writes, or null: reflection orders from 0 to
// maxOrder, ray numbers of the source's rays, distance factors from 0 to 1, arrival azimuths
// from 0 to 360 degrees and launch azimuths within +-180 (as a run writes them), elevations
// within +-90 degrees, samples from the direct path on (a scattered arrival may lie past the
// response's end: it is not inserted), band energies from 0 to what the source emits (a record
// of the clustering sums the rays of its group; whether a record is one ray is the caller's to
// say, OverOneRay).
const char* RecordOutsideRun(const TRay& ray, const RecordBounds& run)
{
    constexpr float kDegrees = 0.001f;  // the line's three decimals
    if (ray.reflections < 0 || ray.reflections > run.maxOrder) return "its reflection order is out of range";
    if (ray.ID < 0) return "its ray number is negative";
    if (ray.ID >= run.rays) return "its ray number is not one of the source's rays";
    if (ray.fatordist < 0.0f) return "its distance factor is negative";
    if (ray.fatordist > 1.0f) return "its distance factor is above 1";
    if (std::fabs(ray.dir.elev) > 90.0f + kDegrees || std::fabs(ray.startDir.elev) > 90.0f + kDegrees)
        return "its elevation lies beyond +-90 degrees";
    if (ray.dir.azim < 0.0f || ray.dir.azim > 360.0f + kDegrees) return "its azimuth lies outside 0 ... 360 degrees";
    if (std::fabs(ray.startDir.azim) > 180.0f + kDegrees) return "its launch azimuth lies beyond +-180 degrees";
    if (ray.index < run.firstIndex) return "its sample lies before the direct sound could arrive";
    const std::vector<double>& most = ray.reflections == 0 ? run.direct : run.energy;
    for (std::size_t b = 0; b < ray.spectrum.size(); ++b) {
        if (ray.spectrum[b] < 0.0f) return "it holds a negative band energy";
        if (b < most.size() && ray.spectrum[b] > most[b]) return "it holds more energy than the source emits";
    }
    return nullptr;
}

// True when a band of the record holds more than one ray carries.
bool OverOneRay(const TRay& ray, const RecordBounds& run)
{
    for (std::size_t b = 0; b < ray.spectrum.size() && b < run.oneRay.size(); ++b)
        if (ray.spectrum[b] > run.oneRay[b]) return true;
    return false;
}

// Which records of a ray file stand for one ray each. A run writes the late arrivals, one ray a
// record, while it traces, and the clustering appends the direct sound and its groups of early
// arrivals afterwards, by ascending order; the late orders all lie above the clustered ones. So
// the records above the cluster order are single rays, and with the order chosen by the run
// (not stored), those above the highest order of the file's last ascending run of records.
class SingleRays {
public:
    explicit SingleRays(long long clusterOrder) : known_(clusterOrder >= 0), order_(clusterOrder) {}
    // Record number `line` of order `order`, over one ray's energy or not.
    void Add(long long order, unsigned line, bool overOneRay)
    {
        if (!known_) {
            if (order < last_) order_ = order;
            order_ = std::max(order_, order);
            last_ = order;
        }
        if (overOneRay && !firstOver_.count(order)) firstOver_[order] = line;
    }
    // The first line that holds more than the one ray it stands for; 0 when none.
    unsigned FirstFault() const
    {
        unsigned first = 0;
        for (auto it = firstOver_.upper_bound(order_); it != firstOver_.end(); ++it)
            if (first == 0 || it->second < first) first = it->second;
        return first;
    }

private:
    bool known_;
    long long order_;  // single rays lie above it
    long long last_ = -1;
    std::map<long long, unsigned> firstOver_;  // per order, its first record over one ray
};

// The bounds of source S's records, before the pair's own (firstIndex).
RecordBounds SourceBounds(TRoom& room, unsigned S, long long maxOrder)
{
    RecordBounds run;
    run.maxOrder = maxOrder;
    const TSource& src = *room.source[S];
    const std::vector<float> perRay = room.RayEnergies(S);
    // The rays traced: the grid and one per distinct receiver direction (RayEnergies divides
    // by their count).
    const uint32_t grid = RayGridCount(src.NumberOfRays);
    std::vector<TVector> dirs(RayDirectionCount(grid));
    room.CreateRaysDirections(grid, dirs.data());
    dirs.resize(grid);
    const std::vector<TVector> toRec = room.ReceiverAims(S);
    const auto extra = static_cast<unsigned>(toRec.size());
    run.rays = static_cast<long long>(grid) + extra;
    // The largest magnitude of the source's pattern over the directions it launches rays in.
    std::vector<float> most(room.NumBands, 1.0f), mag(room.NumBands);
    if (TDirectivity* pattern = src.directivity; pattern && pattern->PatternType != DIRECTIVITY_OMNI) {
        std::fill(most.begin(), most.end(), 0.0f);
        auto weigh = [&](const TVector& v) {
            const TDirection d = cart2sph(v);
            pattern->GetMagnitudes(static_cast<float>(d.azim * 57.295779513082323) - src.AzimRotation,
                                   static_cast<float>(d.elev * 57.295779513082323) - src.ElevRotation, 0, mag.data());
            for (unsigned b = 0; b < room.NumBands; ++b) most[b] = std::max(most[b], mag[b]);
        };
        for (const TVector& v : dirs) weigh(v);
        for (unsigned e = 0; e < extra; ++e) weigh(toRec[e]);
    }
    // Sums in single precision: a little room above the exact bound.
    const double total = static_cast<double>(run.rays) * 1.001;
    run.oneRay.resize(room.NumBands);
    run.energy.resize(room.NumBands);
    run.direct.resize(room.NumBands);
    for (unsigned b = 0; b < room.NumBands; ++b) {
        run.oneRay[b] = 1.001 * perRay[b];  // the text's rounding
        run.energy[b] = 2.0 * total * perRay[b];
        run.direct[b] = total * perRay[b] * std::max(most[b], 1.0f);
    }
    return run;
}

}  // namespace

std::pair<std::string, std::string> DistinctGigabytes(double a, double b)
{
    // Two decimals, or as many more as tell the figures apart (up to whole bytes).
    int decimals = 2;
    while (decimals < 9 && utilFormat("%.*f", decimals, a / 1e9) == utilFormat("%.*f", decimals, b / 1e9) && a != b)
        ++decimals;
    return {utilFormat("%.*f", decimals, a / 1e9), utilFormat("%.*f", decimals, b / 1e9)};
}

void CheckProjectFile(const std::string& path, bool writesReport)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // A file that cannot be opened is the reader's to report.
    if (fs::is_directory(st)) Refuse(utilFormat("%s is a folder, not a project file.\n", ShownText(path).c_str()));
    if (writesReport && fs::equivalent(path, "SIM-INFO.txt", ec))
        Refuse(utilFormat("The project file %s is the information report SIM-INFO.txt that the program writes.\n"
                          "Please rename the project file.\n",
                          ShownText(path).c_str()));
}

void CheckConversionTarget(const std::string& drawing, const std::string& project)
{
    std::error_code ec;
    if (drawing == project || fs::equivalent(drawing, project, ec))
        Refuse(utilFormat("The project file to write, %s, is the drawing itself.\nPlease give another name.\n",
                          ShownText(project).c_str()));
}

namespace {

// What every work on a loaded project needs first (CheckRoomCanRun).
void CheckRoomNamesAndRate(TRoom& room, bool synthesises)
{
    if (room.NumReceivers == 0) Refuse("No receiver was defined\nSimulation aborted!\n");
    if (room.NumSources == 0) Refuse("No source was defined\nSimulation aborted!\n");

    // A project file of the name of a file the run writes would be overwritten by it.
    std::vector<std::string> written = {"report.txt", "LostRays.txt"};
    auto sound = [](PairFileKind kind) { return kind == PairFileKind::Sound || kind == PairFileKind::ResponseSound; };
    for (unsigned S = 0; S < room.NumSources; ++S)
        for (unsigned R = 0; R < room.NumReceivers; ++R)
            for (const PairFileKind kind : kPairFileKinds)
                if (!sound(kind)) written.push_back(PairFileName(kind, S, R));
    for (const std::string& name : written)
        if (name == room.ProjectName)
            Refuse(utilFormat("The project file %s has the name of a result file that a run writes.\nPlease rename "
                              "the project file.\n",
                              ShownText(name).c_str()));
    // A folder, link or FIFO under a result's name would refuse the results at their commit:
    // said before the run rather than after it.
    if (room.AuralizationFlag)
        for (unsigned R = 0; R < room.NumReceivers; ++R) {
            written.push_back(MixFileName(R));
            for (unsigned S = 0; S < room.NumSources; ++S)
                for (const PairFileKind kind : kPairFileKinds)
                    if (sound(kind)) written.push_back(PairFileName(kind, S, R));
        }
    for (const std::string& name : written) {
        const std::string path = room.ProjectFile(name);
        const std::string kind = OddKind(path);
        if (!kind.empty())
            Refuse(utilFormat("%s is %s, not a regular file, under the name of a result that a run writes.\n"
                              "Please move it away.\n",
                              ShownText(path).c_str(), kind.c_str()));
    }

    if (synthesises && !OctaveIIRRateSupported(room.FSample))
        Refuse(utilFormat("SAMPLE_RATE = %1.0f Hz is not supported: the band filters work at 44100 or 48000 Hz.\n",
                          static_cast<double>(room.FSample)));
}

// The responses' length, refused when no response can be as long.
double CheckedResponseSamples(const TRoom& room)
{
    double farthest = 0.0;
    const double samples = ResponseSamples(room, farthest);
    if (!(samples < static_cast<double>(std::numeric_limits<unsigned int>::max())))
        Refuse(utilFormat("Source and receiver lie %1.0f m apart: the response would be longer than a response "
                          "can be.\n",
                          farthest));
    return samples;
}

}  // namespace

void CheckRoomCanRun(TRoom& room, bool synthesises)
{
    CheckRoomNamesAndRate(room, synthesises);

    // The response of every pair, as long as the farthest pair needs (the room check lengthens
    // it so), held for its bands twice and once broadband; and one source's ray directions.
    const double samples = CheckedResponseSamples(room);
    const double pairs = static_cast<double>(room.NumSources) * room.NumReceivers;
    // Every channel of a receiver's pattern has its responses.
    double channels = 0.0;
    for (unsigned R = 0; R < room.NumReceivers; ++R) channels += ReceiverChannels(room, R);
    const double responseBytes =
        static_cast<double>(room.NumSources) * channels * samples * (2.0 * room.NumBands + 1.0) * sizeof(float);
    // Held beside them while tracing: the early arrivals kept for the clustering (a budget the
    // pairs share), the chunks of rays in flight, and the pair files' pending text (each of a
    // pair's files at least a block: two ray files, and two hit files with those) and blocks
    // being written.
    const double files = pairs * (room.HitFilesFlag ? 4.0 : 2.0);
    const double tracingBytes = static_cast<double>(TResult::kClusterMemoryBytes) +
                                static_cast<double>(TRoom::kTracerChunkBytes) +
                                std::max(static_cast<double>(TPairFile::kPendingBytes),
                                         files * (TPairFile::kBlockBytes + TPairFile::kLineRoom)) +
                                static_cast<double>(TPairFile::WriterBytes(static_cast<std::size_t>(files)));
    double rays = 0.0;
    if (synthesises)
        for (unsigned S = 0; S < room.NumSources; ++S)
            rays = std::max(rays, static_cast<double>(room.source[S]->NumberOfRays));
    const double rayBytes = rays * sizeof(TVector) + tracingBytes;
    const double memory = PhysicalMemory();
    if (memory > 0.0 && responseBytes + rayBytes > memory) {
        const auto [need, has] = DistinctGigabytes(responseBytes + rayBytes, memory);
        Refuse(utilFormat("The run needs at least %s GB of memory (%1.0f rays, %1.0f samples for each of %1.0f "
                          "pairs); this machine has %s GB.\n",
                          need.c_str(), rays, samples, pairs, has.c_str()));
    }
    const double limit = AddressSpaceLimit();
    if (limit > 0.0 && responseBytes + rayBytes > limit) {
        const auto [need, may] = DistinctGigabytes(responseBytes + rayBytes, limit);
        Refuse(utilFormat("The run needs at least %s GB of memory (%1.0f rays, %1.0f samples for each of %1.0f "
                          "pairs); this process may use %s GB (its address-space limit).\n",
                          need.c_str(), rays, samples, pairs, may.c_str()));
    }
}

void CheckRoomCanRun(TRoom& room, StoredFilesMode mode)
{
    const bool rayFiles = mode == StoredFilesMode::RayFiles;
    CheckRoomNamesAndRate(room, rayFiles);
    const double samples = CheckedResponseSamples(room);
    // What the mode allocates, on top of what the process holds already (the loaded project).
    const double bytes = rayFiles ? RayFilesMemoryBytes(room) : AuralizeMemoryBytes(room);
    const double pairs = static_cast<double>(room.NumSources) * room.NumReceivers;
    const double side = std::min(static_cast<double>(std::max(1u, room.TracerThreadCount())), pairs);
    auto need = [&](const std::string& gigabytes) {
        return utilFormat("%s needs at least %s GB of memory (%1.0f pairs, %1.0f samples each, %1.0f %s at a time)",
                          rayFiles ? "-rayfiles" : "-auralize", gigabytes.c_str(), pairs, samples, side,
                          rayFiles ? "rebuilt from their ray files" : "read back");
    };
    const double memory = PhysicalMemory();
    const double resident = ProcessBytes(false);
    if (memory > 0.0 && bytes + resident > memory) {
        const auto [needs, has] = DistinctGigabytes(bytes + resident, memory);
        Refuse(utilFormat("%s; this machine has %s GB.\nNo results were changed.\n", need(needs).c_str(), has.c_str()));
    }
    const double limit = AddressSpaceLimit();
    const double mapped = ProcessBytes(true);
    if (limit > 0.0 && bytes + mapped > limit) {
        const auto [needs, may] = DistinctGigabytes(bytes + mapped, limit);
        Refuse(utilFormat("%s; this process may use %s GB (its address-space limit).\nNo results were changed.\n",
                          need(needs).c_str(), may.c_str()));
    }
    // Said with any stop for memory on the way.
    SetMemoryNeed(need(DistinctGigabytes(bytes + mapped, bytes + mapped).first) + ".");
}

namespace {

// A stored file another user owns is refused, naming its owner: read back, it would make
// results of files this user did not write.
void RefuseAnotherUsers(const std::string& path, const char* what)
{
    const std::string owner = ForeignOwner(path);
    if (!owner.empty())
        Refuse(utilFormat("%s %s belongs to %s, and Sorvi reads back only its own user's files.\nNo results were "
                          "changed.\n",
                          what, ShownText(path).c_str(), owner.c_str()));
}

// Reads a ray file once, a piece at a time: each complete line (without its line end) goes to
// `line`, each piece to the digests. False when the file cannot be read.
template <typename OnLine>
bool ReadRayFileLines(std::FILE* f, std::vector<char>& chunk, RayFileDigests* digests, OnLine&& line)
{
    std::string carried;  // a line the previous piece began
    std::size_t got = 0;
    auto take = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        line(text);
    };
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        const std::string_view piece(chunk.data(), got);
        if (digests) digests->Add(piece);
        std::size_t at = 0;
        for (std::size_t end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n', at)) {
            if (carried.empty()) {
                take(piece.substr(at, end - at));
            } else {
                carried.append(piece.substr(at, end - at));
                take(carried);
                carried.clear();
            }
            at = end + 1;
        }
        carried.append(piece.substr(at));
    }
    if (!carried.empty()) take(carried);
    return std::ferror(f) == 0;
}

// Where any pair kept a ray file check, every pair must have kept one (a set of an earlier build
// has none), and each is this user's: the ray files of the pairs without one.
std::vector<std::string> UncheckedPairs(TRoom& room)
{
    std::vector<std::string> unchecked;
    std::string missing;
    for (unsigned S = 0; S < room.NumSources; ++S)
        for (unsigned R = 0; R < room.NumReceivers; ++R) {
            const std::string checkPath = room.ProjectFile(PairFileName(PairFileKind::RayCheck, S, R));
            RefuseAnotherUsers(checkPath, "Ray file check");
            std::error_code ec;
            if (fs::exists(fs::symlink_status(checkPath, ec))) continue;
            if (missing.empty()) missing = checkPath;
            unchecked.push_back(PairFileName(PairFileKind::Rays, S, R));
        }
    const std::size_t pairs = static_cast<std::size_t>(room.NumSources) * room.NumReceivers;
    if (!unchecked.empty() && unchecked.size() < pairs)
        Refuse(utilFormat("Ray file check %s is missing, though other pairs of the run kept theirs: %s cannot be "
                          "checked against what the run wrote.\nRun the simulation again.\nNo results were "
                          "changed.\n",
                          ShownText(missing).c_str(), ShownText(room.ProjectFile(unchecked.front())).c_str()));
    return unchecked;
}

// What the stored files of pair (S, R) were made with, as its check keeps it, against the
// project: the first setting that differs, and a cluster order the files cannot follow, are
// refused naming both values: what the ray files' records depend on, which the stored responses
// carry too.
void RefuseChangedSinceRun(TRoom& room, unsigned S, unsigned R, const RayFileCheck& check,
                           std::optional<RaySettings>& roomWide, StoredFilesMode mode, const char* use = nullptr)
{
    const bool rayFiles = mode == StoredFilesMode::RayFiles;
    const PairFileKind kind = rayFiles ? PairFileKind::Rays : PairFileKind::Response;
    const std::string path = room.ProjectFile(PairFileName(kind, S, R));
    auto now = [&](unsigned pair) {
        if (!roomWide && check.settings.size() > RaySettingsOf(room, S, pair, {}).size())
            roomWide = RoomWideOfProject(room);
        return RaySettingsOf(room, S, pair, roomWide ? *roomWide : RaySettings());
    };
    RaySettingChange changed = ChangedRaySetting(check, now(R), S, R);
    std::string wrote = path;
    // Another receiver moved: named as its own pair's check keeps it.
    for (unsigned other = 0; changed.setting == "RECEIVERS" && other < room.NumReceivers; ++other) {
        if (other == R) continue;
        const RayFileCheck kept = ReadRayFileCheck(room.ProjectFile(PairFileName(PairFileKind::RayCheck, S, other)),
                                                   PairFileName(PairFileKind::Rays, S, other), room.NumBands);
        const RaySettingChange moved = ChangedRaySetting(kept, now(other), S, other);
        if (moved.setting == "RECEIVER_POSITION") {
            changed = moved;
            wrote = room.ProjectFile(PairFileName(kind, S, other));
        }
    }
    const char* carried = rayFiles ? "traced with" : "made its response with";
    const char* files = rayFiles ? "its ray files" : "its stored responses";
    if (!use) use = rayFiles ? "rebuild from these ray files" : "auralize these stored responses";
    // A long value is named once (a message is cut at 511 characters).
    const std::string back = changed.run.size() <= 24 ? "to " + changed.run : std::string("as the run had it");
    if (!changed.name.empty())
        Refuse(utilFormat("The project now gives %s = %s, but the run that wrote %s %s %s = %s: %s cannot carry "
                          "the change.\nSet it back %s to %s, or run the simulation again.\nNo results were "
                          "changed.\n",
                          changed.name.c_str(), changed.now.c_str(), ShownText(wrote).c_str(), carried,
                          changed.name.c_str(), changed.run.c_str(), files, back.c_str(), use));
    const std::string how =
        check.clusterSetting < 0 ? " (chosen by the run)" : utilFormat(" (CLUSTER_ORDER = %d)", check.clusterSetting);
    if (room.ClusterOrderGlobal >= 0 && static_cast<std::uint32_t>(room.ClusterOrderGlobal) != check.clusterOrder)
        Refuse(utilFormat("The project sets CLUSTER_ORDER = %d, but the run clustered the early arrivals of %s up to "
                          "order %u%s: %s.\nSet CLUSTER_ORDER = %u to %s, or run the simulation again.\nNo results "
                          "were changed.\n",
                          room.ClusterOrderGlobal, ShownText(path).c_str(), check.clusterOrder, how.c_str(),
                          rayFiles ? "its clustered records cannot be told apart into rays again"
                                   : "its stored response carries that clustering",
                          check.clusterOrder, use));
    if (room.ClusterOrderGlobal < 0 && check.clusterSetting >= 0)
        Refuse(utilFormat("The project no longer sets CLUSTER_ORDER, but the run clustered the early arrivals of %s "
                          "with CLUSTER_ORDER = %d, which the project would now choose itself.\nSet CLUSTER_ORDER = "
                          "%d again to %s, or run the simulation again.\nNo results were changed.\n",
                          ShownText(path).c_str(), check.clusterSetting, check.clusterSetting, use));
}

}  // namespace

void CheckStoredRayFiles(TRoom& room)
{
    if (room.SaveLateRaysFlag == 0)
        Refuse("The project stores no late arrivals (SAVE_LATE_RAYS = 0): its ray files hold only the early part "
               "and would make a response that ends too soon.\nRun the simulation with SAVE_LATE_RAYS = 1 to "
               "rebuild responses from ray files.\n");
    // Every file read is this user's.
    for (unsigned S = 0; S < room.NumSources; ++S)
        for (unsigned R = 0; R < room.NumReceivers; ++R) {
            RefuseAnotherUsers(room.ProjectFile(PairFileName(PairFileKind::Rays, S, R)), "Ray file");
            RefuseAnotherUsers(room.ProjectFile(PairFileName(PairFileKind::EarlyRays, S, R)), "Ray file");
        }
    const std::vector<std::string> unchecked = UncheckedPairs(room);
    if (!unchecked.empty()) {
        std::string names;
        for (const std::string& name : unchecked) names += (names.empty() ? "" : ", ") + name;
        Print("Warning: the ray files of folder %s have no checks beside them (an earlier build's): %s %s read "
              "unverified.\n",
              room.ProjectFolder.empty() ? "." : ShownText(room.ProjectFolder).c_str(), names.c_str(),
              unchecked.size() == 1 ? "is" : "are");
    }
    // The highest reflection order a run of this project writes: its limit, or with none (or
    // with the artificial tail, whose every tenth ray ignores it) a bound no trace comes near.
    const long long maxOrder =
        room.MaxRayTracReflections >= 0 && !room.ArtificialTailFlag ? room.MaxRayTracReflections + 1LL : 1000000LL;
    TRay ray(room.NumBands);
    std::vector<char> chunk(1 << 20);
    std::optional<RaySettings> roomWide;  // read when a check keeps the planes
    for (unsigned S = 0; S < room.NumSources; ++S) {
        RecordBounds run = SourceBounds(room, S, maxOrder);
        for (unsigned R = 0; R < room.NumReceivers; ++R) {
            // Two samples below the direct path for the rounding of the index and of the speed.
            const double direct = Module(room.receiver[R]->Position - room.source[S]->Position) *
                                  static_cast<double>(room.FSample) / room.VSound;
            run.firstIndex = static_cast<long long>(std::floor(direct)) - 2;
            const std::string path = room.ProjectFile(PairFileName(PairFileKind::Rays, S, R));
            // A pair that received nothing (a receiver outside the room) has an empty one, and its
            // early ray file is empty too.
            std::error_code ec;
            const std::string early = room.ProjectFile(PairFileName(PairFileKind::EarlyRays, S, R));
            const bool receivedNothing = fs::is_regular_file(early, ec) && fs::file_size(early, ec) == 0 && !ec;
            const std::string fault = StoredFileFault(path, receivedNothing);
            if (!fault.empty())
                Refuse(
                    utilFormat("Ray file %s %s.\nNo results were changed.\n", ShownText(path).c_str(), fault.c_str()));
            // What the run kept of the file tells its records apart and the file it wrote; ray
            // files of earlier builds, without it, are read by their layout.
            long long clusterOrder = room.ClusterOrderGlobal;
            const std::string checkName = PairFileName(PairFileKind::RayCheck, S, R);
            const bool checked = unchecked.empty();
            RayFileCheck check;
            if (checked) {
                check = ReadRayFileCheck(room.ProjectFile(checkName), PairFileName(PairFileKind::Rays, S, R),
                                         room.NumBands);
                RefuseChangedSinceRun(room, S, R, check, roomWide, StoredFilesMode::RayFiles);
                clusterOrder = check.clusterOrder;
                room.spcresult[R][S]->ClusterOrder = check.clusterOrder;
            }
            // The records and, with a check, the file's digests in one pass.
            File f(std::fopen(path.c_str(), "rb"));
            if (!f)
                Refuse(utilFormat("Ray file %s cannot be read.\nNo results were changed.\n", ShownText(path).c_str()));
            RayFileDigests digests(check.lateBytes);
            unsigned lineNo = 0;
            SingleRays single(clusterOrder);
            const bool read =
                ReadRayFileLines(f.get(), chunk, checked ? &digests : nullptr, [&](std::string_view line) {
                    ++lineNo;
                    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
                    bool ok = ray.ParseLine(line) && std::isfinite(ray.fatordist) && std::isfinite(ray.dir.azim) &&
                              std::isfinite(ray.dir.elev) && std::isfinite(ray.startDir.azim) &&
                              std::isfinite(ray.startDir.elev);
                    for (unsigned b = 0; ok && b < room.NumBands; ++b) ok = std::isfinite(ray.spectrum[b]);
                    if (!ok)
                        Refuse(utilFormat("Ray file %s, line %u, is not an arrival record of finite numbers.\nNo "
                                          "results were changed.\n",
                                          ShownText(path).c_str(), lineNo));
                    const char* outside = RecordOutsideRun(ray, run);
                    if (outside)
                        Refuse(utilFormat("Ray file %s, line %u: %s, which no run writes.\nNo results were changed.\n",
                                          ShownText(path).c_str(), lineNo, outside));
                    single.Add(ray.reflections, lineNo, OverOneRay(ray, run));
                });
            if (!read)
                Refuse(utilFormat("Ray file %s cannot be read.\nNo results were changed.\n", ShownText(path).c_str()));
            if (const unsigned over = single.FirstFault(); over != 0)
                Refuse(utilFormat("Ray file %s, line %u: it holds more energy than one ray carries, which no run "
                                  "writes.\nNo results were changed.\n",
                                  ShownText(path).c_str(), over));
            if (checked) {
                std::string differs = RayFileDifference(check, digests.late, digests.whole);
                if (!differs.empty() && LineEndsChangedToCrlf(path, check))
                    differs = "its line ends were changed to CRLF";
                if (!differs.empty())
                    Refuse(utilFormat("Ray file %s does not hold what the run wrote (as %s keeps it): %s.\nNo "
                                      "results were changed.\n",
                                      ShownText(path).c_str(), checkName.c_str(), differs.c_str()));
            }
        }
    }
}

void CheckResponsesFollowRun(TRoom& room, const char* use)
{
    if (UncheckedPairs(room).empty()) {
        std::optional<RaySettings> roomWide;
        for (unsigned S = 0; S < room.NumSources; ++S)
            for (unsigned R = 0; R < room.NumReceivers; ++R) {
                const RayFileCheck check =
                    ReadRayFileCheck(room.ProjectFile(PairFileName(PairFileKind::RayCheck, S, R)),
                                     PairFileName(PairFileKind::Rays, S, R), room.NumBands);
                RefuseChangedSinceRun(room, S, R, check, roomWide, StoredFilesMode::Auralize, use);
            }
    }
}

void CheckStoredResponses(TRoom& room)
{
    CheckResponsesFollowRun(room);
    std::string line;
    for (unsigned S = 0; S < room.NumSources; ++S)
        for (unsigned R = 0; R < room.NumReceivers; ++R) {
            TResult& pair = *room.spcresult[R][S];
            const std::string path = room.ProjectFile(PairFileName(PairFileKind::Response, S, R));
            const std::string params = room.ProjectFile(PairFileName(PairFileKind::Params, S, R));
            RefuseAnotherUsers(path, "Response file");
            RefuseAnotherUsers(params, "Parameter file");
            const std::string fault = StoredFileFault(path);
            if (!fault.empty())
                Refuse(utilFormat("Response file %s %s.\nNo results were changed.\n", ShownText(path).c_str(),
                                  fault.c_str()));
            const unsigned long long wanted = static_cast<unsigned long long>(pair.MaxLength) * pair.NumChannels;
            unsigned long long got = 0;
            File f(std::fopen(path.c_str(), "rb"));
            unsigned lineNo = 0;
            std::vector<std::string_view> fields(pair.NumChannels + 1);
            while (got < wanted && ReadTextLine(f.get(), line)) {
                ++lineNo;
                const std::size_t n = SplitFields(line, fields.data(), fields.size());
                bool ok = n == pair.NumChannels;
                for (std::size_t i = 0; ok && i < n; ++i) {
                    float v = 0.0f;
                    ok = ParseFloat(fields[i], v) && UsableSample(v);
                }
                if (!ok)
                    Refuse(utilFormat("Response file %s, line %u, does not hold %u finite values.\nNo results were "
                                      "changed.\n",
                                      ShownText(path).c_str(), lineNo, pair.NumChannels));
                got += n;
            }
            if (got < wanted)
                Refuse(utilFormat("Response file %s holds %llu of the %llu values of its response.\nNo results were "
                                  "changed.\n",
                                  ShownText(path).c_str(), got, wanted));
            // A longer response than the project's would be written back cut.
            while (ReadTextLine(f.get(), line))
                if (line.find_first_not_of(" \t\r") != std::string::npos)
                    Refuse(utilFormat("Response file %s holds more than the %llu values of the project's response "
                                      "(MAX_TIME, lengthened for the farthest pair): the run made a longer one.\nSet "
                                      "MAX_TIME back to auralize these stored responses, or run the simulation "
                                      "again.\nNo results were changed.\n",
                                      ShownText(path).c_str(), wanted));

            StoredDirectSound stored;
            if (!ReadStoredDirectSound(params, stored))
                Refuse(utilFormat("Parameter file %s is missing or holds no direct sound.\nNo results were "
                                  "changed.\n",
                                  ShownText(params).c_str()));
            // Without a direct sound the first arrival is read from the ray files.
            const std::string rays = room.ProjectFile(PairFileName(PairFileKind::Rays, S, R));
            const std::string early = room.ProjectFile(PairFileName(PairFileKind::EarlyRays, S, R));
            if (!stored.direct) {
                RefuseAnotherUsers(rays, "Ray file");
                RefuseAnotherUsers(early, "Ray file");
            }
            PlaceStoredFirstSound(pair, &stored, rays, early);
            if (pair.DirectSoundRay) pair.DirectSoundRay->reflections = stored.rays;
            pair.KeptDirectSound = stored.lines;
        }
}

void CheckResultsFinite(TRoom& room)
{
    // The pairs side by side (their parameters are their own), told in order: the first pair that
    // is not finite is refused, as when they ran one after the other.
    const unsigned count = room.NumReceivers * room.NumSources;
    std::vector<char> finite(count, 0);
    OrderedSteps steps;
    steps.step = [&](unsigned k) {
        TResult& pair = *room.spcresult[k / room.NumSources][k % room.NumSources];
        bool ok = true;
        for (const auto& channel : pair.globalIR)
            for (float v : channel) ok = ok && std::isfinite(v);
        if (ok) {
            pair.GetMonoParams();
            // An undefined level (a silent response or band) is written as such; an infinite one
            // is not a level.
            for (const TMonoParams& p : pair.Param) ok = ok && !std::isinf(p.SPL) && !std::isinf(p.SPL_A);
        }
        finite[k] = ok;
    };
    steps.commit = [&](unsigned k) { return finite[k] != 0; };
    const unsigned committed = steps.Run(count, std::min(std::max(1u, room.TracerThreadCount()), count));
    if (committed > 0 && !finite[committed - 1]) {
        const unsigned R = (committed - 1) / room.NumSources, S = (committed - 1) % room.NumSources;
        Refuse(utilFormat("The response of S%.3d-R%.3d holds values that are not finite numbers.\nNo "
                          "results were saved.\n",
                          S + 1, R + 1));
    }
}

void CheckRunInputs(TRoom& room, bool positions)
{
    for (unsigned P = 0; P < room.NumPlanes; ++P) {
        const TPlane& pl = *room.plane[P];
        if (pl.NumVert >= 3 && pl.NumTriang == 0)
            Refuse(utilFormat("Plane %u (%u vertices) cannot be triangulated: the run cannot trace it.\nNo results "
                              "were changed.\n",
                              P + 1, pl.NumVert));
    }
    if (room.AuralizationFlag && !room.CheckAuralizationInputs())
        throw SorviExit(1, "A sound file cannot be auralized");  // the reason was shown

    if (positions) {
        const PositionsCheck check = CheckPositionsInRoom(room);
        if (!check.warning.empty()) Print("%s", check.warning.c_str());
        if (!check.refusal.empty()) Refuse(check.refusal);
    }

    for (unsigned R = 0; R < room.NumReceivers; ++R) {
        const TReceiver& rec = *room.receiver[R];
        for (unsigned S = 0; S < room.NumSources; ++S) {
            const double d = Module(rec.Position - room.source[S]->Position);
            if (d == 0.0)
                Print("Warning: receiver %u lies at source %u (0.00 m apart): it gets no direct sound from it.\n",
                      R + 1, S + 1);
            else if (d <= rec.Radius)
                Print("Warning: receiver %u lies at source %u (%1.2f m apart, within its radius of %1.2f m): its "
                      "sphere holds the source, so its direct sound is that of the rays leaving towards its centre, "
                      "not the sound %1.2f m from the source.\n",
                      R + 1, S + 1, d, rec.Radius, d);
        }
    }
}

void CheckPatternFilesRead(TRoom& room, StoredFilesMode mode)
{
    // -auralize reads the receivers' patterns from the stored responses; both modes compare the
    // sources' with the run's.
    const bool rayFiles = mode == StoredFilesMode::RayFiles;
    const std::vector<std::string>& unread = rayFiles ? room.unreadPatternFiles : room.unreadSourcePatternFiles;
    if (unread.empty()) return;
    const std::string& name = unread.front();
    const bool ofSource = std::find(room.unreadSourcePatternFiles.begin(), room.unreadSourcePatternFiles.end(), name) !=
                          room.unreadSourcePatternFiles.end();
    Refuse(utilFormat("The pattern file %s (%s layer's pattern) cannot be read, so %s cannot apply the pattern the "
                      "run used: the internal OMNI pattern would take its place.\nRestore the file, or run the "
                      "simulation again.\nNo results were changed.\n",
                      ShownText(name).c_str(), ofSource ? "a source" : "a receiver",
                      rayFiles ? "-rayfiles" : "-auralize"));
}

void CheckDrySoundRates(TRoom& room)
{
    if (!room.AuralizationFlag) return;
    for (unsigned S = 0; S < room.NumSources; ++S) {
        const TSource& src = *room.source[S];
        if (!src.SoundFileFlag) continue;
        const double rate = wavGetSampleRate(src.GetSoundFilePath().c_str());
        if (rate != static_cast<double>(room.FSample))
            Refuse(utilFormat("The sound file %s of source %u has a sample rate of %1.0f Hz, the project %1.0f Hz: "
                              "its auralization would play faster or slower.\nNo results were changed.\n",
                              ShownText(src.GetSoundFilePath()).c_str(), S + 1, std::min(rate, 2147483647.0),
                              static_cast<double>(room.FSample)));
    }
}
