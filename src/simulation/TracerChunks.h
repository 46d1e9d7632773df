#pragma once
// The tracing phase's chunks of rays: what the ray stepping (TRoomTracer.cpp) writes into them,
// and what the scheduling (TracerSchedule.cpp) hands from the tracing threads to the threads
// that commit them in ray order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/TDirection.h"
#include "geometry/TPlane.h"
#include "geometry/TPoint3D.h"
#include "geometry/TVector.h"
#include "simulation/KernelTier.h"
#include "simulation/LostRayFile.h"
#include "simulation/Raio_st.h"
#include "simulation/TRay.h"
#include "simulation/TRayScene.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"
#include "simulation/TextFields.h"

namespace tracer {

constexpr unsigned kChunkRays = 16;  // at most; fewer where a ray's outputs are large

// Whole reflections that fit into the response length: 0 when the mean free path is unknown.
inline int ReflectionsInResponse(float maxDistance, float meanFreePath)
{
    const float n = maxDistance / meanFreePath;
    if (!std::isfinite(n) || n <= 0.0f) return 0;
    if (n >= 2147483647.0f) return 2147483647;
    return static_cast<int>(n);
}

// One arrival found while tracing, applied to its pair result when its ray is committed.
struct Arrival {
    uint32_t receiver;
    uint32_t index;
    TDirection dir;
    uint32_t order;
    float fatordist;
    float attenuation;  // diffuse arrivals: the lobe weight applied to the scattered energy (its
                        // cosine until the chunk is weighed)
    float acum;
    uint32_t energy;  // offset of the band energies in the chunk
    uint32_t hits;    // offset of the layer hit counters in the chunk
    bool diffuse;
};

struct RayOutcome {
    uint32_t firstArrival = 0, numArrivals = 0;
    uint32_t firstScatter = 0, numScatters = 0;
    TDirection startDir;
    bool lost = false;
    TPoint3D lostP;
    TVector lostV;
    unsigned lostReflections = 0;
    bool reflected = false;  // stopped after travelling and reflecting: feeds the mean free path
    double dist = 0.0;
    unsigned reflections = 0;
};

// A reflection whose scattered energy reaches the receivers in sight of it. With many receivers
// the tracing thread lists this rather than an arrival per receiver, and each thread that
// applies pairs makes the arrivals of its own receivers (ScatterExpander).
struct Scatter {
    TPoint3D X;           // the reflection point
    TVector specularDir;  // the reflected direction, normalised
    double leaving;       // the reflected direction times the plane's normal
    double dist;          // the ray's path at the reflection
    float acum;
    int P;                   // the plane
    uint32_t order;          // of its arrivals
    uint32_t arrivals;       // the chunk's arrivals listed before it (its step's specular ones first)
    uint32_t energy;         // offset of the scattered band energies in the chunk
    uint32_t hits;           // offset of the layer hit counters in the chunk
    TRayScene::Sides sides;  // of X, where the job takes them
};

// Where an arrival of a paired receiver goes. Fixed before tracing: the pair's cluster order
// and the run's file flags.
struct Route {
    enum Record : uint8_t { kInsert, kDirect, kEarlyFile, kLateFile } record = kInsert;
    int8_t hit = -1;          // hit file of its line: 0 early, 1 late, -1 none
    bool diffuseHit = false;  // a second line, to the late hit file
};

// An arrival's file lines, written by the tracing thread: text[at, rayEnd) is its ray-file
// line, [rayEnd, hitEnd) its hit-file line, [hitEnd, end) its scattered-arrival hit line. A late
// arrival weighed there has its amplitudes from `amplitudes` on.
struct ArrivalLines {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t at, rayEnd, hitEnd, end;
    uint32_t amplitudes = kNone;
    uint32_t record = kNone;  // of an early line, in Chunk::early
    Route route;              // of an arrival of a paired receiver, as WriteLines found it
};

// Floats appended a few at a time (an arrival's bands, a late arrival's amplitudes), kept from
// chunk to chunk: an append within the room held is a short copy, without the library's
// general insertion or zero filling.
class FloatLog {
public:
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void reserve(std::size_t n)
    {
        if (n > buf_.size()) buf_.resize(n);
    }
    const float& operator[](std::size_t i) const { return buf_[i]; }
    const float* begin() const { return buf_.data(); }
    const float* end() const { return buf_.data() + size_; }
    float* data() { return buf_.data(); }
    // n floats more, their values left to the caller; returns where they start.
    std::size_t grow(std::size_t n)
    {
        if (buf_.size() - size_ < n) buf_.resize(std::max(2 * buf_.size(), size_ + n));
        const std::size_t at = size_;
        size_ += n;
        return at;
    }
    void append(const float* from, std::size_t n)
    {
        const std::size_t at = grow(n);
        std::memcpy(buf_.data() + at, from, n * sizeof(float));
    }

private:
    std::vector<float> buf_;
    std::size_t size_ = 0;
};

// The outputs of consecutive rays, reused from chunk to chunk. Each on its own cache lines:
// workers append to neighbouring chunks at the same time.
struct alignas(64) Chunk {
    uint32_t first = 0, count = 0;
    std::vector<RayOutcome> rays;
    std::vector<Arrival> arrivals;
    FloatLog energies;
    std::vector<unsigned> hits;
    std::vector<uint32_t> planeReflections;  // reflections per plane in this chunk
    std::string text;
    std::vector<uint32_t> early;      // the early lines' records, as the clustering reads them
    std::vector<ArrivalLines> lines;  // per arrival
    FloatLog amplitudes;
    std::vector<Scatter> scatters;  // where the job lists reflections (scatterApart)
};

// What every ray of one source shares.
struct alignas(64) SourceJob {  // on cache lines of its own: read by every worker
    const TRayScene* scene = nullptr;
    unsigned chunkRays = kChunkRays;
    unsigned applyChunks = 1;  // consecutive chunks a group thread applies in one pass
    bool traceApart = false;   // chunks small enough to be traced in a thread's own buffers
    bool pairedRays = true;    // TracerPairedRays: small rooms traced two rays at a time
    // The kernels of the scattered arrivals' lobe weights (TSimulationRun::Kernels).
    KernelTier kernels = KernelTier::kGeneric;
    // Reflections listed, the scattered arrivals weighed into a response apart made where
    // applied; the others listed after the reflection, none past order scatterListedUpTo.
    bool scatterApart = false;
    uint32_t scatterListedUpTo = 0;
    unsigned s = 0;
    TPoint3D origin;
    std::vector<TVector> dirs;  // receiver-aimed directions first, then the grid
    unsigned numExtra = 0;
    std::vector<TDirection> extraSph;  // the receiver-aimed directions in radians
    float spectrum[MAX_NUMBANDS + 1] = {};
    // Run constants.
    unsigned numBands = 0;
    float VS = 0;
    float maxDistance = 0;
    unsigned maxLength = 0;
    double decay = 0;  // 10^(StopDecay / 10)
    int maxReflections = -1;
    bool artificialTail = false;
    bool diffuse = false;
    bool hitFiles = false;
    bool saveLateRays = false;
    bool saveDiffuseRays = false;
    unsigned numLayers = 0;
    unsigned recordBands = 0;  // bands of an arrival's record (TRay)
    // This source's pairs, per receiver (0: none), their cluster orders, and whether their late
    // arrivals are weighed by the tracing threads (TResult::LateAmplitudesApart).
    std::vector<const TResult*> pairs;
    std::vector<uint32_t> clusterOrder;
    std::vector<char> lateApart;
    // Per receiver, where weighed apart: a late arrival's amplitudes (channels times bands) and
    // whether they are UniformLateAmplitudes, read here rather than from the pair each time.
    struct LateShape {
        uint32_t channels = 0, bands = 0;
        bool uniform = false;
    };
    std::vector<LateShape> lateShape;
    // Per receiver: its late scattered arrivals only weighed into the response, where nothing
    // reads their direction (TResult::LateDirectionFree): none is worked out.
    std::vector<char> lateDirectionFree;
    std::vector<TPoint3D> recPos;
    std::vector<double> recRadius;
    std::vector<double> recReach2;  // ReachSquared of each radius
    // Where the reflections' sides are taken (every reflection's scattered arrivals at many
    // receivers, or in a small room): each receiver's, so that most sight tests are two masks.
    bool sides = false;
    std::vector<TRayScene::Sides> recSides;
    // Receiver columns x, y, z, ReachSquared, each of recStride entries (an even count, zero
    // beyond the receivers) for the clear-miss test of two receivers at once.
    std::vector<double> recCols;
    unsigned recStride = 0;
};

// The record of arrival a of ray i.
inline void MakeRecord(const Chunk& c, const Arrival& a, uint32_t i, const RayOutcome& ray, TRay& rec)
{
    const float* energy = &c.energies[a.energy];
    if (!a.diffuse) {
        rec.Set(a.index, energy, a.dir, a.order, a.fatordist, ray.startDir);
    } else {
        rec.Set(a.index, energy, a.dir, a.order, 1.0f, ray.startDir);
        rec.SetScaledSpectrum(energy, a.attenuation);
    }
    rec.SetId(static_cast<int>(i));
}

// Traces chunks of rays with the working state of one thread. A tracer `apart` writes a chunk
// into buffers of its own and copies it into the slot when done: the slots pass from thread to
// thread, and writing arrival by arrival into lines another core holds made every thread wait
// for them.
struct Scratch;
class ChunkTracer {
public:
    explicit ChunkTracer(const SourceJob& job, bool apart = false);
    ~ChunkTracer();
    ChunkTracer(const ChunkTracer&) = delete;
    ChunkTracer& operator=(const ChunkTracer&) = delete;
    // Rays [first, first + count) into out, their lines written.
    void Trace(Chunk& out, uint32_t first, uint32_t count);

private:
    const SourceJob& job_;
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<Chunk> own_;  // when apart
};

// Makes the scattered arrivals of listed reflections, a receiver at a time, with the working
// state of one applying thread.
class ScatterExpander {
public:
    explicit ScatterExpander(const SourceJob& job);
    ~ScatterExpander();
    ScatterExpander(const ScatterExpander&) = delete;
    ScatterExpander& operator=(const ScatterExpander&) = delete;
    // The arrivals at paired receiver r made where applied from the reflections of chunk c's
    // first `rays` rays, in ray and reflection order, their lines written: what tracing those
    // rays would have listed for r, as a chunk of them. MadeFrom(k): the reflection (in
    // c.scatters) arrival k was made from.
    const Chunk& ExpandPair(const Chunk& c, uint32_t rays, uint32_t r);
    uint32_t MadeFrom(uint32_t k) const { return from_[k]; }
    // Listing w (of those kept at once): the chunk's arrivals [0, to) of the given receivers
    // sorted by receiver, each receiver's in chunk order: Listed(w, k) holds the positions of
    // receivers[k]'s.
    void ListArrivals(std::size_t w, const Chunk& c, uint32_t to, std::span<const uint32_t> receivers);
    std::span<const uint32_t> Listed(std::size_t w, std::size_t k) const
    {
        const Listing& l = listings_[w];
        return std::span<const uint32_t>(l.listed).subspan(l.at[k], l.at[k + 1] - l.at[k]);
    }

private:
    struct Listing {
        std::vector<uint32_t> at, listed;
    };
    const SourceJob& job_;
    std::unique_ptr<Scratch> scratch_;
    Chunk out_;
    std::vector<uint32_t> from_;
    std::vector<uint32_t> slot_;  // per receiver: its place in ListArrivals' list, or kNone
    std::vector<uint32_t> next_;
    std::vector<Listing> listings_;
};

// What the committing threads keep through a run.
struct alignas(64) TRoomTraceCommit {  // written by the committing threads only
    TRoom& room;
    SourceJob& job;
    TRay record;  // of the arrival inserted by the calling thread
    std::FILE* lostFile = nullptr;
    std::string lostText;
    unsigned lostCount = 0;
    float totalDistance = 0.0f;
    unsigned totalReflections = 0;
    float MFP_estimate = 0.0f;
    unsigned progressStep = 1;
    bool stopped = false;
    // The pairs' arrivals may be applied by `groups` threads of their own, thread groupOf[r]
    // (1 .. groups) taking receiver r's pair, 0 the calling thread: each walks the chunks in ray
    // order, so every pair sees its arrivals in order. groupReceivers[g]: group g's paired
    // receivers in order (ListGroups).
    unsigned groups = 0;
    std::vector<uint8_t> groupOf;
    std::vector<std::vector<uint32_t>> groupReceivers;

