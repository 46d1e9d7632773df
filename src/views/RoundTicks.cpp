/*
 * Picks round label steps and a printf format that tells their labels apart. RoundStepAtLeast and
 * NextRoundStep walk the 1, 2, 5 ladder. MultiplesWithin lists the values at a step. LabelStepFor
 * tries ascending steps and asks the caller's LabelExtent for the size of each listed value's
 * label. FormatForStep checks a format against those same multiples. No state is kept between
 * calls.
 */
#include "views/RoundTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Past this many multiples MultiplesWithin returns none, and LabelStepFor takes that as too many
// to list.
constexpr int kMaxMultiples = 10000;

// The first call, with a null buffer, only sizes the text. The buffer then holds n + 1 chars for
// the terminator, which is trimmed off. A failed or empty print gives an empty string.
std::string PrintNumber(const std::string& format, double v)
{
    const int n = std::snprintf(nullptr, 0, format.c_str(), v);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), v);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

double RoundStepAtLeast(double minStep)
{
    if (!(minStep > 0) || !std::isfinite(minStep)) return 0;
    double power = std::pow(10.0, std::floor(std::log10(minStep)));
    // log10 may land one power too high or low near exact powers of ten.
    if (power > minStep) power /= 10;
    // Example: 0.3 gives power 0.1, where 1 and 2 times fall short, so the result is 0.5. The
    // 1e-12 slack lets a step equal to minStep up to rounding count as long enough.
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0})
        if (m * power >= minStep * (1 - 1e-12)) return m * power;
    return 20 * power;
}

double NextRoundStep(double step)
{
    // 1.5 times lands strictly between two rungs: 1 gives 1.5 and so 2, 2 gives 3 and so 5, 5
    // gives 7.5 and so 10.
    return RoundStepAtLeast(step * 1.5);
}

std::vector<double> MultiplesWithin(double lo, double hi, double step)
{
    std::vector<double> out;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) return out;
    if (lo > hi) std::swap(lo, hi);
    const double tolerance = 1e-9;
    // Indices of the first and last multiple, with a billionth of a step of slack. Example: lo
    // 0.05, hi 1.02 and step 0.25 give indices 1 to 4, so 0.25 .. 1.
    const double first = std::ceil(lo / step - tolerance), last = std::floor(hi / step + tolerance);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first >= kMaxMultiples) return out;
    const int count = static_cast<int>(last - first);
    for (int k = 0; k <= count; ++k) {
        const double v = (first + k) * step;
        // Past the resolution of the values neighbouring multiples coincide.
        if (!out.empty() && !(v > out.back())) continue;
        // Negative zero is stored as 0 so that it prints without a minus sign.
        out.push_back(v == 0 ? 0.0 : v);
    }
    return out;
}

double LabelStepFor(double lo, double hi, double scale, double gap, double minGap, const LabelExtent& extent)
{
    scale = std::fabs(scale);
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(lo) || !std::isfinite(hi) || lo == hi) return 0;
    // Labels need at least minGap pixels: start from the step of that length.
    double step = RoundStepAtLeast(std::max(minGap, 1.0) / scale);
    if (step == 0) return 0;
    double firstApart = 0, lastWithThree = 0;
    for (int guard = 0; guard < 64 && std::isfinite(step); ++guard, step = NextRoundStep(step)) {
        const std::vector<double> values = MultiplesWithin(lo, hi, step);
        // With more than one step in the range some multiple lies in it, so an empty list means
        // the cap was hit and a larger step is needed.
        if (values.empty() && std::fabs(hi - lo) / step > 1) continue;  // too many to list
        double widest = 0;
        std::size_t shown = 0;
        for (double v : values) {
            const double e = extent(v, step);
            if (e < 0) continue;
            widest = std::max(widest, e);
            ++shown;
        }
        const double pixels = step * scale;
        if (pixels < widest + minGap) continue;
        if (firstApart == 0) firstApart = step;
        if (pixels >= widest + gap) {
            // Larger steps only spread labels further, so the first step that reaches gap ends the
            // search.
            if (shown >= 3) return step;
            break;
        }
        if (shown >= 3) lastWithThree = step;
        if (shown == 0) break;
    }
    if (lastWithThree > 0) return lastWithThree;
    return firstApart > 0 ? firstApart : 0;
}

int StepDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step)) return 0;
    // The 1e-9 keeps an exact power from gaining a digit through rounding: 0.1 gives 1, 0.05 gives
    // ceil(1.30) = 2, 20 gives 0.
    return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

std::string FormatForStep(const std::string& format, double lo, double hi, double step)
{
    const std::vector<double> values = MultiplesWithin(lo, hi, step);
    std::string previous;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string text = PrintNumber(format, values[i]);
        // A plain number must read back as its value ("0.01" is not 0.005).
        char* end = nullptr;
        const double back = std::strtod(text.c_str(), &end);
        const bool plain = end != text.c_str() && *end == '\0';
        // Falls back when two neighbours print alike, or when a plain number is off by more than a
        // thousandth of a step. Text with units or other trailing characters skips the value
        // check.
        if ((i > 0 && text == previous) || (plain && std::fabs(back - values[i]) > step * 1e-3))
            return "%." + std::to_string(StepDecimals(step)) + "f";
        previous = std::move(text);
    }
    return format;
}
