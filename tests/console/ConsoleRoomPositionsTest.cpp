// A run whose source or receiver lies outside the room is refused before anything in the
// project folder changes; rooms that enclose nothing run as before.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/ConsoleTestProject.h"
#include "geometry/util.h"
#include "support/ErrorCapture.h"

using namespace console_test;

namespace {

// A 4 x 3 x 2.5 m box, one plane a line: the vertex count, that many x y z triples, then the layer
// name. The ceiling at z = 2.5 is on layer Walls, and the walls lie at y = 0, y = 3, x = 0 and x =
// 4.
const char* const kBoxPlanes = "4 0.00 0.00 0.00 4.00 0.00 0.00 4.00 3.00 0.00 0.00 3.00 0.00 Floor\n"
                               "4 0.00 0.00 2.50 0.00 3.00 2.50 4.00 3.00 2.50 4.00 0.00 2.50 Walls\n"
                               "4 0.00 0.00 0.00 0.00 0.00 2.50 4.00 0.00 2.50 4.00 0.00 0.00 Walls\n"
                               "4 0.00 3.00 0.00 4.00 3.00 0.00 4.00 3.00 2.50 0.00 3.00 2.50 Walls\n"
                               "4 0.00 0.00 0.00 0.00 3.00 0.00 0.00 3.00 2.50 0.00 0.00 2.50 Walls\n"
                               "4 4.00 0.00 0.00 4.00 0.00 2.50 4.00 3.00 2.50 4.00 3.00 0.00 Walls\n";

// The box split at x = 2 by a partition from wall to wall and floor to ceiling.
const std::string kSplitPlanes =
    std::string(kBoxPlanes) + "4 2.00 0.00 0.00 2.00 3.00 0.00 2.00 3.00 2.50 2.00 0.00 2.50 Walls\n";

// An L of 6 x 6 x 3 m without its corner x > 3, y > 3.
const char* const kLPlanes =
    "6 0.00 0.00 0.00 0.00 6.00 0.00 3.00 6.00 0.00 3.00 3.00 0.00 6.00 3.00 0.00 6.00 0.00 0.00 Floor\n"
    "6 0.00 0.00 3.00 6.00 0.00 3.00 6.00 3.00 3.00 3.00 3.00 3.00 3.00 6.00 3.00 0.00 6.00 3.00 Walls\n"
    "4 0.00 0.00 0.00 6.00 0.00 0.00 6.00 0.00 3.00 0.00 0.00 3.00 Walls\n"
    "4 6.00 0.00 0.00 6.00 3.00 0.00 6.00 3.00 3.00 6.00 0.00 3.00 Walls\n"
    "4 6.00 3.00 0.00 3.00 3.00 0.00 3.00 3.00 3.00 6.00 3.00 3.00 Walls\n"
    "4 3.00 3.00 0.00 3.00 6.00 0.00 3.00 6.00 3.00 3.00 3.00 3.00 Walls\n"
    "4 3.00 6.00 0.00 0.00 6.00 0.00 0.00 6.00 3.00 3.00 6.00 3.00 Walls\n"
    "4 0.00 6.00 0.00 0.00 0.00 0.00 0.00 0.00 3.00 0.00 6.00 3.00 Walls\n";

// The box with its y = 3 wall covered by a window drawn `proud` metres off it.
std::string WindowProudPlanes(const char* proud)
{
    // The window spans x 1 to 3 and z 0.8 to 1.8 at y = `proud`. For example, "3.001" puts it 1 mm
    // outside the y = 3 wall and "3.01" puts it 1 cm outside.
    return std::string(kBoxPlanes) +
           utilFormat("4 1.00 %s 0.80 3.00 %s 0.80 3.00 %s 1.80 1.00 %s 1.80 Walls\n", proud, proud, proud, proud);
}

// The box with its y = 3 wall drawn as three bands, the middle one (a window band) 1 cm proud,
// so that a slit opens along its edges.
std::string BandProudPlanes()
{
    // A working copy, because replace edits in place and kBoxPlanes is shared by every case.
    std::string p = kBoxPlanes;
    const std::string wall = "4 0.00 3.00 0.00 4.00 3.00 0.00 4.00 3.00 2.50 0.00 3.00 2.50 Walls\n";
    // `wall` must match a line of kBoxPlanes character for character; otherwise find gives npos
    // and replace throws std::out_of_range. The three bands cover z 0 to 0.8 and 1.8 to 2.5 at y =
    // 3, and 0.8 to 1.8 at y = 3.01.
    return p.replace(p.find(wall), wall.size(),
                     "4 0.00 3.00 0.00 4.00 3.00 0.00 4.00 3.00 0.80 0.00 3.00 0.80 Walls\n"
                     "4 0.00 3.01 0.80 4.00 3.01 0.80 4.00 3.01 1.80 0.00 3.01 1.80 Walls\n"
                     "4 0.00 3.00 1.80 4.00 3.00 1.80 4.00 3.00 2.50 0.00 3.00 2.50 Walls\n");
}

// The box with its ceiling drawn 0.5 m wider than the walls on every side (eaves).
std::string EavesPlanes()
{
    std::string p = kBoxPlanes;
    const std::string ceiling = "4 0.00 0.00 2.50 0.00 3.00 2.50 4.00 3.00 2.50 4.00 0.00 2.50 Walls\n";
    // The new ceiling runs from -0.5 to 4.5 in x and from -0.5 to 3.5 in y. The
    // EavesSourceUnderEave point (4.30, 1.50, 0.80) sits beneath this overhang but beyond the x =
    // 4 wall.
    return p.replace(p.find(ceiling), ceiling.size(),
                     "4 -0.50 -0.50 2.50 -0.50 3.50 2.50 4.50 3.50 2.50 4.50 -0.50 2.50 Walls\n");
}

// A 40 x 40 m floor at z = 0 that encloses nothing on its own, so the GroundPlaneAlone case
// expects the run to go.
const char* const kGroundPlane = "4 -20.00 -20.00 0.00 20.00 -20.00 0.00 20.00 20.00 0.00 -20.00 20.00 0.00 Floor\n";

// The box without its ceiling.
std::string OpenBoxPlanes()
{
    std::string p = kBoxPlanes;
    const std::string ceiling = "4 0.00 0.00 2.50 0.00 3.00 2.50 4.00 3.00 2.50 4.00 0.00 2.50 Walls\n";
    // Without a ceiling nothing is enclosed, so OpenRoomSourceOutside expects a source at x = 40
    // to run.
    p.erase(p.find(ceiling), ceiling.size());
    return p;
}

// Replaces whatever lies between "<head>\n" and "</head>\n" with `body`, keeping both tags. Both
// tags must be present, with the open tag first. For example, with "<PLANES>\nold</PLANES>\n", a =
// 9 and b = 12, so the three characters of "old" are replaced.
std::string ReplaceSection(std::string text, const std::string& head, const std::string& body)
{
    const std::string open = "<" + head + ">\n", close = "</" + head + ">\n";
    const std::size_t a = text.find(open) + open.size(), b = text.find(close);
    return text.replace(a, b - a, body);
}

// The small box project with its planes, source and receiver replaced.
std::string PositionsProject(const std::string& planes, const std::string& source, const std::string& receiver)
{
    // Only the body of each section changes; the rest of BoxProject() stays as it is.
    std::string text = BoxProject();
    text = ReplaceSection(text, "PLANES", planes);
    // The layer names Speaker and Listener are the ones the refusal messages quote, as in "(layer
    // Speaker)".
    text = ReplaceSection(text, "SOURCES", source + " 202 0.0 0.0 94.0 Speaker NONE\n");
    return ReplaceSection(text, "RECEIVERS", receiver + " 0.5 0.0 Listener\n");
}

// One row of the table: the planes of the room, the two positions as "x y z" text, and the
// expected outcome.
struct PositionCase {
    const char* name;
    std::string planes;
    const char* source;
    const char* receiver;
    const char* refused;     // the line naming the element, or null when the run goes
    bool unsettled = false;  // the run says once that probes disagree
};

// Expected exactly once in the output of cases marked unsettled, and never in the others.
const char* const kUnsettled = "Warning: probe rays from some points cross the room's enclosing surface";

// Counts occurrences that may overlap, because each search restarts one character after the last
// match. For example, "aa" in "aaa" counts 2. An empty `what` would match at every position, so it
// is never passed.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ConsoleRoomPositions : public testing::TestWithParam<PositionCase> {};

// Each case writes its project into a fresh scratch folder, runs the console there, and checks
// either the refusal or a normal run.
TEST_P(ConsoleRoomPositions, RefusedOrRun)
{
    const PositionCase& c = GetParam();
    ScratchDir dir;
    const auto project = dir.path() / "p.txt";
    WriteFile(project, PositionsProject(c.planes, c.source, c.receiver));
    ErrorCapture errors;
    std::string out;
    const int status = RunConsoleCapturing(dir.path(), {project.string()}, out);
    // Checked before branching, so the warning is counted for refused and run cases alike.
    EXPECT_EQ(Count(out, kUnsettled), c.unsettled ? 1u : 0u) << out;
    if (c.refused) {
        EXPECT_EQ(status, 1);
        EXPECT_NE(errors.Joined().find(c.refused), std::string::npos) << errors.Joined();
        // A refusal must come before any result is written, so no response file for the pair may
        // exist.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "S001-R001.txt"));
    } else {
        EXPECT_EQ(status, 0) << errors.Joined();
        // Guards against the outside check printing its message without failing the run.
        EXPECT_EQ(errors.Joined().find("outside the room"), std::string::npos) << errors.Joined();
        // The parameter file shows that the pair was actually simulated.
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "PARAMS-S001-R001.txt"));
    }
}

