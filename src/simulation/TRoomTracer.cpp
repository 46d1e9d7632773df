// TRoom: the tracing phase of a run, the stepping of the rays. Rays are traced in chunks of
// consecutive rays, each chunk with its arrivals' ray-file and hit-file lines written; the
// chunks are handed out and committed in ray order by the scheduling (TracerSchedule.cpp).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <emmintrin.h>
#include <malloc.h>

#include "files/FileLayer.h"
#include "geometry/GeoMath.h"
#include "geometry/HeldOutput.h"
#include "geometry/RayDirections.h"
#include "geometry/TDirection.h"
#include "geometry/TPlane.h"
#include "geometry/ThreadStart.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"
#include "simulation/LateSumArena.h"
#include "simulation/LostRayFile.h"
#include "simulation/ParallelFor.h"
#include "simulation/Raio_st.h"
#include "simulation/RunOpening.h"
#include "simulation/ScatterLobe.h"
#include "simulation/THitLine.h"
#include "simulation/TRay.h"
#include "simulation/TRayScene.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"
#include "simulation/TextFields.h"
#include "simulation/TracerChunks.h"
#include "simulation/UsableCores.h"

namespace tracer {
namespace {

constexpr double kRadToDeg = 57.295779513082323;
// What the chunks in flight may hold together, and what an arrival takes there (its record, its
// lines, its bands).
constexpr double kChunkBytes = static_cast<double>(TRoom::kTracerChunkBytes);
constexpr double kArrivalBytes = 320.0;
constexpr double kApartChunkBytes = 8.0 * 1024 * 1024;

TDirection Degrees(TVector v)
{
    TDirection d = cart2sph(v);
    d.azim = static_cast<float>(d.azim * kRadToDeg);
    d.elev = static_cast<float>(d.elev * kRadToDeg);
    return d;
}

// Squared radius, widened far beyond the rounding of the squared distance of a centre from a
// line computed without the exact construction: beyond it a ray clearly misses the sphere.
inline double ReachSquared(double radius)
{
    const double reach = radius * (1.0 + 1e-6) + 1e-9;
    return reach * reach;
}

// Weight of a receiver sphere (centre c, radius) for the ray's forward line; vn is v
// normalised and P1 = p + vn, as the line-plane intersection computes them.
inline double Reception(TPoint3D p, TVector v, TVector vn, TPoint3D P1, TPoint3D c, double radius)
{
    const TVector toC(c.x - p.x, c.y - p.y, c.z - p.z);
    if (!(toC * v > 0)) return -1;
    // The squared distance of the centre from the line, without the rounding of the exact
    // construction below, decides the clear misses (far outside any rounding of it).
    const double along = toC * vn;
    const double cc = toC * toC;
    const double perp2 = cc - along * along;
    if (perp2 > ReachSquared(radius) + 1e-12 * cc) return std::numeric_limits<double>::quiet_NaN();
    // Foot of the perpendicular: IntersectionLineAndPlane(v, p, v, c).
    const double distPo = v * TVector(p - c);
    const double distP1 = v * TVector(P1 - c);
    const double D = distPo / (distPo - distP1);
    const TPoint3D F(p.x + vn.x * D, p.y + vn.y * D, p.z + vn.z * D);
    const TPoint3D FC(F.x - c.x, F.y - c.y, F.z - c.z);
    const float dist = static_cast<float>(std::sqrt(FC.x * FC.x + FC.y * FC.y + FC.z * FC.z));
    if (radius > dist) return 1.0 - static_cast<double>(dist) * dist / (radius * radius);
    return std::numeric_limits<double>::quiet_NaN();
}

// Whether a chunk's rays are traced two at a time (TraceRaysWide).
inline bool TracePaired(const SourceJob& job)
{
    return job.pairedRays && job.scene->WideSmall();
}

// Inlined: a Route returned through memory is written byte by byte and read back whole, which
// stalls.
__attribute__((always_inline)) inline Route RouteOf(const SourceJob& job, const Arrival& a)
{
    Route r{};
    const bool late = a.order > job.clusterOrder[a.receiver];
    if (late)
        r.record = job.saveLateRays ? Route::kLateFile : Route::kInsert;
    else if (a.order == 0 && !a.diffuse)
        r.record = Route::kDirect;
    else
        r.record = Route::kEarlyFile;
    if (job.hitFiles && r.record != Route::kDirect && !(late && a.diffuse)) r.hit = late ? 1 : 0;
    r.diffuseHit = job.hitFiles && a.diffuse && job.saveDiffuseRays;
    return r;
}

}  // namespace

// Gives v a block of four cache lines or more, its elements kept: only the block's first line
// may be shared with another allocation, where a small block may lie between two of them.
template <typename T> void ApartFromOthers(std::vector<T>& v)
{
    constexpr std::size_t kRoom = 4 * 64 / sizeof(T);
    std::vector<T> roomy;
    roomy.reserve(std::max(kRoom, 2 * v.size()));
    roomy.assign(v.begin(), v.end());
    v.swap(roomy);
}

// Per-thread working state, sized once.
struct Scratch {
    explicit Scratch(const SourceJob& job, bool lead = true)
        : ray(job.numBands), hit(job.recPos.size()), distRec(job.recPos.size()), fatordist(job.recPos.size()),
          Hits(job.numLayers), planeCount(job.scene->NumPlanes() + 2 * kCountPad), record(job.recordBands)
    {
        // What the thread writes at every arrival lies apart from other threads' data: a small
        // block beside data another thread writes lost its cache line at each write.
        ApartFromOthers(hit);
        ApartFromOthers(distRec);
        ApartFromOthers(fatordist);
        ApartFromOthers(Hits);
        ApartFromOthers(record.spectrum);
        ApartFromOthers(srcMag);
        ApartFromOthers(recMag);
        if (lead && TracePaired(job)) {
            partner = std::make_unique<Scratch>(job, false);
            rayOut.resize(kChunkRays);
            for (Chunk& c : rayOut) {
                c.arrivals.reserve(64);
                c.energies.reserve(64 * static_cast<std::size_t>(job.numBands));
                if (job.hitFiles) c.hits.reserve(64 * static_cast<std::size_t>(job.numLayers));
            }
        }
    }
    // Reflections per plane while tracing a chunk, kept by the tracing thread (a count
    // written at every reflection shares no cache line with another thread's data) and
    // copied into the chunk when it is done: entry kCountPad + P.
    static constexpr unsigned kCountPad = 16;
    Raio_st ray;
    // The receivers the ray's line crosses at this step, in receiver order: index, distance
    // from the ray's position, weight.
    std::vector<uint32_t> hit;
    std::vector<double> distRec;
    std::vector<double> fatordist;
    std::vector<unsigned> Hits;
    float scatt[MAX_NUMBANDS + 1] = {};
    TRaySceneStack stack;
    std::vector<uint32_t> planeCount;
    TRay record;  // of the arrival whose lines are written
    std::vector<float> srcMag, recMag;
    std::vector<float> lobes;  // WeighLobes' cosines
    // Small rooms: the second ray traced beside this one's, and the outputs of rays traced
    // while an earlier ray is still going, by place in the chunk.
    std::unique_ptr<Scratch> partner;
    std::vector<Chunk> rayOut;
};

namespace {

void PushArrival(Chunk& out, const Scratch& w, const SourceJob& job, const float* energy, const Arrival& a)
{
    Arrival rec = a;
    rec.energy = static_cast<uint32_t>(out.energies.size());
    out.energies.append(energy, job.numBands);
    rec.hits = static_cast<uint32_t>(out.hits.size());
    if (job.hitFiles) out.hits.insert(out.hits.end(), w.Hits.begin(), w.Hits.end());
    out.arrivals.push_back(rec);
}

// The same for a receiver the ray's line crosses: out of the two-ray loop's way (it is rare
// there, and inlined it leaves the loop fewer registers).
__attribute__((noinline)) void PushSpecularArrival(Chunk& out, const Scratch& w, const SourceJob& job,
                                                   const float* energy, const Arrival& a)
{
    PushArrival(out, w, job, energy, a);
}

// A listed reflection, its scattered energies and the layer hit counters at it kept beside it.
__attribute__((noinline)) void PushScatter(Chunk& out, const Scratch& w, const SourceJob& job, Scatter e)
{
    e.arrivals = static_cast<uint32_t>(out.arrivals.size());
    e.energy = static_cast<uint32_t>(out.energies.size());
    out.energies.append(w.scatt, job.numBands);
    e.hits = static_cast<uint32_t>(out.hits.size());
    if (job.hitFiles) out.hits.insert(out.hits.end(), w.Hits.begin(), w.Hits.end());
    out.scatters.push_back(e);
}

// Whether the scattered arrival of order `order` at paired receiver r is made by the thread
// applying its pair (where the job lists reflections): one weighed into its response apart.
inline bool MadeWhereApplied(const SourceJob& job, unsigned r, uint32_t order)
{
    return order > job.clusterOrder[r] && job.lateApart[r];
}

// The scattered arrival of reflection e (on a plane of the given normal) at receiver r; false
// where the receiver is not on the side the ray leaves to, lies at the reflection point or is out
// of sight. Its energies and hit counters are the reflection's, left to the caller.
__attribute__((always_inline)) inline bool ScatteredArrival(const SourceJob& job, const TVector& normal,
                                                            const Scatter& e, unsigned r, TRaySceneStack& stack,
                                                            Arrival& a)
{
    // The reflected ray leaves on the side it came from: only receivers on that side of the
    // plane hear the scattered part (a centre on the plane hears none).
    const TVector toRec(job.recPos[r] - e.X);
    if (!((toRec * normal) * e.leaving > 0.0)) return false;
    const float scattDist = static_cast<float>(Module(toRec));
    if (!(scattDist > 0.0f)) return false;
    if (!job.scene->SameSides(e.sides, job.recSides[r], e.P) && !job.scene->Visible(e.X, job.recPos[r], e.P, stack))
        return false;
    const TVector diffuseDir = toRec / scattDist;
    const float costheta = static_cast<float>(std::fabs(diffuseDir * e.specularDir));
    const float fidx = std::round((scattDist + static_cast<float>(e.dist)) * job.VS);
    a = Arrival{};
    a.receiver = r;
    a.index = fidx >= 0.0f && fidx < 4294967040.0f ? static_cast<uint32_t>(fidx) : 0xFFFFFFFFu;
    if (!(job.lateDirectionFree[r] && e.order > job.clusterOrder[r]))
        a.dir = Degrees(TVector(-diffuseDir.x, -diffuseDir.y, -diffuseDir.z));
    a.order = e.order;
    a.fatordist = 1.0f;
    a.attenuation = costheta;  // the lobe's cosine, which WeighLobes makes its weight
    a.acum = e.acum;
    a.diffuse = true;
    return true;
}

// A reflection where the job lists them: the arrivals weighed into a response are made where
// applied, the ones written to files are listed after it. Out of the ray loop's way, which
// inlines everything it calls.
__attribute__((noinline)) void ListReflection(Chunk& out, Scratch& w, const SourceJob& job, const TVector& normal,
                                              const Scatter& e)
{
    PushScatter(out, w, job, e);
    if (e.order > job.scatterListedUpTo) return;
    Arrival a;
    const unsigned nrec = static_cast<unsigned>(job.recPos.size());
    for (unsigned r = 0; r < nrec; ++r)
        if (job.pairs[r] && !MadeWhereApplied(job, r, e.order) && ScatteredArrival(job, normal, e, r, w.stack, a))
            PushArrival(out, w, job, w.scatt, a);
}

// A ray being traced: its outcome so far and the state carried from one reflection to the next.
struct RayState {
    RayOutcome res;
    unsigned i = 0;
    int k = 0;
    float acum = 1.0f;
    int last = -1;
    bool stop = false;
    double minEnergy = 0.0;
    // Between the two halves of a step: the receivers the line crosses and the plane met.
    unsigned nh = 0;
    TVector vn;
    TPoint3D P1;
    int P = -1;
    TPoint3D X;
    double planeDist = 0.0;
};

template <bool Value, class T> using ValueOrRef = std::conditional_t<Value, T, T&>;

// Starts ray i; its arrivals go to `out` from its current end on.
__attribute__((always_inline)) inline void BeginRay(const SourceJob& job, Scratch& w, unsigned i, const Chunk& out,
                                                    RayState& s)
{
    s = RayState{};
    s.i = i;
    s.res.firstArrival = static_cast<uint32_t>(out.arrivals.size());
    s.res.firstScatter = static_cast<uint32_t>(out.scatters.size());
    std::fill(w.Hits.begin(), w.Hits.end(), 0u);
    Raio_st& ray = w.ray;
    const TVector dir0 = job.dirs[i];
    ray.Set(job.origin, dir0, 0, 0.0f, job.spectrum);
    ray.SetId(static_cast<int>(i));
    s.res.startDir = Degrees(dir0);
    s.minEnergy = ray.GetEnergy() * job.decay;
    // A grid ray along a receiver-aimed ray is that ray again.
    if (i >= job.numExtra && job.numExtra) {
        const TDirection sd = cart2sph(dir0);
        for (const TDirection& e : job.extraSph)
            if (sd == e) s.stop = true;
    }
}

// What StepRay does of a step: all of it, or the part up to the nearest-plane search (which
// the caller then runs, for two rays at once) and the part after it.
enum class StepPart { Whole, BeforeSearch, AfterSearch };

// One step of a ray: its arrivals up to the next plane and the reflection there. Wide: the
// small-room search inlined, for callers compiled for 256-bit registers.

// A receiver the clear-miss test keeps: Reception decides, as for every receiver; the ray's
// direction normalised and P1 are the step's (in s).
__attribute__((always_inline)) inline void ConsiderReceiver(const SourceJob& job, Scratch& w, RayState& s, unsigned r)
{
    const Raio_st& ray = w.ray;
    const double f = Reception(ray.p, ray.v, s.vn, s.P1, job.recPos[r], job.recRadius[r]);
    if (f >= 0) {
        const TPoint3D d(job.recPos[r].x - ray.p.x, job.recPos[r].y - ray.p.y, job.recPos[r].z - ray.p.z);
        w.hit[s.nh] = r;
        w.fatordist[s.nh] = f;
        w.distRec[s.nh] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ++s.nh;
    }
}

// The clear-miss test of StepRay for two rays at once (lane l: ray l), receiver by receiver,
// each lane's arithmetic that of StepRay's: the receivers each ray keeps go to Reception in
// receiver order. For the two-ray loop, after both rays' first halves (Scan false).
__attribute__((always_inline)) inline void ScanReceiversPaired(const SourceJob& job, Scratch& wa, RayState& a,
                                                               Scratch& wb, RayState& b)
{
    const unsigned nrec = static_cast<unsigned>(job.recPos.size());
    const double* const cx = job.recCols.data();
    const double* const cy = cx + job.recStride;
    const double* const cz = cy + job.recStride;
    const double* const reach2 = cz + job.recStride;
    const Raio_st& ra = wa.ray;
    const Raio_st& rb = wb.ray;
    const __m128d px = _mm_set_pd(rb.p.x, ra.p.x), py = _mm_set_pd(rb.p.y, ra.p.y), pz = _mm_set_pd(rb.p.z, ra.p.z);
    const __m128d vx = _mm_set_pd(rb.v.x, ra.v.x), vy = _mm_set_pd(rb.v.y, ra.v.y), vz = _mm_set_pd(rb.v.z, ra.v.z);
    const __m128d ux = _mm_set_pd(b.vn.x, a.vn.x), uy = _mm_set_pd(b.vn.y, a.vn.y), uz = _mm_set_pd(b.vn.z, a.vn.z);
    const __m128d slack = _mm_set1_pd(1e-12), zero = _mm_setzero_pd();
    for (unsigned r = 0; r < nrec; ++r) {
        const __m128d tx = _mm_sub_pd(_mm_load1_pd(cx + r), px), ty = _mm_sub_pd(_mm_load1_pd(cy + r), py),
                      tz = _mm_sub_pd(_mm_load1_pd(cz + r), pz);
        const __m128d dv = _mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, vx), _mm_mul_pd(ty, vy)), _mm_mul_pd(tz, vz));
        const __m128d along = _mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, ux), _mm_mul_pd(ty, uy)), _mm_mul_pd(tz, uz));
        const __m128d cc = _mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, tx), _mm_mul_pd(ty, ty)), _mm_mul_pd(tz, tz));
        const __m128d perp2 = _mm_sub_pd(cc, _mm_mul_pd(along, along));
        const __m128d ok = _mm_and_pd(_mm_cmpgt_pd(dv, zero),
                                      _mm_cmple_pd(perp2, _mm_add_pd(_mm_load1_pd(reach2 + r), _mm_mul_pd(slack, cc))));
        const int m = _mm_movemask_pd(ok);
        if (m & 1) ConsiderReceiver(job, wa, a, r);
        if (m & 2) ConsiderReceiver(job, wb, b, r);
    }
}

