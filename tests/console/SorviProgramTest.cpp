// The console program run as a process: command lines and exit statuses, a whole run with the
// files it leaves, responses rebuilt and auralized again, and the viewer window under X.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleTestProject.h"

// Gives Spawn the parent's environment entries, which it copies into the child's environment
// except where an extra entry replaces one.
extern char** environ;

namespace fs = std::filesystem;
using namespace console_test;

#ifdef SORVI_EXE

namespace {

// Starts `args` (searched in PATH) in `dir` with stdout and stderr to the given files and the
// extra environment entries ("NAME=value") in place of this process's entries of those names.
pid_t Spawn(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
            const std::vector<std::string>& extraEnv = {})
{
    // File actions run in the child in the order added, so the two output files are opened before
    // the chdir. A relative `out` or `err` is therefore taken from this process's working
    // directory, not from `dir`.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input is /dev/null, so any read of input sees end of file at once
    // instead of the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    // The pointers point into `args`, which outlives the spawn call; the const_cast is only there
    // because posix_spawnp takes char* const[].
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The name keeps its '=' so that "PATH=" is not matched by an extra "PATHX=...". For example,
    // with the extra "ASAN_OPTIONS=x", "ASAN_OPTIONS=abc" is left out, while "ASAN=1" stays. An
    // entry without '=' gives an empty name, which every extra entry starts with, so it is dropped
    // whenever extras are given.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extraEnv) replaced = replaced || x.starts_with(name);
        if (!replaced) envp.push_back(*e);
    }
    // Extra entries go after the kept ones, so each name given in `extraEnv` appears once, with
    // the given value.
    for (const std::string& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] when it has no slash. It returns an error number
    // rather than setting errno, so only rc == 0 means a child exists, and -1 stands for every
    // failure.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Exit status of the child, or -1 when it did not end in time (it is killed then).
int WaitExit(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int wstatus = 0;
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        // A child ended by a signal reports 128 plus the signal number, as shells do; a crash with
        // SIGSEGV (11) gives 139. That keeps it apart from the 0 and 1 the tests expect.
        if (done == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        // waitpid returns 0 while the child runs. A negative result, for example for a pid that is
        // not our child, is reported like a timeout.
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            // After SIGKILL, the blocking waitpid reaps the child so no zombie is left behind.
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            return -1;
        }
        // Polling every 20 ms with WNOHANG is what lets the deadline be checked between waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// `status` is WaitExit's result, or -1 when the program could not be started; `out` and `err` hold
// the whole captured output text.
struct RunResult {
    int status;
    std::string out, err;
};

// The program's standard output and error go to hidden files in `dir`, which are read back and
// removed once it ends. TakeFolder skips the names starting with ".std" for the run still in
// progress.
RunResult RunSorvi(const fs::path& dir, std::vector<std::string> args, const std::vector<std::string>& env = {})
{
    args.insert(args.begin(), SORVI_EXE);
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    const pid_t pid = Spawn(dir, args, out, err, env);
    // When the program cannot start, the reason goes in `err`, so assertions that print `err` show
    // it.
    if (pid < 0) return {-1, "", "cannot start " + args[0]};
    // Every run gets 180 seconds; one that takes longer is killed and reports status -1.
    RunResult r{WaitExit(pid, 180), ReadFile(out), ReadFile(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// The program run in `dir` in a child whose address space is limited to `bytes`.
RunResult RunSorviLimited(const fs::path& dir, const std::vector<std::string>& args, rlim_t bytes)
{
    // This uses fork and exec rather than Spawn because setrlimit must act in the child alone. The
    // limit is set last, after the files are opened and the chdir is made, and execv keeps it for
    // the program.
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    std::vector<std::string> all{SORVI_EXE};
    all.insert(all.end(), args.begin(), args.end());
    // argv is built before fork, so the child only makes system calls between fork and exec.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Soft and hard limits are equal, so the program cannot raise its own address-space limit.
        const rlimit limit{bytes, bytes};
        // Status 126 means the child's setup failed and 127 means execv failed, following the
        // shell's convention. execv does not search PATH, so SORVI_EXE must be a path.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0 ||
            setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult r{pid < 0 ? -1 : WaitExit(pid, 180), ReadFile(out), ReadFile(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// This is the exact standard output for no argument, or for an option given without a project.
// These cases end with status 1 and print nothing on standard error.
const std::string kUsage = "USAGE: Sorvi [option] ConfigFile.txt\n"
                           "To RUN the simulation:\n"
                           "       Sorvi ConfigFile.txt\n"
                           "\n"
                           "To view the model:\n"
                           "       Sorvi [-view] ConfigFile.txt\n"
                           "\n"
                           "To extract planes from DXF files to TXT files:\n"
                           "       Sorvi [-dxf2txt] DXFfile [TXTfile].txt\n"
                           "\n"
                           "To get impulse responses from simulated geometry:\n"
                           "       Sorvi [-rayfiles] TXTfile.txt\n"
                           "\n"
                           "To auralize using previous simulation:\n"
                           "       Sorvi [-auralize] TXTfile.txt\n"
                           "\n";

// Replaces every occurrence of `key`, unlike Replaced, which replaces only the first. For example,
// both "{dir}" in kPaths become the folder.
std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// Checks that the markers occur in `text` in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& markers)
{
    // Each search starts just past the previous match, so the markers must occur in this order
    // without overlapping. A failing ASSERT returns only from this helper, so the calling test
    // goes on.
    std::size_t from = 0;
    for (const std::string& m : markers) {
        const std::size_t at = text.find(m, from);
        ASSERT_NE(at, std::string::npos) << "\"" << m << "\" missing after offset " << from << " in:\n" << text;
        from = at + m.size();
    }
}

// `outHead` is compared with the start of standard output, or with all of it when `exact` is set.
// An empty `errHas` requires an empty standard error.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string outHead;  // "{dir}" stands for the working directory
    bool exact;           // the whole output, not only its head
    std::string errHas;
    int status;
};

// gtest prints a parameter with PrintTo, so failures name the case instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// These are the header lines printed before any project is read, with "{dir}" replaced by the
// case's folder, as used in the cases below.
const std::string kPaths = "===========================================\n"
                           "Software Path: {dir}\n"
                           "AcousticData Path: {dir}\n";

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, PrintAndEndWithTheirStatus)
{
    const CommandCase& c = GetParam();
    // Every case gets its own folder, named after the case.
    ScratchDir dir(std::string("cmd-") + c.name);
    // Every case's folder holds a project with a plane on an undefined layer, but only
    // PlaneOnUndefinedLayer names it. The message it expects quotes that layer, "(Nowhere)".
    WriteFile(dir.path() / "undefined_layer.txt", BoxProject({.wallsLayer = "Nowhere"}));
    const RunResult r = RunSorvi(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The folder's path replaces "{dir}" in the expected head; the program prints the working
    // directory it was started in.
    const std::string head = Replace(c.outHead, "{dir}", dir.path().string());
    if (c.exact)
        EXPECT_EQ(r.out, head);
    else
        EXPECT_EQ(r.out.substr(0, head.size()), head);
    // A case with no expected error text must write nothing at all to standard error.
    if (c.errHas.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    // Nothing refused leaves a file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "new.txt"));
    // A refused command writes no report, and the conversion cases leave no output project behind.
    EXPECT_FALSE(fs::exists(dir.path() / "SIM-INFO.txt"));
}

// A -dxf2txt command line short of two files prints this on standard error and nothing on standard
// output.
const char* const kDxfUsage = "Please check usage: Sorvi -dxf2txt dxffile outfile\n";

// The name generator uses each case's name, which must therefore be a valid test-name identifier,
// as every one here is. OptionCaseMatters shows that "-VIEW" is taken as a project file, not as
// the option.
INSTANTIATE_TEST_SUITE_P(
    Sorvi, CommandLines,
    ::testing::Values(CommandCase{"NoArgument", {}, kUsage, true, "", 1},
                      CommandCase{"ViewAlone", {"-view"}, kUsage, true, "", 1},
                      CommandCase{"RayfilesAlone", {"-rayfiles"}, kUsage, true, "", 1},
                      CommandCase{"AuralizeAlone", {"-auralize"}, kUsage, true, "", 1},
                      CommandCase{"DxfAlone", {"-dxf2txt"}, "", true, kDxfUsage, 1},
                      CommandCase{"DxfWithOneFile", {"-dxf2txt", "new.dxf"}, "", true, kDxfUsage, 1},
                      CommandCase{"DxfUnreadable", {"-dxf2txt", "missing.dxf", "new.txt"}, "", true, "missing.dxf", 1},
                      CommandCase{"UnknownProject",
                                  {"nothere.txt"},
                                  kPaths + "Project Path: {dir}\nProject Name: nothere.txt\n",
                                  false,
                                  "Cannot open nothere.txt for reading",
                                  1},
                      CommandCase{"OptionCaseMatters", {"-VIEW"}, kPaths, false, "Cannot open -VIEW for reading", 1},
                      CommandCase{"RayfilesUnknownProject",
                                  {"-rayfiles", "nothere.txt"},
                                  kPaths,
                                  false,
                                  "Cannot open nothere.txt for reading",
                                  1},
                      CommandCase{"PlaneOnUndefinedLayer", {"undefined_layer.txt"}, kPaths, false, "(Nowhere)", 1}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A missing file counts as size 0, so the size checks fail instead of file_size throwing.
std::uintmax_t SizeOf(const fs::path& p)
{
    return fs::exists(p) ? fs::file_size(p) : 0;
}

TEST(SorviRun, ProjectInASubfolderThenRayFilesThenAuralize)
{
    ScratchDir dir("run");
    const fs::path proj = dir.path() / "proj";
    // The project sits in a subfolder and is named by a relative path. This checks that results go
    // beside the project while the report stays in the working directory.
    WriteFile(proj / "box.txt", BoxProject({.auralization = 1, .lateRays = 1}));

    const RunResult run = RunSorvi(dir.path(), {"proj/box.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // ExpectInOrder checks both that these lines appear and their order, from the project's setup
    // through the simulation to the clean-up.
    ExpectInOrder(run.out,
                  {"Project Path: proj\n", "Project Name: box.txt\n", "ENVIRONMENT SETUP",
                   "Volume estimated from Mean Free Path = ", "Room Volume = 30.00 m3\n",
                   "Total Surface Area = 59.00 m2\n", "Room Center: 2.00 1.50 1.25\n",
                   "Estimated T60 (WITH AIR ABSORPTION):\n", "Area by materials:\n",
                   "Press 'ESC' key to finish (interrupt) simulation.\n", "Calculating acoustic parameters ... Done!",
                   "All planes reflected rays.\n", "Removing old files", "lost rays ...done.\n", "Room Cleared.\n"});
    // The processing time must be the last line and show 00:00:SS, so the whole run must take
    // under a minute.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("Room Cleared\\.\nProcessing Time: 00:00:\\d\\d \\(H:M:S\\)\n$")))
        << run.out;
    // No value in the printed report may be "nan".
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;

    // The information report lands in the working directory, the results in the project folder.
    EXPECT_TRUE(fs::exists(dir.path() / "SIM-INFO.txt"));
    EXPECT_FALSE(fs::exists(proj / "SIM-INFO.txt"));
    for (const char* f : {"S001-R001.txt", "PARAMS-S001-R001.txt", "RAYS-S001-R001.txt", "S001-R001-IR.wav",
                          "S001-R001.wav", "SALL-R001.wav"}) {
        EXPECT_TRUE(fs::exists(proj / f)) << f;
        EXPECT_FALSE(fs::exists(dir.path() / f)) << f;
    }
    // The ray file's size is kept to show that neither stored-file mode rewrites or empties it.
    const std::uintmax_t raySize = SizeOf(proj / "RAYS-S001-R001.txt");
    ASSERT_GT(raySize, 0u);

    // Responses from the stored rays: no report, no processing time, the ray files kept.
    fs::remove(dir.path() / "SIM-INFO.txt");
    fs::remove(proj / "S001-R001.txt");
    fs::remove(proj / "PARAMS-S001-R001.txt");
    const RunResult rays = RunSorvi(dir.path(), {"-rayfiles", "proj/box.txt"});
    ASSERT_EQ(rays.status, 0) << rays.out << rays.err;
    // The stored-file modes end with "SalaClear" instead of the run's "Room Cleared." and
    // processing time.
    EXPECT_TRUE(rays.out.ends_with("SalaClear\n")) << rays.out;
    EXPECT_EQ(rays.out.find("Processing Time"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "SIM-INFO.txt"));
    EXPECT_GT(SizeOf(proj / "S001-R001.txt"), 0u);
    EXPECT_GT(SizeOf(proj / "PARAMS-S001-R001.txt"), 0u);
    EXPECT_EQ(SizeOf(proj / "RAYS-S001-R001.txt"), raySize);

    // Auralization from the stored responses rewrites the sound files and empties no ray file.
    const std::string response = ReadFile(proj / "S001-R001.txt");
    for (const char* f : {"S001-R001-IR.wav", "S001-R001.wav", "SALL-R001.wav"}) fs::remove(proj / f);
    const RunResult aur = RunSorvi(dir.path(), {"-auralize", "proj/box.txt"});
    ASSERT_EQ(aur.status, 0) << aur.out << aur.err;
    EXPECT_TRUE(aur.out.ends_with("SalaClear\n")) << aur.out;
    // Above 44 bytes, the size of a plain PCM WAV header, each sound holds some samples.
    for (const char* f : {"S001-R001-IR.wav", "S001-R001.wav", "SALL-R001.wav"}) EXPECT_GT(SizeOf(proj / f), 44u) << f;
    EXPECT_EQ(SizeOf(proj / "RAYS-S001-R001.txt"), raySize);
    EXPECT_EQ(ReadFile(proj / "S001-R001.txt"), response);
    EXPECT_FALSE(fs::exists(dir.path() / "SIM-INFO.txt"));
}

// ---------------------------------------------------------------------------------------------
// The viewer window, on the X display of the test run (xvfb-run in scripts/test.sh).

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// -rayfiles and -auralize weigh what they allocate themselves, not what a run would: both run
// within an address space smaller than the run's clustering budget alone, and under one smaller
// than their own need they are refused with that need, leaving the results as they were.
TEST(SorviRun, StoredFileModesWeighTheirOwnMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    // A MAX_TIME of 30 s makes the stored responses long, so the modes' memory need is large
    // enough for the limits below to matter.
    ScratchDir dir("modes-memory");
    const fs::path proj = dir.path() / "proj";
    WriteFile(proj / "box.txt", BoxProject({.maxTime = "30.0", .auralization = 1, .lateRays = 1}));
    const RunResult run = RunSorvi(dir.path(), {"proj/box.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    constexpr rlim_t kMB = rlim_t{1} << 20;
    for (const char* mode : {"-auralize", "-rayfiles"}) {
        SCOPED_TRACE(mode);
        // 900 MB must be enough for the mode itself. The comment above says the run's clustering
        // budget alone is larger than this.
        const RunResult fits = RunSorviLimited(dir.path(), {mode, "proj/box.txt"}, 900 * kMB);
        EXPECT_EQ(fits.status, 0) << fits.out << fits.err;
        EXPECT_TRUE(fits.out.ends_with("SalaClear\n")) << fits.out;

        const std::string before = ReadFile(proj / "S001-R001.txt");
        // Under 90 MB, the mode must refuse with its own need before it writes anything.
        const RunResult refused = RunSorviLimited(dir.path(), {mode, "proj/box.txt"}, 90 * kMB);
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        const std::string said = refused.out + refused.err;
        EXPECT_NE(said.find(std::string(mode) + " needs at least"), std::string::npos) << said;
        EXPECT_NE(said.find("its address-space limit"), std::string::npos) << said;
        // The refusal must not be one that counts rays, the way the run's memory check does.
        EXPECT_EQ(said.find("rays,"), std::string::npos) << said;
        // After a refusal the stored response is byte for byte as before.
        EXPECT_EQ(ReadFile(proj / "S001-R001.txt"), before);
    }
}

// Wherever an address-space limit stops -rayfiles or -auralize, from the check's refusal up to
// where the mode fits, it says so in one message that names the mode: never a status without a
// message, never an allocation failure that leaves the mode unsaid.
TEST(SorviRun, StoredFileModesStoppedForMemoryNameTheMode)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    ScratchDir dir("modes-memory-stops");
    const fs::path proj = dir.path() / "proj";
    WriteFile(proj / "box.txt", BoxProject({.rays = 1002, .maxTime = "2.0", .auralization = 1, .lateRays = 1}));
    const RunResult run = RunSorvi(dir.path(), {"proj/box.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    constexpr rlim_t kMB = rlim_t{1} << 20;
    // The limit rises from 30 MB in steps of 2 MB until the mode first succeeds. Every limit below
    // that point must fail in the way the test's comment describes, and 400 MB must be enough.
    for (const std::string mode : {"-auralize", "-rayfiles"}) {
        const std::string before = ReadFile(proj / "S001-R001.txt");
        bool fitted = false;
        for (rlim_t mb = 30; mb <= 400 && !fitted; mb += 2) {
            SCOPED_TRACE(mode + " within " + std::to_string(mb) + " MB");
            const RunResult r = RunSorviLimited(dir.path(), {mode, "proj/box.txt"}, mb * kMB);
            if (r.status == 0) {
                fitted = true;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find(mode), std::string::npos) << r.err;
            std::size_t messages = 0;
            // Counts occurrences of "Error: " (7 characters, hence the step), so two messages, or
            // one message with a second allocation failure, are caught.
            for (std::size_t at = 0; (at = r.err.find("Error: ", at)) != std::string::npos; at += 7) ++messages;
            EXPECT_EQ(messages, 1u) << r.err;
            EXPECT_NE(r.err.find(mode + " needs at least"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("No results were changed."), std::string::npos) << r.err;
            // However far the mode got before it stopped, the stored response is untouched.
            EXPECT_EQ(ReadFile(proj / "S001-R001.txt"), before);
        }
        // If no limit up to 400 MB lets the mode succeed, the test fails here.
        EXPECT_TRUE(fitted) << mode;
    }
}

// Reads a binary P6 image: magic, width, height and maxval separated by white space, then one
// white-space byte, then the raw RGB bytes. Header comments are not handled. Any unexpected header
// or short read gives an empty Image, whose width 0 fails the size checks.
Image ReadPPM(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Image img;
    in >> magic >> img.width >> img.height >> maxval;
    // Consumes the single white-space byte after maxval, so reading starts at the first pixel.
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return {};
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    return in ? img : Image{};
}

// Looks for an executable named `name` in each PATH folder. Empty PATH entries are skipped, and an
// unset PATH finds nothing.
bool HaveProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs xdotool with the arguments; its standard output.
std::string Xdotool(const fs::path& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    const fs::path out = dir / ".xdo.out", err = dir / ".xdo.err";
    const pid_t pid = Spawn(dir, all, out, err);
    if (pid < 0) return "";
    WaitExit(pid, 60);
    return ReadFile(out);
}

// A non-empty `problem` means the viewer could not be driven, or had to be killed. `status` stays
// -1 unless the viewer ended and was waited for.
struct ViewerRun {
    int status = -1;
    std::string out, err, problem;
};

// Starts the viewer with `args`, waits for its first frame (written to `snapshot`), sends the
// keys to its window and waits for the process to end. One window at a time: the window is
// found by its title.
ViewerRun RunViewer(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& keys,
                    const fs::path& snapshot)
{
    // The viewer writes the labelled screen positions to the snapshot's name plus ".txt". The loop
    // below takes that file's appearance as the frame being ready.
    const fs::path places = snapshot.string() + ".txt";
    const fs::path out = dir / "viewer.out", err = dir / "viewer.err";
    std::vector<std::string> all{SORVI_EXE};
    all.insert(all.end(), args.begin(), args.end());
    // The GL driver keeps allocations to the end of the process: no leak report for this one.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Leak detection is turned off by appending to any ASAN_OPTIONS already set. When none is set,
    // the value starts with ':'.
    const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
    // SORVI_VIEWER_SNAPSHOT tells the viewer where to write its first frame.
    const pid_t pid = Spawn(dir, all, out, err, {"SORVI_VIEWER_SNAPSHOT=" + snapshot.string(), asanOptions});
    ViewerRun run;
    if (pid < 0) {
        run.problem = "cannot start the viewer";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(places) && std::chrono::steady_clock::now() < deadline) {
        int wstatus;
        // If the viewer exits before the places file appears, its error output is kept to explain
        // why.
        if (waitpid(pid, &wstatus, WNOHANG) == pid) {
            run.problem = "the viewer ended before its first frame";
            run.err = ReadFile(err);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After a minute without a frame, the viewer is killed and reaped.
    if (!fs::exists(places)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        run.problem = "no frame within a minute";
        return run;
    }
    // The frame is drawn; the window's title can reach the window manager just after it.
    std::string window;
    const auto titled = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each search runs xdotool anew, with no pause between calls. Only the first of several
    // matching windows is used, which is why only one viewer may be open at a time.
    while (window.empty() && std::chrono::steady_clock::now() < titled) {
        window = Xdotool(dir, {"search", "--name", "^SORVI VIEWER$"});
        window = window.substr(0, window.find('\n'));
    }
    // Even without a window, the keys are sent and the viewer is still waited for, so its process
    // is reaped; WaitExit kills it after 60 seconds.
    if (window.empty()) run.problem = "no window titled SORVI VIEWER";
    // The keys are sent in order, each by a separate xdotool call to the found window.
    for (const std::string& k : keys) Xdotool(dir, {"key", "--window", window, k});
    run.status = WaitExit(pid, 60);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

TEST(SorviViewer, KeysFirstFrameAndConvertedDrawing)
{
    if (!std::getenv("DISPLAY") || !HaveProgram("xdotool")) GTEST_SKIP() << "no X display or no xdotool";
    ScratchDir dir("viewer");
    WriteFile(dir.path() / "proj" / "box.txt", BoxProject());
    // A single lost-ray record for the viewer to show; the output below expects "view lost rays =
    // 1".
    WriteFile(dir.path() / "proj" / "LostRays.txt", "2.00 1.50 1.25 0 0 1 3 0\n");
    const fs::path snapshot = dir.path() / "frame.ppm", places = dir.path() / "frame.ppm.txt";

    // The keys go to the viewer in this order. Status 0 afterwards requires that it ended on its
    // own, and the viewer must also write its output lines.
    const ViewerRun view = RunViewer(dir.path(), {"-view", "proj/box.txt"}, {"n", "l", "q"}, snapshot);
    ASSERT_EQ(view.problem, "") << view.err;
    EXPECT_EQ(view.status, 0) << view.err;
    ExpectInOrder(view.out, {"Room Center: 2.00 1.50 1.25\n", "2 - layer Walls\n", "view lost rays = 1\n",
                             "lost rays ...done.\n"});
    EXPECT_TRUE(view.out.ends_with("SalaClear\n")) << view.out;

    // The first frame: white background, the source red and the receiver green where gluProject
    // puts their centres.
    const Image img = ReadPPM(snapshot);
    // The snapshot is of a 1024 x 768 window.
    ASSERT_EQ(img.width, 1024);
    ASSERT_EQ(img.height, 768);
    // Both top corners must be pure white, the background.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{1021, 2}}) {
        const unsigned char* p = img.At(x, y);
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 255);
        EXPECT_EQ(p[2], 255);
    }
    // Each line of the places file is a label and x y pixel coordinates. A label starting with 'S'
    // is a source, to be red; any other is a receiver, to be green.
    std::istringstream lines(ReadFile(places));
    int checked = 0;
    for (std::string label; lines >> label;) {
        double x = 0, y = 0;
        lines >> x >> y;
        ASSERT_TRUE(x >= 0 && x < img.width && y >= 0 && y < img.height) << label;
        const unsigned char* p = img.At(static_cast<int>(x), static_cast<int>(y));
        // `main` is the channel index that must be bright: 0 (red) for sources, 1 (green) for
        // receivers. The other colour channel and blue must be dark.
        const int main = label[0] == 'S' ? 0 : 1;  // red sources, green receivers
        EXPECT_GT(p[main], 150) << label << " " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        EXPECT_LT(p[1 - main], 80) << label;
        EXPECT_LT(p[2], 80) << label;
        ++checked;
    }
    // The box has one source and one receiver, so exactly two places must have been checked.
    EXPECT_EQ(checked, 2);

    // A drawing converted to a new project (sections, then default settings and material) and
    // shown at once.
    fs::create_directories(dir.path() / "conv");
    // The drawing is read from the source tree, and the new project is written into conv beside
    // the viewer's folder.
    const fs::path drawing = fs::path(SORVI_SOURCE_DIR) / "tests" / "room" / "dxf" / "room.dxf";
    const ViewerRun conv =
        RunViewer(dir.path(), {"-dxf2txt", drawing.string(), "conv/new.txt"}, {"q"}, dir.path() / "conv.ppm");
    ASSERT_EQ(conv.problem, "") << conv.err;
    EXPECT_EQ(conv.status, 0) << conv.err;
    // After conversion the new project is loaded at once, so its setup report appears in the same
    // output.
    ExpectInOrder(conv.out, {"Project Path: conv\n", "Project Name: new.txt\n", "Room Volume = ", "SalaClear\n"});
    const std::string written = ReadFile(dir.path() / "conv" / "new.txt");
    ExpectInOrder(written, {"<PLANES>", "<SOURCES>", "<RECEIVERS>", "<ENVIRONMENT>", "<SIMULATION>", "<MATERIALS>",
                            "DEFAULT_MAT"});
    // Converting and showing run no simulation, so no response is written.
    EXPECT_FALSE(fs::exists(dir.path() / "conv" / "S001-R001.txt"));
}

// ---------------------------------------------------------------------------------------------
// Bad input against results already on disk: every case ends with its message and status 1,
// and the files of an earlier good run stay byte for byte as they were.

using Snapshot = std::map<std::string, std::string>;

// Every file under the folder (relative name -> bytes), without the captured outputs.
Snapshot TakeFolder(const fs::path& folder)
{
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string name = fs::relative(e.path(), folder).string();
        if (name.starts_with(".std")) continue;
        s[name] = ReadFile(e.path());
    }
    return s;
}

// A finished run of the box (auralized, late arrivals stored) in <dir>/proj, made once.
const fs::path& GoodRun()
{
    static ScratchDir dir("goodrun");
    static bool done = false;
    if (!done) {
        WriteFile(dir.path() / "proj" / "box.txt", BoxProject({.rays = 202, .auralization = 1, .lateRays = 1}));
        const RunResult r = RunSorvi(dir.path(), {"proj/box.txt"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        done = true;
    }
    return dir.path();
}

// `damage` runs on the copy of the good run's folder before the snapshot is taken, so it counts as
// the starting state. Only the program's own changes are compared.
struct BadCase {
    const char* name;
    std::vector<std::string> args;                // run in the case's folder
    std::function<void(const fs::path&)> damage;  // on the copy of the good run's folder
    std::string message;                          // part of what the error output says
};

void Put(const fs::path& p, const std::string& text)
{
    WriteFile(p, text);
}

// The text with its first line replaced.
std::string FirstLine(const std::string& text, const std::string& line)
{
    std::string out = line;
    out.append(text, text.find('\n'), std::string::npos);
    return out;
}

TEST(SorviBadInput, RefusedWithAMessageAndNothingOnDiskChanged)
{
    const fs::path good = GoodRun();
    ASSERT_TRUE(fs::exists(good / "proj" / "PARAMS-S001-R001.txt"));
    const std::string box = BoxProject({.rays = 202, .auralization = 1, .lateRays = 1});
    const std::string proj = "proj/box.txt";
    const std::string rays = "proj/RAYS-S001-R001.txt", response = "proj/S001-R001.txt";
    // Returns a damage that writes `text` as the project file of the copied folder.
    const auto project = [&](std::string text) { return [text](const fs::path& d) { Put(d / "proj/box.txt", text); }; };
    // Returns a damage that reads the named file, transforms its text with `f`, and writes it
    // back.
    const auto file = [](std::string name, std::function<std::string(std::string)> f) {
        return [name, f](const fs::path& d) { Put(d / name, f(ReadFile(d / name))); };
    };
    const std::string carpet = "Carpet 0.10 0.10 0.20 0.30 0.40 0.50 0.50 0.50 0.50 0.10\n";
    // The literal is split because a hex escape takes every hex digit after it. Without the split,
    // the letters that follow \x7F would join the escape. The bytes include NULs, so the string is
    // built from the length sizeof - 1, not from the pointer alone.
    static const char kJunk[] = "\x7F"
                                "ELF\x02\x01\x01\0\0\0\xFF\xFE<\x01";
    // A byte-order mark, then each character followed by a zero byte, gives the box's text as
    // little-endian UTF-16.
    std::string utf16 = "\xFF\xFE";
    for (char c : box) utf16 += std::string{c, '\0'};

    const std::vector<BadCase> cases = {
        // The run: nothing is deleted before the project is known to be able to run.
        {"empty project", {proj}, project(""), "holds no project section"},
        {"binary junk", {proj}, project(std::string(kJunk, sizeof kJunk - 1)), "holds no project section"},
        {"UTF-16 project", {proj}, project(utf16), "holds no project section"},
        {"cut before the receivers", {proj}, project(Cut(box, "<LAYERS::RECEIVER>")), "No receiver was defined"},
        {"lower-case tags",
         {proj},
         project(Replace(Replace(box, "<RECEIVERS>", "<receivers>"), "</RECEIVERS>", "</receivers>")),
         "No receiver was defined"},
        {"project is a folder", {"proj"}, [](const fs::path&) {}, "proj is a folder, not a project file"},
        {"temperature -600",
         {proj},
         project(Replace(box, "TEMPERATURE = 20.0", "TEMPERATURE = -600")),
         "absolute zero"},
        {"temperature -552.33",
         {proj},
         project(Replace(box, "TEMPERATURE = 20.0", "TEMPERATURE = -552.33")),
         "absolute zero"},
        {"absorption -0.5",
         {proj},
         project(Replace(box, carpet, "Carpet -0.5 0.10 0.20 0.30 0.40 0.50 0.50 0.50 0.50 0.10\n")),
         "Absorption '-0.5' on MATERIALS section, line 1, is below 0."},
        {"scattering -2",
         {proj},
         project(Replace(box, carpet, "Carpet 0.10 0.10 0.20 0.30 0.40 0.50 0.50 0.50 0.50 -2\n")),
         "Scattering '-2' on MATERIALS section, line 1, lies outside 0 ... 1."},
        {"MAX_TIME 1e9",
         {proj},
         project(Replace(box, "MAX_TIME = 0.30", "MAX_TIME = 1e9")),
         "longer than a response can be"},
        {"rays and length beyond memory",
         {proj},
         project(Replace(Replace(box, " 202 0.0", " 2147483647 0.0"), "MAX_TIME = 0.30", "MAX_TIME = 90000")),
         "GB of memory"},
        {"unsupported sample rate",
         {proj},
         project(Replace(box, "SAMPLE_RATE = 44100", "SAMPLE_RATE = 22050")),
         "SAMPLE_RATE = 22050 Hz is not supported"},
        {"huge bad token",
         {proj},
         project(Replace(box, " 202 0.0", " " + std::string(1 << 20, '7') + "x 0.0")),
         "Invalid number '777"},
        {"project named as a response",
         {"proj/S001-R001.txt"},
         [&](const fs::path& d) {
             // The real response is copied aside, then overwritten with a valid project. The
             // program must still refuse a project named like a result file.
             fs::copy_file(d / "proj/S001-R001.txt", d / "proj/keep.txt");
             Put(d / "proj/S001-R001.txt", box);
         },
         "has the name of a result file"},
        // Responses rebuilt from ray files: every ray file is checked first.
        {"rayfiles without late arrivals",
         {"-rayfiles", proj},
         project(Replace(box, "SAVE_LATE_RAYS = 1", "SAVE_LATE_RAYS = 0")),
         "SAVE_LATE_RAYS = 0"},
        {"ray file missing", {"-rayfiles", proj}, [&](const fs::path& d) { fs::remove(d / rays); }, "is missing"},
        {"ray file empty", {"-rayfiles", proj}, file(rays, [](std::string) { return std::string(); }), "is empty"},
        {"ray file junk",
         {"-rayfiles", proj},
         file(rays, [](std::string) { return std::string("junk\n"); }),
         "line 1, is not an arrival record"},
        {"ray file cut",
         {"-rayfiles", proj},
         file(rays, [](std::string t) { return t.substr(0, t.size() / 2 + 3); }),
         "is cut short"},
        {"ray file nan",
         {"-rayfiles", proj},
         file(rays,
              [](std::string t) {
                  // `b` is the second space, so the third field is replaced by "nan". For example,
                  // "a b c d" becomes "a b nan d".
                  const auto b = t.find(' ', t.find(' ') + 1);
                  return t.substr(0, b) + " nan" + t.substr(t.find(' ', b + 1));
              }),
         "line 1, is not an arrival record"},
        // Responses auralized again: every response and its direct sound are checked first.
        {"response missing", {"-auralize", proj}, [&](const fs::path& d) { fs::remove(d / response); }, "is missing"},
        {"response empty", {"-auralize", proj}, file(response, [](std::string) { return std::string(); }), "is empty"},
        {"response junk",
         {"-auralize", proj},
         file(response, [](std::string) { return std::string("junk\n"); }),
         "line 1, does not hold 1 finite values"},
        {"response truncated",
         {"-auralize", proj},
         file(response, [](std::string t) { return t.substr(0, t.find('\n', t.size() / 2) + 1); }),
         "of the 13230 values"},
        {"response nan",
         {"-auralize", proj},
         file(response, [](std::string t) { return FirstLine(t, "nan"); }),
         "line 1, does not hold 1 finite values"},
        {"response 1e38",
         {"-auralize", proj},
         file(response, [](std::string t) { return FirstLine(t, "1e38"); }),
         "line 1, does not hold 1 finite values"},
        {"parameters missing",
         {"-auralize", proj},
         [](const fs::path& d) { fs::remove(d / "proj/PARAMS-S001-R001.txt"); },
         "holds no direct sound"},
        // A conversion never writes over its own drawing.
        {"dxf2txt onto itself",
         {"-dxf2txt", "proj/room.dxf", "proj/room.dxf"},
         [](const fs::path& d) {
             // The drawing is copied into proj, so its own path is both the input and the output.
             fs::copy_file(fs::path(SORVI_SOURCE_DIR) / "tests/room/dxf/room.dxf", d / "proj/room.dxf");
         },
         "is the drawing itself"},
    };
    // Each case works on its own copy of the good run. overwrite_existing lets the copy replace
    // the files already in the fresh folder.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Folders are named by the case's index, because case names contain spaces.
        ScratchDir dir(std::string("bad-") + std::to_string(&c - cases.data()));
        fs::copy(good, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        c.damage(dir.path());
        const Snapshot before = TakeFolder(dir.path());
        const RunResult r = RunSorvi(dir.path(), c.args);
        EXPECT_EQ(r.status, 1) << r.out << r.err.substr(0, 2000);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
        // The error output must stay short even when the input is huge. For example, the 1 MiB
        // token must not be echoed in full.
        EXPECT_LT(r.err.size(), 2048u) << "messages are cut at 511 characters";
        const Snapshot after = TakeFolder(dir.path());
        // Every file that existed must survive unchanged. SIM-INFO.txt is the one exception, since
        // the report of the project just read may be written.
        for (const auto& [name, bytes] : before) {
            if (name == "SIM-INFO.txt") continue;  // the report of the project just read
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name << " was deleted";
            EXPECT_TRUE(it->second == bytes) << name << " was changed";
        }
        // No file other than the report may appear.
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) || name == "SIM-INFO.txt") << name << " was written";
    }
}

// What may run does, and keeps what it must: a project named like a result file survives its own
// clean-up, and auralizing good results again writes them back as they were, direct sound too.
TEST(SorviBadInput, ProjectFileSurvivesItsRunAndAuralizingKeepsTheResults)
{
    // Each project is named like a result file: a ray file, a parameter file, or another
    // receiver's response. The run's clean-up of old results must not remove or change it.
    for (const char* name : {"RAYS-hall.txt", "PARAMS-hall.txt", "S001-R002.txt"}) {
        ScratchDir dir(std::string("name-") + name);
        const std::string box = BoxProject({.rays = 202});
        WriteFile(dir.path() / name, box);
        const RunResult r = RunSorvi(dir.path(), {name});
        EXPECT_EQ(r.status, 0) << name << r.out << r.err;
        EXPECT_EQ(ReadFile(dir.path() / name), box) << name;
    }

    // Responses rebuilt from the ray files of a run with hit files leave the hit files alone.
    {
        ScratchDir hits("rayfiles-hits");
        std::string box = BoxProject({.rays = 202, .lateRays = 1});
        // Inserted just before the section's end tag, so the project still parses.
        box.insert(box.find("</SIMULATION>"), "HIT_FILES = 1\n");
        WriteFile(hits.path() / "box.txt", box);
        ASSERT_EQ(RunSorvi(hits.path(), {"box.txt"}).status, 0);
        const std::string hitFile = ReadFile(hits.path() / "HITS-S001-R001.txt");
        const std::string earlyHits = ReadFile(hits.path() / "HITS-S001-R001-EARLY.txt");
        // At least one hit file holds text, so the byte comparisons after -rayfiles below test
        // something.
        EXPECT_FALSE(hitFile.empty() && earlyHits.empty());
        const RunResult again = RunSorvi(hits.path(), {"-rayfiles", "box.txt"});
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(ReadFile(hits.path() / "HITS-S001-R001.txt"), hitFile);
        EXPECT_EQ(ReadFile(hits.path() / "HITS-S001-R001-EARLY.txt"), earlyHits);
    }

    // Auralizing the good run unchanged must leave its parameters, response and ray files byte for
    // byte as the run wrote them.
    ScratchDir dir("auralize-again");
    fs::copy(GoodRun(), dir.path(), fs::copy_options::recursive);
    const Snapshot before = TakeFolder(dir.path() / "proj");
    const RunResult r = RunSorvi(dir.path(), {"-auralize", "proj/box.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Snapshot after = TakeFolder(dir.path() / "proj");
    for (const char* f : {"PARAMS-S001-R001.txt", "S001-R001.txt", "RAYS-S001-R001.txt"})
        EXPECT_EQ(after.at(f), before.at(f)) << f;
    // The direct sound in the parameters must not be written back as "-inf".
    EXPECT_EQ(after.at("PARAMS-S001-R001.txt").find("-inf"), std::string::npos);
}

}  // namespace

#else

// Stands in for the whole suite when SORVI_EXE is not defined, so the program's tests show as
// skipped instead of missing.
TEST(SorviProgram, NotBuilt)
{
    GTEST_SKIP() << "the program Sorvi is not built (SORVI_GUI off)";
}

#endif
