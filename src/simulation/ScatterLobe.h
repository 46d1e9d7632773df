#pragma once
// The weight of the scattered energy that leaves a reflection towards a receiver: a Gaussian
// lobe around the specular direction, of the angle between the two.

#include <cstddef>

// The weight at the given cosine of that angle (|cos|, in [0, 1]).
float LobeWeight(float cosine);
// The same for n cosines, in place: each value exactly LobeWeight's, sixteen at a time where
// the processor has 512-bit registers.
void LobeWeights(float* values, std::size_t n);
