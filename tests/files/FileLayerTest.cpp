// Appends: whatever their sizes and the path they take (large ones past the page cache where the
// file system allows it), the file holds every byte appended, in order; a failed step is
// reported and leaves what was appended before it.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "files/FileLayer.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace appendtest {

// n bytes of numbered lines, from line `from` on, so that a misplaced block shows.
std::string Text(std::size_t n, unsigned from)
{
    std::string s;
    while (s.size() < n) s += std::to_string(from++) + " 0.125 -3.5\n";
    s.resize(n);
    return s;
}

}  // namespace appendtest

using appendtest::Text;

TEST(CheckedFileAppend, EveryByteInOrderWhateverTheSizesAndTheFileAlreadyThere)
{
    TempDir dir("sorvi-append");
    const std::string path = (dir / "rays.txt").string();
    constexpr std::size_t big = CheckedFile::kDirectBytes;
    // Small and large appends, file ends on and off a 4096-byte block, a large one into an
    // empty file and one after a small one.
    const std::size_t sizes[] = {big + 1, 10, 4096 - 10 - 1, big, 3 * big + 4095, 1, 2 * big, 0, big + 4097};
    std::string expected = "made elsewhere\n";
    WriteFile(path, expected);
    CheckedFile file;
    unsigned line = 0;
    for (const std::size_t n : sizes) {
        const std::string text = Text(n, line);
        line += 1000;
        ASSERT_TRUE(file.Append(path, text)) << n << ": " << file.Error();
        expected += text;
        ASSERT_EQ(ReadFile(path), expected) << "after " << n << " bytes";
    }
    // A file that does not exist yet is created.
    const std::string fresh = (dir / "fresh.txt").string();
    ASSERT_TRUE(file.Append(fresh, Text(big + 7, 0)));
    EXPECT_EQ(ReadFile(fresh), Text(big + 7, 0));
}

TEST(CheckedFileAppend, AFailedStepIsReportedAndKeepsWhatWasThere)
{
    TempDir dir("sorvi-append-fails");
    const std::string path = (dir / "rays.txt").string();
    const std::string before = Text(5000, 0);
    for (const std::size_t n : {std::size_t{100}, CheckedFile::kDirectBytes + 100}) {
        for (const FileStep step : {FileStep::Open, FileStep::Write}) {
            SCOPED_TRACE(std::to_string(n) + " bytes, step " + std::to_string(static_cast<int>(step)));
            WriteFile(path, before);
            const FileFault previous =
                SetFileFault([&](FileStep s, const std::string& p) { return p == path && s == step ? ENOSPC : 0; });
            CheckedFile file;
            const bool ok = file.Append(path, Text(n, 77));
            SetFileFault(previous);
            EXPECT_FALSE(ok);
            EXPECT_EQ(file.Error(), std::strerror(ENOSPC));
            EXPECT_EQ(ReadFile(path), before);
        }
    }
}

// Opened for update ("r+"), a file keeps what it holds and takes writes at any place in it; a
// file that is not there is not made.
TEST(CheckedFileUpdate, KeepsTheFileAndWritesInPlace)
{
    TempDir dir("sorvi-update");
    const std::string path = (dir / "rays.txt").string();
    const std::string first = Text(3 * CheckedFile::kDirectAlign, 0);
    WriteFile(path, first);
    const std::string second = Text(CheckedFile::kDirectAlign + 100, 5000);
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        CheckedFile file;
        ASSERT_TRUE(file.Open(path, "r+b")) << file.Error();
        EXPECT_EQ(ReadFile(path), first);
        if (direct) file.EnableDirect();
        EXPECT_EQ(file.WriteAt(second, first.size()), 0);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadFile(path), first + second);
        WriteFile(path, first);
    }
    CheckedFile missing;
    missing.ReportFailures(false);
    EXPECT_FALSE(missing.Open((dir / "missing.txt").string(), "r+b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
}

// A scratch file whose extent tree is kept: appends still go at its end and read back whole, its
// size is only what was written, and where the filesystem maps reservations (ext4, xfs) five
// extents lie past that end.
TEST(KeepExtentTree, ReservesPastTheEndAndLeavesTheContents)
{
    TempDir dir("sorvi-extents");
    const std::string path = (dir / "early.records").string();
    const std::string first = Text(3 * 4096 + 17, 0), second = Text(70000, 900);
    std::string why;
    std::FILE* f = OpenScratchFile(path, "wb", why);
    ASSERT_NE(f, nullptr) << why;
    KeepExtentTree(::fileno(f));
    ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), f), first.size());
    ASSERT_EQ(std::fclose(f), 0);
    f = OpenScratchFile(path, "ab", why);
    ASSERT_NE(f, nullptr) << why;
    ASSERT_EQ(std::fwrite(second.data(), 1, second.size(), f), second.size());
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(ReadFile(path), first + second);

    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);  // the contents mapped too
    std::vector<char> room(sizeof(fiemap) + 64 * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(room.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 64;
    const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!mapped) return;  // a filesystem without extents: nothing to keep
    unsigned past = 0;
    for (unsigned k = 0; k < map->fm_mapped_extents; ++k)
        if (map->fm_extents[k].fe_logical >= first.size() + second.size()) ++past;
    EXPECT_EQ(past, 5u);
}
