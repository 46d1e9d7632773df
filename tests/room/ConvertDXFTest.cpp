/*
 * Tests the DXF import: the whole-room conversion checked against fixture output texts, the
 * per-layer converters appending to a file already open, how polyface meshes become outlines or
 * are refused, error reporting, and small helpers. The DXFTest fixture gives each test its own
 * temporary folder and keeps whatever a conversion printed in stdout_, so tests can check printed
 * counts and notices. Section cuts a project text into the lines between two tags. The
 * parameterized suites derive from DXFTest to reuse Convert and PerLayer. Drawings come from the
 * source tree or are built in memory and written into the temporary folder first.
 */
#include "room/ConvertDXF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/ErrorHandler.h"
#include "geometry/TPlane.h"
#include "room/TLayer.h"
#include "support/ErrorCapture.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The folder is found through SORVI_SOURCE_DIR, which the build must define; each expected output
// text sits beside its drawing.
const fs::path kFixtures = fs::path(SORVI_SOURCE_DIR) / "tests" / "room" / "dxf";

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    // pos moves past the inserted text, so a replacement that contains `from` is not replaced
    // again: "a\nb" with "\n" to "\r\n" finds 1, becomes "a\r\nb", resumes at 3 and stops;
    // restarting at pos would loop forever.
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

