// A set of files written whole: put in place together, or not at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/FileLayer.h"
#include "files/RunLock.h"
#include "files/StagedFiles.h"
#include "support/ChildProcess.h"
#include "support/ErrorCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class Folder {
public:
    ~Folder() { SetFileFault({}); }  // then the folder goes
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string str() const { return path_.string(); }
    void Put(const std::string& name, const std::string& text) const
    {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    // Every file of the folder, hidden ones included, and its bytes ("<odd>" for a folder, link
    // or FIFO, which are not opened).
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::directory_iterator(path_)) {
            if (!fs::is_regular_file(fs::symlink_status(e.path()))) {
                all[e.path().filename().string()] = "<odd>";
                continue;
            }
            std::ifstream in(e.path(), std::ios::binary);
            all[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

private:
    TempDir dir_{"staged"};  // a name of its own: runs side by side never share it
    fs::path path_ = dir_.path();
};

// A set's temporary path without the set's tag.
std::string Untagged(const std::string& path)
{
    static const std::regex tag("\\.sorvi-part-[0-9]+\\.[0-9a-f]{8}-");
    return std::regex_replace(path, tag, ".sorvi-part-");
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Write(const std::string& path, const std::string& text)
{
    CheckedFile f;
    return f.Open(path, "wb") && f.Write(text) && f.Close();
}

// The earlier set of a folder: two results, one stale result and files of other kinds.
void Earlier(const Folder& dir)
{
    dir.Put("S001-R001.txt", "old response\n");
    dir.Put("PARAMS-S001-R001.txt", "old parameters\n");
    dir.Put("S002-R001.txt", "a pair that no longer exists\n");
    dir.Put("S001-R001.txt.bak", "not a result\n");
    dir.Put("project.txt", "<PLANES>\n");
}

}  // namespace

namespace {

// The new set of the kill table: two files replacing earlier ones and one new file; the
// earlier S002-R001.txt goes with the commit.
void WriteNewSet(StagedFiles& set)
{
    Write(set.Path("PARAMS-S001-R001.txt"), "new parameters\n");
    Write(set.Path("S001-R001.txt"), "new response\n");
    Write(set.Path("S001-R002.txt"), "new second receiver\n");
}
const std::vector<std::string> kStale = {"S?\?\?-R???.txt", "PARAMS-*.txt"};
// What recovery may act on in the test folders.
const RecoveryNames kNames = {kStale, {}, "project.txt"};

// Recover as the holder of the folder's lock calls it.
StagedFiles::Recovery Recover(const std::string& folder, std::string& said)
{
    return StagedFiles::Recover(folder, kNames, said);
}

}  // namespace

TEST(StagedFiles, CommitPutsTheSetInPlaceAndRemovesTheEarlierRunsOtherFiles)
{
    Folder dir;
    Earlier(dir);
    StagedFiles set(dir.str());
    ASSERT_TRUE(Write(set.Path("S001-R001.txt"), "new response\n"));
    ASSERT_TRUE(Write(set.Path("PARAMS-S001-R001.txt"), "new parameters\n"));
    ASSERT_TRUE(Write(set.Path("LostRays.txt"), ""));
    // Until the commit the folder shows the earlier set.
    EXPECT_EQ(dir.Files().at("S001-R001.txt"), "old response\n");
    ASSERT_TRUE(set.Commit({"S?\?\?-R???.txt", "PARAMS-*.txt"}, dir / "project.txt"));
    const std::map<std::string, std::string> expected = {{"S001-R001.txt", "new response\n"},
                                                         {"PARAMS-S001-R001.txt", "new parameters\n"},
                                                         {"LostRays.txt", ""},
                                                         {"S001-R001.txt.bak", "not a result\n"},
                                                         {"project.txt", "<PLANES>\n"}};
    EXPECT_EQ(dir.Files(), expected);
}

// Every step that can fail, on the first or a later file: the message names the file the set
// was to put in place and why, the folder keeps the earlier set byte for byte, no temporary.
TEST(StagedFiles, AFailedStepLeavesTheEarlierSetByteForByte)
{
    struct Case {
        const char* name;
        FileStep step;
        const char* file;  // part of the failing path
        int err;
        const char* message;
    };
    const Case cases[] = {
        {"cannot create", FileStep::Open, "PARAMS", EACCES, "PARAMS-S001-R001.txt: Permission denied"},
        {"disk full on a write", FileStep::Write, "S001-R001.txt", ENOSPC, "S001-R001.txt: No space left on device"},
        {"disk full on the flush", FileStep::Flush, "PARAMS", ENOSPC, "PARAMS-S001-R001.txt: No space left on device"},
        {"close fails", FileStep::Close, "S001-R001.txt", EIO, "S001-R001.txt: Input/output error"},
        {"earlier file cannot be set aside", FileStep::Rename, "/PARAMS-S001-R001.txt", EBUSY,
         "cannot set the earlier file aside"},
        {"new file cannot be put in place", FileStep::Rename, ".sorvi-part-S001-R001.txt", EXDEV,
         "S001-R001.txt: cannot put it in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        Earlier(dir);
        const auto before = dir.Files();
        SetFileFault([&](FileStep s, const std::string& path) {
            return s == c.step && Untagged(path).find(c.file) != std::string::npos ? c.err : 0;
        });
        {
            StagedFiles set(dir.str());
            ErrorCapture cap;
            Write(set.Path("PARAMS-S001-R001.txt"), "new parameters\n");
            Write(set.Path("S001-R001.txt"), "new response\n");
            EXPECT_TRUE(cap.messages.empty()) << "kept by the set, not shown";
            EXPECT_FALSE(set.Commit({"S?\?\?-R???.txt", "PARAMS-*.txt"}, dir / "project.txt"));
            EXPECT_NE(set.Failure().find(c.message), std::string::npos) << set.Failure();
            EXPECT_EQ(set.Failure().find(".sorvi-part-"), std::string::npos) << set.Failure();
        }
        SetFileFault({});
        EXPECT_EQ(dir.Files(), before);
    }
}

TEST(StagedFiles, ADroppedSetAndALeftoverOfAnEndedProcessLeaveNoTemporary)
{
    Folder dir;
    Earlier(dir);
    const auto before = dir.Files();
    {
        StagedFiles set(dir.str());
        Write(set.Path("S001-R001.txt"), "half a response");
    }  // dropped without a commit
    EXPECT_EQ(dir.Files(), before);

    // A process that ended while writing its set; this process's own live set is left alone.
    StagedFiles mine(dir.str());
    ASSERT_TRUE(Write(mine.Path("S001-R001.txt"), "live\n"));
    const int status = InChild([&] {
        StagedFiles set(dir.str());
        Write(set.Path("S001-R001.txt"), "half");
        Write(set.Path("RAYS-S001-R001.txt"), "half");
        ::_exit(9);
    });
    EXPECT_EQ(status, 9);
    EXPECT_EQ(dir.Files().size(), before.size() + 3);
    std::string said;
    EXPECT_EQ(StagedFiles::Recover(dir.str(), kNames, said), StagedFiles::Recovery::Done);
    EXPECT_EQ(said, "Folder " + dir.str() + ": removed 2 temporary files of a run that had ended.\n");
    mine.Discard();
    EXPECT_EQ(dir.Files(), before);
}

// A set of hundreds of files (synced side by side) goes in whole; a sync failing on two of them
// names the first in name order, and the folder keeps the earlier set.
TEST(StagedFiles, ALargeSetIsSyncedWholeAndItsFirstFailureNamed)
{
    constexpr int kPairs = 300;
    auto name = [](int r) {
        char text[32];
        std::snprintf(text, sizeof text, "S001-R%.3d.txt", r);
        return std::string(text);
    };
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "two syncs fail" : "every sync succeeds");
        Folder dir;
        Earlier(dir);
        const auto before = dir.Files();
        SetFileFault([&](FileStep s, const std::string& path) {
            const std::string p = Untagged(path);
            return fail && s == FileStep::Sync &&
                           (p.find(name(250)) != std::string::npos || p.find(name(40)) != std::string::npos)
                       ? EIO
                       : 0;
        });
        StagedFiles set(dir.str());
        for (int r = 1; r <= kPairs; ++r) ASSERT_TRUE(Write(set.Path(name(r)), name(r) + "\n"));
        EXPECT_EQ(set.Commit(kStale, dir / "project.txt"), !fail);
        SetFileFault({});
        const auto after = dir.Files();
        if (fail) {
            EXPECT_NE(set.Failure().find(name(40) + ": Input/output error"), std::string::npos) << set.Failure();
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.size(), kPairs + 2u);  // the stale results gone; the project and backup kept
        for (int r = 1; r <= kPairs; ++r) EXPECT_EQ(after.at(name(r)), name(r) + "\n");
    }
}

