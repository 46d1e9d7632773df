#pragma once
// A text file that a pair result appends to through the whole trace: lines gather in memory and
// are written in blocks by background writer threads, several blocks of a file in flight at
// once, each at its own offset. A block is whole pages of the file (the last partial page stays
// in memory for the next one), so that it goes past the page cache where the file system
// allows it. The file is kept open while the process has descriptors to spare; past that each
// block opens it, so that a run with a thousand pairs (four files each) stays within a
// desktop's open-file limit.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "files/FileLayer.h"
#include "simulation/RayFileCheck.h"

class TPairFile {
public:
    TPairFile() = default;
    ~TPairFile()
    {
        try {
            Close();
        } catch (...) {
            // A destructor passes nothing on; the write failure has been reported.
        }
    }
    TPairFile(const TPairFile&) = delete;
    TPairFile& operator=(const TPairFile&) = delete;

    // Creates (or empties) the file; false when it cannot be created. The file is then open.
    bool Create(const std::string& path);
    bool IsOpen() const { return open_; }
    bool Failed() const
    {
        Cut();
        Wait();
        return failed_;
    }
    const std::string& Path() const { return path_; }
    // Whether the file digests what is appended to it (only a file that a check covers does;
    // off by default). Set before Create.
    void KeepDigest(bool on) { digests_ = on; }
    // The digest of every byte appended since the file was created, the pending text included
    // (with KeepDigest only).
    TextDigest Digested() const
    {
        TextDigest d = digest_;
        if (digests_) d.Add(buffer_);
        return d;
    }

    // The pending text: append whole lines, then call Appended().
    std::string& Buffer() { return buffer_; }
    // Asks for the cache lines the next appended text goes to.
    __attribute__((always_inline)) void PrefetchTail() const
    {
        if (!open_) return;
        const char* end = buffer_.data() + buffer_.size();
        for (int k = 0; k < 4; ++k) __builtin_prefetch(end + 64 * k, 1, 3);
    }
    // Hands the pending text to a writer once it has grown past the block size.
    void Appended()
    {
        if (buffer_.size() >= OwnBlockBytes()) Handoff();
    }
    void Append(std::string_view text)
    {
        buffer_.append(text);
        Appended();
    }
    // Appends the pending text to the file, after the block a writer may still hold. A write
    // failure is reported once per file (or kept by the result set the file belongs to) and the
    // file takes no more text; the text is dropped either way. False when a write failed.
    bool Flush();
    // Flush and mark closed (nothing more is written). Harmless when not open.
    bool Close();
    // Asked every few milliseconds while a block waits for a writer (the disk may stall for
    // seconds): true leaves the text pending, to be dropped by a Restore. None: the wait is
    // not asked about.
    void SetStopProbe(std::function<bool()> stop) { stop_ = std::move(stop); }
    // The blocks from now on go through the page cache, until the file is created again. Each
    // block's write-back starts once it is written, so that the sync after the last finds
    // little left to write.
    void WriteThroughCache();

    // What the file holds on disk and in memory, and whether it is open: Restore puts it back
    // as it was, dropping whatever was appended since. An open file's blocks still being written
    // are waited for, and the file cut back on disk, when it is next written, closed or asked
    // about, not at once: freeing the blocks, or a stalled disk, would hold a stop meanwhile.
    struct Mark {
        std::uintmax_t size = 0;
        std::string pending;
        bool open = false;
        bool failed = false;
        TextDigest digest;  // of the bytes before the pending text
    };
    Mark Remember() const;
    void Restore(const Mark& mark);

