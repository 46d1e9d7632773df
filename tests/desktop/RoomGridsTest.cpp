// The grids of the Sources, Receivers and Materials pages without a window: what each row shows,
// what a typed cell does to the room (numbers, levels in dB, names, types and their patterns)
// and what adding or deleting a row does.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/DesktopTestFolder.h"
#include "desktop/RoomGrids.h"
#include "directivity/TDirectivity.h"
#include "dsp/acoustics.h"
#include "room/TMaterial.h"
#include "room/TPlaneLayer.h"
#include "room/TReceiver.h"
#include "room/TReceiverLayer.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"
#include "support/ErrorCapture.h"

using namespace desktoptest;
using RoomGrids::CellEdit;
using RoomGrids::Row;

namespace {

// Two source types of different patterns with one source each, two receiver types with one
// receiver each, three materials, two plane layers in use and one without a material or planes.
const char* const kRoom = R"(<LAYERS::SOURCE>
Speaker OMNI 0.0 3.0 -6.0 0.0 0.0 0.0 0.0 0.0 -60.0
Horn CARDIOID 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
</LAYERS::SOURCE>

<SOURCES>
2.00 4.00 1.50 1002 10.0 20.0 94.0 Speaker NONE
1.00 1.00 1.00 1002 0.0 0.0 100.0 Horn NONE
</SOURCES>

<LAYERS::RECEIVER>
Listener OMNI
Mic CARDIOID
</LAYERS::RECEIVER>

<RECEIVERS>
7.00 5.00 1.20 0.5 30.0 Listener
3.00 2.00 1.00 0.5 0.0 Mic
</RECEIVERS>

<MATERIALS>
Concrete 0.01 0.01 0.02 0.02 0.02 0.03 0.04 0.05 0.05 0.10
Wood 0.15 0.15 0.11 0.10 0.07 0.06 0.07 0.07 0.07 0.20
Glass 0.35 0.35 0.25 0.18 0.12 0.07 0.04 0.04 0.04 0.05
</MATERIALS>

<LAYERS::PLANE>
Walls Concrete
Floor Wood
</LAYERS::PLANE>

<LAYERS::COLOR>
Walls 200 200 200
Floor 10 20 30
</LAYERS::COLOR>

<PLANES>
3 0.00 0.00 0.00 1.00 0.00 0.00 0.00 1.00 0.00 Walls
4 0.00 0.00 1.00 2.00 0.00 1.00 2.00 2.00 1.00 0.00 2.00 1.00 Floor
</PLANES>
)";

using EditFn = CellEdit (*)(TRoom&, int, int, const std::string&);

std::string Pattern(const TDirectivity* d)
{
    return d ? d->GetPatternName() : "(none)";
}

// Fixture that gives each test a fresh room read from kRoom in its own working folder, with a
// plane layer "Bare" added after Walls and Floor. Cases in one test run in order on that same
// room, so a later case sees what an earlier one stored.
class RoomGridsTest : public WorkingFolder {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since room.txt is written into the working folder it
        // prepares and then read back by LoadProject under the same name.
        WorkingFolder::SetUp();
        WriteText("room.txt", kRoom);
        ProjectLoad load;
        projtest::Quietly([&] { load = LoadProject("room.txt", ProjectChain::Full); });
        // A failed load stops the set-up here, so no test runs on a half-built room; the message
        // carries the loader's error.
        ASSERT_TRUE(load) << load.error;
        // Ownership moves from the load result to the fixture's handle, which the tear-down then
        // resets.
        room_.reset(load.room.release());
        // A layer without material nor planes, as a project may hold after its material went.
        TPlaneLayer bare("Bare");
        // Added after the load, so it sits at index 2. The tests rely on that index:
        // PlaneLayerRow(r, 2), DelPlaneLayer(2), the material chosen for row 2 and the deletions.
        room_->AddPlaneLayer(bare);
    }
    void TearDown() override
    {
        // The room is released before the base tear-down, so it is let go while the working folder
        // still exists.
        room_.reset();
        WorkingFolder::TearDown();
    }
    // Every cell edit goes through here. It runs one of the RoomGrids edit functions on the
    // fixture's room with the output kept quiet, and hands back the CellEdit (changed flag,
    // refusal text, cell text to show) for the test to check.
    CellEdit Edit(EditFn edit, int row, int col, const std::string& text)
    {
        CellEdit result;
        projtest::Quietly([&] { result = edit(Room(), row, col, text); });
        return result;
    }
    TRoom& Room() { return *room_; }
    // The project file the room saves as.
    std::string WrittenProject()
    {
        projtest::Quietly([&] { Room().SaveRoom("written.txt"); });
        return ReadText("written.txt");
    }

    // A quiet empty room stands here until SetUp replaces it with the loaded one.
    projtest::RoomHandleOf<TRoom> room_ = projtest::QuietRoomOf<TRoom>();
};

