// Clustering of early reflections: arrivals of one reflection order that reach the receiver
// within a few samples of each other from nearly the same direction are one reflection path;
// each group enters the response once, with the summed energies of its rays and the timing and
// direction of the ray that passed closest to the receiver's centre.
//
// The arrivals come from the binary records kept beside the early ray file (never from its
// text); the pieces are grouped by direction and their lines formatted on several threads, and
// written in order. Sorting is stable, so equal keys keep their file order and the result does
// not depend on the sort implementation.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry/ErrorHandler.h"
#include "geometry/HeldOutput.h"
#include "geometry/ThreadStart.h"
#include "geometry/util.h"
#include "simulation/BigBlockAllocator.h"
#include "simulation/DirectionGroups.h"
#include "simulation/ParallelFor.h"
#include "simulation/TResult.h"
#include "simulation/TextFields.h"

namespace {

// A time gap of more than this many samples starts a new block.
constexpr uint32_t kBlockGapSamples = 10;
// Members whose records are asked for ahead of the piece being grouped.
constexpr std::size_t kRecordsAhead = 256;
// An arrival as clustering sees it: the values of its record that the grouping reads, its line
// number in the early ray file (and early hit file) and its whole record.
struct Member {
    uint32_t index;
    float azim, elev;
    float fatordist;
    uint32_t line;
    uint32_t order;
    const uint32_t* record;
};

// Index, then azimuth, then elevation, ascending (as SubRayCmp_Index orders TSubRay records).
bool ByIndex(const Member& a, const Member& b)
{
    if (a.index != b.index) return a.index < b.index;
    if (a.azim != b.azim) return a.azim < b.azim;
    return a.elev < b.elev;
}

// ByIndex, ties in line order.
bool ByIndexThenLine(const Member& a, const Member& b)
{
    if (ByIndex(a, b)) return true;
    if (ByIndex(b, a)) return false;
    return a.line < b.line;
}

// Members [first, end), as positions in the batch, of the samples lo .. lo + width - 1: left to
// put in sample order (width > 1) and to sort.
struct SampleRun {
    std::size_t first, end;
    uint32_t lo, width;
};

// Moves the members [first, last) in place so that the key's values (below `keys`) ascend, each
// value's members in no particular order; ends[v] is where value v's members end.
template <class Key>
void SpreadByKey(Member* first, Member* last, std::size_t keys, Key key, std::vector<uint32_t>& next,
                 std::vector<uint32_t>& ends)
{
    next.assign(keys + 1, 0);
    ends.resize(keys);
    for (const Member* m = first; m != last; ++m) ++next[key(*m) + 1];
    for (std::size_t v = 0; v < keys; ++v) {
        next[v + 1] += next[v];
        ends[v] = next[v + 1];
    }
    // Each member is moved straight to its value's place, the one it displaces onwards in turn.
    for (std::size_t v = 0; v < keys; ++v) {
        while (next[v] < ends[v]) {
            Member m = first[next[v]];
            std::size_t k = key(m);
            while (k != v) {
                std::swap(m, first[next[k]++]);
                k = key(m);
            }
            first[next[v]++] = m;
        }
    }
}

// Puts the members of one order (none with a NaN direction) in order of ranges of at most 256
// samples in place, and appends the ranges of two or more members to `runs` (at = the position
// of `first` in the batch): few ranges, so that the moves stay within the cache. Samples spread
// over far more values than there are members are sorted whole instead (no run is appended).
void SpreadBySample(Member* first, Member* last, std::size_t at, std::vector<SampleRun>& runs)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n < 2) return;
    uint32_t lo = first->index, hi = first->index;
    for (const Member* m = first; m != last; ++m) {
        lo = std::min(lo, m->index);
        hi = std::max(hi, m->index);
    }
    const std::size_t span = std::size_t{hi} - lo + 1;
    if (span > n / 4 + 65536 || n > UINT32_MAX) {
        std::sort(first, last, ByIndexThenLine);
        return;
    }
    unsigned shift = 0;
    while (((span - 1) >> shift) >= 256) ++shift;
    const std::size_t ranges = ((span - 1) >> shift) + 1;
    std::vector<uint32_t> next, ends;
    SpreadByKey(
        first, last, ranges, [lo, shift](const Member& m) { return (m.index - lo) >> shift; }, next, ends);
    std::size_t b = 0;
    for (std::size_t r = 0; r < ranges; ++r) {
        if (ends[r] - b > 1)
            runs.push_back({at + b, at + ends[r], static_cast<uint32_t>(lo + (r << shift)), 1u << shift});
        b = ends[r];
    }
}

