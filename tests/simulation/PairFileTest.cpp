// Pair files: the text pending in memory stays small when many files are open, and what a file
// holds after Close (or after Restore) is exactly the text appended, whatever the block size; a
// block that fails to be written is reported once, by the appending thread, and ends the file;
// on a file system that takes them, the blocks go past the page cache.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/FileLayer.h"
#include "geometry/HeldOutput.h"
#include "simulation/PairFile.h"
#include "simulation/ResultTestSupport.h"
#include "support/ErrorCapture.h"
#include "support/FileText.h"

namespace pairfiletest {

std::string Lines(unsigned from, unsigned count)
{
    std::string text;
    for (unsigned k = from; k < from + count; ++k) text += std::to_string(k) + " 0.125 -3.5 7 12345.678\n";
    return text;
}

std::string RaysPath(const std::filesystem::path& dir, unsigned k)
{
    return (dir / ("rays" + std::to_string(k))).string();
}

// `count` pair files created in dir (RaysPath); fewer when one cannot be created.
std::vector<std::unique_ptr<TPairFile>> CreateFiles(const std::filesystem::path& dir, unsigned count)
{
    std::vector<std::unique_ptr<TPairFile>> files;
    for (unsigned k = 0; k < count; ++k) {
        files.push_back(std::make_unique<TPairFile>());
        if (!files.back()->Create(RaysPath(dir, k))) {
            files.pop_back();
            break;
        }
    }
    return files;
}

// A new folder below the temporary folder or, where that takes no writes past the page cache (a
// tmpfs), below the working folder; empty when neither does.
std::filesystem::path DirectWriteFolder()
{
    for (const std::filesystem::path& base :
         {std::filesystem::temp_directory_path(), std::filesystem::current_path()}) {
        std::string pattern = (base / "sorvi-direct-XXXXXX").string();
        if (!mkdtemp(pattern.data())) continue;
        const std::filesystem::path dir(pattern);
        const std::string probe = (dir / "probe").string();
        bool direct = false;
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            void* page = std::aligned_alloc(4096, 4096);
            if (page) {
                std::memset(page, 'x', 4096);
                direct = ::pwrite(fd, page, 4096, 0) == 4096;
                std::free(page);
            }
            ::close(fd);
        }
        std::filesystem::remove(probe);
        if (direct) return dir;
        std::filesystem::remove_all(dir);
    }
    return {};
}

// Lowers the process's soft limit on open files to at most `most` while it lives.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t most)
    {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        rlimit lower = saved_;
        lower.rlim_cur = std::min(saved_.rlim_cur, most);
        set_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    }
    ~OpenFileLimit()
    {
        if (set_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

private:
    rlimit saved_{};
    bool set_ = false;
};

}  // namespace pairfiletest

TEST(PairFile, PendingTextStaysSmallWithManyFilesOpenAndEveryLineReachesTheFile)
{
    resulttest::Scratch dir("sorvi-pair-files");
    auto path = [&](const std::string& name) { return (dir.dir / name).string(); };
    const std::string text = pairfiletest::Lines(0, 40000);  // about 1.2 MB
    ASSERT_GT(text.size(), TPairFile::kShortBlockBytes);

    for (const unsigned others : {0u, 1100u}) {
        SCOPED_TRACE(others);
        // A desktop's usual limit on open files: most files are then opened again for each block.
        const pairfiletest::OpenFileLimit limit(1024);
        std::vector<std::unique_ptr<TPairFile>> open;
        for (unsigned k = 0; k < others; ++k) {
            open.push_back(std::make_unique<TPairFile>());
            ASSERT_TRUE(open.back()->Create(path("other" + std::to_string(k))));
        }
        TPairFile file;
        ASSERT_TRUE(file.Create(path("rays.txt")));
        std::size_t pendingMost = 0;
        TPairFile::Mark mark;
        std::size_t marked = 0;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at) + 1;
            file.Append(std::string_view(text).substr(at, end - at));
            pendingMost = std::max(pendingMost, file.Buffer().size());
            at = end;
            if (marked == 0 && at > text.size() / 2) {
                mark = file.Remember();
                marked = at;
            }
        }
        // Every file's block is at most its share of what all may hold, never below the least.
        if (others > 0) {
            EXPECT_LT(pendingMost, TPairFile::kBlockBytes + 64);
        }
        EXPECT_LT(pendingMost, TPairFile::kShortBlockBytes + 64);
        EXPECT_TRUE(file.Flush());
        EXPECT_EQ(ReadFile(path("rays.txt")), text);
        // Back to the mark: the file holds what it held then, pending text included.
        file.Restore(mark);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadFile(path("rays.txt")), text.substr(0, marked));
    }
}

