// A console run when the system refuses a thread at any point of it (out of threads, or out of
// memory for the thread's state): threads only speed a run up, so it ends as it would have on
// the threads that started and the calling ones; only when the run's own thread cannot start
// does it fail, with one message and status 1, leaving the folder as it was. No thread is left
// running either way.

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "ConsoleTestProject.h"
#include "console/ConsoleModes.h"
#include "geometry/ThreadStart.h"
#include "support/ErrorCapture.h"

namespace fs = std::filesystem;
using namespace console_test;

namespace {

using Files = std::map<std::string, std::string>;

// Every regular file of the folder and its bytes, hidden ones included, but the report of the
// project read (written to the working directory).
Files FilesOf(const fs::path& dir)
{
    Files files = FolderFiles(dir);
    files.erase("SIM-INFO.txt");
    return files;
}

int RunIn(const fs::path& dir, const std::string& project)
{
    return RunConsoleIn(dir, {project});
}

// The threads of this process.
std::size_t Threads()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Two receivers in the box: the tracer's chunks go to several threads and its pairs to group
// threads, the pairs' steps run side by side.
std::string Project(int rays)
{
    std::string text = BoxProject({.rays = rays, .maxTime = "0.10"});
    const std::string receiver = "3.00 1.50 1.20 0.5 0.0 Listener\n";
    text.insert(text.find(receiver) + receiver.size(), "1.50 0.80 1.60 0.5 0.0 Listener\n");
    return text;
}

// A folder holding the results of a run of 300 rays a source, and the project asking for 400.
void EarlierRun(const fs::path& dir)
{
    WriteFile(dir / "box.txt", Project(300));
    ASSERT_EQ(RunIn(dir, "box.txt"), 0);
    WriteFile(dir / "box.txt", Project(400));
}

// The calling thread, and the threads it starts, on `count` of its cores at most while alive: a
// run then uses that many (the tracer two group threads and a worker for two receivers), on any
// machine.
class OnCores {
public:
    explicit OnCores(int count)
    {
        ok_ = sched_getaffinity(0, sizeof was_, &was_) == 0;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0, n = 0; ok_ && c < CPU_SETSIZE && n < count; ++c)
            if (CPU_ISSET(c, &was_)) {
                CPU_SET(c, &some);
                ++n;
            }
        ok_ = ok_ && sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~OnCores()
    {
        if (ok_) sched_setaffinity(0, sizeof was_, &was_);
    }
    OnCores(const OnCores&) = delete;
    OnCores& operator=(const OnCores&) = delete;

private:
    cpu_set_t was_{};
    bool ok_ = false;
};

// Counts the thread starts while alive; from start `at` on (only that one when `once`) each
// fails, as the system out of threads or (noMemory) out of memory does.
class ThreadStarts {
public:
    ThreadStarts(unsigned at, bool once, bool noMemory)
    {
        SetThreadStartFault([this, at, once, noMemory] {
            const unsigned k = count_++;
            if (k < at || (once && k > at)) return false;
            if (noMemory) throw std::bad_alloc();
            return true;
        });
    }
    ~ThreadStarts() { SetThreadStartFault({}); }
    ThreadStarts(const ThreadStarts&) = delete;
    ThreadStarts& operator=(const ThreadStarts&) = delete;
    unsigned Count() const { return count_.load(); }

private:
    std::atomic<unsigned> count_{0};
};

}  // namespace

// A start refused at each point of the run in turn, once or from there on: the run gives the
// files of a run without the fault byte for byte, on the threads that started. It fails only
// where the run's own thread is refused (the same start, whatever the cause): then with one
// message saying why, every earlier file as it was and no temporary. No thread outlives the run.
TEST(RunAtTheLimits, ARunNeedsOnlyItsOwnThread)
{
    OnCores cores(4);
    ScratchDir earlier("limits-earlier");
    EarlierRun(earlier.path());
    const Files before = FilesOf(earlier.path());
    Files reference;
    unsigned starts = 0;
    {
        ScratchDir dir("limits-count");
        fs::copy(earlier.path(), dir.path(), fs::copy_options::recursive);
        ThreadStarts counted(~0u, false, false);
        ASSERT_EQ(RunIn(dir.path(), "box.txt"), 0);
        starts = counted.Count();
        reference = FilesOf(dir.path());
    }
    ASSERT_EQ(reference.size(), before.size());
    ASSERT_NE(reference.at("S001-R001.txt"), before.at("S001-R001.txt"));
    ASSERT_GT(starts, 3u);
    const std::size_t threads = Threads();
    for (bool noMemory : {false, true}) {
        // The starts whose refusal failed the run, refused once and from there on.
        std::vector<unsigned> failedOnce, failedFrom;
        for (bool once : {true, false})
            for (unsigned at = 0; at < starts; ++at) {
                SCOPED_TRACE(testing::Message() << (noMemory ? "out of memory" : "out of threads") << " at start " << at
                                                << (once ? " only" : " and after"));
                ScratchDir dir("limits-run");
                fs::copy(earlier.path(), dir.path(), fs::copy_options::recursive);
                ErrorCapture errors;
                int status = 0;
                {
                    ThreadStarts refused(at, once, noMemory);
                    status = RunIn(dir.path(), "box.txt");
                }
                EXPECT_EQ(Threads(), threads);
                const Files after = FilesOf(dir.path());
                const Files& expected = status == 0 ? reference : before;
                EXPECT_EQ(after.size(), expected.size());
                for (const auto& [name, bytes] : expected) {
                    const auto it = after.find(name);
                    ASSERT_NE(it, after.end()) << name << " is gone";
                    EXPECT_TRUE(it->second == bytes) << name << " differs";
                }
                if (status == 0) {
                    EXPECT_TRUE(errors.messages.empty()) << errors.Joined();
                    continue;
                }
                (once ? failedOnce : failedFrom).push_back(at);
                EXPECT_EQ(status, 1);
                ASSERT_EQ(errors.messages.size(), 1u) << errors.Joined();
                const std::string& shown = errors.messages[0];
                EXPECT_NE(shown.find("The simulation thread could not be started"), std::string::npos) << shown;
                EXPECT_NE(shown.find(noMemory ? std::strerror(ENOMEM) : std::strerror(EAGAIN)), std::string::npos)
                    << shown;
            }
        // One start is the run's own: refused once, only it fails the run; refused from some start
        // on, the run fails when that start comes before it, and only then.
        ASSERT_EQ(failedOnce.size(), 1u);
        std::vector<unsigned> upToOwn(failedOnce[0] + 1);
        for (unsigned k = 0; k <= failedOnce[0]; ++k) upToOwn[k] = k;
        EXPECT_EQ(failedFrom, upToOwn);
    }
}