    TRoomTraceCommit(TRoom& r, SourceJob& j) : room(r), job(j), record(r.NumBands) {}

    void FlushLost()
    {
        if (lostFile && !lostText.empty()) WriteText(lostFile, lostText);
        lostText.clear();
    }

    // Splits the job's pairs among at most maxGroups threads. Pairs read through a pattern's
    // data file stay on the calling thread (the source's pattern is read by every pair). Where
    // the reflections are listed, making their arrivals is most of the work: the calling thread
    // takes a share too.
    void GroupPairs(unsigned maxGroups)
    {
        groupOf.assign(job.pairs.size(), 0);
        unsigned paired = 0;
        bool apart = true;
        for (std::size_t r = 0; r < job.pairs.size(); ++r)
            if (job.pairs[r]) {
                ++paired;
                apart = apart && job.lateApart[r];
            }
        groups = apart ? std::min(paired, maxGroups) : 0u;
        unsigned k = 0;
        for (std::size_t r = 0; r < job.pairs.size(); ++r)
            if (job.pairs[r] && groups > 0)
                groupOf[r] = static_cast<uint8_t>(job.scatterApart ? k++ % (groups + 1) : 1 + k++ % groups);
        ListGroups();
    }

    void ListGroups()
    {
        groupReceivers.assign(groups + 1, {});
        for (std::size_t r = 0; r < job.pairs.size(); ++r)
            if (job.pairs[r]) groupReceivers[groupOf[r]].push_back(static_cast<uint32_t>(r));
    }