// A process killed at any step of its commit (the seam ends it after n steps of a kind), then
// the next run's Recover: the folder holds the earlier set or the new one, byte for byte, and
// no file of the ended set.
TEST(StagedFiles, AKillAtAnyStepOfTheCommitLeavesOneWholeSetAfterRecover)
{
    Folder dir;
    Earlier(dir);
    const auto before = dir.Files();
    // Written by each commit: WriteNewSet, or (newOnlyFirst) a set whose new-only file sorts
    // before the file that had an earlier version.
    const auto write = [](StagedFiles& set, bool newOnlyFirst) {
        if (!newOnlyFirst) return WriteNewSet(set);
        Write(set.Path("PARAMS-S001-R002.txt"), "new parameters of a second receiver\n");
        Write(set.Path("S001-R001.txt"), "new response\n");
    };
    std::map<bool, std::map<std::string, std::string>> after;
    for (const bool newOnlyFirst : {false, true}) {
        {
            StagedFiles set(dir.str());
            write(set, newOnlyFirst);
            ASSERT_TRUE(set.Commit(kStale, dir / "project.txt"));
        }
        after[newOnlyFirst] = dir.Files();
        ASSERT_NE(after[newOnlyFirst], before);
        for (const auto& [name, bytes] : after[newOnlyFirst]) fs::remove(dir / name);
        for (const auto& [name, bytes] : before) dir.Put(name, bytes);
    }

    struct Case {
        std::string name;
        FileStep killed;
        int at;                // the killed step's number among the steps of its kind
        int failedRename = 0;  // a rename that fails first (the commit rolls back)
        // What becomes of a new file not yet in place: 1 S001-R002.txt removed, 2 S001-R001.txt
        // (its earlier file still in place) replaced by a link, 3 every temporary removed by hand.
        int newFileLost = 0;
        bool whole;  // the new set after Recover; else the earlier one
        bool newOnlyFirst = false;
    };
    std::vector<Case> cases;
    cases.push_back({"while syncing the new files", FileStep::Sync, 1, 0, false, false});
    cases.push_back({"while syncing the record, once complete", FileStep::Sync, 4, 0, false, true});
    for (int n = 1; n <= 5; ++n)
        cases.push_back({"at rename " + std::to_string(n), FileStep::Rename, n, 0, false, true});
    for (int n = 1; n <= 4; ++n)
        cases.push_back({"at removal " + std::to_string(n), FileStep::Remove, n, 0, false, true});
    cases.push_back({"a new file gone after rename 2", FileStep::Rename, 3, 0, 1, false});
    cases.push_back({"a new file replaced by a link after rename 2", FileStep::Rename, 3, 0, 2, false});
    cases.push_back({"the temporaries removed by hand before any rename", FileStep::Sync, 5, 0, 3, false});
    cases.push_back({"the temporaries removed by hand after rename 2", FileStep::Rename, 3, 0, 3, false});
    cases.push_back({"marking the set done", FileStep::Rename, 6, 0, 0, true});
    // Rename 4 (the second new file into place) fails: the commit rolls back.
    cases.push_back({"rolling back, before the record says so", FileStep::Rename, 5, 4, 0, true});
    cases.push_back({"rolling back, at the first restore", FileStep::Rename, 6, 4, 0, false});
    cases.push_back({"rolling back, at the second restore", FileStep::Rename, 7, 4, 0, false});
    // PARAMS-S001-R002.txt (new only) is put in place at rename 1, S001-R001.txt set aside at 2.
    for (int n = 1; n <= 4; ++n)
        cases.push_back({"new-only file first, at rename " + std::to_string(n), FileStep::Rename, n, 0, 0, true, true});
    cases.push_back({"new-only file first, the temporaries removed by hand after rename 1", FileStep::Rename, 2, 0, 3,
                     false, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : dir.Files()) fs::remove(dir / name);
        for (const auto& [name, bytes] : before) dir.Put(name, bytes);
        const int status = InChild([&] {
            std::map<FileStep, int> count;
            SetFileFault([&](FileStep step, const std::string&) {
                const int n = ++count[step];
                if (step == c.killed && n == c.at) {
                    for (const auto& [name, bytes] : dir.Files())
                        if (Untagged(name) == (c.newFileLost == 1 ? ".sorvi-part-S001-R002.txt" : "") ||
                            Untagged(name) == (c.newFileLost == 2 ? ".sorvi-part-S001-R001.txt" : "") ||
                            (c.newFileLost == 3 && name.starts_with(".sorvi-part-"))) {
                            fs::remove(dir / name);
                            if (c.newFileLost == 2) fs::create_symlink(dir / "project.txt", dir / name);
                        }
                    ::_exit(9);
                }
                return step == FileStep::Rename && n == c.failedRename ? EXDEV : 0;
            });
            StagedFiles set(dir.str());
            write(set, c.newOnlyFirst);
            set.Commit(kStale, dir / "project.txt");
            ::_exit(0);
        });
        ASSERT_EQ(status, 9) << "killed";
        std::string said;
        EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done) << said;
        EXPECT_EQ(dir.Files(), c.whole ? after[c.newOnlyFirst] : before);
        if (c.killed == FileStep::Rename) {
            EXPECT_NE(said.find(c.whole ? "in place" : "back as they were"), std::string::npos) << said;
        }
    }
}

// An earlier file that cannot be put back is named with the place of its content, and nothing
// claims that no result changed; the next run's Recover puts it back.
TEST(StagedFiles, ARollbackThatCannotRestoreNamesTheFileAndRecoverPutsItBack)
{
    Folder dir;
    Earlier(dir);
    const auto before = dir.Files();
    SetFileFault([](FileStep step, const std::string& path) {
        if (step != FileStep::Rename) return 0;
        if (Untagged(path).find(".sorvi-part-S001-R001.txt") != std::string::npos) return EXDEV;
        return path.find(".sorvi-old-") != std::string::npos ? EACCES : 0;
    });
    {
        StagedFiles set(dir.str());
        WriteNewSet(set);
        EXPECT_FALSE(set.Commit(kStale, dir / "project.txt"));
        EXPECT_FALSE(set.EarlierKept());
        for (const char* name : {"PARAMS-S001-R001.txt", "S001-R001.txt"})
            EXPECT_NE(set.Lost().find("Cannot restore " + (dir / name) +
                                      ": Permission denied\nIts earlier content is in " + (dir / ".sorvi-old-")),
                      std::string::npos)
                << set.Lost();
    }
    SetFileFault({});
    EXPECT_EQ(dir.Files().count("PARAMS-S001-R001.txt"), 0u) << "no new file beside the earlier set";
    std::string said;
    EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done) << said;
    EXPECT_NE(said.find("back as they were (2 files restored)"), std::string::npos) << said;
    EXPECT_EQ(dir.Files(), before);
}

