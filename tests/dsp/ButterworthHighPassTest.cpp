#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/ButterworthHighPass.h"

namespace {

const double kPiHP = 3.14159265358979323846;

// The filter's impulse response of n samples.
std::vector<float> ImpulseResponse(ButterworthHighPass hp, std::size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    hp.Process(x.data(), n);
    return x;
}

double PowerAt(const std::vector<float>& h, double f, double fs)
{
    std::complex<double> s = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) s += double(h[n]) * std::polar(1.0, -2.0 * kPiHP * f / fs * n);
    return std::norm(s);
}

}  // namespace

// The measured response is the Butterworth magnitude PowerGain gives: -3 dB at the cut-off,
// 6 dB an octave per order below it, nothing at 0 Hz; and it has rung out after RingingSamples.
TEST(ButterworthHighPass, MagnitudeIsTheButterworthOne)
{
    struct Case {
        unsigned order;
        double cutoff, fs;
    };
    const Case cases[] = {{2, 1000.0, 44100.0}, {4, 35.4, 44100.0}, {8, 37.6, 44100.0}, {8, 0.0017, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " at " << c.cutoff << " of " << c.fs);
        const ButterworthHighPass hp(c.order, c.cutoff, c.fs);
        const std::size_t ring = hp.RingingSamples();
        ASSERT_GT(ring, 0u);
        const std::vector<float> h = ImpulseResponse(hp, 2 * ring);
        double peak = 0.0, sum = 0.0, late = 0.0;
        for (std::size_t n = 0; n < h.size(); ++n) {
            peak = std::max(peak, std::fabs(double(h[n])));
            sum += h[n];
            if (n >= ring) late = std::max(late, std::fabs(double(h[n])));
        }
        EXPECT_LT(late, 1e-8 * peak);
        EXPECT_NEAR(sum, 0.0, 1e-6);
        EXPECT_NEAR(10.0 * std::log10(hp.PowerGain(c.cutoff)), -3.01, 0.01);
        for (double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 8.0}) {
            const double f = c.cutoff * ratio;
            const double want = hp.PowerGain(f), got = PowerAt(h, f, c.fs);
            EXPECT_NEAR(10.0 * std::log10(got), 10.0 * std::log10(want), 0.01) << ratio;
            // An octave below the cut-off: 6 dB per order more than at it.
            if (ratio == 0.5) {
                EXPECT_NEAR(10.0 * std::log10(want), -6.02 * c.order, 0.3);
            }
        }
    }
}

// Block by block or sample by sample, the output is the same; Reset starts it afresh; a cut-off
// outside (0, fs / 2) passes the signal unchanged.
TEST(ButterworthHighPass, BlocksSamplesAndPassThrough)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(5000);
    for (float& v : x) v = u(rng);
    ButterworthHighPass whole(6, 50.0, 44100.0), pieces = whole;
    std::vector<float> a = x, b = x;
    whole.Process(a.data(), a.size());
    std::size_t at = 0;
    for (std::size_t len : {1u, 7u, 1000u, 1u, 3991u}) {
        pieces.Process(b.data() + at, len);
        at += len;
    }
    ASSERT_EQ(at, x.size());
    EXPECT_EQ(a, b);
    whole.Reset();
    std::vector<float> c = x;
    whole.Process(c.data(), c.size());
    EXPECT_EQ(a, c);

    for (double cutoff : {0.0, -5.0, 22050.0, 30000.0}) {
        ButterworthHighPass none(4, cutoff, 44100.0);
        std::vector<float> y = x;
        none.Process(y.data(), y.size());
        EXPECT_EQ(y, x) << cutoff;
        EXPECT_EQ(none.PowerGain(10.0), 1.0);
        EXPECT_EQ(none.RingingSamples(), 0u);
    }
}

// Both ways, the filter has the power gain squared and no delay: its impulse response is
// symmetric about the impulse, and it leaves the state cleared.
TEST(ButterworthHighPass, BothWaysHasNoDelay)
{
    ButterworthHighPass hp(6, 35.0, 44100.0);
    const std::size_t ring = hp.RingingSamples();
    std::vector<float> h(2 * ring + 1, 0.0f);
    h[ring] = 1.0f;
    hp.ProcessBothWays(h.data(), h.size());
    for (std::size_t k = 1; k <= ring; ++k) ASSERT_NEAR(h[ring - k], h[ring + k], 1e-6) << k;
    for (double f : {10.0, 30.0, 35.0, 50.0, 200.0})
        EXPECT_NEAR(10.0 * std::log10(PowerAt(h, f, 44100.0)), 20.0 * std::log10(hp.PowerGain(f)), 0.02) << f;
    std::vector<float> x(100, 0.0f);
    x[0] = 1.0f;
    std::vector<float> y = x;
    hp.Process(x.data(), x.size());
    ButterworthHighPass fresh(6, 35.0, 44100.0);
    fresh.Process(y.data(), y.size());
    EXPECT_EQ(x, y);
}
