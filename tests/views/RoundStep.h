#pragma once
// What the axis tests ask of a label step.

#include <cmath>

// Whether `step` is 1, 2 or 5 times a power of ten.
inline bool IsRoundStep(double step)
{
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / power;
    return std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 5) < 1e-6;
}

// Whether v is a whole multiple of step.
inline bool OnMultiple(double v, double step)
{
    const double k = v / step;
    return std::fabs(k - std::round(k)) < 1e-4;
}