// A float's bits as a whole number of the same order (-0 taken as +0, which it equals); not
// for a NaN.
uint32_t OrderedBits(float f)
{
    if (f == 0.0f) f = 0.0f;
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u >> 31) != 0 ? ~u : (u | 0x80000000u);
}

// One sample's members (none with a NaN direction) in ByIndexThenLine's order: by azimuth,
// elevation and line, compared as whole numbers, then moved into place.
struct MemberKey {
    uint64_t direction;
    uint32_t line, at;
};
void SortSample(Member* first, Member* last, std::vector<MemberKey>& keys, std::vector<Member>& moved)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n <= 16) {
        std::sort(first, last, ByIndexThenLine);
        return;
    }
    keys.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        keys[k] = {uint64_t{OrderedBits(first[k].azim)} << 32 | OrderedBits(first[k].elev), first[k].line,
                   static_cast<uint32_t>(k)};
    std::sort(keys.begin(), keys.end(), [](const MemberKey& a, const MemberKey& b) {
        return a.direction != b.direction ? a.direction < b.direction : a.line < b.line;
    });
    moved.assign(first, last);
    for (std::size_t k = 0; k < n; ++k) first[k] = moved[keys[k].at];
}

// Sorts a run of SpreadBySample: by sample in place, then each sample's members.
void SortRun(Member* members, const SampleRun& run, std::vector<uint32_t>& next, std::vector<uint32_t>& ends,
             std::vector<MemberKey>& keys, std::vector<Member>& moved)
{
    Member* first = members + run.first;
    Member* last = members + run.end;
    if (run.width <= 1) {
        SortSample(first, last, keys, moved);
        return;
    }
    const uint32_t lo = run.lo;
    SpreadByKey(
        first, last, run.width, [lo](const Member& m) { return m.index - lo; }, next, ends);
    std::size_t b = 0;
    for (std::size_t v = 0; v < run.width; ++v) {
        if (ends[v] - b > 1) SortSample(first + b, first + ends[v], keys, moved);
        b = ends[v];
    }
}

