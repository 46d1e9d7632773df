#include "simulation/MemoryEstimates.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "directivity/TDirectivity.h"
#include "dsp/ButterworthHighPass.h"
#include "dsp/FIRDesign.h"
#include "dsp/WavFile.h"
#include "geometry/TComplex.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "simulation/BigBlockAllocator.h"
#include "simulation/PairFileNames.h"
#include "simulation/ResponseAllocator.h"
#include "simulation/TRoom.h"

namespace fs = std::filesystem;

double PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

double AddressSpaceLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0.0;
    return static_cast<double>(limit.rlim_cur);
}

double ProcessBytes(bool virtualSize)
{
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen("/proc/self/statm", "r"));
    unsigned long long size = 0, resident = 0;
    if (!f || std::fscanf(f.get(), "%llu %llu", &size, &resident) != 2) return 0.0;
    const long page = ::sysconf(_SC_PAGE_SIZE);
    return static_cast<double>(virtualSize ? size : resident) * static_cast<double>(page > 0 ? page : 4096);
}

double ResponseSamples(const TRoom& room, double& farthest)
{
    farthest = 0.0;
    for (unsigned S = 0; S < room.NumSources; ++S)
        for (unsigned R = 0; R < room.NumReceivers; ++R)
            farthest =
                std::max(farthest, static_cast<double>(Module(room.receiver[R]->Position - room.source[S]->Position)));
    return std::max(static_cast<double>(room.MaxLength),
                    (farthest + 1.0) / room.VSound * static_cast<double>(room.FSample));
}

unsigned ReceiverChannels(const TRoom& room, unsigned R)
{
    const TDirectivity* pattern = room.receiver[R]->directivity;
    return pattern && pattern->GetNumChannels() > 0 ? static_cast<unsigned>(pattern->GetNumChannels()) : 1u;
}

namespace {

// The figures of the stored-file modes' memory.
struct StoredWork {
    double samples = 0.0;  // response length
    double bands = 0.0;
    double base = 0.0;       // band filters' length
    double responses = 0.0;  // channel responses of all pairs
    double channels = 0.0;   // most channels of one receiver
    double side = 0.0;       // pairs worked on side by side
    double tasks = 0.0;      // band steps running at once, over all those pairs
    double lowCut = 0.0;     // samples the low cuts add on either side
    double stacks = 0.0;     // address space of the threads' stacks, bytes
};

// The address space a thread's stack takes, bytes (its guard page included).
double ThreadStackBytes()
{
    std::size_t size = 8u << 20;
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &size);
        ::pthread_attr_destroy(&attr);
    }
    return static_cast<double>(size) + 4096.0;
}

StoredWork StoredWorkOf(const TRoom& room)
{
    StoredWork w;
    double farthest = 0.0;
    w.samples = ResponseSamples(room, farthest);
    w.bands = room.NumBands;
    w.base = room.BaseSize;
    for (unsigned R = 0; R < room.NumReceivers; ++R) {
        w.responses += static_cast<double>(room.NumSources) * ReceiverChannels(room, R);
        w.channels = std::max(w.channels, static_cast<double>(ReceiverChannels(room, R)));
    }
    const double pairs = static_cast<double>(room.NumSources) * room.NumReceivers;
    const double threads = std::max(1u, room.TracerThreadCount());
    w.side = std::min(threads, pairs);
    w.tasks = std::max(threads, w.side);
    const float centre = room.FSample > 0.0f ? 62.5f / (room.FSample / 2.0f) : 0.0f;
    w.lowCut = static_cast<double>(
        std::max(LowestAnalysisBandLowCut(&centre).RingingSamples(), LowestBandLowCut(&centre).RingingSamples()));
    // The pairs side by side run on threads of their own (one pair runs on the calling one);
    // the band steps' further threads are left out: where the system refuses them, the steps
    // run on fewer.
    w.stacks = w.side > 1.0 ? w.side * ThreadStackBytes() : 0.0;
    return w;
}

double PowerOfTwoAbove(double n)
{
    double p = 1.0;
    while (p < n) p *= 2.0;
    return p;
}

