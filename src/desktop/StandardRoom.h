#pragma once
// The room designer's parametric room without its window: a front, a middle and a rear
// section along x, symmetric about y = 0, its materials, plane layers and planes, and the
// project text it hands over.

#include <array>
#include <string>
#include <vector>

#include "geometry/TPlane.h"
#include "geometry/TPoint3D.h"

class TRoom;

// Lengths (x), widths (y) and heights (z) in metres, in the order of the designer's fields.
struct RoomDimensions {
    float L1 = 3, L = 4, L2 = 5;
    float W1 = 6, W = 8, W2 = 3;
    float H1 = 1, H = 5, H2 = 1.5f;
};

inline constexpr int kStandardRoomPlanes = 18;
inline constexpr int kStandardRoomVertices = 10;
// Corners of each quadrilateral: vertex k (from 1), or vertex k mirrored in y = 0 for -k.
extern const int kStandardRoomCorners[kStandardRoomPlanes][4];
// Plane layer of each quadrilateral: 0 "Walls", 1 "Floor", 2 "Ceiling".
extern const int kStandardRoomLayers[kStandardRoomPlanes];

// Field range and step of the dimensions.
inline constexpr double kMinDimension = 0.0, kMaxDimension = 1000.0;

// Dimension `field` (0 to 8, the order of the fields: L1, L, L2, W1, W, W2, H1, H, H2).
float& DimensionAt(RoomDimensions& d, int field);
inline constexpr const char* kDimensionNames[9] = {"L1", "L", "L2", "W1", "W", "W2", "H1", "H", "H2"};

// A front or rear section without length is left out whole: its end takes the middle's width
// and floor, so that it leaves no wall of its own at the middle's end.
std::array<TPoint3D, kStandardRoomVertices> StandardRoomVertices(const RoomDimensions& d);

// The three materials and the three plane layers with their colours and materials.
void AddStandardRoomLayers(TRoom& room);

// The quadrilaterals of these vertices, cleaned and triangulated as the room stores planes, less
// those that bound nothing: planes without area (a section of no length, width or height) and
// pairs lying face to face on each other (the two walls of a section of no width or height).
// Outlines that cannot be triangulated (a folded room) are counted in `untriangulated`, their
// messages not shown, since the designer rebuilds on every keystroke.
std::vector<TPlane> StandardRoomPlanes(const std::array<TPoint3D, kStandardRoomVertices>& vertices,
                                       int& untriangulated);
// Replaces the room's planes by StandardRoomPlanes; returns the count of untriangulated ones.
int BuildStandardRoomPlanes(TRoom& room, const std::array<TPoint3D, kStandardRoomVertices>& vertices);

// What keeps planes from bounding a room a ray tracer can run in.
enum class RoomFault {
    None,
    Open,      // an edge not met by exactly one other plane's edge running the other way
    Parts,     // closed, but in separate pieces
    NoVolume,  // encloses no volume
    Folded,    // a plane seen from outside or overlapping another: the room folds through itself
};
// `turnAs`: the sign the volume must have by the planes' turn (0: either way).
RoomFault JudgeRoom(const std::vector<const TPlane*>& planes, int turnAs = 0);
RoomFault JudgeStandardRoom(const RoomDimensions& d);
// "the room would be open", ...
std::string RoomFaultText(RoomFault fault);
// The fields to blame when the `typed` dimensions build no room and the `good` ones do: each
// changed field that breaks the good room alone, or else every changed field together.
std::vector<int> BlamedFields(const RoomDimensions& typed, const RoomDimensions& good);

// Writes the default setup, the plane layers, the planes and the materials of the room to
// `handOver`. Returns an empty string on success; otherwise the message, and `handOver` is
// left as it was.
std::string WriteStandardRoom(TRoom& room, const std::string& handOver);

// A field's text as the user types it ("C" locale, or a decimal comma); false when it is not
// a number from 0 to the field's maximum. Whether the room it builds is closed is judged on the
// whole design (JudgeStandardRoom).
bool ParseDimension(const std::string& text, float& value);
// Empty when the text of field `name` is a dimension (ParseDimension); otherwise the message
// to show, worded as the other fields word theirs, quoting the text as typed.
std::string DimensionRefusal(const std::string& name, const std::string& text);
// True when `now` is the text the field's entry makes of `before` when it loses the focus
// (the leading number, limited to the range, with two decimals) and `before` is no dimension
// or the same one: the user's text is still `before`.
bool EntryTidied(const std::string& before, const std::string& now);
// The message for field `name`, typed as `text`, that makes the room fail with `fault`.
std::string DesignRefusal(const std::string& name, const std::string& text, RoomFault fault);

// The designer's sketch: the room's outline seen from above (x, y) and from the side (x, z),
// closed polygons in metres.
struct Point2D {
    double x = 0, y = 0;
};
std::vector<Point2D> StandardRoomPlan(const RoomDimensions& d);
std::vector<Point2D> StandardRoomSection(const RoomDimensions& d);
