// A response's figures counted from its direct sound's sample, on synthetic decays.

#include "simulation/ResponseParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBandCount = 9;
constexpr unsigned kFilterTaps = 2047;
constexpr unsigned kDecaySamples = 52920;  // 1.2 s

// Silence up to `onset`, then a decay of T60 = 1 s on a fixed-seed random-sign carrier (its
// energy follows the envelope exactly), then silence up to the end.
std::vector<float> DecayAfter(unsigned onset, unsigned length)
{
    std::mt19937 gen(2024);
    std::bernoulli_distribution sign(0.5);
    std::vector<float> p(length, 0.0f);
    const double decay = 3.0 * std::log(10.0) / kRate;
    for (unsigned m = 0; m < kDecaySamples && onset + m < length; ++m)
        p[onset + m] = (sign(gen) ? 1.0f : -1.0f) * static_cast<float>(std::exp(-decay * m));
    return p;
}

// The closed forms of the envelope's energy e^(-2 k m), m counted from the onset.
struct Expected {
    double C80, D50, CT;  // dB, percent, ms
};
Expected FromTheEnvelope()
{
    const double k = 3.0 * std::log(10.0) / kRate;
    double early80 = 0, early50 = 0, all = 0, moment = 0;
    for (unsigned m = 0; m < kDecaySamples; ++m) {
        const double e = std::exp(-2.0 * k * m);
        all += e;
        moment += m * e;
        if (m < 0.08 * kRate) early80 += e;
        if (m < 0.05 * kRate) early50 += e;
    }
    return {10.0 * std::log10(early80 / (all - early80)), 100.0 * early50 / all, moment / all / kRate * 1000.0};
}

std::vector<TMonoParams> Figures(const std::vector<float>& response, unsigned firstSound)
{
    std::vector<float> centres(kBandCount);
    for (unsigned b = 0; b < kBandCount; ++b)
        centres[b] = std::ldexp(1.0f, static_cast<int>(b)) * 62.5f / (kRate / 2.0f);
    ResponseBands bands;
    bands.octaveFreqs = centres.data();
    bands.NumBands = kBandCount;
    bands.BaseLength = kFilterTaps;
    bands.FSample = kRate;
    std::vector<TMonoParams> param;
    ResponseParameters(param, response, firstSound, bands, [] { return 2u; });
    return param;
}

}  // namespace

// However late the direct sound comes, the figures counted from its sample are the decay's:
// the energy ratios and the centre time as the envelope gives them, the decay times 1 s, and
// every band as for any other onset. Counted from sample 0 instead, the centre time grows by
// the onset and C80 and D50 fall.
TEST(ResponseParameters, FiguresCountFromTheDirectSoundsSample)
{
    const Expected expected = FromTheEnvelope();
    const unsigned margin = 4096;
    const std::vector<TMonoParams> reference = Figures(DecayAfter(2048, 2048 + kDecaySamples + margin), 2048);
    for (const unsigned onset : {0u, 441u, 2048u, 9261u}) {
        SCOPED_TRACE(onset);
        const std::vector<float> response = DecayAfter(onset, onset + kDecaySamples + margin);
        const std::vector<TMonoParams> p = Figures(response, onset);
        ASSERT_EQ(p.size(), kBandCount + 1);
        const TMonoParams& g = p[kBandCount];
        EXPECT_NEAR(g.C80, expected.C80, 0.005);
        EXPECT_NEAR(g.D50, expected.D50, 0.01);
        EXPECT_NEAR(g.CT, expected.CT, 0.05);
        for (const float t : {g.EDT, g.T20, g.T30}) EXPECT_NEAR(t, 1.0f, 0.01f);
        // The bands' filters ring ahead of an onset within half their length of the start:
        // from there on every band reads as for any other onset.
        if (onset >= kFilterTaps / 2)
            for (unsigned b = 0; b <= kBandCount; ++b) {
                SCOPED_TRACE(b);
                const TMonoParams &x = p[b], &y = reference[b];
                EXPECT_NEAR(x.C80, y.C80, 0.01);
                EXPECT_NEAR(x.D50, y.D50, 0.02);
                EXPECT_NEAR(x.CT, y.CT, 0.05);
                EXPECT_NEAR(x.EDT, y.EDT, 0.002 * y.EDT);
                EXPECT_NEAR(x.T30, y.T30, 0.002 * y.T30);
                EXPECT_NEAR(x.SPL, y.SPL, 0.01);
            }
        if (onset == 0) continue;
        const TMonoParams fromZero = Figures(response, 0)[kBandCount];
        EXPECT_NEAR(fromZero.CT, expected.CT + onset / kRate * 1000.0, 0.05);
        EXPECT_LT(fromZero.C80, g.C80 - 0.05);
    }
}