template <bool Wide, StepPart Part = StepPart::Whole, bool Scan = true>
__attribute__((always_inline)) inline void StepRay(const SourceJob& job, Scratch& w, uint32_t* planeCount, RayState& s,
                                                   Chunk& out)
{
    const TRayScene& scene = *job.scene;
    const unsigned nrec = static_cast<unsigned>(job.recPos.size());
    RayOutcome& res = s.res;
    Raio_st& ray = w.ray;
    const unsigned i = s.i;
    int& k = s.k;
    float& acum = s.acum;
    int& last = s.last;
    bool& stop = s.stop;
    const double minEnergy = s.minEnergy;
    uint32_t* const hit = w.hit.data();
    double* const distRec = w.distRec.data();
    double* const fatordist = w.fatordist.data();
    // A whole step keeps these in locals (the search, when not inlined, then writes no memory
    // the rest reads); the halves pass them on in the state.
    ValueOrRef<Part == StepPart::Whole, unsigned> nh = s.nh;
    ValueOrRef<Part == StepPart::Whole, TPoint3D> X = s.X;
    ValueOrRef<Part == StepPart::Whole, double> planeDist = s.planeDist;
    ValueOrRef<Part == StepPart::Whole, int> P = s.P;
    if constexpr (Part != StepPart::AfterSearch) {
        const TVector vn = UnitLike(ray.v);
        const TPoint3D P1(ray.p.x + vn.x, ray.p.y + vn.y, ray.p.z + vn.z);
        s.vn = vn;
        s.P1 = P1;
        nh = 0;
        // A receiver the clear-miss test keeps: Reception decides, as for every receiver.
        auto consider = [&](unsigned r) {
            const double f = Reception(ray.p, ray.v, vn, P1, job.recPos[r], job.recRadius[r]);
            if (f >= 0) {
                const TPoint3D d(job.recPos[r].x - ray.p.x, job.recPos[r].y - ray.p.y, job.recPos[r].z - ray.p.z);
                hit[nh] = r;
                fatordist[nh] = f;
                distRec[nh] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                ++nh;
            }
        };
        // Receivers behind the ray or clearly beside its line are skipped (Reception decides
        // them the same way and then constructs the rest).
        if constexpr (Scan) {
            const double* const cx = job.recCols.data();
            const double* const cy = cx + job.recStride;
            const double* const cz = cy + job.recStride;
            const double* const reach2 = cz + job.recStride;
            const __m128d px = _mm_set1_pd(ray.p.x), py = _mm_set1_pd(ray.p.y), pz = _mm_set1_pd(ray.p.z);
            const __m128d vx = _mm_set1_pd(ray.v.x), vy = _mm_set1_pd(ray.v.y), vz = _mm_set1_pd(ray.v.z);
            const __m128d ux = _mm_set1_pd(vn.x), uy = _mm_set1_pd(vn.y), uz = _mm_set1_pd(vn.z);
            const __m128d slack = _mm_set1_pd(1e-12), zero = _mm_setzero_pd();
            for (unsigned r = 0; r < nrec; r += 2) {
                const __m128d tx = _mm_sub_pd(_mm_loadu_pd(cx + r), px), ty = _mm_sub_pd(_mm_loadu_pd(cy + r), py),
                              tz = _mm_sub_pd(_mm_loadu_pd(cz + r), pz);
                const __m128d dv = _mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, vx), _mm_mul_pd(ty, vy)), _mm_mul_pd(tz, vz));
                const __m128d along =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, ux), _mm_mul_pd(ty, uy)), _mm_mul_pd(tz, uz));
                const __m128d cc = _mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, tx), _mm_mul_pd(ty, ty)), _mm_mul_pd(tz, tz));
                const __m128d perp2 = _mm_sub_pd(cc, _mm_mul_pd(along, along));
                const __m128d ok =
                    _mm_and_pd(_mm_cmpgt_pd(dv, zero),
                               _mm_cmple_pd(perp2, _mm_add_pd(_mm_loadu_pd(reach2 + r), _mm_mul_pd(slack, cc))));
                const int m = _mm_movemask_pd(ok);
                if (m & 1) consider(r);
                if ((m & 2) && r + 1 < nrec) consider(r + 1);
            }
        }

        planeDist = 0.0;
        if constexpr (Part == StepPart::Whole) {
            if constexpr (Wide)
                P = scene.NearestWide(ray.p, ray.v, vn, P1, last, X, planeDist);
            else
                P = scene.Nearest(ray.p, ray.v, vn, P1, last, X, planeDist, w.stack);
        }
    }
    if constexpr (Part != StepPart::BeforeSearch) {
        double energy = 0.0;
        // Specular arrivals: receivers nearer than the plane the ray meets.
        for (unsigned h = 0; h < nh; ++h) {
            if (P >= 0 && distRec[h] > planeDist) continue;
            const double idx = std::round((distRec[h] + ray.dist) * job.VS);
            if (!(idx < static_cast<double>(job.maxLength))) continue;
            Arrival a{};
            a.receiver = hit[h];
            a.index = static_cast<uint32_t>(idx);
            a.dir = Degrees(TVector(-ray.v.x, -ray.v.y, -ray.v.z));
            a.order = static_cast<uint32_t>(k);
            a.fatordist = static_cast<float>(fatordist[h]);
            a.attenuation = 1.0f;
            a.acum = acum;
            a.diffuse = false;
            PushSpecularArrival(out, w, job, ray.e, a);
        }

        if (P >= 0) {
            const TRayScene::Plane& pl = scene.plane(static_cast<unsigned>(P));
            if (job.hitFiles && pl.layer >= 0 && static_cast<unsigned>(pl.layer) < job.numLayers) ++w.Hits[pl.layer];
            // |X - p| as the search measured it; without diffuse processing nothing reads the
            // scattered energy.
            if (job.diffuse)
                energy = ReflectRayAt(ray, X, planeDist, pl.normal, pl.abs, pl.dif, pl.keep, job.numBands,
                                      static_cast<float>(job.numBands), true, w.scatt);
            else
                energy = ReflectRayAt(ray, X, planeDist, pl.normal, pl.abs, pl.dif, pl.keep, job.numBands, 1.0f, false,
                                      w.scatt);
            acum = static_cast<float>(acum * 1.0);
            ++planeCount[Scratch::kCountPad + static_cast<unsigned>(P)];
            if (job.diffuse) {
                Scatter e{};
                e.X = X;
                e.specularDir = ray.v / Module(ray.v);
                e.leaving = ray.v * pl.normal;
                e.dist = ray.dist;
                e.acum = acum;
                e.P = P;
                e.order = static_cast<uint32_t>(k + 1);
                if (job.sides) e.sides = scene.SidesOf(X);
                if (!job.scatterApart) {
                    Arrival a;
                    for (unsigned r = 0; r < nrec; ++r)
                        if (ScatteredArrival(job, pl.normal, e, r, w.stack, a)) PushArrival(out, w, job, w.scatt, a);
                } else {
                    ListReflection(out, w, job, pl.normal, e);
                }
            }
            ++k;
            last = P;
        }

        if (job.maxReflections >= 0 && k > job.maxReflections) stop = true;
        if (job.artificialTail && i % 10 == 0) stop = false;
        if (ray.dist > job.maxDistance) stop = true;
        // Without a reflection the ray is lost and stops anyway.
        if (P >= 0 && energy < minEnergy) stop = true;
        if (P < 0) {
            stop = true;
            res.lost = true;
            res.lostP = ray.p;
            res.lostV = ray.v;
            res.lostReflections = ray.reflections;
        }
        if (stop && ray.dist > 0 && k != 0) {
            res.reflected = true;
            res.dist = ray.dist;
            res.reflections = static_cast<unsigned>(k);
        }
    }
}

