#include "simulation/EarlyArrivalStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "files/FileLayer.h"
#include "geometry/ThreadStart.h"
#include "simulation/ParallelFor.h"
#include "simulation/TRay.h"
#include "simulation/TextFields.h"

namespace {

bool IsFieldBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated field of rest, which is left after it; empty at the end.
std::string_view NextField(std::string_view& rest)
{
    std::size_t i = 0;
    while (i < rest.size() && IsFieldBlank(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsFieldBlank(rest[j])) ++j;
    const std::string_view field = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return field;
}

// Whole-field conversions as the ray-file reader makes them (a leading '+' accepted).
template <typename T> bool Whole(std::string_view field, T& value)
{
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return false;
    const char* last = field.data() + field.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(field.data(), last, value, std::chars_format::general);
    else
        r = std::from_chars(field.data(), last, value);
    return r.ec == std::errc() && r.ptr == last;
}

bool FloatBits(std::string_view field, uint32_t& bits)
{
    float v = 0.0f;
    if (!Whole(field, v)) return false;
    std::memcpy(&bits, &v, sizeof bits);
    return true;
}

}  // namespace

bool EarlyArrivalStore::FromLine(std::string_view line, unsigned numBands, uint32_t* words)
{
    thread_local std::vector<uint32_t> w;
    w.assign(Words(numBands), 0);
    std::string_view rest = line;
    uint32_t index = 0;
    int64_t order = 0;
    if (!Whole(NextField(rest), index) || !FloatBits(NextField(rest), w[kFatordist]) ||
        !FloatBits(NextField(rest), w[kAzim]) || !FloatBits(NextField(rest), w[kElev]) ||
        !Whole(NextField(rest), order) || order < INT32_MIN || order > int64_t{UINT32_MAX} ||
        !FloatBits(NextField(rest), w[kStartAzim]) || !FloatBits(NextField(rest), w[kStartElev]))
        return false;
    for (unsigned b = 0; b < numBands; ++b)
        if (!FloatBits(NextField(rest), w[kHeadWords + b])) return false;
    int32_t id = 0;
    if (!Whole(NextField(rest), id) || !NextField(rest).empty()) return false;
    w[kIndex] = index;
    w[kOrder] = static_cast<uint32_t>(order);
    w[kId] = static_cast<uint32_t>(id);
    std::copy(w.begin(), w.end(), words);
    return true;
}

bool EarlyArrivalStore::AppendLine(const TRay& ray, unsigned numBands, std::string& out, uint32_t* words)
{
    // TRay::AppendLine field for field.
    bool ok = ray.num_bands == numBands && ray.spectrum.size() >= numBands;
    float f = 0.0f;
    auto put = [&](unsigned word, bool read) {
        ok = ok && read;
        if (ok) std::memcpy(&words[word], &f, sizeof f);
    };
    FieldWriter w(out);
    w.Int(ray.index);
    w.Char(' ');
    put(kFatordist, w.FixedRead(ray.fatordist, 6, f));
    w.Char(' ');
    put(kAzim, w.FixedRead(AzimuthInRange(ray.dir.azim), 3, f));
    w.Char(' ');
    put(kElev, w.FixedRead(ray.dir.elev, 3, f));
    w.Char(' ');
    w.Int(ray.reflections);
    w.Char(' ');
    put(kStartAzim, w.FixedRead(ray.startDir.azim, 3, f));
    w.Char(' ');
    put(kStartElev, w.FixedRead(ray.startDir.elev, 3, f));
    w.Char(' ');
    for (unsigned b = 0; b < ray.num_bands; ++b) {
        put(kHeadWords + b, w.GeneralRead(ray.spectrum[b], f));
        w.Char(' ');
    }
    w.Int(ray.ID);
    w.Char('\n');
    w.Flush();
    if (ok) {
        words[kIndex] = ray.index;
        words[kOrder] = static_cast<uint32_t>(ray.reflections);
        words[kLine] = 0;
        words[kId] = static_cast<uint32_t>(ray.ID);
    }
    return ok;
}

void EarlyArrivalStore::Reset(unsigned numBands, std::string spillPath)
{
    Clear();
    numBands_ = numBands;
    stride_ = Words(numBands);
    spillPath_ = std::move(spillPath);
}

void EarlyArrivalStore::Clear()
{
    Settle();
    if (!spillDropped_ && spillMade_) {
        std::error_code ec;
        std::filesystem::remove(spillPath_, ec);
    }
    held_.clear();
    held_.shrink_to_fit();
    Chunks().swap(spare_);
    lastReused_.clear();
    spilled_.clear();
    spilled_.shrink_to_fit();
    released_.clear();
    perOrder_.clear();
    perOrder_.shrink_to_fit();
    high_ = count_ = heldBytes_ = spilledBytes_ = residentExtra_ = spareBytes_ = 0;
    spillBroken_ = spillDropped_ = spillMade_ = false;
    spillError_.clear();
    highest_ = -1;
}

void EarlyArrivalStore::Release(uint32_t lo, uint32_t hi)
{
    Finish();
    if (spillDropped_ || !spillMade_ || spillBroken_) return;
    const uint32_t first = std::min(lo, kBuckets - 1), last = std::min(hi, kBuckets - 1);
    // The pages of the buckets' blocks (each block's own, see Spill), joined where they touch.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint32_t b = first; b <= last && b < spilled_.size(); ++b) {
        if (released_.size() <= b) released_.resize(b + 1, 0);
        released_[b] = 1;
        for (const Block& k : spilled_[b]) {
            const uint64_t end = k.offset + k.records * stride_ * sizeof(uint32_t);
            ranges.emplace_back(k.offset, (end + kSpillPage - 1) / kSpillPage * kSpillPage);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<uint64_t, uint64_t>> pages;  // [start, end)
    for (std::size_t k = 0; k < ranges.size();) {
        const uint64_t from = ranges[k].first;
        uint64_t to = ranges[k].second;
        for (++k; k < ranges.size() && ranges[k].first <= to; ++k) to = std::max(to, ranges[k].second);
        pages.emplace_back(from, to);
    }
    if (pages.empty()) return;
    if (release_.joinable()) release_.join();
    auto punch = [path = spillPath_, pages = std::move(pages)] {
        // A failure only leaves the pages to the file's removal.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        for (const auto& [from, to] : pages)
            if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                            static_cast<off_t>(to - from)) != 0)
                break;
        ::close(fd);
    };
    try {
        release_ = StartThread(std::move(punch));
    } catch (const std::exception&) {
        // No thread: the pages wait for the file's removal.
    }
}

