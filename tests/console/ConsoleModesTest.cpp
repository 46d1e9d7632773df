// The console's modes in this process, with faults injected through the file and thread seams:
// a run, a rebuild from ray files, an auralization or a conversion that cannot finish ends with
// its message and status 1, and the folder keeps every earlier file byte for byte and no
// temporary.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleTestProject.h"
#include "console/ConsoleModes.h"
#include "dsp/WavFile.h"
#include "files/FileLayer.h"
#include "files/RunLock.h"
#include "geometry/ThreadStart.h"
#include "simulation/PairFileNames.h"
#include "support/ChildProcess.h"
#include "support/ErrorCapture.h"

namespace fs = std::filesystem;
using namespace console_test;

namespace {

using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& dir)
{
    return FolderFiles(dir);
}

int Console(const fs::path& dir, std::vector<std::string> args)
{
    return RunConsoleIn(dir, std::move(args));
}

// Seams restored at the end of a case.
struct Faults {
    ~Faults()
    {
        SetFileFault({});
        SetThreadStartFault({});
    }
    // errno `err` at `step` on the files whose name, without the set's tag, contains `part`.
    void File(FileStep step, std::string part, int err)
    {
        SetFileFault([=](FileStep s, const std::string& path) {
            return s == step && Untagged(path).find(part) != std::string::npos ? err : 0;
        });
    }
    // A temporary's path without its set's tag: ".sorvi-part-S001-R001.txt".
    static std::string Untagged(const std::string& path)
    {
        static const std::regex tag("\\.sorvi-part-[0-9]+\\.[0-9a-f]{8}-");
        return std::regex_replace(path, tag, ".sorvi-part-");
    }
    std::unique_ptr<RunLock> lock;  // another run's
};

void PutWav(const fs::path& path, int channels, float value)
{
    std::vector<float> samples(441 * static_cast<std::size_t>(channels), value);
    samples[0] = value == 0.0f ? 1.0f : value;
    ASSERT_TRUE(writeWAVData<float>(path.c_str(), samples.data(), 441, 44100, channels));
}

// A folder with a whole run of the box (auralized, late arrivals stored) and its files.
class ConsoleFaults : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        good_ = new ScratchDir("modes-good");
        WriteFile(good_->path() / "box.txt", BoxProject({.auralization = 1, .lateRays = 1}));
        ASSERT_EQ(Console(good_->path(), {"box.txt"}), 0);
        ASSERT_TRUE(fs::exists(good_->path() / "SALL-R001.wav"));
    }
    static void TearDownTestSuite()
    {
        delete good_;
        good_ = nullptr;
    }
    static ScratchDir* good_;
};
ScratchDir* ConsoleFaults::good_ = nullptr;

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const fs::path&, Faults&)> arrange;
    std::string message;  // part of the message shown
    int status = 1;
};

