#pragma once
// The weight of the scattered energy that leaves a reflection towards a receiver: a Gaussian
// lobe around the specular direction, of the angle between the two.

#include <cstddef>

#include "simulation/KernelTier.h"

// The weight at the given cosine of that angle (|cos|, in [0, 1]; outside it, the nearest end):
// exp(-0.5 (acos(cosine) / pi)^2 / 0.15^2) as the nearest float, or one float off at most.
float LobeWeight(float cosine);
// The same for n cosines, in place, with the kernels of the given tier: each value exactly
// LobeWeight's.
void LobeWeights(float* values, std::size_t n, KernelTier kernels);
