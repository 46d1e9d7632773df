#pragma once
// Everything the simulation computes for one source-receiver pair: arrival counters, the band
// responses per receiver channel (late part IR; early part IR_Early only while the responses are
// built), the broadband response per channel, the direct-sound record, the working buffers of
// the directivity lookups, the pair's ray and hit files, and the parameters per band.
//
// Arrays are indexed [channel][band][sample] (IR, IR_Early), [channel][sample] (globalIR,
// HRIR, Audio) or [band]. Band responses hold amplitudes (square roots of energies weighted by
// the directivities) until the synthesis turns them into pressure.
//
// Construction, files and small operations: TResult.cpp; arrival insertion:
// TResultInsert.cpp; clustering of early reflections: TResultClustering.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/TMonoParams.h"
#include "geometry/TComplex.h"
#include "geometry/TDirection.h"
#include "simulation/EarlyArrivalStore.h"
#include "simulation/KernelTier.h"
#include "simulation/LateSumArena.h"
#include "simulation/PairFile.h"
#include "simulation/ResponseAllocator.h"
#include "simulation/ResponseParameters.h"
#include "simulation/TRay.h"
#include "simulation/TResultParam.h"

class TReceiver;
class TSource;

// Thrown by a pair's response steps when its StopProbe answers true: the step ended part way.
struct PairStepStopped {};

class alignas(64) TResult {
public:
    using Band = std::vector<float, ResponseAllocator<float>>;  // [sample]
    using BandResponses = std::vector<std::vector<Band>>;       // [ch][band][sample]
    // Responses of zeros, each band made in place: a copy of a zeroed prototype faults every
    // page in twice.
    static BandResponses ZeroedBands(unsigned channels, unsigned bands, uint32_t length);

    // =========================================================================================
    // Fields (in this order)
    // =========================================================================================
    float Rho = 1.2041f;         // air density, kg/m^3
    uint32_t EarlyRefCount = 0;  // early arrivals written or inserted, plus the direct sound
    uint32_t LateRefCount = 0;   // late arrivals written or inserted
    bool ClusterDone = false;
    uint32_t MaxProbIndex = 0;  // sample of the farthest reliable reception
    uint32_t noiseStart = 0;    // first sample of the artificial tail
    uint32_t MaxReflectionIndex = 0;
    uint32_t MaxReflection = 0;
    bool NoiseTail = false;
    float RoomArea = 1.0f;
    float VSound = 0.0f;          // m/s
    uint32_t BaseLength = 0;      // band-filter length, samples
    uint32_t NumReflections = 0;  // arrivals passed to InsertRay
    uint32_t DirectSoundIndex = 0;
    // Ray and hit files, appended in blocks (see PairFile.h).
    TPairFile HitFile;       // late arrivals
    TPairFile RayFile;       // late arrivals, then the clustered early arrivals
    TPairFile EarlyRayFile;  // early arrivals and the direct sound
    TPairFile EarlyHitFile;  // early arrivals and the direct sound
    std::string RayFileName;
    // The ray file's late part, as the clustering found it before appending its records.
    TextDigest LateDigest;
    bool LateDigestTaken = false;
    std::string EarlyFileName;
    // Where the pair's response goes (its result set's temporary during a run): a scratch file
    // of the pair that fails is reported under its name. Empty: under EarlyFileName.
    std::string ResponseFileName;
    std::string HitFileName;
    std::string EarlyHitFileName;
    // The early ray file's records as the clustering reads them (held apart from the text).
    EarlyArrivalStore EarlyArrivals;
    std::vector<double> AirAbs;            // [band] nepers per metre
    std::vector<float> T60_estimate;       // [band] seconds, fitted by the artificial tail
    std::vector<float> octaveFreqs;        // [band] 62.5 * 2^b / (FSample / 2)
    std::vector<float> RoomConst;          // [band]
    TReceiver* receiver = nullptr;         // not owned
    TSource* source = nullptr;             // not owned
    float RecFactor = 0.0f;                // 1 / (sqrt(pi) * receiver radius)
    std::vector<std::vector<float>> HRIR;  // [ch][ReceiverIRLength]
    std::vector<float> SourceIR;           // [SourceIRLength]
    std::vector<float> ReceiverIR;         // [ReceiverIRLength], unused
    std::vector<float> SourceSpectrum;     // [band]
    std::vector<float> ReceiverSpectrum;   // [band]
    std::vector<float> LayerSpectrum;      // [band] source layer gains
    uint32_t SourceIRLength = 0;
    uint32_t ReceiverIRLength = 0;
    uint32_t SpectrumLength = 0;  // FFT length of the convolution buffers
    std::vector<TComplex> SourceFreqResp;
    std::vector<TComplex> SourceFreqAuxMem;  // unused
    std::vector<TComplex> HRIR_fft;
    uint32_t MaxFirstIndex = 0;       // latest early arrival inserted
    uint32_t MinFirstIndex = 0;       // earliest arrival inserted (MaxLength at first)
    std::vector<float> AirAbsFactor;  // [band] scratch of the synthesis
    uint32_t NumBands = 0;
    uint32_t MaxLength = 0;  // samples
    float FSample = 0.0f;    // Hz
    uint32_t NumRays = 0;
    uint32_t NumChannels = 0;
    BandResponses IR;        // late part
    BandResponses IR_Early;  // early part; empty outside the synthesis
    float energiatotal = 0.0f;
    std::vector<float> BGain;               // [band] 1 / 2^b
    std::vector<std::vector<float>> Audio;  // [ch][AudioOutputLength] while AudioCreated
    bool AudioCreated = false;
    std::unique_ptr<TRay> DirectSoundRay;  // its `reflections` counts the direct rays
    int32_t RayFileOpen = 0;
    int32_t HitFileCreated = 0;
    std::vector<std::vector<float>> globalIR;  // [ch][MaxLength] broadband response
    float SrcRecDistance = 0.0f;               // m
    std::vector<TMonoParams> Param;            // [NumBands + 1]; the last is the broadband set
    std::vector<DecayReach> Reach;             // [NumBands + 1]: how far each decay of Param reaches
    // Direct-sound lines of a stored parameter file, written again in place of the computed ones
    // when the response was read back (its direct sound is not known then); empty otherwise.
    std::string KeptDirectSound;
    uint32_t AudioOutputLength = 0;
    // Highest reflection order treated as early, compared as unsigned: a negative cluster-order
    // setting makes every arrival early.
    uint32_t ClusterOrder = 0xFFFFFFFFu;

