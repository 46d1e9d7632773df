// Arrivals into the pair's band responses and the direct-sound record.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "directivity/TDirectivity.h"
#include "dsp/Transform.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "simulation/TResult.h"

namespace {

// A pattern is given either as band magnitudes (DAFFType 1, the built-in patterns) or as
// directional impulse responses (DAFFType 0). A missing pattern counts as omnidirectional.
bool IsImpulseResponse(const TDirectivity* d)
{
    return d && d->DAFFType == 0;
}

void Magnitudes(TDirectivity* d, float azim, float elev, unsigned ch, std::vector<float>& out)
{
    if (d && !d->Uniform())
        d->GetMagnitudes(azim, elev, ch, out.data());
    else
        std::fill(out.begin(), out.end(), 1.0f);
}

// Arrivals of the incoherent field take a polarity of their own: scattered contributions
// (weight exactly 1, sent from a reflection point) and late specular arrivals (past the
// clustered orders). Many of them crowd within a band's period (neighbouring rays of one
// reflection path pass the receiver a few samples apart, scattered ones from every reflection),
// and with one polarity their amplitudes would add coherently and inflate the band energy where
// they crowd. The polarity is drawn from the arrival itself (ray number, sample, order, and
// whether it is a scattered share), so that their energies add and a response rebuilt from the
// same records is the same. A reflection past the clustered orders reaches the receiver twice
// at one sample, its specular part and its scattered share, with one ray number and order: the
// late scattered shares draw with a salt of their own, else the two would add as amplitudes.
// The direct sound and the clustered early reflections keep the positive polarity.
float ArrivalPolarity(const TRay& ray, bool late)
{
    const bool scattered = ray.fatordist == 1.0f;
    if (ray.reflections <= 0 || (!late && !scattered)) return 1.0f;
    uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(ray.ID)) << 32) ^ ray.index ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(ray.reflections)) * 0xD1B54A32D192ED03ull) ^
                 (late && scattered ? 0x6A09E667F3BCC909ull : 0ull);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // 1 with the top bit as its sign: no branch, which would mispredict half the time.
    return std::bit_cast<float>(0x3F800000u | static_cast<uint32_t>(z >> 63) << 31);
}

}  // namespace

void TResult::InsertRay(TRay* ray)
{
    const uint32_t index = ray->index;
    if (index >= MaxLength) return;

    const uint32_t order = static_cast<uint32_t>(ray->reflections);
    const bool early = order <= ClusterOrder && !RecordsBeforeClustered;
    DirectSoundIndex = std::min(DirectSoundIndex, index);
    if (early)
        ++EarlyRefCount;
    else
        ++LateRefCount;
    if (early && index > MaxFirstIndex) MaxFirstIndex = index;
    if (index < MinFirstIndex) MinFirstIndex = index;
    if (order > MaxReflection) {
        MaxReflection = order;
        MaxReflectionIndex = index;
    }
    const bool direct = order == 0;
    if (direct) {
        DirectSoundIndex = index;
        DirectSoundInserted = true;
        if (DirectSoundRay) {
            // The record as its line tells it; the count of rays it gathered is kept.
            TRay& D = *DirectSoundRay;
            D.SetSpectrum(ray->spectrum.data());
            D.index = ray->index;
            D.dir = ray->dir;
            D.startDir = ray->startDir;
            D.fatordist = ray->fatordist;
            D.ID = ray->ID;
        }
    }
    ++NumReflections;

    if (!early) SettleLate();
    BandResponses& X = early ? IR_Early : IR;
    // The early part exists only while the responses are built.
    if (X.size() < NumChannels) return;
    AddArrival(*ray, X, early);
}