__attribute__((always_inline)) inline void EndRay(RayState& s, const Chunk& out)
{
    s.res.numArrivals = static_cast<uint32_t>(out.arrivals.size()) - s.res.firstArrival;
    s.res.numScatters = static_cast<uint32_t>(out.scatters.size()) - s.res.firstScatter;
}

void TraceRay(const SourceJob& job, Scratch& w, unsigned i, Chunk& out)
{
    RayState s;
    BeginRay(job, w, i, out, s);
    while (!s.stop) StepRay<false>(job, w, w.planeCount.data(), s, out);
    EndRay(s, out);
    out.rays.push_back(s.res);
}

// The rays of a room of at most eight planes, the whole loop compiled for 256-bit registers
// (no fused operations: every value rounds as in TraceRay).
__attribute__((target("avx"), flatten)) void TraceRaysWide(const SourceJob& job, Scratch& w, uint32_t first,
                                                           uint32_t count, Chunk& out)
{
    // Two rays at a time, their steps alternating: the chains of one reflection after another
    // of two independent rays overlap. The oldest unfinished ray writes into `out`, a later one
    // into its own buffer, appended when every earlier ray is done: `out` gets the rays in order.
    Scratch* const ws[2] = {&w, w.partner.get()};
    uint32_t* const counts = w.planeCount.data();
    RayState st[2];
    Chunk* sink[2] = {&out, &out};
    bool busy[2] = {false, false};
    bool finished[kChunkRays] = {}, buffered[kChunkRays] = {};
    RayOutcome done[kChunkRays];
    const uint32_t end = first + count;
    uint32_t next = first, flushed = first;  // the rays before `flushed` are in `out`
    auto append = [&](Chunk& buf, RayOutcome& res) {
        const uint32_t a0 = static_cast<uint32_t>(out.arrivals.size());
        const uint32_t e0 = static_cast<uint32_t>(out.energies.size()), h0 = static_cast<uint32_t>(out.hits.size());
        const uint32_t s0 = static_cast<uint32_t>(out.scatters.size());
        for (Arrival a : buf.arrivals) {
            a.energy += e0;
            a.hits += h0;
            out.arrivals.push_back(a);
        }
        for (Scatter e : buf.scatters) {
            e.arrivals += a0;
            e.energy += e0;
            e.hits += h0;
            out.scatters.push_back(e);
        }
        out.energies.append(buf.energies.begin(), buf.energies.size());
        out.hits.insert(out.hits.end(), buf.hits.begin(), buf.hits.end());
        res.firstArrival += a0;
        res.firstScatter += s0;
        buf.arrivals.clear();
        buf.energies.clear();
        buf.hits.clear();
        buf.scatters.clear();
    };
    auto start = [&](unsigned l) {
        busy[l] = false;
        if (next >= end) return;
        const uint32_t i = next++;
        Chunk& buf = w.rayOut[i - first];
        buf.arrivals.clear();
        buf.energies.clear();
        buf.hits.clear();
        buf.scatters.clear();
        sink[l] = i == flushed ? &out : &buf;
        BeginRay(job, *ws[l], i, *sink[l], st[l]);
        busy[l] = true;
    };
    auto advance = [&] {
        while (flushed < end) {
            const unsigned r = flushed - first;
            if (!finished[r]) {
                for (unsigned l = 0; l < 2; ++l)
                    if (busy[l] && st[l].i == flushed && sink[l] != &out) {
                        append(*sink[l], st[l].res);
                        sink[l] = &out;
                    }
                return;
            }
            if (buffered[r]) append(w.rayOut[r], done[r]);
            out.rays.push_back(done[r]);
            ++flushed;
        }
    };
    auto finish = [&](unsigned l) {
        EndRay(st[l], *sink[l]);
        const unsigned r = st[l].i - first;
        done[r] = st[l].res;
        finished[r] = true;
        buffered[r] = sink[l] != &out;
        busy[l] = false;
        advance();
        start(l);
    };
    start(0);
    start(1);
    for (;;) {
        for (unsigned l = 0; l < 2; ++l)
            while (busy[l] && st[l].stop) finish(l);
        if (busy[0] && busy[1]) {
            // Both rays' states in locals of their own while the two go on.
            RayState a = st[0], b = st[1];
            Scratch& wa = *ws[0];
            Scratch& wb = *ws[1];
            Chunk& oa = *sink[0];
            Chunk& ob = *sink[1];
            do {
                StepRay<true, StepPart::BeforeSearch, false>(job, wa, counts, a, oa);
                StepRay<true, StepPart::BeforeSearch, false>(job, wb, counts, b, ob);
                ScanReceiversPaired(job, wa, a, wb, b);
                job.scene->NearestWide2({wa.ray.p, wa.ray.v, a.vn, a.P1, a.last},
                                        {wb.ray.p, wb.ray.v, b.vn, b.P1, b.last}, a.P, a.X, a.planeDist, b.P, b.X,
                                        b.planeDist);
                StepRay<true, StepPart::AfterSearch>(job, wa, counts, a, oa);
                StepRay<true, StepPart::AfterSearch>(job, wb, counts, b, ob);
            } while (!a.stop && !b.stop);
            st[0] = a;
            st[1] = b;
        } else if (busy[0]) {
            StepRay<true>(job, *ws[0], counts, st[0], *sink[0]);
        } else if (busy[1]) {
            StepRay<true>(job, *ws[1], counts, st[1], *sink[1]);
        } else {
            break;
        }
    }
}