TEST_F(ConsoleFaults, ARunThatCannotFinishLeavesTheFolderAsItWas)
{
    const std::string box = ReadFile(good_->path() / "box.txt");
    auto project = [](std::string text) {
        return [text](const fs::path& d, Faults&) { WriteFile(d / "box.txt", text); };
    };
    // Field k (from 0) of the first record of the pair's ray file set to `value`.
    auto rayField = [](int k, std::string value) {
        return [k, value](const fs::path& d, Faults&) {
            std::string t = ReadFile(d / "RAYS-S001-R001.txt");
            std::size_t at = 0;
            for (int i = 0; i < k; ++i) at = t.find(' ', at) + 1;
            t.replace(at, t.find_first_of(" \n", at) - at, value);
            WriteFile(d / "RAYS-S001-R001.txt", t);
        };
    };
    auto withSound = [&](const char* file) {
        std::string text = box;
        text.replace(text.find("Speaker NONE"), 12, std::string("Speaker ") + file);
        return text;
    };
    // The first record of the pair's ray file (a late one) given fifty rays' energy in its first
    // band; with clusterOrder, the project sets the order the run chose (1).
    auto fiftyRays = [&](bool clusterOrder) {
        return [&, clusterOrder](const fs::path& d, Faults& f) {
            if (clusterOrder) {
                std::string text = box;
                text.replace(text.find("</SIMULATION>"), 13, "CLUSTER_ORDER = 1\n</SIMULATION>");
                WriteFile(d / "box.txt", text);
            }
            // One ray's energy: the direct sound's record (order 0) sums the direct rays, which
            // the parameter file counts.
            const std::string params = ReadFile(d / "PARAMS-S001-R001.txt");
            const double rays = std::stod(params.substr(params.find("Rays = ") + 7));
            const std::string t = ReadFile(d / "RAYS-S001-R001.txt");
            std::size_t at = 0;
            std::vector<std::string> direct;
            while (at < t.size() && (direct.size() < 5 || direct[4] != "0")) {
                const std::size_t end = t.find('\n', at);
                std::istringstream line(t.substr(at, end - at));
                direct.assign(std::istream_iterator<std::string>(line), {});
                at = end + 1;
            }
            ASSERT_EQ(direct.size(), 17u);
            rayField(7, std::to_string(50.0 * std::stod(direct[7]) / rays))(d, f);
        };
    };
    const std::vector<FaultCase> cases = {
        {"disk full on a parameter file",
         {"box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Write, "PARAMS-S001-R001.txt", ENOSPC); },
         "PARAMS-S001-R001.txt: No space left on device"},
        {"disk full on a ray file while tracing",
         {"box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Write, "RAYS-S001-R001-EARLY.txt", ENOSPC); },
         "RAYS-S001-R001-EARLY.txt: No space left on device"},
        {"disk full when the response is closed",
         {"box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Flush, "S001-R001.txt", ENOSPC); },
         "S001-R001.txt: No space left on device"},
        {"a result that cannot be put in place",
         {"box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Rename, ".sorvi-part-SALL-R001.wav", EIO); },
         "SALL-R001.wav: cannot put it in place"},
        {"disk full during -auralize",
         {"-auralize", "box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Write, "SALL-R001.wav", ENOSPC); },
         "SALL-R001.wav: No space left on device"},
        {"-auralize in a folder that cannot be written",
         {"-auralize", "box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Open, ".sorvi-part-", EACCES); },
         "Permission denied"},
        {"disk full during -rayfiles",
         {"-rayfiles", "box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Close, "PARAMS-S001-R001.txt", ENOSPC); },
         "No space left on device"},
        {"the run's thread cannot start",
         {"box.txt"},
         [](const fs::path&, Faults&) { SetThreadStartFault([] { return true; }); },
         "could not be started"},
        {"out of memory during the run",
         {"box.txt"},
         [](const fs::path&, Faults&) {
             // Once: an allocation that fails while a pair's response is written on a worker.
             SetFileFault([thrown = false](FileStep s, const std::string& p) mutable -> int {
                 if (!thrown && s == FileStep::Write &&
                     Faults::Untagged(p).find(".sorvi-part-S001-R001.txt") != std::string::npos) {
                     thrown = true;
                     throw std::bad_alloc();
                 }
                 return 0;
             });
         },
         "Not enough memory"},
        {"a 6-channel dry sound file",
         {"box.txt"},
         [&](const fs::path& d, Faults&) {
             PutWav(d / "six.wav", 6, 0.5f);
             WriteFile(d / "box.txt", withSound("six.wav"));
         },
         "has 6 channels"},
        {"a dry sound file that is no WAV",
         {"-auralize", "box.txt"},
         [&](const fs::path& d, Faults&) {
             WriteFile(d / "dry.wav", "not a sound\n");
             WriteFile(d / "box.txt", withSound("dry.wav"));
         },
         "is no WAV file the reader takes"},
        {"a dry WAV of NaN samples",
         {"-auralize", "box.txt"},
         [&](const fs::path& d, Faults&) {
             PutWav(d / "nan.wav", 1, std::numeric_limits<float>::quiet_NaN());
             WriteFile(d / "box.txt", withSound("nan.wav"));
         },
         "not a finite number"},
        {"a link under the name of an earlier result",
         {"box.txt"},
         [](const fs::path& d, Faults&) { fs::create_symlink("elsewhere", d / "PARAMS-best.txt"); },
         "PARAMS-best.txt is a symbolic link, not a regular file, under the name of an earlier result"},
        {"a commit record no run wrote, naming the project and the notes",
         {"box.txt"},
         [](const fs::path& d, Faults&) {
             WriteFile(d / "notes.txt", "the user's notes\n");
             static constexpr char record[] = "SORVI-COMMIT 1\nD\0notes.txt\0D\0box.txt\0END\0";
             WriteFile(d / ".sorvi-commit-99999.deadbeef", std::string(record, sizeof record - 1));
         },
         "names \"notes.txt\", which is no result file a run puts in place there"},
        {"another run going in the folder",
         {"box.txt"},
         [](const fs::path& d, Faults& f) { f.lock = std::make_unique<RunLock>(d.string()); },
         "Another run is going in folder"},
        {"a plane that cannot be triangulated",
         {"box.txt"},
         project(Cut(box, "</PLANES>") +
                 "4 0.00 0.00 1.00 4.00 3.00 1.00 4.00 0.00 1.00 0.00 3.00 1.00 Walls\n</PLANES>\n"),
         "cannot be triangulated"},
        {"a ray record of order 2000000000",
         {"-rayfiles", "box.txt"},
         [](const fs::path& d, Faults&) {
             std::string t = ReadFile(d / "RAYS-S001-R001.txt");
             std::size_t at = t.find(' ');
             for (int i = 0; i < 3; ++i) at = t.find(' ', at + 1);
             t.replace(at + 1, t.find(' ', at + 1) - at - 1, "2000000000");
             WriteFile(d / "RAYS-S001-R001.txt", t);
         },
         "RAYS-S001-R001.txt, line 1: its reflection order is out of range"},
        {"a ray record of a negative ray number",
         {"-rayfiles", "box.txt"},
         [](const fs::path& d, Faults&) {
             std::string t = ReadFile(d / "RAYS-S001-R001.txt");
             const std::size_t end = t.find('\n');
             t.replace(t.rfind(' ', end) + 1, end - t.rfind(' ', end) - 1, "-7");
             WriteFile(d / "RAYS-S001-R001.txt", t);
         },
         "line 1: its ray number is negative"},
        {"a drawing whose only room entity is a broken polyface mesh",
         {"-dxf2txt", "mesh.dxf", "box.txt"},
         [](const fs::path& d, Faults&) {
             WriteFile(d / "mesh.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n100\nAcDbEntity\n8\nM\n100\n"
                                       "AcDbPolyFaceMesh\n66\n1\n70\n64\n71\n2000000000\n72\n1\n0\nVERTEX\n100\n"
                                       "AcDbEntity\n8\nM\n100\nAcDbFaceRecord\n70\n128\n71\n1\n72\n2\n73\n3\n"
                                       "0\nSEQEND\n0\nPOINT\n100\nAcDbEntity\n8\nsources\n100\nAcDbPoint\n10\n1\n"
                                       "20\n1\n30\n1\n0\nENDSEC\n0\nEOF\n");
         },
         "yields no plane"},
        // Every field of a ray record within what a run of the project writes.
        {"a ray record's distance factor of 1e30",
         {"-rayfiles", "box.txt"},
         rayField(1, "1e30"),
         "line 1: its distance factor is above 1"},
        {"a ray record's azimuth of 1e30",
         {"-rayfiles", "box.txt"},
         rayField(2, "1e30"),
         "line 1: its azimuth lies outside 0 ... 360 degrees"},
        {"a ray record's launch azimuth of 1e30",
         {"-rayfiles", "box.txt"},
         rayField(5, "1e30"),
         "line 1: its launch azimuth lies beyond +-180 degrees"},
        {"a ray record's band energy of 1e30",
         {"-rayfiles", "box.txt"},
         rayField(7, "1e30"),
         "line 1: it holds more energy than the source emits"},
        {"a ray record's last band energy of 1e30",
         {"-rayfiles", "box.txt"},
         rayField(15, "1e30"),
         "line 1: it holds more energy than the source emits"},
        {"a ray record's ray number of 2000000000",
         {"-rayfiles", "box.txt"},
         rayField(16, "2000000000"),
         "line 1: its ray number is not one of the source's rays"},
        {"a ray record's launch azimuth that is not a number",
         {"-rayfiles", "box.txt"},
         rayField(5, "nan"),
         "line 1, is not an arrival record of finite numbers"},
        {"a ray record's launch elevation that is not a number",
         {"-rayfiles", "box.txt"},
         rayField(6, "-nan"),
         "line 1, is not an arrival record of finite numbers"},
        // Within what the source emits, but a late arrival is one ray: late by the order the run
        // chose, or above the cluster order the project sets.
        {"a late ray record of fifty rays' energy",
         {"-rayfiles", "box.txt"},
         fiftyRays(false),
         "line 1: it holds more energy than one ray carries"},
        {"a late ray record of fifty rays' energy, the cluster order set",
         {"-rayfiles", "box.txt"},
         fiftyRays(true),
         "line 1: it holds more energy than one ray carries"},
        {"a ray record before the direct sound",
         {"-rayfiles", "box.txt"},
         rayField(0, "3"),
         "line 1: its sample lies before the direct sound could arrive"},
        {"a file with no project section", {"box.txt"}, project("just some words\n"), "holds no project section"},
        {"a folder under a result's name",
         {"box.txt"},
         [](const fs::path& d, Faults&) {
             fs::remove(d / "S001-R001.txt");
             fs::create_directory(d / "S001-R001.txt");
         },
         "S001-R001.txt is a folder, not a regular file"},
        {"a FIFO under the run lock's name",
         {"box.txt"},
         [](const fs::path& d, Faults&) { ASSERT_EQ(::mkfifo((d / ".sorvi-run.lock").c_str(), 0644), 0); },
         ".sorvi-run.lock of folder . is a FIFO, not a regular file"},
        {"a converted project of a long name onto a full disk",
         {"-dxf2txt", "room.dxf", std::string(247, 'p') + ".txt"},
         [](const fs::path& d, Faults& f) {
             fs::copy_file(fs::path(SORVI_SOURCE_DIR) / "tests/room/dxf/room.dxf", d / "room.dxf");
             f.File(FileStep::Write, "", ENOSPC);
         },
         "Cannot write " + std::string(247, 'p') + ".txt: No space left on device\nNothing was written."},
        // The disk fills as the record that puts the set in place is written: the message names
        // the result files, never the record.
        {"a converted project onto a disk full at its commit",
         {"-dxf2txt", "room.dxf", "tiny.txt"},
         [](const fs::path& d, Faults& f) {
             fs::copy_file(fs::path(SORVI_SOURCE_DIR) / "tests/room/dxf/room.dxf", d / "room.dxf");
             f.File(FileStep::Write, ".sorvi-commit-", ENOSPC);
         },
         "Cannot write tiny.txt: No space left on device\nNothing was written."},
        {"a run onto a disk full at its commit",
         {"box.txt"},
         [](const fs::path&, Faults& f) { f.File(FileStep::Write, ".sorvi-commit-", ENOSPC); },
         "Cannot put the 9 new result files in place in folder "},
        {"random bytes as a drawing",
         {"-dxf2txt", "noise.dxf", "box.txt"},
         [](const fs::path& d, Faults&) {
             WriteFile(d / "noise.dxf", std::string("\x13\x9a 0\nzz\x01\xff\n999\n", 14));
         },
         "holds no entity that can be converted"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("modes-fault");
        fs::copy(good_->path(), dir.path(), fs::copy_options::recursive);
        Faults faults;
        c.arrange(dir.path(), faults);
        const Snapshot before = Take(dir.path());
        ErrorCapture cap;
        const int status = Console(dir.path(), c.args);
        SetFileFault({});
        SetThreadStartFault({});
        EXPECT_EQ(status, c.status);
        std::string shown;
        for (const std::string& m : cap.messages) shown += m;
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        Snapshot after = Take(dir.path());
        after.erase("SIM-INFO.txt");  // the report of the project just read, in the working directory
        Snapshot earlier = before;
        earlier.erase("SIM-INFO.txt");
        EXPECT_EQ(after.size(), earlier.size());
        for (const auto& [name, bytes] : earlier) {
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name << " is gone";
            EXPECT_TRUE(it->second == bytes) << name << " changed";
        }
    }
}

// A stop by a signal in the middle of the run keeps no file of it and no temporary.
TEST_F(ConsoleFaults, ASignalStopsTheRunAndLeavesTheFolderAsItWas)
{
    ScratchDir dir("modes-signal");
    fs::copy(good_->path(), dir.path(), fs::copy_options::recursive);
    const Snapshot before = Take(dir.path());
    Faults faults;
    // Asked from the run's threads: the pair files' writers and the ray files' sync.
    std::atomic<bool> raised{false};
    SetFileFault([&](FileStep s, const std::string& p) {
        if (s == FileStep::Write && p.find("RAYS") != std::string::npos && !raised.exchange(true)) std::raise(SIGTERM);
        return 0;
    });
    EXPECT_EQ(Console(dir.path(), {"box.txt"}), 128 + SIGTERM);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_TRUE(raised);
    Snapshot after = Take(dir.path());
    after["SIM-INFO.txt"] = before.at("SIM-INFO.txt");
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name;
    EXPECT_EQ(after.size(), before.size());
}

// The files a run writes are the ones its result set lists and puts in place: after a run with
// hit files, stored late arrivals and auralization, and after a rebuild from its ray files and a
// new auralization, the folder holds the project, the reports and each pair's files under the
// pairs' names, nothing else (no temporary left unlisted).
TEST(ConsoleRunFiles, AreTheNamesTheResultSetCommits)
{
    ScratchDir dir("modes-names");
    std::string box = BoxProject({.auralization = 1, .lateRays = 1});
    box.replace(box.find("</SIMULATION>"), 13, "HIT_FILES = 1\n</SIMULATION>");
    box.replace(box.find("</RECEIVERS>"), 12, "1.50 0.80 1.60 0.5 0.0 Listener\n</RECEIVERS>");
    WriteFile(dir.path() / "box.txt", box);
    ASSERT_EQ(Console(dir.path(), {"box.txt"}), 0);
    std::set<std::string> expected = {"box.txt", "SIM-INFO.txt", "LostRays.txt"};
    for (unsigned R = 0; R < 2; ++R) {
        expected.insert(MixFileName(R));
        for (const PairFileKind kind : kPairFileKinds) expected.insert(PairFileName(kind, 0, R));
    }
    // The rebuild and the new auralization read and write the same names.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"box.txt"}, {"-rayfiles", "box.txt"}, {"-auralize", "box.txt"}}) {
        SCOPED_TRACE(args.front());
        if (args.size() > 1) {
            ASSERT_EQ(Console(dir.path(), args), 0);
        }
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path())) found.insert(e.path().filename().string());
        EXPECT_EQ(found, expected);
    }
}

// Responses rebuilt from the stored ray files are the run's, and so is every figure of their
// parameter files: the direct sound's distance, ray count and level included (the rebuild
// printed "Rays = 0" and "-999.00 (no direct sound)"). Shaped gains, two receivers of other
// radii and one that no ray reaches directly (behind a panel hanging in the room).
TEST(ConsoleRebuild, RayFilesGiveTheRunsFilesByteForByte)
{
    ScratchDir dir("modes-rebuild");
    std::string box = BoxProject({.lateRays = 1});
    box.replace(box.find("Speaker OMNI 0 0 0 0 0 0 0 0 0"), 30, "Speaker OMNI -3 -1.5 0 0 0 0 -1 -2 -4");
    box.replace(box.find("</RECEIVERS>"), 12,
                "2.20 2.40 0.70 0.3 0.0 Listener\n3.50 0.50 2.00 0.2 0.0 Listener\n</RECEIVERS>");
    box.replace(box.find("</PLANES>"), 9,
                "4 3.20 0.05 1.40 3.20 1.20 1.40 3.20 1.20 2.45 3.20 0.05 2.45 Walls\n</PLANES>");
    WriteFile(dir.path() / "box.txt", box);
    ASSERT_EQ(Console(dir.path(), {"box.txt"}), 0);
    Snapshot run = Take(dir.path());
    run.erase("SIM-INFO.txt");
    const std::string params = run.at("PARAMS-S001-R001.txt");
    EXPECT_EQ(params.find("Rays = 0,"), std::string::npos) << params;
    EXPECT_NE(run.at("PARAMS-S001-R003.txt").find("(no direct sound)"), std::string::npos);
    for (const auto& [name, bytes] : run)
        if (name.rfind("PARAMS", 0) == 0 || name.rfind("S0", 0) == 0) fs::remove(dir.path() / name);

    ASSERT_EQ(Console(dir.path(), {"-rayfiles", "box.txt"}), 0);
    Snapshot rebuilt = Take(dir.path());
    rebuilt.erase("SIM-INFO.txt");
    EXPECT_EQ(rebuilt.size(), run.size());
    for (const auto& [name, bytes] : run) {
        const auto it = rebuilt.find(name);
        ASSERT_NE(it, rebuilt.end()) << name << " was not written again";
        EXPECT_TRUE(it->second == bytes) << name << " differs:\n" << (name.rfind("PARAMS", 0) == 0 ? it->second : "");
    }
}

// The sound results of the rows that run: a receiver behind a partition and one at the source get
// a warning and a parameter file of finite numbers with the true distance; the silent one's
// figures read as none (-999.00, as its direct level), not as 0.00 dB. One with the source
// inside its sphere is warned of what its direct sound is, which its parameter file gives.
TEST(ConsoleNoDirectSound, WarnedAndWrittenInFiniteNumbers)
{
    struct Case {
        const char* name;
        const char* receiver;
        const char* warning;
        const char* distance;
        bool silent;
        bool direct = false;
    };
    const Case cases[] = {
        {"behind a partition", "3.00 1.50 1.20", "No Direct Sound!", "Distance = 2.00 m", true},
        {"at the source", "1.00 1.50 1.20", "lies at source 1 (0.00 m apart): it gets no direct sound from it",
         "Distance = 0.00 m", false},
        {"1 cm from the source", "1.01 1.50 1.20",
         "lies at source 1 (0.01 m apart, within its radius of 0.50 m): its sphere holds the source", "Distance = 0.0",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("modes-direct");
        std::string box = BoxProject();
        box.replace(box.find("3.00 1.50 1.20 0.5"), 14, c.receiver);
        // A wall from wall to wall and floor to ceiling between the source and the receiver.
        if (c.silent)
            box.replace(box.find("</PLANES>"), 9,
                        "4 2.00 0.00 0.00 2.00 3.00 0.00 2.00 3.00 2.50 2.00 0.00 2.50 Walls\n</PLANES>");
        WriteFile(dir.path() / "box.txt", box);
        const fs::path here = fs::current_path();
        fs::current_path(dir.path());
        std::vector<std::string> args = {"Sorvi", "box.txt"};
        std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
        testing::internal::CaptureStdout();
        const int status = RunConsole(2, argv.data(), {});
        const std::string out = testing::internal::GetCapturedStdout();
        fs::current_path(here);
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find(c.warning), std::string::npos) << out.substr(0, 3000);
        if (c.direct) {
            EXPECT_EQ(out.find("gets no direct sound"), std::string::npos) << out.substr(0, 3000);
        }
        const std::string params = ReadFile(dir.path() / "PARAMS-S001-R001.txt");
        if (c.direct) {
            EXPECT_NE(params.find(c.distance), std::string::npos) << params;
            EXPECT_EQ(params.find("Rays = 0,"), std::string::npos) << params;
            EXPECT_EQ(params.find("no direct sound"), std::string::npos) << params;
        } else {
            EXPECT_NE(params.find(std::string(c.distance) + ", Rays = 0,  SPL(dir): -999.00 (no direct sound)"),
                      std::string::npos)
                << params;
        }
        EXPECT_EQ(params.find("inf"), std::string::npos) << params;
        // The value rows: all -999.00 for the silent pair, levels for the others.
        std::istringstream rows(params);
        std::string row;
        std::getline(rows, row);
        for (int i = 0; i < 9 && std::getline(rows, row); ++i) {
            const std::string values = row.substr(row.find('\t'));
            if (c.silent) {
                std::string none;
                for (int b = 0; b < 10; ++b) none += row.rfind("CT", 0) == 0 ? "\t-999.0" : "\t-999.00";
                EXPECT_EQ(values, none) << row;
            }
            if (!c.silent && row.rfind("SPL", 0) == 0) {
                EXPECT_EQ(values.find("nan"), std::string::npos) << row;
            }
        }
        EXPECT_EQ(ReadFile(dir.path() / "S001-R001.txt").find("nan"), std::string::npos);
    }
}

// A project whose folder is reached through a link, its last component included: a run, a
// rebuild from the ray files, an auralization and a conversion all complete and put their files
// in the linked folder.
TEST(ConsoleLinkedFolder, EveryModeCompletesThroughTheLink)
{
    ScratchDir dir("modes-link");
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink("real", dir.path() / "lnk");
    WriteFile(dir.path() / "real/box.txt", BoxProject({.auralization = 1, .lateRays = 1}));
    fs::copy_file(fs::path(SORVI_SOURCE_DIR) / "tests/room/dxf/room.dxf", dir.path() / "room.dxf");
    const std::vector<std::vector<std::string>> commands = {{"lnk/box.txt"},
                                                            {"-rayfiles", "lnk/box.txt"},
                                                            {"-auralize", "lnk/box.txt"},
                                                            {"-dxf2txt", "room.dxf", "lnk/room.txt"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        ErrorCapture cap;
        EXPECT_EQ(Console(dir.path(), args), 0) << cap.Joined();
    }
    const Snapshot files = Take(dir.path() / "real");
    for (const char* name : {"S001-R001.txt", "PARAMS-S001-R001.txt", "SALL-R001.wav", "room.txt"})
        EXPECT_EQ(files.count(name), 1u) << name;
    for (const auto& [name, bytes] : files)
        EXPECT_FALSE(name.starts_with(".sorvi-") && name != RunLock::kFileName) << name;
}

// In a folder users share (sticky, group-writable), a record that another user (uid 4242, given
// by chown) left there is refused with its owner named, and no result is removed.
TEST(ConsoleSharedFolder, AnotherUsersRecordIsRefusedAndRemovesNothing)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ScratchDir dir("modes-shared");
    fs::permissions(dir.path(), static_cast<fs::perms>(03777));
    WriteFile(dir.path() / "box.txt", BoxProject({}));
    ASSERT_EQ(Console(dir.path(), {"box.txt"}), 0);
    const fs::path record = dir.path() / ".sorvi-commit-99999.deadbeef";
    WriteFile(record, std::string("SORVI-COMMIT 1\n") + "D" + '\0' + "S001-R001.txt" + '\0' + "D" + '\0' +
                          "PARAMS-S001-R001.txt" + '\0' + "END" + '\0');
    ASSERT_EQ(::chown(record.c_str(), 4242, 4242), 0);
    const Snapshot before = Take(dir.path());
    ErrorCapture cap;
    EXPECT_EQ(Console(dir.path(), {"box.txt"}), 1);
    EXPECT_NE(cap.Joined().find("belongs to the user of uid 4242"), std::string::npos) << cap.Joined();
    EXPECT_NE(cap.Joined().find("Its owner or an administrator must remove it"), std::string::npos) << cap.Joined();
    EXPECT_EQ(Take(dir.path()), before);
}

// Another user's results under names of an earlier run (a receiver the project no longer has)
// stay beside a whole new set, named once with their owner, and the run ends well: as root, and
// as another user in a sticky folder.
TEST(ConsoleSharedFolder, AnotherUsersEarlierResultsStayAndTheRunEndsWell)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    constexpr uid_t kOther = 4242, kUser = 65534;
    for (const bool asRoot : {true, false}) {
        SCOPED_TRACE(asRoot ? "as root" : "as another user");
        ScratchDir dir("modes-shared");
        fs::permissions(dir.path(), static_cast<fs::perms>(03777));
        WriteFile(dir.path() / "box.txt", BoxProject({}));
        ASSERT_EQ(Console(dir.path(), {"box.txt"}), 0);
        for (const char* name : {"S001-R002.txt", "PARAMS-S001-R002.txt"}) {
            WriteFile(dir.path() / name, "another user's result\n");
            ASSERT_EQ(::chown((dir.path() / name).c_str(), kOther, kOther), 0);
        }
        if (!asRoot)
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().find("R002") == std::string::npos) {
                    ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0);
                }
        const std::string responseBefore = ReadFile(dir.path() / "S001-R001.txt");
        fs::remove(dir.path() / "S001-R001.txt");  // the new run's response must appear again
        // 0: the run ended well and named the other user's files once.
        const int status = InChild([&] {
            // The run goes back to the folder it started in: one the other user may enter, not
            // the test program's (which may be closed to others).
            fs::current_path(dir.path());
            if (!asRoot && (::setgid(kUser) != 0 || ::setuid(kUser) != 0)) ::_exit(90);
            ErrorCapture cap;
            const int run = Console(dir.path(), {"box.txt"});
            const std::string shown = cap.Joined();
            std::size_t named = 0;
            for (std::size_t at = shown.find("uid 4242"); at != std::string::npos; at = shown.find("uid 4242", at + 1))
                ++named;
            if (run != 0) ::_exit(10 + run);
            ::_exit(named == 1 && shown.find("2 files of the earlier run belong to the user of uid 4242 and stay") !=
                                      std::string::npos
                        ? 0
                        : 3);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(dir.path() / "S001-R002.txt"), "another user's result\n");
        EXPECT_EQ(ReadFile(dir.path() / "PARAMS-S001-R002.txt"), "another user's result\n");
        EXPECT_EQ(ReadFile(dir.path() / "S001-R001.txt"), responseBefore);
    }
}

}  // namespace