// The lines of `text` between the line `open` and the line `close`.
std::vector<std::string> Section(const std::string& text, const std::string& open, const std::string& close)
{
    // The open and close lines are never kept, and lines must match whole, so a tag line ending in
    // "\r" is not a tag. Several open/close pairs add up, and a missing close collects to the end
    // of the text.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == open) {
            inside = true;
        } else if (line == close) {
            inside = false;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

class DXFTest : public ::testing::Test {
protected:
    // A given name always gives the same path, so a second Convert overwrites the first one's
    // output.
    fs::path Temp(const std::string& name) const { return dir_ / name; }

    // Runs the whole-room conversion with the console's flags; returns the output text.
    std::string Convert(const fs::path& dxf, int poly2D = 0, int poly3D = 1, int face3D = 1, int mesh = 1)
    {
        // stdout_ holds only the latest call's printing. A failed conversion is marked, but the
        // file is still read so its comparison can report too.
        const fs::path out = Temp("out.txt");
        ::testing::internal::CaptureStdout();
        // The defaults leave lightweight polylines out and take 3D polylines, 3D faces and meshes.
        const bool ok = ConvertDXF_RoomFile(dxf.c_str(), out.c_str(), poly2D, poly3D, face3D, mesh);
        stdout_ = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        return ReadFile(out);
    }

    // Runs one per-layer converter on the drawing, appending to a file that already holds a line.
    std::string PerLayer(const fs::path& dxf, unsigned (*conv)(FILE*, FILE*, const char*), const char* layer,
                         unsigned& count)
    {
        const fs::path out = Temp("layer.txt");
        // The nine-character first line makes a converter that truncates show up; substr(9) drops
        // it, so only what the converter appended is returned.
        WriteFile(out, "<PLANES>\n");
        FILE* in = std::fopen(dxf.c_str(), "rt");
        // Append mode sends every write to the end, after the existing line.
        FILE* o = std::fopen(out.c_str(), "at");
        EXPECT_TRUE(in && o);
        std::fgetc(in);  // the converter rewinds by itself
        ::testing::internal::CaptureStdout();
        count = conv(in, o, layer);
        stdout_ = ::testing::internal::GetCapturedStdout();
        std::fclose(in);
        std::fclose(o);
        return ReadFile(out).substr(9);
    }

    // Each test gets a new fixture, so every test has its own "dxf" folder.
    TempDir dir_{"dxf"};
    std::string stdout_;
};

// ---- Whole-room conversion -------------------------------------------------------------------

TEST_F(DXFTest, RoomDrawingGivesTheProjectSections)
{
    // The printed counts show one 3D polyline, two faces, two meshes, one source and one receiver
    // were found.
    const std::string out = Convert(kFixtures / "room.dxf");
    EXPECT_EQ(out, ReadFile(kFixtures / "room.txt"));
    for (const char* line : {"NUMERO DE 3DPOLY: 1\n", "NUMERO DE 3DFace: 2\n", "NUMERO DE 3DPolyFaceMesh: 2\n",
                             "Number of sources imported: 1\n", "Number of receivers imported: 1\n"})
        EXPECT_NE(stdout_.find(line), std::string::npos) << line;
}

// The same drawing with Windows line ends, in the R12 layout (no subclass markers, other group
// orders), and with optional groups where the usual layout has none gives the same file.
struct Variant {
    // Used by the name generator as the test's name, so it must be unique and fit for a test name.
    const char* name;
    // Gets room.dxf's text and returns the variant's; the r12 case ignores it and reads its own
    // fixture.
    std::function<std::string(const std::string&)> make;
};

class DXFVariantTest : public DXFTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(DXFVariantTest, GivesTheSameOutput)
{
    const fs::path variant = Temp("variant.dxf");
    // Every variant must convert with the default flags to exactly the same room.txt.
    WriteFile(variant, GetParam().make(ReadFile(kFixtures / "room.dxf")));
    EXPECT_EQ(Convert(variant), ReadFile(kFixtures / "room.txt"));
}

// The fourth variant starts the text with the UTF-8 byte order mark.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DXFVariantTest,
    ::testing::Values(Variant{"crlf", [](const std::string& s) { return ReplaceAll(s, "\n", "\r\n"); }},
                      Variant{"r12", [](const std::string&) { return ReadFile(kFixtures / "room_r12.dxf"); }},
                      // Paper-space flag and colour between the entity marker and the layer, codes unpadded.
                      Variant{"optional_groups",
                              [](const std::string& s) {
                                  // The inner replacement adds groups 67 and 62 after every
                                  // AcDbEntity line; the outer one only changes lines that read
                                  // exactly " 10".
                                  return ReplaceAll(ReplaceAll(s, "AcDbEntity\n", "AcDbEntity\n67\n0\n62\n256\n"),
                                                    "\n 10\n", "\n10\n");
                              }},
                      Variant{"byte_order_mark", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

TEST_F(DXFTest, FlagsSelectTheEntityKinds)
{
    // Lightweight polylines: z is the thickness; they come first.
    std::vector<std::string> planes = Section(Convert(kFixtures / "room.dxf", 1, 0, 0, 0), "<PLANES>", "</PLANES>");
    // With only lightweight polylines on, the single one is the only plane, and no 3D polyline
    // count is printed.
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0], "3 0.000 0.000 2.000 1.000 0.000 2.000 1.000 1.000 2.000 Wall_A");
    EXPECT_EQ(stdout_.find("NUMERO"), std::string::npos);

    planes = Section(Convert(kFixtures / "room.dxf", 0, 0, 0, 0), "<PLANES>", "</PLANES>");
    EXPECT_TRUE(planes.empty());

    planes = Section(Convert(kFixtures / "room.dxf", 1, 1, 1, 1), "<PLANES>", "</PLANES>");
    // All on: one lightweight polyline, one 3D polyline, two faces and the meshes' 1 + 8 lines
    // give 13; sources and receivers are not planes.
    EXPECT_EQ(planes.size(), 13u);
}

TEST_F(DXFTest, DrawingThatCannotBeOpenedIsAnError)
{
    // ErrorCapture collects what reaches the error handler; exactly one message is expected per
    // failure.
    ErrorCapture cap;
    const fs::path out = Temp("out.txt");
    // An unreadable input leaves no output file behind.
    EXPECT_FALSE(ConvertDXF_RoomFile(Temp("missing.dxf").c_str(), out.c_str(), 0, 1, 1, 1));
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_NE(cap.messages[0].find("missing.dxf nao pode ser aberto para leitura"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));

    cap.messages.clear();
    // The folder "no" does not exist, so the output cannot be opened; the message ends with the
    // system's text for that error.
    EXPECT_FALSE(ConvertDXF_RoomFile((kFixtures / "room.dxf").c_str(), (dir_ / "no" / "out.txt").c_str(), 0, 1, 1, 1));
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0], "Cannot write " + (dir_ / "no" / "out.txt").string() + ": No such file or directory\n");
}