    // Blocks of early arrivals larger than this are clustered in consecutive pieces of this
    // many arrivals, so memory and time stay bounded (the pairwise angle list grows with the
    // square of the block).
    uint32_t MaxClusterBlock = 1024;
    // Threads that read and group the early arrivals; the output is the same for any count.
    uint32_t ClusterThreads = 1;
    // The grouping's kernels (the same groups with every tier; TDirectionGroupsWork::kernels).
    KernelTier Kernels = BestKernelTier();
    // When set, asked instead of ClusterThreads at every parallel step and within it (the cores
    // shared by the pairs running side by side, which grow as other pairs end).
    std::function<unsigned()> ThreadShare;
    // An early ray file larger than this is clustered some reflection orders at a time, each
    // batch of orders holding about this many bytes of arrivals in memory.
    static constexpr uint64_t kClusterMemoryBytes = uint64_t{768} << 20;
    uint64_t ClusterMemoryBytes = kClusterMemoryBytes;
    // Pairs whose early records are held at once while the rays are traced: each holds at most
    // ClusterMemoryBytes / this many bytes in memory, the rest is spilled.
    uint32_t ArrivalMemoryShare = 1;
    // Asked within the clustering, the synthesis and a spill of the early records; true ends the
    // step with PairStepStopped.
    std::function<bool()> StopProbe;

    // Set while the synthesis reads the records that precede the clustered ones in a ray file
    // (the late arrivals a run stored before them): where every order counts as early
    // (responses from stored ray files) they still go to the late part with the late arrivals'
    // polarity, as in the run, so that a rebuilt response equals the run's.
    bool RecordsBeforeClustered = false;
    // Set once a direct-sound record (order 0) has been inserted: the pair has a direct sound
    // even when its count of direct rays is not known (a record read back from a ray file).
    bool DirectSoundInserted = false;

