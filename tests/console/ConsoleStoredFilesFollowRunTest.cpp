// "-auralize" reads back stored responses only where the project asks for what the run made
// them with: a change since the run is refused naming both values with the folder left byte for
// byte, or followed equal to a new run of the changed project. A pattern file that cannot be
// read is refused by both stored-file modes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ConsoleTestProject.h"
#include "dsp/WavFile.h"
#include "support/DaffTestWriter.h"
#include "support/ErrorCapture.h"

namespace fs = std::filesystem;
using namespace console_test;

namespace {

using Files = std::map<std::string, std::string>;

// The console in `dir` with `args`: its status and every message it showed.
int RunShowing(const fs::path& dir, const std::vector<std::string>& args, std::string& shown)
{
    ErrorCapture cap;
    const int status = RunConsoleIn(dir, args);
    shown.clear();
    for (const std::string& m : cap.messages) shown += m;
    return status;
}

// A mono dry sound of 441 samples at `rate`, its first sample `first`.
void PutDrySound(const fs::path& path, int rate, float first)
{
    std::vector<float> samples(441, 0.0f);
    samples[0] = first;
    samples[100] = 0.25f;
    ASSERT_TRUE(writeWAVData<float>(path.c_str(), samples.data(), samples.size(), rate, 1));
}

// The box with auralization, its source playing dry.wav.
std::string AuralizedBox()
{
    return Replaced(BoxProject({.auralization = 1}), "94.0 Speaker NONE", "94.0 Speaker dry.wav");
}

// The results a run writes and -auralize writes again: responses, parameters and sounds.
bool Rewritten(const std::string& name)
{
    return name.rfind("PARAMS", 0) == 0 || name.rfind("S0", 0) == 0 || name.rfind("SALL", 0) == 0;
}

bool Sound(const std::string& name)
{
    return name.ends_with(".wav");
}

}  // namespace

