#pragma once
// The room-acoustic figures of one broadband response: every octave band's and the broadband
// set, counted from the direct sound's sample. The run, the rebuild from ray files and the
// responses read back from their files all take their figures from here.

#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/TMonoParams.h"

struct ResponseBands {
    const float* octaveFreqs = nullptr;  // [NumBands] band centres over FSample / 2
    uint32_t NumBands = 0;
    uint32_t BaseLength = 0;  // band-filter length, samples
    float FSample = 0.0f;     // Hz
};

// Param[b] for the bands, Param[NumBands] for the broadband response (Param is resized).
// Decay times, centre time, C80 and D50 count from firstSound (from sample 0 where it lies
// past the response); the levels take the whole response. A silent response, or a band past
// the Nyquist frequency, has every figure NaN. threads: how many threads the bands may use now.
void ResponseParameters(std::vector<TMonoParams>& Param, const std::vector<float>& response, uint32_t firstSound,
                        const ResponseBands& bands, const std::function<unsigned()>& threads);

// The value a response file holds for v (six significant digits, read back as a float): the
// figures are worked out from this, so that a response read back gives its file's figures.
float ResponseSampleAsWritten(float v);