// The scattered arrivals' lobe weights from the cosines ScatteredArrival left, the chunk's all
// at once (before its lines are written).
void WeighLobes(Chunk& c, std::vector<float>& cosines, KernelTier kernels)
{
    cosines.clear();
    for (const Arrival& a : c.arrivals)
        if (a.diffuse) cosines.push_back(a.attenuation);
    if (cosines.empty()) return;
    LobeWeights(cosines.data(), cosines.size(), kernels);
    std::size_t k = 0;
    for (Arrival& a : c.arrivals)
        if (a.diffuse) a.attenuation = cosines[k++];
}

// The file lines of a traced chunk's arrivals: the commit appends them as they are.
void WriteLines(const SourceJob& job, Scratch& w, Chunk& c)
{
    c.text.clear();
    c.early.clear();
    c.lines.clear();
    c.amplitudes.clear();
    const int numLayers = static_cast<int>(job.numLayers);
    for (uint32_t j = 0; j < c.count; ++j) {
        const RayOutcome& ray = c.rays[j];
        for (uint32_t n = ray.firstArrival; n < ray.firstArrival + ray.numArrivals; ++n) {
            const Arrival& a = c.arrivals[n];
            ArrivalLines l{};
            l.at = static_cast<uint32_t>(c.text.size());
            l.rayEnd = l.hitEnd = l.at;
            if (job.pairs[a.receiver]) {
                const Route route = RouteOf(job, a);
                l.route = route;
                MakeRecord(c, a, c.first + j, ray, w.record);
                if (route.record == Route::kLateFile) w.record.AppendLine(c.text);
                if (route.record == Route::kEarlyFile) {
                    // The record from the values written; the line read back only where they
                    // do not decide it.
                    l.record = static_cast<uint32_t>(c.early.size());
                    c.early.resize(c.early.size() + EarlyArrivalStore::Words(job.numBands));
                    if (!EarlyArrivalStore::AppendLine(w.record, job.numBands, c.text, &c.early[l.record]) &&
                        !EarlyArrivalStore::FromLine(std::string_view(c.text).substr(l.at), job.numBands,
                                                     &c.early[l.record])) {
                        c.early.resize(l.record);
                        l.record = ArrivalLines::kNone;
                    }
                }
                l.rayEnd = static_cast<uint32_t>(c.text.size());
                const unsigned* hits = job.hitFiles ? &c.hits[a.hits] : nullptr;
                if (route.hit >= 0) AppendHitLine(c.text, w.record, hits, numLayers, 1, a.acum);
                l.hitEnd = static_cast<uint32_t>(c.text.size());
                if (route.diffuseHit) AppendHitLine(c.text, w.record, hits, numLayers, 1, a.acum);
                if (route.record == Route::kInsert && job.lateApart[a.receiver]) {
                    const SourceJob::LateShape& shape = job.lateShape[a.receiver];
                    // Every channel's bands.
                    l.amplitudes = static_cast<uint32_t>(c.amplitudes.grow(std::size_t{shape.channels} * shape.bands));
                    float* out = c.amplitudes.data() + l.amplitudes;
                    if (shape.uniform)
                        TResult::UniformLateAmplitudes(w.record, shape.channels, shape.bands, out);
                    else
                        job.pairs[a.receiver]->LateAmplitudes(w.record, out, w.srcMag, w.recMag);
                }
            }
            l.end = static_cast<uint32_t>(c.text.size());
            c.lines.push_back(l);
        }
    }
}