// Each row function turns one element of the room into the strings its grid shows, with numbers at
// two decimals. The cases index rows by their place in kRoom.
TEST_F(RoomGridsTest, RowsShowTheRoomColumnByColumn)
{
    struct Case {
        const char* grid;
        std::function<Row(const TRoom&)> row;
        Row expected;
    };
    // Each case pairs a grid name (for the failure message) with a row builder and the strings it
    // must give.
    const Case cases[] = {
        // Band gains in dB as the file holds them; -60 dB is the silence floor.
        {"source type",
         [](const TRoom& r) { return RoomGrids::SourceTypeRow(r, 0); },
         {"Speaker", "OMNI", "0.00", "3.00", "-6.00", "0.00", "0.00", "0.00", "0.00", "0.00", "-60.00"}},
        // Position, azimuth, elevation, level at 1 m in dB, type, sound file.
        {"source",
         [](const TRoom& r) { return RoomGrids::SourceRow(r, 0); },
         {"2.00", "4.00", "1.50", "10.00", "20.00", "94.00", "Speaker", "NONE"}},
        {"source",
         [](const TRoom& r) { return RoomGrids::SourceRow(r, 1); },
         {"1.00", "1.00", "1.00", "0.00", "0.00", "100.00", "Horn", "NONE"}},
        {"receiver type", [](const TRoom& r) { return RoomGrids::ReceiverTypeRow(r, 1); }, {"Mic", "CARDIOID"}},
        {"receiver",
         [](const TRoom& r) { return RoomGrids::ReceiverRow(r, 0); },
         {"7.00", "5.00", "1.20", "30.00", "Listener"}},
        // Nine absorptions, then the scattering.
        {"material",
         [](const TRoom& r) { return RoomGrids::MaterialRow(r, 1); },
         {"Wood", "0.15", "0.15", "0.11", "0.10", "0.07", "0.06", "0.07", "0.07", "0.07", "0.20"}},
        {"plane layer", [](const TRoom& r) { return RoomGrids::PlaneLayerRow(r, 1); }, {"Floor", "Wood"}},
        {"plane layer", [](const TRoom& r) { return RoomGrids::PlaneLayerRow(r, 2); }, {"Bare", ""}},
    };
    // The grid name is streamed into the failure, so a wrong row says which grid it came from.
    for (const Case& c : cases) EXPECT_EQ(c.row(Room()), c.expected) << c.grid;

    // A source whose type is gone shows no type.
    Room().source[1]->LayerID = 7;
    // The room holds only two source types (indices 0 and 1), so the LayerID of 7 set just above
    // points at none. The row still has its type column, read through its constant index.
    EXPECT_EQ(RoomGrids::SourceRow(Room(), 1)[RoomGrids::kSourceTypeColumn], "");

    // The choices are the room's patterns in the order held, with the caller's extra entry
    // appended last. Here the two loaded types bring OMNI and CARDIOID.
    EXPECT_EQ(RoomGrids::PatternChoices(Room(), "Load ..."),
              (std::vector<std::string>{"OMNI", "CARDIOID", "Load ..."}));
    // The name lists keep file order, which is also row order.
    EXPECT_EQ(RoomGrids::SourceTypeNames(Room()), (std::vector<std::string>{"Speaker", "Horn"}));
    EXPECT_EQ(RoomGrids::ReceiverTypeNames(Room()), (std::vector<std::string>{"Listener", "Mic"}));
    EXPECT_EQ(RoomGrids::MaterialNames(Room()), (std::vector<std::string>{"Concrete", "Wood", "Glass"}));
}

// A component of -1 means no colour and shows as 255. For example, {0, -1, 300} shows as {0, 255,
// 255}: 0 stays, -1 becomes 255, and 300 is held at 255.
TEST_F(RoomGridsTest, ColourCellsAreWhiteWithoutAColourAndLimitedTo255)
{
    struct Case {
        int cor[3];
        std::array<unsigned char, 3> shown;
    };
    const Case cases[] = {
        {{-1, -1, -1}, {255, 255, 255}},
        {{10, 20, 30}, {10, 20, 30}},
        {{0, -1, 300}, {0, 255, 255}},
    };
    for (const Case& c : cases) {
        TPlaneLayer layer("L");
        layer.SetColor(c.cor[0], c.cor[1], c.cor[2]);
        // The three components go into the failure message, so the failing case is known.
        EXPECT_EQ(RoomGrids::PlaneLayerColour(layer), c.shown) << c.cor[0] << " " << c.cor[1] << " " << c.cor[2];
    }
}

