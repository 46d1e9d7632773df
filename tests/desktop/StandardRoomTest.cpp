// The designer's parametric room: vertices, planes, the hand-over file and field parsing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "desktop/DesktopTestFolder.h"
#include "desktop/ProjectCommands.h"
#include "desktop/RunControl.h"
#include "desktop/StandardRoom.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/TMaterial.h"
#include "room/TSource.h"
#include "simulation/TRoom.h"
#include "support/ErrorCapture.h"
#include "support/ProjectFileSupport.h"

using namespace desktoptest;

namespace {

projtest::RoomHandleOf<TRoom> DesignedRoom(const RoomDimensions& d)
{
    projtest::RoomHandleOf<TRoom> room = projtest::QuietRoomOf<TRoom>();
    projtest::Quietly([&] {
        AddStandardRoomLayers(*room);
        BuildStandardRoomPlanes(*room, StandardRoomVertices(d));
    });
    return room;
}

std::string Write(TRoom& room, const std::string& path)
{
    std::string message;
    projtest::Quietly([&] { message = WriteStandardRoom(room, path); });
    return message;
}

void ExpectPoint(const TPoint3D& p, double x, double y, double z, const std::string& what)
{
    EXPECT_NEAR(p.x, x, 1e-6) << what;
    EXPECT_NEAR(p.y, y, 1e-6) << what;
    EXPECT_NEAR(p.z, z, 1e-6) << what;
}

TEST(StandardRoom, DefaultVerticesAndCentre)
{
    const auto v = StandardRoomVertices(RoomDimensions{});
    const double expected[10][3] = {{0, 3, 1}, {0, 3, 5}, {3, 3, 5}, {3, 3, 1},      {3, 4, 0},
                                    {3, 4, 5}, {7, 4, 5}, {7, 4, 0}, {12, 1.5, 1.5}, {12, 1.5, 5}};
    for (int i = 0; i < 10; ++i)
        ExpectPoint(v[static_cast<std::size_t>(i)], expected[i][0], expected[i][1], expected[i][2],
                    "vertex " + std::to_string(i + 1));

    projtest::RoomHandleOf<TRoom> room = DesignedRoom(RoomDimensions{});
    EXPECT_EQ(room->NumPlanes, 17u);  // the quadrilateral on the line x = L1, z = H is left out
    TPoint3D centre;
    projtest::Quietly([&] { centre = room->GetCenter(); });
    ExpectPoint(centre, 6, 0, 2.5, "centre");
}

TEST(StandardRoom, ChangingTheHeightMovesOnlyTheCeilingVertices)
{
    RoomDimensions d;
    const auto before = StandardRoomVertices(d);
    d.H = 7;
    const auto after = StandardRoomVertices(d);
    for (int i = 0; i < 10; ++i) {
        const bool moves = i == 1 || i == 2 || i == 5 || i == 6 || i == 9;  // vertices 2, 3, 6, 7, 10
        const auto& b = before[static_cast<std::size_t>(i)];
        const auto& a = after[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, moves ? 7.0 : b.z) << "vertex " << i + 1;
    }
}

// The default room: a front part 3 x 6 m, 4 m high over a 1 m step, a middle part 4 x 8 x 5 m
// and a rear part narrowing to 3 m and rising to 1.5 m over 5 m (120 m3): 352 m3, the strips
// at x = L1 included.
TEST(StandardRoom, DefaultRoomVolume)
{
    projtest::RoomHandleOf<TRoom> room = DesignedRoom(RoomDimensions{});
    double volume = 0;
    projtest::Quietly([&] {
        room->GetExternalPlanes();
        volume = room->CalculateVolumeGeometry();
    });
    EXPECT_NEAR(volume, 352.0, 1e-3);
}

TEST(StandardRoom, MaterialsAndLayers)
{
    projtest::RoomHandleOf<TRoom> room = DesignedRoom(RoomDimensions{});
    ASSERT_EQ(room->NumMaterials, 3u);
    EXPECT_EQ(room->material[0]->nome, "Absorptive_mat");
    EXPECT_FLOAT_EQ(room->material[0]->abs[6], 0.90f);
    EXPECT_FLOAT_EQ(room->material[2]->dif[8], 0.10f);
    ASSERT_EQ(room->NumPlaneLayers, 3u);
    const char* names[] = {"Walls", "Floor", "Ceiling"};
    const int materials[] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(room->planeLayer[static_cast<std::size_t>(i)].nome, names[i]);
        EXPECT_EQ(room->planeLayer[static_cast<std::size_t>(i)].MatID, materials[i]);
    }
    // The quadrilaterals in order, less number 7 (on a line).
    ASSERT_EQ(room->NumPlanes, 17u);
    for (int q = 0; q < 18; ++q) {
        if (q == 7) continue;
        EXPECT_EQ(room->plane[static_cast<std::size_t>(q < 7 ? q : q - 1)]->LayerID, kStandardRoomLayers[q]) << q;
    }
}