    // Applies a chunk's run-wide outputs in ray order; returns the rays committed (up to the one
    // where `stopped` was set). The pairs' arrivals of those rays are then applied by group:
    // group 0, the calling thread's, by ApplyGroup as well.
    uint32_t Commit(const Chunk& c)
    {
        const unsigned s = job.s;
        const unsigned perSource = room.NumRays + room.NumReceivers;
        uint32_t j = 0;
        while (j < c.count) {
            const uint32_t i = c.first + j;
            const RayOutcome& ray = c.rays[j++];
            if (ray.lost) {
                ++lostCount;
                if (lostFile) {
                    Raio_st rec;
                    rec.p = ray.lostP;
                    rec.v = ray.lostV;
                    rec.reflections = ray.lostReflections;
                    AppendLostRayLine(lostText, rec, static_cast<int>(s));
                    if (lostText.size() >= 64 * 1024) FlushLost();
                }
            }
            if (ray.reflected) {
                totalDistance += ray.dist;
                totalReflections += ray.reflections;
                room.MeanFreePath =
                    static_cast<float>(0.8 * room.MeanFreePath + 0.2 * totalDistance / totalReflections);
            }
            if (!room.IsRunning.load() || room.run.StopRequested()) stopped = true;
            const float pct =
                static_cast<float>(perSource * s + i + 1) / static_cast<float>(perSource * room.NumSources) * 50.0f;
            room.PercentageStatus.store(pct);
            if (i % progressStep == 0)
                std::printf(
                    "\r%1.2f %% - SOURCE %.2d/%.2d - RAY = %d - LOST = %d - MFP = %1.2f (Estim=%1.2f) - N = %d    ",
                    2.0 * pct, static_cast<int>(s + 1), static_cast<int>(room.NumSources), static_cast<int>(i),
                    static_cast<int>(lostCount), room.MeanFreePath, MFP_estimate,
                    ReflectionsInResponse(job.maxDistance, room.MeanFreePath));
            if (stopped) break;
        }
        // Reflections per plane: what the plane report reads, the same for any thread count.
        for (unsigned P = 0; P < c.planeReflections.size(); ++P) room.plane[P]->hits += c.planeReflections[P];
        return j;
    }