// A 3D polyline of two vertices ends the whole-room conversion (status 1) with nothing written;
// the per-layer converter leaves it out. Outlines that clean down to fewer than
// three vertices are skipped with a notice in both.
TEST_F(DXFTest, ShortPolylineEndsTheRoomConversion)
{
    ErrorCapture cap;
    const fs::path out = Temp("out.txt");
    ::testing::internal::CaptureStdout();
    // The conversion ends by throwing SorviExit with the status instead of ending the process, so
    // the test can catch it; returning normally is a failure.
    try {
        ConvertDXF_RoomFile((kFixtures / "short_polyline.dxf").c_str(), out.c_str(), 0, 1, 1, 1);
        ADD_FAILURE() << "no exit";
    } catch (const SorviExit& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0], "Existem polilinhas com 2 vertices\n");
    EXPECT_FALSE(fs::exists(out));

    unsigned n = 0;
    // The same drawing through the per-layer converter: the short polyline is dropped, one plane
    // is written and counted, while the printed figure is 3.
    const std::string lines = PerLayer(kFixtures / "short_polyline.dxf", ConvertDXF_3DPOLY, "Layer1", n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(lines, "3 0.000 0.000 0.000 1.000 0.000 0.000 1.000 1.000 0.000 Layer1\n");
    EXPECT_NE(stdout_.find("NUMERO DE 3DPOLY: 3\n"), std::string::npos);
    EXPECT_NE(stdout_.find("3D polyline on layer Layer1 skipped"), std::string::npos);
}

TEST_F(DXFTest, DegenerateFacesAndPolylinesAreSkipped)
{
    // Two planes survive; the rest of the drawing, on layer 0, is skipped with a notice for each
    // kind.
    const std::vector<std::string> planes = Section(Convert(kFixtures / "degenerate.dxf"), "<PLANES>", "</PLANES>");
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(planes[0], "3 0.000 0.000 0.000 2.000 0.000 0.000 2.000 2.000 0.000 Default");
    // Collinear corners are removed, the rest keeps its order.
    EXPECT_EQ(planes[1], "3 0.000 0.000 1.000 2.000 0.000 1.000 2.000 2.000 1.000 Default");
    EXPECT_NE(stdout_.find("3D polyline on layer 0 skipped"), std::string::npos);
    EXPECT_NE(stdout_.find("3D face on layer 0 skipped"), std::string::npos);
}

// ---- Per-layer converters --------------------------------------------------------------------

struct LayerCase {
    // Used as the test's name.
    const char* name;
    unsigned (*conv)(FILE*, FILE*, const char*);
    // The layer as the drawing names it, spaces included; the output writes it with underscores.
    const char* layer;
    // What the converter must return: the number of lines it appended.
    unsigned count;
    std::string lines;
};

class DXFLayerTest : public DXFTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(DXFLayerTest, AppendsTheLayersLines)
{
    const LayerCase& c = GetParam();
    unsigned n = 0;
    // Every case reads room.dxf through PerLayer, so each converter starts from a moved stream.
    EXPECT_EQ(PerLayer(kFixtures / "room.dxf", c.conv, c.layer, n), c.lines);
    EXPECT_EQ(n, c.count);
}