// Source columns: 0-2 position, 3 azimuth, 4 elevation, 5 level. Source-type columns 2-10 are the
// nine band gains, so column c is spectrum[c - 2]. Material columns 1-9 are abs[0..8] and column
// 10 is the scattering. A refused text leaves the room as it was and returns the old cell text.
TEST_F(RoomGridsTest, TypedNumbersAreStoredOrRefusedWithTheOldText)
{
    struct Case {
        const char* what;
        EditFn edit;
        int row, col;
        const char* text;
        bool changed;
        bool refused;
        std::optional<std::string> cell;            // what the cell shows afterwards
        std::function<double(const TRoom&)> value;  // what the room holds afterwards
        double expected;
        std::string refusal = {};  // the message of a refusal
    };
    // The tolerance covers expected values given to five decimals, such as 1.99526 for a 3 dB gain
    // (10^(3/10)).
    const double near = 1e-4;
    // Cases run in order on one room. The refused "loud" expects 90.00 because the case before
    // stored 90. The refused "inf" at column 3 expects spectrum[1] = 1.99526 because kRoom already
    // holds 3 dB there.
    const Case cases[] = {
        // Positions as the project file keeps them (two decimals), and the cell shows them.
        {"source x", RoomGrids::EditSource, 0, 0, "3.255", true, false, "3.25",
         [](const TRoom& r) { return r.source[0]->Position.x; }, 3.25},
        {"source elevation", RoomGrids::EditSource, 0, 4, "-15", true, false, "-15.00",
         [](const TRoom& r) { return double(r.source[0]->ElevRotation); }, -15.0},
        // The level in dB becomes the sound power that gives it.
        {"source level", RoomGrids::EditSource, 0, 5, " 90 ", true, false, "90.00",
         [](const TRoom& r) { return double(Power2SPL(r.source[0]->GetPower())); }, 90.0},
        {"source level", RoomGrids::EditSource, 0, 5, "loud", false, true, "90.00",
         [](const TRoom& r) { return double(Power2SPL(r.source[0]->GetPower())); }, 90.0,
         "SPL (1m) of source 1 takes a number in dB: \"loud\" is refused."},
        {"source z", RoomGrids::EditSource, 0, 2, "1,5", false, true, "1.50",
         [](const TRoom& r) { return r.source[0]->Position.z; }, 1.5,
         "Z of source 1 takes a number in metres: \"1,5\" is refused."},
        // Band gains typed in dB are stored as power factors.
        {"source type band", RoomGrids::EditSourceType, 0, 4, "3", true, false, "3.00",
         [](const TRoom& r) { return double(r.sourceLayer[0]->spectrum[2]); }, 1.99526},
        {"source type band", RoomGrids::EditSourceType, 1, 10, "-10", true, false, "-10.00",
         [](const TRoom& r) { return double(r.sourceLayer[1]->spectrum[8]); }, 0.1},
        {"source type band", RoomGrids::EditSourceType, 0, 3, "inf", false, true, "3.00",
         [](const TRoom& r) { return double(r.sourceLayer[0]->spectrum[1]); }, 1.99526,
         "Gain (125) of source type Speaker takes a number in dB: \"inf\" is refused."},
        {"source type band", RoomGrids::EditSourceType, 0, 2, "", false, true, "0.00",
         [](const TRoom& r) { return double(r.sourceLayer[0]->spectrum[0]); }, 1.0,
         "Gain (63) of source type Speaker takes a number in dB: \"\" is refused."},
        {"receiver y", RoomGrids::EditReceiver, 1, 1, "+2.5", true, false, "2.50",
         [](const TRoom& r) { return r.receiver[1]->Position.y; }, 2.5},
        {"receiver azimuth", RoomGrids::EditReceiver, 0, 3, "45", true, false, "45.00",
         [](const TRoom& r) { return r.receiver[0]->AzimRotation; }, 45.0},
        {"receiver azimuth", RoomGrids::EditReceiver, 0, 3, "nan", false, true, "45.00",
         [](const TRoom& r) { return r.receiver[0]->AzimRotation; }, 45.0,
         "Azim of receiver 1 takes a number in degrees: \"nan\" is refused."},
        // Coefficients are limited to 0..1 and kept at two decimals, and the cell shows them; an
        // absorption of 1 is held just below, as a saved project reads back.
        {"absorption", RoomGrids::EditMaterial, 0, 1, "0.1234", true, false, "0.12",
         [](const TRoom& r) { return double(r.material[0]->abs[0]); }, 0.12},
        {"absorption", RoomGrids::EditMaterial, 0, 9, "1.5", true, false, "1.00",
         [](const TRoom& r) { return double(r.material[0]->abs[8]); }, 0.999},
        {"absorption", RoomGrids::EditMaterial, 0, 2, "-0.2", true, false, "0.00",
         [](const TRoom& r) { return double(r.material[0]->abs[1]); }, 0.0},
        // A text that is no number is refused by naming the cell, its range and the text.
        {"absorption", RoomGrids::EditMaterial, 2, 3, "0,5", false, true, "0.25",
         [](const TRoom& r) { return double(r.material[2]->abs[2]); }, 0.25,
         "Absorption (250) of Glass takes a number from 0 to 1: \"0,5\" is refused."},
        {"absorption", RoomGrids::EditMaterial, 1, 6, "abc", false, true, "0.06",
         [](const TRoom& r) { return double(r.material[1]->abs[5]); }, 0.06,
         "Absorption (2k) of Wood takes a number from 0 to 1: \"abc\" is refused."},
        // One scattering for every band.
        {"scattering", RoomGrids::EditMaterial, 1, 10, "0.3", true, false, "0.30",
         [](const TRoom& r) { return double(r.material[1]->dif.back()); }, 0.3},
        {"scattering", RoomGrids::EditMaterial, 1, 10, "x", false, true, "0.30",
         [](const TRoom& r) { return double(r.material[1]->dif[0]); }, 0.3,
         "Scattering of Wood takes a number from 0 to 1: \"x\" is refused."},
    };
    // The trace names the case and its typed text, since several cases share a name.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
        const CellEdit e = Edit(c.edit, c.row, c.col, c.text);
        EXPECT_EQ(e.changed, c.changed);
        // A refusal text is present exactly when the case is refused; the text itself is printed
        // on failure.
        EXPECT_EQ(e.refusal.empty(), !c.refused) << e.refusal;
        if (c.refused) {
            EXPECT_EQ(e.refusal, c.refusal);
        }
        // Both taken and refused edits return the cell text to show, so the grid redraws the
        // stored value, not the text as typed.
        EXPECT_EQ(e.cell, c.cell);
        // The room value is checked for refused cases too, which shows that a refusal stores
        // nothing.
        EXPECT_NEAR(c.value(Room()), c.expected, near);
    }
    // The scattering typed once over Wood's column 10 was spread to every band, not only the last
    // one the case checked.
    for (float d : Room().material[1]->dif) EXPECT_FLOAT_EQ(d, 0.3f);
}