// A folder, FIFO, link or another file under a name the set writes or removes: refused with the
// name before anything changes; nothing is written through a link, nothing waits on a FIFO, and
// nothing but the files the set made is committed.
TEST(StagedFiles, AnOddFileUnderASetsNameIsRefusedBeforeAnythingChanges)
{
    enum Kind { Folder_, Fifo, Link, Plain };
    enum Where { Result, MadeTemporary, FutureTemporary };
    struct Case {
        const char* name;
        Kind kind;
        Where where;
        const char* file;  // the name
        const char* message;
    };
    const Case cases[] = {
        {"a link under a temporary", Link, MadeTemporary, "S001-R001.txt", "it is a symbolic link, not a regular"},
        {"a FIFO under a temporary", Fifo, MadeTemporary, "S001-R001.txt", "it is a FIFO, not a regular file"},
        {"a folder under a temporary", Folder_, MadeTemporary, "PARAMS-S001-R001.txt",
         "it is a folder, not a regular file"},
        {"another file under a temporary", Plain, MadeTemporary, "S001-R001.txt",
         "another file lies under its temporary name"},
        {"a link under a temporary before it is made", Link, FutureTemporary, "S001-R001.txt",
         "another file lies under its temporary name"},
        {"a file under a temporary before it is made", Plain, FutureTemporary, "S001-R002.txt",
         "another file lies under its temporary name"},
        {"a folder under a result", Folder_, Result, "S001-R001.txt", "S001-R001.txt: it is a folder, not a regular"},
        {"a FIFO under a result", Fifo, Result, "PARAMS-S001-R001.txt", "it is a FIFO, not a regular file"},
        {"a link under a result", Link, Result, "S001-R001.txt", "it is a symbolic link, not a regular file"},
        {"a folder under an earlier result", Folder_, Result, "S003-R001.txt",
         "S003-R001.txt: it is a folder under the name of an earlier result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        Earlier(dir);
        StagedFiles set(dir.str());
        const std::string path = c.where == MadeTemporary     ? set.Path(c.file)
                                 : c.where == FutureTemporary ? set.Prefix(c.file)
                                                              : dir / c.file;
        // Made while the set's own file is still there, then moved over it (a folder replaces it).
        const std::string planted = dir / "planted";
        if (c.kind == Plain) std::ofstream(planted) << "another's\n";
        if (c.kind == Fifo) {
            ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
        }
        if (c.kind == Link) fs::create_symlink(dir / "project.txt", planted);
        if (c.kind == Folder_) {
            fs::remove(path);
            fs::create_directory(path);
        } else {
            fs::rename(planted, path);
        }
        auto before = dir.Files();
        ErrorCapture cap;
        WriteNewSet(set);
        // (A writer given the temporary's path writes into what lies there.)
        if (c.kind == Plain) before[fs::path(path).filename().string()] = ReadText(path);
        EXPECT_FALSE(set.Commit(kStale, dir / "project.txt"));
        EXPECT_TRUE(set.EarlierKept());
        EXPECT_NE(set.Failure().find(c.message), std::string::npos) << set.Failure();
        EXPECT_NE(set.Failure().find(dir / c.file), std::string::npos) << set.Failure();
        // The set removes only the files it made: what was put in their place stays.
        EXPECT_EQ(dir.Files(), before);
        EXPECT_EQ(ReadText(dir / "project.txt"), "<PLANES>\n");
    }
}

TEST(StagedFiles, AnEarlierFileLeftBesideTheNewSetIsNamed)
{
    Folder dir;
    Earlier(dir);
    SetFileFault([](FileStep step, const std::string& path) {
        return step == FileStep::Remove && path.ends_with("/S002-R001.txt") ? EBUSY : 0;
    });
    StagedFiles set(dir.str());
    WriteNewSet(set);
    EXPECT_TRUE(set.Commit(kStale, dir / "project.txt"));
    EXPECT_EQ(set.Left(), "Cannot delete " + (dir / "S002-R001.txt") + ": Device or resource busy\n");
    EXPECT_EQ(dir.Files().at("S001-R001.txt"), "new response\n");
}

// A temporary's name stays within the file system's limit whenever its target's does.
TEST(StagedFiles, ALongNameGetsAShortTemporary)
{
    for (const std::size_t length :
         {std::size_t{13}, std::size_t{226}, std::size_t{227}, std::size_t{244}, std::size_t{251}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        Folder dir;
        const std::string name = std::string(length - 4, 'p') + ".txt";
        StagedFiles set(dir.str());
        const std::string temp = set.Path(name);
        EXPECT_LE(fs::path(temp).filename().string().size(), 255u);
        EXPECT_EQ(set.Path(name), temp) << "the same name, the same temporary";
        ASSERT_TRUE(Write(temp, "converted\n")) << set.Failure();
        SetFileFault([&](FileStep step, const std::string& path) {
            return step == FileStep::Write && path == temp ? ENOSPC : 0;
        });
        Write(temp, "again");
        SetFileFault({});
        EXPECT_EQ(set.Failure(), "Cannot write " + (dir / name) + ": No space left on device");
    }
    Folder dir;
    const std::string name = std::string(246, 'q') + ".txt";
    StagedFiles set(dir.str());
    ASSERT_TRUE(Write(set.Path(name), "converted\n"));
    ASSERT_TRUE(set.Commit());
    EXPECT_EQ(dir.Files(), (std::map<std::string, std::string>{{name, "converted\n"}}));
}

TEST(StagedFiles, WithoutASetAFailureIsShownWithTheFileAndTheReason)
{
    Folder dir;
    ErrorCapture cap;
    EXPECT_FALSE(Write(dir / "missing/x.txt", "text"));
    EXPECT_EQ(cap.messages,
              std::vector<std::string>{"Cannot write " + (dir / "missing/x.txt") + ": No such file or directory\n"});
}

namespace {

constexpr const char* kPlantedTag = "99999.deadbeef";

// A record's bytes as a run writes them: entries (temporary, target, whether an earlier file was
// there) and the names it removes.
struct PlantedEntry {
    std::string temp;
    std::string target;
    bool earlier = true;
};
std::string RecordBytes(const std::vector<PlantedEntry>& entries, const std::vector<std::string>& stale = {},
                        const std::string& head = StagedFiles::kRecordHead)
{
    std::string bytes = head;
    for (const PlantedEntry& e : entries) {
        bytes += e.earlier ? "E1" : "E0";
        bytes += '\0' + e.temp + '\0' + e.target + '\0';
    }
    for (const std::string& s : stale) bytes += std::string("D") + '\0' + s + '\0';
    return bytes + "END" + '\0';
}

std::string Temp(const std::string& target)
{
    return std::string(".sorvi-part-") + kPlantedTag + "-" + target;
}

// A record of the planted set that would put S001-R001.txt in place.
std::string SoundRecord()
{
    return RecordBytes({{Temp("S001-R001.txt"), "S001-R001.txt", true}});
}

}  // namespace

// Records that no run of Sorvi wrote for the folder, fed to recovery: each is refused with a
// message naming it and does nothing, or (no record at all, and nothing set aside) goes with its
// set's temporaries. The folder keeps the earlier set byte for byte, and nothing planted or
// outside the folder changes.
TEST(StagedFiles, ARecordNoRunWroteIsRefusedAndActsOnNothing)
{
    const std::string record = std::string(".sorvi-commit-") + kPlantedTag;
    const std::string old = std::string(".sorvi-old-") + kPlantedTag + "-0";
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(const Folder&, const fs::path& outside)> plant;
        bool refused;
        const char* message;
        bool unreadable = false;
    };
    const auto none = [](const Folder&, const fs::path&) {};
    const auto setAside = [old](const Folder& dir, const fs::path&) { dir.Put(old, "an earlier response\n"); };
    const std::string sound = SoundRecord();
    const std::vector<Case> cases = {
        {"garbage, nothing set aside",
         "\x7f"
         "ELF garbage",
         none, false, ""},
        {"garbage beside an earlier file set aside",
         "\x7f"
         "ELF garbage",
         setAside, true, "cannot be decoded (damaged, or cut short)"},
        {"cut by one byte beside an earlier file set aside", sound.substr(0, sound.size() - 1), setAside, true,
         "cannot be decoded"},
        {"of another version", RecordBytes({{Temp("S001-R001.txt"), "S001-R001.txt"}}, {}, "SORVI-COMMIT 2\n"), none,
         true, "another version of Sorvi (\"SORVI-COMMIT 2\")"},
        {"unreadable to this user", sound, setAside, true, "cannot be read (Permission denied)", true},
        {"removing the project and the notes", RecordBytes({}, {"notes.txt", "project.txt"}), none, true,
         "names \"notes.txt\", which is no result file a run puts in place there"},
        {"a target outside the folder", RecordBytes({{Temp("../victim.txt"), "../victim.txt"}}), none, true,
         "which is no file of the folder itself"},
        {"the project as a target", RecordBytes({{Temp("project.txt"), "project.txt"}}),
         [](const Folder& dir, const fs::path&) { dir.Put(Temp("project.txt"), "not a project\n"); }, true,
         "the project file"},
        {"the project under a result's name", RecordBytes({}, {"S009-R009.txt"}),
         [](const Folder& dir, const fs::path&) { fs::create_hard_link(dir / "project.txt", dir / "S009-R009.txt"); },
         true, "the project file"},
        {"the run lock as a target", RecordBytes({{Temp(".sorvi-run.lock"), ".sorvi-run.lock", false}}), none, true,
         "a file of Sorvi's own"},
        {"a line break in a name", RecordBytes({}, {"S001-R001.txt\nS002-R001.txt"}), none, true, "line break"},
        {"a temporary through a link planted on the way", RecordBytes({{Temp("d/victim.txt"), "S001-R001.txt"}}),
         [](const Folder& dir, const fs::path& outside) { fs::create_directory_symlink(outside, dir / Temp("d")); },
         true, "as the temporary of \"S001-R001.txt\", which its run does not"},
        {"a temporary through a folder planted on the way", RecordBytes({{Temp("d/victim.txt"), "S001-R001.txt"}}),
         [](const Folder& dir, const fs::path&) {
             fs::create_directory(dir / Temp("d"));
             dir.Put(Temp("d") + "/victim.txt", "planted\n");
         },
         true, "which its run does not"},
        {"another set's temporary", RecordBytes({{".sorvi-part-12345.00000000-S001-R001.txt", "S001-R001.txt"}}), none,
         true, "which its run does not"},
        {"one file twice", RecordBytes({{Temp("S001-R001.txt"), "S001-R001.txt"}}, {"S001-R001.txt"}), none, true,
         "names \"S001-R001.txt\" twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        Earlier(dir);
        dir.Put("notes.txt", "the user's notes\n");
        TempDir outside("sorvi-outside");
        std::ofstream(outside / "victim.txt") << "outside the folder\n";
        dir.Put(Temp("S001-R001.txt"), "planted response\n");
        dir.Put(record, c.bytes);
        c.plant(dir, outside.path());
        auto before = dir.Files();
        // Unreadable: by its permissions, and through the seam for a test run as root.
        if (c.unreadable) fs::permissions(dir / record, fs::perms::none);
        SetFileFault([&](FileStep step, const std::string& path) {
            return c.unreadable && step == FileStep::Open && path == dir / record ? EACCES : 0;
        });
        std::string said;
        const StagedFiles::Recovery got = Recover(dir.str(), said);
        SetFileFault({});
        if (c.unreadable) fs::permissions(dir / record, fs::perms::owner_all);
        EXPECT_EQ(ReadText((outside / "victim.txt").string()), "outside the folder\n");
        if (!c.refused) {
            EXPECT_EQ(got, StagedFiles::Recovery::Done) << said;
            before.erase(record);
            before.erase(Temp("S001-R001.txt"));
            EXPECT_EQ(dir.Files(), before);
            continue;
        }
        EXPECT_EQ(got, StagedFiles::Recovery::Refused);
        EXPECT_NE(said.find("the commit record " + (dir / record)), std::string::npos) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (before.count(old)) {
            EXPECT_NE(said.find(dir / old), std::string::npos) << "the file set aside is named: " << said;
        }
        EXPECT_EQ(dir.Files(), before);
    }
}

// Earlier files set aside whose record is gone: the folder is refused, naming them, until the
// user has taken them out; nothing is removed.
TEST(StagedFiles, EarlierFilesSetAsideWithoutTheirRecordStay)
{
    Folder dir;
    Earlier(dir);
    const std::string old = std::string(".sorvi-old-") + kPlantedTag + "-0";
    dir.Put(old, "an earlier response\n");
    dir.Put(Temp("S001-R001.txt"), "a new response\n");
    const auto before = dir.Files();
    std::string said;
    EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Refused);
    EXPECT_NE(said.find(dir / old), std::string::npos) << said;
    EXPECT_NE(said.find("move them out of the folder"), std::string::npos) << said;
    EXPECT_EQ(dir.Files(), before);
}

namespace {

// Kills this (child) process at the n-th step of a kind, counted from now.
void KillAt(FileStep killed, int at)
{
    auto count = std::make_shared<std::map<FileStep, int>>();
    SetFileFault([=](FileStep step, const std::string&) {
        if (step == killed && ++(*count)[step] == at) ::_exit(9);
        return 0;
    });
}

// The earlier bytes of every file are still in the folder, under their names or set aside.
void ExpectEarlierBytesKept(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& now)
{
    for (const auto& [name, bytes] : before) {
        const bool kept = std::any_of(now.begin(), now.end(), [&](const auto& f) { return f.second == bytes; });
        EXPECT_TRUE(kept) << name << "'s earlier content is gone";
    }
}

}  // namespace

// A commit killed once an earlier file was set aside, and its record then damaged (cut by a
// byte, or garbage): recovery refuses the folder, names the files set aside, and removes nothing.
TEST(StagedFiles, AKilledCommitWithADamagedRecordKeepsWhatItSetAside)
{
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut by one byte" : "garbage");
        Folder dir;
        Earlier(dir);
        const auto before = dir.Files();
        const int status = InChild([&] {
            StagedFiles set(dir.str());
            WriteNewSet(set);
            KillAt(FileStep::Rename, 3);  // the second earlier file about to be set aside
            set.Commit(kStale, dir / "project.txt");
        });
        ASSERT_EQ(status, 9);
        std::string record;
        for (const auto& [name, bytes] : dir.Files())
            if (name.starts_with(".sorvi-commit-")) record = name;
        ASSERT_FALSE(record.empty());
        const std::string bytes = ReadText(dir / record);
        dir.Put(record, cut ? bytes.substr(0, bytes.size() - 1) : std::string(bytes.size(), '\x55'));
        const auto killed = dir.Files();
        std::string said;
        EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Refused);
        EXPECT_NE(said.find("cannot be decoded"), std::string::npos) << said;
        EXPECT_NE(said.find(".sorvi-old-"), std::string::npos) << said;
        EXPECT_EQ(dir.Files(), killed);
        ExpectEarlierBytesKept(before, dir.Files());
    }
}