    // The arrivals of group g's pairs in a chunk's first `rays` rays, in ray order, on the
    // group's committing thread (rec: its record; x: its expander, where reflections are
    // listed).
    void ApplyGroup(const Chunk& c, uint32_t rays, unsigned g, TRay& rec, ScatterExpander* x) const
    {
        const Chunk* one[] = {&c};
        const uint32_t n[] = {rays};
        ApplyGroup(one, n, g, rec, x);
    }

    // The same for consecutive chunks cs (rays[i] of cs[i] committed), in chunk order for every
    // pair.
    void ApplyGroup(std::span<const Chunk* const> cs, std::span<const uint32_t> rays, unsigned g, TRay& rec,
                    ScatterExpander* x) const
    {
        if (g < groupReceivers.size() && groupReceivers[g].empty()) return;
        if (x) {
            ApplyPairs(cs, rays, groupReceivers[g], rec, *x);
            return;
        }
        for (std::size_t i = 0; i < cs.size(); ++i) {
            const Chunk& c = *cs[i];
            for (uint32_t j = 0; j < rays[i]; ++j) {
                const RayOutcome& ray = c.rays[j];
                ApplyArrivals(c, ray.firstArrival, ray.firstArrival + ray.numArrivals, c.first + j, ray, g, rec);
            }
        }
    }

