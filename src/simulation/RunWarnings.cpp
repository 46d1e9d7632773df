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

constexpr float kT20End = 25.0f;  // dB under the start: where T20's fit ends
constexpr float kT30End = 35.0f;  // and T30's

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
                const float needed = reach.TimeToReach(kT30End);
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
        beforeT20 > 0 ? utilFormat(", %u of them before T20's (%1.0f dB)", beforeT20, kT20End) : std::string();
    const float endTime = room.spcresult[worstR][worstS]->Reach[worstBand].endTime;
    // Up to the next tenth of a second.
    const double maxTime = std::ceil(static_cast<double>(worstTime) * 10.0 - 1e-6) / 10.0;
    return utilFormat("Warning: the decay ends before the range of T30 (%1.0f dB under its start) in %u %s of %u "
                      "%s%s: those figures come from a decay cut short. The worst, S%.3u-R%.3u at %u Hz, ends "
                      "%1.1f dB down at %1.2f s; MAX_TIME = %1.2f would reach %1.0f dB in every band.\n",
                      kT30End, bands, bands == 1 ? "band" : "bands", pairs, pairs == 1 ? "pair" : "pairs",
                      ofT20.c_str(), worstS + 1, worstR + 1, static_cast<unsigned>(62.5 * std::pow(2.0, worstBand)),
                      -worstLevel, endTime, maxTime, kT30End);
}

std::string RunWarnings(const TRoom& room)
{
    return LostSourcesWarning(room) + DecayRangeWarning(room);
}
