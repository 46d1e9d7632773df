/*
 * Turns a room's per-pair results into chart data for one of four acoustic parameters. Each
 * receiver-source pair gives one curve with x at band positions 1..n, y the chosen parameter, and
 * a colour taken from its order. The chart's y range covers the finite values of all curves.
 * PaddedYRange then widens that range for display.
 */
#include "desktop/ParameterCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desktop/FrameText.h"
#include "desktop/PlotColours.h"
#include "dsp/TMonoParams.h"
#include "geometry/util.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"

const char* const ParameterAxisTitles[NumParameterCharts] = {"T_30 (s)", "EDT (s)", "C_80 (dB)", "Center Time (ms)"};

namespace {
float Value(const TMonoParams& p, int PIndex)
{
    // Index 0 gives T30, 1 EDT, 2 C80, and any other value CT; ParameterCurves checks the range
    // before calling.
    switch (PIndex) {
    case 0:
        return p.T30;
    case 1:
        return p.EDT;
    case 2:
        return p.C80;
    default:
        return p.CT;
    }
}

std::string PairName(unsigned int S, unsigned int R)
{
    char name[32];
    // Numbered from 1 with at least two digits: source 0 and receiver 11 give "S01-R12".
    std::snprintf(name, sizeof name, "S%.2u-R%.2u", S + 1, R + 1);
    return name;
}
}  // namespace

std::vector<BandTick> ParameterBandTicks(unsigned int bands)
{
    std::vector<BandTick> ticks;
    // Band b sits at x = b + 1, so the first tick is at 1.
    for (unsigned int b = 0; b < bands; ++b) ticks.push_back({b + 1.0, BandLabel(static_cast<int>(b))});
    return ticks;
}

ParameterChart EmptyParameterChart(unsigned int bands)
{
    ParameterChart chart;
    chart.ticks = ParameterBandTicks(bands);
    return chart;
}

ParameterChart ParameterCurves(const TRoom& room, int PIndex)
{
    ParameterChart chart;
    if (PIndex < 0 || PIndex >= NumParameterCharts) {
        ErrorMessage(std::string("Parameter Not Defined!"));
        return chart;
    }
    chart.ticks = ParameterBandTicks(room.NumBands);
    // Without results the chart holds only the ticks, with ParameterChart's default y range.
    if (!room.ResultsCreated || !room.HasPairResults()) return chart;
    bool any = false;
    double lo = 0.0, hi = 0.0;
    unsigned int i = 0;
    // Receivers outer and sources inner, so colours are given in the order S01-R01, S02-R01, and
    // so on.
    for (unsigned int R = 0; R < room.NumReceivers; ++R)
        for (unsigned int S = 0; S < room.NumSources; ++S) {
            const TResult& result = *room.spcresult[R][S];
            ParameterCurve curve;
            curve.name = PairName(S, R);
            curve.colour = PlotColourValue(i++);
            // Only the bands that both the room and this result hold are read.
            const unsigned int bands = static_cast<unsigned int>(std::min<size_t>(room.NumBands, result.Param.size()));
            for (unsigned int b = 0; b < bands; ++b) {
                const double v = Value(result.Param[b], PIndex);
                curve.x.push_back(b + 1.0);
                curve.y.push_back(v);
                // A non-finite value is still stored as a point but kept out of the y range.
                if (!std::isfinite(v)) continue;
                // The first finite value seeds both lo and hi.
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
            chart.curves.push_back(std::move(curve));
        }
    // With no finite value at all, the chart keeps its default range.
    if (any) {
        chart.ymin = lo;
        chart.ymax = hi;
    }
    return chart;
}

ParameterYRange PaddedYRange(double ymin, double ymax)
{
    // NaN, infinite or reversed limits come back untouched.
    if (!std::isfinite(ymin) || !std::isfinite(ymax) || ymax < ymin) return {ymin, ymax};
    if (ymax == ymin) {
        // A flat range gets 5 % of its value on each side, at least 0.05: 2.0 becomes 1.9..2.1,
        // and 0 becomes -0.05..0.05.
        const double half = std::max(std::fabs(ymin) * 0.05, 0.05);
        return {ymin - half, ymax + half};
    }
    // Otherwise both ends move outward by the span times ParameterPadShare.
    const double pad = (ymax - ymin) * ParameterPadShare;
    return {ymin - pad, ymax + pad};
}
