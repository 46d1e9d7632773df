// A pair's impulse responses from its arrivals: reading, scaling to pressure, band filtering,
// broadband sum and front-delay removal; and the direct-sound step before the clustering.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "directivity/TDirectivity.h"
#include "dsp/ButterworthHighPass.h"
#include "dsp/FIRDesign.h"
#include "geometry/ErrorHandler.h"
#include "geometry/HeldOutput.h"
#include "geometry/ShownText.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "simulation/BigBlockAllocator.h"
#include "simulation/ParallelFor.h"
#include "simulation/TResult.h"
#include "simulation/TextFields.h"

namespace {

[[noreturn]] void EarlyPartFailure(const char* format, int ch = -1, int band = -1)
{
    char text[160];
    std::snprintf(text, sizeof text, format, ch, band);
    ShowOutOfMemoryAndThrowExit(1, text);
}

// Reads the first `limit` bytes of a ray file from its start in pieces whose lines are parsed
// on the threads share() gives for the piece, each part into records sized for its lines
// beforehand, and hands the records to take(words) in file order, one piece's records while the
// next piece is parsed (take is never called on two threads at once). Lines of blanks are
// skipped; returns the malformed lines.
template <class Share, class Take>
unsigned ReadRayRecords(std::FILE* f, uint64_t limit, unsigned numBands, const Share& share,
                        const std::function<void()>& stopPoint, Take&& take)
{
    using Store = EarlyArrivalStore;
    const std::size_t stride = Store::Words(numBands);
    constexpr std::size_t kPieceBytes = std::size_t{16} << 20;
    struct Part {
        std::string_view text;
        std::vector<uint32_t, BigBlockAllocator<uint32_t>> words;  // written before read
        std::size_t records = 0;
        unsigned malformed = 0;
    };
    // Two pieces: one parsed while the records of the other are taken. The text is read over
    // what a buffer held, so it is never cleared.
    struct Piece {
        std::vector<char, BigBlockAllocator<char>> text;
        std::vector<Part> parts;
        unsigned used = 0;  // parts parsed, their records not yet taken
    };
    Piece pieces[2];
    // Pieces no longer than what is read: a small file's buffer is not a whole piece of fresh
    // memory (one page fault per 4 kB).
    std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(kPieceBytes, limit));
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
        piece = std::min<std::size_t>(piece, static_cast<std::size_t>(st.st_size) + 1);
    piece = std::max<std::size_t>(piece, 1);
    std::size_t carried = 0, carriedFrom = 0;  // the last piece's partial line, and where it is
    uint64_t left = limit;
    unsigned malformed = 0;
    auto takeAll = [&](Piece& done) {
        for (unsigned t = 0; t < done.used; ++t) {
            const Part& part = done.parts[t];
            for (std::size_t k = 0; k < part.records; ++k) take(&part.words[k * stride]);
            malformed += part.malformed;
        }
        done.used = 0;
    };
    for (unsigned cur = 0;; cur ^= 1) {
        if (stopPoint) stopPoint();
        Piece& now = pieces[cur];
        Piece& last = pieces[cur ^ 1];
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(piece, left));
        if (now.text.size() < carried + want) now.text.resize(carried + want);
        if (carried > 0) std::memcpy(now.text.data(), last.text.data() + carriedFrom, carried);
        const std::size_t got = want > 0 ? std::fread(now.text.data() + carried, 1, want, f) : 0;
        left -= got;
        const bool end = got < want || left == 0;
        const std::size_t size = carried + got;
        // Whole lines only, unless the text ends (its last line may lack a newline).
        std::size_t whole = size;
        if (!end) {
            const std::string_view held(now.text.data(), size);
            const std::size_t nl = held.rfind('\n');
            whole = nl == std::string_view::npos ? 0 : nl + 1;
        }
        const std::string_view all(now.text.data(), whole);
        const unsigned threads = share();
        if (now.parts.size() < threads) now.parts.resize(threads);
        std::size_t from = 0;
        for (unsigned t = 0; t < threads; ++t) {
            std::size_t to = t + 1 == threads ? all.size() : all.size() * (t + 1) / threads;
            if (to < from) to = from;
            if (to < all.size() && to > 0) {
                const std::size_t nl = all.find('\n', to - 1);
                to = nl == std::string_view::npos ? all.size() : nl + 1;
            }
            now.parts[t].text = all.substr(from, to - from);
            from = to;
        }
        // The last piece's records are taken as one more task beside the parts' parsing.
        const std::size_t first = last.used > 0 ? 1 : 0;
        ParallelFor(threads + first, threads, [&](std::size_t task) {
            if (task < first) {
                takeAll(last);
                return;
            }
            Part& part = now.parts[task - first];
            const std::size_t lines =
                static_cast<std::size_t>(std::count(part.text.begin(), part.text.end(), '\n')) + 1;
            part.words.resize(lines * stride);
            part.records = 0;
            part.malformed = 0;
            std::string_view rest = part.text;
            while (!rest.empty()) {
                const std::size_t nl = rest.find('\n');
                std::string_view line = rest.substr(0, nl);
                rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
                if (Store::FromLine(line, numBands, &part.words[part.records * stride]))
                    ++part.records;
                else
                    ++part.malformed;
            }
        });
        now.used = threads;
        carried = size - whole;
        carriedFrom = whole;
        if (end) {
            takeAll(now);
            break;
        }
    }
    return malformed;
}