// A value typed equal to the one held, however it is written ("1.5" over 1.50, "2" over 2.00, a
// number with more decimals than the project file keeps, the row's own name, type, pattern,
// material or sound file), changes nothing: the project is not marked modified. Every number
// typed is held as the project file keeps it, so that a run traces what a save keeps.
TEST_F(RoomGridsTest, AValueTypedEqualToTheOneHeldChangesNothing)
{
    struct Case {
        const char* what;
        EditFn edit;
        int row, col;
        const char* text;
        std::optional<std::string> cell;
    };
    // "2.004" and "10.04" round to the value already held at two decimals. They count as equal and
    // must leave the saved text unchanged. An empty sound file over NONE is equal as well.
    const Case cases[] = {
        {"source z", RoomGrids::EditSource, 0, 2, "1.5", "1.50"},
        {"source x", RoomGrids::EditSource, 0, 0, "2", "2.00"},
        {"source x", RoomGrids::EditSource, 0, 0, "2.004", "2.00"},
        {"source azimuth", RoomGrids::EditSource, 0, 3, "10.04", "10.00"},
        {"source level", RoomGrids::EditSource, 1, 5, "100.0", "100.00"},
        {"source level", RoomGrids::EditSource, 1, 5, "100.04", "100.00"},
        {"source type", RoomGrids::EditSource, 0, RoomGrids::kSourceTypeColumn, "Speaker", "Speaker"},
        {"sound file", RoomGrids::EditSource, 0, RoomGrids::kSoundFileColumn, "NONE", "NONE"},
        {"sound file", RoomGrids::EditSource, 0, RoomGrids::kSoundFileColumn, "", "NONE"},
        {"source type band", RoomGrids::EditSourceType, 0, 3, "3", "3.00"},
        {"source type band", RoomGrids::EditSourceType, 0, 3, "3.04", "3.00"},
        {"source type pattern", RoomGrids::EditSourceType, 1, RoomGrids::kPatternColumn, "CARDIOID", "CARDIOID"},
        {"receiver z", RoomGrids::EditReceiver, 0, 2, "1.2", "1.20"},
        {"receiver azimuth", RoomGrids::EditReceiver, 0, 3, "30", "30.00"},
        {"receiver type", RoomGrids::EditReceiver, 1, RoomGrids::kReceiverTypeColumn, "Mic", "Mic"},
        {"receiver type name", RoomGrids::EditReceiverType, 1, 0, "Mic", "Mic"},
        {"absorption", RoomGrids::EditMaterial, 1, 1, "0.150", "0.15"},
        {"absorption", RoomGrids::EditMaterial, 1, 1, "0.1504", "0.15"},
        {"scattering", RoomGrids::EditMaterial, 2, 10, "0.050", "0.05"},
        {"material name", RoomGrids::EditMaterial, 0, 0, "Concrete", "Concrete"},
        {"plane layer material", RoomGrids::EditPlaneLayer, 1, RoomGrids::kMaterialColumn, "Wood", std::nullopt},
    };
    // Index 2 is the "Bare" layer added in SetUp.
    ASSERT_TRUE(Room().DelPlaneLayer(2));  // a layer without material is not saved
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
        // The fingerprint is taken again for each case, so each edit is compared against the room
        // just before it.
        const std::string before = WrittenProject();
        ASSERT_NE(before, "");
        const CellEdit e = Edit(c.edit, c.row, c.col, c.text);
        // An equal value is neither a change nor a refusal, yet the cell still gets text back in
        // every case but the plane-layer material, which returns none.
        EXPECT_FALSE(e.changed);
        EXPECT_EQ(e.refusal, "");
        EXPECT_EQ(e.cell, c.cell);
        // The saved text must match byte for byte, which shows that nothing the file keeps was
        // touched.
        EXPECT_EQ(WrittenProject(), before);
    }
}

// What the window holds after a number is typed is what the saved project reads back as: the
// project written, read again and written again gives the same text, and the room read back
// holds the very numbers the window held (the run's figures hang on them).
TEST_F(RoomGridsTest, TypedNumbersAreHeldAsTheSavedProjectReadsThemBack)
{
    struct Case {
        EditFn edit;
        int row, col;
        const char* text;
    };
    // Every text has more decimals than the file keeps, or lies out of range, so the stored value
    // must already be the rounded or limited one the file will hold.
    const Case cases[] = {
        {RoomGrids::EditSource, 0, 0, "1.504"},
        {RoomGrids::EditSource, 0, 1, "3.14159"},
        {RoomGrids::EditSource, 0, 3, "12.345"},
        {RoomGrids::EditSource, 0, 4, "-7.77"},
        {RoomGrids::EditSource, 0, 5, "93.27"},
        {RoomGrids::EditSource, 1, 5, "100.06"},
        {RoomGrids::EditSourceType, 0, 2, "1.26"},
        {RoomGrids::EditSourceType, 1, 5, "-3.333"},
        // Below the file's silence floor of -60 dB, and beyond a float's range.
        {RoomGrids::EditSourceType, 1, 6, "-75"},
        {RoomGrids::EditSourceType, 1, 7, "1000"},
        {RoomGrids::EditReceiver, 0, 0, "6.789"},
        {RoomGrids::EditReceiver, 0, 3, "12.34"},
        {RoomGrids::EditMaterial, 0, 1, "0.456"},
        {RoomGrids::EditMaterial, 1, 9, "1"},
        {RoomGrids::EditMaterial, 2, 10, "0.333"},
    };
    ASSERT_TRUE(Room().DelPlaneLayer(2));  // a layer without material is not saved
    // Each edit must be taken; otherwise the round trip below would only compare values loaded
    // from kRoom.
    for (const Case& c : cases) EXPECT_TRUE(Edit(c.edit, c.row, c.col, c.text).changed) << c.text;
    ASSERT_TRUE(RoomGrids::AddSource(Room()));  // at the room's centre (0.6667, ...)
    ASSERT_TRUE(RoomGrids::AddReceiver(Room()));

    // Saved, written to a second file and loaded again through the full chain, as a user's project
    // would be.
    const std::string saved = WrittenProject();
    ASSERT_NE(saved, "");
    WriteText("again.txt", saved);
    ProjectLoad load;
    projtest::Quietly([&] { load = LoadProject("again.txt", ProjectChain::Full); });
    ASSERT_TRUE(load) << load.error;
    TRoom& back = *load.room;
    // The counts are asserted first, because the loops below index both rooms by the read-back
    // room's counts.
    ASSERT_EQ(back.NumSources, Room().NumSources);
    ASSERT_EQ(back.NumReceivers, Room().NumReceivers);
    for (unsigned s = 0; s < back.NumSources; ++s) {
        SCOPED_TRACE("source " + std::to_string(s + 1));
        const TSource &a = *Room().source[s], &b = *back.source[s];
        // Exact equality, not a tolerance: the room in the window and the room read back must hold
        // the very same floats.
        EXPECT_EQ(a.Position, b.Position);
        EXPECT_EQ(a.AzimRotation, b.AzimRotation);
        EXPECT_EQ(a.ElevRotation, b.ElevRotation);
        EXPECT_EQ(a.GetPower(), b.GetPower());
    }
    for (unsigned r = 0; r < back.NumReceivers; ++r) {
        SCOPED_TRACE("receiver " + std::to_string(r + 1));
        const TReceiver &a = *Room().receiver[r], &b = *back.receiver[r];
        EXPECT_EQ(a.Position, b.Position);
        EXPECT_EQ(a.Radius, b.Radius);
        EXPECT_EQ(a.AzimRotation, b.AzimRotation);
    }
    // Band gains and material coefficients are compared as whole arrays, so every band is covered,
    // including the ones no case edited.
    for (unsigned t = 0; t < back.NumSourceLayers; ++t)
        EXPECT_EQ(Room().sourceLayer[t]->spectrum, back.sourceLayer[t]->spectrum) << t;
    for (unsigned m = 0; m < back.NumMaterials; ++m) {
        EXPECT_EQ(Room().material[m]->abs, back.material[m]->abs) << m;
        EXPECT_EQ(Room().material[m]->dif, back.material[m]->dif) << m;
    }
}