void TraceChunk(const SourceJob& job, Scratch& w, Chunk& out, uint32_t first, uint32_t count)
{
    out.first = first;
    out.count = count;
    out.rays.clear();
    out.arrivals.clear();
    out.energies.clear();
    out.hits.clear();
    out.scatters.clear();
    std::fill(w.planeCount.begin(), w.planeCount.end(), 0u);
    if (TracePaired(job))
        TraceRaysWide(job, w, first, count, out);
    else
        for (uint32_t i = first; i < first + count; ++i) TraceRay(job, w, i, out);
    out.planeReflections.assign(w.planeCount.begin() + Scratch::kCountPad, w.planeCount.end() - Scratch::kCountPad);
    WeighLobes(out, w.lobes, job.kernels);
    WriteLines(job, w, out);
}

void PrepareChunk(Chunk& c, const SourceJob& job)
{
    c.rays.reserve(kChunkRays);
    c.arrivals.reserve(256);
    c.energies.reserve(256 * static_cast<std::size_t>(job.numBands));
    if (job.hitFiles) c.hits.reserve(256 * static_cast<std::size_t>(job.numLayers));
    c.planeReflections.reserve(job.scene->NumPlanes());
    c.lines.reserve(256);
    c.text.reserve(256 * 128);
    c.early.reserve(256 * std::size_t{EarlyArrivalStore::Words(job.numBands)});
    c.amplitudes.reserve(256 * static_cast<std::size_t>(job.numBands));
    if (job.scatterApart) c.scatters.reserve(256);
}

}  // namespace

ChunkTracer::ChunkTracer(const SourceJob& job, bool apart) : job_(job), scratch_(std::make_unique<Scratch>(job))
{
    if (apart) {
        own_ = std::make_unique<Chunk>();
        PrepareChunk(*own_, job);
    }
}

ChunkTracer::~ChunkTracer() = default;

void ChunkTracer::Trace(Chunk& out, uint32_t first, uint32_t count)
{
    if (!own_) {
        TraceChunk(job_, *scratch_, out, first, count);
        return;
    }
    const Chunk& c = *own_;
    TraceChunk(job_, *scratch_, *own_, first, count);
    // The slot's buffers grow as the own ones do, by doubling (emptied first: what they held
    // is not copied along).
    auto copy = [](auto& to, const auto& from) {
        if (to.capacity() < from.size()) {
            to.clear();
            to.reserve(std::max(from.size(), 2 * to.capacity()));
        }
        to.assign(from.begin(), from.end());
    };
    out.first = c.first;
    out.count = c.count;
    copy(out.rays, c.rays);
    copy(out.arrivals, c.arrivals);
    copy(out.hits, c.hits);
    copy(out.planeReflections, c.planeReflections);
    copy(out.text, c.text);
    copy(out.early, c.early);
    copy(out.lines, c.lines);
    copy(out.scatters, c.scatters);
    out.energies.clear();
    out.energies.append(c.energies.begin(), c.energies.size());
    out.amplitudes.clear();
    out.amplitudes.append(c.amplitudes.begin(), c.amplitudes.size());
}

ScatterExpander::ScatterExpander(const SourceJob& job)
    : job_(job), scratch_(std::make_unique<Scratch>(job, false)), slot_(job.recPos.size(), ArrivalLines::kNone)
{
    PrepareChunk(out_, job);
}

ScatterExpander::~ScatterExpander() = default;

