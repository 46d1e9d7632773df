// The memory that -auralize and -rayfiles allocate, as their checks estimate it, against the
// address space they were measured to need (the smallest `ulimit -v` under which each ran to
// its end, by bisection to 1 MiB; on four threads the most of repeated runs) on the example
// projects, a 12-receiver grid and a 240 s dry sound, on one and on four threads. The needs include the process itself and the loaded
// project, which the check adds as it finds them (kProcessMiB); the estimates do not.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "simulation/MemoryEstimates.h"
#include "simulation/PairFileNames.h"
#include "simulation/RoomRunSupport.h"
#include "simulation/RunChecks.h"
#include "support/FileText.h"

namespace {

using runtest::AddReceiver;
using runtest::AddSource;
using runtest::MakeBox;
using runtest::Scratch;

constexpr double kMiB = 1 << 20;
constexpr double kProcessMiB = 17.0;  // the console's address space when it checks

// A mono PCM WAV file of `frames` silent samples of `bits` bits.
void WriteSilentWav(const std::filesystem::path& path, std::uint32_t frames, std::uint16_t bits);

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits)
{
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

std::string Example(const char* name)
{
    return ReadFile(std::filesystem::path(SORVI_SOURCE_DIR) / "examples" / name);
}

// The shoebox with twelve receivers in a row 0.8 m apart, 1 s responses.
std::string Grid12()
{
    std::string receivers = "<RECEIVERS>\n";
    for (int r = 0; r < 12; ++r) receivers += std::to_string(0.5 + 0.8 * r) + " 2.00 1.20 0.3 0.0 Listener\n";
    std::string text = Replaced(Example("shoebox.txt"), {{"MAX_TIME = 2.00", "MAX_TIME = 1.00"},
                                                         {"AURALIZATION = 0", "AURALIZATION = 1"},
                                                         {"SAVE_LATE_RAYS = 0", "SAVE_LATE_RAYS = 1"}});
    const std::size_t from = text.find("<RECEIVERS>"), to = text.find("</RECEIVERS>");
    return text.replace(from, to - from, receivers);
}

struct ModeCase {
    const char* name;
    std::string (*project)();
    bool rayFiles;     // the mode: -rayfiles, else -auralize
    double rayFileMB;  // size of every stored ray file, bytes / 1e6 (0: none)
    unsigned threads;
    double neededMiB;  // measured
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Shoebox()
{
    return Example("shoebox.txt");
}
std::string LectureRoom()
{
    return Example("lecture_room.txt");
}
std::string LectureRoomLateRays()
{
    return Replaced(Example("lecture_room.txt"), {{"SAVE_LATE_RAYS = 0", "SAVE_LATE_RAYS = 1"}});
}
std::string DrySound240()
{
    return Replaced(Example("shoebox.txt"),
                    {{"AURALIZATION = 0", "AURALIZATION = 1"}, {"Speaker NONE", "Speaker dry.wav"}});
}

class StoredModesMemory : public testing::TestWithParam<ModeCase> {};

// Each estimate, with the process's own share, lies within a third of the measured need; that of
// -auralize covers it.
TEST_P(StoredModesMemory, EstimateLiesWithinAThirdOfTheMeasuredNeed)
{
    const ModeCase& c = GetParam();
    Scratch folder("stored-modes-memory");
    const std::filesystem::path project = folder.dir / "room.txt";
    ASSERT_TRUE(WriteFile(project, c.project()));
    WriteSilentWav(folder.dir / "dry.wav", 240 * 44100, 16);
    ProjectLoad load;
    runtest::Quiet([&] { load = LoadProject(project.string(), ProjectChain::Short); });
    ASSERT_TRUE(load) << load.error;
    std::unique_ptr<TRoom> room = std::move(load.room);
    room->run.TracerThreads = c.threads;
    if (c.rayFileMB > 0.0)
        for (unsigned S = 0; S < room->NumSources; ++S)
            for (unsigned R = 0; R < room->NumReceivers; ++R) {
                const std::string path = room->ProjectFile(PairFileName(PairFileKind::Rays, S, R));
                std::ofstream{path};
                std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.rayFileMB * 1e6));
            }
    const double bytes = c.rayFiles ? RayFilesMemoryBytes(*room) : AuralizeMemoryBytes(*room);
    const double estimate = bytes / kMiB + kProcessMiB;
    EXPECT_GE(estimate, c.neededMiB * 2.0 / 3.0) << "needed " << c.neededMiB << " MiB";
    // Below the need, a limit between the two passes the check and the mode stops half way.
    if (!c.rayFiles) {
        EXPECT_GE(estimate, c.neededMiB) << "needed " << c.neededMiB << " MiB";
    }
    EXPECT_LE(estimate, c.neededMiB * 4.0 / 3.0) << "needed " << c.neededMiB << " MiB";
    runtest::Free(room);
}

