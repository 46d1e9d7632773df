// One run per folder: the lock file and what a second run, or a stale lock, meets.

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/FileLayer.h"
#include "files/RunLock.h"
#include "files/StagedFiles.h"
#include "geometry/ErrorHandler.h"
#include "support/ChildProcess.h"
#include "support/ErrorCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct LockFolder {
    TempDir dir{"lock"};  // a name of its own: runs side by side never share it
    fs::path path = dir.path();
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The id of a process that has ended (reaped).
long EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// From here on the kernel refuses link() and linkat() to this process with EPERM.
bool RefuseHardLinks()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

}  // namespace

TEST(RunLock, HeldWhileAliveAndRefusedToASecondRun)
{
    LockFolder dir;
    {
        RunLock lock(dir.path.string());
        EXPECT_EQ(dir.Read(RunLock::kFileName), std::to_string(::getpid()) + "\n");
        // A second run in the folder, of this process or another, is refused at once.
        ErrorCapture cap;
        try {
            RunLock second(dir.path.string());
            FAIL() << "a second lock was given";
        } catch (const SorviExit& e) {
            EXPECT_EQ(e.Status(), 1);
        }
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].find("Another run is going in folder " + dir.path.string() + " (process " +
                                       std::to_string(::getpid())),
                  std::string::npos)
            << cap.messages[0];
    }
    EXPECT_FALSE(fs::exists(dir.path / RunLock::kFileName)) << "released with the lock";
}

// A lock no live process holds is taken, whether its file is made anew or was left by an ended
// run (a lock another user left readable only is taken too: AnotherUsersLockAndFolderAreToldApart).
// What the ended run left half-written goes with it, and the file with the lock.
TEST(RunLock, AStaleLockIsTakenOver)
{
    enum Left { Nothing, Ended };
    const std::string ended = std::to_string(EndedProcess()) + "\n";
    for (const Left left : {Nothing, Ended}) {
        SCOPED_TRACE(left);
        LockFolder dir;
        const fs::path lockPath = dir.path / RunLock::kFileName;
        if (left != Nothing) std::ofstream(lockPath) << ended;
        std::string half;
        const int status = InChild([&] {
            StagedFiles set(dir.path.string());
            half = set.Path("S001-R001.txt");
            CheckedFile f;
            f.Open(half, "wb");
            f.Write("half");
            f.Close();
            ::_exit(fs::exists(half) ? 9 : 1);
        });
        ASSERT_EQ(status, 9);
        {
            RunLock lock(dir.path.string());
            EXPECT_EQ(dir.Read(RunLock::kFileName), std::to_string(::getpid()) + "\n");
            EXPECT_EQ(dir.Names(), std::vector<std::string>{RunLock::kFileName}) << "the ended run's file is gone";
            if (left == Nothing) {
                struct stat st {};
                ASSERT_EQ(::stat(lockPath.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable to another user's run";
            }
            // Held: a second lock in the folder is refused.
            ErrorCapture cap;
            EXPECT_THROW(RunLock(dir.path.string()), SorviExit);
        }
        EXPECT_FALSE(fs::exists(lockPath));
    }
}

// A recovery that refuses the folder frees the lock again: the next command takes it as soon as
// the folder is mended, in this process too.
TEST(RunLock, ARefusedRecoveryFreesTheLock)
{
    LockFolder dir;
    const fs::path record = dir.path / ".sorvi-commit-99999.deadbeef";
    std::ofstream(record) << "SORVI-COMMIT 2\nfrom another version";
    {
        ErrorCapture cap;
        EXPECT_THROW(RunLock(dir.path.string()), SorviExit);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].find(record.string() + " was written by another version of Sorvi"), std::string::npos)
            << cap.messages[0];
        EXPECT_NE(cap.messages[0].find("Nothing was changed."), std::string::npos) << cap.messages[0];
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{record.filename().string()}) << "the record stays";
    fs::remove(record);
    RunLock lock(dir.path.string());
    EXPECT_EQ(dir.Read(RunLock::kFileName), std::to_string(::getpid()) + "\n");
}

// The lock is the process's own: a second process is refused while it lives, with its id, and
// takes the lock as soon as it has ended, however it ended; no id is guessed at.
TEST(RunLock, ASecondProcessIsRefusedWhileTheHolderLivesAndTakesItWhenItEnds)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder ended");
        LockFolder dir;
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            {
                RunLock lock(dir.path.string());
                char c = 'r';
                (void)!::write(ready[1], &c, 1);
                (void)!::read(go[0], &c, 1);  // until the parent has tried
                if (c == 'k') ::raise(SIGKILL);
            }
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        {
            ErrorCapture cap;
            EXPECT_THROW(RunLock(dir.path.string()), SorviExit);
            ASSERT_EQ(cap.messages.size(), 1u);
            EXPECT_EQ(cap.messages[0], "Another run is going in folder " + dir.path.string() + " (process " +
                                           std::to_string(child) + ", lock file " +
                                           (dir.path / RunLock::kFileName).string() + ").\nNothing was changed.\n");
        }
        c = killed ? 'k' : 'e';
        (void)!::write(go[1], &c, 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
        EXPECT_EQ(fs::exists(dir.path / RunLock::kFileName), killed);
        RunLock lock(dir.path.string());
        EXPECT_EQ(dir.Read(RunLock::kFileName), std::to_string(::getpid()) + "\n");
    }
}

