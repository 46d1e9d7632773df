// "-rayfiles" reads the ray files as the run wrote them: what the run keeps beside each one tells
// its records apart and checks it, a file no run wrote is refused with its name and what
// differs, and a cluster order changed in the project since the run is refused for that reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ConsoleTestProject.h"
#include "files/FileLayer.h"
#include "files/StagedFiles.h"
#include "simulation/RayFileCheck.h"
#include "simulation/TRoom.h"
#include "support/DaffTestWriter.h"
#include "support/ErrorCapture.h"

namespace fs = std::filesystem;
using namespace console_test;

namespace {

using Files = std::map<std::string, std::string>;

const char* const kRays = "RAYS-S001-R001.txt";
const char* const kCheck = "RAYS-S001-R001-CHECK.txt";

std::string WithSetting(std::string box, const std::string& line)
{
    box.replace(box.find("</SIMULATION>"), 13, line + "\n</SIMULATION>");
    return box;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l;
    return text;
}

// -rayfiles in `dir`: its status and every message it showed.
int RebuildIn(const fs::path& dir, std::string& shown)
{
    ErrorCapture cap;
    const int status = RunConsoleIn(dir, {"-rayfiles", "box.txt"});
    shown.clear();
    for (const std::string& m : cap.messages) shown += m;
    return status;
}

// A run of the box, late arrivals stored, in a folder kept for the suite.
class StoredRun : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run_ = new ScratchDir("rayfiles-run");
        WriteFile(run_->path() / "box.txt", BoxProject({.rays = 402, .lateRays = 1}));
        ASSERT_EQ(RunConsoleIn(run_->path(), {"box.txt"}), 0);
    }
    static void TearDownTestSuite()
    {
        delete run_;
        run_ = nullptr;
    }
    static ScratchDir* run_;
};
ScratchDir* StoredRun::run_ = nullptr;

}  // namespace