    // Where reflections are listed: pair by pair, so that a pair's response and counters stay
    // at hand while the chunks' arrivals at it are made and added: with hundreds of pairs each
    // pair's sums are fetched again for every pass, and a pass over several small chunks at once
    // takes more of its arrivals for each. Each pair still takes its arrivals in ray order, a
    // reflection's scattered arrival after its step's specular ones.
    void ApplyPairs(std::span<const Chunk* const> cs, std::span<const uint32_t> rays, const std::vector<uint32_t>& own,
                    TRay& rec, ScatterExpander& x) const
    {
        for (std::size_t w = 0; w < cs.size(); ++w) {
            const uint32_t n = rays[w];
            const RayOutcome* last = n > 0 ? &cs[w]->rays[n - 1] : nullptr;
            x.ListArrivals(w, *cs[w], last ? last->firstArrival + last->numArrivals : 0, own);
        }
        for (std::size_t k = 0; k < own.size(); ++k)
            for (std::size_t w = 0; w < cs.size(); ++w)
                if (rays[w] > 0) ApplyPair(*cs[w], rays[w], own[k], x.Listed(w, k), rec, x);
    }

    // Receiver r's arrivals in chunk c's first `rays` rays: those listed, and those made from
    // the reflections.
    void ApplyPair(const Chunk& c, uint32_t rays, uint32_t r, std::span<const uint32_t> listed, TRay& rec,
                   ScatterExpander& x) const
    {
        // The listed arrivals lie among every receiver's: asked for first, they have come by the
        // time the made ones are.
        for (const uint32_t n : listed) {
            __builtin_prefetch(&c.arrivals[n]);
            __builtin_prefetch(&c.lines[n].route);
        }
        if (const TResult* pair = job.pairs[r]) pair->PrefetchRayLines();
        const Chunk& made = x.ExpandPair(c, rays, r);
        const auto numMade = static_cast<uint32_t>(made.arrivals.size());
        std::size_t p = 0;
        uint32_t m = 0;
        // A listed arrival's line lies among every receiver's: fetched a few arrivals ahead.
        constexpr std::size_t kTextAhead = 4;
        for (std::size_t q = 0; q < kTextAhead && q < listed.size(); ++q) PrefetchText(c, listed[q]);
        auto applyListed = [&](uint32_t i, const RayOutcome& ray) {
            if (p + kTextAhead < listed.size()) PrefetchText(c, listed[p + kTextAhead]);
            Apply(c, listed[p], i, ray, rec);
        };
        for (uint32_t j = 0; j < rays; ++j) {
            const RayOutcome& ray = c.rays[j];
            const uint32_t i = c.first + j;
            for (uint32_t e = ray.firstScatter; e < ray.firstScatter + ray.numScatters; ++e) {
                for (; p < listed.size() && listed[p] < c.scatters[e].arrivals; ++p) applyListed(i, ray);
                for (; m < numMade && x.MadeFrom(m) == e; ++m) Apply(made, m, i, made.rays[j], rec);
            }
            for (; p < listed.size() && listed[p] < ray.firstArrival + ray.numArrivals; ++p) applyListed(i, ray);
        }
    }