// Every number cell of every grid refuses a text that is no number as the Material List does:
// naming its column, its row and the list it is in, and its range. Sources, receivers and
// source types said only '"abc" is not a number.'
TEST_F(RoomGridsTest, EveryNumberRefusalNamesItsGridCellAndRange)
{
    struct Grid {
        EditFn edit;
        int row;
        RoomGrids::NumberColumns columns;
        std::vector<std::string> cells;
        std::vector<std::string> ranges;
    };
    // The four range phrases the refusals use: metres for positions, degrees for angles, dB for
    // levels and gains, and 0 to 1 for coefficients.
    const std::string m = "a number in metres", deg = "a number in degrees", dB = "a number in dB",
                      unit = "a number from 0 to 1";
    // Row 1 of each grid is the second source, receiver, source type ("Horn") or material
    // ("Wood"), so the names in the messages are known from kRoom.
    const Grid grids[] = {
        {RoomGrids::EditSource,
         1,
         RoomGrids::kSourceNumbers,
         {"X of source 2", "Y of source 2", "Z of source 2", "Azim of source 2", "Elev of source 2",
          "SPL (1m) of source 2"},
         {m, m, m, deg, deg, dB}},
        {RoomGrids::EditReceiver,
         1,
         RoomGrids::kReceiverNumbers,
         {"X of receiver 2", "Y of receiver 2", "Z of receiver 2", "Azim of receiver 2"},
         {m, m, m, deg}},
        {RoomGrids::EditSourceType,
         1,
         RoomGrids::kSourceTypeNumbers,
         {"Gain (63) of source type Horn", "Gain (125) of source type Horn", "Gain (250) of source type Horn",
          "Gain (500) of source type Horn", "Gain (1k) of source type Horn", "Gain (2k) of source type Horn",
          "Gain (4k) of source type Horn", "Gain (8k) of source type Horn", "Gain (16k) of source type Horn"},
         std::vector<std::string>(9, dB)},
        {RoomGrids::EditMaterial,
         1,
         RoomGrids::kMaterialNumbers,
         {"Absorption (63) of Wood", "Absorption (125) of Wood", "Absorption (250) of Wood", "Absorption (500) of Wood",
          "Absorption (1k) of Wood", "Absorption (2k) of Wood", "Absorption (4k) of Wood", "Absorption (8k) of Wood",
          "Absorption (16k) of Wood", "Scattering of Wood"},
         std::vector<std::string>(10, unit)},
    };
    for (const Grid& g : grids) {
        // The expected names must cover the grid's number columns exactly, first through last
        // inclusive, or the indexing by k below would run past them.
        ASSERT_EQ(g.cells.size(), static_cast<std::size_t>(g.columns.last - g.columns.first + 1));
        for (int col = g.columns.first; col <= g.columns.last; ++col) {
            const std::size_t k = static_cast<std::size_t>(col - g.columns.first);
            // Three texts: no number at all, an empty text, and one too large for a double. Each
            // must be refused with the same message form.
            for (const char* text : {"abc", "", "1e999"}) {
                SCOPED_TRACE(g.cells[k] + " \"" + text + "\"");
                const CellEdit e = Edit(g.edit, g.row, col, text);
                EXPECT_FALSE(e.changed);
                EXPECT_EQ(e.refusal, g.cells[k] + " takes " + g.ranges[k] + ": \"" + text + "\" is refused.");
                // A refused cell still gets its old text back to show.
                EXPECT_TRUE(e.cell.has_value());
            }
        }
    }
}