    // =========================================================================================
    // Construction (TResult.cpp)
    // =========================================================================================
    // Allocates nothing and sets ClusterOrder to the largest unsigned value.
    TResult();
    // Sizes every buffer from the settings and the pair's patterns; opens no file.
    TResult(const TResultParam* params, TReceiver* rec, TSource* src);
    ~TResult();
    TResult(const TResult&) = delete;
    TResult& operator=(const TResult&) = delete;

    void FreeAudio();
    void SetNumRays(unsigned NRays) { NumRays = NRays; }
    // Copies NumBands gains.
    void SetLayerSpectrum(const float* spectrum);
    unsigned GetNumChannels() const { return NumChannels; }
    unsigned GetDirectSoundIndex() const { return DirectSoundIndex; }

    // =========================================================================================
    // Ray and hit files (TResult.cpp)
    // =========================================================================================
    // The ray file and the early ray file at these paths (the pair's names, PairFileName), both
    // created empty. A file that cannot be created shows its message and ends the process with
    // status 1.
    void CreateRayFile(const std::string& path, const std::string& earlyPath);
    void CloseRayFile();
    // Appends the arrival's ray-file line to the early ray file (flag 0) or the ray file
    // (flag 1) and counts it as an early or late arrival. Not open: a message, nothing written.
    void SaveRay(TRay* ray, int flag);
    // The same with the line already written (TRay::AppendLine of the record, azimuth fixed)
    // and, for an early line, its record (EarlyArrivalStore::FromLine) when it was made already.
    void SaveRayLine(std::string_view line, int flag, const uint32_t* record = nullptr);
    // Writes the ray-file line to a stream (a message when there is none).
    void SaveRay(std::FILE* outfile, TRay* ray);
    void SetRayFileName(const char* Filename) { RayFileName = Filename; }

    // The hit file and the early hit file, as CreateRayFile.
    void CreateHitFile(const std::string& path, const std::string& earlyPath);
    void CloseHitFile();
    // One hit-file line to the early hit file (flag 0) or the hit file (flag 1).
    void InsertHit(TRay* ray, const unsigned* Hit, int HitSize, int flag, float acum_costheta);
    // The same with the line already written (AppendHitLine with a count of 1).
    void InsertHitLine(std::string_view line, int flag);
    // Appends line `line` (from 0) of the early hit file to the hit file with its arrival count
    // replaced by NumRClustered. Lines are read whole.
    void CopyHit(unsigned line, int NumRClustered);

