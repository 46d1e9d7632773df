/*
 * Builds and compares the settings a ray file check keeps for a source–receiver pair.
 * RoomRaySettingsOf reduces every receiver's position, every plane's vertices and every layer's
 * material to three line-count-and-digest values. RaySettingsOf lists the pair's own settings and
 * appends those room-wide ones. ChangedRaySetting walks a check's settings in order and reports
 * the first one whose value the project now gives differently, worded for the user by Shown.
 * RoomWideOfProject rereads the planes with the loader's output held, so that a rebuild, which
 * loads the room without them, can still produce the room-wide values.
 */
#include "simulation/RaySettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "directivity/TDirectivity.h"
#include "dsp/acoustics.h"
#include "files/TextDigest.h"
#include "geometry/ErrorHandler.h"
#include "geometry/HeldOutput.h"
#include "geometry/RayDirections.h"
#include "geometry/ShownText.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/LoadProject.h"
#include "room/TMaterial.h"
#include "room/TReceiver.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"
#include "simulation/RayFileCheck.h"
#include "simulation/TRoom.h"

namespace {

std::string ValueText(double v)
{
    // Nine significant digits, so 343.2 is kept as "343.2"; two values that differ only past the
    // ninth digit give the same text and compare as unchanged.
    return utilFormat("%.9g", v);
}

std::string PointText(const TPoint3D& p)
{
    // Blank-separated so that Shown's "%lf %lf %lf" can read the three coordinates back.
    return ValueText(p.x) + " " + ValueText(p.y) + " " + ValueText(p.z);
}

// A pattern as the check keeps it: the name, or its digest where it is no word; a pattern read
// from a file also by the digest of the file's contents.
std::string PatternValue(const TDirectivity* pattern)
{
    // A null pattern is kept as "OMNI", the value ChangedRaySetting tests before skipping the aim.
    const std::string name = pattern ? pattern->GetPatternName() : "OMNI";
    // The bytes the pattern was read from, digested as they were read.
    const std::string contents =
        pattern && pattern->PatternType == DIRECTIVITY_DAFF ? " contents-" + pattern->ContentsDigest : "";
    // Only a name of 1 to 120 printable, non-blank ASCII characters is kept as it stands, so the
    // value is always a single word.
    if (!name.empty() && name.size() <= 120 &&
        std::all_of(name.begin(), name.end(), [](char ch) { return ch > 0x20 && ch < 0x7f; }))
        return name + contents;
    // A name that is empty, too long or holds a blank is replaced by its digest, for example
    // "digest-" followed by the hash text.
    TextDigest d;
    d.Add(name);
    return "digest-" + d.HashText() + contents;
}

// The blank-separated words of a value.
std::vector<std::string> Words(const std::string& value)
{
    std::vector<std::string> words;
    // The loop runs while at equals the size, so "1 2" gives "1" and "2", an empty value gives one
    // empty word, and a trailing blank gives an empty last word.
    for (std::size_t at = 0; at <= value.size();) {
        const std::size_t end = std::min(value.find(' ', at), value.size());
        words.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

}  // namespace

RaySettings RoomRaySettingsOf(const TRoomModel& room, const TRoomModel& geometry)
{
    // Every receiver's position: the source aims one of its rays at each.
    TextDigest receivers, planes, materials;
    // One line per receiver, in receiver order, so reordering the receivers changes the digest
    // even when the positions stay the same.
    for (unsigned R = 0; R < room.NumReceivers; ++R) receivers.Add(PointText(room.receiver[R]->Position) + "\n");
    for (unsigned P = 0; P < geometry.NumPlanes; ++P) {
        const TPlane& pl = *geometry.plane[P];
        // The layer and the vertex count lead each line; the vertices written are limited by both
        // NumVert and the stored vertex list.
        std::string line = utilFormat("%d %u", pl.LayerID, pl.NumVert);
        for (unsigned v = 0; v < pl.NumVert && v < pl.vertice.size(); ++v) line += " " + PointText(pl.vertice[v]);
        planes.Add(line + "\n");
    }
    // What each plane layer reflects with, in layer order.
    for (const TPlaneLayer& layer : geometry.planeLayer) {
        // A negative or out-of-range MatID gives the line "none" instead of indexing past the
        // material list.
        const TMaterial* m = layer.MatID >= 0 && static_cast<unsigned>(layer.MatID) < geometry.material.size()
                                 ? geometry.material[static_cast<std::size_t>(layer.MatID)].get()
                                 : nullptr;
        std::string line = m ? "material" : "none";
        for (unsigned b = 0; m && b < m->abs.size(); ++b) line += " " + ValueText(m->abs[b]);
        for (unsigned b = 0; m && b < m->dif.size(); ++b) line += " " + ValueText(m->dif[b]);
        materials.Add(line + "\n");
    }
    auto value = [](const TextDigest& d) {
        // A value reads as the line count, a blank, then the hash, for example "3 " plus the hash
        // for three planes; Shown's digest lambda shows only the part after the first blank.
        return utilFormat("%llu ", static_cast<unsigned long long>(d.Lines())) + d.HashText();
    };
    return {{"RECEIVERS", value(receivers)}, {"PLANES", value(planes)}, {"MATERIALS", value(materials)}};
}

RaySettings RaySettingsOf(const TRoom& room, unsigned S, unsigned R, const RaySettings& roomWide)
{
    const TSource& src = *room.source[S];
    const TReceiver& rec = *room.receiver[R];
    // With the artificial tail and no limit, a run traces up to the order it sets (PrepareRun).
    const int limit = room.ArtificialTailFlag && room.MaxRayTracReflections == -1 ? TRoom::kTailReflectionLimit
                                                                                  : room.MaxRayTracReflections;
    // The source layer's gains per band, which every ray's energy carries.
    const TSourceLayer* layer = src.LayerID >= 0 && static_cast<unsigned>(src.LayerID) < room.sourceLayer.size()
                                    ? room.sourceLayer[static_cast<std::size_t>(src.LayerID)].get()
                                    : nullptr;
    std::string gains;
    // A missing layer, or a band beyond the layer's spectrum, counts as gain 1.
    for (unsigned b = 0; b < room.NumBands; ++b)
        gains += (b ? " " : "") + ValueText(layer && b < layer->spectrum.size() ? layer->spectrum[b] : 1.0f);
    RaySettings settings = {
        {"SAVE_LATE_RAYS", std::to_string(room.SaveLateRaysFlag != 0 ? 1 : 0)},
        {"SAMPLE_RATE", ValueText(static_cast<double>(room.FSample))},
        {"SPEED_OF_SOUND", ValueText(static_cast<double>(room.VSound))},
        {"RESPONSE_SAMPLES", std::to_string(room.MaxLength)},
        {"STOP_DECAY", ValueText(static_cast<double>(room.StopDecay))},
        {"RAYS", std::to_string(RayGridCount(src.NumberOfRays))},
        {"ARTIFICIAL_TAIL", std::to_string(room.ArtificialTailFlag ? 1 : 0)},
        {"MAX_RAYTRAC_REF", std::to_string(limit)},
        {"DIFFUSE_PROCESSING", std::to_string(room.DiffuseProcessing != 0 ? 1 : 0)},
        {"SOURCE_POSITION", PointText(src.Position)},
        {"SOURCE_AIM", ValueText(src.AzimRotation) + " " + ValueText(src.ElevRotation)},
        {"SOURCE_POWER", ValueText(src.GetPower())},
        {"SOURCE_GAINS", gains},
        {"SOURCE_PATTERN", PatternValue(src.directivity)},
        {"RECEIVER_POSITION", PointText(rec.Position)},
        {"RECEIVER_RADIUS", ValueText(rec.Radius)},
    };
    // The room-wide values come last, so a pair's own differing setting is reported before any
    // digest.
    settings.insert(settings.end(), roomWide.begin(), roomWide.end());
    return settings;
}

namespace {

// A setting's name and value as a message shows them to the user, for source S and receiver R.
RaySettingChange Shown(const std::string& name, const std::string& now, const std::string& ran, unsigned S, unsigned R)
{
    // Three numbers are shown as "(x, y, z) m"; anything else is shown as its raw text.
    auto point = [](const std::string& v) {
        double x = 0, y = 0, z = 0;
        return std::sscanf(v.c_str(), "%lf %lf %lf", &x, &y, &z) == 3 ? utilFormat("(%g, %g, %g) m", x, y, z)
                                                                      : ShownText(v);
    };
    auto both = [&](std::string what, const std::function<std::string(const std::string&)>& show) {
        std::string a = show(now), b = show(ran);
        // For example, 1.0000001 and 1.0000002 both print as "1" with %g, so the raw texts are
        // shown instead to make the difference visible.
        if (a == b) a = ShownText(now), b = ShownText(ran);  // shown rounded, but they differ
        return RaySettingChange{std::move(what), std::move(a), std::move(b), ""};
    };
    const std::string source = utilFormat("source %u's ", S + 1), receiver = utilFormat("receiver %u's ", R + 1);
    // With no blank in the value, find returns npos, adding 1 wraps to 0, and the whole value is
    // shown.
    auto digest = [](const std::string& v) { return "digest " + ShownText(v.substr(v.find(' ') + 1)); };
    if (name == "SPEED_OF_SOUND")
        return both("the speed of sound (from TEMPERATURE)",
                    [](const std::string& v) { return utilFormat("%g m/s", std::atof(v.c_str())); });
    if (name == "RESPONSE_SAMPLES")
        return both("the response length (MAX_TIME, lengthened for the farthest pair)",
                    [](const std::string& v) { return v + " samples"; });
    if (name == "RAYS") return both("the source's rays", ShownText);
    if (name == "SOURCE_POSITION") return both(source + "position", point);
    if (name == "SOURCE_AIM")
        return both(source + "aiming (azimuth, elevation)", [](const std::string& v) {
            double a = 0, e = 0;
            return std::sscanf(v.c_str(), "%lf %lf", &a, &e) == 2 ? utilFormat("(%g, %g) degrees", a, e) : ShownText(v);
        });
    if (name == "SOURCE_POWER")
        return both(source + "power (SPL)", [](const std::string& v) {
            return utilFormat("%.2f dB", static_cast<double>(Power2SPL(static_cast<float>(std::atof(v.c_str())))));
        });
    if (name == "SOURCE_GAINS")
        return both(source + "band gains (its layer's, dB from 62.5 Hz)", [](const std::string& v) {
            std::string shown;
            for (const std::string& g : Words(v)) {
                const double gain = std::atof(g.c_str());
                // 10·log10(gain), rounded to two decimals: a gain of 0.5 gives -301.03 before
                // rounding, then -301, then -3.01 dB. Adding 0.0 turns a -0 into 0, and a gain of
                // zero or less is shown as "-inf".
                const double dB = std::round(1000.0 * std::log10(gain)) / 100.0 + 0.0;  // no "-0"
                shown += (shown.empty() ? "" : " ") + (gain > 0.0 ? utilFormat("%g", dB) : std::string("-inf"));
            }
            return shown;
        });
    if (name == "SOURCE_PATTERN") return both(source + "directivity (its source layer's pattern)", ShownText);
    if (name == "RECEIVER_POSITION") return both(receiver + "position", point);
    if (name == "RECEIVER_RADIUS")
        return both(receiver + "radius", [](const std::string& v) { return utilFormat("%g m", std::atof(v.c_str())); });
    if (name == "RECEIVERS") return both("the receivers' positions (the source aims one ray at each receiver)", digest);
    if (name == "PLANES") return both("the room's planes (their vertices or layers)", digest);
    if (name == "MATERIALS")
        return both("the materials (absorption or scattering of the plane layers' materials)", digest);
    // A name with no wording of its own is shown with its raw name and values.
    return {name, ShownText(now), ShownText(ran), ""};
}

}  // namespace

RaySettingChange ChangedRaySetting(const RayFileCheck& check, const RaySettings& now, unsigned S, unsigned R)
{
    // Gives the first entry with that name, or null when there is none.
    auto value = [](const RaySettings& settings, const char* name) -> const std::string* {
        for (const auto& [other, v] : settings)
            if (other == name) return &v;
        return nullptr;
    };
    // A check of an earlier build keeps no settings, but a file without a late part where the
    // run kept records beyond the cluster order says it stored none.
    if (check.settings.empty()) {
        auto number = [&](const char* name) {
            const std::string* v = value(now, name);
            return v ? std::atol(v->c_str()) : 0L;
        };
        // A missing setting reads as 0, so a project without SAVE_LATE_RAYS never triggers this
        // report; a negative limit means no limit, so tracing went past the cluster order.
        const long limit = number("MAX_RAYTRAC_REF");
        const bool lateTraced = limit < 0 || limit > static_cast<long>(check.clusterOrder);
        if (check.lateRecords == 0 && check.records > 0 && lateTraced && number("SAVE_LATE_RAYS") != 0)
            return {"SAVE_LATE_RAYS", "1", "0", "SAVE_LATE_RAYS"};
    }
    // An omnidirectional source sends the same energy whichever way it is aimed.
    const std::string* patternNow = value(now, "SOURCE_PATTERN");
    const std::string* patternRan = value(check.settings, "SOURCE_PATTERN");
    // The aim is skipped only when both the project and the check give "OMNI"; if either lacks the
    // pattern, the aim is still compared.
    const bool aimCounts = !(patternNow && patternRan && *patternNow == "OMNI" && *patternRan == "OMNI");
    // Only the check's settings are walked. A setting that the project no longer lists is skipped,
    // and a project setting the check lacks is never compared.
    for (const auto& [name, ran] : check.settings) {
        if (name == "SOURCE_AIM" && !aimCounts) continue;
        const std::string* v = value(now, name.c_str());
        if (v && *v != ran) {
            RaySettingChange change = Shown(name, *v, ran, S, R);
            // Shown leaves the setting field empty, so the check's own name is filled in here.
            change.setting = name;
            return change;
        }
    }
    // All fields empty: nothing differs.
    return {};
}

RaySettings RoomWideOfProject(const TRoom& room)
{
    // The loader's chain for the planes alone: the settings' listing was printed by the load.
    TRoomModel geometry;
    // The held output keeps the loader's messages from being printed a second time on success.
    HeldOutput output;
    const std::string path = room.ProjectFile(room.ProjectName);
    try {
        ScopedOutputHold hold(output);
        ReadProjectChain(geometry, path, ProjectChain::Planes);
    } catch (const SorviExit&) {
        output.Release();  // what the reading found
        // Ends the process with status 1 after the loader's own messages have been released.
        ShowErrorAndThrowExit(1, utilFormat("The planes and materials of %s cannot be read, so the rebuild cannot "
                                            "tell whether they are those the run traced in.\nNo results were "
                                            "changed.\n",
                                            ShownText(path).c_str()));
    }
    // On success the loader's messages are dropped unseen.
    output.Discard();
    return RoomRaySettingsOf(room, geometry);
}