void TResult::AddArrival(const TRay& arrival, BandResponses& X, bool early)
{
    const TRay* ray = &arrival;
    const uint32_t index = ray->index;
    const bool direct = ray->reflections == 0;
    TDirectivity* srcPattern = source ? source->directivity : nullptr;
    TDirectivity* recPattern = receiver ? receiver->directivity : nullptr;
    const float recAzim = FixAzimuth(ray->dir.azim - (receiver ? static_cast<float>(receiver->AzimRotation) : 0.0f));
    const float recElev = ray->dir.elev;
    const float srcAzim = ray->startDir.azim - (source ? source->AzimRotation : 0.0f);
    const float srcElev = ray->startDir.elev - (source ? source->ElevRotation : 0.0f);
    const float* E = ray->spectrum.data();
    const bool srcIR = IsImpulseResponse(srcPattern);
    const bool recIR = IsImpulseResponse(recPattern);
    const float polarity = ArrivalPolarity(*ray, !early);

    // The direct-sound record's energies carry the source magnitudes already (gathered by
    // AcumulateDirectSound): the source pattern is not applied a second time. A source given
    // as impulse responses still shapes it in time, with its band magnitude divided out.
    if (!srcIR) {
        Magnitudes(srcPattern, srcAzim, srcElev, 0, SourceSpectrum);
        if (direct) std::fill(SourceSpectrum.begin(), SourceSpectrum.end(), 1.0f);
    } else if (direct) {
        Magnitudes(srcPattern, srcAzim, srcElev, 0, SourceSpectrum);
    }
    // Energy scale of band b for the impulse-response source rows.
    auto srcIRWeight = [&](unsigned b) -> float {
        if (!direct) return 1.0f;
        return SourceSpectrum[b] > 0.0f ? 1.0f / SourceSpectrum[b] : 0.0f;
    };

    if (!srcIR && !recIR) {
        for (unsigned c = 0; c < NumChannels; ++c) {
            Magnitudes(recPattern, recAzim, recElev, c, ReceiverSpectrum);
            for (unsigned b = 0; b < NumBands; ++b) {
                const float A = polarity * std::sqrt(E[b] * SourceSpectrum[b]);
                X[c][b][index] += ReceiverSpectrum[b] * A;
            }
        }
    } else if (!srcIR && recIR) {
        const uint32_t n = std::min<uint32_t>(ReceiverIRLength, MaxLength - index);
        for (unsigned c = 0; c < NumChannels; ++c) {
            receiver->GetIR(recAzim, recElev, c, HRIR[c].data());
            const float* h = HRIR[c].data();
            for (unsigned b = 0; b < NumBands; ++b) {
                const float A = polarity * std::sqrt(E[b] * SourceSpectrum[b]);
                float* x = X[c][b].data() + index;
                for (uint32_t j = 0; j < n; ++j) x[j] += h[j] * A;
            }
        }
    } else if (srcIR && !recIR) {
        srcPattern->GetDirectionalIR(srcAzim, srcElev, 0, SourceIR.data());
        const float* s = SourceIR.data();
        const uint32_t n = std::min<uint32_t>(SourceIRLength, MaxLength - index);
        for (unsigned c = 0; c < NumChannels; ++c) {
            Magnitudes(recPattern, recAzim, recElev, c, ReceiverSpectrum);
            for (unsigned b = 0; b < NumBands; ++b) {
                const float A = polarity * std::sqrt(E[b] * ReceiverSpectrum[b] * srcIRWeight(b));
                float* x = X[c][b].data() + index;
                for (uint32_t j = 0; j < n; ++j) x[j] += s[j] * A;
            }
        }
    } else {
        srcPattern->GetDirectionalIR(srcAzim, srcElev, 0, SourceIR.data());
        for (uint32_t i = 0; i < SpectrumLength; ++i)
            SourceFreqResp[i] = {i < SourceIRLength ? static_cast<double>(SourceIR[i]) : 0.0, 0.0};
        TransformFFT(static_cast<int>(SpectrumLength), 0, 1.0, SourceFreqResp.data());
        const uint32_t n = std::min<uint32_t>(ReceiverIRLength + SourceIRLength, MaxLength - index);
        for (unsigned c = 0; c < NumChannels; ++c) {
            receiver->GetIR(recAzim, recElev, c, HRIR[c].data());
            for (uint32_t k = 0; k < SpectrumLength; ++k)
                HRIR_fft[k] = {k < ReceiverIRLength ? static_cast<double>(HRIR[c][k]) : 0.0, 0.0};
            TransformFFT(static_cast<int>(SpectrumLength), 0, 1.0, HRIR_fft.data());
            for (uint32_t k = 0; k < SpectrumLength; ++k) HRIR_fft[k] = ComplexMult(HRIR_fft[k], SourceFreqResp[k]);
            TransformFFT(static_cast<int>(SpectrumLength), 1, 1.0, HRIR_fft.data());
            for (unsigned b = 0; b < NumBands; ++b) {
                const float A = polarity * std::sqrt(E[b] * srcIRWeight(b));
                float* x = X[c][b].data() + index;
                for (uint32_t k = 0; k < n; ++k) x[k] += static_cast<float>(HRIR_fft[k].re * A);
            }
        }
    }
}