TEST(AuralizeFollowsRun, EachChangeIsRefusedNamingBothOrFollowedAsANewRun)
{
    ScratchDir run("auralize-run");
    PutDrySound(run.path() / "dry.wav", 44100, 1.0f);
    PutDrySound(run.path() / "other.wav", 44100, 0.5f);
    const std::string box = AuralizedBox();
    WriteFile(run.path() / "box.txt", box);
    ASSERT_EQ(RunConsoleIn(run.path(), {"box.txt"}), 0);
    const std::string slow = Replaced(box, "SAMPLE_RATE = 44100", "SAMPLE_RATE = 22050");
    const std::string fast = Replaced(box, "SAMPLE_RATE = 44100", "SAMPLE_RATE = 48000");
    const std::string plaster = "Plaster 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05";
    struct Case {
        const char* name;
        std::string project;       // as auralized
        std::string now, ran;      // both values named; "" when it follows
        std::string runProject;    // the run's, when not the suite's
        const char* refusal = "";  // another refusal's words
    };
    const Case cases[] = {
        {"a shorter response", Replaced(box, "MAX_TIME = 0.30", "MAX_TIME = 0.20"),
         "the response length (MAX_TIME, lengthened for the farthest pair) = 8820 samples", "= 13230 samples", ""},
        {"a longer response", Replaced(box, "MAX_TIME = 0.30", "MAX_TIME = 0.60"), "= 26460 samples", "= 13230 samples",
         ""},
        {"another sample rate", slow, "SAMPLE_RATE = 22050", "SAMPLE_RATE = 44100", ""},
        {"another temperature", Replaced(box, "TEMPERATURE = 20.0", "TEMPERATURE = 25.0"),
         "the speed of sound (from TEMPERATURE) = 346.4 m/s", "= 343.4 m/s", ""},
        {"the source moved", Replaced(box, "1.00 1.50 1.20", "1.50 1.50 1.20"),
         "source 1's position = (1.5, 1.5, 1.2) m", "= (1, 1.5, 1.2) m", ""},
        {"the receiver moved", Replaced(box, "3.00 1.50 1.20 0.5", "3.00 1.60 1.20 0.5"),
         "receiver 1's position = (3, 1.6, 1.2) m", "= (3, 1.5, 1.2) m", ""},
        {"a louder source", Replaced(box, " 94.0 Speaker", " 97.0 Speaker"), "source 1's power (SPL) = 97.00 dB",
         "= 94.00 dB", ""},
        {"a wall's absorption", Replaced(box, plaster, Replaced(plaster, "0.05 0.05 0.05 0.05", "0.05 0.05 0.30 0.05")),
         "the materials (absorption or scattering of the plane layers' materials) = digest ", "", ""},
        {"the source's pattern", Replaced(box, "Speaker OMNI", "Speaker CARDIOID"),
         "source 1's directivity (its source layer's pattern) = CARDIOID", "= OMNI", ""},
        {"late arrivals stored since", Replaced(box, "SAVE_LATE_RAYS = 0", "SAVE_LATE_RAYS = 1"), "SAVE_LATE_RAYS = 1",
         "SAVE_LATE_RAYS = 0", ""},
        {"a dry sound at another rate than the run's", fast, "", "", fast,
         "has a sample rate of 44100 Hz, the project 48000 Hz"},
        // What the mode is for, and what the responses do not depend on.
        {"nothing changed", box, "", "", ""},
        {"another dry sound", Replaced(box, "Speaker dry.wav", "Speaker other.wav"), "", "", ""},
        {"auralization switched on", box, "", "", BoxProject({.auralization = 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("auralize-change");
        fs::copy(run.path(), dir.path(), fs::copy_options::recursive);
        if (!c.runProject.empty()) {
            WriteFile(dir.path() / "box.txt", c.runProject);
            ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
        }
        WriteFile(dir.path() / "box.txt", c.project);
        const Files before = Results(dir.path());
        std::string shown;
        const int status = RunShowing(dir.path(), {"-auralize", "box.txt"}, shown);
        if (!c.now.empty() || *c.refusal) {
            EXPECT_EQ(status, 1) << shown;
            if (!c.now.empty()) {
                EXPECT_NE(shown.find("The project now gives "), std::string::npos) << shown;
                EXPECT_NE(shown.find(c.now), std::string::npos) << shown;
                EXPECT_NE(shown.find("S001-R001.txt made its response with "), std::string::npos) << shown;
                EXPECT_NE(shown.find(c.ran + ": its stored responses cannot carry the change"), std::string::npos)
                    << shown;
            } else {
                EXPECT_NE(shown.find(c.refusal), std::string::npos) << shown;
            }
            EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
            EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
            continue;
        }
        ASSERT_EQ(status, 0) << shown;
        ScratchDir fresh("auralize-change-run");
        fs::copy(run.path() / "dry.wav", fresh.path() / "dry.wav");
        fs::copy(run.path() / "other.wav", fresh.path() / "other.wav");
        WriteFile(fresh.path() / "box.txt", c.project);
        ASSERT_EQ(RunConsoleIn(fresh.path(), {"box.txt"}), 0);
        const Files auralized = Results(dir.path()), ran = Results(fresh.path());
        // The sounds are made from the responses as read back (their text's digits), a run's
        // from the responses it holds: the same length, samples apart by that rounding.
        for (const auto& [name, bytes] : ran)
            if (Rewritten(name)) {
                ASSERT_EQ(auralized.count(name), 1u) << name;
                if (Sound(name))
                    EXPECT_EQ(auralized.at(name).size(), bytes.size()) << name;
                else
                    EXPECT_TRUE(auralized.at(name) == bytes) << name << " differs from a new run's";
            }
    }
}

// A response file longer than the project's response (a set without checks, as an earlier
// build left it) is refused, not written back cut.
TEST(AuralizeFollowsRun, ALongerStoredResponseWithoutChecksIsRefused)
{
    ScratchDir dir("auralize-unchecked");
    WriteFile(dir.path() / "box.txt", BoxProject());
    ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
    fs::remove(dir.path() / "RAYS-S001-R001-CHECK.txt");
    WriteFile(dir.path() / "box.txt", Replaced(BoxProject(), "MAX_TIME = 0.30", "MAX_TIME = 0.20"));
    const Files before = Results(dir.path());
    std::string shown;
    EXPECT_EQ(RunShowing(dir.path(), {"-auralize", "box.txt"}, shown), 1);
    EXPECT_NE(shown.find("S001-R001.txt holds more than the 8820 values of the project's response"), std::string::npos)
        << shown;
    EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
}

// A pattern file lost after the run: both stored-file modes refuse naming it, with the folder
// unchanged, where a run falls back to OMNI with its box.
TEST(StoredFilesFollowRun, ALostPatternFileIsRefusedByBothModes)
{
    const dafftest::DaffTestWriter w = dafftest::magnitudeGrid();
    const std::vector<std::uint8_t> bytes = w.bytes();
    const std::string daff(bytes.begin(), bytes.end());
    const std::string box = BoxProject({.lateRays = 1});
    const struct {
        const char* name;
        std::string project;
        std::vector<const char*> modes;
        const char* whose;
    } cases[] = {
        {"the source's",
         Replaced(box, "Speaker OMNI", "Speaker lost.daff"),
         {"-rayfiles", "-auralize"},
         "a source layer's pattern"},
        {"the receiver's",
         Replaced(box, "Listener OMNI", "Listener lost.daff"),
         {"-rayfiles"},
         "a receiver layer's pattern"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("stored-lost-pattern");
        ASSERT_TRUE(WriteFile(dir.path() / "lost.daff", daff));
        WriteFile(dir.path() / "box.txt", c.project);
        ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
        fs::remove(dir.path() / "lost.daff");
        const Files before = Results(dir.path());
        for (const char* mode : c.modes) {
            SCOPED_TRACE(mode);
            std::string shown;
            EXPECT_EQ(RunShowing(dir.path(), {mode, "box.txt"}, shown), 1);
            EXPECT_NE(shown.find(std::string("The pattern file lost.daff (") + c.whose + ") cannot be read"),
                      std::string::npos)
                << shown;
            EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
            EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
        }
        // A run keeps the fallback.
        std::string shown;
        EXPECT_EQ(RunShowing(dir.path(), {"box.txt"}, shown), 0);
        EXPECT_NE(shown.find("No directivity pattern lost.daff found!\nSetting to internal OMNI pattern."),
                  std::string::npos)
            << shown;
    }
}

// A rebuild of a grid of receivers around a directional source from a pattern file writes every
// parameter file as the run wrote it, the count of direct rays ("Rays = N") included.
TEST(StoredFilesFollowRun, ARebuiltGridWritesTheRunsParameterFiles)
{
    ScratchDir dir("stored-grid");
    const std::vector<std::uint8_t> bytes = dafftest::magnitudeGrid().bytes();
    ASSERT_TRUE(WriteFile(dir.path() / "speaker.daff", std::string(bytes.begin(), bytes.end())));
    std::string receivers;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            receivers += std::to_string(0.5 + 0.6 * i).substr(0, 4) + " " +
                         std::to_string(0.45 + 0.7 * j).substr(0, 4) + " 1.20 0.5 0.0 Listener\n";
    std::string project = Replaced(BoxProject({.rays = 2002, .lateRays = 1}), "Speaker OMNI", "Speaker speaker.daff");
    project = Replaced(project, "3.00 1.50 1.20 0.5 0.0 Listener\n", receivers);
    WriteFile(dir.path() / "box.txt", project);
    ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
    const Files ran = Results(dir.path());
    std::string shown;
    ASSERT_EQ(RunShowing(dir.path(), {"-rayfiles", "box.txt"}, shown), 0) << shown;
    const Files rebuilt = Results(dir.path());
    int params = 0;
    for (const auto& [name, text] : ran)
        if (name.rfind("PARAMS", 0) == 0) {
            ++params;
            EXPECT_EQ(rebuilt.at(name), text) << name;
        }
    EXPECT_EQ(params, 24);
}