    // =========================================================================================
    // Arrival insertion (TResultInsert.cpp)
    // =========================================================================================
    // Adds the arrival, weighted by both patterns, to IR_Early (order <= ClusterOrder) or IR.
    // Arrivals at or past MaxLength change nothing. An order-0 arrival is the direct-sound
    // record, whose energies already carry the source pattern: it is not weighted by it again.
    // Late and scattered arrivals take a polarity drawn from the record; the direct sound and
    // the clustered early ones are positive.
    void InsertRay(TRay* ray);
    // A late arrival (order past ClusterOrder) weighed on another thread: LateAmplitudes gives
    // what InsertRay adds to IR at its sample, out[channel * NumBands + band], and changes
    // nothing, so it may run beside the other calls; InsertLate then counts the arrival and adds
    // them as InsertRay does. Only where LateAmplitudesApart() (patterns given by a formula).
    bool LateAmplitudesApart() const;
    void LateAmplitudes(const TRay& ray, float* out, std::vector<float>& srcMag, std::vector<float>& recMag) const;
    // Whether neither pattern has a direction: LateAmplitudes is then UniformLateAmplitudes.
    bool LateMagnitudesUniform() const;
    static void UniformLateAmplitudes(const TRay& ray, unsigned channels, unsigned bands, float* out);
    // LateAmplitudes does not read the arrival's direction (the receiver's pattern is the same
    // every way).
    bool LateDirectionFree() const;
    void InsertLate(uint32_t index, uint32_t order, const float* amplitudes);
    // Asks for the end of the ray files' pending text, where the pair's next lines go: with
    // hundreds of pairs it is a miss for every pass over a chunk.
    __attribute__((always_inline)) void PrefetchRayLines() const
    {
        EarlyRayFile.PrefetchTail();
        RayFile.PrefetchTail();
    }
    // Asks for the sums InsertLate(index, ...) adds to ahead of the call: with hundreds of pairs
    // each arrival's sums are a miss, and a few asked for at once overlap. Inlined: a call that
    // only prefetches counts as pure to the compiler, which then drops it.
    __attribute__((always_inline)) void PrefetchLate(uint32_t index) const
    {
        if (lateLayout_ != LateLayout::kSideBySide || index >= MaxLength) return;
        const std::size_t n = std::size_t{NumChannels} * NumBands;
        const float* x = lateSums_ + std::size_t{index} * n;
        __builtin_prefetch(x, 1, 3);
        const float* last = x + n - 1;
        if (((reinterpret_cast<std::uintptr_t>(x) ^ reinterpret_cast<std::uintptr_t>(last)) >> 6) != 0)
            __builtin_prefetch(last, 1, 3);
    }
    // InsertLate keeps its sums apart with a sample's bands side by side (one cache line an
    // arrival rather than one a band: with hundreds of pairs every arrival is a miss), in a
    // block of its own or a slice of an arena (KeepLateSumsIn), IR's band vectors given back
    // meanwhile; this puts them in IR's own order. Every reader of IR calls it first; harmless
    // when done.
    void SettleLate();
    // Before any late arrival: the sums go to a slice of `arena` (LateSumFloats of them). False,
    // nothing changed, where the arena has no room or IR is not a fresh response of whole band
    // vectors (or one not made yet).
    bool KeepLateSumsIn(const std::shared_ptr<LateSumArena>& arena);
    std::size_t LateSumFloats() const { return std::size_t{NumChannels} * NumBands * MaxLength; }
    // Gathers a direct arrival into DirectSoundRay, weighted by the source pattern.
    void AcumulateDirectSound(TRay* ray);

    // =========================================================================================
    // Clustering of early reflections (TResultClustering.cpp)
    // =========================================================================================
    // Groups the early arrivals by order, time block and direction and appends one
    // representative per group (summed energies) to the ray file; closes the pair's files.
    void Cluster();
    // Early records the clustering holds at once (with its view of them) in `bytes`; at least 1.
    static uint64_t ClusteredRecords(uint64_t bytes, unsigned numBands);
    // Position of the first smallest entry.
    static unsigned findPosMinFloat(const float* list, unsigned list_size);
    // First group g < grupos_criados holding elem, or -1.
    static int ElementoTemGrupo(const std::vector<std::vector<int>>& grupo, unsigned grupos_criados, unsigned elem);
    static float getMaxFatorDist(const TSubRay* subset, unsigned NE);
    static int getIndiceMaxFatorDist(const TSubRay* subset, unsigned NE);
    static void showgrupos(const std::vector<std::vector<int>>& grupo, unsigned grupos_criados, unsigned NE);

    // =========================================================================================
    // Impulse-response synthesis (TResultSynthesis.cpp)
    // =========================================================================================
    // Builds the responses from the pair's ray file; a pair that counted no arrival stays silent.
    void GetImpulseResponses();
    // Reads every arrival of the file into IR_Early / IR, scales them to pressure with air
    // absorption, adds the artificial tail (NoiseTail), band-filters both parts through the
    // same linear-phase bands that add up to a pure delay (SynthesisBandDesign), sums
    // everything into globalIR, ends it below the lowest band's octave (LowestBandLowCut, causal)
    // and removes the patterns' front delays from it.
    void GetImpulseResponsesfromRAYS(const char* rayfilename);
    // globalIR[ch][n] += IR_Early[ch][b][n] + IR[ch][b][n] over the bands.
    void GetGlobalIR();
    // Reports the direct sound and appends it to the early ray file as one order-0 arrival;
    // the record then holds what its line says, as a rebuild from the ray file reads it.
    void ProcessDirectSound(int NumPlaneLayers);
    // After a rebuild from a ray file: the count of direct rays from the record's band energies,
    // given the energy each ray of the source carried per band (rayEnergy, NumBands values),
    // where every band gives the same whole count; otherwise the count stays 0.
    void RecoverDirectRayCount(const std::vector<float>& rayEnergy);
    // Whether the pair has a direct sound (gathered by the tracer or read from a ray file).
    bool HasDirectSound() const;
    // Broadband SPL of Param (after GetMonoParams).
    float GetSPL();
    // Level in dB re 20 uPa of the direct sound as the broadband response carries it: the
    // record's band amplitudes, weighted by a magnitude receiver pattern (mean of its channels)
    // and the air absorption over its path, through the synthesis bands and their low cut,
    // scaled to pressure as the synthesis does (rho c, receiver factor). -inf without direct
    // sound.
    float DirectSoundSPL() const;