class StandardRoomFile : public WorkingFolder {};

TEST_F(StandardRoomFile, DefaultRoomHandsOverSeventeenPlanes)
{
    projtest::RoomHandleOf<TRoom> room = DesignedRoom(RoomDimensions{});
    ASSERT_EQ(Write(*room, "Temporary.txt"), "");
    const std::string text = ReadText("Temporary.txt");
    const std::vector<std::string> planes = SectionLines(text, "<PLANES>", "</PLANES>");
    ASSERT_EQ(planes.size(), 17u);  // the quadrilateral on the line x = L1, z = H is left out
    EXPECT_EQ(planes[0], "4 0.00 3.00 1.00 0.00 3.00 5.00 0.00 -3.00 5.00 0.00 -3.00 1.00 Walls");
    EXPECT_EQ(SectionLines(text, "<LAYERS::PLANE>", "</LAYERS::PLANE>"),
              (std::vector<std::string>{"Walls Generic_mat", "Floor Absorptive_mat", "Ceiling Reflective_mat"}));
    EXPECT_EQ(SectionLines(text, "<LAYERS::COLOR>", "</LAYERS::COLOR>"),
              (std::vector<std::string>{"Walls 50 50 255", "Floor 0 128 255", "Ceiling 50 128 20"}));
    EXPECT_EQ(SectionLines(text, "<MATERIALS>", "</MATERIALS>"),
              (std::vector<std::string>{"Absorptive_mat 0.60 0.65 0.65 0.70 0.70 0.85 0.90 0.85 0.80 0.01",
                                        "Generic_mat 0.30 0.55 0.45 0.50 0.50 0.45 0.50 0.50 0.40 0.05",
                                        "Reflective_mat 0.02 0.02 0.03 0.04 0.05 0.05 0.04 0.04 0.04 0.10"}));
    for (const char* absent : {"SOURCE", "RECEIVER"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(text.find("<ENVIRONMENT>"), 1u);
    EXPECT_EQ(Listing(), std::vector<std::string>{"Temporary.txt"});

    // It loads as a project with the same planes.
    ErrorCapture errors;
    projtest::RoomHandleOf<TRoom> loaded = LoadHandOver();
    EXPECT_TRUE(errors.messages.empty()) << errors.Joined();
    EXPECT_EQ(loaded->NumPlanes, 17u);
    EXPECT_EQ(loaded->NumMaterials, 3u);
    ASSERT_EQ(loaded->NumPlaneLayers, 3u);
    EXPECT_EQ(loaded->planeLayer[2].cor[1], 128);
    // The surface of the three sections, from the quadrilaterals' shoelace areas.
    double area = 0;
    projtest::Quietly([&] { area = loaded->CalculateArea(); });
    EXPECT_NEAR(area, 318.2273, 1e-3);
}

TEST_F(StandardRoomFile, EditedDimensionsMoveTheFirstPlane)
{
    RoomDimensions d;
    d.W1 = 10;
    d.H1 = 0.5f;
    d.H = 6.25f;
    d.W = 10;  // equal to W1: the two side risers lie on lines as well
    projtest::RoomHandleOf<TRoom> room = DesignedRoom(d);
    ASSERT_EQ(Write(*room, "Temporary.txt"), "");
    const std::vector<std::string> planes = SectionLines(ReadText("Temporary.txt"), "<PLANES>", "</PLANES>");
    ASSERT_FALSE(planes.empty());
    EXPECT_EQ(planes[0], "4 0.00 5.00 0.50 0.00 5.00 6.25 0.00 -5.00 6.25 0.00 -5.00 0.50 Walls");
    EXPECT_EQ(planes.size(), 15u);
}

// Every combination of zero and non-zero dimensions builds, writes and loads without a crash.
TEST_F(StandardRoomFile, DegenerateDimensionsNeverFail)
{
    const float values[] = {0.0f, 2.0f};
    int built = 0;
    for (int mask = 0; mask < (1 << 9); mask += 7) {  // a spread of the 512 zero patterns
        float dims[9];
        for (int i = 0; i < 9; ++i) dims[i] = values[(mask >> i) & 1];
        const RoomDimensions d{dims[0], dims[1], dims[2], dims[3], dims[4], dims[5], dims[6], dims[7], dims[8]};
        ErrorCapture errors;
        projtest::RoomHandleOf<TRoom> room = DesignedRoom(d);
        ASSERT_LE(room->NumPlanes, 18u) << mask;
        ASSERT_EQ(Write(*room, "Temporary.txt"), "") << mask;
        projtest::RoomHandleOf<TRoom> loaded = LoadHandOver();
        EXPECT_EQ(loaded->NumPlanes, room->NumPlanes) << mask;  // the room built is the room handed over
        // Nothing to show: the designer rebuilds on every keystroke.
        EXPECT_TRUE(errors.messages.empty()) << mask << ": " << errors.Joined();
        ++built;
    }
    // All zero, W1 = W, and rooms folded back on themselves: the folded ones have outlines
    // that cannot be triangulated, counted but not shown.
    struct Case {
        RoomDimensions d;
        bool folded;
    };
    for (const Case& c :
         {Case{{0, 0, 0, 0, 0, 0, 0, 0, 0}, false}, Case{{3, 4, 5, 8, 8, 8, 1, 5, 1.5f}, false},
          Case{{3, 4, 5, 6, 8, 3, 7, 5, 9}, true}, Case{{1000, 1000, 1000, 1000, 0, 1000, 1000, 0, 1000}, false}}) {
        ErrorCapture errors;
        projtest::RoomHandleOf<TRoom> room = projtest::QuietRoomOf<TRoom>();
        int untriangulated = 0;
        projtest::Quietly([&] {
            AddStandardRoomLayers(*room);
            untriangulated = BuildStandardRoomPlanes(*room, StandardRoomVertices(c.d));
        });
        EXPECT_EQ(untriangulated > 0, c.folded);
        ASSERT_EQ(Write(*room, "Temporary.txt"), "");
        EXPECT_TRUE(errors.messages.empty()) << errors.Joined();
        ++built;
    }
    // The handler installed before is back after the build.
    ErrorCapture errors;
    projtest::RoomHandleOf<TRoom> room = DesignedRoom(RoomDimensions{3, 4, 5, 6, 8, 3, 7, 5, 9});
    std::thread([] { ErrorMessage("from a run"); }).join();
    EXPECT_EQ(errors.Joined(), "from a run");
    EXPECT_GT(built, 70);
}

// Designs the designer takes, handed over with a source and a receiver in the middle section
// and run as the window runs them: no ray leaves the room.
TEST_F(StandardRoomFile, AcceptedDesignsRunWithoutLostRays)
{
    const RoomDimensions def;
    std::vector<std::pair<std::string, RoomDimensions>> designs = {{"shoebox", {0, 8, 0, 8, 8, 8, 0, 4, 0}}};
    for (int field = 0; field < 9; ++field) {
        RoomDimensions d = def;
        DimensionAt(d, field) = 0;
        if (JudgeStandardRoom(d) == RoomFault::None) designs.push_back({kDimensionNames[field], d});
    }
    EXPECT_EQ(designs.size(), 8u);  // all but W and H
    for (const auto& [name, d] : designs) {
        SCOPED_TRACE(name);
        projtest::RoomHandleOf<TRoom> built = DesignedRoom(d);
        ASSERT_EQ(Write(*built, "Temporary.txt"), "");
        const double x = static_cast<double>(d.L1) + d.L / 2.0;
        char points[512];
        std::snprintf(points, sizeof points,
                      "<LAYERS::SOURCE>\nSpeaker OMNI 0 0 0 0 0 0 0 0 0\n</LAYERS::SOURCE>\n"
                      "<SOURCES>\n%.2f 0.30 %.2f 4000 0.0 0.0 94.0 Speaker NONE\n</SOURCES>\n"
                      "<LAYERS::RECEIVER>\nListener OMNI\n</LAYERS::RECEIVER>\n"
                      "<RECEIVERS>\n%.2f -0.40 %.2f 0.5 0.0 Listener\n</RECEIVERS>\n",
                      x + 0.25, 0.6 * d.H, x + 0.75, 0.5 * d.H);
        std::string text = ReadText("Temporary.txt");
        const std::size_t at = text.find("MAX_TIME = ");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find('\n', at) - at, "MAX_TIME = 0.20");  // a short response
        WriteText("room.txt", text + points);
        ProjectLoad load;
        projtest::Quietly([&] { load = LoadProjectRoom("room.txt"); });
        ASSERT_TRUE(load) << load.error;
        TRoom& room = *load.room;
        bool ok = false;
        projtest::Quietly([&] {
            ok = StartRun(room);
            room.WaitForSimulation();
            ok = ok && FinishRun(room);
        });
        ASSERT_TRUE(ok);
        // The run writes a line per lost ray.
        ASSERT_TRUE(fs::exists("LostRays.txt"));
        const std::string lost = ReadText("LostRays.txt");
        EXPECT_EQ(std::count(lost.begin(), lost.end(), '\n'), 0) << lost.substr(0, 200);
        EXPECT_GT(room.source[0]->GetNumRays(), 4000u);
        projtest::Quietly([&] { load.room.reset(); });
    }
}

TEST_F(StandardRoomFile, UnwritableHandOverFileIsReported)
{
    projtest::RoomHandleOf<TRoom> room = DesignedRoom(RoomDimensions{});
    ErrorCapture errors;
    EXPECT_EQ(Write(*room, "missing/Temporary.txt"), "Cannot save file 'missing/Temporary.txt'.");
    fs::create_directory("Temporary.txt");
    EXPECT_EQ(Write(*room, "Temporary.txt"), "Cannot save file 'Temporary.txt'.");
    EXPECT_EQ(Listing(), std::vector<std::string>{"Temporary.txt"});
}

// A design is judged by the room it builds. Each field at 0 on the default room: only a
// middle section without width (the front and the rear then touch nowhere) or a room without
// height breaks it; the shoebox with side sections of no length is the plain box. Floors above
// the ceiling fold the room.
TEST(StandardRoom, DesignsAreJudgedByTheRoomTheyBuild)
{
    struct Case {
        const char* what;
        RoomDimensions d;
        RoomFault fault;
        double volume;  // m3, of the room built and handed over
    };
    const RoomDimensions def;
    auto with = [&](int field, float value) {
        RoomDimensions d = def;
        DimensionAt(d, field) = value;
        return d;
    };
    const Case cases[] = {
        {"default", def, RoomFault::None, 352.0},
        {"L1 0", with(0, 0), RoomFault::None, 352.0 - 3 * 6 * 4},
        {"L 0", with(1, 0), RoomFault::None, 352.0 - 4 * 8 * 5},
        {"L2 0", with(2, 0), RoomFault::None, 352.0 - 120},
        {"W1 0", with(3, 0), RoomFault::None, 352.0 - 72},
        {"W 0", with(4, 0), RoomFault::Parts, 0},
        {"W2 0", with(5, 0), RoomFault::None, 0},
        {"H1 0", with(6, 0), RoomFault::None, 352.0 + 18},
        {"H 0", with(7, 0), RoomFault::NoVolume, 0},
        {"H2 0", with(8, 0), RoomFault::None, 0},
        {"shoebox", RoomDimensions{0, 8, 0, 8, 8, 8, 0, 4, 0}, RoomFault::None, 256.0},
        {"shoebox, wider side widths", RoomDimensions{0, 8, 0, 12, 8, 3, 2, 4, 1}, RoomFault::None, 256.0},
        {"front floor at the ceiling", with(6, 5), RoomFault::None, 352.0 - 72},
        {"front floor above the ceiling", with(6, 6), RoomFault::Folded, 0},
        {"rear floor above the ceiling", with(8, 6), RoomFault::Folded, 0},
        {"all 0", RoomDimensions{0, 0, 0, 0, 0, 0, 0, 0, 0}, RoomFault::NoVolume, 0},
        {"middle without width nor length", RoomDimensions{3, 0, 5, 6, 0, 3, 1, 5, 1.5f}, RoomFault::Open, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<int>(JudgeStandardRoom(c.d)), static_cast<int>(c.fault));
        if (c.fault != RoomFault::None) continue;
        projtest::RoomHandleOf<TRoom> room = DesignedRoom(c.d);
        double volume = 0;
        projtest::Quietly([&] {
            room->GetExternalPlanes();
            volume = room->CalculateVolumeGeometry();
        });
        if (c.volume > 0) {
            EXPECT_NEAR(volume, c.volume, 1e-3);
        }
        for (unsigned p = 0; p < room->NumPlanes; ++p) {
            EXPECT_GE(room->plane[p]->NumVert, 3u);
            EXPECT_GT(room->plane[p]->PlaneArea(), 1e-6) << "plane " << p;
        }
    }
}

// The field to name when a design breaks the room: the changed field that breaks the last good
// design alone, or every changed field when only together they do.
TEST(StandardRoom, RefusalsNameTheFieldThatBreaksTheRoom)
{
    const RoomDimensions good;
    struct Case {
        RoomDimensions typed;
        std::vector<int> blamed;
    };
    const Case cases[] = {
        {{3, 4, 5, 6, 0, 3, 1, 5, 1.5f}, {4}},     // W
        {{3, 4, 5, 6, 8, 3, 1, 0, 1.5f}, {7}},     // H
        {{3, 4, 5, 6, 8, 3, 6, 5, 1.5f}, {6}},     // H1 above the ceiling
        {{3, 4, 5, 6, 0, 3, 1, 0, 1.5f}, {4, 7}},  // both, each alone
        {{3, 0, 5, 6, 0, 3, 1, 5, 1.5f}, {4}},     // L 0 is fine alone, W 0 is not
    };
    for (const Case& c : cases) EXPECT_EQ(BlamedFields(c.typed, good), c.blamed);
    // A ceiling lowered under a front floor that was fine.
    RoomDimensions highFloor = good;
    highFloor.H1 = 4.5f;
    RoomDimensions lowCeiling = highFloor;
    lowCeiling.H = 4;
    EXPECT_EQ(BlamedFields(lowCeiling, highFloor), std::vector<int>{7});
    RoomDimensions both = good;
    both.H1 = 4.5f;  // fine alone
    both.H = 4;      // fine alone with H1 = 1
    EXPECT_EQ(BlamedFields(both, good), (std::vector<int>{6, 7}));

    EXPECT_EQ(DesignRefusal("W", "0", RoomFault::Parts),
              "W (m) takes a length that builds a closed room: \"0\" is refused. With it the room would fall into "
              "separate parts.");
    EXPECT_EQ(DimensionRefusal("H2", "-2"), "H2 (m) takes a number from 0 to 1000: \"-2\" is refused.");
    EXPECT_EQ(DimensionRefusal("H2", "0"), "");
}

// The entry tidies a text it cannot take when it loses the focus; what the user typed is kept.
TEST(StandardRoom, TheEntrysTidyingIsToldFromTyping)
{
    struct Case {
        const char *before, *now;
        bool tidied;
    };
    const Case cases[] = {
        {"-2", "0.00", true},  {"", "0.00", true},  {"1500", "1000.00", true}, {"-", "0.00", true},
        {"5", "5.00", true},   {"0", "0.00", true}, {"5.00", "5.00", false},   {"-2", "-", false},
        {"0", "8.00", false},  {"-2", "3", false},  {"4,5", "4.00", false},  // read as 4.5 by the designer: the field's own text is taken
        {"abc", "0.00", true},
    };
    for (const Case& c : cases) EXPECT_EQ(EntryTidied(c.before, c.now), c.tidied) << c.before << " -> " << c.now;
}

TEST(StandardRoom, FieldTextIsReadAsTyped)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"3", true, 3},       {"2.5", true, 2.5f},   {" 4.75 ", true, 4.75f}, {"4,5", true, 4.5f}, {"0", true, 0},
        {"1000", true, 1000}, {"1000.01", false, 9}, {"-1", false, 9},        {"", false, 9},      {"4.", true, 4},
        {"abc", false, 9},    {"3x", false, 9},      {"nan", false, 9},       {"inf", false, 9},   {"1e2", true, 100},
        {"0.00", true, 0},    {"-0", true, 0},       {"1e-60", true, 0},      {"-0.01", false, 9},
    };
    for (const Case& c : cases) {
        float v = 9;
        EXPECT_EQ(ParseDimension(c.text, v), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
}

}  // namespace

