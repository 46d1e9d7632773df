/*
 * Checks the room-acoustic measures computed from an impulse response: the backward-summed energy
 * decay curve with its partial and start-only forms, reverberation and decay times fitted on it,
 * clarity C80, definition D50 and centre time, line fits, receiver-sphere ray probabilities and
 * small array helpers. Decay times come back in samples and are divided by kFs where seconds are
 * meant. Several tests compare results to the bit, so the partial and start-only curve functions
 * must round exactly as GetDecayCurve does, not merely come close. Silent or slope-less responses
 * are expected to give NaN.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/AcousticParams.h"

namespace {

constexpr float kFs = 44100.0f;

// Exponential energy decay with T60 = 1 s on a fixed-seed random-sign carrier (its energy
// follows the envelope exactly, so the expected values hold without statistical spread).
std::vector<float> SyntheticDecay(float seconds)
{
    // A fixed seed keeps every run identical; the sign never changes the energy, since each sample
    // squared is exactly the envelope squared.
    std::mt19937 gen(12345);
    std::bernoulli_distribution sign(0.5);
    // Truncates toward zero: 2.5 s gives 110250 samples.
    const unsigned int n = static_cast<unsigned int>(seconds * kFs);
    std::vector<float> p(n);
    const double decay = 3.0 * std::log(10.0) / kFs;  // amplitude falls 60 dB per second
    for (unsigned int i = 0; i < n; i++) p[i] = (sign(gen) ? 1.0f : -1.0f) * static_cast<float>(std::exp(-decay * i));
    return p;
}

std::vector<float> DecayCurveOf(const std::vector<float>& p)
{
    // One dB value per input sample, the same length as the response.
    std::vector<float> edc(p.size());
    GetDecayCurve(p.data(), edc.data(), static_cast<unsigned int>(p.size()));
    return edc;
}

}  // namespace

TEST(AcousticParams, SyntheticExponentialDecayGivesItsParameters)
{
    std::vector<float> p = SyntheticDecay(2.5f);
    std::vector<float> edc = DecayCurveOf(p);
    const unsigned int n = static_cast<unsigned int>(p.size());

    // Backward summation makes the curve non-increasing; ASSERT stops at the first rise instead of
    // reporting thousands.
    for (unsigned int i = 1; i < n; i++) ASSERT_LE(edc[i], edc[i - 1]) << i;

    // Every fit range on a straight 60 dB-per-second curve must scale to T60 = 1 s, i.e. 44100
    // samples.
    EXPECT_NEAR(GetRevTime(edc.data(), n, -20.0f) / kFs, 1.0, 0.02);
    EXPECT_NEAR(GetRevTime(edc.data(), n, -30.0f) / kFs, 1.0, 0.02);
    EXPECT_NEAR(GetRevTime(edc.data(), n, -60.0f) / kFs, 1.0, 0.02);
    EXPECT_NEAR(GetDecayTime(edc.data(), n, 0.0f, -10.0f) / kFs, 1.0, 0.02);
    EXPECT_NEAR(GetEDT(edc.data(), n) / kFs, 1.0, 0.02);

    // With energy e^{-at}, a = 6 ln 10 per second, C80 = 10 log10((1 - e^{-0.08a}) / (e^{-0.08a} -
    // e^{-2.5a})) ≈ 10 log10(0.669/0.331) ≈ 3.05 dB, and D50 = 1 - e^{-0.05a} ≈ 49.9 %.
    EXPECT_NEAR(GetC80(p.data(), n, 0, kFs), 3.05, 0.02);
    EXPECT_NEAR(GetD50(p.data(), n, 0, kFs), 49.9, 0.1);
    // The centre time of e^{-at} is 1/a = 1/(6 ln 10) s ≈ 72.4 ms; the energy past 2.5 s is far
    // too small to move it.
    EXPECT_NEAR(GetCenterTime(p.data(), n) / kFs * 1000.0, 72.4, 0.1);
}

TEST(AcousticParams, DecayCurveStartIsTheCurvesFirstValueToTheBit)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> wide(-3.0f, 3.0f);
    std::vector<float> noisy(44100);
    for (float& v : noisy) v = wide(gen) * 1e-3f;
    std::vector<float> decay = SyntheticDecay(0.5f);
    std::vector<float> tiny(1000, 1e-30f);  // squares underflow to zero: -inf
    // Low-level noise, a clean decay, values whose squares underflow, all zeros (also -inf), a
    // single sample, and values whose squares exceed the float range.
    const std::vector<std::vector<float>> cases = {noisy, decay, tiny, {0.0f, 0.0f}, {2.0f}, {1.0f, 1e20f, -1e20f}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<float>& p = cases[k];
        const float first = DecayCurveOf(p)[0];
        const float start = DecayCurveStart(p.data(), static_cast<unsigned int>(p.size()));
        // NaN is checked only as NaN, since two NaNs need not share a bit pattern; every other
        // start, infinities included, must match the curve's first value to the bit.
        if (std::isnan(first))
            EXPECT_TRUE(std::isnan(start)) << k;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(start), std::bit_cast<uint32_t>(first))
                << k << ": " << start << " " << first;
    }
}

// A curve worked out down to 70 dB under its start is the whole curve to the bit as far as it
// goes, and every decay time fitted on it (down to 65 dB at most) is the whole curve's.
TEST(AcousticParams, CurveDownToADepthFitsAsTheWholeCurve)
{
    std::mt19937 gen(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // Gaussian noise under an exponential envelope with the given T60, plus an optional constant
    // floor; 1e-3 sits 60 dB under the start and flattens the tail.
    auto decay = [&](double T60, unsigned n, float floorLevel) {
        std::vector<float> p(n);
        const double k = 3.0 * std::log(10.0) / (T60 * kFs);
        for (unsigned i = 0; i < n; i++) p[i] = normal(gen) * (static_cast<float>(std::exp(-k * i)) + floorLevel);
        return p;
    };
    std::vector<float> impulse(500, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> twoSteps(2000, 0.0f);
    twoSteps[10] = 1.0f;
    twoSteps[900] = 1e-4f;  // a step of 80 dB, then the tail
    std::vector<float> withNan = decay(0.3, 4000, 0.0f);
    withNan[2000] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> cases = {decay(0.2, 44100, 0.0f),
                                                   decay(1.0, 44100, 0.0f),
                                                   decay(0.5, 44100, 1e-3f),
                                                   decay(0.05, 4410, 0.0f),
                                                   impulse,
                                                   twoSteps,
                                                   withNan,
                                                   std::vector<float>(300, 0.0f),
                                                   {1.0f},
                                                   {1.0f, 1e-6f}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<float>& p = cases[k];
        const auto n = static_cast<unsigned int>(p.size());
        const std::vector<float> whole = DecayCurveOf(p);
        // Filled with 1.0f so any sample the call leaves unwritten stands out against the expected
        // -inf.
        std::vector<float> part(n, 1.0f);
        // Returns how many leading samples hold the curve, stopping once it is more than 70 dB
        // under its start.
        const unsigned int made = GetDecayCurveDownTo(p.data(), part.data(), n, 70.0f);
        ASSERT_LE(made, n) << k;
        // memcmp compares bits, so even a rounding difference from the whole curve fails.
        EXPECT_EQ(std::memcmp(part.data(), whole.data(), made * sizeof(float)), 0) << k;
        for (unsigned int i = made; i < n; i++) ASSERT_EQ(part[i], -std::numeric_limits<float>::infinity()) << k;
        if (made < n) {
            EXPECT_LT(part[made - 1], part[0] - 70.0f) << k;
        }
        // Compares fitted times by bits, so the NaN results of the degenerate cases must match as
        // well.
        auto same = [&](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
        for (float delta : {-20.0f, -30.0f, -60.0f})
            EXPECT_TRUE(same(GetRevTime(part.data(), n, delta), GetRevTime(whole.data(), n, delta)))
                << k << " " << delta;
        EXPECT_TRUE(same(GetDecayTime(part.data(), n, 0.0f, -10.0f), GetDecayTime(whole.data(), n, 0.0f, -10.0f))) << k;
    }
    // The fast decay stops early; the 1 s one (cut at 1 s) only where its curve falls to the end.
    std::vector<float> curve(44100);
    // At T60 = 0.2 s the curve is 70 dB down after about 70/60 * 0.2 ≈ 0.233 s, roughly 10300
    // samples.
    EXPECT_LT(GetDecayCurveDownTo(cases[0].data(), curve.data(), 44100, 70.0f), 30000u);
    // With the tail cut at 1 s (energy 1e-6), the curve reaches -70 dB only where e^{-at} ≈
    // 1.1e-6, at about 0.993 s or 43800 samples.
    EXPECT_GT(GetDecayCurveDownTo(cases[1].data(), curve.data(), 44100, 70.0f), 43000u);
}

TEST(AcousticParams, LinearCurveFitsExactlyForEveryRange)
{
    // 0 dB falling 0.001 dB per sample: a 60 dB decay takes 60000 samples.
    std::vector<float> edc(100000);
    for (size_t i = 0; i < edc.size(); i++) edc[i] = -0.001f * static_cast<float>(i);
    const unsigned int n = static_cast<unsigned int>(edc.size());
    // A positive range of 30 is expected to fit like -30, and GetRevTime and GetRT must agree on a
    // straight line.
    for (float delta : {-20.0f, -30.0f, -60.0f, 30.0f}) {
        SCOPED_TRACE(delta);
        EXPECT_NEAR(GetRevTime(edc.data(), n, delta), 60000.0, 60.0);
        EXPECT_NEAR(GetRT(edc.data(), n, delta), 60000.0, 60.0);
    }
    EXPECT_NEAR(GetDecayTime(edc.data(), n, 0.0f, -10.0f), 60000.0, 60.0);
    // Ranges that start below 0 dB scale to 60 dB as well: 5 dB over 5000 samples gives 60000.
    EXPECT_NEAR(GetDecayTime(edc.data(), n, -15.0f, -20.0f), 60000.0, 60.0);
}

TEST(AcousticParams, SilentOrDegenerateResponsesGiveNaN)
{
    struct Case {
        const char* name;
        std::vector<float> p;
    };
    std::vector<float> late(8820, 0.0f);
    late[8000] = 1.0f;  // one reflection only, so the decay has no slope
    const Case cases[] = {
        {"silent", std::vector<float>(4410, 0.0f)},
        {"single impulse", {1.0f, 0.0f, 0.0f, 0.0f}},
        {"single late impulse", late},
        {"one sample", {0.5f}},
    };
    // None of these curves has a falling stretch to fit, so each time is expected as NaN.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int n = static_cast<unsigned int>(c.p.size());
        std::vector<float> edc = DecayCurveOf(c.p);
        EXPECT_TRUE(std::isnan(GetRevTime(edc.data(), n, -20.0f)));
        EXPECT_TRUE(std::isnan(GetRevTime(edc.data(), n, -60.0f)));
        EXPECT_TRUE(std::isnan(GetDecayTime(edc.data(), n, 0.0f, -10.0f)));
    }
    const std::vector<float> silent(4410, 0.0f);
    // Silence has no energy to compare, and each of these ratios is expected as NaN.
    EXPECT_TRUE(std::isnan(GetC80(silent.data(), 4410, 0, kFs)));
    EXPECT_TRUE(std::isnan(GetD50(silent.data(), 4410, 0, kFs)));
    EXPECT_TRUE(std::isnan(GetCenterTime(silent.data(), 4410)));
    // A direct sound at or past the end leaves nothing to measure.
    const std::vector<float> ones(100, 1.0f);
    EXPECT_TRUE(std::isnan(GetC80(ones.data(), 100, 100, kFs)));
    // The direct-sound index 250 lies past the 100 samples.
    EXPECT_TRUE(std::isnan(GetD50(ones.data(), 100, 250, kFs)));
    // A curve that never falls 5 dB, and an empty one.
    const std::vector<float> flat(1000, -3.0f);
    EXPECT_TRUE(std::isnan(GetRevTime(flat.data(), 1000, -20.0f)));
    EXPECT_TRUE(std::isnan(GetRevTime(flat.data(), 0, -20.0f)));
    EXPECT_TRUE(std::isnan(GetEDT(flat.data(), 1000)));
}

TEST(AcousticParams, DecayCurveSumsEnergyFromTheEnd)
{
    const float p[] = {1.0f, -1.0f, 2.0f, 0.0f, 0.0f};
    float edc[5];
    GetDecayCurve(p, edc, 5);
    // Squares 1, 1, 4, 0, 0 summed from the end give 6, 5, 4, 0, 0; the curve is 10 log10 of those
    // sums, not normalized to its start, so edc[0] ≈ 7.78 dB.
    EXPECT_FLOAT_EQ(edc[0], 10.0f * std::log10(6.0f));
    EXPECT_FLOAT_EQ(edc[1], 10.0f * std::log10(5.0f));
    EXPECT_FLOAT_EQ(edc[2], 10.0f * std::log10(4.0f));
    // A zero sum becomes -inf, not NaN or a floor value.
    EXPECT_TRUE(std::isinf(edc[3]) && edc[3] < 0);
    EXPECT_TRUE(std::isinf(edc[4]) && edc[4] < 0);

    float sums[5];
    GetDecayCurveNoLOG(p, sums, 5);
    const float expected[] = {6.0f, 5.0f, 4.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; i++) EXPECT_EQ(sums[i], expected[i]);
}

TEST(AcousticParams, ClarityDefinitionAndCentreTimeOnSimpleResponses)
{
    // Energy 1 at the direct sound and 1 at 100 ms; at 1000 Hz, 80 ms is 80 samples.
    std::vector<float> p(200, 0.0f);
    // At fs = 1000 Hz each sample is 1 ms; the second impulse is 100 ms after the direct sound at
    // sample 10, outside both the 80 ms and the 50 ms window.
    p[10] = 1.0f;
    p[110] = 1.0f;
    // Equal early and late energy: C80 = 10 log10(1/1) = 0 dB and D50 = 50 %.
    EXPECT_NEAR(GetC80(p.data(), 200, 10, 1000.0f), 0.0, 1e-5);
    EXPECT_NEAR(GetD50(p.data(), 200, 10, 1000.0f), 50.0, 1e-4);
    // The centre time is the energy-weighted mean sample index from the start of the array, not
    // from the direct sound: (10 + 110)/2 = 60.
    EXPECT_NEAR(GetCenterTime(p.data(), 200), 60.0, 1e-4);

    p[110] = 0.0f;  // nothing after 80 ms
    // With no late energy C80 comes out as 80 rather than +inf.
    EXPECT_NEAR(GetC80(p.data(), 200, 10, 1000.0f), 80.0, 1e-4);
    EXPECT_NEAR(GetD50(p.data(), 200, 10, 1000.0f), 100.0, 1e-4);
    EXPECT_NEAR(GetCenterTime(p.data(), 200), 10.0, 1e-6);

    p[10] = 0.0f;
    p[150] = 1.0f;  // nothing in the first 80 ms
    const float c80 = GetC80(p.data(), 200, 10, 1000.0f);
    // With no early energy C80 is -inf, with no bound like the 80 above, and D50 is 0.
    EXPECT_TRUE(std::isinf(c80) && c80 < 0);
    EXPECT_EQ(GetD50(p.data(), 200, 10, 1000.0f), 0.0f);
}

TEST(AcousticParams, LineFits)
{
    const float line[] = {0.0f, -1.0f, -2.0f};
    // Fits the values against their indexes 0 to 2; the result's x is the intercept and y the
    // slope.
    TPoint3D fit = LinearFitting(line, 0u, 3u);
    EXPECT_NEAR(fit.x, 0.0, 1e-6);
    EXPECT_NEAR(fit.y, -1.0, 1e-6);

    const float xs[] = {1.0f, 2.0f, 4.0f}, ys[] = {3.0f, 5.0f, 9.0f};
    // The pairs (1,3), (2,5), (4,9) lie on y = 1 + 2x.
    fit = LinearFitting(xs, ys, 3);
    EXPECT_NEAR(fit.x, 1.0, 1e-5);
    EXPECT_NEAR(fit.y, 2.0, 1e-5);

    // No point, or a single point: (0, 0, midpoint).
    fit = LinearFitting(line, 1, 2);
    EXPECT_EQ(fit, TPoint3D(0.0, 0.0, 1.0));
    fit = LinearFitting(line, 2, 2);
    EXPECT_EQ(fit, TPoint3D(0.0, 0.0, 2.0));

    // Energies falling 1 dB per sample, with a zero that is skipped.
    std::vector<float> energy(20);
    for (int i = 0; i < 20; i++) energy[i] = std::pow(10.0f, -static_cast<float>(i) / 10.0f);
    energy[7] = 0.0f;
    // The zero at index 7 would be -inf dB and is skipped; the line is fitted on the dB levels
    // from index 2 on, and its intercept refers to index 0, where the level is 0 dB.
    fit = GetLinearParameters(energy.data(), 2, 20);
    EXPECT_NEAR(fit.y, -1.0, 1e-4);
    EXPECT_NEAR(fit.x, 0.0, 1e-3);
    // Pressures: the level of p^2 falls 2 dB per sample when p falls 1 dB.
    fit = GetLinearParameters_Bir(energy.data(), 2, 20);
    EXPECT_NEAR(fit.y, -2.0, 1e-4);
}

TEST(AcousticParams, ReceiverSphereRayStatistics)
{
    // A sphere of radius 0.5 at distance 0 gives probability 0.5, and DistanceForRayProb maps 0.5
    // back to 0.
    EXPECT_FLOAT_EQ(RayProbability(0.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(DistanceForRayProb(0.5f, 0.5f), 0.0f);
    for (float d : {0.3f, 1.0f, 5.0f, 40.0f}) {
        SCOPED_TRACE(d);
        // DistanceForRayProb must invert RayProbability to within 0.2 % of the distance, near and
        // far.
        EXPECT_NEAR(DistanceForRayProb(RayProbability(d, 0.5f), 0.5f), d, d * 2e-3);
    }
    for (unsigned int N : {10u, 1000u, 100000u}) {
        SCOPED_TRACE(N);
        // MaxProbRayDistance(N, r) is expected to equal the distance where the probability is 1/N,
        // stretched by 1/(1 - 2/N); for N = 10 that factor is 1.25.
        const double a = 1.0 - 2.0 / N;
        EXPECT_NEAR(MaxProbRayDistance(N, 0.5f), DistanceForRayProb(1.0f / N, 0.5f) / a,
                    MaxProbRayDistance(N, 0.5f) * 1e-3);
    }
}

TEST(AcousticParams, ArrayUtilities)
{
    std::vector<float> v = {1, 2, 3, 4, 5};
    // Reverses in place; an odd length leaves the middle element where it was.
    FlipVector(v.data(), 5);
    EXPECT_EQ(v, (std::vector<float>{5, 4, 3, 2, 1}));
    v = {1, 2, 3, 4};
    FlipVector(v.data(), 4);
    EXPECT_EQ(v, (std::vector<float>{4, 3, 2, 1}));

    std::vector<float> zeros(4, 0.0f);
    // All zeros: returns 1 and leaves the data unchanged.
    EXPECT_EQ(Normalize(zeros.data(), 4), 1.0f);
    EXPECT_EQ(zeros, std::vector<float>(4, 0.0f));
    v = {1, -4, 2};
    // Divides by the largest magnitude, 4 from -4, and returns it; signs are kept.
    EXPECT_EQ(Normalize(v.data(), 3), 4.0f);
    EXPECT_EQ(v, (std::vector<float>{0.25f, -1.0f, 0.5f}));
}

TEST(AcousticParams, MovingAverageIsCentredAndStaysInsideShortArrays)
{
    // (length, block) pairs, including arrays shorter than half a block.
    const unsigned int cases[][2] = {{20, 5}, {20, 4}, {7, 1}, {3, 8}, {1, 9}, {5, 30}};
    for (const auto& c : cases) {
        // h = B/2 rounds down, so for even B the window reaches one sample further ahead than
        // behind.
        const unsigned int n = c[0], B = c[1], h = B / 2;
        SCOPED_TRACE(testing::Message() << n << " " << B);
        std::vector<float> x(n);
        // A repeating five-value pattern: -1.5, 0.5, 2.5, -0.5, 1.5.
        for (unsigned int i = 0; i < n; i++) x[i] = static_cast<float>((i * 7) % 5) - 1.5f;
        std::vector<float> expected(n);
        for (unsigned int j = 0; j < n; j++) {
            double sum = 0.0;
            // Reference: the sum of x[j+h-B+1 .. j+h], with samples outside the array counted as
            // zero, divided by B even when fewer lie inside; e.g. B = 5, j = 0 sums x[0..2] = -1.5
            // + 0.5 + 2.5 = 1.5, and 1.5/5 = 0.3.
            for (long i = static_cast<long>(j + h) - B + 1; i <= static_cast<long>(j + h); i++)
                if (i >= 0 && i < static_cast<long>(n)) sum += x[i];
            expected[j] = static_cast<float>(sum / B);
        }
        MovingAvgFilter(x.data(), n, B);
        for (unsigned int j = 0; j < n; j++) EXPECT_NEAR(x[j], expected[j], 1e-5) << j;
    }
}