void EarlyArrivalStore::DropSpill()
{
    Finish();
    if (release_.joinable()) release_.join();
    if (spillDropped_ || !spillMade_) return;
    // Freeing a large file's pages takes a while: the pair goes on meanwhile.
    auto remove = [path = spillPath_] {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    };
    spillDropped_ = true;
    try {
        removal_ = StartThread(remove);
    } catch (const std::exception&) {
        remove();
    }
}

void EarlyArrivalStore::Settle()
{
    Finish();
    if (release_.joinable()) release_.join();
    if (removal_.joinable()) removal_.join();
}

bool EarlyArrivalStore::Add(const uint32_t* words, uint64_t budgetBytes, const StopProbe& stop)
{
    Finish();
    // Past a failed spill the records could be neither held within the budget nor spilled.
    if (spillBroken_) {
        ++count_;
        return false;
    }
    const uint32_t order = words[kOrder];
    const uint32_t bucket = std::min(order, kBuckets - 1);
    if (held_.size() <= bucket) held_.resize(bucket + 1);
    Chunks& chunks = held_[bucket];
    if (lastReused_.size() <= bucket) lastReused_.resize(bucket + 1, 0);
    if (chunks.empty() || chunks.back().size() + stride_ > chunks.back().capacity()) {
        // Four times the last, up to blocks of huge pages: pages not yet written cost nothing,
        // while every small page written first costs a fault.
        const std::size_t records = std::size_t{256} << std::min<std::size_t>(2 * chunks.size(), 8);
        const uint64_t used = heldBytes_ + residentExtra_;
        chunks.push_back(
            SpareChunk(records * stride_, used < budgetBytes ? budgetBytes - used : 0, lastReused_[bucket]));
    }
    Chunk& to = chunks.back();
    const std::size_t at = to.size();
    to.insert(to.end(), words, words + stride_);
    to[at + kLine] = static_cast<uint32_t>(count_);
    ++count_;
    if (order < kBuckets - 1) {
        if (perOrder_.size() <= order) perOrder_.resize(order + 1, 0);
        ++perOrder_[order];
    } else {
        ++high_;
    }
    highest_ = std::max<int64_t>(highest_, order);
    heldBytes_ += std::size_t{stride_} * sizeof(uint32_t);
    // A spare chunk's memory is in use already: its records take none.
    if (lastReused_[bucket]) residentExtra_ -= std::size_t{stride_} * sizeof(uint32_t);
    const uint64_t used = heldBytes_ + residentExtra_;
    // Past the budget a step of it goes to the file: a whole budget written at once holds the
    // tracer's pipeline for seconds. A step is a megabyte at least: with hundreds of pairs each
    // budget is small, and steps of a few kilobytes cost more in opening and closing the file
    // than in writing it.
    if (used > budgetBytes) return Spill(stop, true, std::max<uint64_t>(budgetBytes / 24, kLeastSpillStep));
    // Spare chunks beyond what the budget leaves go back.
    while (!spare_.empty() && used + spareBytes_ > budgetBytes) {
        spareBytes_ -= spare_.back().capacity() * sizeof(uint32_t);
        spare_.pop_back();
    }
    return true;
}