    // =========================================================================================
    // Artificial tail (TResultTail.cpp)
    // =========================================================================================
    // Per channel and band: fits the decay of the collected arrivals and adds decaying noise of
    // that rate to IR, faded in from the first arrival up to MaxProbIndex. A band with too few
    // arrivals or without a fitted decay gets no tail.
    void AddArtificialTail_LateRays();
    void SetNoiseStart(unsigned int value);
    unsigned int CalculateNoiseStart();
    // Older variant: fit to the strongest early samples, velvet noise, "betas-S%d.txt" and
    // "First-S%d-B%d.txt" in the working directory.
    void AddArtificialTail();
    // The tail noise comes from one seed per run; each pair (source and receiver numbers) and
    // band draws its own stream from it. StartTailRun picks the run's seed (a fixed one when
    // SetTailSeed was called, else a random one) and prints it; a tail that finds no run
    // started starts one.
    static unsigned long long StartTailRun();
    static void SetTailSeed(unsigned long long seed);
    static void UseRandomTailSeed();
    // Fills noise with magnitudes in [thr, 1] and random signs from the stream of (seed,
    // source, receiver, band).
    static void TailNoise(float* noise, unsigned int Length, float thr, unsigned long long seed, int srcID, int recID,
                          unsigned int band);

    // =========================================================================================
    // Parameters and response files (TResultFiles.cpp)
    // =========================================================================================
    // Param from globalIR as its file holds it (channels averaged) by ResponseParameters,
    // counted from FirstSoundSample(). Worked out again only when the response or what else
    // they read changed since the last time (the finite check before saving works them out, and
    // the saving takes them).
    void GetMonoParams();
    // The sample the figures count from: the direct sound's; without one the first arrival's,
    // however the arrivals came (traced or read from ray files); with no arrival (a response
    // read back from its file) DirectSoundIndex as set.
    uint32_t FirstSoundSample() const;
    // "PARAMS" file: band heads, nine rows of values ("nan" where undefined; kNoFigure in every
    // row of a silent response or band), direct sound.
    // Without direct sound its line gives the true distance and "SPL(dir): -999.00 (no direct
    // sound)". Every write is checked (FileLayer.h): a failure is reported, or kept by the
    // result set the file belongs to.
    void SaveParams(const char* filename);
    static constexpr float kNoDirectSoundLevel = -999.0f;
    // Every figure of a silent response or band in the "PARAMS" file (it has no level).
    static constexpr float kNoFigure = -999.0f;
    // One line per sample, "%g " per channel; checked as SaveParams.
    void SaveGlobalIR(const char* filename);
    // Reads MaxLength x NumChannels numbers into globalIR; missing ones become 0 (a message).
    void GetImpulseResponsesfromFile(const char* SRFileName);
    // Earliest index and count of the records of a ray file; returns the count.
    unsigned GetInfoFromRaysFile(const char* rayfilename);
    void SaveIR_HTML(const char* filename);

