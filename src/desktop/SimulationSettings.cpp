/*
 * Converts between the room's simulation settings and the text fields and options of the settings
 * page. SettingsFromRoom fills a page from the room. ShowsRoomValue decides whether a field's text
 * stands for what the room holds, after rounding the way the project file keeps it
 * (SettingAsFileKeeps). RefusedSettings names the edited fields outside their ranges.
 * CopySettingsToRoom writes only the edited fields that are not refused, and reports whether
 * anything in the room changed. The source helpers keep each source's ray count in step with the
 * room's.
 */
#include "desktop/SimulationSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/FrameText.h"
#include "room/ProjectFilePrecision.h"
#include "room/TSource.h"
#include "simulation/TRoom.h"
#include "simulation/TextFields.h"

namespace {

std::string Fixed(double value, int decimals)
{
    std::string s;
    AppendFixed(s, value, decimals);
    return s;
}

std::string Int(long long value)
{
    std::string s;
    AppendInt(s, value);
    return s;
}

// The user's value of a field, as the room would hold it (SettingAsFileKeeps), when the field
// shows something else than the room holds.
bool Edited(TRoom& room, const SettingsPage& page, SettingField field, double& value)
{
    // A field still showing the room's value is skipped, so re-reading its rounded text never
    // shifts what the room holds.
    const std::string& text = page.text[field];
    if (ShowsRoomValue(room, field, text)) return false;
    double read = 0.0;
    if (!ReadNumber(text, read) || !std::isfinite(read)) return false;
    value = SettingAsFileKeeps(field, read);
    return true;
}

// A truncated integer that fits the target.
bool Truncated(double value, double low, double high, long long& out)
{
    // Truncates toward zero before the range test: 3.9 gives 3 and -2.7 gives -2, and 5e9 fails an
    // unsigned int range.
    const double t = std::trunc(value);
    if (t < low || t > high) return false;
    out = static_cast<long long>(t);
    return true;
}

// The room values CopySettingsToRoom may change; comparing one taken before the copy with one
// taken after tells whether the copy changed anything.
struct Snapshot {
    double temperature, pressure, humidity;
    float fsample, stopDecay;
    unsigned int maxLength, numRays;
    int maxReflections;
    unsigned int diffuse, lateRays, diffuseRays;
    bool tail, auralization;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TRoom& room)
{
    return {room.Temperature,
            room.Pressure,
            room.Humidity,
            room.FSample,
            room.StopDecay,
            room.MaxLength,
            room.GetNumRays(),
            room.MaxRayTracReflections,
            room.DiffuseProcessing,
            room.SaveLateRaysFlag,
            room.SaveDiffuseRaysFlag,
            room.ArtificialTailFlag,
            room.AuralizationFlag};
}

}  // namespace

// Gives the page's text for a field, at the page's own decimals (the sample rate has none). The
// count sentinel gives an empty string.
std::string SettingText(TRoom& room, SettingField field)
{
    switch (field) {
    case kFieldTemperature:
        return Fixed(room.Temperature, 1);
    case kFieldPressure:
        return Fixed(room.Pressure, 1);
    case kFieldHumidity:
        return Fixed(room.Humidity, 1);
    case kFieldSampleRate:
        return Fixed(room.FSample, 0);
    case kFieldIRDuration:
        return Fixed(room.GetMaxTime(), 1);
    case kFieldStopDecay:
        return Fixed(room.StopDecay, 1);
    case kFieldMaxReflections:
        return Int(room.MaxRayTracReflections);
    case kFieldNumRays:
        return Int(room.GetNumRays());
    case kSettingFieldCount:
        break;
    }
    return {};
}

namespace {
bool IsCount(SettingField field)
{
    return field == kFieldMaxReflections || field == kFieldNumRays;
}
}  // namespace