// A recovery that rolls a commit back marks its record first: killed again while it restores,
// the next recovery goes on undoing it, never finishing a set it had begun to undo.
TEST(StagedFiles, ARollbackInterruptedAgainIsResumed)
{
    for (const int at : {2, 3}) {
        SCOPED_TRACE("recovery killed at its rename " + std::to_string(at));
        Folder dir;
        Earlier(dir);
        const auto before = dir.Files();
        // Killed with PARAMS-S001-R001.txt in place and S001-R001.txt set aside, whose new file
        // then goes missing: that commit cannot be finished.
        const int status = InChild([&] {
            StagedFiles set(dir.str());
            WriteNewSet(set);
            std::string temp = set.Path("S001-R001.txt");
            auto n = std::make_shared<int>(0);
            SetFileFault([temp, n](FileStep step, const std::string&) {
                if (step == FileStep::Rename && ++*n == 4) {
                    fs::remove(temp);
                    ::_exit(9);
                }
                return 0;
            });
            set.Commit(kStale, dir / "project.txt");
        });
        ASSERT_EQ(status, 9);
        const int again = InChild([&] {
            KillAt(FileStep::Rename, at);
            std::string said;
            Recover(dir.str(), said);
        });
        ASSERT_EQ(again, 9);
        bool marked = false;
        for (const auto& [name, bytes] : dir.Files()) marked = marked || name.starts_with(".sorvi-rollback-");
        EXPECT_TRUE(marked) << "the record says the commit is being undone";
        std::string said;
        EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done) << said;
        EXPECT_NE(said.find("back as they were"), std::string::npos) << said;
        EXPECT_EQ(dir.Files(), before);
    }
}