TEST_F(RoomGridsTest, CellsOutsideTheGridsChangeNothing)
{
    struct Case {
        EditFn edit;
        int row, col;
    };
    // Each case lies one step outside a grid. Row indices equal to the count (two sources,
    // receivers and types, three materials and plane layers) or negative, and columns past the
    // last (source 7, receiver 4, source type 10, receiver type 1, material 10, plane layer 1) or
    // negative.
    const Case cases[] = {
        {RoomGrids::EditSource, 2, 0},     {RoomGrids::EditSource, -1, 0},      {RoomGrids::EditSource, 0, -1},
        {RoomGrids::EditSource, 0, 8},     {RoomGrids::EditReceiver, 0, -1},    {RoomGrids::EditReceiver, 0, 5},
        {RoomGrids::EditReceiver, 2, 0},   {RoomGrids::EditSourceType, 0, 11},  {RoomGrids::EditSourceType, 0, -1},
        {RoomGrids::EditSourceType, 2, 0}, {RoomGrids::EditReceiverType, 0, 2}, {RoomGrids::EditReceiverType, -1, 0},
        {RoomGrids::EditMaterial, 0, 11},  {RoomGrids::EditMaterial, 0, -1},    {RoomGrids::EditMaterial, 3, 1},
        {RoomGrids::EditPlaneLayer, 0, 2}, {RoomGrids::EditPlaneLayer, 3, 0},
    };
    // A snapshot of every row of every grid, so that any change an outside edit makes shows up
    // when compared.
    auto everyRow = [&] {
        std::vector<Row> rows;
        for (unsigned i = 0; i < 2; ++i) {
            rows.push_back(RoomGrids::SourceTypeRow(Room(), i));
            rows.push_back(RoomGrids::SourceRow(Room(), i));
            rows.push_back(RoomGrids::ReceiverTypeRow(Room(), i));
            rows.push_back(RoomGrids::ReceiverRow(Room(), i));
        }
        for (unsigned i = 0; i < 3; ++i) {
            rows.push_back(RoomGrids::MaterialRow(Room(), i));
            rows.push_back(RoomGrids::PlaneLayerRow(Room(), i));
        }
        return rows;
    };
    const std::vector<Row> before = everyRow();
    for (const Case& c : cases) {
        const CellEdit e = Edit(c.edit, c.row, c.col, "1");
        EXPECT_FALSE(e.changed) << c.row << "," << c.col;
        EXPECT_EQ(e.refusal, "") << c.row << "," << c.col;
        // No cell text means nothing to redraw, which sets an outside edit apart from a refused
        // one.
        EXPECT_EQ(e.cell, std::nullopt) << c.row << "," << c.col;
    }
    EXPECT_EQ(everyRow(), before);
}

// Sources and receivers alike: the grid's edits, its type column and the room's lists.
struct Side {
    // Used only in the trace, to tell the two sides apart.
    const char* name;
    EditFn editType, editPoint;
    int typeColumn;
    // The pattern point i holds itself; it may be null, so it is read through Pattern.
    std::function<const TDirectivity*(const TRoom&, int)> pointPattern;
    // Index of the type point i belongs to.
    std::function<int(const TRoom&, int)> pointType;
    // The pattern the type at index i holds, compared with its points' patterns.
    std::function<const TDirectivity*(const TRoom&, int)> typePattern;
};

// Entry 0 is the sources and entry 1 the receivers. APointGivenAnotherTypeTakesItsPattern pairs
// this order with its own table of type names.
const Side kSides[] = {
    {"sources", RoomGrids::EditSourceType, RoomGrids::EditSource, RoomGrids::kSourceTypeColumn,
     [](const TRoom& r, int i) -> const TDirectivity* { return r.source[i]->directivity; },
     [](const TRoom& r, int i) { return r.source[i]->LayerID; },
     [](const TRoom& r, int i) -> const TDirectivity* { return r.sourceLayer[i]->directivity; }},
    {"receivers", RoomGrids::EditReceiverType, RoomGrids::EditReceiver, RoomGrids::kReceiverTypeColumn,
     [](const TRoom& r, int i) -> const TDirectivity* { return r.receiver[i]->directivity; },
     [](const TRoom& r, int i) { return r.receiver[i]->LayerID; },
     [](const TRoom& r, int i) -> const TDirectivity* { return r.receiverLayer[i]->directivity; }},
};

TEST_F(RoomGridsTest, ATypesPatternReachesItsPointsOnly)
{
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        // Type 0 (OMNI) becomes a cardioid: its point follows, the other type's point was one.
        const CellEdit e = Edit(side.editType, 0, RoomGrids::kPatternColumn, "CARDIOID");
        EXPECT_TRUE(e.changed);
        EXPECT_EQ(e.cell, "CARDIOID");
        EXPECT_EQ(Pattern(side.typePattern(Room(), 0)), "CARDIOID");
        EXPECT_EQ(Pattern(side.pointPattern(Room(), 0)), "CARDIOID");
        // Type 1 becomes OMNI through an unknown name ("Load ..."), and the cell says so; the
        // point of type 0 keeps its cardioid.
        const CellEdit unknown = Edit(side.editType, 1, RoomGrids::kPatternColumn, "Load ...");
        EXPECT_EQ(unknown.cell, "OMNI");
        EXPECT_EQ(Pattern(side.pointPattern(Room(), 1)), "OMNI");
        // Type 0's point keeps CARDIOID, so the change to type 1 reached only type 1's points.
        EXPECT_EQ(Pattern(side.pointPattern(Room(), 0)), "CARDIOID");
    }
}

TEST_F(RoomGridsTest, APointGivenAnotherTypeTakesItsPattern)
{
    // Each row lines up with kSides: the type names of sources, then of receivers, in file order.
    const std::string typeNames[2][2] = {{"Speaker", "Horn"}, {"Listener", "Mic"}};
    for (int s = 0; s < 2; ++s) {
        const Side& side = kSides[s];
        SCOPED_TRACE(side.name);
        // Point 0 is moved to type 1 (Horn or Mic), whose pattern in kRoom is CARDIOID.
        const CellEdit e = Edit(side.editPoint, 0, side.typeColumn, typeNames[s][1]);
        EXPECT_TRUE(e.changed);
        // A taken type change returns no cell text, while a refused name returns the type held.
        EXPECT_EQ(e.cell, std::nullopt);
        EXPECT_EQ(side.pointType(Room(), 0), 1);
        EXPECT_EQ(Pattern(side.pointPattern(Room(), 0)), "CARDIOID");
        // A name that is no type leaves the point, and the cell shows its type again.
        const CellEdit unknown = Edit(side.editPoint, 0, side.typeColumn, "Nobody");
        EXPECT_FALSE(unknown.changed);
        EXPECT_EQ(unknown.cell, typeNames[s][1]);
        EXPECT_EQ(side.pointType(Room(), 0), 1);
        // A later pattern of the new type reaches the point.
        Edit(side.editType, 1, RoomGrids::kPatternColumn, "OMNI");
        EXPECT_EQ(Pattern(side.pointPattern(Room(), 0)), "OMNI");
    }
}