// How many records of a stored ray file precede the clustered early ones, from their reflection
// orders in file order. A run writes its late arrivals (orders above the pair's cluster order)
// first, then the clustered ones in ascending order; so the clustered ones are the longest
// run of non-decreasing orders at the end, all below every order before it. A run whose pair
// had no early arrival (its early ray file empty) clustered nothing. A file of another shape
// counts its records before the first direct-sound record (order 0) as late.
uint64_t RecordsBeforeClusteredOnes(const std::vector<uint32_t>& orders, const std::string& earlyFile)
{
    const std::size_t n = orders.size();
    std::error_code ec;
    if (!earlyFile.empty() && std::filesystem::is_regular_file(earlyFile, ec) &&
        std::filesystem::file_size(earlyFile, ec) == 0 && !ec)
        return n;
    std::size_t q = n;
    while (q > 0 && (q == n || orders[q - 1] <= orders[q])) --q;
    if (q == 0) return 0;
    const uint32_t before = *std::min_element(orders.begin(), orders.begin() + static_cast<std::ptrdiff_t>(q));
    if (q < n && orders[n - 1] < before) return q;
    const auto direct = std::find(orders.begin(), orders.end(), 0u);
    return static_cast<uint64_t>(direct - orders.begin()) == n ? 0 : static_cast<uint64_t>(direct - orders.begin());
}

unsigned FrontDelay(TDirectivity* pattern)
{
    return pattern ? pattern->GetFrontDelay() : 0u;
}

}  // namespace