EarlyArrivalStore::Chunk EarlyArrivalStore::SpareChunk(std::size_t words, uint64_t room, char& reused)
{
    // The smallest spare chunk that holds the words without holding four times as many, and
    // whose memory fits in the room the budget leaves (a spill must take more than a chunk).
    std::size_t best = spare_.size();
    for (std::size_t k = 0; k < spare_.size(); ++k) {
        const std::size_t c = spare_[k].capacity();
        if (c >= words && c < 4 * words && c * sizeof(uint32_t) <= room &&
            (best == spare_.size() || c < spare_[best].capacity()))
            best = k;
    }
    Chunk chunk;
    reused = best < spare_.size();
    if (reused) {
        const uint64_t bytes = spare_[best].capacity() * sizeof(uint32_t);
        spareBytes_ -= bytes;
        residentExtra_ += bytes;
        chunk = std::move(spare_[best]);
        spare_[best] = std::move(spare_.back());
        spare_.pop_back();
    } else {
        chunk.reserve(words);
    }
    return chunk;
}

bool EarlyArrivalStore::SpillAll(const StopProbe& stop)
{
    Finish();
    auto all = [this](const StopProbe& probe) {
        const uint64_t before = ChunkBytes();
        const bool ok = Spill(probe, false);
        Chunks().swap(spare_);
        spareBytes_ = 0;
        // Freed chunks of some size go back to the system now, not when the heap's top happens
        // to be free. A trim hands back the free pages of every thread's heap, one call each:
        // with hundreds of small pairs it took the other threads' reusable memory away at
        // every pair, to be faulted in again.
        if (before - ChunkBytes() >= kTrimBytes) ::malloc_trim(0);
        return ok;
    };
    if (!stop || heldBytes_ <= kApartBytes) return all(stop);
    return Apart(stop, all).value_or(true);
}

std::optional<bool> EarlyArrivalStore::Apart(const StopProbe& stop, const Work& work) const
{
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        bool over = false, ok = false;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    abandon_.store(false, std::memory_order_relaxed);
    try {
        left_ = StartThread([this, outcome, work] {
            bool ok = false;
            std::exception_ptr failure;
            try {
                ok = work([this] { return abandon_.load(std::memory_order_relaxed); });
            } catch (...) {
                failure = std::current_exception();  // passed on unless the stop left it
            }
            std::lock_guard<std::mutex> hold(outcome->lock);
            outcome->ok = ok;
            outcome->failure = failure;
            outcome->over = true;
            outcome->done.notify_all();
        });
    } catch (const std::system_error&) {
        return work(stop);
    }
    std::unique_lock<std::mutex> lock(outcome->lock);
    while (!outcome->done.wait_for(lock, std::chrono::milliseconds(5), [&] { return outcome->over; })) {
        lock.unlock();
        const bool stopped = stop();
        lock.lock();
        if (stopped && !outcome->over) {
            abandon_.store(true, std::memory_order_relaxed);
            return std::nullopt;
        }
    }
    const bool ok = outcome->ok;
    const std::exception_ptr failure = outcome->failure;
    lock.unlock();
    left_.join();
    if (failure) std::rethrow_exception(failure);
    return ok;
}

