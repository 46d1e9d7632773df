// Costs of the ray tracer's per-reflection and per-arrival work: the reflection itself, and
// formatting and parsing the ray-file line of an arrival.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/RayDirections.h"
#include "simulation/EarlyArrivalStore.h"
#include "simulation/Raio_st.h"
#include "simulation/TRay.h"
#include "simulation/TextFields.h"

namespace {

// Times one reflection of a nine-band ray; a nonzero range(0) takes the diffuse path. Odd
// iterations reflect off a plane through z = 0 with normal (0,0,1), even ones off a plane through
// z = 3 with normal (0,0,-1).
void BM_ReflectRay(benchmark::State& state)
{
    const float alpha[9] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    const float scatter[9] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    const float start[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const bool diffuse = state.range(0) != 0;
    Raio_st ray(9);
    float scatt[9];
    ray.Set(TPoint3D(1, 2, 3), TVector(0.6, 0, -0.8), 0, 0, start);
    long k = 0;
    for (auto _ : state) {
        // (k & 1023) == 0 holds on the first pass and on every 1024th after it. The ray then
        // starts again from the same point and direction with unit band values, so no long run
        // drifts away from the measured case.
        if ((k & 1023) == 0) ray.Set(TPoint3D(1, 2, 3), TVector(0.6, 0, -0.8), 0, 0, start);
        TVector n = (k & 1) ? TVector(0, 0, 1) : TVector(0, 0, -1);
        ReflectRay(ray, TPoint3D(1, 2, (k & 1) ? 0.0 : 3.0), n, alpha, scatter, 9, 9.0f, diffuse, scatt);
        benchmark::DoNotOptimize(ray);
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReflectRay)->Arg(0)->Arg(1);

// One fixed nine-band arrival with id 12345, so the format and parse benchmarks time the very same
// line.
TRay SampleArrival()
{
    const float bands[9] = {1.2e-5f, 3.4e-5f, 5.6e-6f, 7.8e-7f, 9.1e-6f, 2.3e-5f, 4.5e-6f, 6.7e-7f, 8.9e-8f};
    TDirection dir, launch;
    dir.Set(123.456f, -12.5f, 1);
    launch.Set(-45.25f, 30.125f, 1);
    TRay r(9);
    r.Set(45678, bands, dir, 7, 0.8125f, launch);
    r.SetId(12345);
    return r;
}

void BM_RayLineFormat(benchmark::State& state)
{
    const TRay r = SampleArrival();
    std::string buffer;
    buffer.reserve(1 << 16);
    for (auto _ : state) {
        // The buffer is cleared within 256 bytes of its 65536-byte reserve. Appending one line of
        // up to 256 bytes therefore stays inside the reserved space.
        if (buffer.size() > (1 << 16) - 256) buffer.clear();
        r.AppendLine(buffer);
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayLineFormat);

void BM_RayLineParse(benchmark::State& state)
{
    std::string line;
    SampleArrival().AppendLine(line);
    TRay r(9);
    // The same text is parsed into one reused record on every iteration. The parse result is kept
    // so the call is not optimized away.
    for (auto _ : state) benchmark::DoNotOptimize(r.ParseLine(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayLineParse);

// Arrivals as a long run writes them: distances 0..1, angles, and ten band energies spread
// log-uniformly over 1e-12..1e2, so that no branch sees one value over and over.
std::vector<TRay> VariedArrivals()
{
    // Ten bands here, against nine above. The early-line benchmark sizes its word buffer with the
    // same count.
    constexpr unsigned kBands = 10;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), angle(-180.0f, 180.0f), exponent(-12.0f, 2.0f);
    std::vector<TRay> rays;
    for (unsigned i = 0; i < 1024; ++i) {
        float bands[kBands];
        for (float& b : bands) b = std::pow(10.0f, exponent(rng));
        TDirection dir, launch;
        dir.Set(angle(rng), angle(rng) / 2, 1);
        launch.Set(angle(rng), angle(rng) / 2, 1);
        TRay r(kBands);
        // Indices step by 977, reaching 1023 * 977 = 999471, and orders fall in 0..39. The halved
        // second angle keeps elevations within -90..90.
        r.Set(i * 977, bands, dir, static_cast<unsigned>(rng() % 40), unit(rng), launch);
        r.SetId(static_cast<int>(rng() % 100000));
        rays.push_back(r);
    }
    return rays;
}

// The tracer's early line: the text and the record read back from it.
void BM_EarlyLineRead(benchmark::State& state)
{
    const std::vector<TRay> rays = VariedArrivals();
    // Sized by EarlyArrivalStore::Words for the rays' ten bands. AppendLine fills it alongside the
    // text.
    std::vector<uint32_t> words(EarlyArrivalStore::Words(10));
    std::string buffer;
    buffer.reserve(1 << 16);
    std::size_t i = 0;
    for (auto _ : state) {
        // A larger margin (512) than the nine-band benchmark uses, for the longer ten-band lines.
        if (buffer.size() > (1 << 16) - 512) buffer.clear();
        benchmark::DoNotOptimize(EarlyArrivalStore::AppendLine(rays[i], 10, buffer, words.data()));
        // Masking with 1023 cycles through all 1024 arrivals, since 1024 is a power of two.
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EarlyLineRead);

// The tracer's late line: the text alone.
void BM_LateLine(benchmark::State& state)
{
    const std::vector<TRay> rays = VariedArrivals();
    std::string buffer;
    buffer.reserve(1 << 16);
    std::size_t i = 0;
    for (auto _ : state) {
        if (buffer.size() > (1 << 16) - 512) buffer.clear();
        rays[i].AppendLine(buffer);
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LateLine);

// One float field with its read-back, over values of the kind each field holds: band
// energies (%g), angles (3 decimals), distances 0..1 (6 decimals).
void BM_FieldRead(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> exponent(-12.0f, 2.0f), angle(0.0f, 360.0f), unit(0.0f, 1.0f);
    std::vector<float> values(4096);
    // Kind 0 draws energies 10^x with x in -12..2, kind 1 angles 0..360, and kind 2 values in
    // 0..1.
    for (float& v : values) v = kind == 0 ? std::pow(10.0f, exponent(rng)) : kind == 1 ? angle(rng) : unit(rng);
    std::string buffer;
    buffer.reserve(1 << 16);
    float sum = 0.0f;
    for (auto _ : state) {
        buffer.clear();
        // Each iteration writes all 4096 fields through a fresh writer over the cleared buffer and
        // flushes once at the end.
        FieldWriter w(buffer);
        for (float v : values) {
            float read = 0.0f;
            const bool decided = kind == 0 ? w.GeneralRead(v, read) : w.FixedRead(v, kind == 1 ? 3 : 6, read);
            // A read-back counts only when the call returns true. The sum is kept alive after the
            // loop.
            sum += decided ? read : 0.0f;
            w.Char(' ');
        }
        w.Flush();
        benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
    state.SetLabel(kind == 0 ? "%g" : kind == 1 ? "%1.3f" : "%1.6f");
}
BENCHMARK(BM_FieldRead)->Arg(0)->Arg(1)->Arg(2);

void BM_RayDirections(benchmark::State& state)
{
    // Sized once, outside the loop, so only the filling is timed. The two arguments are the ray
    // counts the other benchmarks give their sources.
    std::vector<TVector> dirs(RayDirectionCount(static_cast<double>(state.range(0))));
    for (auto _ : state) {
        FillRayDirections(static_cast<double>(state.range(0)), dirs.data());
        benchmark::DoNotOptimize(dirs.data());
    }
}
BENCHMARK(BM_RayDirections)->Arg(1002)->Arg(20252);

}  // namespace
