/*
 * Converts numbers to the fixed-decimal text the project writer uses, and back, so a caller can
 * see what a value becomes after a save and reload. Settings are also narrowed to float,
 * absorptions are capped, and band gains are turned from dB into power ratios.
 */
#include "room/ProjectFilePrecision.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ProjectFile {

std::string Fixed(double value, int decimals)
{
    // Room for the 309 integer digits of the largest double, plus a sign, the point and the
    // decimals.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("nan");
}

double AsFileKeeps(double value, int decimals)
{
    // Infinities and NaN come back unchanged.
    if (!std::isfinite(value)) return value;
    char buf[400];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return value;
    double kept = value;
    // For example, 1.2345 with 2 decimals is written as "1.23" and comes back as 1.23.
    std::from_chars(buf, written.ptr, kept);
    return kept;
}

double SettingAsFileKeeps(double value, int decimals)
{
    const double kept = AsFileKeeps(value, decimals);
    // For example, 0.1 with 2 decimals comes back as the float nearest 0.1, widened to double.
    return std::fabs(kept) <= std::numeric_limits<float>::max() ? static_cast<double>(static_cast<float>(kept)) : kept;
}

float AbsorptionAsReaderHolds(float absorption)
{
    // For example, 1.0 and 1.5 are both held as 0.999.
    return absorption >= 1.0f ? 0.999f : absorption;
}

float GainFromDB(double dB)
{
    // Power ratio: 10 dB gives 10, and 3 dB gives about 1.995.
    return static_cast<float>(std::pow(10.0, dB / 10.0));
}

}  // namespace ProjectFile