// A long file's blocks grow with it: the short block until the file holds kGrowAfterBlocks of
// them, then twice that; the pending text never passes the file's block by more than what was appended
// last, and every byte reaches the file in order.
TEST(PairFile, ALongFileWritesLargerBlocksAsItGrows)
{
    resulttest::Scratch dir("sorvi-pair-file-long");
    const std::string path = (dir.dir / "rays.txt").string();
    const std::string piece = pairfiletest::Lines(0, 2000);
    constexpr std::uint64_t kDoubled = TPairFile::kGrowAfterBlocks * 2 * TPairFile::kShortBlockBytes;
    TPairFile file;
    ASSERT_TRUE(file.Create(path));
    std::uint64_t appended = 0;
    std::size_t pendingMost = 0;
    while (appended < kDoubled + 4 * TPairFile::kShortBlockBytes) {
        file.Append(piece);
        appended += piece.size();
        pendingMost = std::max(pendingMost, file.Buffer().size());
        if (appended < kDoubled) {
            ASSERT_EQ(file.OwnBlockBytes(), TPairFile::kShortBlockBytes) << appended;
        }
    }
    EXPECT_EQ(file.OwnBlockBytes(), 2 * TPairFile::kShortBlockBytes);
    EXPECT_LT(pendingMost, 2 * TPairFile::kShortBlockBytes + piece.size());
    EXPECT_TRUE(file.Close());
    std::ifstream in(path, std::ios::binary);
    std::string got(piece.size(), '\0');
    std::uint64_t read = 0;
    while (in.read(got.data(), static_cast<std::streamsize>(got.size()))) {
        ASSERT_TRUE(got == piece) << "at " << read;
        read += got.size();
    }
    EXPECT_EQ(read, appended);
    EXPECT_EQ(in.gcount(), 0);
}

TEST(PairFile, ARestoredFileIsCutBackBeforeItsNextBlockOrWhenClosedOrRemembered)
{
    resulttest::Scratch dir("sorvi-pair-file-restore");
    const std::string path = (dir.dir / "rays.txt").string();
    const std::string kept = pairfiletest::Lines(0, 40000), dropped = pairfiletest::Lines(40000, 80000),
                      after = pairfiletest::Lines(120000, 40000);
    ASSERT_GT(after.size(), TPairFile::kShortBlockBytes);
    enum Next { kAppend, kClose, kRemember };
    for (const Next next : {kAppend, kClose, kRemember}) {
        SCOPED_TRACE(static_cast<int>(next));
        TPairFile file;
        ASSERT_TRUE(file.Create(path));
        file.Append(kept);
        const TPairFile::Mark mark = file.Remember();
        file.Append(dropped);
        EXPECT_TRUE(file.Flush());
        file.Restore(mark);
        if (next == kAppend) file.Append(after);
        if (next == kRemember) {
            EXPECT_EQ(file.Remember().size, mark.size);
            EXPECT_EQ(std::filesystem::file_size(path), mark.size);
        }
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadFile(path), kept + (next == kAppend ? after : std::string()));
    }
}