// Ray files and checks no run wrote are refused with status 1, naming the file and what differs,
// and every file of the folder stays byte for byte.
TEST_F(StoredRun, FilesNoRunWroteAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> arrange;
        std::vector<std::string> message;  // parts of the message shown
    };
    auto rays = [](const std::function<std::string(const std::string&)>& change) {
        return [change](const fs::path& d) { WriteFile(d / kRays, change(ReadFile(d / kRays))); };
    };
    auto check = [](const std::function<std::string(const std::string&)>& change) {
        return [change](const fs::path& d) { WriteFile(d / kCheck, change(ReadFile(d / kCheck))); };
    };
    const std::string differs = std::string(kRays) + " does not hold what the run wrote";
    const std::vector<Case> cases = {
        {"its lines shuffled",
         rays([](const std::string& t) {
             std::vector<std::string> lines = Lines(t);
             std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
             return Joined(lines);
         }),
         {differs, "records were moved, reordered or changed"}},
        {"every record written twice", rays([](const std::string& t) { return t + t; }), {differs, "records where"}},
        {"its first (late) record moved to the last line",
         rays([](const std::string& t) {
             const std::size_t end = t.find('\n') + 1;
             return t.substr(end) + t.substr(0, end);
         }),
         {differs, "(the late arrivals, written while tracing) are not those the run wrote"}},
        {"its last (clustered) record moved to the first line",
         rays([](const std::string& t) {
             const std::size_t from = t.rfind('\n', t.size() - 2) + 1;
             return t.substr(from) + t.substr(0, from);
         }),
         {differs, "records were moved, reordered or changed"}},
        {"one digit of a clustered record changed",
         rays([](const std::string& t) {
             std::string changed = t;
             const std::size_t at = changed.rfind('\n', changed.size() - 2) + 1;
             changed[at] = changed[at] == '9' ? '8' : static_cast<char>(changed[at] + 1);
             return changed;
         }),
         {differs, "from record"}},
        {"its last line dropped",
         rays([](const std::string& t) { return t.substr(0, t.rfind('\n', t.size() - 2) + 1); }),
         {differs, "records where the run wrote"}},
        {"the check cut short",
         check([](const std::string& t) { return t.substr(0, t.size() - 5); }),
         {kCheck, "it is cut short"}},
        {"a digit of the check changed",
         check([](const std::string& t) {
             std::string changed = t;
             const std::size_t at = changed.find("WHOLE ") + 6;
             changed[at] = changed[at] == '9' ? '8' : static_cast<char>(changed[at] + 1);
             return changed;
         }),
         {kCheck, "it is damaged (its own digest does not match its lines)"}},
        {"a check of another version",
         check([](const std::string& t) { return "SORVI-RAY-CHECK 4" + t.substr(t.find('\n')); }),
         {kCheck, "it is of another version"}},
        {"a check that is no check",
         check([](const std::string&) {
             return std::string("\x7f"
                                "ELF\n",
                                5);
         }),
         {kCheck, "it is not a ray file check written by this program"}},
        {"an empty check",
         check([](const std::string&) { return std::string(); }),
         {kCheck, "it is not a ray file check written by this program"}},
        {"a folder under the check's name",
         [](const fs::path& d) {
             fs::remove(d / kCheck);
             fs::create_directory(d / kCheck);
         },
         {kCheck, "is a folder, not a regular file, under the name of a result that a run writes"}},
        {"a check as long as a ray file",
         check([](const std::string& t) { return t + std::string(8192, '0') + "\n"; }),
         {kCheck, "it is damaged (too long)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("rayfiles-refused");
        fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
        c.arrange(dir.path());
        const Files before = Results(dir.path());
        std::string shown;
        EXPECT_EQ(RebuildIn(dir.path(), shown), 1);
        for (const std::string& part : c.message) EXPECT_NE(shown.find(part), std::string::npos) << shown;
        if (c.message.back().find("folder") == std::string::npos) {
            EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
        }
        EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
    }
}

// A cluster order set in the project since the run is used where it is the one the run clustered
// at, and refused for that reason, naming it, where it is not: the clustered records cannot be
// told apart into rays again.
TEST_F(StoredRun, AClusterOrderChangedSinceTheRunIsAppliedOrRefusedForThatReason)
{
    const std::string box = ReadFile(run_->path() / "box.txt");
    const std::string kept = ReadFile(run_->path() / kCheck);
    // The order the run chose for the pair.
    const std::size_t at = kept.find("CLUSTER_ORDER -1 ");
    ASSERT_NE(at, std::string::npos) << kept;
    const int chosen = std::stoi(kept.substr(at + 17));
    struct Case {
        std::string setting;
        bool refused;
    };
    std::vector<Case> cases = {
        {"CLUSTER_ORDER = " + std::to_string(chosen), false},
        {"CLUSTER_ORDER = " + std::to_string(chosen + 1), true},
        {"CLUSTER_ORDER = 40", true},
    };
    if (chosen > 0) cases.push_back({"CLUSTER_ORDER = " + std::to_string(chosen - 1), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ScratchDir dir("rayfiles-order");
        fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
        WriteFile(dir.path() / "box.txt", WithSetting(box, c.setting));
        const Files before = Results(dir.path());
        std::string shown;
        const int status = RebuildIn(dir.path(), shown);
        if (c.refused) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(shown.find("The project sets " + c.setting + ", but the run clustered the early arrivals of"),
                      std::string::npos)
                << shown;
            EXPECT_NE(shown.find("up to order " + std::to_string(chosen) + " (chosen by the run)"), std::string::npos)
                << shown;
            EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
        } else {
            // The run's own order: every response and parameter file as the run wrote it.
            EXPECT_EQ(status, 0) << shown;
            EXPECT_TRUE(Results(dir.path()) == before) << "the rebuild differs from the run";
        }
    }

    // A run whose project set the order, rebuilt after the setting was taken out: the order the
    // project would now choose is not the one the files were clustered at.
    ScratchDir set("rayfiles-order-set");
    WriteFile(set.path() / "box.txt", WithSetting(box, "CLUSTER_ORDER = 2"));
    ASSERT_EQ(RunConsoleIn(set.path(), {"box.txt"}), 0);
    WriteFile(set.path() / "box.txt", box);
    const Files before = Results(set.path());
    std::string shown;
    EXPECT_EQ(RebuildIn(set.path(), shown), 1);
    EXPECT_NE(shown.find("The project no longer sets CLUSTER_ORDER, but the run clustered the early arrivals of"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("with CLUSTER_ORDER = 2"), std::string::npos) << shown;
    EXPECT_TRUE(Results(set.path()) == before) << "a file of the folder changed";
}

// An untouched run's ray files rebuild every response and parameter file byte for byte, with
// the cluster order chosen by the run or set, with two receivers and hit files, with and
// without the checks beside them; a run without stored late arrivals is refused and keeps its
// files.
TEST(ConsoleRayFileCheck, AnUntouchedRunIsRebuiltByteForByte)
{
    std::string two = BoxProject({.rays = 402, .lateRays = 1});
    two.replace(two.find("</RECEIVERS>"), 12, "2.20 2.40 0.70 0.3 0.0 Listener\n</RECEIVERS>");
    const struct {
        const char* name;
        std::string project;
        int status;
    } cases[] = {
        {"the order chosen by the run", two, 0},
        {"CLUSTER_ORDER = 0", WithSetting(two, "CLUSTER_ORDER = 0"), 0},
        {"CLUSTER_ORDER = 1", WithSetting(two, "CLUSTER_ORDER = 1"), 0},
        {"CLUSTER_ORDER = 3", WithSetting(two, "CLUSTER_ORDER = 3"), 0},
        {"hit files", WithSetting(two, "HIT_FILES = 1"), 0},
        {"no late arrivals stored", BoxProject({.rays = 402, .lateRays = 0}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("rayfiles-bytes");
        WriteFile(dir.path() / "box.txt", c.project);
        ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
        const Files run = Results(dir.path());
        ASSERT_EQ(run.count(kCheck), 1u);
        // Written again, not left in place.
        for (const auto& [name, bytes] : run)
            if (c.status == 0 && (name.rfind("PARAMS", 0) == 0 || name.rfind("S0", 0) == 0))
                fs::remove(dir.path() / name);
        std::string shown;
        EXPECT_EQ(RebuildIn(dir.path(), shown), c.status) << shown;
        EXPECT_TRUE(Results(dir.path()) == run) << "the folder differs from the run's";
        // Without the checks, as ray files of earlier builds: read by their layout, the same.
        Files withoutChecks = run;
        for (const auto& [name, bytes] : run)
            if (name.find("-CHECK.txt") != std::string::npos) {
                fs::remove(dir.path() / name);
                withoutChecks.erase(name);
            }
        EXPECT_EQ(RebuildIn(dir.path(), shown), c.status) << shown;
        EXPECT_TRUE(Results(dir.path()) == withoutChecks) << "the folder differs from the run's without checks";
    }
}

// The check goes with its ray file through every step that handles ray files by name: a new run
// replaces both, a run without the pair removes both, a failed run keeps both, and a project or
// an entry under the check's name is refused before the run as under the ray file's.
TEST(ConsoleRayFileCheck, GoesWithItsRayFileThroughEveryStep)
{
    std::string two = BoxProject({.rays = 402, .lateRays = 1});
    two.replace(two.find("</RECEIVERS>"), 12, "2.20 2.40 0.70 0.3 0.0 Listener\n</RECEIVERS>");
    const std::string one = BoxProject({.rays = 202, .lateRays = 1});
    const struct {
        const char* step;
        std::function<int(const fs::path&, const std::string& name)> act;  // on the pair S001-R002
        std::function<void(const fs::path&, const std::string& name, const Files& before)> expect;
    } steps[] = {
        {"a new run replaces it",
         [&](const fs::path& d, const std::string&) {
             std::string more = two;
             more.replace(more.find(" 402 "), 5, " 502 ");
             WriteFile(d / "box.txt", more);
             return RunConsoleIn(d, {"box.txt"});
         },
         [](const fs::path& d, const std::string& name, const Files& before) {
             EXPECT_TRUE(fs::exists(d / name) && ReadFile(d / name) != before.at(name));
             // The two replaced together: the new ray files rebuild.
             std::string shown;
             EXPECT_EQ(RebuildIn(d, shown), 0) << shown;
         }},
        {"a run without the pair removes it",
         [&](const fs::path& d, const std::string&) {
             WriteFile(d / "box.txt", one);
             return RunConsoleIn(d, {"box.txt"});
         },
         [](const fs::path& d, const std::string& name, const Files&) { EXPECT_FALSE(fs::exists(d / name)); }},
        {"a run that fails keeps it",
         [&](const fs::path& d, const std::string&) {
             SetFileFault([](FileStep s, const std::string& p) {
                 return s == FileStep::Write && p.find("S001-R002.txt") != std::string::npos ? ENOSPC : 0;
             });
             WriteFile(d / "box.txt", WithSetting(two, "STOP_DECAY = -50"));
             const int status = RunConsoleIn(d, {"box.txt"});
             SetFileFault({});
             return status;
         },
         [](const fs::path& d, const std::string& name, const Files& before) {
             EXPECT_TRUE(ReadFile(d / name) == before.at(name));
         }},
        {"a folder under its name refuses the run",
         [&](const fs::path& d, const std::string& name) {
             fs::remove(d / name);
             fs::create_directory(d / name);
             ErrorCapture cap;
             const int status = RunConsoleIn(d, {"box.txt"});
             std::string shown;
             for (const std::string& m : cap.messages) shown += m;
             EXPECT_NE(shown.find(name + " is a folder, not a regular file"), std::string::npos) << shown;
             return status;
         },
         [](const fs::path& d, const std::string& name, const Files&) { EXPECT_TRUE(fs::is_directory(d / name)); }},
        {"a project under its name is refused",
         [&](const fs::path& d, const std::string& name) {
             WriteFile(d / name, two);
             ErrorCapture cap;
             const int status = RunConsoleIn(d, {name});
             std::string shown;
             for (const std::string& m : cap.messages) shown += m;
             EXPECT_NE(shown.find("has the name of a result file that a run writes"), std::string::npos) << shown;
             return status;
         },
         [](const fs::path&, const std::string&, const Files&) {}},
    };
    // What a commit record may name, which recovery finishes or undoes: both, or neither.
    const RecoveryNames names = ResultNames("box.txt");
    for (const std::string& pattern : names.patterns)
        EXPECT_EQ(StagedFiles::Matches(pattern, "RAYS-S001-R002-CHECK.txt"),
                  StagedFiles::Matches(pattern, "RAYS-S001-R002.txt"))
            << pattern;
    const int statuses[] = {0, 0, 1, 1, 1};
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        for (const char* name : {"RAYS-S001-R002.txt", "RAYS-S001-R002-CHECK.txt"}) {
            SCOPED_TRACE(std::string(steps[k].step) + ", " + name);
            ScratchDir dir("rayfiles-steps");
            WriteFile(dir.path() / "box.txt", two);
            ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
            const Files before = Results(dir.path());
            ASSERT_EQ(before.count(name), 1u);
            EXPECT_EQ(steps[k].act(dir.path(), name), statuses[k]);
            steps[k].expect(dir.path(), name, before);
            // No temporary of the set is left beside them.
            for (const auto& e : fs::directory_iterator(dir.path()))
                EXPECT_EQ(e.path().filename().string().rfind(".sorvi-part-", 0), std::string::npos)
                    << e.path().filename();
        }
    }
}

namespace {

// A control character other than a line end: what a message never shows raw.
bool HoldsControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return (u < 0x20 && ch != '\n') || u == 0x7f;
    });
}

// The console run with `args` in `dir`: its status, what it showed as messages and what it
// printed.
int ConsoleIn(const fs::path& dir, const std::vector<std::string>& args, std::string& shown, std::string& printed)
{
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> all = args;
    all.insert(all.begin(), "Sorvi");
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ErrorCapture cap;
    testing::internal::CaptureStdout();
    const int status = RunConsole(static_cast<int>(all.size()), argv.data(), {});
    printed = testing::internal::GetCapturedStdout();
    fs::current_path(here);
    shown.clear();
    for (const std::string& m : cap.messages) shown += m;
    return status;
}

}  // namespace

