#pragma once
// The Simulation page's eight setting fields and five option boxes against the room, without
// wx: the texts the page shows, and the copy of the page into the room. Numbers are written
// and read in the "C" locale.

#include <array>
#include <string>
#include <vector>

class TRoom;

// The fields in the order of the page.
enum SettingField {
    kFieldTemperature,
    kFieldPressure,
    kFieldHumidity,
    kFieldSampleRate,
    kFieldIRDuration,
    kFieldStopDecay,
    kFieldMaxReflections,
    kFieldNumRays,
    kSettingFieldCount
};

// The option boxes: diffuse processing, save late rays, artificial tail, save diffuse rays,
// auralization.
inline constexpr int kSettingOptionCount = 5;

struct SettingsPage {
    std::array<std::string, kSettingFieldCount> text;
    std::array<bool, kSettingOptionCount> option{};
};

// What the page shows for the room ("%1.1f", the sample rate "%1.0f", counts "%d"). Reading the
// ray count gives a room without one its default count.
SettingsPage SettingsFromRoom(TRoom& room);
// The text of one field for the room's current value.
std::string SettingText(TRoom& room, SettingField field);
// The field's text is the room's value: that text, or a number the room would take as the value
// it holds, however it is written ("49" or "49.00" for 49.0, "2" for a response of 2 s).
bool ShowsRoomValue(TRoom& room, SettingField field, const std::string& text);

// Decimals the project file keeps of a field's value (0 for the counts).
int SettingDecimals(SettingField field);
// A number typed into a field as the room holds it once saved and read back: kept at the
// decimals the project file keeps and read as its reader reads a setting (SettingDecimals,
// ProjectFile::SettingAsFileKeeps), counts truncated.
double SettingAsFileKeeps(SettingField field, double value);

// What a field typed with more than the file keeps ("20.04" of a temperature) shows once
// committed ("20.0"); empty when the text needs no change or is no number.
std::string KeptSettingText(SettingField field, const std::string& text);

struct SettingsCopy {
    bool changed = false;          // a setting or option of the room took a new value
    bool durationRefused = false;  // the room refused a longer response: show durationText
    std::string durationText;
};

// Copies the page into the room in the page's order (the response length first, with the
// sample rate the room has at that moment) and sets the cluster order to automatic; a new ray
// count goes to every source too, so that the project file keeps it. A field
// that still shows the room's value keeps it unrounded; a field that RefusedSettings refuses
// (not a number, e.g. cleared while retyping, or out of its range) leaves its value as it is.
// The speed of sound and the air absorption follow the environment.
SettingsCopy CopySettingsToRoom(TRoom& room, const SettingsPage& page);

// A field whose text the room does not take, with the message for the user: the field's label
// and the range it takes.
struct SettingRefusal {
    SettingField field;
    std::string message;
};

// The fields of the page (sample rate aside: it is not edited) that are no number or lie
// outside what the room takes, in the page's order. A field that shows the room's value is
// never refused.
std::vector<SettingRefusal> RefusedSettings(TRoom& room, const SettingsPage& page);

// The page shows something else than the room holds: a field typed into and not committed
// yet whose text is not the room's value (ShowsRoomValue), or an option box changed (the sample
// rate aside: it is not edited).
bool PageDiffers(TRoom& room, const SettingsPage& page);

// The ray count of the room's sources: the largest one (0 without sources). A project file
// holds a count per source; the page shows this one.
unsigned int SourcesRayCount(const TRoom& room);

// Every source takes the room's ray count (as the icosahedron direction count it makes), when
// it differs from SourcesRayCount: the page's count was changed since they took it. True when
// a source changed.
bool SourcesTakeRoomRayCount(TRoom& room);

// The settings listing, one "Name = value" line each, from the room's values.
std::string SettingsListing(TRoom& room);