const Chunk& ScatterExpander::ExpandPair(const Chunk& c, uint32_t rays, uint32_t r)
{
    Chunk& x = out_;
    x.first = c.first;
    x.count = rays;
    x.rays.assign(c.rays.begin(), c.rays.begin() + rays);
    x.arrivals.clear();
    x.energies.clear();
    x.hits.clear();
    from_.clear();
    const TResult& pair = *job_.pairs[r];
    Arrival a;
    for (RayOutcome& ray : x.rays) {
        const uint32_t e0 = ray.firstScatter, e1 = ray.firstScatter + ray.numScatters;
        ray.firstArrival = static_cast<uint32_t>(x.arrivals.size());
        ray.firstScatter = ray.numScatters = 0;
        for (uint32_t e = e0; e < e1; ++e) {
            const Scatter& s = c.scatters[e];
            if (!MadeWhereApplied(job_, r, s.order)) continue;
            const TVector& normal = job_.scene->plane(static_cast<unsigned>(s.P)).normal;
            if (!ScatteredArrival(job_, normal, s, r, scratch_->stack, a)) continue;
            // It takes the reflection's energies and counters.
            a.energy = static_cast<uint32_t>(x.energies.size());
            x.energies.append(&c.energies[s.energy], job_.numBands);
            if (job_.hitFiles) {
                a.hits = static_cast<uint32_t>(x.hits.size());
                x.hits.insert(x.hits.end(), c.hits.begin() + s.hits, c.hits.begin() + s.hits + job_.numLayers);
            }
            x.arrivals.push_back(a);
            from_.push_back(e);
        }
        ray.numArrivals = static_cast<uint32_t>(x.arrivals.size()) - ray.firstArrival;
    }
    // The arrivals' sums are asked for all at once, and have come when they are added to. Each
    // is a miss, often of the page's address too: asked for one by one between the arrivals'
    // own work, those waits followed one another.
    for (const Arrival& made : x.arrivals) pair.PrefetchLate(made.index);
    WeighLobes(x, scratch_->lobes, job_.kernels);
    WriteLines(job_, *scratch_, x);
    return x;
}

void ScatterExpander::ListArrivals(std::size_t w, const Chunk& c, uint32_t to, std::span<const uint32_t> receivers)
{
    if (listings_.size() <= w) listings_.resize(w + 1);
    std::vector<uint32_t>& at = listings_[w].at;
    std::vector<uint32_t>& listed = listings_[w].listed;
    for (std::size_t k = 0; k < receivers.size(); ++k) slot_[receivers[k]] = static_cast<uint32_t>(k);
    at.assign(receivers.size() + 1, 0);
    for (uint32_t n = 0; n < to; ++n)
        if (const uint32_t k = slot_[c.arrivals[n].receiver]; k != ArrivalLines::kNone) ++at[k + 1];
    for (std::size_t k = 0; k < receivers.size(); ++k) at[k + 1] += at[k];
    next_.assign(at.begin(), at.end() - 1);
    listed.resize(at.back());
    for (uint32_t n = 0; n < to; ++n)
        if (const uint32_t k = slot_[c.arrivals[n].receiver]; k != ArrivalLines::kNone) listed[next_[k]++] = n;
    for (const uint32_t r : receivers) slot_[r] = ArrivalLines::kNone;
}

}  // namespace tracer

unsigned TRoom::TracerThreadCount() const
{
    if (run.TracerThreads) return run.TracerThreads;
    return UsableCores();
}

double TRoom::RayTracingReception(const Raio_st& y, int /*S*/, int R)
{
    using namespace tracer;
    TVector vn = y.v;
    vn.Normalize();
    const TReceiver& rec = *receiver[static_cast<std::size_t>(R)];
    return Reception(y.p, y.v, vn, y.p + VectorToPoint(vn), rec.Position, rec.Radius);
}

int TRoom::CheckVisibility(TPoint3D p, TPoint3D recpos)
{
    return CheckVisibility(p, recpos, -1);
}

int TRoom::CheckVisibility(TPoint3D p, TPoint3D recpos, int skipPlane)
{
    TRayScene scene;
    scene.Build(*this, false);
    TRaySceneStack stack;
    return scene.Visible(p, recpos, skipPlane, stack);
}

void TRoom::PrepareRun()
{
    if (!ResultsCreated || NumReceivers == 0 || NumSources == 0) return;  // TraceRays refuses it
    if (ArtificialTailFlag && MaxRayTracReflections == -1) {
        MaxRayTracReflections = kTailReflectionLimit;
        TailLimitNotice = true;
    }
    // The list drawn by the views belongs to the previous run.
    DeleteLostRays();
    NumLostRays = 0;
    RaysBySource.clear();
    for (unsigned s = 0; s < NumSources; ++s) source[s]->NumberOfRays = RayGridCount(source[s]->NumberOfRays);
}

void TRoom::Simulate()
{
    PrepareRun();
    TraceRays();
}