// A square frame in the plane x = 10, outer corners (0,0)-(4,4) and a hole (1,1)-(3,3) in y and z,
// split into two triangles per side.
const std::string kFrameTriangles = "3 10.000 0.000 0.000 10.000 4.000 0.000 10.000 3.000 1.000 Wall_A\n"
                                    "3 10.000 0.000 0.000 10.000 3.000 1.000 10.000 1.000 1.000 Wall_A\n"
                                    "3 10.000 4.000 0.000 10.000 4.000 4.000 10.000 3.000 3.000 Wall_A\n"
                                    "3 10.000 4.000 0.000 10.000 3.000 3.000 10.000 3.000 1.000 Wall_A\n"
                                    "3 10.000 4.000 4.000 10.000 0.000 4.000 10.000 1.000 3.000 Wall_A\n"
                                    "3 10.000 4.000 4.000 10.000 1.000 3.000 10.000 3.000 3.000 Wall_A\n"
                                    "3 10.000 0.000 4.000 10.000 0.000 0.000 10.000 1.000 1.000 Wall_A\n"
                                    "3 10.000 0.000 4.000 10.000 1.000 1.000 10.000 1.000 3.000 Wall_A\n";

// The cases show layers are matched by the drawing's own name: "Wall_A", the written form, matches
// nothing and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Converters, DXFLayerTest,
    ::testing::Values(
        // The per-layer converters keep the layer "0" as it is.
        LayerCase{"face_layer0", ConvertDXF_3DFACE, "0", 1,
                  "3 0.000 0.000 0.000 4.000 0.000 0.000 4.000 3.000 0.000 0\n"},
        LayerCase{"face_wall", ConvertDXF_3DFACE, "Wall A", 1,
                  "4 0.000 0.000 0.000 4.000 0.000 0.000 4.000 0.000 2.500 0.000 0.000 2.500 Wall_A\n"},
        LayerCase{"face_underscored_name_is_not_the_layer", ConvertDXF_3DFACE, "Wall_A", 0, ""},
        LayerCase{"polyline", ConvertDXF_3DPOLY, "Wall A", 1,
                  "4 0.000 3.000 0.000 4.000 3.000 0.000 4.000 3.000 2.500 0.000 3.000 2.500 Wall_A\n"},
        LayerCase{"mesh_outline", ConvertDXF_POLYFACEMESH, "0", 1,
                  "4 0.000 0.000 2.500 4.000 0.000 2.500 4.000 3.000 2.500 0.000 3.000 2.500 0\n"},
        LayerCase{"mesh_with_hole", ConvertDXF_POLYFACEMESH, "Wall A", 8, kFrameTriangles},
        LayerCase{"sources", ConvertDXF_Source, "sources", 1, "1.50 2.67 1.20 50000 0 0 94 sources NONE\n"},
        LayerCase{"source_on_blank_layer", ConvertDXF_Source, "Wall A", 1, "2.00 2.00 2.00 50000 0 0 94 Wall_A NONE\n"},
        LayerCase{"receivers", ConvertDXF_Receiver, "receivers", 1, "3.00 1.00 1.50 0.4 0 receivers\n"},
        LayerCase{"no_such_layer", ConvertDXF_Receiver, "nothing", 0, ""}),
    [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

TEST_F(DXFTest, PerLayerConvertersRewindEachTime)
{
    const fs::path out = Temp("out.txt");
    // One stream reused for all four calls; each converter must rewind itself, or the second 3D
    // face call would start at the end and find nothing.
    FILE* in = std::fopen((kFixtures / "room.dxf").c_str(), "rt");
    // Text mode "wt" starts the file empty, so the file holds exactly what the four calls wrote.
    FILE* o = std::fopen(out.c_str(), "wt");
    ASSERT_TRUE(in && o);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertDXF_3DFACE(in, o, "Wall A"), 1u);
    EXPECT_EQ(ConvertDXF_3DFACE(in, o, "Wall A"), 1u);
    ConvertDXF_2DPOLY(in, o, "Wall A");
    ConvertDXF_2DPOLY(in, o, "Wall A");
    ::testing::internal::GetCapturedStdout();
    std::fclose(in);
    std::fclose(o);
    const std::string face = "4 0.000 0.000 0.000 4.000 0.000 0.000 4.000 0.000 2.500 0.000 0.000 2.500 Wall_A\n";
    const std::string poly = "3 0.000 0.000 2.000 1.000 0.000 2.000 1.000 1.000 2.000 Wall_A\n";
    EXPECT_EQ(ReadFile(out), face + face + poly + poly);
}

