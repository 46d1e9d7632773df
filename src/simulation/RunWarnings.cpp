/*
 * Builds the two warnings a finished run prints: sources that no receiver hears, together with
 * pairs whose source and receiver share a point, and octave bands whose decay ends too shallow for
 * T20 or T30. Both only read the room's results, its per-source ray counts and its positions.
 * Every loop is bounded by both the declared counts (NumReceivers, NumSources) and the sizes of
 * the containers, so a partly filled result set gives a shorter warning instead of a read out of
 * range. RunWarnings joins them with the unheard warning first.
 */
#include "simulation/RunWarnings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/ShownText.h"
#include "geometry/TPoint3D.h"
#include "geometry/TVector.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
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

// A pair is silent only when every sample of every channel of globalIR is exactly zero. A pair
// with no channels counts as silent too.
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
    // A negative or out-of-range layer index, or an empty layer slot, gives "none" instead of a
    // name.
    return layer >= 0 && l < room.sourceLayer.size() && room.sourceLayer[l] ? room.sourceLayer[l]->layername : "none";
}

// A band as the parameter files' header names it ("0062"), with its nominal centre ("63 Hz").
std::string BandName(unsigned band)
{
    // The centre doubles with each band from 62.5 Hz. Band 0 prints "0062 (63 Hz)" and band 3
    // prints "0500 (500 Hz)".
    const double centre = 62.5 * std::ldexp(1.0, static_cast<int>(band));
    return utilFormat("%.4d (%1.0f Hz)", static_cast<int>(centre), std::round(centre));
}

}  // namespace

std::string UnheardWarning(const TRoom& room)
{
    std::string lines;
    unsigned unheard = 0, together = 0;
    // Limiting receivers by the rows spcresult holds lets pairOf index spcresult[r] for any r
    // below it. A row shorter than s yields nullptr.
    const unsigned receivers = std::min<unsigned>(room.NumReceivers, static_cast<unsigned>(room.spcresult.size()));
    auto pairOf = [&](unsigned s, unsigned r) {
        return s < room.spcresult[r].size() ? room.spcresult[r][s].get() : nullptr;
    };
    for (unsigned s = 0; s < room.NumSources && s < room.source.size() && receivers > 0; ++s) {
        bool silent = true;
        // The loop stops at the first receiver whose pair holds sound. A missing pair also ends it
        // with silent false, so a source lacking a pair is never reported.
        for (unsigned r = 0; r < receivers && silent; ++r) silent = pairOf(s, r) && Silent(*pairOf(s, r));
        if (!silent) continue;
        const TSource& src = *room.source[s];
        ++unheard;
        const std::string pairs = receivers == 1
                                      ? utilFormat("pair S%.3u-R001", s + 1)
                                      : utilFormat("pairs S%.3u-R001 to S%.3u-R%.3u", s + 1, s + 1, receivers);
        // What became of its rays, where this run traced them. In a free field every ray leaves:
        // that says nothing of where the source stands.
        std::string rays;
        if (s < room.RaysBySource.size() && room.RaysBySource[s].traced > 0) {
            const TRoom::SourceRays& r = room.RaysBySource[s];
            // The test is at least nine tenths of the traced rays lost: 900 of 1000 qualifies
            // (9000 >= 9000) and 899 does not. The 64-bit products keep large counts from
            // overflowing.
            if (room.NumPlanes > 0 && 10ull * r.lost >= 9ull * r.traced)
                rays = utilFormat(": %u of %u rays lost (is it outside the room?)", r.lost, r.traced);
            else if (room.NumPlanes > 0)
                rays = ": its rays stayed among the planes and none reached a receiver (is it walled in, or parted "
                       "from the receivers?)";
        }
        lines += utilFormat("  source %u (layer %s) at (%1.2f, %1.2f, %1.2f), %s%s\n", s + 1,
                            ShownText(SourceLayerName(room, src.LayerID)).c_str(), src.Position.x, src.Position.y,
                            src.Position.z, pairs.c_str(), rays.c_str());
    }
    for (unsigned r = 0; r < receivers && r < room.receiver.size(); ++r)
        for (unsigned s = 0; s < room.NumSources && s < room.source.size(); ++s) {
            const TPoint3D& at = room.source[s]->Position;
            // Only an exactly zero distance counts, and only for a pair that exists.
            if (!pairOf(s, r) || Module(room.receiver[r]->Position - at) != 0.0) continue;
            ++together;
            lines += utilFormat("  pair S%.3u-R%.3u: source and receiver at (%1.2f, %1.2f, %1.2f)\n", s + 1, r + 1,
                                at.x, at.y, at.z);
        }
    // With nothing found, the result is "" and RunWarnings adds nothing.
    if (unheard + together == 0) return "";
    std::string head = "Warning: ";
    if (unheard > 0)
        head += unheard == 1 ? "no receiver hears this source: its pairs hold no sound"
                             : "no receiver hears these sources: their pairs hold no sound";
    if (unheard > 0 && together > 0) head += "; and ";
    if (together > 0)
        head += together == 1 ? "this pair's source and receiver stand at one point: it has no direct sound"
                              : "these pairs' sources and receivers stand at one point: they have no direct sound";
    return head + ":\n" + lines;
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
                // A band counts only when its end level is above -45 dB and its rate is finite.
                // The negated comparison also skips a NaN end level.
                if (!(reach.endLevel > -kT30End) || !std::isfinite(reach.rate)) continue;
                ++bands;
                if (reach.endLevel > -kT20End) ++beforeT20;
                counted = true;
                // The worst band is the one whose reach needs the longest time to fall 55 dB
                // (T30's end plus the margin). Its end level and indices are kept for the message.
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
    // Either part may be empty; neither ends its text without a newline.
    return UnheardWarning(room) + DecayRangeWarning(room);
}