// The decimals the project file keeps for each field; counts and the sentinel get 0.
int SettingDecimals(SettingField field)
{
    switch (field) {
    case kFieldTemperature:
        return ProjectFile::kTemperatureDecimals;
    case kFieldPressure:
        return ProjectFile::kPressureDecimals;
    case kFieldHumidity:
        return ProjectFile::kHumidityDecimals;
    case kFieldSampleRate:
        return ProjectFile::kSampleRateDecimals;
    case kFieldIRDuration:
        return ProjectFile::kMaxTimeDecimals;
    case kFieldStopDecay:
        return ProjectFile::kStopDecayDecimals;
    case kFieldMaxReflections:
    case kFieldNumRays:
    case kSettingFieldCount:
        break;
    }
    return 0;
}

double SettingAsFileKeeps(SettingField field, double value)
{
    if (IsCount(field)) return std::trunc(value);  // whole numbers, truncated
    return ProjectFile::SettingAsFileKeeps(value, SettingDecimals(field));
}

// Gives the text a typed value would be kept as, or an empty string when it is kept as typed,
// cannot be read, or belongs to the sample rate. For example, "3.7" in Max. Reflections gives "3".
std::string KeptSettingText(SettingField field, const std::string& text)
{
    double v = 0.0;
    if (field == kFieldSampleRate || !ReadNumber(text, v) || !std::isfinite(v)) return {};
    if (field == kFieldMaxReflections || field == kFieldNumRays)
        return std::trunc(v) == v ? std::string() : Fixed(std::trunc(v), 0);
    const int decimals = SettingDecimals(field);
    const double kept = ProjectFile::AsFileKeeps(v, decimals);
    return kept == v ? std::string() : Fixed(kept, decimals);
}

// An identical text matches at once. Otherwise the number is read, rounded as the file keeps it,
// and stored the way CopySettingsToRoom would store it. The IR duration is compared through
// LengthForTime with MaxLength, so two durations that give the same sample length both match.
bool ShowsRoomValue(TRoom& room, SettingField field, const std::string& text)
{
    if (text == SettingText(room, field)) return true;
    double v = 0.0;
    if (!ReadNumber(text, v) || !std::isfinite(v)) return false;
    v = SettingAsFileKeeps(field, v);
    // A float field holds no number beyond the float range.
    const bool fitsFloat = std::fabs(v) <= std::numeric_limits<float>::max();
    // As CopySettingsToRoom would store it.
    switch (field) {
    case kFieldTemperature:
        return v == room.Temperature;
    case kFieldPressure:
        return v == room.Pressure;
    case kFieldHumidity:
        return v == room.Humidity;
    case kFieldSampleRate:
        return fitsFloat && static_cast<float>(v) == room.FSample;
    case kFieldIRDuration:
        return fitsFloat && room.LengthForTime(static_cast<float>(v)) == room.MaxLength;
    case kFieldStopDecay:
        return fitsFloat && static_cast<float>(v) == room.StopDecay;
    case kFieldMaxReflections:
        return std::trunc(v) == static_cast<double>(room.MaxRayTracReflections);
    case kFieldNumRays:
        return std::trunc(v) == static_cast<double>(room.GetNumRays());
    case kSettingFieldCount:
        break;
    }
    return false;
}

// The option order (diffuse processing, late rays, tail, diffuse rays, auralization) must match
// the indices CopySettingsToRoom reads.
SettingsPage SettingsFromRoom(TRoom& room)
{
    SettingsPage page;
    for (int f = 0; f < kSettingFieldCount; ++f) page.text[f] = SettingText(room, static_cast<SettingField>(f));
    page.option = {room.DiffuseProcessing != 0, room.SaveLateRaysFlag != 0, room.ArtificialTailFlag,
                   room.SaveDiffuseRaysFlag != 0, room.AuralizationFlag};
    return page;
}

