// A response's figures counted from its direct sound's sample, on synthetic decays.

#include "simulation/ResponseParameters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// The octave bands from 62.5 Hz as fractions of half the sample rate; `bands` points into `centres`.
ResponseBands OctaveBands(std::vector<float>& centres)
{
    centres.assign(kBandCount, 0.0f);
    for (unsigned b = 0; b < kBandCount; ++b)
        centres[b] = std::ldexp(1.0f, static_cast<int>(b)) * 62.5f / (kRate / 2.0f);
    ResponseBands bands;
    bands.octaveFreqs = centres.data();
    bands.NumBands = kBandCount;
    bands.BaseLength = kFilterTaps;
    bands.FSample = kRate;
    return bands;
}

std::vector<TMonoParams> Figures(const std::vector<float>& response, unsigned firstSound)
{
    std::vector<float> centres;
    const ResponseBands bands = OctaveBands(centres);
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

namespace {

uint32_t WrittenSampleBits(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float SampleFromBits(uint32_t b)
{
    float v = 0.0f;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// A sample rounded as the response file holds it: printf("%g") read back, by strtod and by
// std::from_chars, which must agree.
void ExpectRoundedAsTheFileHoldsIt(float v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    const float byStrtod = static_cast<float>(std::strtod(text, nullptr));
    float byChars = 0.0f;
    std::from_chars(text, text + std::strlen(text), byChars);
    ASSERT_EQ(WrittenSampleBits(byStrtod), WrittenSampleBits(byChars)) << text;
    ASSERT_EQ(WrittenSampleBits(ResponseSampleAsWritten(v)), WrittenSampleBits(byStrtod))
        << std::hexfloat << v << " " << text;
}

}  // namespace

// The rounding of a sample to what its response file holds is numeric; it gives, bit for bit,
// what reading the printed text back gives: at ties of the sixth digit, around every power of
// ten, at the ends of the range, for subnormals and zeros, and for random bit patterns and
// response-like values. Infinities and NaN stay as they are.
TEST(ResponseSampleAsWritten, IsThePrintedSampleReadBack)
{
    std::vector<float> cases = {0.0f,     -0.0f,        1.0f,          -1.0f, FLT_MAX, -FLT_MAX, FLT_MIN,
                                -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 0.5f,  1.5f,    0.1f,     0.3f};
    // Exact ties of the sixth digit (printf rounds them to even) and their neighbours.
    for (float t : {1000005.0f, 1000015.0f, 1234565.0f, 9999995.0f, 100000.5f, 100001.5f, 999999.5f, 0.0001220703125f,
                    3.0517578125e-05f})
        for (float s : {1.0f, -1.0f}) {
            cases.push_back(s * t);
            cases.push_back(std::nextafter(s * t, 0.0f));
            cases.push_back(std::nextafter(s * t, s * INFINITY));
        }
    // A few floats on each side of every power of ten, and of the points where six digits
    // round up into the next decade.
    for (int k = -45; k <= 38; ++k) {
        for (double at : {std::pow(10.0, k), 9.999995 * std::pow(10.0, k - 1)}) {
            const float f = static_cast<float>(at);
            if (!std::isfinite(f)) continue;
            float up = f, down = f;
            for (int i = 0; i < 4; ++i) {
                cases.push_back(up);
                cases.push_back(-down);
                up = std::nextafter(up, INFINITY);
                down = std::nextafter(down, 0.0f);
            }
        }
    }
    // Subnormals: the smallest, the largest, and around each power of two between.
    for (uint32_t b = 1; b < 0x800000u; b <<= 1)
        for (uint32_t d : {b - 1, b, b + 1, 0x7FFFFFu - b}) cases.push_back(SampleFromBits(d));
    for (float v : cases) ExpectRoundedAsTheFileHoldsIt(v);

    std::mt19937 gen(89);
    for (int i = 0; i < 400000; ++i) {
        const float v = SampleFromBits(gen());
        if (std::isfinite(v)) ExpectRoundedAsTheFileHoldsIt(v);
    }
    // Responses, down to where their tails end: values from 1e-45 to 10, either sign.
    std::uniform_real_distribution<double> exponent(-45.0, 1.0);
    for (int i = 0; i < 400000; ++i) {
        const float v = static_cast<float>(std::pow(10.0, exponent(gen)));
        ExpectRoundedAsTheFileHoldsIt(i % 2 ? -v : v);
    }

    for (float v : {INFINITY, -INFINITY}) EXPECT_EQ(ResponseSampleAsWritten(v), v);
    EXPECT_TRUE(std::isnan(ResponseSampleAsWritten(NAN)));
}

namespace {

// A decay of the given T60 from `onset` to the response's end, on the random-sign carrier.
std::vector<float> CutDecay(double t60, unsigned onset, unsigned length)
{
    std::mt19937 gen(7);
    std::bernoulli_distribution sign(0.5);
    std::vector<float> p(length, 0.0f);
    const double decay = 3.0 * std::log(10.0) / (t60 * kRate);
    for (unsigned m = 0; onset + m < length; ++m)
        p[onset + m] = (sign(gen) ? 1.0f : -1.0f) * static_cast<float>(std::exp(-decay * m));
    return p;
}

struct ReachCase {
    double t60, seconds;  // the decay, and the response's length after its onset
    float endLevel;       // dB under the decay's start where the response ends
};

class DecayReachTable : public testing::TestWithParam<ReachCase> {};

}  // namespace

// Where the response ends, its decay lies 60 dB x seconds / T60 down, at -60 / T60 dB per
// second; that is where T30's and T20's ranges end too. A decay that fell 70 dB ahead of its end
// was not cut at all.
TEST_P(DecayReachTable, EndLevelAndRateOfTheDecay)
{
    const ReachCase c = GetParam();
    const unsigned onset = 4410;
    const auto length = static_cast<unsigned>(onset + c.seconds * kRate);
    std::vector<float> centres;
    const ResponseBands bands = OctaveBands(centres);
    std::vector<TMonoParams> param;
    std::vector<DecayReach> reach;
    ResponseParameters(
        param, CutDecay(c.t60, onset, length), onset, bands, [] { return 2u; }, &reach);
    ASSERT_EQ(reach.size(), kBandCount + 1);
    const DecayReach& broadband = reach[kBandCount];
    const double end = static_cast<double>(length) / kRate;
    EXPECT_FLOAT_EQ(broadband.endTime, static_cast<float>(end));
    if (std::isinf(c.endLevel)) {
        EXPECT_EQ(broadband.endLevel, c.endLevel);
        EXPECT_FLOAT_EQ(broadband.TimeToReach(35.0f), static_cast<float>(end));
        return;
    }
    EXPECT_NEAR(broadband.endLevel, c.endLevel, 0.5);
    EXPECT_NEAR(broadband.rate, -60.0 / c.t60, 0.05 * 60.0 / c.t60);
    const double toT30 = end + (35.0 + c.endLevel) * c.t60 / 60.0;
    EXPECT_NEAR(broadband.TimeToReach(35.0f), c.endLevel > -35.0f ? toT30 : end, 0.03);
    // The 1 kHz band carries the same decay, less evenly.
    EXPECT_NEAR(reach[4].endLevel, c.endLevel, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, DecayReachTable,
                         testing::Values(ReachCase{4.0, 2.0, -30.0f}, ReachCase{4.0, 1.5, -22.5f},
                                         ReachCase{2.0, 1.5, -45.0f},
                                         ReachCase{1.0, 1.5, -std::numeric_limits<float>::infinity()}));
