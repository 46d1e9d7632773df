// The memory that -auralize and -rayfiles allocate, as their checks estimate it, against the
// peaks measured with /usr/bin/time -v (resident set) on the lecture room (2 sources, 2
// receivers, 2 s) and on a grid of 300 receivers (1 s), on eight threads. The peaks include the
// process itself and the loaded project (about 23 MB); the estimates do not.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simulation/MemoryEstimates.h"
#include "simulation/PairFileNames.h"
#include "simulation/RoomRunSupport.h"

namespace {

using runtest::AddReceiver;
using runtest::AddSource;
using runtest::MakeBox;
using runtest::Scratch;

constexpr double kMB = 1e6;
constexpr double kProcessMB = 23.0;

struct ModeCase {
    const char* name;
    unsigned sources, receivers;
    float seconds;
    bool auralization;
    double rayFileMB;   // size of every stored ray file (0: none)
    double auralizeMB;  // measured peaks
    double rayFilesMB;  // 0: not measured
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredModesMemory : public testing::TestWithParam<ModeCase> {};

// Each estimate covers the measured peak less the process's own share, and stays within twice
// the peak: an upper bound, not a gross one.
TEST_P(StoredModesMemory, EstimateBoundsTheMeasuredPeak)
{
    const ModeCase& c = GetParam();
    Scratch folder("stored-modes-memory");
    auto room = MakeBox(folder.dir.string(), 10, 8, 3.2, 0.3f, c.seconds);
    room->run.TracerThreads = 8;
    for (unsigned S = 0; S < c.sources; ++S) AddSource(*room, {1.5 + 0.5 * S, 4.0, 1.6}, 10002);
    for (unsigned R = 0; R < c.receivers; ++R)
        AddReceiver(*room, {0.5 + 0.8 * (R % 12), 2.0 + 0.2 * (R / 12), 1.2}, R < 2 ? 0.5 : 0.3);
    room->AuralizationFlag = c.auralization;
    room->ClusterOrderGlobal = -1;
    if (c.rayFileMB > 0.0)
        for (unsigned S = 0; S < c.sources; ++S)
            for (unsigned R = 0; R < c.receivers; ++R) {
                const std::string path = room->ProjectFile(PairFileName(PairFileKind::Rays, S, R));
                {
                    std::ofstream touch(path);
                }
                std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.rayFileMB * kMB));
            }

    const double auralize = AuralizeMemoryBytes(*room) / kMB;
    EXPECT_GE(auralize, c.auralizeMB - kProcessMB);
    EXPECT_LE(auralize, 2.0 * c.auralizeMB);
    if (c.rayFilesMB > 0.0) {
        const double rayFiles = RayFilesMemoryBytes(*room) / kMB;
        EXPECT_GE(rayFiles, c.rayFilesMB - kProcessMB);
        EXPECT_LE(rayFiles, 2.0 * c.rayFilesMB);
        // Rebuilding holds the read-back responses and more.
        EXPECT_GT(rayFiles, auralize);
    }
    runtest::Free(room);
}

INSTANTIATE_TEST_SUITE_P(Measured, StoredModesMemory,
                         testing::Values(ModeCase{"LectureRoom", 2, 2, 2.0f, false, 100.0, 38.2, 322.4},
                                         ModeCase{"LectureRoomAuralized", 2, 2, 2.0f, true, 100.0, 77.1, 292.1},
                                         ModeCase{"Grid300", 1, 300, 1.0f, false, 0.0, 542.0, 0.0},
                                         ModeCase{"Grid300Auralized", 1, 300, 1.0f, true, 0.0, 575.7, 0.0}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
