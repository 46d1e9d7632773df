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

// The reach of decay curve E (M samples from sample `first` of the response; its last `edge`
// samples are the band filter's own fall at the cut, no part of the room's decay). The curve is
// the backward integral of a response cut at its end: the energy the response would hold past
// the cut (X) is missing from every point of it. X is found as the level at the cut of a line
// through the curve with X added back, fitted over its last stretch (from 5 dB under its start,
// narrowed to the last 15 dB where the curve falls further) until the two agree. The integral
// smooths the beating of a low band's few modes, so the rate holds where the band's energy swings.
DecayReach ReachOf(const std::vector<float>& E, unsigned M, unsigned first, float FSample, unsigned edge)
{
    DecayReach reach;
    reach.endTime = static_cast<float>(first + M) / FSample;
    if (M == 0 || !std::isfinite(E[0])) return reach;
    edge = std::min(edge, M / 4);
    const unsigned U = M - edge, minSpan = static_cast<unsigned>(FSample * 0.02f);
    if (U < 4 * minSpan) return reach;
    // The curve's energy left at n, as a share of what the response holds (read at a few points
    // only: the fit's and the search's).
    auto S = [&E](unsigned n) { return std::isfinite(E[n]) ? std::pow(10.0, (E[n] - E[0]) / 10.0) : 0.0; };
    // The curve ended (or fell past its depth) ahead of the cut: nothing was cut.
    const double lastStretch = S(U - minSpan);
    if (!(lastStretch > 0.0) || !(lastStretch < S(U / 2))) {
        reach.endLevel = -std::numeric_limits<float>::infinity();
        return reach;
    }
    constexpr double kFitDepth = 15.0;  // dB above the curve's end that the fit reaches back
    constexpr unsigned kPoints = 64;
    // A first guess: a tenth of what the last 20 ms hold (the curve itself dives to nothing at the cut).
    double X = 0.1 * lastStretch, slope = 0.0;
    for (int iteration = 0; iteration < 50; ++iteration) {
        auto level = [&](unsigned n) { return 10.0 * std::log10(S(n) + X); };
        const double bottom = level(U - 1);
        const double top = level(0) - 5.0;
        // The curve falls: the first point under both bounds, by halving.
        unsigned from = 0, past = U - minSpan;
        while (from < past) {
            const unsigned mid = from + (past - from) / 2;
            if (level(mid) > bottom + kFitDepth || level(mid) > top)
                from = mid + 1;
            else
                past = mid;
        }
        // A line through kPoints levels evenly spread over [from, U).
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (unsigned k = 0; k < kPoints; ++k) {
            const unsigned n = from + static_cast<unsigned>(static_cast<double>(k) * (U - 1 - from) / (kPoints - 1));
            const double x = n, y = level(n);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        slope = (kPoints * sxy - sx * sy) / (kPoints * sxx - sx * sx);  // dB per sample
        if (!(slope < 0.0)) return reach;
        const double atCut = (sy - slope * sx) / kPoints + slope * M;
        const double next = std::pow(10.0, atCut / 10.0);
        const bool settled = std::fabs(next - X) <= 1e-3 * next;
        X = next;
        if (settled) break;
    }
    reach.endLevel = static_cast<float>(10.0 * std::log10(X / (1.0 + X)));
    reach.rate = static_cast<float>(slope * FSample);
    return reach;
}

// The eight time and energy parameters of one response into p. The levels and the energy sums
// take the whole response; the times count from the first sound, like the energy ratios: the
// decay curve starts there (the band filters ring ahead of it, and the delay before it is no
// part of the decay), and the centre time is measured from it.
void DecayParameters(TMonoParams& p, const std::vector<float>& r, unsigned FirstSound, float FSample, DecayReach* reach,
                     unsigned edge)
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
    if (reach) *reach = ReachOf(E, M, FirstSound, FSample, edge);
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
            DecayParameters(Param[NumBands], r, firstSound, FSample, reachOf(NumBands), 0);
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
        // The band filter's fall at the cut: half its length, and the lowest band's low cut.
        const unsigned edge = BaseLength / 2 + (b == 0 ? static_cast<unsigned>(4.0f * FSample / (62.5f * 0.7f)) : 0);
        DecayParameters(Param[b], r, firstSound, FSample, reachOf(b), edge);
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