SettingsCopy CopySettingsToRoom(TRoom& room, const SettingsPage& page)
{
    SettingsCopy copy;
    const Snapshot before = Take(room);
    double v = 0.0;
    long long n = 0;
    // A value the room does not take is left out (the page says so when it is committed).
    const std::vector<SettingRefusal> refused = RefusedSettings(room, page);
    // A refused field counts as not edited, so the room keeps its value for it.
    auto edited = [&](SettingField field, double& value) {
        for (const SettingRefusal& r : refused)
            if (r.field == field) return false;
        return Edited(room, page, field, value);
    };

    // A negative return from SetMaxTime means the room kept its old duration; the room's text is
    // returned so that the page can show it again.
    if (edited(kFieldIRDuration, v) && room.SetMaxTime(static_cast<float>(v)) < 0.0f) {
        copy.durationRefused = true;
        copy.durationText = SettingText(room, kFieldIRDuration);
    }
    // A sample rate of zero or below is ignored without a refusal, since RefusedSettings has no
    // rule for it.
    if (edited(kFieldSampleRate, v) && v > 0.0) room.FSample = static_cast<float>(v);
    bool sourcesChanged = false;
    // An accepted ray count is pushed to the sources straight away, and their change also counts
    // as a change of the room.
    if (edited(kFieldNumRays, v) && Truncated(v, 0.0, std::numeric_limits<unsigned int>::max(), n)) {
        room.SetNumRays(static_cast<unsigned int>(n));
        sourcesChanged = SourcesTakeRoomRayCount(room);
    }
    // Reset to -1 on every copy, whether or not any field was edited.
    room.ClusterOrderGlobal = -1;
    // Each environment value is tested together with those already accepted, in the order
    // humidity, pressure, temperature. An edited humidity is therefore checked against the room's
    // old pressure and temperature, even when those are edited too.
    double humidity = room.Humidity, pressure = room.Pressure, temperature = room.Temperature;
    if (edited(kFieldHumidity, v) && TRoom::EnvironmentInRange(temperature, pressure, v)) humidity = v;
    if (edited(kFieldPressure, v) && TRoom::EnvironmentInRange(temperature, v, humidity)) pressure = v;
    if (edited(kFieldTemperature, v) && TRoom::EnvironmentInRange(v, pressure, humidity)) temperature = v;
    room.Humidity = humidity;
    room.Pressure = pressure;
    room.Temperature = temperature;
    if (edited(kFieldStopDecay, v)) room.StopDecay = static_cast<float>(v);
    if (edited(kFieldMaxReflections, v) &&
        Truncated(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n))
        room.MaxRayTracReflections = static_cast<int>(n);
    room.DiffuseProcessing = page.option[0] ? 1 : 0;
    room.SaveLateRaysFlag = page.option[1] ? 1 : 0;
    room.ArtificialTailFlag = page.option[2];
    room.SaveDiffuseRaysFlag = page.option[3] ? 1 : 0;
    room.AuralizationFlag = page.option[4];

    // The air values are derived only after all three environment values have been settled.
    room.DeriveAirFromEnvironment();
    copy.changed = sourcesChanged || !(Take(room) == before);
    return copy;
}

