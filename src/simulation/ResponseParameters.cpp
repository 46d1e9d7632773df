// A response's figures per octave band and broadband.

#include "simulation/ResponseParameters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "dsp/AcousticParams.h"
#include "dsp/ButterworthHighPass.h"
#include "dsp/FIRDesign.h"
#include "simulation/ParallelFor.h"
#include "simulation/TextFields.h"

namespace {

// A-weighting at the nominal octave centres 62.5 Hz ... 16 kHz, dB.
constexpr float kAWeighting[9] = {-26.2f, -16.1f, -8.6f, -3.2f, 0.0f, 1.2f, 1.0f, -1.1f, -6.6f};

float AWeighting(unsigned band)
{
    return band < 9 ? kAWeighting[band] : 0.0f;
}

// A decay fit needs points between its two thresholds. A curve that falls through the whole
// span from one sample to the next (an impulse without reverberation) leaves none, and its time
// comes from the line through those two samples instead: a few samples at most, 0 where the
// curve ends.
float DecayTimeOrStep(const std::vector<float>& E, unsigned M, float startLevel, float delta, float fitted)
{
    if (!std::isnan(fitted) || M == 0 || !std::isfinite(E[0])) return fitted;
    const float first = E[0] + startLevel, last = first - std::fabs(delta);
    unsigned t1 = 0;
    while (t1 < M && !(first > E[t1])) ++t1;
    if (t1 == 0 || t1 >= M) return fitted;
    unsigned t2 = t1;
    while (t2 < M && !(last >= E[t2])) ++t2;
    if (t2 >= M || t2 > t1 + 1) return fitted;
    const float slope = (E[t2] - E[t1 - 1]) / static_cast<float>(t2 - t1 + 1);
    return -60.0f / slope;
}

// The reach of decay curve E (M samples from sample `first` of the response): a line through
// the levels of the energy in the last ten twentieths of the curve (at least 10 ms each) gives the
// decay's rate at its end and the energy the response would hold past it.
DecayReach ReachOf(const std::vector<float>& E, unsigned M, unsigned first, float FSample)
{
    constexpr unsigned kParts = 20, kFitted = 10;
    DecayReach reach;
    reach.endTime = static_cast<float>(first + M) / FSample;
    if (M == 0 || !std::isfinite(E[0])) return reach;
    const unsigned W = std::max(M / kParts, static_cast<unsigned>(FSample * 0.01f));
    if (M < kFitted * W + W) return reach;
    // The curve relative to its start, as energy.
    auto linear = [&](unsigned n) { return n < M && std::isfinite(E[n]) ? std::pow(10.0, (E[n] - E[0]) / 10.0) : 0.0; };
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (unsigned k = 0; k < kFitted; ++k) {
        const unsigned from = M - (kFitted - k) * W;
        const double energy = linear(from) - linear(from + W);
        if (!(energy > 0.0)) {
            // The curve ended (or fell past its depth) ahead of the response's end: nothing was cut.
            reach.endLevel = -std::numeric_limits<float>::infinity();
            return reach;
        }
        const double y = 10.0 * std::log10(energy);
        sx += k;
        sy += y;
        sxx += static_cast<double>(k) * k;
        sxy += k * y;
    }
    const double slope = (kFitted * sxy - sx * sy) / (kFitted * sxx - sx * sx);  // dB per part
    if (!(slope < 0.0)) return reach;
    const double lastLevel = (sy - slope * sx) / kFitted + slope * (kFitted - 1);
    const double q = std::pow(10.0, slope / 10.0);
    const double past = std::pow(10.0, lastLevel / 10.0) * q / (1.0 - q);
    reach.endLevel = static_cast<float>(10.0 * std::log10(past / (1.0 + past)));
    reach.rate = static_cast<float>(slope / W * FSample);
    return reach;
}

// The eight time and energy parameters of one response into p. The levels and the energy sums
// take the whole response; the times count from the first sound, like the energy ratios: the
// decay curve starts there (the band filters ring ahead of it, and the delay before it is no
// part of the decay), and the centre time is measured from it.
void DecayParameters(TMonoParams& p, const std::vector<float>& r, unsigned FirstSound, float FSample, DecayReach* reach)
{
    const auto N = static_cast<unsigned>(r.size());
    if (FirstSound >= N) FirstSound = 0;
    p.SPL = DecayCurveStart(r.data(), N) + 94.0f;
    p.CT = (GetCenterTime(r.data(), N) - static_cast<float>(FirstSound)) / FSample * 1000.0f;
    p.C80 = GetC80(r.data(), N, FirstSound, FSample);
    p.D50 = GetD50(r.data(), N, FirstSound, FSample);

    const unsigned M = N - FirstSound;
    std::vector<float> E(M);
    // The deepest fit (T60's) ends 65 dB under the curve's start: nothing past 70 dB is read.
    GetDecayCurveDownTo(r.data() + FirstSound, E.data(), M, 70.0f);
    auto fit = [&](float startLevel, float delta, float fitted) {
        return DecayTimeOrStep(E, M, startLevel, delta, fitted) / FSample;
    };
    p.T20 = fit(-5.0f, -20.0f, GetRevTime(E.data(), M, -20.0f));
    p.T30 = fit(-5.0f, -30.0f, GetRevTime(E.data(), M, -30.0f));
    p.T60 = fit(-5.0f, -60.0f, GetRevTime(E.data(), M, -60.0f));
    p.EDT = fit(0.0f, -10.0f, GetDecayTime(E.data(), M, 0.0f, -10.0f));
    if (reach) *reach = ReachOf(E, M, FirstSound, FSample);
}

}  // namespace

