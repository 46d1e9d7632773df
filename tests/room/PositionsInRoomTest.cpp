/*
 * Checks EnclosingSurface and PositionsOutsideRoom on rooms built from lists of quads. Helper
 * functions return the quads; Room turns them into a one-material model and marks its external
 * planes, and an EnclosingSurface is then built over that model. Parameterised tables check SideOf
 * for points inside, outside and on closed surfaces, and check that open surfaces never close
 * around any probes. Further tests judge unsettled surfaces by the majority of probe directions
 * and check the text that reports sources and receivers outside the room.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/TPlane.h"
#include "room/PositionsInRoom.h"
#include "room/RoomTestBox.h"
#include "room/TReceiver.h"
#include "room/TRoomModel.h"
#include "room/TSource.h"
#include "support/TestRooms.h"

using testsupport::Quad;
using Side = EnclosingSurface::Side;

namespace {

// The 4 x 3 x 2.5 m box.
std::vector<Quad> Box()
{
    // Later helpers depend on this order of quads: index 1 is the z = 2.5 face replaced in Eaves
    // and removed in NoCeiling, and index 3 is removed in DoorOpen before the x = 4 panels are
    // added.
    return testsupport::ShoeboxQuads(4.0, 3.0, 2.5);
}

// An L: the 6 x 6 x 3 m box without its corner x > 3, y > 3 (the notch); floor and ceiling of
// six corners, six walls.
std::vector<Quad> LShape()
{
    const double h = 3.0;
    const std::vector<TPoint3D> outline = {{0, 0, 0}, {6, 0, 0}, {6, 3, 0}, {3, 3, 0}, {3, 6, 0}, {0, 6, 0}};
    std::vector<Quad> q;
    // The outline runs counter-clockwise seen from above, so the floor takes it reversed to face
    // down; the ceiling keeps the given order and faces up.
    Quad floor(outline.rbegin(), outline.rend()), ceiling;
    for (const TPoint3D& p : outline) ceiling.emplace_back(p.x, p.y, h);
    q.push_back(floor);
    q.push_back(ceiling);
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // The modulo wraps the last corner back to the first, so the sixth wall runs from (0, 6)
        // to (0, 0).
        const TPoint3D a = outline[i], b = outline[(i + 1) % outline.size()];
        q.push_back({a, b, TPoint3D(b.x, b.y, h), TPoint3D(a.x, a.y, h)});
    }
    return q;
}

// quiet must be declared before room, because room is bound to *quiet and members are initialised
// in declaration order.
struct Room {
    roomtest::QuietRoom quiet;
    TRoomModel& room = *quiet;
    explicit Room(const std::vector<Quad>& quads)
    {
        testsupport::BuildOneMaterialRoom(room, quads, 0.1f, 0.1f);
        // GetExternalPlanes prints a progress line; it is captured and discarded so the planes are
        // marked without output.
        testing::internal::CaptureStdout();
        room.GetExternalPlanes();
        testing::internal::GetCapturedStdout();
    }
};

struct SideCase {
    const char* name;
    // A function pointer rather than a list, so each case builds its quads fresh when it runs.
    std::vector<Quad> (*planes)();
    TPoint3D at;
    Side side;
};

std::vector<Quad> WithPartition()
{
    std::vector<Quad> q = Box();
    q.push_back({{2, 0, 0}, {2, 3, 0}, {2, 3, 2.5}, {2, 0, 2.5}});  // wall to wall, floor to ceiling
    return q;
}

std::vector<Quad> WithWindowOverWall()
{
    std::vector<Quad> q = Box();
    // Coplanar with the x = 4 wall and added after it.
    q.push_back({{4, 1, 1}, {4, 2, 1}, {4, 2, 2}, {4, 1, 2}});  // drawn over the x = 4 wall
    return q;
}

// The window first: it wins the marking's ties, so the wall behind it is marked too, and a
// probe crosses both.
std::vector<Quad> WithWindowOverWallFirst()
{
    std::vector<Quad> q = Box();
    q.insert(q.begin(), {{4, 1, 1}, {4, 2, 1}, {4, 2, 2}, {4, 1, 2}});
    return q;
}

// A millimetre proud of its wall: the same crossing.
std::vector<Quad> WithWindowJustProud()
{
    std::vector<Quad> q = Box();
    // 1 mm beyond the wall, while WindowProud below stands 10 mm off it and leaves the surface
    // unsettled.
    q.push_back({{4.001, 1, 1}, {4.001, 2, 1}, {4.001, 2, 2}, {4.001, 1, 2}});
    return q;
}

class PositionsInRoomSides : public testing::TestWithParam<SideCase> {};

TEST_P(PositionsInRoomSides, SideOfPoint)
{
    const SideCase& c = GetParam();
    Room r(c.planes());
    EnclosingSurface surface(r.room);
    // Both forms of SideOf must agree, and a probe from the same point must find the surface
    // closed.
    EXPECT_EQ(surface.SideOf(c.at), c.side);
    EXPECT_EQ(surface.SideOf(c.at, true), c.side);
    EXPECT_EQ(surface.Judge({surface.ProbeFrom(c.at)}), EnclosingSurface::Closure::Closed);
}

// Points 1 mm inside a wall or corner must still count as inside, and points exactly on a wall or
// corner count as on the surface. The L notch is outside even at ceiling height, z = 3.0.
INSTANTIATE_TEST_SUITE_P(
    Table, PositionsInRoomSides,
    testing::Values(SideCase{"Inside", Box, {1, 1.5, 1.2}, Side::Inside},
                    SideCase{"Centre", Box, {2, 1.5, 1.25}, Side::Inside},
                    SideCase{"OutsideX", Box, {40, 1.5, 1.2}, Side::Outside},
                    SideCase{"OutsideMinusX", Box, {-0.2, 1.5, 1.2}, Side::Outside},
                    SideCase{"OutsideY", Box, {1, 3.5, 1.2}, Side::Outside},
                    SideCase{"OutsideZ", Box, {1, 1.5, -0.5}, Side::Outside},
                    SideCase{"JustInsideWall", Box, {3.999, 1.5, 1.2}, Side::Inside},
                    SideCase{"JustInsideCorner", Box, {0.001, 0.001, 0.001}, Side::Inside},
                    SideCase{"OnWall", Box, {4, 1.5, 1.2}, Side::OnSurface},
                    SideCase{"OnCorner", Box, {4, 3, 2.5}, Side::OnSurface},
                    SideCase{"PartitionLeft", WithPartition, {1, 1.5, 1.2}, Side::Inside},
                    SideCase{"PartitionRight", WithPartition, {3, 1.5, 1.2}, Side::Inside},
                    SideCase{"WindowOverWall", WithWindowOverWall, {3.5, 1.5, 1.5}, Side::Inside},
                    SideCase{"BeforeWindowOverWall", WithWindowOverWallFirst, {3.9, 1.5, 1.5}, Side::Inside},
                    SideCase{"BeforeWindowJustProud", WithWindowJustProud, {3.9, 1.5, 1.5}, Side::Inside},
                    SideCase{"OutsideWindowJustProud", WithWindowJustProud, {5, 1.5, 1.5}, Side::Outside},
                    SideCase{"LArm", LShape, {1, 5, 1.5}, Side::Inside},
                    SideCase{"LOtherArm", LShape, {5, 1, 1.5}, Side::Inside},
                    SideCase{"LNotch", LShape, {4.5, 4.5, 1.5}, Side::Outside},
                    SideCase{"LNotchAtRimHeight", LShape, {4.5, 4.5, 3.0}, Side::Outside}),
    [](const testing::TestParamInfo<SideCase>& i) { return std::string(i.param.name); });

// Surfaces that close around nothing: whatever the points, no refusal.
struct OpenCase {
    // Held by value, since each list is built once when the table is instantiated.
    const char* name;
    std::vector<Quad> planes;
};

class PositionsInRoomOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(PositionsInRoomOpen, EnclosesNothing)
{
    Room r(GetParam().planes);
    EnclosingSurface surface(r.room);
    std::vector<EnclosingSurface::Probe> probes;
    // Probes from inside the box, from far outside along x, and from above the ceiling.
    for (TPoint3D p : {TPoint3D(1, 1.5, 1.2), TPoint3D(40, 1.5, 1.2), TPoint3D(2, 1.5, 9)})
        probes.push_back(surface.ProbeFrom(p));
    EXPECT_FALSE(surface.Closes(probes));
    // An empty list of probes does not close either.
    EXPECT_FALSE(surface.Closes({}));
}

std::vector<Quad> NoCeiling()
{
    std::vector<Quad> q = Box();
    q.erase(q.begin() + 1);
    return q;
}

std::vector<Quad> DoorOpen()
{
    // The x = 4 wall as three panels around a 1 x 2 m opening.
    std::vector<Quad> q = Box();
    // The three panels cover y 0..1 and y 2..3 at full height, plus a lintel over y 1..2 from z 2
    // to 2.5. This leaves an opening 1 m wide and 2 m high.
    q.erase(q.begin() + 3);
    q.push_back({{4, 0, 0}, {4, 1, 0}, {4, 1, 2.5}, {4, 0, 2.5}});
    q.push_back({{4, 2, 0}, {4, 3, 0}, {4, 3, 2.5}, {4, 2, 2.5}});
    q.push_back({{4, 1, 2}, {4, 2, 2}, {4, 2, 2.5}, {4, 1, 2.5}});
    return q;
}

INSTANTIATE_TEST_SUITE_P(Table, PositionsInRoomOpen,
                         testing::Values(OpenCase{"NoPlanes", {}},
                                         OpenCase{"GroundPlane",
                                                  {{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}}},
                                         OpenCase{"NoCeiling", NoCeiling()}, OpenCase{"DoorOpen", DoorOpen()}),
                         [](const testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

// Planes that overhang the enclosing surface or stand off it: probes disagree, the surface is
// unsettled, and points are judged by the directions that agree.
std::vector<Quad> Eaves()
{
    std::vector<Quad> q = Box();
    // The ceiling overhangs the walls by 0.5 m on every side.
    q[1] = {{-0.5, -0.5, 2.5}, {-0.5, 3.5, 2.5}, {4.5, 3.5, 2.5}, {4.5, -0.5, 2.5}};
    return q;
}

std::vector<Quad> WindowProud()
{
    std::vector<Quad> q = Box();
    q.push_back({{4.01, 1, 1}, {4.01, 2, 1}, {4.01, 2, 2}, {4.01, 1, 2}});
    return q;
}

TEST(PositionsInRoom, UnsettledSurfacesJudgedByMajority)
{
    // With no probes Judge reports Unsettled. Each point is then classed by Majority over its
    // probe directions, including one 0.2 m from a corner and one just beyond the proud window.
    for (auto planes : {Eaves, WindowProud}) {
        Room r(planes());
        EnclosingSurface surface(r.room);
        EXPECT_EQ(surface.Judge({}), EnclosingSurface::Closure::Unsettled);
        EXPECT_EQ(surface.ProbeFrom({2, 1.5, 1.25}, true).Majority(), Side::Inside);
        EXPECT_EQ(surface.ProbeFrom({3.8, 2.8, 2.3}, true).Majority(), Side::Inside);
        EXPECT_EQ(surface.ProbeFrom({40, 1.5, 1.2}, true).Majority(), Side::Outside);
        EXPECT_EQ(surface.ProbeFrom({7, 1.5, 1.5}, true).Majority(), Side::Outside);
    }
}

// The refusal's text: kind, number, layer and position; a receiver within its radius of a wall
// and a source on one are kept.
TEST(PositionsInRoom, RefusalNamesEachElement)
{
    Room r(Box());
    TRoomModel& room = r.room;
    // Sources go to layer S, as the expected text shows; receivers go to this new layer.
    room.AddReceiverLayer("Listener");
    auto source = [&](TPoint3D p) {
        TSource s(p, 1e-3f, 0, 12, 0, 0, room.NumBands, const_cast<char*>("NONE"));
        room.AddSource(&s);
    };
    auto receiver = [&](TPoint3D p) {
        // 0.5 is what lets the receiver at x = 4.4, which is 0.4 m past the x = 4 wall, still be
        // kept.
        TReceiver rec(p, 0.5, 0.0, 0);
        room.AddReceiver(&rec);
    };
    source({1, 1.5, 1.2});
    receiver({3, 1.5, 1.2});
    EXPECT_EQ(PositionsOutsideRoom(room), "");
    source({4, 1, 1});          // on the wall
    receiver({4.4, 1.5, 1.2});  // its sphere reaches into the room
    EXPECT_EQ(PositionsOutsideRoom(room), "");

    source({40, 1.5, 1.2});
    receiver({2, 1.5, -0.6});
    // Numbers count every element of a kind, kept ones included, so the third source added is
    // "Source 3".
    EXPECT_EQ(PositionsOutsideRoom(room),
              "Source 3 (layer S) at (40.00, 1.50, 1.20) lies outside the room.\n"
              "Receiver 3 (layer Listener) at (2.00, 1.50, -0.60) lies outside the room.\n"
              "Nothing was simulated and no results were changed: correct the position and run again.\n");
    // Three more receivers bring the count outside to five; with "2 more" in the summary, three
    // are named. The whole text stays under 511 characters.
    for (int i = 0; i < 3; ++i) receiver({9, 9, 9});
    const std::string many = PositionsOutsideRoom(room);
    EXPECT_NE(many.find("... and 2 more outside the room.\n"), std::string::npos) << many;
    EXPECT_LT(many.size(), 511u);
}

}  // namespace