TEST(PairFile, ARestoreDoesNotWaitForABlockStillBeingWritten)
{
    resulttest::Scratch dir("sorvi-pair-file-restore-held");
    const std::string path = (dir.dir / "rays.txt").string();
    const std::string kept = pairfiletest::Lines(0, 40000), dropped = pairfiletest::Lines(40000, 80000),
                      after = pairfiletest::Lines(120000, 40000);
    // The first block written after the mark is held in the writer until the test lets it go
    // (bounded: a restore that waited for it fails the test rather than hanging it).
    std::mutex lock;
    std::condition_variable change;
    bool armed = false, holding = false, released = false, ended = false;
    const FileFault previous = SetFileFault([&](FileStep step, const std::string& p) {
        if (p != path || step != FileStep::Write) return 0;
        std::unique_lock<std::mutex> hold(lock);
        if (armed && !holding) {
            holding = true;
            change.notify_all();
            change.wait_for(hold, std::chrono::seconds(60), [&] { return released; });
            ended = true;
        }
        return 0;
    });
    TPairFile file;
    ASSERT_TRUE(file.Create(path));
    file.Append(kept);
    const TPairFile::Mark mark = file.Remember();
    {
        std::lock_guard<std::mutex> hold(lock);
        armed = true;
    }
    file.Append(dropped);
    bool held = false, restoredWhileHeld = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        held = change.wait_for(hold, std::chrono::seconds(60), [&] { return holding; });
    }
    file.Restore(mark);
    {
        std::lock_guard<std::mutex> hold(lock);
        restoredWhileHeld = held && !ended;
        released = true;
    }
    change.notify_all();
    file.Append(after);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Failed());
    SetFileFault(previous);
    EXPECT_TRUE(held) << "no block went to a writer";
    EXPECT_TRUE(restoredWhileHeld);
    EXPECT_EQ(ReadFile(path), kept + after);
}

// With a stop probe, a block that waits for a writer while the disk holds the others asks it:
// a stop returns at once, the text staying pending, and nothing appended is lost.
TEST(PairFile, AStopIsAnsweredWhileEveryBlockWaitsForTheDisk)
{
    resulttest::Scratch dir("sorvi-pair-file-stop-held");
    const std::string path = (dir.dir / "rays.txt").string();
    // Every block write is held until the test lets them go (bounded: an append that waited for
    // them fails the test rather than hanging it).
    std::mutex lock;
    std::condition_variable change;
    unsigned holding = 0;
    bool released = false, heldOut = false;
    const FileFault previous = SetFileFault([&](FileStep step, const std::string& p) {
        if (p != path || step != FileStep::Write) return 0;
        std::unique_lock<std::mutex> hold(lock);
        ++holding;
        change.notify_all();
        if (!change.wait_for(hold, std::chrono::seconds(60), [&] { return released; })) heldOut = true;
        return 0;
    });
    TPairFile file;
    ASSERT_TRUE(file.Create(path));
    bool stopped = false;
    file.SetStopProbe([&] {
        std::lock_guard<std::mutex> hold(lock);
        return stopped = holding > 0 && !released;
    });
    // Block after block, more than are written at once.
    std::string all;
    for (unsigned k = 0; k < TPairFile::kInFlight + 2; ++k) {
        const std::string block = pairfiletest::Lines(k * 40000, 40000);
        ASSERT_GE(block.size(), file.OwnBlockBytes());
        file.Append(block);
        all += block;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_TRUE(stopped) << "no block waited for a writer";
        EXPECT_FALSE(heldOut);
        released = true;
    }
    change.notify_all();
    EXPECT_TRUE(file.Close());
    SetFileFault(previous);
    EXPECT_FALSE(heldOut);
    EXPECT_EQ(ReadFile(path), all);
}

// A written block's buffer serves the next block of any file: files whose pending text grew
// large hand their blocks to the writers one after the other, none writing its own on the
// appending thread once the earlier blocks are written.
TEST(PairFile, AWrittenBlockLeavesItsBufferToTheNextFile)
{
    resulttest::Scratch dir("sorvi-pair-file-spares");
    const std::string text = pairfiletest::Lines(0, 40000);  // more than a block
    // Each file's pending text is given room for a sixth of the writers' budget: kept by each
    // file, the buffers of six files' blocks would spend it.
    constexpr unsigned kFiles = 8;
    const std::size_t room = TPairFile::WriterBytes(kFiles) / 6;
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> writes;
    const FileFault previous = SetFileFault([&](FileStep step, const std::string& path) {
        if (step == FileStep::Write) {
            std::lock_guard<std::mutex> hold(lock);
            writes.emplace_back(path, std::this_thread::get_id());
        }
        return 0;
    });
    const std::vector<std::unique_ptr<TPairFile>> files = pairfiletest::CreateFiles(dir.dir, kFiles);
    ASSERT_EQ(files.size(), kFiles);
    ASSERT_GT(text.size(), files[0]->OwnBlockBytes());
    for (auto& file : files) {
        file->Buffer().reserve(room);
        file->Append(text);
        EXPECT_FALSE(file->Failed());  // its block written
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(writes.size(), kFiles);
        for (const auto& [path, thread] : writes) EXPECT_NE(thread, std::this_thread::get_id()) << path;
    }
    for (unsigned k = 0; k < kFiles; ++k) {
        EXPECT_TRUE(files[k]->Close());
        EXPECT_EQ(ReadFile(pairfiletest::RaysPath(dir.dir, k)), text);
    }
    SetFileFault(previous);
}