// Files planted under a live set's tag are no part of it: the commit puts in place only the
// files the set made, and the project, the notes and the folder's other names stay.
TEST(StagedFiles, FilesPlantedUnderALiveSetsTagAreNotCommitted)
{
    Folder dir;
    Earlier(dir);
    dir.Put("notes.txt", "the user's notes\n");
    StagedFiles set(dir.str());
    WriteNewSet(set);
    for (const char* name : {"project.txt", "notes.txt", "S009-R009.txt"})
        std::ofstream(set.Prefix(name)) << "planted\n";
    ASSERT_TRUE(set.Commit(kStale, dir / "project.txt")) << set.Failure();
    const auto files = dir.Files();
    const std::map<std::string, std::string> expected = {
        {"PARAMS-S001-R001.txt", "new parameters\n"}, {"S001-R001.txt", "new response\n"},
        {"S001-R002.txt", "new second receiver\n"},   {"S001-R001.txt.bak", "not a result\n"},
        {"notes.txt", "the user's notes\n"},          {"project.txt", "<PLANES>\n"}};
    std::map<std::string, std::string> visible;
    for (const auto& [name, bytes] : files)
        if (!name.starts_with(".sorvi-part-")) visible[name] = bytes;
    EXPECT_EQ(visible, expected);
}

// A commit, or a recovery, that cannot mark its record done removes nothing: what it set aside
// stays and is named, and the next recovery finishes the set.
TEST(StagedFiles, ASetWhoseRecordIsNotMarkedDoneKeepsWhatItSetAside)
{
    const std::map<std::string, std::string> whole = {{"PARAMS-S001-R001.txt", "new parameters\n"},
                                                      {"S001-R001.txt", "new response\n"},
                                                      {"S001-R002.txt", "new second receiver\n"},
                                                      {"S001-R001.txt.bak", "not a result\n"},
                                                      {"project.txt", "<PLANES>\n"}};
    struct Case {
        const char* name;
        FileStep step;
        int at;
    };
    for (const Case& c : {Case{"the mark refused", FileStep::Rename, 6},
                          Case{"the folder not synced before the mark", FileStep::Sync, 6},
                          Case{"the mark not synced", FileStep::Sync, 7}}) {
        SCOPED_TRACE(c.name);
        Folder dir;
        Earlier(dir);
        const auto before = dir.Files();
        auto count = std::make_shared<std::map<FileStep, int>>();
        SetFileFault(
            [=](FileStep step, const std::string&) { return step == c.step && ++(*count)[step] == c.at ? EIO : 0; });
        std::string left;
        {
            StagedFiles set(dir.str());
            WriteNewSet(set);
            ASSERT_TRUE(set.Commit(kStale, dir / "project.txt")) << set.Failure();
            left = set.Left();
        }
        SetFileFault({});
        EXPECT_EQ(ReadText(dir / "S001-R001.txt"), "new response\n");
        EXPECT_NE(left.find("Cannot mark the commit record"), std::string::npos) << left;
        EXPECT_NE(left.find(dir / ".sorvi-old-"), std::string::npos) << left;
        ExpectEarlierBytesKept(before, dir.Files());

        // A recovery that cannot mark it either keeps it all, and says so.
        bool marked = false;
        for (const auto& [name, bytes] : dir.Files()) marked = marked || name.starts_with(".sorvi-done-");
        const auto kept = dir.Files();
        std::string said;
        SetFileFault([](FileStep step, const std::string&) { return step == FileStep::Rename ? EIO : 0; });
        const StagedFiles::Recovery first = Recover(dir.str(), said);
        SetFileFault({});
        if (!marked) {
            EXPECT_EQ(first, StagedFiles::Recovery::NotWhole) << said;
            EXPECT_NE(said.find("cannot be marked done"), std::string::npos) << said;
            EXPECT_EQ(dir.Files(), kept);
            said.clear();
            EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done) << said;
        } else {
            EXPECT_EQ(first, StagedFiles::Recovery::Done) << said;
        }
        EXPECT_EQ(dir.Files(), whole) << said;
    }
}