std::vector<SettingRefusal> RefusedSettings(TRoom& room, const SettingsPage& page)
{
    // The longest response a sample counter holds, a second to spare (as the project reader).
    const double longest =
        std::floor((static_cast<double>(std::numeric_limits<unsigned int>::max()) - room.FSample) / room.FSample);
    struct Rule {
        SettingField field;
        const char* label;
        double low, high;
        bool lowOpen;  // the low end itself is refused
        std::string range;
    };
    const Rule rules[] = {
        {kFieldTemperature, "Temperature (C)", -273.15, HUGE_VAL, true, "a number above -273.15"},
        {kFieldPressure, "Pressure (atm)", 0.01, HUGE_VAL, false, "a number of at least 0.01"},
        {kFieldHumidity, "Humidity (%)", 0.0, 100.0, false, "a number from 0 to 100"},
        {kFieldIRDuration, "IR Duration (s)", 0.0, longest, true,
         "a number above 0 and up to " + Int(static_cast<long long>(longest))},
        {kFieldStopDecay, "Energy Decay (dB)", -HUGE_VAL, 0.0, false, "a number below 0"},
        {kFieldMaxReflections, "Max. Reflections", -1.0, std::numeric_limits<int>::max(), false,
         "-1 (no limit) or a whole number from 0 to " + Int(std::numeric_limits<int>::max())},
        {kFieldNumRays, "Number of Rays", 1.0, std::numeric_limits<unsigned int>::max(), false,
         "a whole number from 1 to " + Int(std::numeric_limits<unsigned int>::max())},
    };
    std::vector<SettingRefusal> refused;
    for (const Rule& r : rules) {
        const std::string& text = page.text[r.field];
        // A field matching the room is never refused, even when the room's value lies outside the
        // rule.
        if (ShowsRoomValue(room, r.field, text)) continue;
        double v = 0.0;
        bool ok = ReadNumber(text, v) && std::isfinite(v);
        // The decay is refused at 0 too: a ray would end at its start.
        auto within = [&r](double x) {
            // Only the decay excludes its high end; whether the low end is excluded comes from
            // lowOpen.
            return (r.lowOpen ? x > r.low : x >= r.low) && (r.field == kFieldStopDecay ? x < r.high : x <= r.high);
        };
        // As typed (counts truncated) and as the room would hold it, kept at the file's decimals.
        if (ok)
            ok = IsCount(r.field) ? within(std::trunc(v))
                                  : within(v) && within(ProjectFile::AsFileKeeps(v, SettingDecimals(r.field)));
        // A non-count field must pass as typed and as rounded, so a value that rounds into range
        // but was typed outside it is still refused, and so is the reverse.
        if (!ok)
            refused.push_back({r.field, std::string(r.label) + " takes " + r.range + ": \"" + text + "\" is refused."});
    }
    return refused;
}

// The sample rate is left out of the text comparison, and the options are compared with a page
// freshly built from the room.
bool PageDiffers(TRoom& room, const SettingsPage& page)
{
    for (int f = 0; f < kSettingFieldCount; ++f)
        if (f != kFieldSampleRate && !ShowsRoomValue(room, static_cast<SettingField>(f), page.text[f])) return true;
    return page.option != SettingsFromRoom(room).option;
}

// Gives the largest ray count among the sources, or 0 when there are none.
unsigned int SourcesRayCount(const TRoom& room)
{
    unsigned int count = 0;
    for (unsigned int s = 0; s < room.NumSources; ++s) count = std::max(count, room.source[s]->GetNumRays());
    return count;
}

bool SourcesTakeRoomRayCount(TRoom& room)
{
    const unsigned int rays = room.GetNumRays();
    // Only the largest source count is compared with the room's, so the sources are rewritten only
    // when that maximum differs.
    if (room.NumSources == 0 || rays == SourcesRayCount(room)) return false;
    bool changed = false;
    for (unsigned int s = 0; s < room.NumSources; ++s) {
        const unsigned int before = room.source[s]->GetNumRays();
        // A source counts as changed when the count SetNumRays returns differs from the one it
        // held before.
        changed = room.source[s]->SetNumRays(rays) != before || changed;
    }
    return changed;
}

// Lists every floating-point setting at two decimals, unlike the page's per-field decimals.
std::string SettingsListing(TRoom& room)
{
    std::string s;
    s += "Temperature = " + Fixed(room.Temperature, 2) + "\n";
    s += "Humidity = " + Fixed(room.Humidity, 2) + "\n";
    s += "Pressure = " + Fixed(room.Pressure, 2) + "\n";
    s += "Sample Rate = " + Fixed(room.FSample, 2) + "\n";
    s += "Max. Time = " + Fixed(room.GetMaxTime(), 2) + "\n";
    s += "Max. Reflections = " + Int(room.MaxRayTracReflections) + "\n";
    s += "Stop Decay = " + Fixed(room.StopDecay, 2) + "\n";
    s += "Num Rays = " + Int(room.GetNumRays()) + "\n";
    return s;
}