// One transform buffer of a block convolution of `longer` samples with `shorter` ones, bytes.
double TransformBytes(double shorter, double longer)
{
    const double lo = std::min(shorter, longer), hi = std::max(shorter, longer);
    if (!(hi < 4294967295.0)) return PowerOfTwoAbove(hi + 2.0 * lo) * sizeof(TComplex);
    return static_cast<double>(FFTFiltBlockSize(static_cast<unsigned long>(lo), static_cast<unsigned long>(hi))) *
           sizeof(TComplex);
}

// The address space of `count` band responses of `samples` each: blocks the response pool
// carves from its slabs (32 MB and a huge page to align them; a block larger than a slab has
// one of its own), or from the heap below the pool's smallest block.
double PooledBandsBytes(double count, double samples)
{
    const double block = std::ceil(samples * sizeof(float) / 64.0) * 64.0;
    if (count <= 0.0 || block <= 0.0) return 0.0;
    if (block < static_cast<double>(response_pool::kPooledBytes)) return count * block;
    constexpr double kHuge = 2.0 * (1 << 20), kSlab = static_cast<double>(response_pool::kSlabBytes);
    if (block > kSlab) return count * (std::ceil(block / kHuge) * kHuge + kHuge);
    return std::ceil(count / std::floor(kSlab / block)) * (kSlab + kHuge);
}

// Every pair's band responses and broadband response, held from their creation to the end;
// `sidePooled` band responses more in the pool's slabs beside them.
double PairResponsesBytes(const StoredWork& w, double sidePooled = 0.0)
{
    return PooledBandsBytes(w.responses * w.bands + sidePooled, w.samples) + w.responses * w.samples * sizeof(float);
}

// The factors of the transforms of `size` bytes: both directions and their copies by stage.
double TwiddleBytes(double transformBytes)
{
    return 3.0 * transformBytes;
}

// The transform sizes of the band steps, bytes: the band filters' design (one transform a tap
// count long at least) and the filtering of a response with them.
double BandDesignTransform(const StoredWork& w)
{
    return PowerOfTwoAbove(w.base) * sizeof(TComplex);
}
double BandFilterTransform(const StoredWork& w)
{
    return TransformBytes(w.base, w.samples);
}

// The parameters of the pairs side by side: a pair's mean response and its block transforms,
// and for each band step its copies of the response, the band filtered (with the low cut's
// margins, filtered in place), the decay curve, and the transforms of the filter.
double ParametersBytes(const StoredWork& w)
{
    const double n = w.samples, f = sizeof(float);
    const double pair = n * f + (n + w.base) * sizeof(TComplex) + 2.0 * TransformBytes(w.base, n);
    const double whole = n + w.base + 2.0 * w.lowCut;
    const double task = 3.0 * n * f + whole * f + w.base * f + 2.0 * TransformBytes(w.base, n);
    return w.side * pair + w.tasks * task;
}

// Longest dry sound of the room's sources, samples per channel as its header gives them (a unit
// impulse as long as the response stands for a source without one).
double LongestDrySound(const TRoom& room, double samples)
{
    double longest = 0.0;
    for (unsigned S = 0; S < room.NumSources; ++S) {
        const TSource& src = *room.source[S];
        if (!src.SoundFileFlag) {
            longest = std::max(longest, samples);
            continue;
        }
        // A file the reader does not take is refused before anything is allocated.
        WaveHeader header;
        if (readWavHeaderQuiet(src.GetSoundFilePath(), header))
            longest = std::max(longest, static_cast<double>(header.NumSamples));
    }
    return longest;
}

// The transform size of the auralization's convolutions, bytes; 0 without auralization.
double AuralizationTransform(const TRoom& room, const StoredWork& w)
{
    return room.AuralizationFlag ? TransformBytes(LongestDrySound(room, w.samples), w.samples) : 0.0;
}

// The auralization of every pair: the pairs side by side each hold the dry sound, the
// convolution's output per channel with its transforms, and the interleaved frames written;
// then one receiver's mix and the pair file read into it.
double AuralizationBytes(const TRoom& room, const StoredWork& w)
{
    if (!room.AuralizationFlag) return 0.0;
    const double dry = LongestDrySound(room, w.samples), f = sizeof(float);
    const double out = w.samples + dry;
    const double pair = dry * f + 2.0 * w.channels * out * f + 2.0 * TransformBytes(dry, w.samples);
    const double mix = 2.0 * w.channels * out * f;
    return std::max(w.side * pair, mix);
}