// A setting the ray files cannot carry, changed in the project since the run, is refused naming
// the project's value and the run's, and the folder stays byte for byte; one the rebuild applies
// itself gives what a new run under it gives, and one that changes no figure gives the run's
// own files.
TEST_F(StoredRun, ASettingChangedSinceTheRunIsFollowedOrRefusedNamingBoth)
{
    const std::string box = ReadFile(run_->path() / "box.txt");
    struct Case {
        const char* name;
        std::string project;          // as rebuilt
        std::string now, ran;         // "" for a setting the rebuild follows
        std::string runProject = "";  // the run's, when not the suite's
        bool earlierCheck = false;    // the check as an earlier build wrote it: no settings kept
        const char* digestOf = "";    // a digest's line of the check: ran is the run's, now follows
        bool version2 = false;        // the check as the build before wrote it: the run's settings only
    };
    const std::string rays = Replaced(box, " 402 ", " 1002 ");
    const std::string cardioid = Replaced(box, "Speaker OMNI", "Speaker CARDIOID");
    const std::string cardioidReceiver = Replaced(box, "Listener OMNI", "Listener CARDIOID");
    const std::string two = Replaced(box, "</RECEIVERS>", "2.20 2.40 0.70 0.3 0.0 Listener\n</RECEIVERS>");
    const std::string ceiling = "4 0.00 0.00 2.50 0.00 3.00 2.50 4.00 3.00 2.50 4.00 0.00 2.50 Walls";
    const std::string plaster = "Plaster 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05";
    const Case cases[] = {
        {"late arrivals stored since", BoxProject({.rays = 402, .lateRays = 1}), "SAVE_LATE_RAYS = 1",
         "SAVE_LATE_RAYS = 0", BoxProject({.rays = 402, .lateRays = 0})},
        {"late arrivals stored since, the check an earlier build's", BoxProject({.rays = 402, .lateRays = 1}),
         "SAVE_LATE_RAYS = 1", "SAVE_LATE_RAYS = 0", BoxProject({.rays = 402, .lateRays = 0}), true},
        {"another sample rate", Replaced(box, "SAMPLE_RATE = 44100", "SAMPLE_RATE = 48000"), "SAMPLE_RATE = 48000",
         "SAMPLE_RATE = 44100"},
        {"a longer response", Replaced(box, "MAX_TIME = 0.30", "MAX_TIME = 0.60"),
         "the response length (MAX_TIME, lengthened for the farthest pair) = 26460 samples", "= 13230 samples"},
        {"a shorter response", Replaced(box, "MAX_TIME = 0.30", "MAX_TIME = 0.20"), "= 8820 samples",
         "= 13230 samples"},
        {"another temperature", Replaced(box, "TEMPERATURE = 20.0", "TEMPERATURE = 30.0"),
         "the speed of sound (from TEMPERATURE) = 349.4 m/s", "= 343.4 m/s"},
        {"another stop decay", Replaced(box, "STOP_DECAY = -60", "STOP_DECAY = -40"), "STOP_DECAY = -40",
         "STOP_DECAY = -60"},
        {"more rays", rays, "the source's rays = 1002", "the source's rays = 362"},
        {"the artificial tail", Replaced(box, "ARTIFICIAL_TAIL = 0", "ARTIFICIAL_TAIL = 1"), "ARTIFICIAL_TAIL = 1",
         "ARTIFICIAL_TAIL = 0"},
        {"a reflection limit", Replaced(box, "MAX_RAYTRAC_REF = -1", "MAX_RAYTRAC_REF = 3"), "MAX_RAYTRAC_REF = 3",
         "MAX_RAYTRAC_REF = -1"},
        {"diffuse processing", Replaced(box, "DIFFUSE_PROCESSING = 0", "DIFFUSE_PROCESSING = 1"),
         "DIFFUSE_PROCESSING = 1", "DIFFUSE_PROCESSING = 0"},
        {"another humidity (air absorption, applied by the rebuild)",
         Replaced(box, "HUMIDITY = 50.0", "HUMIDITY = 80.0"), "", ""},
        {"hit files (no figure changes)", WithSetting(box, "HIT_FILES = 1"), "", ""},
        // What the arrivals carry of the source, the receivers and the room.
        {"the source moved", Replaced(box, "1.00 1.50 1.20 402", "1.20 1.50 1.20 402"),
         "source 1's position = (1.2, 1.5, 1.2) m", "source 1's position = (1, 1.5, 1.2) m"},
        {"a quieter source", Replaced(box, " 94.0 Speaker", " 90.0 Speaker"), "source 1's power (SPL) = 90.00 dB",
         "source 1's power (SPL) = 94.00 dB"},
        {"a louder source", Replaced(box, " 94.0 Speaker", " 97.0 Speaker"), "= 97.00 dB", "= 94.00 dB"},
        {"the source layer's gains", Replaced(box, "Speaker OMNI 0 0", "Speaker OMNI 3 0"),
         "source 1's band gains (its layer's, dB from 62.5 Hz) = 3 0 0 0 0 0 0 0 0", "= 0 0 0 0 0 0 0 0 0"},
        {"the source's pattern", cardioid, "source 1's directivity (its source layer's pattern) = CARDIOID", "= OMNI"},
        {"a directional source aimed elsewhere", Replaced(cardioid, "402 0.0 0.0 94.0", "402 90.0 0.0 94.0"),
         "source 1's aiming (azimuth, elevation) = (90, 0) degrees", "= (0, 0) degrees", cardioid},
        {"the receiver moved", Replaced(box, "3.00 1.50 1.20 0.5", "3.00 1.60 1.20 0.5"),
         "receiver 1's position = (3, 1.6, 1.2) m", "= (3, 1.5, 1.2) m"},
        {"the receiver's radius", Replaced(box, "1.20 0.5 0.0 Listener", "1.20 0.4 0.0 Listener"),
         "receiver 1's radius = 0.4 m", "= 0.5 m"},
        {"another receiver moved (the source aims a ray at it)", Replaced(two, "2.20 2.40", "2.50 2.40"),
         "receiver 2's position = (2.5, 2.4, 0.7) m", "= (2.2, 2.4, 0.7) m", two},
        {"the ceiling raised", Replaced(box, ceiling, Replaced(ceiling, "2.50", "2.60")),
         "the room's planes (their vertices or layers) = ", "", "", false, "PLANES"},
        {"the walls given the floor's layer", BoxProject({.rays = 402, .lateRays = 1, .wallsLayer = "Floor"}),
         "the room's planes (their vertices or layers) = ", "", "", false, "PLANES"},
        {"a wall's absorption",
         Replaced(box, plaster, Replaced(plaster, "0.05 0.05 0.05 0.05 0.05 0.05", "0.05 0.05 0.05 0.05 0.10 0.05")),
         "the materials (absorption or scattering of the plane layers' materials) = ", "", "", false, "MATERIALS"},
        {"a wall's scattering", Replaced(box, plaster, plaster.substr(0, plaster.size() - 4) + "0.30"),
         "the materials (absorption or scattering of the plane layers' materials) = ", "", "", false, "MATERIALS"},
        // What the rebuild applies itself, or what no arrival depends on.
        {"an omnidirectional source aimed elsewhere", Replaced(box, "402 0.0 0.0 94.0", "402 30.0 10.0 94.0"), "", ""},
        {"the receiver's pattern", cardioidReceiver, "", ""},
        {"a directional receiver turned", Replaced(cardioidReceiver, "0.5 0.0 Listener", "0.5 40.0 Listener"), "", "",
         cardioidReceiver},
        {"nothing changed, the checks of the build before", box, "", "", "", false, "", true},
        {"a material no layer uses",
         Replaced(box, "</MATERIALS>", "Glass 0.3 0.2 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1\n</MATERIALS>"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("rayfiles-setting");
        if (c.runProject.empty()) {
            fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
        } else {
            WriteFile(dir.path() / "box.txt", c.runProject);
            ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);
        }
        if (c.earlierCheck) {
            RayFileCheck check;
            std::string why;
            ASSERT_TRUE(ParseRayFileCheck(ReadFile(dir.path() / kCheck), check, why)) << why;
            check.settings.clear();
            WriteFile(dir.path() / kCheck, FormatRayFileCheck(check));
            ASSERT_EQ(ReadFile(dir.path() / kCheck).rfind("SORVI-RAY-CHECK 1\n", 0), 0u);
        }
        if (c.version2) {
            RayFileCheck check;
            std::string why;
            ASSERT_TRUE(ParseRayFileCheck(ReadFile(dir.path() / kCheck), check, why)) << why;
            check.settings.resize(9);
            WriteFile(dir.path() / kCheck, FormatRayFileCheck(check));
            ASSERT_EQ(ReadFile(dir.path() / kCheck).rfind("SORVI-RAY-CHECK 2\n", 0), 0u);
        }
        WriteFile(dir.path() / "box.txt", c.project);
        const Files before = Results(dir.path());
        std::string shown;
        const int status = RebuildIn(dir.path(), shown);
        if (*c.digestOf) {
            // The run's digest as its check keeps it; the project's, sixteen digits, before it.
            const std::string check = ReadFile(dir.path() / kCheck), line = std::string("\n") + c.digestOf + " ";
            const std::size_t at = check.find(line), end = check.find('\n', at + 1);
            ASSERT_NE(at, std::string::npos);
            const std::string ran = "digest " + check.substr(end - 16, 16);
            EXPECT_EQ(status, 1);
            const std::size_t now = shown.find(c.now + "digest ");
            ASSERT_NE(now, std::string::npos) << shown;
            EXPECT_EQ(shown.substr(now + c.now.size() + 23, 25), ", but the run that wrote ") << shown;
            EXPECT_NE(shown.substr(now + c.now.size(), 23), ran) << "the same digest both ways: " << shown;
            EXPECT_NE(shown.find(ran + ": its ray files cannot carry the change"), std::string::npos) << shown;
            EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
            continue;
        }
        if (!c.now.empty()) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(shown.find("The project now gives "), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.now + ", but the run that wrote"), std::string::npos) << shown;
            EXPECT_NE(shown.find("traced with "), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.ran + ": its ray files cannot carry the change"), std::string::npos) << shown;
            EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
            EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
            continue;
        }
        ASSERT_EQ(status, 0) << shown;
        // What a new run of the changed project writes, but for the ray files and checks it
        // traces again.
        ScratchDir fresh("rayfiles-setting-run");
        WriteFile(fresh.path() / "box.txt", c.project);
        ASSERT_EQ(RunConsoleIn(fresh.path(), {"box.txt"}), 0);
        const Files rebuilt = Results(dir.path()), ran = Results(fresh.path());
        for (const auto& [name, bytes] : ran)
            if (name.rfind("PARAMS", 0) == 0 || name.rfind("S0", 0) == 0) {
                ASSERT_EQ(rebuilt.count(name), 1u) << name;
                EXPECT_TRUE(rebuilt.at(name) == bytes) << name << " differs from a new run's";
            }
    }
    // The planes and materials no longer read: refused saying so (the reader's message first).
    ScratchDir dir("rayfiles-setting-planes");
    fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
    WriteFile(dir.path() / "box.txt", Replaced(box, plaster, "Plaster 0.05 0.05"));
    const Files before = Results(dir.path());
    std::string shown;
    EXPECT_EQ(RebuildIn(dir.path(), shown), 1);
    EXPECT_NE(shown.find("MATERIALS section, line 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("box.txt cannot be read, so the rebuild cannot tell whether they are those the run traced in"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
}

// A pattern read from a file is kept by its contents too: the same name over other magnitudes
// is refused, naming the pattern; the same bytes written again are rebuilt.
TEST(StoredPatternFile, ChangedContentsAreRefusedAndTheSameBytesRebuilt)
{
    ScratchDir dir("rayfiles-pattern-file");
    const auto pattern = [](double scale) {
        dafftest::DaffTestWriter w = dafftest::magnitudeGrid();
        for (auto& record : w.records)
            for (auto& channel : record)
                for (double& v : channel.values) v = scale * (v + 1.0);
        const std::vector<std::uint8_t> bytes = w.bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(WriteFile(dir.path() / "speaker.daff", pattern(1.0)));
    WriteFile(dir.path() / "box.txt",
              Replaced(BoxProject({.rays = 402, .lateRays = 1}), "Speaker OMNI", "Speaker speaker.daff"));
    ASSERT_EQ(RunConsoleIn(dir.path(), {"box.txt"}), 0);

    std::string shown;
    ASSERT_TRUE(WriteFile(dir.path() / "speaker.daff", pattern(1.0)));
    EXPECT_EQ(RebuildIn(dir.path(), shown), 0) << shown;

    ASSERT_TRUE(WriteFile(dir.path() / "speaker.daff", pattern(2.0)));
    const Files before = Results(dir.path());
    EXPECT_EQ(RebuildIn(dir.path(), shown), 1);
    EXPECT_NE(shown.find("source 1's directivity (its source layer's pattern) = speaker.daff contents-"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
    EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
}

// Stored files of another user (uid 4242, given by chown) are refused by both modes, naming the
// file and its owner, and nothing changes: the ray files, early ray files and checks that
// -rayfiles reads, a check planted in a set that had none, and the responses and parameter files
// that -auralize reads.
TEST_F(StoredRun, AnotherUsersStoredFilesAreRefusedNamingTheOwner)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const struct {
        const char* mode;
        const char* file;
        bool planted;  // the run's check removed and written again by the other user
    } cases[] = {
        {"-rayfiles", kRays, false},           {"-rayfiles", "RAYS-S001-R001-EARLY.txt", false},
        {"-rayfiles", kCheck, false},          {"-rayfiles", kCheck, true},
        {"-auralize", "S001-R001.txt", false}, {"-auralize", "PARAMS-S001-R001.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.file + (c.planted ? ", planted" : ""));
        ScratchDir dir("rayfiles-owner");
        fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
        const fs::path file = dir.path() / c.file;
        if (c.planted) {
            const std::string check = ReadFile(file);
            fs::remove(file);
            WriteFile(file, check);
        }
        ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
        const Files before = Results(dir.path());
        std::string shown, printed;
        EXPECT_EQ(ConsoleIn(dir.path(), {c.mode, "box.txt"}, shown, printed), 1);
        EXPECT_NE(shown.find(file.string() + " belongs to the user of uid 4242"), std::string::npos) << shown;
        EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
        EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
    }
    // The same files of this user: both modes end well.
    for (const char* mode : {"-rayfiles", "-auralize"}) {
        ScratchDir dir("rayfiles-owner-own");
        fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
        std::string shown, printed;
        EXPECT_EQ(ConsoleIn(dir.path(), {mode, "box.txt"}, shown, printed), 0) << mode << shown;
    }
}

// A set is judged whole: a pair without its check where another pair kept one is refused naming
// the missing check (whatever its ray file holds), and a set without any check (an earlier
// build's) is rebuilt as the run's with one warning naming every file read unverified.
TEST(ConsoleRayFileCheck, ASetIsJudgedAsAWhole)
{
    std::string two = BoxProject({.rays = 402, .lateRays = 1});
    two.replace(two.find("</RECEIVERS>"), 12, "2.20 2.40 0.70 0.3 0.0 Listener\n</RECEIVERS>");
    ScratchDir run("rayfiles-whole");
    WriteFile(run.path() / "box.txt", two);
    ASSERT_EQ(RunConsoleIn(run.path(), {"box.txt"}), 0);
    const char* const second = "RAYS-S001-R002.txt";
    const char* const secondCheck = "RAYS-S001-R002-CHECK.txt";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> arrange;
    } refused[] = {
        {"one pair's check removed", [&](const fs::path& d) { fs::remove(d / secondCheck); }},
        {"one pair's check removed and its ray file shuffled",
         [&](const fs::path& d) {
             fs::remove(d / secondCheck);
             std::vector<std::string> lines = Lines(ReadFile(d / second));
             std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
             WriteFile(d / second, Joined(lines));
         }},
        {"one pair's check removed and its ray file doubled",
         [&](const fs::path& d) {
             fs::remove(d / secondCheck);
             WriteFile(d / second, ReadFile(d / second) + ReadFile(d / second));
         }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("rayfiles-whole-case");
        fs::copy(run.path(), dir.path(), fs::copy_options::recursive);
        c.arrange(dir.path());
        const Files before = Results(dir.path());
        std::string shown;
        EXPECT_EQ(RebuildIn(dir.path(), shown), 1);
        EXPECT_NE(shown.find("Ray file check " + (dir.path() / secondCheck).string() + " is missing"),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find("No results were changed."), std::string::npos) << shown;
        EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
    }
    // No check at all: the run's files again, and one warning that names both ray files.
    ScratchDir dir("rayfiles-whole-none");
    fs::copy(run.path(), dir.path(), fs::copy_options::recursive);
    fs::remove(dir.path() / kCheck);
    fs::remove(dir.path() / secondCheck);
    const Files before = Results(dir.path());
    std::string shown, printed;
    EXPECT_EQ(ConsoleIn(dir.path(), {"-rayfiles", "box.txt"}, shown, printed), 0) << shown;
    EXPECT_TRUE(Results(dir.path()) == before) << "the rebuild differs from the run";
    // One warning of the files read unverified (the run's own warnings, such as a cut decay, aside).
    std::size_t warnings = 0;
    for (std::size_t at = printed.find("read unverified"); at != std::string::npos;
         at = printed.find("read unverified", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << printed;
    const std::size_t warning = printed.rfind("Warning:", printed.find("read unverified"));
    ASSERT_NE(warning, std::string::npos) << printed;
    const std::string line = printed.substr(warning, printed.find('\n', warning) - warning);
    EXPECT_NE(line.find(kRays), std::string::npos) << line;
    EXPECT_NE(line.find(second), std::string::npos) << line;
    EXPECT_NE(line.find("read unverified"), std::string::npos) << line;
}

// Line ends changed to CRLF are named as such, in a ray file and in its check, and no message
// shows a control character read from a file.
TEST_F(StoredRun, ChangedLineEndsAreNamedAndNoControlCharacterIsShown)
{
    auto crlf = [](const std::string& text) {
        std::string out;
        for (const char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        return out;
    };
    const struct {
        const char* name;
        const char* file;
        std::function<std::string(const std::string&)> change;
        std::vector<std::string> message;
    } cases[] = {
        {"a ray file with CRLF line ends",
         kRays,
         crlf,
         {std::string(kRays) + " does not hold what the run wrote", "its line ends were changed to CRLF"}},
        {"a check with CRLF line ends", kCheck, crlf, {kCheck, "its line ends were changed to CRLF"}},
        {"a check of another version with escape sequences",
         kCheck,
         [](const std::string& t) { return "SORVI-RAY-CHECK \x1b[2J\x1b[H\r9" + t.substr(t.find('\n')); },
         {kCheck, "it is of another version", "\\x1b[2J\\x1b[H\\r9"}},
        {"a check naming a file with a control character",
         kCheck,
         [](const std::string& t) { return Replaced(t, "RAYS-S001-R001.txt\n", "RAYS-S001-R001.txt\x7f\n"); },
         {kCheck, "it is damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("rayfiles-lineends");
        fs::copy(run_->path(), dir.path(), fs::copy_options::recursive);
        WriteFile(dir.path() / c.file, c.change(ReadFile(dir.path() / c.file)));
        const Files before = Results(dir.path());
        std::string shown;
        EXPECT_EQ(RebuildIn(dir.path(), shown), 1);
        for (const std::string& part : c.message) EXPECT_NE(shown.find(part), std::string::npos) << shown;
        EXPECT_FALSE(HoldsControl(shown)) << shown;
        EXPECT_TRUE(Results(dir.path()) == before) << "a file of the folder changed";
    }
}