INSTANTIATE_TEST_SUITE_P(Measured, StoredModesMemory,
                         testing::Values(ModeCase{"ShoeboxAuralize1", Shoebox, false, 0.0, 1, 56},
                                         ModeCase{"ShoeboxAuralize4", Shoebox, false, 0.0, 4, 56},
                                         ModeCase{"LectureRoomAuralize1", LectureRoom, false, 0.0, 1, 76},
                                         ModeCase{"LectureRoomAuralize4", LectureRoom, false, 0.0, 4, 138},
                                         ModeCase{"LectureRoomRayFiles1", LectureRoomLateRays, true, 101.8, 1, 174},
                                         ModeCase{"LectureRoomRayFiles4", LectureRoomLateRays, true, 101.8, 4, 437},
                                         ModeCase{"DrySound240Auralize1", DrySound240, false, 0.0, 1, 175},
                                         ModeCase{"DrySound240Auralize4", DrySound240, false, 0.0, 4, 175},
                                         ModeCase{"Grid12Auralize1", Grid12, false, 0.0, 1, 65},
                                         ModeCase{"Grid12Auralize4", Grid12, false, 0.0, 4, 111},
                                         ModeCase{"Grid12RayFiles1", Grid12, true, 124.6, 1, 164},
                                         ModeCase{"Grid12RayFiles4", Grid12, true, 124.6, 4, 480}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Rebuilding from ray files holds every pair's responses to the end, as reading them back does:
// over many pairs, where they outweigh all else, both estimates count them.
TEST(StoredModesMemory, BothModesHoldEveryPairsResponses)
{
    Scratch folder("stored-modes-responses");
    auto room = MakeBox(folder.dir.string(), 10, 8, 3.2, 0.3f, 1.0f);
    room->run.TracerThreads = 8;
    AddSource(*room, {1.5, 4.0, 1.6}, 10002);
    for (unsigned R = 0; R < 300; ++R) AddReceiver(*room, {0.5 + 0.8 * (R % 12), 2.0 + 0.2 * (R / 12), 1.2}, 0.3);
    double farthest = 0.0;
    const double responses = 300.0 * room->NumBands * ResponseSamples(*room, farthest) * sizeof(float);
    EXPECT_GT(AuralizeMemoryBytes(*room), responses);
    EXPECT_GT(RayFilesMemoryBytes(*room), responses);
    EXPECT_GE(RayFilesMemoryBytes(*room), AuralizeMemoryBytes(*room));
    runtest::Free(room);
}

// A mono PCM WAV file of `frames` silent samples of `bits` bits.
void WriteSilentWav(const std::filesystem::path& path, std::uint32_t frames, std::uint16_t bits)
{
    std::ofstream out(path, std::ios::binary);
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t rate = 44100, block = bits / 8u, data = frames * block;
    out << "RIFF";
    put(36 + data, 4);
    out << "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * block, 4);
    put(block, 2);
    put(bits, 2);
    out << "data";
    put(data, 4);
    const std::string silence(data, bits == 8 ? '\x80' : '\0');
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

// A dry sound weighs by its samples, whatever their format: of equal length, an 8-bit and a
// 16-bit sound are estimated alike, and twice the length weighs more.
TEST(StoredModesMemory, DrySoundCountsItsSamplesNotItsBytes)
{
    Scratch folder("stored-modes-dry");
    constexpr std::uint32_t kFrames = 2000000;  // 45 s
    WriteSilentWav(folder.dir / "dry16.wav", kFrames, 16);
    WriteSilentWav(folder.dir / "dry8.wav", kFrames, 8);
    WriteSilentWav(folder.dir / "long8.wav", 2 * kFrames, 8);
    auto estimate = [&](const char* sound) {
        auto room = MakeBox(folder.dir.string(), 10, 8, 3.2, 0.3f, 2.0f);
        room->run.TracerThreads = 1;
        room->AuralizationFlag = true;
        AddSource(*room, {1.5, 4.0, 1.6}, 1002, sound);
        AddReceiver(*room, {4.0, 3.0, 1.2});
        const double bytes[] = {AuralizeMemoryBytes(*room), RayFilesMemoryBytes(*room)};
        runtest::Free(room);
        return std::make_pair(bytes[0], bytes[1]);
    };
    const auto [aur16, ray16] = estimate("dry16.wav");
    const auto [aur8, ray8] = estimate("dry8.wav");
    const auto [aurLong, rayLong] = estimate("long8.wav");
    EXPECT_DOUBLE_EQ(aur16, aur8);
    EXPECT_DOUBLE_EQ(ray16, ray8);
    // The dry sound, its convolution and its output: about 12 bytes a sample more.
    EXPECT_GT(aurLong - aur8, 10.0 * kFrames);
    EXPECT_GT(rayLong - ray8, 10.0 * kFrames);
}

}  // namespace

// A need and what there is are printed so that they read apart whenever they differ: two
// decimals, more where two decimals would print the same.
TEST(StoredModesMemory, NeedAndLimitNeverReadTheSame)
{
    const struct {
        double need, has;
        const char *shownNeed, *shownHas;
    } cases[] = {
        {0.144e9, 0.141e9, "0.144", "0.141"},
        {2.5e9, 1.25e9, "2.50", "1.25"},
        {0.1400001e9, 0.14e9, "0.1400001", "0.1400000"},
        {0.14e9, 0.14e9, "0.14", "0.14"},
    };
    for (const auto& c : cases) {
        const auto [need, has] = DistinctGigabytes(c.need, c.has);
        EXPECT_EQ(need, c.shownNeed);
        EXPECT_EQ(has, c.shownHas);
    }
}