float FloatOf(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

unsigned TResult::findPosMinFloat(const float* list, unsigned list_size)
{
    float smallest = std::numeric_limits<float>::infinity();
    unsigned pos = 0;
    for (unsigned i = 0; i < list_size; ++i)
        if (list[i] < smallest) {
            smallest = list[i];
            pos = i;
        }
    return pos;
}

int TResult::ElementoTemGrupo(const std::vector<std::vector<int>>& grupo, unsigned grupos_criados, unsigned elem)
{
    for (unsigned g = 0; g < grupos_criados && g < grupo.size(); ++g)
        if (elem < grupo[g].size() && grupo[g][elem] != 0) return static_cast<int>(g);
    return -1;
}

float TResult::getMaxFatorDist(const TSubRay* subset, unsigned NE)
{
    float best = 0.0f;
    for (unsigned i = 0; i < NE; ++i)
        if (subset[i].fatordist > best) best = subset[i].fatordist;
    return best;
}

int TResult::getIndiceMaxFatorDist(const TSubRay* subset, unsigned NE)
{
    float best = 0.0f;
    int pos = -1;
    for (unsigned i = 0; i < NE; ++i)
        if (subset[i].IsValid() && subset[i].fatordist > best) {
            best = subset[i].fatordist;
            pos = static_cast<int>(i);
        }
    return pos;
}

void TResult::showgrupos(const std::vector<std::vector<int>>& grupo, unsigned grupos_criados, unsigned NE)
{
    Print("=========================================================\n");
    for (unsigned g = 0; g < grupos_criados && g < grupo.size(); ++g) {
        Print("grupo [%.2u] = ", g);
        for (unsigned e = 0; e < NE && e < grupo[g].size(); ++e)
            if (grupo[g][e] != 0) Print("%.3u ", e);
        Print("\n");
    }
}

uint64_t TResult::ClusteredRecords(uint64_t bytes, unsigned numBands)
{
    const uint64_t perRecord = EarlyArrivalStore::Words(numBands) * sizeof(uint32_t) + sizeof(Member);
    return std::max<uint64_t>(1, bytes / perRecord);
}

void TResult::DropClusteredRecords()
{
    EarlyArrivalStore::RecordWords().swap(clusteredRecords_);
    clusteredHeld_ = false;
}

void TResult::Cluster()
{
    DropClusteredRecords();
    DropEarlyInserts();  // of a clustering no synthesis took
    if (EarlyRefCount == 0) {
        DirectSoundIndex = MaxLength > 0 ? MaxLength - 1 : 0;
        return;
    }

    if (RayFile.IsOpen()) {
        LateDigest = RayFile.Digested();
        LateDigestTaken = true;
    }
    // Kept for the synthesis once the clustering has ended.
    bool keep = RayFile.IsOpen() && !RayFile.Failed();
    if (keep) {
        const TPairFile::Mark mark = RayFile.Remember();
        clusteredFrom_ = mark.size + mark.pending.size();
    }
    // With nothing before them in the ray file, the clustered records are inserted as they
    // are written (StartEarlyInserts); the insertions made go when they are not taken.
    bool insert = false;
    struct InsertGuard {
        TResult& pair;
        bool& on;
        ~InsertGuard()
        {
            if (on) pair.DropEarlyInserts();
        }
    } insertGuard{*this, insert};
    // A block of the files written that waits for a stalled disk asks about the stop too.
    struct FileStops {
        TPairFile* files[2];
        FileStops(TPairFile& a, TPairFile& b, const std::function<bool()>& stop) : files{&a, &b}
        {
            for (TPairFile* f : files) f->SetStopProbe(stop);
        }
        ~FileStops()
        {
            for (TPairFile* f : files) f->SetStopProbe(nullptr);
        }
    } fileStops(RayFile, HitFile, StopProbe);
    TRay insertRay(NumBands);
    auto drop = [&] {
        keep = false;
        DropClusteredRecords();
        DropEarlyInserts();
        insert = false;
    };
    EarlyRayFile.Close();
    const bool hits = HitFileCreated != 0;
    if (hits) {
        EarlyHitFile.Close();
        earlyHitLinesLoaded_ = false;  // CopyHit reads the completed file
    }

    // The records kept beside the early ray file, all at once or, when they would take more
    // memory than allowed, a batch of orders at a time from the spilled records.
    using Store = EarlyArrivalStore;
    const Store& store = EarlyArrivals;
    const unsigned stride = Store::Words(NumBands);
    insert = keep && clusteredFrom_ == 0 && RayFile.Path() == RayFileName &&
             store.HighestOrder() <= static_cast<int64_t>(ClusterOrder) && StartEarlyInserts();
    auto threads = [this] { return PairThreads(); };
    constexpr uint32_t kAllOrders = 0xFFFFFFFFu;
    struct Batch {
        uint32_t lo, hi;
    };
    std::vector<Batch> batches;
    const int64_t highestOrder = store.HighestOrder();
    const uint64_t budget = ClusteredRecords(ClusterMemoryBytes, NumBands);
    if (store.Count() > budget && store.HighOrders() == 0) {
        uint64_t held = 0;
        for (uint32_t r = 0; r < store.PerOrder().size(); ++r) {
            if (batches.empty() || (held > 0 && held + store.PerOrder()[r] > budget)) {
                batches.push_back({r, r});
                held = 0;
            }
            batches.back().hi = r;
            held += store.PerOrder()[r];
        }
        if (batches.size() == 1) batches.clear();
        if (!batches.empty()) batches.back().hi = kAllOrders;
    }
    if (batches.empty()) batches.push_back({0, kAllOrders});
    // Batches, or records spilled while tracing, are read back from the spill alone.
    const bool readBack = batches.size() > 1 || store.Spilled();
    bool stopped = false;
    EarlyArrivalStore::StopProbe stop;
    if (StopProbe) stop = [&] { return stopped = StopProbe(); };
    if (readBack && !EarlyArrivals.SpillAll(stop) && !EarlyArrivals.SpillFailure().empty()) EarlySpillFailed();
    if (stopped) throw PairStepStopped{};

    // The lines of the clustered arrivals. A part of consecutive pieces is grouped and formatted
    // on a worker thread into a text and records of its own (the records parsing the lines
    // gives), and written here in piece order.
    struct Chunk {
        std::string text;
        Store::RecordWords records;
        std::vector<std::pair<uint32_t, int>> hits;  // per line: early hit line, arrivals
        bool unreadable = false;                     // a line whose record parsing does not give
    };
    struct PieceLines {
        std::size_t text0, text1, rec0, rec1, hit0;
        bool ungrouped;  // two or more arrivals and no group
    };
    // One piece's lines (groups: its groups, for two or more arrivals) appended to c.
    auto formatPiece = [&](Chunk& c, PieceLines& out, const Member* block, unsigned NE,
                           const TDirectionGroupList& groups, TRay& work, std::vector<float>& sums) {
        auto line = [&](const Member& m, const float* bands, int count) {
            const uint32_t* rec = m.record;
            work.index = m.index;
            work.fatordist = m.fatordist;
            work.dir.azim = m.azim;
            work.dir.elev = m.elev;
            work.startDir.azim = FloatOf(rec[Store::kStartAzim]);
            work.startDir.elev = FloatOf(rec[Store::kStartElev]);
            work.reflections = static_cast<int32_t>(m.order);
            work.ID = static_cast<int32_t>(rec[Store::kId]);
            work.SetSpectrum(bands);
            work.FixAzimuth();
            if (hits) c.hits.emplace_back(m.line, count);
            const std::size_t at = c.text.size(), r = c.records.size();
            c.records.resize(r + stride);
            uint32_t* words = &c.records[r];
            if (!Store::AppendLine(work, NumBands, c.text, words) &&
                !Store::FromLine(std::string_view(c.text).substr(at, c.text.size() - at - 1), NumBands, words))
                c.unreadable = true;
        };
        out.text0 = c.text.size();
        out.rec0 = c.records.size();
        out.hit0 = c.hits.size();
        out.ungrouped = NE > 1 && groups.empty();
        if (NE == 1) {
            std::memcpy(sums.data(), block->record + Store::kHeadWords, NumBands * sizeof(float));
            line(*block, sums.data(), 1);
        } else {
            for (const std::vector<int>& group : groups) {
                std::fill(sums.begin(), sums.end(), 0.0f);
                const Member* rep = &block[group[0]];
                for (int pos : group) {
                    const Member& m = block[pos];
                    const uint32_t* e = m.record + Store::kHeadWords;
                    for (unsigned b = 0; b < NumBands; ++b) sums[b] += FloatOf(e[b]);
                    if (m.fatordist > rep->fatordist) rep = &m;
                }
                line(*rep, sums.data(), static_cast<int>(group.size()));
            }
        }
        out.text1 = c.text.size();
        out.rec1 = c.records.size();
    };
    // The records are kept while they fit in the clustering's memory beside what it holds of
    // the early records (all of them, at most).
    const uint64_t clustering = store.Count() * (stride * sizeof(uint32_t) + sizeof(Member));
    const uint64_t heldWords =
        ClusterMemoryBytes > clustering ? (ClusterMemoryBytes - clustering) / sizeof(uint32_t) : 0;
    auto writePiece = [&](const Chunk& c, const PieceLines& at) {
        const std::size_t lines = (at.rec1 - at.rec0) / stride;
        if (!RayFile.IsOpen()) {
            for (std::size_t n = 0; n < lines; ++n) {
                if (hits) CopyHit(c.hits[at.hit0 + n].first, c.hits[at.hit0 + n].second);
                Print("Erro de programação - arquivo para gravar raios nao está aberto!!!\n");
            }
            drop();
            return;
        }
        if (hits)
            for (std::size_t n = 0; n < lines; ++n) CopyHit(c.hits[at.hit0 + n].first, c.hits[at.hit0 + n].second);
        RayFile.Buffer().append(c.text, at.text0, at.text1 - at.text0);
        RayFile.Appended();
        if (!keep) return;
        if (c.unreadable || (!insert && clusteredRecords_.size() + (at.rec1 - at.rec0) > heldWords))
            drop();
        else if (insert)
            for (std::size_t k = at.rec0; k < at.rec1; k += stride) InsertEarlyRecord(&c.records[k], insertRay);
        else
            clusteredRecords_.insert(clusteredRecords_.end(), c.records.begin() + static_cast<std::ptrdiff_t>(at.rec0),
                                     c.records.begin() + static_cast<std::ptrdiff_t>(at.rec1));
    };

    Store::RecordWords words;  // records of the batch read back from the spill
    std::vector<Member, BigBlockAllocator<Member>> members;
    int64_t r = 0;  // the next order to report
    for (const Batch& batch : batches) {
        StopPoint();
        words.clear();
        members.clear();
        if (readBack && !store.Gather(batch.lo, batch.hi, words, stop, PairThreads()))
            ShowErrorAndThrowExit(1, "Impossible to read file " + EarlyFileName + ".records");
        if (stopped) throw PairStepStopped{};
        // The scratch file is read: it goes while the pair works on, a batch's part at a time.
        if (readBack && &batch == &batches.back())
            EarlyArrivals.DropSpill();
        else if (readBack)
            EarlyArrivals.Release(batch.lo, batch.hi);
        // The members in order of their bucket (orders one by one, then the highest bucket),
        // each bucket in line order; a single batch reads the held records in place.
        struct Span {
            const uint32_t* records;
            std::size_t count, first;  // first: its first member
        };
        std::vector<Span> spans;
        std::size_t total = 0;
        auto take = [&](const uint32_t* rec, std::size_t count) {
            // Spans of at most 64k records, so that the threads share the work.
            for (std::size_t k = 0; k < count; k += 65536) {
                const std::size_t n = std::min<std::size_t>(65536, count - k);
                spans.push_back({rec + k * stride, n, total});
                total += n;
            }
        };
        if (readBack)
            take(words.data(), words.size() / stride);
        else
            store.ForEachHeld(take);
        members.resize(total);
        ParallelFor(spans.size(), threads, [&](std::size_t k) {
            StopPoint();
            const uint32_t* rec = spans[k].records;
            Member* m = &members[spans[k].first];
            for (std::size_t i = 0; i < spans[k].count; ++i, rec += stride)
                m[i] = {rec[Store::kIndex],
                        FloatOf(rec[Store::kAzim]),
                        FloatOf(rec[Store::kElev]),
                        FloatOf(rec[Store::kFatordist]),
                        rec[Store::kLine],
                        rec[Store::kOrder],
                        rec};
        });

        // By reflection order (file order kept within an order), then by time; the orders are
        // sorted by time on the worker threads.
        if (!std::is_sorted(members.begin(), members.end(),
                            [](const Member& a, const Member& b) { return a.order < b.order; }))
            std::stable_sort(members.begin(), members.end(),
                             [](const Member& a, const Member& b) { return a.order < b.order; });
        std::vector<std::size_t> orderStart;  // where each order present begins, and the end
        for (std::size_t k = 0; k < members.size(); ++k)
            if (k == 0 || members[k].order != members[k - 1].order) orderStart.push_back(k);
        orderStart.push_back(members.size());
        // Members of an order are in line order: ties broken by the line are what a stable sort
        // gives, and with them the order is total, so that any sort gives the same. An order is
        // first spread over ranges of samples in place (the counts give each member its place),
        // then each range over its samples and each sample's members sorted, on the worker
        // threads apart from their orders. A NaN direction would leave that order inconsistent:
        // it is sorted whole and stably.
        std::vector<std::vector<SampleRun>> runs(orderStart.size() - 1);
        ParallelFor(orderStart.size() - 1, threads, [&](std::size_t o) {
            StopPoint();
            Member* first = members.data() + orderStart[o];
            Member* last = members.data() + orderStart[o + 1];
            const bool nan =
                std::any_of(first, last, [](const Member& m) { return m.azim != m.azim || m.elev != m.elev; });
            if (nan)
                std::stable_sort(first, last, ByIndex);
            else
                SpreadBySample(first, last, orderStart[o], runs[o]);
        });
        StopPoint();
        {
            // Runs gathered into tasks of a few thousand members.
            std::vector<std::pair<std::size_t, std::size_t>> tasks;  // [first run, end run) over all
            std::vector<SampleRun> all;
            for (std::vector<SampleRun>& v : runs) {
                all.insert(all.end(), v.begin(), v.end());
                std::vector<SampleRun>().swap(v);
            }
            std::size_t held = 0;
            for (std::size_t k = 0; k < all.size(); ++k) {
                if (tasks.empty() || held >= 16384) {
                    tasks.push_back({k, k});
                    held = 0;
                }
                tasks.back().second = k + 1;
                held += all[k].end - all[k].first;
            }
            ParallelFor(tasks.size(), threads, [&](std::size_t t) {
                StopPoint();
                std::vector<uint32_t> next, ends;
                std::vector<MemberKey> keys;
                std::vector<Member> moved;
                for (std::size_t k = tasks[t].first; k < tasks[t].second; ++k)
                    SortRun(members.data(), all[k], next, ends, keys, moved);
            });
        }
        StopPoint();

        // Time blocks; long blocks (diffuse arrivals) are grouped in consecutive pieces.
        struct Piece {
            std::size_t first;
            unsigned NE;
        };
        std::vector<Piece> pieces;
        const std::size_t limit = std::max<uint32_t>(MaxClusterBlock, 2);
        for (std::size_t o = 0; o + 1 < orderStart.size(); ++o) {
            const std::size_t end = orderStart[o + 1];
            for (std::size_t b0 = orderStart[o]; b0 < end;) {
                std::size_t b1 = b0 + 1;
                while (b1 < end && members[b1].index - members[b1 - 1].index <= kBlockGapSamples) ++b1;
                for (std::size_t p0 = b0; p0 < b1; p0 += limit)
                    pieces.push_back({p0, static_cast<unsigned>(std::min(limit, b1 - p0))});
                b0 = b1;
            }
        }

        // The pieces are grouped and their lines formatted on the worker threads, a part of
        // consecutive pieces at a time into a slot of a ring, and written here in piece order
        // as their parts are done; a part waits for its slot until the part before it there is
        // written, so that few are held at once. A stop request leaves the parts not yet started.
        std::vector<std::size_t> partStart;  // each part's first piece, then the end
        {
            std::size_t held = 0;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                if (partStart.empty() || held >= 8192) {
                    partStart.push_back(k);
                    held = 0;
                }
                held += pieces[k].NE;
            }
            partStart.push_back(pieces.size());
        }
        const std::size_t parts = partStart.size() - 1;
        struct Slot {
            Chunk chunk;
            std::vector<PieceLines> lines;
            std::size_t part = 0;
            bool ready = false;
        };
        std::mutex lock;
        std::condition_variable change;
        std::size_t written = 0;  // parts written here
        bool abort = false, produced = false;
        std::atomic<bool> stopAsked{false};
        std::exception_ptr failure;
        std::size_t ringSize = std::max<std::size_t>(8, 4 * std::size_t{PairThreads()});
        std::vector<Slot> ring;
        auto produce = [&](std::size_t p) {
            {
                std::unique_lock<std::mutex> hold(lock);
                change.wait(hold, [&] { return abort || p < written + ringSize; });
                if (abort) return;
            }
            if (stopAsked.load(std::memory_order_relaxed)) return;
            if (StopProbe && StopProbe()) {
                stopAsked.store(true);
                std::lock_guard<std::mutex> hold(lock);
                abort = true;
                change.notify_all();
                return;
            }
            thread_local TDirectionGroupsWork buffers;
            buffers.kernels = Kernels;
            thread_local std::vector<TDirection> dirs;
            thread_local std::vector<float> factors;
            Slot& slot = ring[p % ringSize];
            Chunk& c = slot.chunk;
            c.text.clear();
            c.records.clear();
            c.hits.clear();
            c.unreadable = false;
            slot.lines.resize(partStart[p + 1] - partStart[p]);
            TRay work(NumBands);
            std::vector<float> sums(NumBands);
            const TDirectionGroupList none;
            // The lines read their members' records, which lie in line order while the members
            // are in sample order: each a miss, asked for a few hundred members ahead.
            const Piece& lastPiece = pieces[partStart[p + 1] - 1];
            const std::size_t partEnd = lastPiece.first + lastPiece.NE;
            std::size_t ahead = pieces[partStart[p]].first;
            for (std::size_t k = partStart[p]; k < partStart[p + 1]; ++k) {
                const Piece& piece = pieces[k];
                for (const std::size_t to = std::min(piece.first + piece.NE + kRecordsAhead, partEnd); ahead < to;
                     ++ahead) {
                    __builtin_prefetch(members[ahead].record);
                    __builtin_prefetch(members[ahead].record + stride - 1);
                }
                TDirectionGroupList groups;
                if (piece.NE > 1) {
                    dirs.resize(piece.NE);
                    factors.resize(piece.NE);
                    for (unsigned i = 0; i < piece.NE; ++i) {
                        dirs[i].Set(members[piece.first + i].azim, members[piece.first + i].elev, 1.0f);
                        factors[i] = members[piece.first + i].fatordist;
                    }
                    groups = GroupDirections(dirs.data(), factors.data(), piece.NE, buffers);
                }
                formatPiece(c, slot.lines[k - partStart[p]], &members[piece.first], piece.NE, groups, work, sums);
            }
            std::lock_guard<std::mutex> hold(lock);
            slot.part = p;
            slot.ready = true;
            change.notify_all();
        };
        auto produceAll = [&] {
            try {
                ParallelFor(parts, threads, produce);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                failure = std::current_exception();
                abort = true;
            }
            std::lock_guard<std::mutex> hold(lock);
            produced = true;
            change.notify_all();
        };
        std::thread producer;
        if (parts > 0) {
            try {
                ring.resize(ringSize);
                producer = StartThread(produceAll);
            } catch (const std::system_error&) {
                // No thread to spare: every part is made first, then written.
                ringSize = parts;
                ring.clear();
                ring.resize(ringSize);
                produceAll();
            }
        }
        // However this thread leaves, the workers stop and are waited for.
        struct Join {
            std::thread& t;
            std::mutex& m;
            std::condition_variable& cv;
            bool& abort;
            ~Join()
            {
                if (!t.joinable()) return;
                {
                    std::lock_guard<std::mutex> hold(m);
                    abort = true;
                }
                cv.notify_all();
                t.join();
            }
        } join{producer, lock, change, abort};
        std::size_t part = 0;  // the part of the piece written
        Slot* slot = nullptr;
        auto slotOf = [&](std::size_t k) -> Slot& {
            while (slot == nullptr || k >= partStart[part + 1]) {
                if (slot) {
                    std::lock_guard<std::mutex> hold(lock);
                    slot->ready = false;
                    ++written;
                    ++part;
                    slot = nullptr;
                    change.notify_all();
                }
                std::unique_lock<std::mutex> hold(lock);
                Slot& next = ring[part % ringSize];
                change.wait(hold, [&] { return (next.ready && next.part == part) || abort || produced; });
                if (!(next.ready && next.part == part)) {
                    if (failure) std::rethrow_exception(failure);
                    throw PairStepStopped{};
                }
                slot = &next;
            }
            return *slot;
        };

        std::size_t piece = 0;
        for (; r <= highestOrder && r <= static_cast<int64_t>(batch.hi); ++r) {
            Print("\rClustering reflections of order %d ...", static_cast<int>(r));
            auto inOrder = [&] {
                return piece < pieces.size() && members[pieces[piece].first].order == static_cast<uint32_t>(r);
            };
            if (!inOrder()) {
                Print(" - No rays of order %d for clustering\n", static_cast<int>(r));
                continue;
            }
            for (; inOrder(); ++piece) {
                if (piece % 256 == 255) StopPoint();
                const Piece& p = pieces[piece];
                Slot& at = slotOf(piece);
                const PieceLines& lines = at.lines[piece - partStart[part]];
                if (lines.ungrouped)
                    ShowErrorAndThrowExit(1, "Erro!! Nenhum par possui o valor maximo de fatodist!!!!\n");
                writePiece(at.chunk, lines);
                if (p.NE == 1 && members[p.first].index < DirectSoundIndex) DirectSoundIndex = members[p.first].index;
            }
        }
    }

    CloseRayFile();
    if (keep && !RayFile.Failed()) {
        if (insert)
            earlyInserts_.ready = true;
        else
            clusteredHeld_ = true;
        insert = false;
    } else {
        drop();
    }
    if (hits) CloseHitFile();
    earlyHitLines_.clear();
    earlyHitLines_.shrink_to_fit();
    earlyHitLinesLoaded_ = false;
    ClusterDone = true;
}