bool EarlyArrivalStore::Spill(const StopProbe& stop, bool reuse, uint64_t step)
{
    if (heldBytes_ == 0) return true;
    // After a failed write the file's end is not known, and a dropped file is gone: the
    // records stay in memory.
    if (spillBroken_ || spillDropped_) return false;
    // The scratch file holds the words as they are in memory: it lives only as long as the run.
    // Made by the run itself, never through a link.
    std::string why;
    std::FILE* f = OpenScratchFile(spillPath_, spilledBytes_ == 0 ? "wb" : "ab", why);
    bool ok = f != nullptr;
    int err = 0;  // of the write or close that failed
    if (ok && spilledBytes_ == 0) KeepExtentTree(::fileno(f));
    spillMade_ = spillMade_ || ok;
    if (spilled_.size() < held_.size()) spilled_.resize(held_.size());
    uint64_t end = spilledBytes_;
    std::vector<Block> blocks;
    bool stopped = false;
    static const char zeros[kSpillPage] = {};
    auto pad = [&] {
        const uint64_t bytes = (kSpillPage - end % kSpillPage) % kSpillPage;
        if (bytes == 0) return true;
        if (std::fwrite(zeros, 1, bytes, f) != bytes) {
            err = errno;
            return false;
        }
        end += bytes;
        return true;
    };
    for (std::size_t b = 0; b < held_.size() && ok && !stopped; ++b) {
        blocks.clear();
        Chunks& chunks = held_[b];
        std::size_t written = 0;  // the bucket's chunks now in the file
        for (; written < chunks.size(); ++written) {
            const Chunk& words = chunks[written];
            if (words.empty()) continue;
            if ((stop && stop()) || (step > 0 && end - spilledBytes_ >= step)) {
                stopped = true;
                break;
            }
            // Each block on pages of its own, which Release can free whole.
            if (!(ok = pad())) break;
            const uint64_t bytes = words.size() * sizeof(uint32_t);
            err = FileFaultAt(FileStep::Write, spillPath_);
            ok = err == 0 && std::fwrite(words.data(), 1, bytes, f) == bytes;
            if (!ok) {
                if (err == 0) err = errno;
                break;
            }
            blocks.push_back({end, words.size() / stride_});
            end += bytes;
        }
        if (!ok) break;
        spilled_[b].insert(spilled_[b].end(), blocks.begin(), blocks.end());
        for (const Block& k : blocks) heldBytes_ -= k.records * stride_ * sizeof(uint32_t);
        // The chunks written are kept for the records that follow while tracing: memory handed
        // back at every spill is faulted in again page by page. A stopped spill keeps the
        // bucket's later chunks, which follow its blocks in line order.
        if (reuse)
            for (std::size_t k = 0; k < written; ++k) {
                chunks[k].clear();
                spareBytes_ += chunks[k].capacity() * sizeof(uint32_t);
                spare_.push_back(std::move(chunks[k]));
            }
        chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(written));
        if (chunks.empty() && b < lastReused_.size()) lastReused_[b] = 0;
    }
    // The file ends on a page, so that the next spill's writes start on one too: a write that
    // ends within a page the file has not reached has the kernel zero the rest of the page
    // first, and every write of a spill that began within a page ended within one.
    if (ok && end > spilledBytes_ && !pad()) ok = false;
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    spilledBytes_ = end;
    CountResident();
    // Blocks recorded before a failed write are read back by their offsets; the rest stays held.
    if (!ok) {
        spillBroken_ = true;
        spillError_ = !why.empty() ? why : std::strerror(err != 0 ? err : EIO);
    }
    return ok;
}

uint64_t EarlyArrivalStore::ChunkBytes() const
{
    uint64_t bytes = 0;
    for (const Chunks& chunks : held_)
        for (const Chunk& chunk : chunks) bytes += chunk.capacity() * sizeof(uint32_t);
    for (const Chunk& chunk : spare_) bytes += chunk.capacity() * sizeof(uint32_t);
    return bytes;
}

void EarlyArrivalStore::CountResident()
{
    // Only a bucket's last chunk is partly filled.
    residentExtra_ = 0;
    for (std::size_t b = 0; b < held_.size() && b < lastReused_.size(); ++b)
        if (lastReused_[b] && !held_[b].empty())
            residentExtra_ += (held_[b].back().capacity() - held_[b].back().size()) * sizeof(uint32_t);
}

