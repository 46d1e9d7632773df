#pragma once
// Linear-phase FIR design by frequency sampling, octave band-pass filters, and FIR filtering
// and convolution of whole signals. Frequencies are normalised: 1 is the Nyquist frequency.

#include <cstddef>
#include <memory>
#include <vector>

#include "dsp/ButterworthHighPass.h"
#include "geometry/TComplex.h"

// Designs filter_size taps into filtro from a piecewise-linear magnitude through nfreq break
// points (frequencies ww ascending from 0 to normally 1, magnitudes aa). The magnitude is
// sampled on one grid of multiples of ww[nfreq - 1] / K over a transform of T = 2K > order
// points, given a delay of (filter_size - 1) / 2 samples and windowed with a Hamming window.
void fir2(int filter_size, int nfreq, const float* ww, const float* aa, float* filtro);

// Octave band-pass of FilterLength taps around the normalised centre freqCenter: flat from
// fc / sqrt(2) to fc * sqrt(2), linear skirts down to 0.85 times the lower and up to 1.25
// times the upper edge.
void OctaveBandDesign(float* coefs, unsigned int FilterLength, float freqCenter);

// Band `band` of a set of octave band-passes of FilterLength taps that add up to a pure delay
// of (FilterLength - 1) / 2 samples over the whole range the set covers: adjacent bands share
// one linear crossover ramp across each inner band edge, from the edge / 2^(1/6) to the
// edge * 2^(1/6). The lowest band is flat from 0 Hz, so that the set adds up to the delay from
// there (LowestBandLowCut ends the sum below that band's octave); the upper outer edge falls
// off like OctaveBandDesign's. `centres` are the normalised band centres, ascending, one octave
// apart; a band whose crossover would reach the Nyquist frequency ends the set with the outer
// upper edge, and the bands above it are silent.
void SynthesisBandDesign(float* coefs, unsigned int FilterLength, const float* centres, unsigned int NumBands,
                         unsigned int band);

// The causal high-pass that ends the synthesis set's sum below its lowest band's octave (the set
// is flat from 0 Hz, so that an arrival near a response's start loses nothing ahead of it): sixth
// order, -3 dB at 0.85 times that band's lower edge. It runs at a sample rate of 2 (frequencies
// normalised as above).
ButterworthHighPass LowestBandLowCut(const float* centres);
// The high-pass that follows the lowest analysis band, run both ways (no delay): sixth order,
// -3 dB at 0.8 times the band's lower edge, which gives the band the lower skirt of a class-1
// octave filter.
ButterworthHighPass LowestAnalysisBandLowCut(const float* centres);

// Octave band-pass of FilterLength taps that measures band `band` of the synthesis set above
// without its neighbours: flat where that band alone passes, falling to 0 at each shared edge
// within its crossover ramp (where the ramp is too narrow for FilterLength taps to resolve, the
// octave filter's skirt beyond the edge instead), with the set's outer edges; the lowest band is
// to be followed by LowestAnalysisBandLowCut both ways. Its gain makes the band read its share
// of the spectrum (its octave between the edges it shares; the top band's outer skirt a third)
// in what a flat spectrum gives through the synthesis set and LowestBandLowCut, so that the
// bands of such a response add up to it. Bands the set leaves silent are 0.
void AnalysisBandDesign(float* coefs, unsigned int FilterLength, const float* centres, unsigned int NumBands,
                        unsigned int band);

// Filters x in place with the FIR h, removing the delay of a symmetric filter of odd length
// (x[n] becomes sample n + size_h / 2 of the full convolution).
void Filter(float* x, unsigned int size_x, const float* h, unsigned int size_h);
// Filter with a band-pass of FilterSize taps designed by OctaveBandDesign.
void OctaveBandFilter(float* x, unsigned int size_x, float CenterFreq, unsigned int FilterSize);

// Full linear convolution into y (FilterLength + SignalLength - 1 floats) by overlap-add,
// with the transform size that minimises an operation count.
void FFTFilt(const float* filter, unsigned int FilterLength, const float* signal, unsigned int SignalLength, float* y);
// Entries of each transform buffer FFTFilt uses for sequences of these lengths; 0 when none fits.
unsigned long FFTFiltBlockSize(unsigned long shorter, unsigned long longer);

// The block transforms FFTFilt makes of one signal, kept for several filters of one length:
// each filter then takes an inverse transform a block pair, not a forward one as well. Filter
// gives FFTFilt's bits.
class SignalSpectra {
public:
    // Usable() only where the filter is no longer than the signal (FFTFilt's roles); the
    // signal must outlive this.
    SignalSpectra(const float* signal, unsigned int SignalLength, unsigned int FilterLength);
    ~SignalSpectra();
    SignalSpectra(const SignalSpectra&) = delete;
    SignalSpectra& operator=(const SignalSpectra&) = delete;
    bool Usable() const { return plan_ != nullptr; }
    // The transforms to make, each by TransformPair (on any threads, each once) before Filter.
    std::size_t Pairs() const { return pairs_; }
    void TransformPair(std::size_t p);
    // FFTFilt(filter, FilterLength, signal, SignalLength, y).
    void Filter(const float* filter, float* y) const;

private:
    struct Blocks;
    std::unique_ptr<Blocks> plan_;
    std::size_t pairs_ = 0;
    const float* signal_ = nullptr;
    std::vector<TComplex> spectra_;
};

// Overlap-add convolution that keeps only as many samples as the longer input.
void OverLapAdd(const float* A, long ALength, const float* B, long BLength, float* output);

// A Length-tap filter whose magnitude passes through Spectrum at the normalised band
// frequencies, 0 at 0 and at 1.
void SinthesysFilter(const float* octNormalizFreqs, const float* Spectrum, unsigned int NBands, unsigned int Length,
                     float* output);

// Samples a piecewise-linear magnitude on fftsize bins with a mirrored upper half, and writes
// the result to "output.txt" as well.
void ExtendRayMagSpectrum(const float* freqs, const float* mags, unsigned int nfreq, unsigned int fftsize,
                          float* output);