// In a folder that users share (sticky, group-writable), recovery acts only on its own user's
// files: a record, temporary or set-aside file of another user (uid 4242 here, given to the
// files by chown) is refused, naming its owner; of this user's files under a set's names, only
// a regular file of one link is moved in over a result.
TEST(StagedFiles, RecoveryInASharedFolderActsOnlyOnItsOwnUsersFiles)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    constexpr uid_t kOther = 4242;
    const std::string commit = std::string(".sorvi-commit-") + kPlantedTag;
    const std::string rollback = std::string(".sorvi-rollback-") + kPlantedTag;
    const std::string done = std::string(".sorvi-done-") + kPlantedTag;
    const std::string old = std::string(".sorvi-old-") + kPlantedTag + "-0";
    const std::string temp = Temp("S001-R001.txt");
    const std::string removing = std::string("SORVI-COMMIT 1\n") + "D" + '\0' + "S001-R001.txt" + '\0' + "D" + '\0' +
                                 "PARAMS-S001-R001.txt" + '\0' + "END" + '\0';
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
        std::string other;                                       // the file given to the other user
        std::function<void(const Folder&)> plant;
        const char* message;
        bool refused = true;  // else done, these files gone:
        std::vector<std::string> gone{};
    };
    const auto none = [](const Folder&) {};
    const std::vector<Case> cases = {
        {"another user's record removing results", {{commit, removing}}, commit, none, "uid 4242"},
        {"another user's file under a temporary's name",
         {{commit, SoundRecord()}, {temp, "planted response\n"}},
         temp,
         none,
         "uid 4242"},
        {"another user's file set aside under a rollback",
         {{rollback, SoundRecord()}, {old, "planted response\n"}},
         old,
         none,
         "uid 4242"},
        {"another user's file set aside, without a record", {{old, "planted response\n"}}, old, none, "uid 4242"},
        {"another user's temporary, without a record", {{temp, "planted response\n"}}, temp, none, "uid 4242"},
        {"the project linked in as a file set aside",
         {{rollback, SoundRecord()}},
         "",
         [&](const Folder& dir) { fs::create_hard_link(dir / "project.txt", dir / old); },
         "a file of 2 links, which no run sets aside"},
        {"the project linked in under a temporary's name",
         {{commit, SoundRecord()}},
         "",
         [&](const Folder& dir) { fs::create_hard_link(dir / "project.txt", dir / temp); },
         "back as they were",
         false,
         {commit, temp}},
        {"a link under a temporary's name",
         {{commit, SoundRecord()}},
         "",
         [&](const Folder& dir) { fs::create_symlink("project.txt", dir / temp); },
         "back as they were",
         false,
         {commit, temp}},
        {"another user's file among the earlier run's files a done set removes",
         {{done, RecordBytes({}, {"S002-R001.txt", "PARAMS-S001-R001.txt"})}},
         "S002-R001.txt",
         none,
         "S002-R001.txt of the earlier run belongs to the user of uid 4242 and stays",
         false,
         {done, "PARAMS-S001-R001.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        fs::permissions(dir.str(), static_cast<fs::perms>(03777));
        Earlier(dir);
        for (const auto& [name, bytes] : c.files) dir.Put(name, bytes);
        c.plant(dir);
        if (!c.other.empty()) {
            ASSERT_EQ(::lchown((dir / c.other).c_str(), kOther, kOther), 0);
        }
        const auto before = dir.Files();
        std::string said;
        const StagedFiles::Recovery got = Recover(dir.str(), said);
        EXPECT_EQ(ReadText(dir / "project.txt"), "<PLANES>\n");
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (c.refused) {
            EXPECT_EQ(got, StagedFiles::Recovery::Refused) << said;
            if (!c.other.empty()) {
                EXPECT_NE(said.find(dir / c.other + " belongs to the user of uid 4242"), std::string::npos) << said;
                EXPECT_NE(said.find("Its owner or an administrator must remove it"), std::string::npos) << said;
            }
            EXPECT_EQ(dir.Files(), before);
            continue;
        }
        EXPECT_EQ(got, StagedFiles::Recovery::Done) << said;
        auto expected = before;
        for (const std::string& name : c.gone) expected.erase(name);
        EXPECT_EQ(dir.Files(), expected);
    }
}

// A folder reached through a link (its last component too) is worked like any other: the set is
// committed, and a commit killed midway is finished by recovery through the link.
TEST(StagedFiles, AFolderReachedThroughALinkIsCommittedAndRecovered)
{
    Folder dir;
    Earlier(dir);
    const std::string link = dir.str() + "-link";
    fs::remove(link);
    fs::create_directory_symlink(dir.str(), link);
    {
        StagedFiles set(link);
        WriteNewSet(set);
        EXPECT_TRUE(set.Commit(kStale, link + "/project.txt")) << set.Failure();
    }
    const auto whole = dir.Files();
    EXPECT_EQ(whole.at("S001-R001.txt"), "new response\n");
    EXPECT_EQ(whole.count("S002-R001.txt"), 0u);

    for (const auto& [name, bytes] : whole) fs::remove(dir / name);
    Earlier(dir);
    const int status = InChild([&] {
        StagedFiles set(link);
        WriteNewSet(set);
        KillAt(FileStep::Rename, 3);
        set.Commit(kStale, link + "/project.txt");
    });
    ASSERT_EQ(status, 9);
    std::string said;
    EXPECT_EQ(Recover(link, said), StagedFiles::Recovery::Done) << said;
    EXPECT_EQ(dir.Files(), whole) << said;
    fs::remove(link);
}

namespace {

// The file names of a path with every set's tag as "T" (".sorvi-old-T-0").
std::string TagFree(const std::string& path)
{
    static const std::regex tag("[0-9]+\\.[0-9a-f]{8}");
    return std::regex_replace(fs::path(path).filename().string(), tag, "T");
}

// What the test does between a look and its act: at the n-th step of a kind on the name.
struct Meddling {
    FileStep step;
    std::string name;  // tag-free
    int at;
    bool swap;  // else the file is removed
    int seen = 0;
    std::string path;  // where it struck
};
Meddling* meddling = nullptr;

constexpr const char* kSwapped = "another file, swapped in\n";

void Meddle(FileStep step, const std::string& path)
{
    Meddling* m = meddling;
    if (!m || step != m->step || TagFree(path) != m->name || ++m->seen != m->at) return;
    m->path = path;
    if (!m->swap) {
        fs::remove(path);
        return;
    }
    // Another file under the name: another user's, where the test may give it away.
    const std::string other = path + ".swap";
    std::ofstream(other, std::ios::binary) << kSwapped;
    if (::geteuid() == 0 && ::chown(other.c_str(), 4242, 4242) != 0) std::perror("chown");
    fs::rename(other, path);
}

}  // namespace

// Every step that acts on a name in the folder (a record read, a rename, a removal; of
// recovery, of a commit and its rollback, of a dropped set, of the run lock) is decided on the
// file looked at: a file swapped in or removed between the look and the act is never acted on,
// and what was said names the change, never "gone now".
TEST(StagedFiles, EveryStepActsOnlyOnTheFileItLookedAt)
{
    enum Scene { Finish, Rollback, RollbackNewOnly, Damaged, Leftover, Commit, CommitRollback, Dropped, Lock };
    struct Case {
        const char* name;
        Scene scene;
        FileStep step;
        const char* file;  // tag-free name
        int at;
        int outcome;  // recovery: StagedFiles::Recovery; commit: 1 committed, 0 not
    };
    const int done = static_cast<int>(StagedFiles::Recovery::Done);
    const int notWhole = static_cast<int>(StagedFiles::Recovery::NotWhole);
    const int refused = static_cast<int>(StagedFiles::Recovery::Refused);
    const Case cases[] = {
        {"recovery reads the record", Finish, FileStep::Open, ".sorvi-commit-T", 1, refused},
        {"recovery sets an earlier file aside", Finish, FileStep::Rename, "S001-R001.txt", 1, notWhole},
        {"recovery puts a new file in place", Finish, FileStep::Rename, ".sorvi-part-T-S001-R002.txt", 1, notWhole},
        {"recovery marks the record done", Finish, FileStep::Rename, ".sorvi-commit-T", 1, notWhole},
        {"recovery removes an earlier file set aside", Finish, FileStep::Remove, ".sorvi-old-T-0", 1, done},
        {"recovery removes an earlier run's file", Finish, FileStep::Remove, "S002-R001.txt", 1, done},
        {"recovery removes the done record", Finish, FileStep::Remove, ".sorvi-done-T", 1, done},
        {"rollback marks the record", Rollback, FileStep::Rename, ".sorvi-commit-T", 1, notWhole},
        {"rollback restores an earlier file", Rollback, FileStep::Rename, ".sorvi-old-T-0", 1, notWhole},
        {"rollback removes its record", Rollback, FileStep::Remove, ".sorvi-rollback-T", 1, done},
        {"rollback removes a new file", RollbackNewOnly, FileStep::Remove, "PARAMS-S001-R002.txt", 1, notWhole},
        {"recovery removes a damaged record", Damaged, FileStep::Remove, ".sorvi-commit-T", 1, done},
        {"recovery removes a leftover temporary", Leftover, FileStep::Remove, ".sorvi-part-T-S001-R001.txt", 1, done},
        {"a commit sets an earlier file aside", Commit, FileStep::Rename, "S001-R001.txt", 1, 0},
        {"a commit puts a new file in place", Commit, FileStep::Rename, ".sorvi-part-T-S001-R002.txt", 1, 0},
        {"a commit marks its record done", Commit, FileStep::Rename, ".sorvi-commit-T", 1, 1},
        {"a commit removes an earlier file set aside", Commit, FileStep::Remove, ".sorvi-old-T-1", 1, 1},
        {"a commit removes an earlier run's file", Commit, FileStep::Remove, "S002-R001.txt", 1, 1},
        {"a commit removes its record", Commit, FileStep::Remove, ".sorvi-done-T", 1, 1},
        {"a rollback marks the record", CommitRollback, FileStep::Rename, ".sorvi-commit-T", 1, 0},
        {"a rollback restores an earlier file", CommitRollback, FileStep::Rename, ".sorvi-old-T-1", 1, 0},
        {"a rollback removes its record", CommitRollback, FileStep::Remove, ".sorvi-rollback-T", 1, 0},
        {"a rollback removes a temporary", CommitRollback, FileStep::Remove, ".sorvi-part-T-S001-R002.txt", 1, 0},
        {"a dropped set removes a temporary", Dropped, FileStep::Remove, ".sorvi-part-T-S001-R001.txt", 1, 0},
        {"the run lock is removed", Lock, FileStep::Remove, ".sorvi-run.lock", 1, 0},
    };
    for (const Case& c : cases)
        for (const bool swap : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (swap ? ", a file swapped in" : ", the file removed"));
            Folder dir;
            Earlier(dir);
            // The folder an ended commit left: killed at a rename, its temporaries maybe gone.
            const auto killed = [&](int at, bool newOnlyFirst, bool temporariesGone) {
                const int status = InChild([&] {
                    StagedFiles set(dir.str());
                    if (newOnlyFirst) {
                        Write(set.Path("PARAMS-S001-R002.txt"), "new parameters of a second receiver\n");
                        Write(set.Path("S001-R001.txt"), "new response\n");
                    } else {
                        WriteNewSet(set);
                    }
                    auto n = std::make_shared<int>(0);
                    SetFileFault([&, n](FileStep step, const std::string&) {
                        if (step == FileStep::Rename && ++*n == at) {
                            if (temporariesGone)
                                for (const auto& [name, bytes] : dir.Files())
                                    if (name.starts_with(".sorvi-part-")) fs::remove(dir / name);
                            ::_exit(9);
                        }
                        return 0;
                    });
                    set.Commit(kStale, dir / "project.txt");
                });
                ASSERT_EQ(status, 9);
            };
            if (c.scene == Finish) killed(3, false, false);
            if (c.scene == Rollback) killed(3, false, true);
            if (c.scene == RollbackNewOnly) killed(2, true, true);
            if (c.scene == Damaged)
                dir.Put(std::string(".sorvi-commit-") + kPlantedTag, "\x7f"
                                                                     "ELF garbage");
            if (c.scene == Leftover) dir.Put(Temp("S001-R001.txt"), "half a response");

            Meddling m{c.step, c.file, c.at, swap, 0, ""};
            meddling = &m;
            SetBetweenLookAndAct(Meddle);
            std::string said;
            int got = -1;
            if (c.scene == Commit || c.scene == CommitRollback || c.scene == Dropped) {
                auto renames = std::make_shared<int>(0);
                // The second new file's rename fails: the commit rolls back.
                SetFileFault([=, &c](FileStep step, const std::string&) {
                    return c.scene == CommitRollback && step == FileStep::Rename && ++*renames == 5 ? EXDEV : 0;
                });
                StagedFiles set(dir.str());
                WriteNewSet(set);
                if (c.scene != Dropped) {
                    got = set.Commit(kStale, dir / "project.txt");
                    said = set.Failure() + set.Lost() + set.Left();
                } else {
                    ErrorCapture cap;
                    set.Discard();
                }
            } else if (c.scene == Lock) {
                RunLock lock(dir.str(), kNames);
            } else {
                got = static_cast<int>(Recover(dir.str(), said));
            }
            SetBetweenLookAndAct(nullptr);
            meddling = nullptr;
            SetFileFault({});

            ASSERT_FALSE(m.path.empty()) << "the step was not met";
            if (c.scene != Lock && c.scene != Dropped) {
                EXPECT_EQ(got, c.outcome) << said;
            }
            // The file that was met stays as the test left it: nothing acted on it.
            if (swap) {
                EXPECT_EQ(ReadText(m.path), kSwapped);
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(m.path)));
            }
            // Named where the step's failure is told (a rollback's own record and temporaries,
            // a dropped set's and the lock are left without a word).
            const bool told = c.scene != Lock && c.scene != Dropped &&
                              (c.scene != CommitRollback || std::string(c.file).starts_with(".sorvi-old-"));
            if (!told) continue;
            EXPECT_NE(said.find(m.path + (swap ? " was replaced" : " was removed")), std::string::npos) << said;
            EXPECT_EQ(said.find("gone now"), std::string::npos) << said;
        }
}

