// Files written in place and scratch files: every byte where it was written, whatever path the
// write takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

namespace filelayertest {

// n bytes of numbered lines, from line `from` on, so that a misplaced block shows.
std::string Text(std::size_t n, unsigned from)
{
    std::string s;
    while (s.size() < n) s += std::to_string(from++) + " 0.125 -3.5\n";
    s.resize(n);
    return s;
}

}  // namespace filelayertest

using filelayertest::Text;

// Opened for update ("r+"), a file keeps what it holds and takes writes at any place in it; a
// file that is not there is not made. With direct writes on, whole blocks go past the page cache
// where the file system allows it, and a part of a block goes through it on a descriptor of its
// own; either way every byte lands where it was written.
TEST(CheckedFileUpdate, KeepsTheFileAndWritesInPlace)
{
    TempDir dir("sorvi-update");
    const std::string path = (dir / "rays.txt").string();
    constexpr std::size_t kBlock = CheckedFile::kDirectAlign;
    const std::string first = Text(3 * kBlock, 0);
    struct Case {
        const char* name;
        bool direct;
        std::size_t size;
        std::size_t offset;
        bool pastCache;  // counted as a direct write where the file system takes them
    };
    const Case cases[] = {
        {"through the cache", false, kBlock + 100, 3 * kBlock, false},
        {"whole blocks, direct", true, 2 * kBlock, 3 * kBlock, true},
        {"whole blocks over the file's own, direct", true, kBlock, kBlock, true},
        {"part of a block, direct on", true, kBlock + 100, 3 * kBlock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, first);
        const std::string part = Text(c.size, 5000);
        CheckedFile file;
        ASSERT_TRUE(file.Open(path, "r+b")) << file.Error();
        EXPECT_EQ(ReadFile(path), first);
        const bool direct = c.direct && file.EnableDirect();
        const std::uint64_t before = CheckedFile::DirectWrites();
        EXPECT_EQ(file.WriteAt(part, c.offset), 0);
        EXPECT_TRUE(file.Close());
        std::string expected = first;
        expected.resize(std::max(expected.size(), c.offset + c.size));
        expected.replace(c.offset, c.size, part);
        EXPECT_EQ(ReadFile(path), expected);
        EXPECT_EQ(CheckedFile::DirectWrites() - before, direct && c.pastCache ? 1u : 0u);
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

// A link under the name is never written through, whatever the mode: the open fails with the
// reason and what the link points to stays as it was.
TEST(CheckedFile, NeverWritesThroughALink)
{
    TempDir dir("sorvi-link");
    const std::string victim = (dir / "project.txt").string();
    const std::string link = (dir / "S001-R001.txt").string();
    WriteFile(victim, "the user's project\n");
    std::filesystem::create_symlink(victim, link);
    for (const char* mode : {"w", "wb", "a", "r+b", "wx"}) {
        SCOPED_TRACE(mode);
        CheckedFile file;
        file.ReportFailures(false);
        EXPECT_FALSE(file.Open(link, mode));
        EXPECT_NE(file.Error().find(*mode == 'w' && mode[1] == 'x' ? "File exists" : "it is a symbolic link"),
                  std::string::npos)
            << file.Error();
        EXPECT_EQ(ReadFile(victim), "the user's project\n");
    }
}