bool TResult::LateAmplitudesApart() const
{
    // Patterns given by a formula read nothing that changes; data files are read through
    // buffers of their own.
    auto formula = [](const TDirectivity* d) { return !d || d->PatternType != DIRECTIVITY_DAFF; };
    return formula(source ? source->directivity : nullptr) && formula(receiver ? receiver->directivity : nullptr);
}

bool TResult::LateDirectionFree() const
{
    const TDirectivity* recPattern = receiver ? receiver->directivity : nullptr;
    return LateAmplitudesApart() && (!recPattern || recPattern->Uniform());
}

void TResult::LateAmplitudes(const TRay& ray, float* out, std::vector<float>& srcMag, std::vector<float>& recMag) const
{
    // As InsertRay for a late arrival, both patterns magnitudes.
    TDirectivity* srcPattern = source ? source->directivity : nullptr;
    TDirectivity* recPattern = receiver ? receiver->directivity : nullptr;
    if (LateMagnitudesUniform()) {
        UniformLateAmplitudes(ray, NumChannels, NumBands, out);
        return;
    }
    const unsigned n = NumBands;
    const float* __restrict e = ray.spectrum.data();
    srcMag.resize(NumBands);
    recMag.resize(NumBands);
    const float recAzim = FixAzimuth(ray.dir.azim - (receiver ? static_cast<float>(receiver->AzimRotation) : 0.0f));
    const float recElev = ray.dir.elev;
    const float srcAzim = ray.startDir.azim - (source ? source->AzimRotation : 0.0f);
    const float srcElev = ray.startDir.elev - (source ? source->ElevRotation : 0.0f);
    const float polarity = ArrivalPolarity(ray, true);
    Magnitudes(srcPattern, srcAzim, srcElev, 0, srcMag);
    // The arrays lie apart: the bands may be taken several at once.
    const float* __restrict s = srcMag.data();
    for (unsigned c = 0; c < NumChannels; ++c) {
        Magnitudes(recPattern, recAzim, recElev, c, recMag);
        const float* __restrict m = recMag.data();
        float* __restrict o = out + std::size_t{c} * n;
        for (unsigned b = 0; b < n; ++b) o[b] = m[b] * (polarity * std::sqrt(e[b] * s[b]));
    }
}

bool TResult::LateMagnitudesUniform() const
{
    const TDirectivity* srcPattern = source ? source->directivity : nullptr;
    const TDirectivity* recPattern = receiver ? receiver->directivity : nullptr;
    return (!srcPattern || srcPattern->Uniform()) && (!recPattern || recPattern->Uniform());
}

void TResult::UniformLateAmplitudes(const TRay& ray, unsigned channels, unsigned bands, float* out)
{
    // Every magnitude is 1, and a product by 1 is exact: the same bits as LateAmplitudes' steps.
    const float polarity = ArrivalPolarity(ray, true);
    const float* __restrict e = ray.spectrum.data();
    for (unsigned c = 0; c < channels; ++c) {
        float* __restrict o = out + std::size_t{c} * bands;
        for (unsigned b = 0; b < bands; ++b) o[b] = polarity * std::sqrt(e[b]);
    }
}

void TResult::InsertLate(uint32_t index, uint32_t order, const float* amplitudes)
{
    // InsertRay's bookkeeping for an arrival past ClusterOrder (never the direct sound).
    if (index >= MaxLength) return;
    DirectSoundIndex = std::min(DirectSoundIndex, index);
    ++LateRefCount;
    if (index < MinFirstIndex) MinFirstIndex = index;
    if (order > MaxReflection) {
        MaxReflection = order;
        MaxReflectionIndex = index;
    }
    ++NumReflections;
    if (IR.size() < NumChannels) return;
    if (lateLayout_ != LateLayout::kSideBySide && !StartLateSideBySide()) {
        MakePendingLate();
        for (unsigned c = 0; c < NumChannels; ++c)
            for (unsigned b = 0; b < NumBands; ++b) IR[c][b][index] += amplitudes[c * NumBands + b];
        return;
    }
    // The same sums, in the same order, side by side.
    const std::size_t n = std::size_t{NumChannels} * NumBands;
    float* x = lateSums_ + std::size_t{index} * n;
    for (std::size_t j = 0; j < n; ++j) x[j] += amplitudes[j];
}