namespace {

std::string appearAt;  // the path a file appears under, just before a rename there

void AppearJustBeforeRename(FileStep step, const std::string& path)
{
    if (step == FileStep::Rename && path == appearAt) std::ofstream(path, std::ios::binary) << "appeared\n";
}

}  // namespace

// A file that appears under a new file's name after the commit looked there again, just as the
// rename runs, is never replaced by it: the commit fails and rolls back, and the file stays.
TEST(StagedFiles, AFileAppearingJustBeforeTheRenameIsNeverReplaced)
{
    Folder dir;
    Earlier(dir);
    StagedFiles set(dir.str());
    WriteNewSet(set);
    appearAt = dir / "S001-R002.txt";  // no earlier file there
    SetJustBeforeAct(AppearJustBeforeRename);
    const bool committed = set.Commit(kStale, dir / "project.txt");
    SetJustBeforeAct(nullptr);
    EXPECT_FALSE(committed);
    EXPECT_EQ(ReadText(dir / "S001-R002.txt"), "appeared\n");
    EXPECT_EQ(ReadText(dir / "S001-R001.txt"), "old response\n");
    EXPECT_NE(set.Failure().find("S001-R002.txt"), std::string::npos) << set.Failure();
}

namespace {

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Another user's files of the earlier run are never removed, by a commit or a recovery, as root
// or as another user in a sticky folder: they are named once, with their owner and count, this
// user's earlier files go, and the set is whole without a failure.
TEST(StagedFiles, AnotherUsersEarlierFilesStayNamedOnceAndTheSetIsWhole)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    constexpr uid_t kOther = 4242, kUser = 65534;
    const std::string named = "2 files of the earlier run belong to the user of uid 4242 and stay";
    for (const char* how : {"a commit as root", "a commit as another user", "a recovery"}) {
        SCOPED_TRACE(how);
        const std::string mode = how;
        Folder dir;
        fs::permissions(dir.str(), static_cast<fs::perms>(03777));
        Earlier(dir);
        dir.Put("S001-R002.txt", "another user's response\n");
        dir.Put("PARAMS-S001-R002.txt", "another user's parameters\n");
        if (mode == "a recovery")
            dir.Put(std::string(".sorvi-done-") + kPlantedTag,
                    RecordBytes({}, {"S002-R001.txt", "S001-R002.txt", "PARAMS-S001-R002.txt"}));
        for (const auto& [name, bytes] : dir.Files()) {
            const uid_t owner = name.find("-R002") != std::string::npos ? kOther
                                : mode == "a commit as another user"    ? kUser
                                                                        : 0;
            ASSERT_EQ(::lchown((dir / name).c_str(), owner, owner), 0);
        }
        const auto before = dir.Files();
        if (mode == "a recovery") {
            std::string said;
            EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done) << said;
            EXPECT_EQ(Count(said, "uid 4242"), 1) << said;
            EXPECT_NE(said.find(named), std::string::npos) << said;
        } else {
            // 0: whole, the other user's files named once; else what went wrong.
            const int status = InChild([&] {
                if (mode == "a commit as another user" && (::setgid(kUser) != 0 || ::setuid(kUser) != 0)) ::_exit(90);
                StagedFiles set(dir.str());
                Write(set.Path("S001-R001.txt"), "new response\n");
                if (!set.Commit(kStale, dir / "project.txt")) ::_exit(1);
                if (!set.Left().empty()) ::_exit(2);
                ::_exit(Count(set.Warning(), "uid 4242") == 1 && set.Warning().find(named) != std::string::npos ? 0
                                                                                                                : 3);
            });
            EXPECT_EQ(status, 0);
        }
        auto expected = before;
        expected.erase("S002-R001.txt");
        if (mode != "a recovery") expected.erase("PARAMS-S001-R001.txt");  // not in the record
        expected.erase(std::string(".sorvi-done-") + kPlantedTag);
        if (mode != "a recovery") expected["S001-R001.txt"] = "new response\n";
        EXPECT_EQ(dir.Files(), expected);
    }
}