bool EarlyArrivalStore::GatherSideBySide(uint32_t first, uint32_t last, RecordWords& out, const StopProbe& stop,
                                         unsigned threads, bool& stopped) const
{
    // Every block's place in out first: a spilled block by its offset in the file, a held
    // chunk from memory.
    struct Piece {
        const uint32_t* held;
        uint64_t offset;
        std::size_t words, at;
    };
    std::vector<Piece> pieces;
    const std::size_t before = out.size();
    std::size_t at = before;
    bool inFile = false;
    for (uint32_t b = first; b <= last; ++b) {
        if (b < spilled_.size())
            for (const Block& k : spilled_[b]) {
                pieces.push_back({nullptr, k.offset, k.records * stride_, at});
                at += k.records * stride_;
                inFile = true;
            }
        if (b < held_.size())
            for (const Chunk& chunk : held_[b]) {
                pieces.push_back({chunk.data(), 0, chunk.size(), at});
                at += chunk.size();
            }
    }
    out.resize(at);
    struct Descriptor {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0) ::close(fd);
        }
    } file;
    if (inFile && (FileFaultAt(FileStep::Open, spillPath_) != 0 ||
                   (file.fd = ::open(spillPath_.c_str(), O_RDONLY | O_CLOEXEC)) < 0)) {
        out.resize(before);
        return false;
    }
    std::atomic<bool> failed{false}, halted{false};
    std::mutex asking;  // the probe is the caller's: asked by one thread at a time
    ParallelFor(pieces.size(), threads, [&](std::size_t i) {
        if (failed.load() || halted.load()) return;
        if (stop) {
            std::lock_guard<std::mutex> lock(asking);
            if (halted.load() || stop()) {
                halted.store(true);
                return;
            }
        }
        const Piece& p = pieces[i];
        char* to = reinterpret_cast<char*>(out.data() + p.at);
        const std::size_t bytes = p.words * sizeof(uint32_t);
        if (p.held) {
            std::memcpy(to, p.held, bytes);
            return;
        }
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t n = ::pread(file.fd, to + done, bytes - done, static_cast<off_t>(p.offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed.store(true);
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    });
    stopped = halted.load();
    // A stopped or failed gathering leaves none of its blocks, complete or not.
    if (stopped || failed.load()) out.resize(before);
    return !failed.load();
}

bool EarlyArrivalStore::Gather(uint32_t lo, uint32_t hi, RecordWords& out, const StopProbe& stop,
                               unsigned threads) const
{
    Finish();
    uint64_t fileBytes = 0;
    for (uint32_t b = std::min(lo, kBuckets - 1); b <= std::min(hi, kBuckets - 1) && b < spilled_.size(); ++b)
        for (const Block& k : spilled_[b]) fileBytes += k.records * stride_ * sizeof(uint32_t);
    if (!stop || fileBytes <= kApartBytes) return GatherHere(lo, hi, out, stop, threads);
    // Read apart into a buffer of its own (out's, when out is empty), which a stop leaves to the
    // reading.
    auto into = std::make_shared<RecordWords>();
    if (out.empty()) into->swap(out);
    const std::optional<bool> ok = Apart(stop, [this, into, lo, hi, threads](const StopProbe& probe) {
        return GatherHere(lo, hi, *into, probe, threads);
    });
    if (!ok) return true;  // stopped: nothing gathered
    if (out.empty())
        out.swap(*into);
    else
        out.insert(out.end(), into->begin(), into->end());
    return *ok;
}

bool EarlyArrivalStore::GatherHere(uint32_t lo, uint32_t hi, RecordWords& out, const StopProbe& stop,
                                   unsigned threads) const
{
    const uint32_t first = std::min(lo, kBuckets - 1), last = std::min(hi, kBuckets - 1);
    std::size_t words = out.size();
    for (uint32_t b = first; b <= last; ++b) {
        if (b < spilled_.size())
            for (const Block& k : spilled_[b]) words += k.records * stride_;
        if (b < held_.size())
            for (const Chunk& chunk : held_[b]) words += chunk.size();
    }
    out.reserve(words);
    std::FILE* f = nullptr;
    bool ok = true, stopped = false;
    for (uint32_t b = first; b <= last && b < spilled_.size(); ++b)
        if (!spilled_[b].empty() && (spillDropped_ || (b < released_.size() && released_[b]))) return false;
    auto stopAsked = [&] { return stopped = stopped || (stop && stop()); };
    if (threads > 1) ok = GatherSideBySide(first, last, out, stop, threads, stopped);
    for (uint32_t b = first; threads <= 1 && b <= last && ok && !stopped; ++b) {
        if (b < spilled_.size())
            for (const Block& k : spilled_[b]) {
                if (stopAsked()) break;
                if (!f && FileFaultAt(FileStep::Open, spillPath_) == 0) f = std::fopen(spillPath_.c_str(), "rb");
                const std::size_t at = out.size();
                out.resize(at + k.records * stride_);
                const std::size_t bytes = k.records * stride_ * sizeof(uint32_t);
                ok = f && ::fseeko(f, static_cast<off_t>(k.offset), SEEK_SET) == 0 &&
                     std::fread(out.data() + at, 1, bytes, f) == bytes;
                if (!ok) break;
            }
        if (b < held_.size())
            for (const Chunk& chunk : held_[b]) {
                if (!ok || stopAsked()) break;
                out.insert(out.end(), chunk.begin(), chunk.end());
            }
    }
    if (f) std::fclose(f);
    // The highest bucket holds every order from its own on: only those asked for are kept.
    if (ok && !stopped && last == kBuckets - 1 && (lo > kBuckets - 1 || hi < UINT32_MAX)) {
        std::size_t kept = 0;
        for (std::size_t at = 0; at < out.size(); at += stride_) {
            const uint32_t order = out[at + kOrder];
            if (order < lo || order > hi) continue;
            if (kept != at) std::copy(out.begin() + at, out.begin() + at + stride_, out.begin() + kept);
            kept += stride_;
        }
        out.resize(kept);
    }
    return ok;
}

void EarlyArrivalStore::Truncate(uint64_t count)
{
    // Spilled records are read back to be dropped, which can wait for a stalled disk.
    if (left_.joinable() || (count < count_ && spilledBytes_ > 0)) {
        auto prior = std::make_shared<std::thread>(std::move(left_));
        try {
            left_ = StartThread([this, count, prior] {
                if (prior->joinable()) prior->join();
                TruncateHere(count);
            });
            return;
        } catch (const std::exception&) {
            if (prior->joinable()) prior->join();
        }
    }
    TruncateHere(count);
}

void EarlyArrivalStore::TruncateHere(uint64_t count)
{
    if (count >= count_) return;
    auto drop = [&](const uint32_t* record) {
        const uint32_t order = record[kOrder];
        if (order < kBuckets - 1)
            --perOrder_[order];
        else
            --high_;
    };
    for (Chunks& chunks : held_) {
        while (!chunks.empty()) {
            Chunk& words = chunks.back();
            if (!words.empty() && words[words.size() - stride_ + kLine] < count) break;
            if (!words.empty()) {
                drop(&words[words.size() - stride_]);
                words.resize(words.size() - stride_);
                heldBytes_ -= std::size_t{stride_} * sizeof(uint32_t);
            }
            if (words.empty()) chunks.pop_back();
        }
    }
    CountResident();
    std::FILE* f = nullptr;
    std::vector<uint32_t> record(stride_);
    for (std::vector<Block>& blocks : spilled_) {
        // Dropped records cannot be read back: they stay counted.
        while (!spillDropped_ && !blocks.empty()) {
            Block& k = blocks.back();
            if (!f && FileFaultAt(FileStep::Open, spillPath_) == 0) f = std::fopen(spillPath_.c_str(), "rb");
            const off_t at = static_cast<off_t>(k.offset + (k.records - 1) * stride_ * sizeof(uint32_t));
            if (!f || ::fseeko(f, at, SEEK_SET) != 0 ||
                std::fread(record.data(), sizeof(uint32_t), stride_, f) != stride_ || record[kLine] < count)
                break;
            drop(record.data());
            if (--k.records == 0) blocks.pop_back();
        }
    }
    if (f) std::fclose(f);
    count_ = count;
    while (!perOrder_.empty() && perOrder_.back() == 0) perOrder_.pop_back();
    if (high_ == 0) highest_ = static_cast<int64_t>(perOrder_.size()) - 1;
}