bool TResult::StartLateSideBySide()
{
    // Decided once, at the first late arrival, in a block of the pair's own.
    if (lateLayout_ != LateLayout::kUnknown) return false;
    try {
        if (KeepLateSumsIn(std::make_shared<LateSumArena>(LateSumArena::SliceBytes(LateSumFloats())))) return true;
    } catch (const std::bad_alloc&) {
        // Summed in place.
    }
    lateLayout_ = LateLayout::kInPlace;
    return false;
}

bool TResult::KeepLateSumsIn(const std::shared_ptr<LateSumArena>& arena)
{
    // Only over a response of whole band vectors that nothing has added to yet.
    if (lateLayout_ != LateLayout::kUnknown || !arena || MaxLength == 0 || NumBands == 0 || IR.size() < NumChannels)
        return false;
    for (unsigned c = 0; c < NumChannels && !latePending_; ++c) {
        if (IR[c].size() < NumBands) return false;
        for (unsigned b = 0; b < NumBands; ++b) {
            const Band& x = IR[c][b];
            if (x.size() != MaxLength) return false;
            for (float v : x)
                if (v != 0.0f || std::signbit(v)) return false;
        }
    }
    float* slice = arena->Take(LateSumFloats());
    if (!slice) return false;
    lateArena_ = arena;
    lateSums_ = slice;
    lateLayout_ = LateLayout::kSideBySide;
    latePending_ = false;  // the sums are the response from now on
    for (unsigned c = 0; c < NumChannels; ++c)
        for (unsigned b = 0; b < NumBands; ++b) Band().swap(IR[c][b]);
    return true;
}

void TResult::MakePendingLate()
{
    if (!latePending_) return;
    IR = ZeroedBands(NumChannels, NumBands, MaxLength);
    latePending_ = false;
}

void TResult::SettleLate()
{
    if (lateLayout_ != LateLayout::kSideBySide) {
        MakePendingLate();
        return;
    }
    const std::size_t n = std::size_t{NumChannels} * NumBands;
    // Out of memory: the sums stay side by side, and say so.
    BandResponses settled = ZeroedBands(NumChannels, NumBands, MaxLength);
    // One pass over the sums, each band vector filled in step.
    std::vector<float*> to;
    to.reserve(n);
    for (unsigned c = 0; c < NumChannels; ++c)
        for (unsigned b = 0; b < NumBands; ++b) to.push_back(settled[c][b].data());
    const float* from = lateSums_;
    for (uint32_t i = 0; i < MaxLength; ++i, from += n)
        for (std::size_t j = 0; j < n; ++j) to[j][i] = from[j];
    for (unsigned c = 0; c < NumChannels; ++c)
        for (unsigned b = 0; b < NumBands; ++b) IR[c][b].swap(settled[c][b]);
    LateSumArena::Release(lateSums_, LateSumFloats());
    lateSums_ = nullptr;
    lateArena_.reset();
    lateLayout_ = LateLayout::kInPlace;
}

void TResult::AcumulateDirectSound(TRay* ray)
{
    TRay& D = *DirectSoundRay;
    if (ray->fatordist > D.fatordist) {
        D.index = ray->index;
        D.dir = ray->dir;
        D.startDir = ray->startDir;
        D.fatordist = ray->fatordist;
        D.ID = ray->ID;
        DirectSoundIndex = ray->index;
    }
    TDirectivity* srcPattern = source ? source->directivity : nullptr;
    Magnitudes(srcPattern, D.startDir.azim - (source ? source->AzimRotation : 0.0f),
               D.startDir.elev - (source ? source->ElevRotation : 0.0f), 0, SourceSpectrum);
    for (unsigned b = 0; b < NumBands && b < D.num_bands; ++b) D.spectrum[b] += ray->spectrum[b] * SourceSpectrum[b];
    ++D.reflections;
}