// Another user's file under a name the set writes is refused before anything changes: a
// commit replaces only its own user's files, also as root.
TEST(StagedFiles, AnotherUsersFileUnderANameTheSetWritesIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    Folder dir;
    Earlier(dir);
    ASSERT_EQ(::lchown((dir / "S001-R001.txt").c_str(), 4242, 4242), 0);
    const auto before = dir.Files();
    StagedFiles set(dir.str());
    WriteNewSet(set);
    EXPECT_FALSE(set.Commit(kStale, dir / "project.txt"));
    EXPECT_TRUE(set.EarlierKept());
    EXPECT_EQ(set.Failure(), "Cannot write " + (dir / "S001-R001.txt") +
                                 ": it belongs to the user of uid 4242, and Sorvi replaces only its own user's files; "
                                 "its owner or an administrator must move it away");
    EXPECT_EQ(dir.Files(), before);
}

// What the user is told names what they can act on: the file a full disk kept from its place (not
// the set's record), the file a recovery put in place with counts that add up, another user's
// leftovers once with their owner and count, and temporaries that could not be removed with
// their folder.
TEST(StagedFiles, MessagesNameWhatTheUserCanActOn)
{
    // A disk full while the record is written.
    for (const bool one : {true, false}) {
        SCOPED_TRACE(one ? "one file" : "two files");
        Folder dir;
        Earlier(dir);
        SetFileFault([](FileStep step, const std::string& path) {
            return step == FileStep::Write && path.find(".sorvi-commit-") != std::string::npos ? ENOSPC : 0;
        });
        StagedFiles set(dir.str());
        Write(set.Path("room.txt"), "<PLANES>\n");
        if (!one) Write(set.Path("S001-R001.txt"), "new response\n");
        EXPECT_FALSE(set.Commit());
        SetFileFault({});
        EXPECT_EQ(set.Failure(), one ? "Cannot write " + (dir / "room.txt") + ": No space left on device"
                                     : "Cannot put the 2 new result files in place in folder " + dir.str() +
                                           ": No space left on device");
    }

    // Commits killed at a rename, then recovered.
    struct Killed {
        const char* name;
        std::vector<std::string> files;
        int at;
        std::string said;  // after the folder's name
    };
    const std::vector<Killed> killed = {
        {"one file, before its earlier file is set aside",
         {"SIM-INFO.txt"},
         1,
         "a run ended before putting {}/SIM-INFO.txt in place; it is in place now, and the earlier run's files are "
         "gone.\n"},
        {"one file, its earlier file set aside",
         {"SIM-INFO.txt"},
         2,
         "a run ended before putting {}/SIM-INFO.txt in place; it is in place now, and the earlier run's files are "
         "gone.\n"},
        {"three files, two in place",
         {"PARAMS-S001-R001.txt", "S001-R001.txt", "S001-R002.txt"},
         5,
         "a run that ended while putting its 3 result files in place had put 2 of them there; the other one is now "
         "in place too, and the earlier run's files are gone.\n"},
    };
    for (const Killed& k : killed) {
        SCOPED_TRACE(k.name);
        Folder dir;
        Earlier(dir);
        dir.Put("SIM-INFO.txt", "earlier report\n");
        const int status = InChild([&] {
            StagedFiles set(dir.str());
            for (const std::string& name : k.files) Write(set.Path(name), "new " + name + "\n");
            KillAt(FileStep::Rename, k.at);
            set.Commit();
        });
        ASSERT_EQ(status, 9);
        std::string said;
        const RecoveryNames names = {kStale, {"SIM-INFO.txt"}, "project.txt"};
        EXPECT_EQ(StagedFiles::Recover(dir.str(), names, said), StagedFiles::Recovery::Done);
        EXPECT_EQ(said, "Folder " + dir.str() + ": " + std::regex_replace(k.said, std::regex("\\{\\}"), dir.str()));
    }

    // Temporaries that cannot be removed: of a set that failed, of a dropped set, of an ended run.
    Folder dir;
    Earlier(dir);
    const auto before = dir.Files();
    SetFileFault([](FileStep step, const std::string& path) {
        return step == FileStep::Remove && path.find(".sorvi-part-") != std::string::npos ? EACCES
               : step == FileStep::Write && path.find("S001-R002") != std::string::npos   ? ENOSPC
                                                                                          : 0;
    });
    const std::string stay = " cannot be deleted from folder " + dir.str() +
                             " (Permission denied); the next run in "
                             "that folder removes them.";
    {
        StagedFiles set(dir.str());
        WriteNewSet(set);
        EXPECT_FALSE(set.Commit(kStale, dir / "project.txt"));
        EXPECT_NE(set.Failure().find("Cannot write " + (dir / "S001-R002.txt") +
                                     ": No space left on device\n3 "
                                     "temporary files of this run ("),
                  std::string::npos)
            << set.Failure();
        EXPECT_NE(set.Failure().find(stay), std::string::npos) << set.Failure();
    }
    {
        ErrorCapture cap;
        {
            StagedFiles set(dir.str());
            Write(set.Path("S001-R001.txt"), "half a response");
        }
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].find("1 temporary file of this run ("), std::string::npos) << cap.messages[0];
        EXPECT_NE(cap.messages[0].find(" cannot be deleted from folder " + dir.str()), std::string::npos)
            << cap.messages[0];
    }
    std::string said;
    EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done);
    SetFileFault({});
    EXPECT_NE(said.find("Folder " + dir.str() + ": 4 temporary files of a run that had ended cannot be deleted ("),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the next run in that folder removes them once it may"), std::string::npos) << said;
    said.clear();
    EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Done);
    EXPECT_EQ(dir.Files(), before) << said;
}

// Another user's leftovers of ended runs refuse the folder in one message: the owner, how many,
// and some of their names.
TEST(StagedFiles, AnotherUsersLeftoversAreNamedInOneMessage)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    Folder dir;
    fs::permissions(dir.str(), static_cast<fs::perms>(03777));
    Earlier(dir);
    const std::vector<std::string> theirs = {std::string(".sorvi-commit-") + kPlantedTag, Temp("S001-R001.txt"),
                                             Temp("S001-R002.txt"), ".sorvi-part-12345.00000000-S001-R001.txt"};
    dir.Put(theirs[0], SoundRecord());
    for (std::size_t i = 1; i < theirs.size(); ++i) dir.Put(theirs[i], "planted response\n");
    for (const std::string& name : theirs) ASSERT_EQ(::lchown((dir / name).c_str(), 4242, 4242), 0);
    const auto before = dir.Files();
    std::string said;
    EXPECT_EQ(Recover(dir.str(), said), StagedFiles::Recovery::Refused);
    EXPECT_EQ(Count(said, "uid 4242"), 1) << said;
    EXPECT_EQ(Count(said, "\n"), 1) << said;
    EXPECT_NE(said.find("4 files that runs of Sorvi leave belong to the user of uid 4242"), std::string::npos) << said;
    EXPECT_NE(said.find(dir / theirs[0]), std::string::npos) << said;
    EXPECT_NE(said.find("Their owner or an administrator must remove them"), std::string::npos) << said;
    EXPECT_EQ(dir.Files(), before);
}