// ---- Polyface meshes -------------------------------------------------------------------------

// A drawing of one polyface mesh on layer "M" followed by a 3D face, in the usual layout.
std::string MeshDrawing(const std::vector<std::vector<double>>& vertices, const std::vector<std::vector<int>>& faces,
                        int declaredV, int declaredF)
{
    // Each group is written as its code line and then its value line.
    std::ostringstream s;
    auto g = [&](int code, const std::string& v) { s << code << "\n" << v << "\n"; };
    // Default stream formatting, so 0 is "0" and 1 is "1".
    auto num = [](double d) {
        std::ostringstream o;
        o << d;
        return o.str();
    };
    g(0, "SECTION");
    g(2, "ENTITIES");
    g(0, "POLYLINE");
    g(100, "AcDbEntity");
    g(8, "M");
    g(100, "AcDbPolyFaceMesh");
    // Group 66 says entities follow; flag 64 on group 70 marks a polyface mesh, and groups 71 and
    // 72 hold the declared vertex and face counts.
    g(66, "1");
    g(70, "64");
    // The counts are written as given, so a test can declare counts that disagree with the records
    // that follow.
    g(71, std::to_string(declaredV));
    g(72, std::to_string(declaredF));
    for (const auto& v : vertices) {
        g(0, "VERTEX");
        g(100, "AcDbEntity");
        g(8, "M");
        g(100, "AcDbVertex");
        g(100, "AcDbPolyFaceMeshVertex");
        g(10, num(v[0]));
        g(20, num(v[1]));
        g(30, num(v[2]));
        // Flag 192 marks a polyface mesh vertex; face records below carry 128.
        g(70, "192");
    }
    for (const auto& f : faces) {
        g(0, "VERTEX");
        g(100, "AcDbEntity");
        g(8, "M");
        g(100, "AcDbFaceRecord");
        g(70, "128");
        // Indices go in groups 71 to 74 in order, so a three-index face has no group 74.
        for (std::size_t k = 0; k < f.size(); ++k) g(71 + static_cast<int>(k), std::to_string(f[k]));
    }
    g(0, "SEQEND");
    // A triangle on layer F given by three corners only, written after the mesh.
    g(0, "3DFACE");
    g(8, "F");
    g(10, "0");
    g(20, "0");
    g(30, "0");
    g(11, "1");
    g(21, "0");
    g(31, "0");
    g(12, "1");
    g(22, "1");
    g(32, "0");
    g(0, "ENDSEC");
    g(0, "EOF");
    return s.str();
}

// Indices in face records count from 1, so 1 to 4 name these corners in order.
const std::vector<std::vector<double>> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

struct MeshCase {
    const char* name;
    std::vector<std::vector<int>> faces;
    int declaredV;  // -1: the true count
    int declaredF;
    std::string planes;  // "" : the mesh is refused with the message
};

class DXFMeshTest : public DXFTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(DXFMeshTest, OutlineOrRefusal)
{
    const MeshCase& c = GetParam();
    const fs::path dxf = Temp("mesh.dxf");
    // -1 stands for the true counts: four vertices and as many faces as the case gives.
    const int nv = c.declaredV < 0 ? 4 : c.declaredV;
    const int nf = c.declaredF < 0 ? static_cast<int>(c.faces.size()) : c.declaredF;
    WriteFile(dxf, MeshDrawing(kSquare, c.faces, nv, nf));
    const std::vector<std::string> planes = Section(Convert(dxf), "<PLANES>", "</PLANES>");
    // The output always holds at least the F face, whatever happens to the mesh.
    ASSERT_FALSE(planes.empty());
    // The face drawn after the mesh is converted whatever the mesh holds (faces come first).
    EXPECT_EQ(planes.front(), "3 0.000 0.000 0.000 1.000 0.000 0.000 1.000 1.000 0.000 F");
    std::string meshLines;
    for (std::size_t i = 1; i < planes.size(); ++i) meshLines += planes[i] + "\n";
    EXPECT_EQ(meshLines, c.planes);
    // The refusal notice is printed exactly when no mesh line is expected.
    EXPECT_EQ(stdout_.find("Erro ao organizar vertices de polymesh\n") != std::string::npos, c.planes.empty());
}