TEST_F(RoomGridsTest, NamesAreCheckedAgainstTheirListAndBlanksBecomeUnderscores)
{
    struct Case {
        const char* what;
        EditFn edit;
        int row;
        const char* text;
        std::string cell;     // what the cell shows afterwards
        std::string refusal;  // empty: taken
        bool same = false;    // the name the row holds: taken, and nothing changes
    };
    // Cases run in order: after the second source-type case, type 1 is renamed "Big_horn", which
    // the checks after the loop read. Blanks, tabs included, become underscores, and an empty name
    // is refused.
    const Case cases[] = {
        {"source type", RoomGrids::EditSourceType, 1, "Speaker", "Horn", "Duplicated source type: Speaker"},
        {"source type", RoomGrids::EditSourceType, 1, "Horn", "Horn", "", true},  // its own name again
        {"source type", RoomGrids::EditSourceType, 1, "Big horn", "Big_horn", ""},
        {"receiver type", RoomGrids::EditReceiverType, 0, "Mic", "Listener", "Duplicated receiver type: Mic"},
        {"receiver type", RoomGrids::EditReceiverType, 0, "", "Listener", "The receiver type needs a name."},
        {"material", RoomGrids::EditMaterial, 2, "Wood", "Glass", "Duplicated material: Wood"},
        {"material", RoomGrids::EditMaterial, 2, "Raw glass", "Raw_glass", ""},
        {"plane layer", RoomGrids::EditPlaneLayer, 0, "Floor", "Walls", "Duplicated plane layer: Floor"},
        {"plane layer", RoomGrids::EditPlaneLayer, 0, "North\twall", "North_wall", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
        // Column 0 is the name column in every grid named here.
        const CellEdit e = Edit(c.edit, c.row, 0, c.text);
        EXPECT_EQ(e.refusal, c.refusal);
        // Only a taken name that differs from the row's own counts as a change.
        EXPECT_EQ(e.changed, c.refusal.empty() && !c.same);
        EXPECT_EQ(e.cell, c.cell);
    }
    EXPECT_EQ(Room().sourceLayer[1]->layername, "Big_horn");
    EXPECT_EQ(Room().receiverLayer[0]->layername, "Listener");
    EXPECT_EQ(Room().material[2]->nome, "Raw_glass");
    EXPECT_EQ(Room().planeLayer[0].nome, "North_wall");
    // The renamed type is what the sources' type column shows.
    EXPECT_EQ(RoomGrids::SourceRow(Room(), 1)[RoomGrids::kSourceTypeColumn], "Big_horn");
}

TEST_F(RoomGridsTest, APlaneLayersMaterialIsChosenByName)
{
    // Row 2 is the "Bare" layer. Glass is material index 2 in kRoom, so it becomes the layer's
    // MatID.
    const CellEdit e = Edit(RoomGrids::EditPlaneLayer, 2, RoomGrids::kMaterialColumn, "Glass");
    EXPECT_TRUE(e.changed);
    EXPECT_EQ(Room().planeLayer[2].MatID, 2);
    const CellEdit unknown = Edit(RoomGrids::EditPlaneLayer, 1, RoomGrids::kMaterialColumn, "Cork");
    EXPECT_FALSE(unknown.changed);
    EXPECT_EQ(unknown.cell, "Wood");
    EXPECT_EQ(unknown.refusal, "Material of Floor takes a name from the Material List: \"Cork\" is refused.");
    // Floor keeps MatID 1 (Wood), and the cell shows "Wood" again after the refusal.
    EXPECT_EQ(Room().planeLayer[1].MatID, 1);
}

TEST_F(RoomGridsTest, SoundFilePathsWithBlanksOrMissingFilesAreRefused)
{
    // A path with a blank is refused with its own message.
    const CellEdit blanks = Edit(RoomGrids::EditSource, 0, RoomGrids::kSoundFileColumn, "my speech.wav");
    EXPECT_FALSE(blanks.changed);
    EXPECT_EQ(blanks.refusal, "Sound file paths cannot contain blanks: my speech.wav");
    EXPECT_EQ(blanks.cell, "NONE");

    // The capture is set up before the edit, to collect what the source reports about a missing
    // file, since that reason is not in the refusal text.
    ErrorCapture errors;
    const CellEdit missing = Edit(RoomGrids::EditSource, 0, RoomGrids::kSoundFileColumn, "gone.wav");
    EXPECT_FALSE(missing.changed);
    EXPECT_EQ(missing.refusal, "");  // the source says why
    EXPECT_FALSE(errors.messages.empty());
    EXPECT_EQ(missing.cell, "NONE");
    // The source's own sound file stays NONE, not only the cell.
    EXPECT_EQ(Room().source[0]->SoundFile, "NONE");

    // No sound file typed over none: nothing changes.
    const CellEdit none = Edit(RoomGrids::EditSource, 0, RoomGrids::kSoundFileColumn, "");
    EXPECT_FALSE(none.changed);
    EXPECT_EQ(none.cell, "NONE");
}

TEST_F(RoomGridsTest, NewRowsAreNumberedAndTakeTheFirstTypeOrMaterial)
{
    // New rows are named by their place, numbered with two digits: the third source type is
    // SrcType03. It gets OMNI and 0 dB in every band.
    RoomGrids::AddSourceType(Room());
    ASSERT_EQ(Room().NumSourceLayers, 3u);
    EXPECT_EQ(RoomGrids::SourceTypeRow(Room(), 2),
              (Row{"SrcType03", "OMNI", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}));
    RoomGrids::AddReceiverType(Room());
    EXPECT_EQ(RoomGrids::ReceiverTypeRow(Room(), 2), (Row{"RecType03", "OMNI"}));
    // OMNI is reused, not added again, so the two patterns loaded from kRoom remain the room's
    // only ones.
    EXPECT_EQ(Room().NumDirectivities, 2u);  // the room's patterns are kept

    ASSERT_TRUE(RoomGrids::AddSource(Room()));
    const Row source = RoomGrids::SourceRow(Room(), 2);
    EXPECT_EQ(source[5], "94.00");
    // A new source takes the first source type, and shares that type's pattern, as the check below
    // shows.
    EXPECT_EQ(source[RoomGrids::kSourceTypeColumn], "Speaker");
    EXPECT_EQ(source[RoomGrids::kSoundFileColumn], "NONE");
    EXPECT_EQ(Room().source[2]->directivity, Room().sourceLayer[0]->directivity);
    ASSERT_TRUE(RoomGrids::AddReceiver(Room()));
    EXPECT_EQ(Room().receiver[2]->LayerID, 0);
    EXPECT_EQ(Room().receiver[2]->directivity, Room().receiverLayer[0]->directivity);
    // A new receiver takes the first receiver type and its pattern, with a radius of 0.4.
    EXPECT_FLOAT_EQ(Room().receiver[2]->GetRadius(), 0.4f);

    RoomGrids::AddMaterial(Room());
    // The fourth material has 0.01 in every absorption band and 0.05 scattering, spread to every
    // band as the loop below checks.
    EXPECT_EQ(RoomGrids::MaterialRow(Room(), 3),
              (Row{"Material_04", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.05"}));
    for (float d : Room().material[3]->dif) EXPECT_FLOAT_EQ(d, 0.05f);
    ASSERT_TRUE(RoomGrids::AddPlaneLayer(Room()));
    // "Bare" counts among the layers, so the new one is the fourth. It takes the first material
    // and has no colour, which shows as white.
    EXPECT_EQ(RoomGrids::PlaneLayerRow(Room(), 3), (Row{"PlaneLayer04", "Concrete"}));
    EXPECT_EQ(RoomGrids::PlaneLayerColour(Room().planeLayer[3]), (std::array<unsigned char, 3>{255, 255, 255}));
}

TEST(RoomGrids, AnEmptyRoomGetsPatternsForItsFirstTypesAndNoPointsWithoutTypes)
{
    projtest::RoomHandleOf<TRoom> room = projtest::QuietRoomOf<TRoom>();
    // With no types or materials, no source, receiver or plane layer can be added; each Add call
    // returns false and adds nothing.
    EXPECT_FALSE(RoomGrids::AddSource(*room));
    EXPECT_FALSE(RoomGrids::AddReceiver(*room));
    EXPECT_FALSE(RoomGrids::AddPlaneLayer(*room));
    EXPECT_EQ(room->NumSources + room->NumReceivers + room->NumPlaneLayers, 0u);

    RoomGrids::AddSourceType(*room);
    // A first source type in an empty room brings just OMNI.
    EXPECT_EQ(RoomGrids::PatternChoices(*room, ""), (std::vector<std::string>{"OMNI", ""}));
    EXPECT_EQ(Pattern(room->sourceLayer[0]->directivity), "OMNI");

    // A second empty room is used, because the first already holds OMNI. A first receiver type
    // there brings five patterns.
    projtest::RoomHandleOf<TRoom> other = projtest::QuietRoomOf<TRoom>();
    RoomGrids::AddReceiverType(*other);
    EXPECT_EQ(RoomGrids::PatternChoices(*other, ""),
              (std::vector<std::string>{"OMNI", "CARDIOID", "SUPERCARD", "HYPERCARD", "EIGHTFIG", ""}));
    EXPECT_EQ(RoomGrids::ReceiverTypeRow(*other, 0), (Row{"RecType01", "OMNI"}));
}

TEST_F(RoomGridsTest, TypesAndLayersInUseStay)
{
    ErrorCapture errors;
    // A type or layer still used by a receiver or plane cannot go. The refusal text is returned
    // and the counts stay as they were.
    EXPECT_EQ(RoomGrids::DeleteReceiverType(Room(), 0),
              "Layer Listener cannot be removed while being used in receiver(s)");
    EXPECT_EQ(RoomGrids::DeletePlaneLayer(Room(), 1), "Layer Floor cannot be removed while being used in plane(s)");
    EXPECT_EQ(Room().NumReceiverLayers, 2u);
    EXPECT_EQ(Room().NumPlaneLayers, 3u);

    // "Bare" (index 2) is used by no plane, so deleting it succeeds and returns an empty text.
    EXPECT_EQ(RoomGrids::DeletePlaneLayer(Room(), 2), "");
    EXPECT_EQ(Room().NumPlaneLayers, 2u);
    Room().DelReceiver(1);
    // Receiver 1, the only one of type Mic, was deleted just above, so the type can now go.
    // "Listener" stays first.
    EXPECT_EQ(RoomGrids::DeleteReceiverType(Room(), 1), "");
    EXPECT_EQ(RoomGrids::ReceiverTypeNames(Room()), (std::vector<std::string>{"Listener"}));
    // A row past the end returns an empty text and removes nothing.
    EXPECT_EQ(RoomGrids::DeleteReceiverType(Room(), 5), "");  // no such row
}

}  // namespace
