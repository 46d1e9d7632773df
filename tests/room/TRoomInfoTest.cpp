/*
 * Checks the room report in its two forms: ShowInfo prints a long report to standard output, and
 * SaveInfo writes a shorter one to a file. The InfoRoom fixture builds one small room in a
 * temporary folder. Each test reads the report back, through captured stdout or the file's lines,
 * and looks for fixed pieces of text. The last test uses SetFileFault to fail each step of the
 * file write in turn. It checks that the earlier report survives byte for byte, that exactly one
 * message names the file and the cause, and that no extra file is left behind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "directivity/TDirectivity.h"
#include "files/FileLayer.h"
#include "room/TPlaneLayer.h"
#include "room/TReceiver.h"
#include "room/TRoomModel.h"
#include "room/TSource.h"
#include "support/ErrorCapture.h"
#include "support/TempDir.h"
#include "support/TestRooms.h"

namespace {

// Reads with getline, so line endings are dropped; a file that cannot be opened yields an empty
// vector.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A 4 x 3 x 2.5 m box with a second, material-less plane layer, a source and a receiver.
struct InfoRoom {
    InfoRoom() : dir("sorvi-info"), room(std::make_unique<TRoomModel>())
    {
        room->ProjectFolder = dir.path().string();
        room->VSound = 343.0f;
        room->FSample = 44100.0f;
        // 22050 samples at 44100 Hz is 0.5 s, which is the "Max. Time = 0.50" the saved report is
        // checked for.
        room->MaxLength = 44100 / 2;
        testsupport::BuildOneMaterialRoom(*room, testsupport::ShoeboxQuads(4, 3, 2.5), 0.1f, 0.0f);
        TDirectivity* omni = room->directivity[0].get();
        // The layer is pushed straight into the vector and the count is set by hand to match, so
        // no material is associated with it. The reports therefore print "No Material associated"
        // for layer 02.
        room->planeLayer.push_back(TPlaneLayer("glass"));
        room->NumPlaneLayers = 2;
        TSource s;
        s.Position = TPoint3D(1, 1, 1);
        s.NumBands = 9;
        s.NumberOfRays = 1002;
        s.LayerID = 0;
        s.directivity = omni;
        room->AddSource(&s);
        TReceiver r(TPoint3D(3, 2, 1.2), 0.4, 0.0, 0);
        r.SetDirectivity(omni);
        room->AddReceiver(&r);
        // Volume and area are set directly rather than derived from the planes, so the reports
        // show exactly 30.00 m3 and 59.00 m2.
        room->Volume = 30;
        room->Area = 59;
        room->MaxRayTracReflections = 12;
        // -1 is the value the report spells out as automatic clustering.
        room->ClusterOrderGlobal = -1;
        room->AirAbsorptionFlag = 1;
    }
    // Anything printed while the room is destroyed is captured and discarded, so it stays out of
    // the test log.
    ~InfoRoom()
    {
        testing::internal::CaptureStdout();
        room.reset();
        testing::internal::GetCapturedStdout();
    }
    // Returns everything ShowInfo printed for the mean free path the caller passes in; the room's
    // own MeanFreePath is not used.
    std::string Show(float meanFreePath)
    {
        testing::internal::CaptureStdout();
        room->ShowInfo(meanFreePath);
        return testing::internal::GetCapturedStdout();
    }

    // Declared before room: members are destroyed in reverse order, so the room is gone before the
    // temporary folder object is.
    TempDir dir;
    std::unique_ptr<TRoomModel> room;
};

}  // namespace

TEST(RoomInfo, ScreenReportListsSettingsElementsAndTheVolumeOfTheMeanFreePath)
{
    InfoRoom info;
    // Mean free path is 4V/S, here 4 * 30 / 59 ≈ 2.034 m. The report turns it back into a volume
    // as mfp * S / 4, which gives about 30.00.
    const float mfp = static_cast<float>(4 * 30.0 / 59.0);
    const std::string out = info.Show(mfp);
    for (const char* line :
         {"\nENVIRONMENT SECTION:\nSound Speed = 343.00\nTemperature = 25.00\nPressure    = 1.00\nHumidity    = "
          "40.00\n",
          "\nSIMULATION SECTION:\nStop Decay  = -60.00\nFreq.Sample = 44100.00\n", "Number of Bands = 9\n",
          "Air Absorption = ON\nAuralization = OFF\nArtificial Tail = OFF\n",
          "Max Raytracing Reflections = 12 (Not Limited = -1)\n", "Cluster order = -1 (-1 = AUTOMATIC CLUSTERING)\n",
          "\nSOURCE LAYERS: 1\n[01] - S\n", "\nSOURCE(S): 1\nPos = (1.00,1.00,1.00)",
          "\nRECEIVER(S): 1\nPos = (3.00,2.00,1.20) - Radius = 0.40",
          "\nMATERIALS SECTION:\nNumber of Materials = 1\n[01] - wall\n",
          "\nPLANE-LAYER SECTION:\nNumber of Plane Layers = 2\n[01] - walls \t<-> wall\n"
          "[02] - glass \t<-> No Material associated\n",
          "\nGEOMETRY INFO:\nVolume = 30.00 m3 (depends on the surface orientation)\n"
          "Area   = 59.00 m2 (check if there are no overlapping areas)\nVolume estimated from Mean Free Path = "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The closing line is built with the same formula and format the report uses, and it must be
    // the very last text printed.
    char last[96];
    std::snprintf(last, sizeof last, "Volume estimated from Mean Free Path = %1.2f m3\n", mfp * 59.0f / 4);
    EXPECT_EQ(out.substr(out.size() - std::string(last).size()), last);
    EXPECT_EQ(info.room->MeanFreePath, 0.0f);  // the report estimates nothing itself

    // Another mean free path gives its own volume.
    EXPECT_NE(info.Show(2.0f).find("Volume estimated from Mean Free Path = 29.50 m3\n"), std::string::npos);
}

TEST(RoomInfo, SavedReportIsTheShortForm)
{
    InfoRoom info;
    info.room->MeanFreePath = 0;
    const std::string path = info.dir / "SIM-INFO.txt";
    info.room->SaveInfo(path.c_str());
    EXPECT_EQ(info.room->MeanFreePath, 0.0f);  // the file report estimates nothing
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], "SIMULATION INFO:");
    // rfind with position 0 only matches at the start of the line, so this checks the prefix while
    // the date and time vary.
    EXPECT_EQ(lines[1].rfind("DATE/TIME: ", 0), 0u);
    std::string text;
    // The lines are joined back with newlines so that runs spanning several lines can be searched
    // as one string.
    for (const std::string& l : lines) text += l + "\n";
    EXPECT_NE(text.find("Cluster order = -1\n\nMATERIALS SECTION:"), std::string::npos);
    EXPECT_NE(text.find("Max. Time   = 0.50\nAir Absorption = ON\n"), std::string::npos);
    EXPECT_NE(text.find("[02] - glass \t<-> No Material associated\n\nGEOMETRY INFO:\nVolume = 30.00 m3\n"
                        "Area   = 59.00 m2\n"),
              std::string::npos);
    for (const char* absent : {"Number of Bands", "SOURCE", "RECEIVER", "Mean Free Path", "orientation"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(lines.back(), "Area   = 59.00 m2");

    // A file that cannot be created is reported and nothing else happens.
    ErrorCapture cap;
    // The folder "missing" does not exist, so the file cannot be opened; the one captured message
    // is checked.
    info.room->SaveInfo((info.dir / "missing/SIM-INFO.txt").c_str());
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_NE(cap.messages[0].find("nao pode ser aberto para escrita"), std::string::npos);
}

// The saved report is put in place whole, as a result is: a full disk, a failed sync or a failed
// rename at any step keeps the earlier report byte for byte, leaves no temporary and says which
// file failed and why.
TEST(RoomInfo, SavedReportIsWrittenWholeOrNotAtAll)
{
    InfoRoom info;
    const std::filesystem::path path = info.dir / "SIM-INFO.txt";
    const std::string earlier = "an earlier report\n";
    // Each case gives the write step to fail, the errno to fail it with, and the text that errno
    // must produce in the message.
    struct Case {
        FileStep step;
        int err;
        const char* said;
    };
    for (const Case& c :
         {Case{FileStep::Write, ENOSPC, "No space left on device"},
          Case{FileStep::Flush, ENOSPC, "No space left on device"}, Case{FileStep::Close, EIO, "Input/output error"},
          Case{FileStep::Sync, EIO, "Input/output error"},
          Case{FileStep::Rename, EACCES, "cannot set the earlier file aside (Permission denied)"}}) {
        // Labels any failure with its step, since one loop runs every case.
        SCOPED_TRACE(static_cast<int>(c.step));
        {
            // Written in its own block so the stream is closed and the text is on disk before the
            // save starts.
            std::ofstream(path) << earlier;
        }
        // Fails only the chosen step, and only for paths holding the report's name. Every other
        // step and file gets 0 and goes through.
        SetFileFault([&](FileStep s, const std::string& p) {
            return s == c.step && p.find("SIM-INFO.txt") != std::string::npos ? c.err : 0;
        });
        ErrorCapture cap;
        EXPECT_FALSE(info.room->SaveInfo(path.c_str()));
        // Clears the fault so that later cases and the final save run without it.
        SetFileFault({});
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].find("Cannot write " + path.string() + ": " + c.said), std::string::npos)
            << cap.messages[0];
        // The report itself must be the only entry in the folder.
        const auto files =
            std::distance(std::filesystem::directory_iterator(info.dir.path()), std::filesystem::directory_iterator());
        EXPECT_EQ(files, 1) << "no temporary and no record left";
    }
    // With no fault set, the same save succeeds and replaces the earlier text.
    EXPECT_TRUE(info.room->SaveInfo(path.c_str()));
    EXPECT_EQ(ReadLines(path.string()).front(), "SIMULATION INFO:");
}
