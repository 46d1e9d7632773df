#pragma once
// The early arrivals of a pair as the clustering reads them: one fixed-size binary record per
// line of the early ray file, holding the values that line gives when parsed, so that the
// clustering never parses the text it has just written. Records are held per reflection
// order while they fit a byte budget; past it, every order's records are appended to a
// scratch file in blocks, and a batch of orders is read back from its own blocks only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "simulation/BigBlockAllocator.h"

class TRay;

class EarlyArrivalStore {
public:
    // The words of a record: this head, then the band energies (float bits). Floats are kept
    // as their bits, the order and the ray number as written (32 bits).
    enum Word : unsigned { kIndex, kFatordist, kAzim, kElev, kOrder, kStartAzim, kStartElev, kId, kLine, kHeadWords };
    static unsigned Words(unsigned numBands) { return kHeadWords + numBands; }
    // The record of one ray-file line (as TRay::ParseLine reads it), its line number left 0.
    // False, and nothing stored, for a line that is not one record of numBands energies.
    static bool FromLine(std::string_view line, unsigned numBands, uint32_t* words);
    // Appends ray's line as TRay::AppendLine does and makes the record FromLine would make of
    // it, from the values written. False when that is not decided so (FromLine decides then),
    // and for a ray of another band count; the line is appended all the same.
    static bool AppendLine(const TRay& ray, unsigned numBands, std::string& out, uint32_t* words);

    EarlyArrivalStore() = default;
    ~EarlyArrivalStore() { Clear(); }
    EarlyArrivalStore(const EarlyArrivalStore&) = delete;
    EarlyArrivalStore& operator=(const EarlyArrivalStore&) = delete;

    // Drops every record (and the scratch file); records of numBands energies follow, spilled
    // to spillPath once more than budgetBytes are held.
    void Reset(unsigned numBands, std::string spillPath);
    void Clear();
    // Asked between the blocks a spill writes or a gathering reads: true ends the work early,
    // with every record still held or spilled (the gathered ones incomplete).
    using StopProbe = std::function<bool()>;

    // Appends a record (its line number is the count of records before it). budgetBytes: what
    // may be held in memory; past it everything held is spilled. False when the spill failed:
    // from then on a record only takes its line number, so that the memory stays within the
    // budget (SpillFailure says why).
    bool Add(const uint32_t* words, uint64_t budgetBytes, const StopProbe& stop = {});
    // Why the first failed spill failed ("No space left on device"); empty while none has.
    const std::string& SpillFailure() const
    {
        Finish();
        return spillError_;
    }

    // A line that holds no record still takes its line number.
    void SkipLine()
    {
        Finish();
        ++count_;
    }
    uint64_t Count() const
    {
        Finish();
        return count_;
    }
    unsigned NumBands() const { return numBands_; }
    // Highest order stored, -1 for none.
    int64_t HighestOrder() const
    {
        Finish();
        return highest_;
    }
    // Records per order, below CountedOrders(); HighOrders(): records of higher orders.
    const std::vector<uint64_t>& PerOrder() const
    {
        Finish();
        return perOrder_;
    }
    uint64_t HighOrders() const
    {
        Finish();
        return high_;
    }
    static constexpr uint32_t CountedOrders() { return kBuckets - 1; }
    bool Spilled() const
    {
        Finish();
        return !spilled_.empty() && spilledBytes_ > 0;
    }
    // Memory the records held take, with the chunks kept for those that follow.
    uint64_t HeldBytes() const
    {
        Finish();
        return heldBytes_ + residentExtra_ + spareBytes_;
    }
    // Moves every record held in memory to the scratch file and frees the memory. False on a
    // write failure.
    bool SpillAll(const StopProbe& stop = {});
    // With a stop probe, a spill (SpillAll) or a gathering of more than this many bytes runs on
    // a thread of its own, as a write or a read can wait seconds for a stalled disk: the stop is
    // asked every few milliseconds, and a stop returns at once, leaving the work to end at its
    // next block, waited for by the store's next use.
    static constexpr uint64_t kApartBytes = uint64_t{1} << 20;
    // Past its budget Add spills a 24th of it, but this much at least (all that is held when
    // the budget is smaller).
    static constexpr uint64_t kLeastSpillStep = uint64_t{1} << 20;