float TResult::DirectSoundSPL() const
{
    // Each band carries the source's power over the whole spectrum; the synthesis bands keep a
    // band's share of it. The record's bands are summed through them, with the air absorption
    // over the direct path, as the synthesis does it.
    if (!DirectSoundRay) return -std::numeric_limits<float>::infinity();
    const TRay& D = *DirectSoundRay;
    // The direct sound's sample (the record keeps none when it was read back from a ray file).
    const float metres = static_cast<float>(DirectSoundIndex) * (VSound / FSample);
    auto air = [&](uint32_t b) { return b < AirAbs.size() ? static_cast<float>(std::exp(-AirAbs[b] * metres)) : 1.0f; };
    // A receiver given by band magnitudes weights the direct sound per channel, and the
    // parameters take the mean of the channels.
    std::vector<float> receiverGain(NumBands, 1.0f);
    TDirectivity* recPattern = receiver ? receiver->directivity : nullptr;
    if (recPattern && recPattern->DAFFType == 1 && NumChannels > 0) {
        std::vector<float> mag(NumBands);
        std::fill(receiverGain.begin(), receiverGain.end(), 0.0f);
        const float azim = FixAzimuth(D.dir.azim - static_cast<float>(receiver->AzimRotation));
        for (uint32_t ch = 0; ch < NumChannels; ++ch) {
            recPattern->GetMagnitudes(azim, D.dir.elev, ch, mag.data());
            for (uint32_t b = 0; b < NumBands; ++b) receiverGain[b] += mag[b] / static_cast<float>(NumChannels);
        }
    }
    double sum2 = 0.0;
    if (BaseLength == 0) {
        for (uint32_t b = 0; b < NumBands && b < D.num_bands; ++b) {
            const double a = std::sqrt(D.spectrum[b]) * air(b) * receiverGain[b];
            sum2 += a * a;
        }
    } else {
        std::vector<float> h(BaseLength);
        std::vector<double> d(BaseLength, 0.0);
        for (uint32_t b = 0; b < NumBands && b < D.num_bands; ++b) {
            const float E = D.spectrum[b];
            if (!(E > 0.0f)) continue;
            SynthesisBandDesign(h.data(), BaseLength, octaveFreqs.data(), NumBands, b);
            const double a = std::sqrt(E) * air(b) * receiverGain[b];
            for (uint32_t n = 0; n < BaseLength; ++n) d[n] += a * h[n];
        }
        // Through the low cut, with its ringing.
        ButterworthHighPass lowCut = LowestBandLowCut(octaveFreqs.empty() ? nullptr : octaveFreqs.data());
        std::vector<float> y(d.begin(), d.end());
        y.resize(y.size() + lowCut.RingingSamples(), 0.0f);
        lowCut.Process(y.data(), y.size());
        for (float v : y) sum2 += static_cast<double>(v) * v;
    }
    const double pressure2 = sum2 * Rho * VSound * RecFactor * RecFactor;
    return static_cast<float>(10.0 * std::log10(pressure2 / (2e-5 * 2e-5)));
}

void TResult::ProcessDirectSound(int NumPlaneLayers)
{
    if (!DirectSoundRay || DirectSoundRay->reflections == 0) {
        Print("No Direct Sound!\n");
        return;
    }
    TRay& D = *DirectSoundRay;
    const int count = D.reflections;
    Print("Direct Sound: ");
    Print("Index: %d (%1.2f m)", static_cast<int>(DirectSoundIndex),
          static_cast<double>(DirectSoundIndex / FSample * VSound));
    Print(" - ");
    Print("Rays: %d", count);
    Print(" - ");
    Print("SPL: %1.2f\n", static_cast<double>(DirectSoundSPL()));
    Print("\n");

    // The direct sound enters the clustering as one order-0 arrival with the summed energies.
    D.reflections = 0;
    SaveRay(&D, 0);
    // From here on the record holds what its line says (six significant digits), so that the
    // run and a rebuild from its ray file compute the direct sound from the same numbers.
    {
        std::string line;
        D.AppendLine(line);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        TRay written(D.num_bands);
        if (written.ParseLine(line)) {
            D.SetSpectrum(written.spectrum.data());
            D.dir = written.dir;
            D.startDir = written.startDir;
            D.fatordist = written.fatordist;
        }
    }
    DirectSoundIndex = D.index;
    if (HitFileCreated) {
        const std::vector<unsigned> counts(NumPlaneLayers > 0 ? static_cast<std::size_t>(NumPlaneLayers) : 1u, 0u);
        InsertHit(&D, counts.data(), NumPlaneLayers > 0 ? NumPlaneLayers : 0, 0, 1.0f);
    }
    D.reflections = count;
}

bool TResult::HasDirectSound() const
{
    return DirectSoundRay && (DirectSoundRay->reflections > 0 || DirectSoundInserted);
}