    // Asks for arrival n's file line and its record, which Apply copies into the pair's file and
    // store (its entry in c.lines asked for already).
    __attribute__((always_inline)) static void PrefetchText(const Chunk& c, uint32_t n)
    {
        const ArrivalLines& l = c.lines[n];
        if (l.route.record != Route::kEarlyFile && l.route.record != Route::kLateFile) return;
        const char* at = c.text.data() + l.at;
        __builtin_prefetch(at, 0, 3);
        __builtin_prefetch(at + 64, 0, 3);
        __builtin_prefetch(at + 128, 0, 3);
        if (l.record != ArrivalLines::kNone) {
            const uint32_t* record = c.early.data() + l.record;
            __builtin_prefetch(record, 0, 3);
            __builtin_prefetch(record + 16, 0, 3);
        }
    }

    void ApplyArrivals(const Chunk& c, uint32_t from, uint32_t to, uint32_t i, const RayOutcome& ray, unsigned g,
                       TRay& rec) const
    {
        for (uint32_t n = from; n < to; ++n) {
            if (n + kLateAhead < to) PrefetchLate(c, n + kLateAhead, g);
            if (groupOf[c.arrivals[n].receiver] == g) Apply(c, n, i, ray, rec);
        }
    }

    // Arrivals looked ahead for the late sums they add to (inlined, as TResult::PrefetchLate).
    static constexpr uint32_t kLateAhead = 48;
    __attribute__((always_inline)) void PrefetchLate(const Chunk& c, uint32_t n, unsigned g) const
    {
        const Arrival& a = c.arrivals[n];
        const uint32_t at = c.lines[n].amplitudes;
        if (groupOf[a.receiver] == g && at != ArrivalLines::kNone && job.pairs[a.receiver]) {
            job.pairs[a.receiver]->PrefetchLate(a.index);
            __builtin_prefetch(&c.amplitudes[at], 0, 3);
        }
    }

    // Arrival n of the chunk, of ray i: into its pair's response or its prepared lines into
    // the pair's files.
    void Apply(const Chunk& c, uint32_t n, uint32_t i, const RayOutcome& ray, TRay& rec) const
    {
        const Arrival& a = c.arrivals[n];
        if (!job.pairs[a.receiver]) return;
        TResult* pair = room.spcresult[a.receiver][job.s].get();
        const ArrivalLines& l = c.lines[n];
        const Route route = l.route;
        const std::string_view text(c.text);
        switch (route.record) {
        case Route::kInsert:
            if (l.amplitudes != ArrivalLines::kNone) {
                pair->InsertLate(a.index, a.order, &c.amplitudes[l.amplitudes]);
                break;
            }
            MakeRecord(c, a, i, ray, rec);
            pair->InsertRay(&rec);
            break;
        case Route::kDirect:
            MakeRecord(c, a, i, ray, rec);
            pair->AcumulateDirectSound(&rec);
            break;
        case Route::kEarlyFile:
        case Route::kLateFile:
            pair->SaveRayLine(text.substr(l.at, l.rayEnd - l.at), route.record == Route::kLateFile ? 1 : 0,
                              l.record != ArrivalLines::kNone && pair->NumBands == job.numBands ? &c.early[l.record]
                                                                                                : nullptr);
            break;
        }
        if (route.hit >= 0) pair->InsertHitLine(text.substr(l.rayEnd, l.hitEnd - l.rayEnd), route.hit);
        if (route.diffuseHit) pair->InsertHitLine(text.substr(l.hitEnd, l.end - l.hitEnd), 1);
    }
};

// Traces chunks [0, numChunks) of the job on `threads` workers and commits them in order: the
// calling thread commits each ray's run-wide outputs (and the arrivals of the pairs no group
// thread takes), a thread per group of pairs follows it with their arrivals of the same rays. A
// slot takes its next chunk once every group has applied the one it holds. Returns false when
// the commit asked to stop; every pair has then taken the rays up to the one it stopped at, as
// with one thread.
bool RunChunks(const SourceJob& job, unsigned total, unsigned threads, std::vector<Chunk>& slots,
               TRoomTraceCommit& commit);

}  // namespace tracer