    // The records of orders lo .. hi appended to out in order of their bucket (orders below
    // CountedOrders() one by one, the higher ones together), each bucket in line order.
    // False when the scratch file could not be read. With several threads the blocks are read
    // side by side (the stop is then asked before each block, under a lock).
    using RecordWords = std::vector<uint32_t, BigBlockAllocator<uint32_t>>;
    bool Gather(uint32_t lo, uint32_t hi, RecordWords& out, const StopProbe& stop = {}, unsigned threads = 1) const;
    // The spilled records of orders lo .. hi (as Gather takes them) have been gathered for the
    // last time: their pages of the scratch file are freed on a thread of their own, so that the
    // file's removal has little left to free, and those orders can no longer be gathered.
    void Release(uint32_t lo, uint32_t hi);
    // The spilled records have been gathered for the last time: the scratch file is removed on
    // a thread of its own, and what was spilled can be neither gathered nor spilled to again.
    void DropSpill();
    // Waits until the scratch file dropped is removed (Clear and the destructor wait too).
    void Settle();
    // The thread removing the dropped scratch file, for the caller to wait for (none: not
    // joinable); the store no longer waits for it.
    std::thread TakeRemoval() { return std::move(removal_); }

    // Calls fn(records, count) for the records held in memory, bucket by bucket.
    template <class F> void ForEachHeld(F&& fn) const
    {
        Finish();
        for (const Chunks& chunks : held_)
            for (const Chunk& words : chunks)
                if (!words.empty()) fn(words.data(), words.size() / stride_);
    }

    // Drops the records from line `count` on (what a pair that ran past a stop appended). With
    // records spilled, or behind work a stop left running, on a thread of its own: the store's
    // next use waits for it.
    void Truncate(uint64_t count);

private:
    static constexpr uint32_t kBuckets = 4096;
    static constexpr uint64_t kSpillPage = 4096;  // a spilled block starts a page
    struct Block {
        uint64_t offset;  // bytes into the scratch file
        uint64_t records;
    };
    unsigned numBands_ = 0;
    unsigned stride_ = kHeadWords;
    std::string spillPath_;
    // A bucket's records in memory: chunks of growing size, each filled up to the capacity it
    // was given, so that no record is copied while the records come in.
    using Chunk = std::vector<uint32_t, BigBlockAllocator<uint32_t>>;
    using Chunks = std::vector<Chunk>;
    std::vector<Chunks> held_;  // [bucket]
    // Chunks a spill emptied, taken again by the records that follow, and per bucket whether
    // its last chunk is one: its memory is all in use, not just what its records fill.
    Chunks spare_;
    std::vector<char> lastReused_;
    uint64_t spareBytes_ = 0;
    uint64_t residentExtra_ = 0;  // of the held spare chunks, beyond their records
    Chunk SpareChunk(std::size_t words, uint64_t room, char& reused);
    // Writes held chunks to the scratch file, all of them or, with `step` bytes, about that many.
    bool Spill(const StopProbe& stop, bool reuse, uint64_t step = 0);
    void CountResident();
    // The memory of the held and spare chunks.
    uint64_t ChunkBytes() const;
    // What SpillAll must free before it hands the freed chunks back to the system at once.
    static constexpr uint64_t kTrimBytes = uint64_t{32} << 20;
    // Gather's copying of buckets first .. last into out, block by block on `threads` threads;
    // stopped: a stop was asked.
    bool GatherSideBySide(uint32_t first, uint32_t last, RecordWords& out, const StopProbe& stop, unsigned threads,
                          bool& stopped) const;
    std::vector<std::vector<Block>> spilled_;  // [bucket]
    std::vector<uint64_t> perOrder_;
    uint64_t high_ = 0;
    uint64_t count_ = 0;
    uint64_t heldBytes_ = 0;
    uint64_t spilledBytes_ = 0;  // size of the scratch file
    bool spillBroken_ = false;
    std::string spillError_;  // why it broke
    bool spillMade_ = false;  // the scratch file was created by this store
    bool spillDropped_ = false;
    std::vector<char> released_;  // [bucket]: its spilled pages are being freed (Release)
    std::thread release_;         // frees them
    std::thread removal_;         // removes the dropped scratch file
    // A spill or a gathering left running by a stop, asked to end at its next block.
    mutable std::thread left_;
    mutable std::atomic<bool> abandon_{false};
    void Finish() const
    {
        if (left_.joinable()) left_.join();
    }
    // Runs work (given the probe that asks it to end) on a thread of its own and waits for it,
    // asking stop every few milliseconds: a stop leaves it running and gives nothing. Without a
    // thread it runs here, asking stop itself.
    using Work = std::function<bool(const StopProbe&)>;
    std::optional<bool> Apart(const StopProbe& stop, const Work& work) const;
    void TruncateHere(uint64_t count);
    // Gather's reading, here.
    bool GatherHere(uint32_t lo, uint32_t hi, RecordWords& out, const StopProbe& stop, unsigned threads) const;
    int64_t highest_ = -1;
};
