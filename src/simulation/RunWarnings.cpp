#include "simulation/RunWarnings.h"

#include <cmath>
#include <string>
#include <vector>

#include "geometry/util.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"

namespace {

// dB under the decay's start that a cut must lie past: 10 dB beyond the bottom of T20's fit
// (25 dB) and of T30's (35 dB), as ISO 3382-1 asks; a cut right at the bottom leaves T30 low.
constexpr float kT20End = 35.0f;
constexpr float kT30End = 45.0f;
// The suggestion aims this much deeper: a decay that slows towards its end (a specular room, a
// low band) falls less past the cut than its end rate says.
constexpr float kMargin = 10.0f;

bool Silent(const TResult& pair)
{
    for (const auto& channel : pair.globalIR)
        for (float v : channel)
            if (v != 0.0f) return false;
    return true;
}

std::string SourceLayerName(const TRoom& room, int layer)
{
    const auto l = static_cast<std::size_t>(layer);
    return layer >= 0 && l < room.sourceLayer.size() && room.sourceLayer[l] ? room.sourceLayer[l]->layername : "none";
}

// A band as the parameter files' header names it ("0062"), with its nominal centre ("63 Hz").
std::string BandName(unsigned band)
{
    const double centre = 62.5 * std::ldexp(1.0, static_cast<int>(band));
    return utilFormat("%.4d (%1.0f Hz)", static_cast<int>(centre), std::round(centre));
}

}  // namespace

std::string LostSourcesWarning(const TRoom& room)
{
    if (room.NumPlanes == 0) return "";
    std::string lines;
    unsigned count = 0;
    for (unsigned s = 0; s < room.RaysBySource.size() && s < room.NumSources; ++s) {
        const TRoom::SourceRays& rays = room.RaysBySource[s];
        // Nearly every ray: a ray that slips into an open room through an edge may stay there.
        if (rays.traced == 0 || 10ull * rays.lost < 9ull * rays.traced) continue;
        bool silent = true;
        for (unsigned r = 0; r < room.NumReceivers && silent; ++r)
            silent = r < room.spcresult.size() && s < room.spcresult[r].size() && room.spcresult[r][s] &&
                     Silent(*room.spcresult[r][s]);
        if (!silent) continue;
        const TSource& src = *room.source[s];
        ++count;
        lines += utilFormat("  source %u (layer %s) at (%1.2f, %1.2f, %1.2f): %u of %u rays lost\n", s + 1,
                            SourceLayerName(room, src.LayerID).c_str(), src.Position.x, src.Position.y, src.Position.z,
                            rays.lost, rays.traced);
    }
    if (count == 0) return "";
    return std::string(count == 1 ? "Warning: the rays of this source left the room's planes and none reached a "
                                    "receiver, so its pairs hold no sound (is it outside the room?):\n"
                                  : "Warning: the rays of these sources left the room's planes and none reached a "
                                    "receiver, so their pairs hold no sound (are they outside the room?):\n") +
           lines;
}

std::string DecayRangeWarning(const TRoom& room)
{
    unsigned pairs = 0, bands = 0, beforeT20 = 0;
    float worstTime = 0.0f, worstLevel = 0.0f;
    unsigned worstS = 0, worstR = 0, worstBand = 0;
    for (unsigned r = 0; r < room.spcresult.size() && r < room.NumReceivers; ++r)
        for (unsigned s = 0; s < room.spcresult[r].size() && s < room.NumSources; ++s) {
            const TResult* pair = room.spcresult[r][s].get();
            if (!pair) continue;
            bool counted = false;
            // The octave bands; the broadband set follows them.
            for (unsigned b = 0; b + 1 < pair->Reach.size() && b < room.NumBands; ++b) {
                const DecayReach& reach = pair->Reach[b];
                if (!(reach.endLevel > -kT30End) || !std::isfinite(reach.rate)) continue;
                ++bands;
                if (reach.endLevel > -kT20End) ++beforeT20;
                counted = true;
                const float needed = reach.TimeToReach(kT30End + kMargin);
                if (needed > worstTime) {
                    worstTime = needed;
                    worstLevel = reach.endLevel;
                    worstS = s;
                    worstR = r;
                    worstBand = b;
                }
            }
            if (counted) ++pairs;
        }
    if (bands == 0) return "";
    const std::string ofT20 =
        beforeT20 > 0 ? utilFormat(", %u of them before %1.0f dB (10 dB past T20's range)", beforeT20, kT20End)
                      : std::string();
    const float endTime = room.spcresult[worstR][worstS]->Reach[worstBand].endTime;
    // Up to the next tenth of a second.
    const double maxTime = std::ceil(static_cast<double>(worstTime) * 10.0 - 1e-6) / 10.0;
    return utilFormat("Warning: the decay ends before %1.0f dB under its start (10 dB past the range of T30) in "
                      "%u %s of %u %s%s: those figures come from a decay cut short. The worst, S%.3u-R%.3u in band "
                      "%s, ends %1.1f dB down at %1.2f s; MAX_TIME = %1.2f would reach %1.0f dB in every band.\n",
                      kT30End, bands, bands == 1 ? "band" : "bands", pairs, pairs == 1 ? "pair" : "pairs",
                      ofT20.c_str(), worstS + 1, worstR + 1, BandName(worstBand).c_str(), -worstLevel, endTime, maxTime,
                      kT30End);
}

std::string RunWarnings(const TRoom& room)
{
    return LostSourcesWarning(room) + DecayRangeWarning(room);
}