// Largest ray file of the project, bytes.
double LargestRayFile(const TRoom& room)
{
    double largest = 0.0;
    for (unsigned S = 0; S < room.NumSources; ++S)
        for (unsigned R = 0; R < room.NumReceivers; ++R) {
            std::error_code ec;
            const auto bytes = fs::file_size(room.ProjectFile(PairFileName(PairFileKind::Rays, S, R)), ec);
            if (!ec) largest = std::max(largest, static_cast<double>(bytes));
        }
    return largest;
}

// The transform tables both modes hold at their end. They are made once per size and kept for
// the process's life, so the tables of the steps before the peak are held at it too. The band
// steps (a rebuild's as well) transform at several sizes up to the filtering's: every size up
// to it, twice its own table at most. The auralization's comes on top where it is larger.
double StoredTablesBytes(const TRoom& room, const StoredWork& w)
{
    const double bands = std::max(BandDesignTransform(w), BandFilterTransform(w));
    const double auralization = AuralizationTransform(room, w);
    return 2.0 * TwiddleBytes(bands) + (auralization > bands ? TwiddleBytes(auralization) : 0.0);
}

// What the allocator keeps beside the blocks in use: the pairs side by side free and take
// blocks of many sizes from one heap, and the fragments left between them stay mapped. Measured
// at up to 0.6 MB on one thread and 1.6 MB on four (the lecture room's -auralize at its peak);
// a megabyte a pair covers both.
double AllocatorSlackBytes(const StoredWork& w)
{
    return w.side * double(1 << 20);
}

}  // namespace

double RayFilesMemoryBytes(const TRoom& room)
{
    const StoredWork w = StoredWorkOf(room);
    const double n = w.samples, f = sizeof(float);
    // A ray file is read in two pieces of text at most 16 MB long, each with its records'
    // words. The shortest record a run writes: a distance factor of 8 characters, four angles
    // of 5, one for every other number, and their separators.
    const double largest = LargestRayFile(room);
    const double piece = std::min(16.0 * (1 << 20), largest + 1.0);
    const double shortest = 39.0 + 2.0 * w.bands, words = 9.0 + w.bands;
    // Both come in blocks of whole huge pages (the text with a carried line, the words one block
    // for each thread a pair's reading shares), and a block being mapped takes one huge page more
    // until it is cut to its place.
    const double huge = static_cast<double>(big_blocks::kHuge);
    const double shares = std::ceil(w.tasks / w.side);
    const double reading = 2.0 * (piece + piece / shortest * words * sizeof(uint32_t) + (1.0 + shares) * huge) + huge;
    // With the cluster order left to the run, every record's order first (a vector that grows
    // to twice what it holds).
    const double orders = room.ClusterOrderGlobal < 0 ? 2.0 * largest / shortest * sizeof(uint32_t) : 0.0;
    // A pair's early part (from the pool), and its late sums side by side with the late part
    // they settle into.
    const double parts = 2.0 * w.channels * w.bands * n * f;
    // The broadband response's low cut runs in place over its ringing.
    const double lowCut = w.lowCut * f;
    // A band step's filtering: the band filter, the convolution and its transforms.
    const double band = w.base * f + (n + w.base) * f + 2.0 * BandFilterTransform(w);
    const double rebuild = w.side * (reading + orders + parts + lowCut) + w.tasks * band;
    return PairResponsesBytes(w, w.side * w.channels * w.bands) +
           std::max({rebuild, ParametersBytes(w), AuralizationBytes(room, w)}) + StoredTablesBytes(room, w) +
           AllocatorSlackBytes(w) + w.stacks;
}

double AuralizeMemoryBytes(const TRoom& room)
{
    const StoredWork w = StoredWorkOf(room);
    return PairResponsesBytes(w) + std::max(ParametersBytes(w), AuralizationBytes(room, w)) +
           StoredTablesBytes(room, w) + AllocatorSlackBytes(w) + w.stacks;
}