// Spare buffers are idle memory: once blocks written side by side left enough of them to spend
// the writers' budget, a file whose pending buffer is larger than any spare still hands its block
// to a writer, the spares let go, instead of writing it on the appending thread.
TEST(PairFile, SpareBuffersGiveWayToALargerPendingBuffer)
{
    resulttest::Scratch dir("sorvi-pair-file-spare-room");
    const std::string text = pairfiletest::Lines(0, 40000);  // more than a block
    constexpr unsigned kFiles = 8, kHeld = 6;
    const std::size_t budget = TPairFile::WriterBytes(kFiles);
    const std::string last = pairfiletest::RaysPath(dir.dir, kHeld);
    // The first kHeld blocks are held in the writers until all of them are handed over, so that
    // they come back as kHeld spares, about 0.9 of the budget.
    std::mutex lock;
    std::condition_variable change;
    bool released = false;
    std::vector<std::pair<std::string, std::thread::id>> writes;
    const FileFault previous = SetFileFault([&](FileStep step, const std::string& path) {
        if (step != FileStep::Write) return 0;
        std::unique_lock<std::mutex> hold(lock);
        writes.emplace_back(path, std::this_thread::get_id());
        change.wait_for(hold, std::chrono::seconds(60), [&] { return released; });
        return 0;
    });
    const std::vector<std::unique_ptr<TPairFile>> files = pairfiletest::CreateFiles(dir.dir, kFiles);
    ASSERT_EQ(files.size(), kFiles);
    ASSERT_GT(text.size(), files[0]->OwnBlockBytes());
    for (unsigned k = 0; k < kHeld; ++k) {
        files[k]->Buffer().reserve(budget * 2 / 13);
        files[k]->Append(text);
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    change.notify_all();
    for (unsigned k = 0; k < kHeld; ++k) EXPECT_FALSE(files[k]->Failed());  // written, their buffers spare
    files[kHeld]->Buffer().reserve(budget / 4);
    files[kHeld]->Append(text);
    EXPECT_FALSE(files[kHeld]->Failed());
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(writes.size(), kHeld + 1);
        EXPECT_EQ(writes.back().first, last);
        EXPECT_NE(writes.back().second, std::this_thread::get_id()) << "written on the appending thread";
    }
    for (unsigned k = 0; k < kFiles; ++k) {
        EXPECT_TRUE(files[k]->Close());
        if (k <= kHeld) {
            EXPECT_EQ(ReadFile(pairfiletest::RaysPath(dir.dir, k)), text);
        }
    }
    SetFileFault(previous);
}