// The square's outline in vertex order 1, 2, 3, 4.
const std::string kSquareLine = "4 0.000 0.000 0.000 1.000 0.000 0.000 1.000 1.000 0.000 0.000 1.000 0.000 M\n";

// In two_triangles the shared edge 1-3 is marked invisible, so the walk goes 1, 2, 3, 4. In
// start_after_invisible_entry the first positive index is 3, giving 3, 4, 1, 2. In
// closed_early_gives_faces every edge is visible and each triangle closes on itself, so each
// becomes its own plane.
INSTANTIATE_TEST_SUITE_P(
    Meshes, DXFMeshTest,
    ::testing::Values(MeshCase{"two_triangles", {{1, 2, -3}, {-1, 3, 4}}, -1, -1, kSquareLine},
                      // The walk starts at the first positive index.
                      MeshCase{"start_after_invisible_entry",
                               {{-1, 3, 4}, {1, 2, -3}},
                               -1,
                               -1,
                               "4 1.000 1.000 0.000 0.000 1.000 0.000 0.000 0.000 0.000 1.000 0.000 0.000 M\n"},
                      // A quadrilateral face record (fourth index) is one face of four corners.
                      MeshCase{"quad_face", {{1, 2, 3, 4}}, -1, -1, kSquareLine},
                      MeshCase{"closed_early_gives_faces",
                               {{1, 2, 3}, {1, 3, 4}},
                               -1,
                               -1,
                               "3 0.000 0.000 0.000 1.000 0.000 0.000 1.000 1.000 0.000 M\n"
                               "3 0.000 0.000 0.000 1.000 1.000 0.000 0.000 1.000 0.000 M\n"},
                      MeshCase{"index_zero", {{1, 2, 0}, {-1, 3, 4}}, -1, -1, ""},
                      MeshCase{"index_beyond_vertices", {{1, 2, -3}, {-1, 3, 5}}, -1, -1, ""},
                      MeshCase{"negative_index_beyond_vertices", {{1, 2, -3}, {-1, 3, -9}}, -1, -1, ""},
                      MeshCase{"declares_more_vertices", {{1, 2, -3}, {-1, 3, 4}}, 6, -1, ""},
                      MeshCase{"declares_more_faces", {{1, 2, -3}, {-1, 3, 4}}, -1, 3, ""},
                      MeshCase{"no_visible_start", {{-1, -2, -3}, {-1, -3, -4}}, -1, -1, ""},
                      // Vertex 3 is held only by an invisible entry: the walk cannot go on from it.
                      MeshCase{"dead_end", {{1, 2, -3}, {-1, -3, 4}}, -1, -1, ""}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

// A drawing whose only room entity is a mesh that cannot be converted, beside a source and a
// receiver, yields no plane: refused with a message, and the project file already there is kept.
TEST_F(DXFTest, DrawingWithoutAPlaneIsRefused)
{
    // A POINT on `layer` at x = `x`, y = 1, z = 1.
    auto point = [](const char* layer, const char* x) {
        return std::string("0\nPOINT\n100\nAcDbEntity\n8\n") + layer + "\n100\nAcDbPoint\n10\n" + x +
               "\n20\n1\n30\n1\n";
    };
    const std::string points = point("sources", "1") + point("receivers", "3");
    // A huge, a negative and a too-large declared vertex count each make the mesh unconvertible.
    for (const int declaredV : {2000000000, -8, 6}) {
        SCOPED_TRACE(declaredV);
        std::string drawing = MeshDrawing(kSquare, {{1, 2, -3}, {-1, 3, 4}}, declaredV, 2);
        const std::size_t face = drawing.find("0\n3DFACE\n");
        // Everything from the 3D face up to ENDSEC becomes the two points, so the mesh is the only
        // room entity.
        drawing.replace(face, drawing.find("0\nENDSEC\n") - face, points);
        const fs::path dxf = Temp("mesh_only.dxf");
        WriteFile(dxf, drawing);
        const fs::path out = Temp("project.txt");
        WriteFile(out, "the earlier project\n");
        ErrorCapture cap;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(ConvertDXF_RoomFile(dxf.c_str(), out.c_str(), 0, 1, 1, 1));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Erro ao organizar vertices de polymesh\n"), std::string::npos);
        EXPECT_NE(printed.find("Number of sources imported: 1\n"), std::string::npos);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].find("yields no plane"), std::string::npos) << cap.messages[0];
        // The refused conversion leaves the existing project text as it was.
        EXPECT_EQ(ReadFile(out), "the earlier project\n");
    }
}

