#pragma once
// The room-acoustic figures of one broadband response: every octave band's and the broadband
// set, counted from the direct sound's sample. The run, the rebuild from ray files and the
// responses read back from their files all take their figures from here.

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "dsp/TMonoParams.h"

struct ResponseBands {
    const float* octaveFreqs = nullptr;  // [NumBands] band centres over FSample / 2
    uint32_t NumBands = 0;
    uint32_t BaseLength = 0;  // band-filter length, samples
    float FSample = 0.0f;     // Hz
};

// How far a band's decay reaches within the response: the level its decay has where the response
// ends, dB under the decay's start, had the response gone on (the energy past the end carried on
// at the rate of the curve's last two tenths), and that rate, dB per second (negative). NaN where
// the response is silent, too short or not decaying at its end; -inf where its energy ends ahead
// of the response's end (nothing was cut).
struct DecayReach {
    float endLevel = std::numeric_limits<float>::quiet_NaN();
    float rate = std::numeric_limits<float>::quiet_NaN();
    float endTime = 0.0f;  // seconds from the response's start
    // Seconds from the response's start at which the decay would lie `depth` dB under its start
    // (a positive depth); the end itself where it lies that deep already.
    float TimeToReach(float depth) const;
};

// Param[b] for the bands, Param[NumBands] for the broadband response (Param is resized).
// Decay times, centre time, C80 and D50 count from firstSound (from sample 0 where it lies
// past the response); the levels take the whole response. A silent response, or a band past
// the Nyquist frequency, has every figure NaN. threads: how many threads the bands may use now.
// With reach, the reach of every band's decay likewise (from the decay curve the figures come
// from).
void ResponseParameters(std::vector<TMonoParams>& Param, const std::vector<float>& response, uint32_t firstSound,
                        const ResponseBands& bands, const std::function<unsigned()>& threads,
                        std::vector<DecayReach>* reach = nullptr);

// The value a response file holds for v (six significant digits, read back as a float): the
// figures are worked out from this, so that a response read back gives its file's figures.
float ResponseSampleAsWritten(float v);