// Anything but a regular file under the lock's name, or a lock file this user cannot open, is
// refused at once with a message; the folder is left as it is.
TEST(RunLock, AnOddOrUnreadableLockIsRefusedWithAMessage)
{
    struct Case {
        const char* name;
        void (*make)(const fs::path& lock);
        int openFault;
        const char* message;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, 0, "is a FIFO, not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, 0, "is a folder, not a regular file"},
        {"a link", [](const fs::path& p) { fs::create_symlink("elsewhere", p); }, 0,
         "is a symbolic link, not a regular file"},
        {"another user's lock", [](const fs::path& p) { std::ofstream(p) << "1\n"; }, EACCES,
         "cannot be read (Permission denied): it belongs to another user, whose run may be going there"},
        {"a folder this user may not write", [](const fs::path&) {}, EACCES, "Cannot create the run lock "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockFolder dir;
        const fs::path lockPath = dir.path / RunLock::kFileName;
        c.make(lockPath);
        // Another run's temporary: a lock that is held, or may be, leaves it alone.
        std::ofstream(dir.path / ".sorvi-part-4194305.0000abcd-S001-R001.txt") << "another run's";
        const auto before = dir.Names();
        const FileFault previous = SetFileFault([&](FileStep step, const std::string& path) {
            return step == FileStep::Open && path == lockPath.string() ? c.openFault : 0;
        });
        ErrorCapture cap;
        EXPECT_THROW(RunLock(dir.path.string()), SorviExit);
        SetFileFault(previous);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].find(c.message), std::string::npos) << cap.messages[0];
        EXPECT_NE(cap.messages[0].find(lockPath.string()), std::string::npos) << cap.messages[0];
        EXPECT_NE(cap.messages[0].find("Nothing was changed."), std::string::npos) << cap.messages[0];
        if (c.openFault) {
            EXPECT_EQ(cap.messages[0].find("remove"), std::string::npos) << "a live run may hold it";
        }
        EXPECT_EQ(dir.Names(), before);
    }
}

// Runs body in a child as a user who owns none of the test's files (nobody, when the test runs
// as root); the child's exit status.
int AsAnotherUser(const std::function<int()>& body)
{
    return InChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        ::_exit(body());
    });
}

// Another user's lock or folder, by their real permissions: a folder this user may not write (no
// lock can be made), a lock file this user may not read (a run of its owner may hold it), and one
// this user may only read (taken all the same, its text kept). The messages tell them apart and
// never advise removing a lock a live run may hold.
TEST(RunLock, AnotherUsersLockAndFolderAreToldApart)
{
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms lock;  // none: no lock file
        const char* message;
    };
    const fs::perms all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const Case cases[] = {
        {"a folder this user may not write",
         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
         fs::perms::unknown, "Cannot create the run lock "},
        {"a lock this user may not read", all, fs::perms::none, " cannot be read (Permission denied): it belongs"},
        {"a lock this user may only read", all, readOnly, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockFolder dir;
        const fs::path lockPath = dir.path / RunLock::kFileName;
        if (c.lock != fs::perms::unknown) {
            std::ofstream(lockPath) << "4194305\n";
            fs::permissions(lockPath, c.lock);
        }
        fs::permissions(dir.path, c.folder);
        const int status = AsAnotherUser([&] {
            ErrorCapture cap;
            try {
                RunLock lock(dir.path.string());
                return *c.message == 0 && dir.Read(RunLock::kFileName) == "4194305\n" ? 0 : 1;
            } catch (const SorviExit&) {
                if (cap.messages.size() != 1) return 2;
                const std::string& m = cap.messages[0];
                if (m.find(c.message) == std::string::npos || m.find(lockPath.string()) == std::string::npos) return 3;
                return m.find("remove") == std::string::npos ? 0 : 4;
            }
        });
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(status, 0);
    }
}

// A lock file of another user that this one may take (root, or a lock readable to all in a
// shared folder) is taken and freed, but never removed: only its owner removes it.
TEST(RunLock, AnotherUsersLockFileIsTakenButNeverRemoved)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    LockFolder dir;
    const fs::path lockPath = dir.path / RunLock::kFileName;
    std::ofstream(lockPath) << "4194305\n";
    fs::permissions(lockPath,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(::chown(lockPath.c_str(), 4242, 4242), 0);
    {
        RunLock lock(dir.path.string());
    }
    struct stat st {};
    ASSERT_EQ(::lstat(lockPath.c_str(), &st), 0) << "the other user's lock file was removed";
    EXPECT_EQ(st.st_uid, 4242u);
    // This user's own lock goes with the lock.
    fs::remove(lockPath);
    {
        RunLock lock(dir.path.string());
        EXPECT_TRUE(fs::exists(lockPath));
    }
    EXPECT_FALSE(fs::exists(lockPath));
}

// A file system without hard links (link() refused, as FAT and many SMB shares do): the lock,
// a whole set and the recovery of an ended run all work. The child process is refused link()
// and linkat() by the kernel itself.
TEST(RunLock, WorksOnAFileSystemWithoutHardLinks)
{
    LockFolder dir;
    std::ofstream(dir.path / "S001-R001.txt") << "old\n";
    const int status = InChild([&] {
        if (!RefuseHardLinks()) ::_exit(3);
        if (::link((dir.path / "S001-R001.txt").c_str(), (dir.path / "probe").c_str()) == 0 || errno != EPERM)
            ::_exit(4);
        try {
            {
                RunLock lock(dir.path.string());
                StagedFiles set(dir.path.string());
                CheckedFile f;
                if (!(f.Open(set.Path("S001-R001.txt"), "wb") && f.Write("new\n") && f.Close())) ::_exit(5);
                if (!set.Commit()) ::_exit(6);
            }
            RunLock again(dir.path.string());
        } catch (const SorviExit&) {
            ::_exit(7);
        }
        ::_exit(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.Read("S001-R001.txt"), "new\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"S001-R001.txt"});
}