void TResult::RecoverDirectRayCount(const std::vector<float>& rayEnergy)
{
    if (!DirectSoundRay || !DirectSoundInserted || DirectSoundRay->reflections > 0) return;
    TRay& D = *DirectSoundRay;
    // The record sums the energies of its rays, each weighted by the source's magnitudes at the
    // record's launch direction (AcumulateDirectSound).
    std::vector<float> S(NumBands, 1.0f);
    TDirectivity* srcPattern = source ? source->directivity : nullptr;
    if (srcPattern && srcPattern->DAFFType == 1)
        srcPattern->GetMagnitudes(D.startDir.azim - (source ? source->AzimRotation : 0.0f),
                                  D.startDir.elev - (source ? source->ElevRotation : 0.0f), 0, S.data());
    long long count = -1;
    for (uint32_t b = 0; b < NumBands && b < D.num_bands && b < rayEnergy.size(); ++b) {
        const double one = static_cast<double>(rayEnergy[b]) * S[b];
        if (!(one > 0.0)) continue;
        const double rays = D.spectrum[b] / one;
        const double whole = std::round(rays);
        // The sum in single precision and the line's six digits move it by far less than this.
        if (!(whole >= 1.0 && whole < 2147483647.0 && std::fabs(rays - whole) <= 1e-3 + 1e-4 * whole)) return;
        if (count >= 0 && static_cast<long long>(whole) != count) return;
        count = static_cast<long long>(whole);
    }
    if (count > 0) D.reflections = static_cast<int32_t>(count);
}

float TResult::GetSPL()
{
    return Param.size() > NumBands ? Param[NumBands].SPL : 0.0f;
}

namespace {

// The arrival a ray-file record gives, as the synthesis inserts it.
void RayOfRecord(const uint32_t* w, unsigned numBands, TRay& ray)
{
    using Store = EarlyArrivalStore;
    auto asFloat = [](uint32_t bits) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    ray.index = w[Store::kIndex];
    ray.fatordist = asFloat(w[Store::kFatordist]);
    ray.dir.azim = asFloat(w[Store::kAzim]);
    ray.dir.elev = asFloat(w[Store::kElev]);
    ray.reflections = static_cast<int32_t>(w[Store::kOrder]);
    ray.startDir.azim = asFloat(w[Store::kStartAzim]);
    ray.startDir.elev = asFloat(w[Store::kStartElev]);
    ray.ID = static_cast<int32_t>(w[Store::kId]);
    for (uint32_t b = 0; b < numBands; ++b) ray.spectrum[b] = asFloat(w[Store::kHeadWords + b]);
}

}  // namespace

bool TResult::StartEarlyInserts()
{
    DropEarlyInserts();
    if (RecordsBeforeClustered) return false;
    EarlyInserts& e = earlyInserts_;
    try {
        e.part = ZeroedBands(NumChannels, NumBands, MaxLength);
        e.directRecord.resize(EarlyArrivalStore::Words(NumBands));
    } catch (const std::bad_alloc&) {
        DropEarlyInserts();
        return false;
    }
    return true;
}

void TResult::InsertEarlyRecord(const uint32_t* words, TRay& ray)
{
    // What InsertRay changes, summed up; the sums into the early part as it makes them.
    EarlyInserts& e = earlyInserts_;
    ++e.records;
    const uint32_t index = words[EarlyArrivalStore::kIndex];
    if (index >= MaxLength) return;
    const uint32_t order = words[EarlyArrivalStore::kOrder];
    if (e.inside == 0) {
        e.maxIndex = e.minIndex = index;
        e.maxOrder = order;
        e.maxOrderIndex = index;
    }
    ++e.inside;
    e.maxIndex = std::max(e.maxIndex, index);
    e.minIndex = std::min(e.minIndex, index);
    if (order > e.maxOrder) {
        e.maxOrder = order;
        e.maxOrderIndex = index;
    }
    if (order == 0) {
        e.direct = true;
        e.minAfterDirect = index;
        std::copy(words, words + e.directRecord.size(), e.directRecord.begin());
    } else {
        e.minAfterDirect = std::min(e.minAfterDirect, index);
    }
    RayOfRecord(words, NumBands, ray);
    AddArrival(ray, e.part, true);
}