// ---- No fixed limits -------------------------------------------------------------------------

TEST_F(DXFTest, LongNamesManyVerticesLongLines)
{
    // A 601-character name with a space, written into the layer table as well as on every entity.
    const std::string layer = std::string(300, 'a') + " " + std::string(300, 'b');
    std::ostringstream s;
    s << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n" << layer << "\n0\nENDTAB\n0\nENDSEC\n";
    // Flag 8 on group 70 marks a 3D polyline; its vertices below carry flag 32.
    s << "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n" << layer << "\n66\n1\n70\n8\n";
    const int n = 1000;  // a regular polygon: no vertex is dropped
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / n;
        // The 250 zeros make every x line long, checking that no fixed-size line buffer limits
        // reading.
        s << "0\nVERTEX\n8\n"
          << layer << "\n10\n"
          << std::cos(a) << std::string(250, '0') << "\n20\n"
          << std::sin(a) << "\n30\n0\n70\n32\n";
    }
    s << "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    const fs::path dxf = Temp("big.dxf");
    WriteFile(dxf, s.str());

    const std::string out = Convert(dxf);
    const std::string written = std::string(300, 'a') + "_" + std::string(300, 'b');
    // The layer is listed once, with the space made an underscore and the material DEFAULT_MAT.
    EXPECT_EQ(Section(out, "<LAYERS::PLANE>", "</LAYERS::PLANE>"), std::vector<std::string>{written + " DEFAULT_MAT"});
    const std::vector<std::string> planes = Section(out, "<PLANES>", "</PLANES>");
    ASSERT_EQ(planes.size(), 1u);
    // The plane line starts with its vertex count, so all 1000 vertices were kept.
    EXPECT_EQ(planes[0].substr(0, 5), "1000 ");
    EXPECT_EQ(planes[0].substr(planes[0].size() - written.size() - 1), " " + written);
}

// ---- Small helpers ---------------------------------------------------------------------------

TEST(RemoveSpaces, ReplacesEveryBlank)
{
    // The count returned is the number of blanks replaced; both forms change the text in place.
    char text[] = "a b  c";
    EXPECT_EQ(RemoveSpaces(text), 3);
    EXPECT_STREQ(text, "a_b__c");
    std::string s = "no_blank";
    EXPECT_EQ(RemoveSpaces(s), 0);
    EXPECT_EQ(s, "no_blank");
}