namespace {

// The sketch's outlines pass through the room's vertices: the plan through their (x, y)
// with the mirrored side, the section through their (x, z).
TEST(StandardRoom, SketchOutlinesFollowTheVertices)
{
    RoomDimensions d;
    d.L2 = 6;
    d.W2 = 5;
    const auto v = StandardRoomVertices(d);
    const std::vector<Point2D> plan = StandardRoomPlan(d), section = StandardRoomSection(d);
    auto has = [](const std::vector<Point2D>& outline, double x, double y) {
        for (const Point2D& p : outline)
            if (std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9) return true;
        return false;
    };
    for (const TPoint3D& p : v) {
        EXPECT_TRUE(has(plan, p.x, p.y) && has(plan, p.x, -p.y)) << p.x << " " << p.y;
        EXPECT_TRUE(has(section, p.x, p.z)) << p.x << " " << p.z;
    }
    EXPECT_EQ(plan.size(), 10u);
    EXPECT_EQ(section.size(), 9u);
}

}  // namespace

namespace {

// A plane of the corners in turn, cleaned and triangulated as the room stores it.
TPlane Face(std::initializer_list<TPoint3D> corners)
{
    TPlane outline(static_cast<unsigned>(corners.size()));
    unsigned i = 0;
    for (const TPoint3D& p : corners) outline.SetVertex(i++, p);
    return TPlane(&outline);
}

RoomFault Judge(const std::vector<TPlane>& planes)
{
    std::vector<const TPlane*> pointers;
    for (const TPlane& p : planes) pointers.push_back(&p);
    return JudgeRoom(pointers);
}

// A box 3 m long whose floor rises from 0 to 0.5 while its ceiling falls from 1 to 0: they cross
// 2 m along, and beyond the crossing the box is turned inside out. Its faces meet edge to edge,
// the sides split where floor and ceiling cross.
std::vector<TPlane> TwistedBox()
{
    const TPoint3D x0(2, 0, 1.0 / 3), x1(2, 1, 1.0 / 3);
    return {
        Face({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}),      // the end at x = 0
        Face({{0, 0, 0}, {0, 1, 0}, {3, 1, 0.5}, {3, 0, 0.5}}),  // the floor
        Face({{0, 0, 1}, {3, 0, 0}, {3, 1, 0}, {0, 1, 1}}),      // the ceiling
        Face({{0, 1, 0}, {0, 1, 1}, x1}),                        // the side at y = 1 ...
        Face({x1, {3, 1, 0}, {3, 1, 0.5}}),                      // ... beyond the crossing
        Face({{0, 0, 0}, x0, {0, 0, 1}}),                        // the side at y = 0 ...
        Face({x0, {3, 0, 0.5}, {3, 0, 0}}),                      // ... beyond the crossing
        Face({{3, 0, 0}, {3, 0, 0.5}, {3, 1, 0.5}, {3, 1, 0}}),  // the end at x = 3
    };
}

// The unit cube, its faces turning outwards; `flipped` (0 to 5, or -1) turned the other way.
std::vector<TPlane> Cube(int flipped)
{
    const TPoint3D p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    std::vector<TPlane> planes;
    for (int f = 0; f < 6; ++f) {
        const int* c = faces[f];
        if (f == flipped)
            planes.push_back(Face({p[c[3]], p[c[2]], p[c[1]], p[c[0]]}));
        else
            planes.push_back(Face({p[c[0]], p[c[1]], p[c[2]], p[c[3]]}));
    }
    return planes;
}

}  // namespace

// The two tests of a closed room that no designed room reaches alone: every edge must be met by
// another running the other way (a face turned round leaves its edges met, but the same way),
// and just behind every face lies the room, just in front of it the outside (a box whose floor
// and ceiling cross keeps every edge met the other way and a volume, but beyond the crossing it
// is turned inside out: it folds through itself).
TEST(StandardRoom, AClosedRoomHasEveryEdgeMetTheOtherWayAndNoFold)
{
    struct Case {
        const char* what;
        std::vector<TPlane> planes;
        RoomFault fault;
    };
    const Case cases[] = {
        {"cube", Cube(-1), RoomFault::None},
        {"cube with its top turned round", Cube(1), RoomFault::Open},
        {"cube with a side turned round", Cube(4), RoomFault::Open},
        {"box whose floor and ceiling cross", TwistedBox(), RoomFault::Folded},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<int>(Judge(c.planes)), static_cast<int>(c.fault)) << c.what;
}