void TResult::TakeEarlyInserts()
{
    // InsertRay of each record in turn: every one early (the clustering takes no record past
    // ClusterOrder), each counted twice in NumReflections (by the reading and by InsertRay).
    EarlyInserts& e = earlyInserts_;
    NumReflections += static_cast<uint32_t>(e.records + e.inside);
    if (e.inside > 0) {
        EarlyRefCount += static_cast<uint32_t>(e.inside);
        MaxFirstIndex = std::max(MaxFirstIndex, e.maxIndex);
        MinFirstIndex = std::min(MinFirstIndex, e.minIndex);
        if (e.maxOrder > MaxReflection) {
            MaxReflection = e.maxOrder;
            MaxReflectionIndex = e.maxOrderIndex;
        }
        // The last direct sound sets the sample; every record takes the least.
        DirectSoundIndex = e.direct ? e.minAfterDirect : std::min(DirectSoundIndex, e.minIndex);
    }
    if (e.direct) {
        DirectSoundInserted = true;
        if (DirectSoundRay) {
            TRay ray(NumBands);
            RayOfRecord(e.directRecord.data(), NumBands, ray);
            TRay& D = *DirectSoundRay;
            D.SetSpectrum(ray.spectrum.data());
            D.index = ray.index;
            D.dir = ray.dir;
            D.startDir = ray.startDir;
            D.fatordist = ray.fatordist;
            D.ID = ray.ID;
        }
    }
    IR_Early.swap(e.part);
    DropEarlyInserts();
}

void TResult::DropEarlyInserts()
{
    earlyInserts_ = EarlyInserts();
}

void TResult::GetImpulseResponses()
{
    if (EarlyRefCount + LateRefCount == 0) return;
    GetImpulseResponsesfromRAYS(RayFileName.c_str());
}

void TResult::GetGlobalIR()
{
    SettleLate();
    const bool haveEarly = IR_Early.size() >= NumChannels;
    for (uint32_t ch = 0; ch < NumChannels; ++ch) {
        float* g = globalIR[ch].data();
        for (uint32_t b = 0; b < NumBands; ++b) {
            const float* late = IR[ch][b].data();
            const float* early = haveEarly ? IR_Early[ch][b].data() : nullptr;
            for (uint32_t n = 0; n < MaxLength; ++n) g[n] += (early ? early[n] : 0.0f) + late[n];
        }
    }
}