TEST_F(DXFTest, LayerListAndListings)
{
    const std::string dxf = (kFixtures / "room.dxf").string();
    // Layers come in the drawing's table order; layers[2] is not checked.
    ASSERT_EQ(GetDXFNumLayers(dxf.c_str()), 4u);
    std::vector<TLayer> layers(4);
    GetDXFLayerNames(dxf.c_str(), layers.data(), 4);
    EXPECT_EQ(layers[0].nome, "0");
    EXPECT_EQ(layers[1].nome, "Wall A");
    EXPECT_EQ(layers[3].nome, "receivers");

    // Only the listed layers, with the material NOT_DEFINED.
    const fs::path planes = Temp("planes.txt");
    ::testing::internal::CaptureStdout();
    // Only layers[1], "Wall A", is passed, with every entity kind on.
    ConvertDXF_Planes(dxf.c_str(), planes.c_str(), &layers[1], 1, 1, 1, 1, 1);
    ::testing::internal::GetCapturedStdout();
    const std::string text = ReadFile(planes);
    // 51 is the length of the three layer-table lines: 16 + 19 + 16.
    EXPECT_EQ(text.substr(0, 51), "<LAYERS::PLANE>\nWall_A NOT_DEFINED\n</LAYERS::PLANE>");
    // For "Wall A": the lightweight polyline, the face, the 3D polyline and the eight frame
    // triangles.
    EXPECT_EQ(Section(text, "<PLANES>", "</PLANES>").size(), 1u + 1 + 1 + 8 + 1);  // +1: the empty last line

    const fs::path listing = Temp("lw.txt");
    // The listing starts with the vertex count, then one line per vertex naming the layer and its
    // thickness.
    ConvertDXF_LWPolyline(dxf.c_str(), listing.c_str());
    EXPECT_EQ(ReadFile(listing), "3\n"
                                 "0.000000 0.000000 2.000000 Layer = Wall A Thickness = 2.000000\n"
                                 "1.000000 0.000000 2.000000 Layer = Wall A Thickness = 2.000000\n"
                                 "1.000000 1.000000 2.000000 Layer = Wall A Thickness = 2.000000\n");
}

TEST_F(DXFTest, PlaneWriterAndExtrusion)
{
    // A unit square drawn clockwise seen from above: it is turned round before extruding.
    const TPoint3D square[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    const TPlane base(4, square);
    std::vector<TPlane> building;
    for (int i = 0; i < 4; ++i) building.emplace_back(4);
    building.emplace_back(4);
    // The five planes are made beforehand with four vertices each, for the call to fill: four
    // walls, then the roof at index 4.
    BuildingFromFlatPlane(base, 0.5, 3.0, building.data());

    double volume = 0.0;  // the closed body of walls, roof and base
    std::vector<const TPlane*> all;
    for (const TPlane& p : building) all.push_back(&p);
    all.push_back(&base);  // drawn clockwise from above: its normal already points down
    for (const TPlane* p : all) {
        ASSERT_GE(p->NumTriang, 1u);
        for (const TTriangle& t : p->triangulo) {
            const TPoint3D c = (t.p0 + t.p1 + t.p2) / 3.0;
            const TPoint3D a = t.p1 - t.p0, b = t.p2 - t.p0;
            // The centroid dotted with the edges' cross product is six times each triangle's share
            // of the enclosed volume (divergence theorem), so the sum is divided by 6 below.
            volume += c.x * (a.y * b.z - a.z * b.y) + c.y * (a.z * b.x - a.x * b.z) + c.z * (a.x * b.y - a.y * b.x);
        }
    }
    // A unit square from the base at z = 0 to the roof at 2.5 holds 2.5. Faces turned the wrong
    // way would cancel and miss this value.
    EXPECT_NEAR(std::abs(volume / 6.0), 2.5, 1e-6);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(building[4].GetVertex(k).z, 2.5);

    const fs::path out = Temp("plane.txt");
    FILE* o = std::fopen(out.c_str(), "wt");
    // One line: the vertex count, the coordinates with six decimals, and the name.
    WritePlaneOnFile(o, building[4], "Roof");
    std::fclose(o);
    const std::string line = ReadFile(out);
    EXPECT_EQ(line.substr(0, 2), "4 ");
    EXPECT_EQ(line.substr(line.size() - 5), "Roof\n");
    EXPECT_NE(line.find(" 0.000000 0.000000 2.500000 "), std::string::npos);
}

}  // namespace