void TRoom::TraceRays()
{
    using namespace tracer;
    const float VS = FSample / VSound;
    const float MaxDistance = static_cast<float>(MaxLength) / FSample * VSound;
    const float MFP_estimate = MeanFreePath;
    if (!OpenRun(*this, "NEW SIMULATION", true)) return;
    if (TailLimitNotice) {
        TailLimitNotice = false;
        const char* line = "========================================================\n";
        std::printf("%s", line);
        std::printf("ATENTION: ARTIFICIAL_TAIL flag in ON and MAX_RAYTRAC_REF is -1\n");
        std::printf("There is no need to proceed with long propagation time since tail is artificial.\n");
        std::printf("Setting MAX_RAYTRAC_REF = %d.\n", MaxRayTracReflections);
        std::printf("%s", line);
    }
    ShowCriticalDistance(*this);
    if (DiffuseProcessing)
        std::printf("Starting Ray-tracing (Specular + Diffusion):\n");
    else
        std::printf("Starting Ray-tracing (Only Specular):\n");

    SourceJob job;
    TRoomTraceCommit commit(*this, job);
    commit.MFP_estimate = MFP_estimate;
    CheckedFile lostOut;  // its failures are reported, or kept by the result set
    if (SaveLostRays) {
        LostFileName = ResultFile("LostRays.txt");
        commit.lostFile = lostOut.Open(LostFileName, "wt") ? lostOut.Stream() : nullptr;
    }
    IsRunning.store(true);

    TRayScene scene;
    scene.AllowWideSearch(run.TracerWideSearch);
    scene.Build(*this, run.TracerAcceleration);
    job.scene = &scene;
    job.pairedRays = run.TracerPairedRays;
    job.kernels = run.Kernels;
    job.numBands = std::min(NumBands, MAX_NUMBANDS);
    job.VS = VS;
    job.maxDistance = MaxDistance;
    job.maxLength = MaxLength;
    job.decay = std::pow(10.0, static_cast<double>(StopDecay) / 10.0);
    job.maxReflections = MaxRayTracReflections;
    job.artificialTail = ArtificialTailFlag;
    job.diffuse = DiffuseProcessing != 0;
    job.hitFiles = HitFilesFlag != 0;
    job.saveLateRays = SaveLateRaysFlag != 0;
    job.saveDiffuseRays = SaveDiffuseRaysFlag != 0;
    job.recordBands = NumBands;
    job.numLayers = NumPlaneLayers;
    for (unsigned r = 0; r < NumReceivers; ++r) {
        job.recPos.push_back(receiver[r]->Position);
        job.recRadius.push_back(receiver[r]->Radius);
        job.recReach2.push_back(ReachSquared(receiver[r]->Radius));
    }
    job.recStride = (NumReceivers + 1) & ~1u;
    job.recCols.assign(4 * static_cast<std::size_t>(job.recStride), 0.0);
    for (unsigned r = 0; r < NumReceivers; ++r) {
        job.recCols[r] = job.recPos[r].x;
        job.recCols[job.recStride + r] = job.recPos[r].y;
        job.recCols[2 * job.recStride + r] = job.recPos[r].z;
        job.recCols[3 * job.recStride + r] = job.recReach2[r];
    }

    const unsigned threads = TracerThreadCount();
    // A ray's scattered energy reaches every receiver at every reflection. With many receivers
    // (a few for each thread that may apply pairs) listing those arrivals for the threads that
    // apply them costs more than making them there: the reflections are listed instead.
    const unsigned appliers = threads <= 1 ? 1u : std::min(threads, 9u);
    const double reflections =
        DiffuseProcessing ? 1.0 + ReflectionsInResponse(MaxDistance, std::max(MeanFreePath, 0.1f)) : 0.0;
    using ScatterApart = TSimulationRun::ScatterApart;
    // Only where the late arrivals are weighed into the responses (no file lines to write).
    job.scatterApart = DiffuseProcessing && !SaveLateRaysFlag && !(HitFilesFlag && SaveDiffuseRaysFlag) &&
                       run.TracerScatterApart != ScatterApart::kNever &&
                       (run.TracerScatterApart == ScatterApart::kAlways || NumReceivers >= 4 * appliers);
    // A reflection's sides cost a product per plane; each receiver's test they spare costs a
    // few more.
    job.sides = DiffuseProcessing && (job.scatterApart || scene.NumPlanes() <= 8);
    job.recSides.assign(NumReceivers, TRayScene::Sides{});
    if (job.sides)
        for (unsigned r = 0; r < NumReceivers; ++r) job.recSides[r] = scene.SidesOf(job.recPos[r]);
    // Chunks in flight: a worker the system holds back for a while stalls the commit only after
    // the others have filled every slot. With many receivers the chunks take fewer rays, and fewer
    // chunks are in flight, so that what they hold stays within kChunkBytes. Where reflections are
    // listed, a ray's scattered arrivals up to the highest cluster order are listed too.
    double listedOrders = 0.0;
    for (const auto& row : spcresult)
        for (const auto& pair : row)
            if (pair) listedOrders = std::max(listedOrders, static_cast<double>(pair->ClusterOrder));
    const double arrivalsPerRay = job.scatterApart
                                      ? NumReceivers * (2.0 + std::min(listedOrders, reflections)) + reflections
                                  : DiffuseProcessing ? static_cast<double>(NumReceivers) * reflections
                                                      : 2.0 * NumReceivers;
    const double raysHeld = std::max(1.0, kChunkBytes / (kArrivalBytes * std::max(arrivalsPerRay, 1.0)));
    // Where reflections are listed, a chunk's rays are mostly work for the threads applying pairs,
    // each pass over a chunk costing them some for every pair: fewer, larger chunks in flight.
    const double chunksPerThread = job.scatterApart ? 4.0 : 16.0;
    const double mostRays = run.TracerChunkRays ? std::min(run.TracerChunkRays, kChunkRays) : kChunkRays;
    job.chunkRays = static_cast<unsigned>(std::clamp(raysHeld / (chunksPerThread * threads), 1.0, mostRays));
    // A chunk of a few megabytes is traced in the thread's own buffers (see ChunkTracer), one
    // chunk more per thread within the same budget.
    job.traceApart = threads > 1 && job.chunkRays * arrivalsPerRay * kArrivalBytes <= kApartChunkBytes;
    const double ownChunks = job.traceApart ? threads : 0.0;
    const unsigned inFlight =
        static_cast<unsigned>(std::clamp(raysHeld / job.chunkRays - ownChunks, 2.0 * threads, 16.0 * threads));
    // Where reflections are listed, a pass of the threads applying pairs over small chunks
    // takes up to kChunkRays rays at once (see ApplyPairs; RunChunks bounds it by the slots).
    job.applyChunks = job.scatterApart ? kChunkRays / job.chunkRays : 1u;
    std::vector<Chunk> slots(threads <= 1 ? 1 : inFlight);
    for (Chunk& c : slots) PrepareChunk(c, job);

    for (unsigned s = 0; s < NumSources && !commit.stopped; ++s) {
        TSource& src = *source[s];
        commit.totalDistance = 0.0f;
        commit.totalReflections = 0;
        NumRays = src.NumberOfRays;  // a grid count since PrepareRun
        std::printf("NumRays = %d\n", NumRays + NumReceivers);

        const std::vector<TVector> toRec = ReceiverAims(s);
        const auto numExtra = static_cast<unsigned>(toRec.size());
        job.s = s;
        job.origin = src.Position;
        job.pairs.assign(NumReceivers, nullptr);
        job.clusterOrder.assign(NumReceivers, 0);
        job.lateApart.assign(NumReceivers, 0);
        job.lateDirectionFree.assign(NumReceivers, 0);
        job.lateShape.assign(NumReceivers, SourceJob::LateShape{});
        for (unsigned r = 0; r < NumReceivers; ++r) {
            const TResult* pair = r < spcresult.size() && s < spcresult[r].size() ? spcresult[r][s].get() : nullptr;
            job.pairs[r] = pair;
            if (pair) {
                job.clusterOrder[r] = pair->ClusterOrder;
                job.lateApart[r] = pair->LateAmplitudesApart();
                job.lateShape[r] = {pair->NumChannels, pair->NumBands, pair->LateMagnitudesUniform()};
            }
        }
        for (unsigned r = 0; r < NumReceivers; ++r)
            if (job.pairs[r]) {
                // Where a late scattered arrival goes only into the response (no file line).
                Arrival late{};
                late.receiver = r;
                late.order = job.clusterOrder[r] + 1;
                late.diffuse = true;
                const Route route = RouteOf(job, late);
                job.lateDirectionFree[r] = route.record == Route::kInsert && route.hit < 0 && !route.diffuseHit &&
                                           job.pairs[r]->LateDirectionFree();
            }
        // Scattered arrivals of higher orders are all made where applied.
        job.scatterListedUpTo = 0;
        for (unsigned r = 0; r < NumReceivers; ++r)
            if (job.pairs[r])
                job.scatterListedUpTo =
                    std::max(job.scatterListedUpTo, job.lateApart[r] ? job.clusterOrder[r] : 0xFFFFFFFFu);
        job.numExtra = numExtra;
        job.extraSph.clear();
        job.dirs.assign(toRec.begin(), toRec.begin() + numExtra);
        for (unsigned e = 0; e < numExtra; ++e) job.extraSph.push_back(cart2sph(toRec[e]));
        job.dirs.resize(numExtra + RayDirectionCount(NumRays));
        CreateRaysDirections(NumRays, job.dirs.data() + numExtra);
        job.dirs.resize(numExtra + NumRays);

        float gain[MAX_NUMBANDS + 1];
        const TSourceLayer* layer = src.LayerID >= 0 && static_cast<unsigned>(src.LayerID) < sourceLayer.size()
                                        ? sourceLayer[static_cast<std::size_t>(src.LayerID)].get()
                                        : nullptr;
        for (unsigned b = 0; b < job.numBands; ++b)
            gain[b] = layer && b < layer->spectrum.size() ? layer->spectrum[b] : 1.0f;
        const unsigned total = NumRays + numExtra;
        for (unsigned b = 0; b < job.numBands; ++b)
            job.spectrum[b] = src.GetPower() * gain[b] / static_cast<float>(total);

        commit.progressStep = std::max(1u, (NumRays + NumReceivers + 1) / 10);
        // The source's pairs take their late sums in IR's own order when its rays are done,
        // however the tracing ends but by a stop: a stopped run's results are dropped, and any
        // reader settles a pair first.
        // Pair by pair on the tracing's threads: with hundreds of pairs, one thread took seconds.
        struct Settle {
            TRoom& room;
            const TRoomTraceCommit& commit;
            unsigned s;
            unsigned threads;
            ~Settle()
            {
                if (commit.stopped) return;
                const std::size_t n = std::min<std::size_t>(room.NumReceivers, room.spcresult.size());
                auto settle = [this](std::size_t r) {
                    if (s >= room.spcresult[r].size() || !room.spcresult[r][s]) return;
                    try {
                        room.spcresult[r][s]->SettleLate();
                    } catch (const std::bad_alloc&) {
                        // Out of memory: the pair stays side by side, and its next reader settles it.
                    }
                };
                try {
                    ParallelFor(n, threads, settle);
                } catch (...) {
                    // A pair not settled here is settled by its next reader.
                }
            }
        } settle{*this, commit, s, threads};
        // The late sums of the pairs weighed apart in one arena; where the system refuses it,
        // each pair takes a block of its own.
        std::size_t lateBytes = 0;
        for (unsigned r = 0; r < NumReceivers; ++r)
            if (job.pairs[r] && job.lateApart[r]) lateBytes += LateSumArena::SliceBytes(job.pairs[r]->LateSumFloats());
        try {
            const auto arena = std::make_shared<LateSumArena>(lateBytes);
            for (unsigned r = 0; r < NumReceivers; ++r)
                if (job.pairs[r] && job.lateApart[r]) spcresult[r][s]->KeepLateSumsIn(arena);
            // The band vectors the pairs gave back go to the system now: the heap keeps what it
            // does not hold at its top, and the arena would come on top of them.
            ::malloc_trim(0);
        } catch (const std::bad_alloc&) {
        }
        const unsigned lostBefore = commit.lostCount;
        RunChunks(job, total, threads, slots, commit);
        if (!commit.stopped) RaysBySource.push_back({total, commit.lostCount - lostBefore});
        std::printf("\r%1.2f %% - SOURCE %.2d/%.2d - RAY = %d - LOST = %d - MFP = %1.2f (Estim=%1.2f) - N = %d     \n",
                    100.0, static_cast<int>(s + 1), static_cast<int>(NumSources),
                    static_cast<int>(NumRays + NumReceivers), static_cast<int>(commit.lostCount), MeanFreePath,
                    MFP_estimate, ReflectionsInResponse(MaxDistance, MeanFreePath));
    }

    commit.FlushLost();
    lostOut.Close();
    std::printf("\n");
}