// The edge cases pin down the boundary. A point on a wall (x = 4.00) counts as inside. A receiver
// 0.30 m past the x = 4 wall (x = 4.30) still runs. A partition does not make either side outside.
// The notch of the L is outside. With empty planes (a free field) or a room that encloses nothing,
// every position runs. The name generator uses `name` as the test name, so each name must be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleRoomPositions,
    testing::Values(
        PositionCase{"Inside", kBoxPlanes, "1.00 1.50 1.20", "3.00 1.50 1.20", nullptr},
        PositionCase{"SourceOutsideX", kBoxPlanes, "40.00 1.50 1.20", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (40.00, 1.50, 1.20) lies outside the room."},
        PositionCase{"SourceOutsideY", kBoxPlanes, "1.00 -2.00 1.20", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (1.00, -2.00, 1.20) lies outside the room."},
        PositionCase{"SourceOutsideZ", kBoxPlanes, "1.00 1.50 4.00", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (1.00, 1.50, 4.00) lies outside the room."},
        PositionCase{"ReceiverOutsideX", kBoxPlanes, "1.00 1.50 1.20", "-3.00 1.50 1.20",
                     "Receiver 1 (layer Listener) at (-3.00, 1.50, 1.20) lies outside the room."},
        PositionCase{"ReceiverOutsideY", kBoxPlanes, "1.00 1.50 1.20", "3.00 9.00 1.20",
                     "Receiver 1 (layer Listener) at (3.00, 9.00, 1.20) lies outside the room."},
        PositionCase{"ReceiverOutsideZ", kBoxPlanes, "1.00 1.50 1.20", "3.00 1.50 -1.00",
                     "Receiver 1 (layer Listener) at (3.00, 1.50, -1.00) lies outside the room."},
        PositionCase{"SourceJustInsideWall", kBoxPlanes, "3.99 1.50 1.20", "1.00 1.50 1.20", nullptr},
        PositionCase{"ReceiverJustInsideWall", kBoxPlanes, "1.00 1.50 1.20", "0.01 0.01 2.49", nullptr},
        PositionCase{"SourceOnWall", kBoxPlanes, "4.00 1.50 1.20", "1.00 1.50 1.20", nullptr},
        PositionCase{"ReceiverWithinRadiusOfWall", kBoxPlanes, "1.00 1.50 1.20", "4.30 1.50 1.20", nullptr},
        PositionCase{"PartitionBothSides", kSplitPlanes, "1.00 1.50 1.20", "3.00 1.50 1.20", nullptr},
        PositionCase{"PartitionReceiverOutside", kSplitPlanes, "1.00 1.50 1.20", "5.00 1.50 1.20",
                     "Receiver 1 (layer Listener) at (5.00, 1.50, 1.20) lies outside the room."},
        PositionCase{"LBothArms", kLPlanes, "1.00 5.00 1.50", "5.00 1.00 1.50", nullptr},
        PositionCase{"LSourceInNotch", kLPlanes, "4.50 4.50 1.50", "1.00 1.00 1.50",
                     "Source 1 (layer Speaker) at (4.50, 4.50, 1.50) lies outside the room."},
        PositionCase{"LReceiverInNotch", kLPlanes, "1.00 1.00 1.50", "5.00 5.00 1.50",
                     "Receiver 1 (layer Listener) at (5.00, 5.00, 1.50) lies outside the room."},
        PositionCase{"FreeField", "", "40.00 1.50 1.20", "3.00 1.50 1.20", nullptr},
        PositionCase{"GroundPlaneAlone", kGroundPlane, "1.00 1.50 1.20", "3.00 1.50 1.20", nullptr},
        PositionCase{"OpenRoomSourceOutside", OpenBoxPlanes(), "40.00 1.50 1.20", "3.00 1.50 1.20", nullptr},
        // A window drawn over its wall: a millimetre off it counts as on it; a
        // centimetre off it leaves probes that disagree, and the room is judged by
        // those that agree.
        PositionCase{"WindowProud1mmInside", WindowProudPlanes("3.001"), "1.00 1.50 1.20", "3.00 2.50 1.20", nullptr},
        PositionCase{"WindowProud1mmSourceOutside", WindowProudPlanes("3.001"), "40.00 1.50 1.20", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (40.00, 1.50, 1.20) lies outside the room."},
        PositionCase{"WindowProud1cmInside", WindowProudPlanes("3.01"), "1.00 1.50 1.20", "3.00 2.50 1.20", nullptr,
                     true},
        PositionCase{"WindowProud1cmSourceOutside", WindowProudPlanes("3.01"), "2.00 6.00 1.20", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (2.00, 6.00, 1.20) lies outside the room.", true},
        PositionCase{"BandProudInside", BandProudPlanes(), "1.00 2.90 1.20", "3.00 2.80 1.00", nullptr, true},
        PositionCase{"BandProudSourceOutside", BandProudPlanes(), "40.00 1.50 1.20", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (40.00, 1.50, 1.20) lies outside the room.", true},
        PositionCase{"EavesInside", EavesPlanes(), "1.00 1.50 1.20", "3.50 2.50 2.20", nullptr, true},
        PositionCase{"EavesSourceOutside", EavesPlanes(), "40.00 1.50 1.20", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (40.00, 1.50, 1.20) lies outside the room.", true},
        PositionCase{"EavesSourceUnderEave", EavesPlanes(), "4.30 1.50 0.80", "3.00 1.50 1.20",
                     "Source 1 (layer Speaker) at (4.30, 1.50, 0.80) lies outside the room.", true}),
    [](const testing::TestParamInfo<PositionCase>& i) { return std::string(i.param.name); });

// The earlier results stay byte for byte when a later run is refused.
TEST(ConsoleRoomPositionsFolder, RefusalLeavesEarlierResults)
{
    // The console runs in `work` while the project and its results live in `dir`, so the report
    // written to the working folder stays out of the comparison.
    ScratchDir dir, work;  // the information report goes to the working folder
    const auto project = dir.path() / "p.txt";
    WriteFile(project, PositionsProject(kBoxPlanes, "1.00 1.50 1.20", "3.00 1.50 1.20"));
    {
        ErrorCapture errors;
        // The scope ends this capture before the second run opens its own.
        ASSERT_EQ(RunConsoleIn(work.path(), {project.string()}), 0) << errors.Joined();
    }
    // The project is rewritten before the snapshot, so the new project file is part of `before`
    // and only the refused run itself can change the folder.
    WriteFile(project, PositionsProject(kBoxPlanes, "40.00 1.50 1.20", "3.00 1.50 1.20"));
    // Holds each file's name and bytes, so the comparison at the end catches any added, removed or
    // rewritten file.
    const auto before = FolderFiles(dir.path());
    // Proves that the first run left results, so an unchanged folder means something.
    ASSERT_TRUE(before.count("PARAMS-S001-R001.txt"));
    ErrorCapture errors;
    EXPECT_EQ(RunConsoleIn(work.path(), {project.string()}), 1);
    EXPECT_EQ(FolderFiles(dir.path()), before);
}

}  // namespace
