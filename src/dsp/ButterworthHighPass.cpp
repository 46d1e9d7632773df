/*
 * Builds an even-order Butterworth high-pass as a cascade of biquads, one per pole pair, and runs
 * samples through them in transposed direct form II. Each section keeps state that persists
 * between Process calls. Invalid parameters leave the cascade empty, and every method then passes
 * the signal unchanged. ProcessBothWays clears the state around a forward pass and a reversed
 * pass.
 */
#include "dsp/ButterworthHighPass.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double kHighPassPi = 3.14159265358979323846;

}  // namespace

ButterworthHighPass::ButterworthHighPass(unsigned order, double cutoffHz, double sampleRateHz)
{
    if (!(sampleRateHz > 0.0) || !(cutoffHz > 0.0) || !(cutoffHz < sampleRateHz / 2)) return;
    // Order 1 becomes 2, 3 becomes 4, and 6 stays 6.
    order_ = order < 2 ? 2 : order + order % 2;
    sampleRate_ = sampleRateHz;
    cutoff_ = cutoffHz;
    const double w0 = 2.0 * kHighPassPi * cutoffHz / sampleRateHz;
    warpedCutoff_ = std::tan(w0 / 2.0);
    const double c = std::cos(w0), s = std::sin(w0);
    // One section per conjugate pole pair of the analogue prototype, Q = 1 / (2 sin(theta_k)).
    for (unsigned k = 0; k < order_ / 2; ++k) {
        // For order 4, theta is pi/8 and 3pi/8, which gives a Q of about 1.31 and 0.54.
        const double theta = kHighPassPi * (2.0 * k + 1.0) / (2.0 * order_);
        const double q = 1.0 / (2.0 * std::sin(theta));
        const double alpha = s / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Section sec{};
        sec.b0 = (1.0 + c) / 2.0 / a0;
        sec.b1 = -(1.0 + c) / a0;
        sec.b2 = sec.b0;
        sec.a1 = -2.0 * c / a0;
        sec.a2 = (1.0 - alpha) / a0;
        sections_.push_back(sec);
    }
}

void ButterworthHighPass::Process(float* x, std::size_t n)
{
    if (sections_.empty()) return;
    for (std::size_t i = 0; i < n; ++i) {
        double v = x[i];
        for (Section& sec : sections_) {
            const double y = sec.b0 * v + sec.s1;
            sec.s1 = sec.b1 * v - sec.a1 * y + sec.s2;
            sec.s2 = sec.b2 * v - sec.a2 * y;
            v = y;
        }
        x[i] = static_cast<float>(v);
    }
}

void ButterworthHighPass::ProcessBothWays(float* x, std::size_t n)
{
    Reset();
    Process(x, n);
    std::reverse(x, x + n);
    Reset();
    Process(x, n);
    std::reverse(x, x + n);
    Reset();
}

void ButterworthHighPass::Reset()
{
    for (Section& sec : sections_) sec.s1 = sec.s2 = 0.0;
}

double ButterworthHighPass::PowerGain(double frequencyHz) const
{
    if (sections_.empty()) return 1.0;
    const double t = std::tan(kHighPassPi * std::fabs(frequencyHz) / sampleRate_);
    // At the cut-off, t equals warpedCutoff_ and the gain is 0.5; at 0 Hz it is 0.
    if (t == 0.0) return 0.0;
    return 1.0 / (1.0 + std::pow(warpedCutoff_ / t, 2.0 * order_));
}

std::size_t ButterworthHighPass::RingingSamples() const
{
    if (sections_.empty()) return 0;
    // At 48000 Hz with a 100 Hz cut-off, this is 7680 samples.
    return static_cast<std::size_t>(std::ceil(16.0 * sampleRate_ / cutoff_));
}
