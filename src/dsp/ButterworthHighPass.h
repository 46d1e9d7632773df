#pragma once
// A causal Butterworth high-pass of even order: cascaded second-order sections from the bilinear
// transform (cut-off prewarped), run in double precision, so that poles a few hertz from 0 Hz
// keep their place.

#include <cstddef>
#include <vector>

class ButterworthHighPass {
public:
    // Order (even, at least 2; an odd order is raised by one) and the -3 dB frequency, both in
    // hertz. A cut-off outside (0, fs / 2) gives a filter that passes everything unchanged.
    ButterworthHighPass(unsigned order, double cutoffHz, double sampleRateHz);

    // Filters x in place, continuing from the state the last call left.
    void Process(float* x, std::size_t n);
    // Filters x forwards and then backwards from a cleared state each way: no delay, the power
    // gain squared. x needs RingingSamples() of silence at both ends for the ringing.
    void ProcessBothWays(float* x, std::size_t n);
    void Reset();

    // |H(f)|^2 at f hertz, as the design gives it.
    double PowerGain(double frequencyHz) const;
    // Samples after which its impulse response has fallen below 1e-8 of its peak: sixteen
    // periods of the cut-off (0 for a filter that passes everything).
    std::size_t RingingSamples() const;

private:
    struct Section {
        double b0, b1, b2, a1, a2;
        double s1 = 0.0, s2 = 0.0;  // transposed direct form state
    };
    std::vector<Section> sections_;
    unsigned order_ = 0;
    double warpedCutoff_ = 0.0, sampleRate_ = 0.0, cutoff_ = 0.0;
};
