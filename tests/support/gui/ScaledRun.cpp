/*
 * Reruns the current test binary as a child with an altered environment, then collects its
 * combined output and its result. RunAtScale and RunOnScreen only choose the variables to set and
 * unset; RunChild builds the environment and arguments, spawns the child, drains the pipe and
 * waits. The Started functions read those variables back inside the child, and
 * ExpectPassOnLaptopAndSmallScreens uses StartedScreen so that a child does not spawn again.
 */
#include "support/gui/ScaledRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

bool Named(const std::string& var, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (var.rfind(name + "=", 0) == 0) return true;
    return false;
}

// Runs the tests `filter` selects in a child whose environment is this one's without the
// variables `unset`, with `set` added (the child starts an X server of its own where Xvfb is
// there).
ChildRun RunChild(const std::string& filter, const std::vector<std::string>& set, const std::vector<std::string>& unset)
{
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) {
        run.output = "no pipe";
        return run;
    }
    // Added variables come before the inherited ones, which have had the unset names removed.
    std::vector<std::string> env = set;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (!Named(var, unset)) env.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::string colour = "--gtest_color=no";
    std::vector<char*> argv{exe.data(), filterArg.data(), colour.data(), nullptr};
#ifdef __SANITIZE_ADDRESS__
    // As ctest runs the GUI test programs: once more when only the leak checker crashed at exit.
    std::string shell = "/bin/bash";
    std::string rerun = SORVI_SOURCE_DIR "/tests/support/gui/rerun-after-leak-checker-crash.sh";
    char path[4096];
    // The script is given the resolved program path rather than the /proc link; if readlink fails,
    // the program is spawned directly.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        exe.assign(path, static_cast<size_t>(length));
        argv = {shell.data(), rerun.data(), exe.data(), filterArg.data(), colour.data(), nullptr};
    }
#endif

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or the read below never sees end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        run.output = "the test program could not be started again";
        return run;
    }
    char buffer[4096];
    // Output is drained before waiting, so a child that fills the pipe is not left blocked.
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace

ChildRun RunAtScale(const std::string& filter, int scale)
{
    // Both scale variables are removed first, so only the scale given here reaches the child.
    return RunChild(filter, {"GDK_SCALE=" + std::to_string(scale)}, {"GDK_SCALE", "GDK_DPI_SCALE"});
}

ChildRun RunOnScreen(const std::string& filter, const std::string& screen, bool windowManager)
{
    std::vector<std::string> set{"SORVI_TEST_SCREEN=" + screen};
    if (windowManager) set.push_back("SORVI_TEST_WM=1");
    return RunChild(filter, set, {"SORVI_TEST_SCREEN", "SORVI_TEST_WM"});
}

bool WindowManagerInstalled()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // Using <= lets an empty last entry be reached; for "/usr/bin:/bin" the pieces are "/usr/bin"
    // then "/bin", and start ends at 14, past the size of 13.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/openbox").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string StartedScreen()
{
    const char* screen = std::getenv("SORVI_TEST_SCREEN");
    return screen ? screen : "";
}

int StartedScale()
{
    const char* text = std::getenv("GDK_SCALE");
    if (!text) return 1;
    char* end = nullptr;
    const long scale = std::strtol(text, &end, 10);
    // Anything but a whole positive number gives 1: "2" gives 2, while "2x" and "0" give 1.
    return end != text && *end == '\0' && scale > 0 ? static_cast<int>(scale) : 1;
}

void ExpectPassOnLaptopAndSmallScreens(const std::string& filter, const std::string& mustPass)
{
    // A child started by RunOnScreen has SORVI_TEST_SCREEN set, so skipping here stops it from
    // spawning children of its own.
    if (!StartedScreen().empty()) GTEST_SKIP() << "a child run";
    if (!WindowManagerInstalled()) GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh)";
    for (const char* screen : {"1366x768", "1024x600"}) {
        const ChildRun run = RunOnScreen(filter, screen, true);
        EXPECT_TRUE(run.passed) << screen << "\n" << run.output;
        // The OK line proves that mustPass ran, which a passing run that selected nothing would
        // not show.
        EXPECT_NE(run.output.find("[       OK ] " + mustPass), std::string::npos) << screen << "\n" << run.output;
    }
}