void TRoom::ConvertRays(const Raio_st& in, TRay& out)
{
    out.index = static_cast<uint32_t>(in.dist / VSound * FSample);
    TDirection d = cart2sph(TVector(-in.v.x, -in.v.y, -in.v.z));
    d.raio = 1.0f;
    out.dir = d;
    out.SetSpectrum(in.e);
}

void TRoom::SimulateModes()
{
    using namespace tracer;
    if (!ModalFlag) return;
    const float VS = FSample / VSound;
    const float MaxDistance = static_cast<float>(MaxLength) / FSample * VSound;
    if (!OpenRun(*this, nullptr, true)) return;
    std::printf("Start Modal Processing ...\n");
    // The lost rays are counted for the progress line only: NumLostRays stays the length of
    // the (empty) list the views draw.
    DeleteLostRays();
    unsigned lost = 0;
    IsRunning.store(true);

    const unsigned nbands = std::min(NumBands, MAX_NUMBANDS);
    const float mask[9] = {1, 1, 1, 0.5f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f};
    TRayScene scene;
    scene.AllowWideSearch(run.TracerWideSearch);
    scene.Build(*this, run.TracerAcceleration);
    TRaySceneStack stack;
    Raio_st ray(nbands);
    float scatt[MAX_NUMBANDS + 1] = {};
    float energy[MAX_NUMBANDS + 1] = {};
    TRay arrival(NumBands);
    const double decay = std::pow(10.0, static_cast<double>(StopDecay) / 10.0);
    bool stopped = false;

    for (unsigned s = 0; s < NumSources && !stopped; ++s) {
        const TSource src(source[s].get());
        NumRays = NumPlanes;
        const TSourceLayer* layer = src.LayerID >= 0 && static_cast<unsigned>(src.LayerID) < sourceLayer.size()
                                        ? sourceLayer[static_cast<std::size_t>(src.LayerID)].get()
                                        : nullptr;
        for (unsigned b = 0; b < nbands; ++b) {
            const float gain = layer && b < layer->spectrum.size() ? layer->spectrum[b] : 1.0f;
            const float rc = b < RoomConstant.size() ? RoomConstant[b] : 0.0f;
            energy[b] =
                gain * rc * (b < 9 ? mask[b] : 0.0f) * src.GetPower() / (static_cast<float>(NumBands) * VSound * Rho);
        }
        for (unsigned r = 0; r < NumReceivers && !stopped; ++r) {
            TResult* pair = r < spcresult.size() && s < spcresult[r].size() ? spcresult[r][s].get() : nullptr;
            const TPoint3D recPos = receiver[r]->Position;
            for (unsigned i = 0; i < NumPlanes && !stopped; ++i) {
                const TVector n = plane[i]->normal;
                ray.Set(src.Position, TVector(-n.x, -n.y, -n.z), 0, 0.0f, energy);
                ray.SetId(static_cast<int>(i));
                const double minEnergy = ray.GetEnergy() * decay;
                int last = -1;
                for (;;) {
                    const TVector vn = UnitLike(ray.v);
                    const TPoint3D P1(ray.p.x + vn.x, ray.p.y + vn.y, ray.p.z + vn.z);
                    const double w = Reception(ray.p, ray.v, vn, P1, recPos, receiver[r]->Radius);
                    double distRec = -1;
                    if (w >= 0) distRec = Module(recPos - ray.p);
                    TPoint3D X;
                    double planeDist = 0.0;
                    const int P = scene.Nearest(ray.p, ray.v, vn, P1, last, X, planeDist, stack);
                    const bool hit = w >= 0 && (P < 0 || distRec <= planeDist);
                    if (hit && pair && ray.reflections > pair->ClusterOrder) {
                        const double idx = std::round((distRec + ray.dist) * VS);
                        if (idx < static_cast<double>(MaxLength)) {
                            TDirection none;
                            arrival.Set(static_cast<uint32_t>(idx), ray.e,
                                        Degrees(TVector(-ray.v.x, -ray.v.y, -ray.v.z)), ray.reflections,
                                        static_cast<float>(w), none);
                            arrival.SetId(static_cast<int>(i));
                            pair->InsertRay(&arrival);
                        }
                    }
                    if (P < 0) {
                        ++lost;
                        break;
                    }
                    const TRayScene::Plane& pl = scene.plane(static_cast<unsigned>(P));
                    ReflectRay(ray, X, pl.normal, pl.abs, pl.dif, nbands, static_cast<float>(NumBands), false, scatt);
                    if (ray.reflections == 1) ray.p = plane[static_cast<unsigned>(P)]->CalcProjection(recPos);
                    last = P;
                    if (ray.dist > MaxDistance || ray.GetEnergy() < minEnergy) break;
                }
                const float pct = static_cast<float>(NumRays * NumReceivers * s + NumRays * r + i + 1) /
                                  static_cast<float>(NumRays * NumReceivers * NumSources) * 50.0f;
                PercentageStatus.store(pct);
                std::printf("\r%1.2f %% - SOURCE %.2d/%.2d - RAY = %d - LOST = %d - MFP = %1.2f - N = %d    ",
                            2.0 * pct, static_cast<int>(s + 1), static_cast<int>(NumSources), static_cast<int>(i),
                            static_cast<int>(lost), MeanFreePath, ReflectionsInResponse(MaxDistance, MeanFreePath));
                if (!IsRunning.load()) stopped = true;
            }
        }
        std::printf("\r%1.2f %% - SOURCE %.2d/%.2d - RAY = %d - LOST = %d - MPF = %1.2f - N = %d     \n", 100.0,
                    static_cast<int>(s + 1), static_cast<int>(NumSources), static_cast<int>(NumRays),
                    static_cast<int>(lost), MeanFreePath, ReflectionsInResponse(MaxDistance, MeanFreePath));
    }
}