void TResult::GetImpulseResponsesfromRAYS(const char* rayfilename)
{
    SettleLate();
    TRay ray(NumBands);
    auto threads = [this] { return PairThreads(); };
    Print("Creating Impulse Responses from Reflections ...\n");

    // The clustering inserted the clustered arrivals already when the file holds nothing else
    // and is the one it wrote them to; otherwise they are read back here.
    const std::string path = rayfilename ? rayfilename : "";
    bool inserted = earlyInserts_.ready && ClusterDone && RayFile.Path() == path && !RayFile.Failed() &&
                    !path.empty() && utilGetFileSize(path.c_str()) != 0;
    if (inserted) {
        // As the reading below would open it (which reports a failure itself).
        std::FILE* f = std::fopen(path.c_str(), "rb");
        inserted = f != nullptr;
        if (f) std::fclose(f);
    }
    if (!inserted) DropEarlyInserts();

    // The early part, created zeroed for this step only.
    IR_Early.clear();
    try {
        IR_Early.resize(NumChannels);
    } catch (const std::bad_alloc&) {
        EarlyPartFailure("Impossible to alocate memory for IR_Early - Programing error.\n");
    }
    for (uint32_t ch = 0; ch < NumChannels; ++ch) {
        try {
            IR_Early[ch].resize(NumBands);
        } catch (const std::bad_alloc&) {
            EarlyPartFailure("Impossible to alocate memory for IR_Early[%d] - Programing error.\n",
                             static_cast<int>(ch));
        }
        for (uint32_t b = 0; b < NumBands; ++b) {
            try {
                IR_Early[ch][b].assign(MaxLength, 0.0f);
            } catch (const std::bad_alloc&) {
                EarlyPartFailure("Impossible to alocate memory for IR_Early[%d][%d] - Programing error.\n",
                                 static_cast<int>(ch), static_cast<int>(b));
            }
        }
    }

    // Lines of the pair's own ray file may still wait in memory when the clustering left it
    // open (a pair without early arrivals).
    if (RayFile.IsOpen() && RayFile.Path() == path) RayFile.Flush();
    // The records of the clustered lines, when the clustering kept them for this file.
    struct {
        bool used = false;
        uint64_t from = 0;
        EarlyArrivalStore::RecordWords records;
    } held;
    held.used = clusteredHeld_ && ClusterDone && RayFile.Path() == path && !RayFile.Failed();
    held.from = clusteredFrom_;
    if (held.used) held.records.swap(clusteredRecords_);
    DropClusteredRecords();

    // The clustered arrivals where the reading would insert them (a stop asked for ends the
    // step where the reading would check for it first).
    if (inserted) {
        StopPoint();
        TakeEarlyInserts();
    }
    // A pair made without ray files has nothing to read; its late part is still processed.
    if (!inserted && !path.empty() && utilGetFileSize(path.c_str()) != 0) {
        if (std::FILE* f = utilOpenFile(path, "rb")) {
            using Store = EarlyArrivalStore;
            // A run's ray file holds its late arrivals first, then the clustered early ones.
            // Where every order counts as early (stored ray files), the records before the
            // clustered ones still go to the late part, as in the run.
            uint64_t lateRecords = 0;
            if (ClusterOrder > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) && !held.used) {
                std::vector<uint32_t> orders;
                std::function<void()> noStop;
                ReadRayRecords(f, std::numeric_limits<uint64_t>::max(), NumBands, threads, noStop,
                               [&](const uint32_t* w) { orders.push_back(w[Store::kOrder]); });
                std::rewind(f);
                lateRecords = RecordsBeforeClusteredOnes(orders, EarlyFileName);
            }
            uint64_t record = 0;
            std::function<void()> stopPoint;
            if (StopProbe) stopPoint = [this] { StopPoint(); };
            // The clustered lines at the file's end are taken from the records kept when they
            // were written (what parsing them gives), where the text before them ends a line.
            bool memory = held.used;
            if (memory && held.from > 0) {
                memory = std::fseek(f, static_cast<long>(held.from - 1), SEEK_SET) == 0 && std::fgetc(f) == '\n' &&
                         std::fseek(f, 0, SEEK_SET) == 0;
                if (!memory) std::rewind(f);
            }
            auto insert = [&](const uint32_t* w) {
                RayOfRecord(w, NumBands, ray);
                RecordsBeforeClustered = record++ < lateRecords;
                ++NumReflections;
                InsertRay(&ray);
            };
            const unsigned malformed = ReadRayRecords(f, memory ? held.from : std::numeric_limits<uint64_t>::max(),
                                                      NumBands, threads, stopPoint, insert);
            if (memory) {
                const std::size_t stride = Store::Words(NumBands);
                for (std::size_t k = 0; k < held.records.size(); k += stride) {
                    if (k % (stride << 16) == 0) StopPoint();
                    insert(&held.records[k]);
                }
            }
            RecordsBeforeClustered = false;
            std::fclose(f);
            if (malformed)
                Print("Warning: %u malformed lines of %s were skipped\n", malformed, ShownText(path).c_str());
        }
    }

    // Energies to sound pressure, with air absorption over the distance of each sample; the
    // bands on the pair's threads (each value is formed as on one thread).
    const float s = std::sqrt(Rho * VSound);
    const float k = VSound / FSample;
    ParallelFor(NumBands, threads, [&](std::size_t b) {
        float air = 0.0f;
        for (uint32_t n = 0; n < MaxLength; ++n) {
            const float d = static_cast<float>(n) * k;
            air = static_cast<float>(std::exp(-AirAbs[b] * d));
            for (uint32_t ch = 0; ch < NumChannels; ++ch) {
                float& e = IR_Early[ch][b][n];
                e = e * s * air * RecFactor;
                float& l = IR[ch][b][n];
                l = l * s * air * RecFactor;
            }
        }
        if (MaxLength > 0) AirAbsFactor[b] = air;
    });
    Print(" Done.\n");
    StopPoint();

    if (NoiseTail) AddArtificialTail_LateRays();

    // Band filtering: both parts through the same linear-phase bands, which add up to a pure
    // delay, so that the broadband response is flat and the early part hands over to the late
    // part without a step. The early part needs filtering only over the samples that can hold
    // early energy. Bands are filtered on the pair's threads.
    Print("Subband Filtering ...");
    const uint64_t shortEnd = static_cast<uint64_t>(MaxFirstIndex) + BaseLength;
    const uint32_t ShortLength = shortEnd < MaxLength ? static_cast<uint32_t>(shortEnd) : MaxLength;
    ParallelFor(NumBands, threads, [&](std::size_t b) {
        StopPoint();
        if (BaseLength == 0) return;
        std::vector<float> BandFilter(BaseLength, 0.0f);
        SynthesisBandDesign(BandFilter.data(), BaseLength, octaveFreqs.data(), NumBands, static_cast<unsigned>(b));
        for (uint32_t ch = 0; ch < NumChannels; ++ch) {
            if (ShortLength > 0) Filter(IR_Early[ch][b].data(), ShortLength, BandFilter.data(), BaseLength);
            if (MaxLength > 0) Filter(IR[ch][b].data(), MaxLength, BandFilter.data(), BaseLength);
        }
    });
    for (uint32_t b = 0; b < NumBands; ++b)
        Print("\rSubband Filtering ... %d/%d    ", static_cast<int>(b + 1), static_cast<int>(NumBands));
    Print("\rSubband Filtering ... Done!\n");

    GetGlobalIR();
    // The bands add up to a pure delay from 0 Hz; below the lowest band's octave the model holds
    // nothing (arrivals of one polarity would add up there), and the low cut ends the sum there.
    // One causal filter over the whole response, so that an arrival's lowest band is the same
    // wherever it lies (that band comes about 7 ms late at 62.5 Hz).
    for (uint32_t ch = 0; ch < NumChannels && !octaveFreqs.empty(); ++ch) {
        ButterworthHighPass lowCut = LowestBandLowCut(octaveFreqs.data());
        lowCut.Process(globalIR[ch].data(), MaxLength);
    }

    // The patterns' front delays come off the broadband response (the band parts keep theirs).
    const uint64_t Delay = static_cast<uint64_t>(FrontDelay(source ? source->directivity : nullptr)) +
                           FrontDelay(receiver ? receiver->directivity : nullptr);
    if (Delay > 0) {
        if (Delay >= MaxLength)
            Print("Warning: front delay of %llu samples is not shorter than the response (%u samples)\n",
                  static_cast<unsigned long long>(Delay), MaxLength);
        for (uint32_t ch = 0; ch < NumChannels; ++ch) {
            float* g = globalIR[ch].data();
            if (Delay >= MaxLength) {
                std::fill(g, g + MaxLength, 0.0f);
                continue;
            }
            const uint32_t D = static_cast<uint32_t>(Delay);
            for (uint32_t n = 0; n + D < MaxLength; ++n) g[n] = g[n + D];
            std::fill(g + (MaxLength - D), g + MaxLength, 0.0f);
        }
    }

    IR_Early.clear();
    IR_Early.shrink_to_fit();
}