float DecayReach::TimeToReach(float depth) const
{
    if (!(endLevel > -depth)) return endTime;
    return endTime + (-depth - endLevel) / rate;
}

float ResponseSampleAsWritten(float v)
{
    float read = v;
    if (!std::isfinite(v) || GeneralAsRead(v, read)) return read;
    thread_local std::string text;
    text.clear();
    AppendGeneral(text, v);
    return ParseFloat(text, read) ? read : v;
}

void ResponseParameters(std::vector<TMonoParams>& Param, const std::vector<float>& response, uint32_t firstSound,
                        const ResponseBands& bands, const std::function<unsigned()>& threads,
                        std::vector<DecayReach>* reach)
{
    const uint32_t NumBands = bands.NumBands, BaseLength = bands.BaseLength;
    const float FSample = bands.FSample;
    const auto N = static_cast<uint32_t>(response.size());
    auto share = [&threads] { return threads ? std::max(1u, threads()) : 1u; };
    Param.assign(std::size_t{NumBands} + 1, TMonoParams());
    if (reach) reach->assign(std::size_t{NumBands} + 1, DecayReach());
    auto reachOf = [reach](std::size_t k) { return reach ? &(*reach)[k] : nullptr; };

    // A silent response (or band) has no level, decay, ratio or centre: its figures are
    // undefined (written "nan"), not 0, which would read as a level of 0 dB.
    const float undefined = std::numeric_limits<float>::quiet_NaN();
    auto silent = [&](TMonoParams& p) {
        p.T20 = p.T30 = p.T60 = p.EDT = p.C80 = p.D50 = p.SPL = p.SPL_A = p.CT = undefined;
    };
    float total = 0.0f;
    for (float v : response) total += std::fabs(v);
    if (!(total > 0.0f) || N == 0) {
        for (TMonoParams& p : Param) silent(p);
        return;
    }

    // The broadband set and each band's on the pair's threads (each computed as on one thread,
    // from a response of its own); the A-weighted sum then adds the bands in order.
    std::vector<char> counted(NumBands, 0);
    // Every band filters the same response with a filter of one length: the response's block
    // transforms are made once, side by side.
    SignalSpectra spectra(response.data(), N, BaseLength);
    if (spectra.Usable()) ParallelFor(spectra.Pairs(), share, [&](std::size_t p) { spectra.TransformPair(p); });
    ParallelFor(std::size_t{NumBands} + 1, share, [&](std::size_t task) {
        std::vector<float> r = response;
        if (task == NumBands) {
            DecayParameters(Param[NumBands], r, firstSound, FSample, reachOf(NumBands));
            return;
        }
        const uint32_t b = static_cast<uint32_t>(task);
        std::vector<float> filter(BaseLength), whole;
        double outside = 0.0;
        if (BaseLength > 0) {
            AnalysisBandDesign(filter.data(), BaseLength, bands.octaveFreqs, NumBands, b);
            // A band past the Nyquist frequency is not in the response: it reads as silent.
            if (std::all_of(filter.begin(), filter.end(), [](float v) { return v == 0.0f; })) {
                silent(Param[b]);
                return;
            }
            // The band as Filter gives it (its delay removed), and the energy of its filter's
            // response ahead of the first sample (an arrival within half the filter's length of
            // the start) and past the last: it belongs to the band's level.
            whole.resize(static_cast<std::size_t>(N) + BaseLength - 1);
            if (spectra.Usable())
                spectra.Filter(filter.data(), whole.data());
            else
                FFTFilt(filter.data(), BaseLength, response.data(), N, whole.data());
            // The lowest band's class-1 lower skirt, without delay: nothing below its octave
            // leaks in.
            std::size_t lead = 0;
            if (b == 0) {
                ButterworthHighPass lowCut = LowestAnalysisBandLowCut(bands.octaveFreqs);
                lead = lowCut.RingingSamples();
                whole.insert(whole.begin(), lead, 0.0f);
                whole.resize(whole.size() + lead, 0.0f);
                lowCut.ProcessBothWays(whole.data(), whole.size());
            }
            const std::size_t shift = lead + BaseLength / 2;
            std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(shift), N, r.begin());
            for (std::size_t n = 0; n < whole.size(); ++n)
                if (n < shift || n >= shift + N) outside += static_cast<double>(whole[n]) * whole[n];
        }
        DecayParameters(Param[b], r, firstSound, FSample, reachOf(b));
        if (outside > 0.0 && std::isfinite(Param[b].SPL)) {
            const double inside = std::pow(10.0, (static_cast<double>(Param[b].SPL) - 94.0) / 10.0);
            Param[b].SPL = static_cast<float>(10.0 * std::log10(inside + outside) + 94.0);
        }
        Param[b].SPL_A = Param[b].SPL + AWeighting(b);
        counted[b] = 1;
    });
    double sumA = 0.0;
    for (uint32_t b = 0; b < NumBands; ++b)
        if (counted[b] && !std::isnan(Param[b].SPL_A))
            sumA += std::pow(10.0, static_cast<double>(Param[b].SPL_A) / 10.0);
    Param[NumBands].SPL_A = sumA > 0.0 ? static_cast<float>(10.0 * std::log10(sumA)) : undefined;
}