TEST(PairFile, AFailedBlockIsReportedOnceByTheAppendingThreadAndEndsTheFile)
{
    resulttest::Scratch dir("sorvi-pair-file-fails");
    const std::string failing = (dir.dir / "rays.txt").string();
    const std::string text = pairfiletest::Lines(0, 120000);  // several blocks
    ASSERT_GT(text.size(), 3 * TPairFile::kShortBlockBytes);

    // Fails the first block written (open) or the second (write); and a flush of the rest.
    struct Case {
        FileStep step;
        unsigned nth;
    };
    for (const Case c : {Case{FileStep::Open, 1}, Case{FileStep::Write, 2}, Case{FileStep::Flush, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.step) * 10 + static_cast<int>(c.nth));
        // Counted by every writer thread that opens or writes a block.
        std::atomic<unsigned> seen{0};
        const FileFault previous = SetFileFault([&](FileStep step, const std::string& path) {
            return path == failing && step == c.step && ++seen == c.nth ? ENOSPC : 0;
        });
        ErrorCapture errors;
        HeldOutput output;
        bool closed = true;
        bool failed = false;
        {
            ScopedOutputHold hold(output);
            TPairFile file;
            ASSERT_TRUE(file.Create(failing));
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at) + 1;
                file.Append(std::string_view(text).substr(at, end - at));
                at = end;
            }
            closed = file.Close();
            failed = file.Failed();
        }
        SetFileFault(previous);
        // Held by the appending thread's output, like its other reports.
        EXPECT_TRUE(errors.messages.empty()) << errors.Joined();
        output.Release();
        ASSERT_EQ(errors.messages.size(), 1u) << errors.Joined();
        EXPECT_EQ(errors.messages[0], "Cannot write " + failing + ": " + std::strerror(ENOSPC) + "\n");
        EXPECT_FALSE(closed);
        EXPECT_TRUE(failed);
        // What reached the file before the failure, whole blocks of the text, nothing after.
        const std::string kept = ReadFile(failing);
        EXPECT_TRUE(kept == text.substr(0, kept.size())) << kept.size() << " bytes kept";
        EXPECT_LT(kept.size(), 2 * TPairFile::kShortBlockBytes + 64);
        if (c.step == FileStep::Write) {
            EXPECT_GE(kept.size(), TPairFile::kShortBlockBytes);
        }
    }
}

// Several blocks of lines written in a folder that takes writes past the page cache (the test
// is skipped where none does), removed afterwards.
class PairFileDirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = pairfiletest::DirectWriteFolder();
        if (dir_.empty()) GTEST_SKIP() << "no folder here takes writes past the page cache";
        path_ = (dir_ / "rays.txt").string();
        ASSERT_GT(text_.size(), 3 * TPairFile::kShortBlockBytes);
    }
    void TearDown() override
    {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // The lines of text_ from byte `from` (a line's start) up to the line holding byte `to`;
    // returns where they end.
    std::size_t Append(TPairFile& file, std::size_t from, std::size_t to) const
    {
        std::size_t at = from;
        while (at < to && at < text_.size()) {
            const std::size_t end = text_.find('\n', at) + 1;
            file.Append(std::string_view(text_).substr(at, end - at));
            at = end;
        }
        return at;
    }
    std::filesystem::path dir_;
    std::string path_;
    const std::string text_ = pairfiletest::Lines(0, 120000);
};

TEST_F(PairFileDirect, BlocksGoPastThePageCacheWhereTheFileSystemTakesThem)
{
    // The text flushed part way (the next block then starts inside a page) or not at all.
    for (const std::size_t flushAt : {std::size_t{0}, std::size_t{1}, text_.size() / 3}) {
        SCOPED_TRACE(flushAt);
        const std::uint64_t before = CheckedFile::DirectWrites();
        TPairFile file;
        ASSERT_TRUE(file.Create(path_));
        std::size_t at = 0;
        if (flushAt > 0) {
            at = Append(file, 0, flushAt);
            ASSERT_TRUE(file.Flush());
        }
        Append(file, at, text_.size());
        ASSERT_TRUE(file.Close());
        EXPECT_GE(CheckedFile::DirectWrites() - before, 2u);
        EXPECT_TRUE(ReadFile(path_) == text_) << ReadFile(path_).size() << " bytes of " << text_.size();
    }
}

TEST_F(PairFileDirect, BlocksGoThroughThePageCacheOnceAskedUntilCreatedAgain)
{
    // Switched part way, with a block in flight and a partial page pending.
    TPairFile file;
    ASSERT_TRUE(file.Create(path_));
    const std::size_t third = Append(file, 0, text_.size() / 3);
    file.WriteThroughCache();
    const std::uint64_t switched = CheckedFile::DirectWrites();
    Append(file, third, text_.size());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(CheckedFile::DirectWrites(), switched);
    EXPECT_TRUE(ReadFile(path_) == text_) << ReadFile(path_).size() << " bytes of " << text_.size();

    const std::uint64_t again = CheckedFile::DirectWrites();
    ASSERT_TRUE(file.Create(path_));
    Append(file, 0, text_.size());
    ASSERT_TRUE(file.Close());
    EXPECT_GE(CheckedFile::DirectWrites() - again, 2u);
    EXPECT_TRUE(ReadFile(path_) == text_);
}