    // =========================================================================================
    // WAV responses and auralization (TResultAudio.cpp)
    // =========================================================================================
    // Audio[ch] = globalIR[ch] convolved with the dry sound: the source's sound file, or a unit
    // impulse of MaxLength samples when the source has none. A sound file with other than one
    // channel shows "File %s has %d channels. ..." and ends the process with status 1. The
    // value carries nothing.
    unsigned long Auralize();
    unsigned long Auralize(const char* SoundFile);
    // Audio x Amplitude to "<prefix>.wav" (32-bit float, FSample, NumChannels). False when
    // there is no audio or the file could not be written (reported).
    bool SaveAudios(const char* prefix, float Amplitude);
    // globalIR x gain to filename; false when the file could not be written (reported).
    bool WaveWriteIR(const char* filename, float gain);
    // Largest |Audio| / |globalIR| over every channel; 0 for none.
    float GetMaxAudioAmplitude();
    float GetMaxIRAmplitude();
    // Audio[ch][sample], 0 outside the audio.
    float GetAudio(int ch, int sample);

private:
    // The early (flag 0) or late file, or 0 after the message of a file not open.
    TPairFile* RayFileFor(int flag);
    TPairFile* HitFileFor(int flag);
    // Flushes a block when due and counts the line.
    void RayLineAppended(TPairFile& file, int flag);
    void HitLineAppended(TPairFile& file, int flag);
    // Keeps the record of an early ray-file line (parsed from the line when not given).
    void KeepEarly(std::string_view line, const uint32_t* record);
    // A spill of the early records failed: reported once (ReportFileFailure, under
    // ResponseFileName) and thrown as a fatal exit.
    [[noreturn]] void EarlySpillFailed();
    // Throws PairStepStopped when the StopProbe asks to stop.
    void StopPoint() const;
    // The threads a parallel step of this pair may use now (ThreadShare, else ClusterThreads).
    unsigned PairThreads() const;
    bool spillFailed_ = false;
    // Late sums side by side (SettleLate): lateSums_[k] holds sample k / (channels * bands),
    // channel and band by the rest, as a sample's amplitudes come; IR's band vectors are empty.
    enum class LateLayout : uint8_t { kUnknown, kSideBySide, kInPlace } lateLayout_ = LateLayout::kUnknown;
    // IR's band vectors not made yet (TResultParam::LateMadeWhenNeeded): they read as zeros.
    bool latePending_ = false;
    void MakePendingLate();
    std::shared_ptr<LateSumArena> lateArena_;
    float* lateSums_ = nullptr;
    bool StartLateSideBySide();

    // The records of the lines the clustering appended to the ray file (what parsing them
    // gives) and the bytes the file held before them: the synthesis takes these rather than
    // reading its text back. Held only while clusteredHeld_.
    EarlyArrivalStore::RecordWords clusteredRecords_;
    uint64_t clusteredFrom_ = 0;
    bool clusteredHeld_ = false;
    void DropClusteredRecords();

    // When the ray file holds nothing before the clustered lines, the clustering adds their
    // arrivals to an early part of its own as it writes them, in the order and with the sums
    // the synthesis would make reading them back, and keeps what the insertions would change
    // besides (counters, the direct sound); the synthesis then takes both instead of reading
    // the file (or drops them and reads it, where it is not the file they were written to).
    struct EarlyInserts {
        bool ready = false;                // made, for the synthesis to take
        BandResponses part;                // as IR_Early after the insertions
        uint64_t records = 0, inside = 0;  // records, and those before MaxLength
        uint32_t maxIndex = 0, minIndex = 0, maxOrder = 0, maxOrderIndex = 0;
        uint32_t minAfterDirect = 0;  // the direct sound's sample, then the least after it
        bool direct = false;
        std::vector<uint32_t> directRecord;  // the last direct-sound record
    };
    EarlyInserts earlyInserts_;
    // Starts the insertions (an early part zeroed); false where they cannot be made.
    bool StartEarlyInserts();
    // One clustered record, as the synthesis inserts a record of the ray file.
    void InsertEarlyRecord(const uint32_t* words, TRay& ray);
    // Takes the insertions: InsertRay's changes of every record in turn, and the early part.
    void TakeEarlyInserts();
    void DropEarlyInserts();
    // InsertRay's sums of an arrival (of the early part or not) into X, without its counting.
    void AddArrival(const TRay& ray, BandResponses& X, bool early);

    // Whole lines of the early hit file, read once when CopyHit first needs them.
    std::vector<std::string> earlyHitLines_;
    bool earlyHitLinesLoaded_ = false;

    // What GetMonoParams read when it last set Param (a hash of the response's bits and of the
    // values besides it), and a hash of what it set: Param is taken as it stands while both
    // still hold.
    uint64_t ParamsSourceKey() const;
    uint64_t ParamsKey() const;
    uint64_t paramsFrom_ = 0;
    uint64_t paramsHeld_ = 0;
    bool paramsKeyed_ = false;
};