    // Each open file's block is its share of kPendingBytes, between kBlockBytes and
    // kMaxBlockBytes: a few files write large blocks; with thousands of files a block stays a
    // quarter megabyte, as direct writes much smaller than that leave the disk half idle.
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    static constexpr std::size_t kMaxBlockBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kPendingBytes = 32 * 1024 * 1024;
    static std::size_t BlockBytes()
    {
        const std::size_t files = std::max<std::size_t>(openFiles_.load(std::memory_order_relaxed), 1);
        return std::clamp(kPendingBytes / files, kBlockBytes, kMaxBlockBytes);
    }
    // A file's own block: its share, but no larger than the largest power of two within a
    // kGrowAfterBlocks-th of what the file holds, and kShortBlockBytes at least. Each direct
    // write costs the writer as much again as the disk's own time, so a long file writes the
    // largest blocks; a file of a few hundred megabytes would spend more faulting in larger
    // buffers than their fewer writes save. Powers of two: a block's buffer is reused until
    // the size doubles.
    static constexpr std::size_t kShortBlockBytes = 1024 * 1024;
    static constexpr std::uint64_t kGrowAfterBlocks = 128;
    std::size_t OwnBlockBytes() const
    {
        const std::uint64_t grown = std::bit_floor(std::min<std::uint64_t>(offset_ / kGrowAfterBlocks, kMaxBlockBytes));
        return std::min(BlockBytes(), std::max(kShortBlockBytes, static_cast<std::size_t>(grown)));
    }

    // Writer threads hold at most WriterBytes(open files) of blocks (the buffers kept for reuse
    // included): two blocks for each file, within kWriterBytes and kMostWriterBytes. Files that
    // fill side by side hand their blocks over at once, and past the budget a file writes its
    // blocks itself, on the thread that appends to it. With thousands of files the writers fall
    // behind by hundreds of blocks while the disk takes the page cache's write-back: a smaller
    // bound left the appending threads waiting for the disk.
    static constexpr std::size_t kWriterBytes = 2 * kPendingBytes;
    static constexpr std::size_t kMostWriterBytes = 64 * kPendingBytes;
    static constexpr std::size_t WriterBytes(std::size_t files)
    {
        return std::clamp(files * 2 * kBlockBytes, kWriterBytes, kMostWriterBytes);
    }
    static constexpr std::size_t kLineRoom = 4096;
    // Blocks of one file in flight at once.
    static constexpr unsigned kInFlight = 4;
    // Files of the process kept open between blocks: descriptors the process may spare.
    static std::size_t KeptOpenLimit();

private:
    friend class PairFileWriters;
    struct Block {
        std::string text;
        std::uint64_t offset = 0;
        std::atomic<bool> busy{false};  // a writer holds it
    };
    std::string path_;
    std::string buffer_;
    std::uint64_t offset_ = 0;  // where buffer_ goes: the bytes before it are written or in flight
    TextDigest digest_;         // of the bytes before offset_
    bool digests_ = false;
    std::array<Block, kInFlight> blocks_;
    std::atomic<unsigned> inFlight_{0};
    std::function<bool()> stop_;
    // Open between blocks when the process can spare the descriptor.
    CheckedFile kept_;
    bool keptSlot_ = false;
    bool direct_ = true;  // blocks go past the page cache where the file system takes them
    bool open_ = false;
    mutable bool failed_ = false;
    // The first failed block's offset and reason, written by the writers (under their lock),
    // read once inFlight_ is 0.
    mutable std::uint64_t failedAt_ = 0;
    mutable std::string writeError_;
    mutable std::atomic<bool> blockFailed_{false};
    // The length the file is still to be cut back to (Restore), or kNoCut.
    static constexpr std::uint64_t kNoCut = ~std::uint64_t{0};
    mutable std::uint64_t cut_ = kNoCut;
    void Cut() const;
    static std::atomic<std::size_t> openFiles_;  // of every pair file in the process
    static std::atomic<std::size_t> keptFiles_;
    void SetOpen(bool open);
    void Handoff();
    // Waits for every block in flight; a failure marks the file failed, cut back to the text
    // before the failed block.
    void Wait() const;
    // Writes text at offset, on the file kept open or on one opened for it; the errno of a failure.
    // False with the reason in why (left empty when out of memory) when it failed.
    bool WriteBlock(std::string_view text, std::uint64_t offset, std::string& why);
    void KeepOpen();
    void Written(Block& block, bool ok, std::string&& why);
    void ReportFailure(const std::string& why) const;
};
