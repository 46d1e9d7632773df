#include "simulation/PairFile.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "files/FileLayer.h"
#include "geometry/ThreadStart.h"

std::atomic<std::size_t> TPairFile::openFiles_{0};
std::atomic<std::size_t> TPairFile::keptFiles_{0};

// Background threads that write the files' blocks, each at its own offset: the blocks of a file
// may be written in any order and side by side.
class PairFileWriters {
public:
    static PairFileWriters& Get()
    {
        static PairFileWriters writers;
        return writers;
    }
    ~PairFileWriters()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    // Hands a file's pending text to a block (its buffer counted against the writers' budget from
    // now on) and gives the file a spare buffer in its place, one a written block gave back and
    // of `room` bytes where one is; false, nothing changed, when the blocks in flight spend the
    // budget. Spare buffers pass from file to file: with a thousand files, each keeping the
    // buffers of its own blocks spent the budget for good.
    bool TakeBlock(std::string& pending, std::string& blockText, std::size_t room)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The latest given back that has the room, else the latest (then let go as it grows).
        for (std::size_t k = spares_.size(); k-- > 0;)
            if (spares_[k].capacity() >= room) {
                std::swap(spares_[k], spares_.back());
                break;
            }
        const std::size_t spareBytes = spares_.empty() ? 0 : spares_.back().capacity();
        const std::size_t budget = TPairFile::WriterBytes(TPairFile::openFiles_.load(std::memory_order_relaxed));
        // The other spares are idle memory: they are let go before a block is refused. Kept, a
        // pending buffer larger than the spare it takes found the budget spent by spares for
        // good, and every file wrote its own blocks while the writers waited.
        while (held_ - spareBytes + pending.capacity() > budget && spares_.size() > 1) {
            const auto other = spares_.end() - 2;
            held_ -= other->capacity();
            spares_.erase(other);
        }
        if (held_ - spareBytes + pending.capacity() > budget) return false;
        std::string spare;
        if (!spares_.empty()) {
            spare = std::move(spares_.back());
            spares_.pop_back();
        }
        held_ = held_ - spareBytes + pending.capacity();
        blockText = std::move(pending);
        pending = std::move(spare);
        pending.clear();
        return true;
    }
    // A written block's buffer, kept for the next block of any file.
    void GiveBack(std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            spares_.push_back(std::move(text));
        } catch (const std::bad_alloc&) {
            held_ -= text.capacity();
        }
        text = std::string();
    }
    // Frees the spare buffers (no file is open).
    void DropSpares()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& s : spares_) held_ -= s.capacity();
        spares_.clear();
        spares_.shrink_to_fit();
    }
    // A block of some file is written.
    void Done()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_all();
    }
    // Waits until fewer than kInFlight of the file's blocks are in flight, asking stop every
    // few milliseconds; false when it asked to stop.
    bool WaitForSlot(const TPairFile& file, const std::function<bool()>& stop)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto free = [&] { return file.inFlight_.load(std::memory_order_acquire) < TPairFile::kInFlight; };
        while (!free()) {
            lock.unlock();
            const bool stopped = stop();
            lock.lock();
            if (stopped && !free()) return false;
            done_.wait_for(lock, std::chrono::milliseconds(5), free);
        }
        return true;
    }
    // False when no writer thread could be started: the file then writes the block itself.
    bool Submit(TPairFile* file, TPairFile::Block* block)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (threads_.size() < kThreads && queue_.size() >= idle_) {
                try {
                    threads_.reserve(kThreads);  // a writer started is never dropped by a vector that cannot grow
                    threads_.push_back(StartThread([this] { Run(); }));
                } catch (const std::exception&) {
                    if (threads_.empty()) return false;
                }
            }
            queue_.push_back({file, block});
        }
        wake_.notify_one();
        return true;
    }
    // A writer's failure of a block, kept by its file (the earliest block's).
    void Failed(const TPairFile& file, const TPairFile::Block& block, std::string why)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!file.blockFailed_.load(std::memory_order_relaxed) || block.offset < file.failedAt_) {
            file.writeError_ = std::move(why);
            file.failedAt_ = block.offset;
        }
        file.blockFailed_.store(true, std::memory_order_release);
    }

private:
    static constexpr std::size_t kThreads = 2;
    struct Job {
        TPairFile* file;
        TPairFile::Block* block;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;  // a block is written
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stop_ = false;
    // The capacity of the blocks' buffers, in flight or spare (under mutex_).
    std::size_t held_ = 0;
    std::vector<std::string> spares_;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            const Job job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            std::string why;
            const bool ok = job.file->WriteBlock(job.block->text, job.block->offset, why);
            job.file->Written(*job.block, ok, std::move(why));
            lock.lock();
        }
    }
};

std::size_t TPairFile::KeptOpenLimit()
{
    // A quarter of what the process may open now, the rest left to every other file of the run.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    const rlim_t soft = files.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : files.rlim_cur;
    return static_cast<std::size_t>(std::min<rlim_t>(soft / 4, 4096));
}

void TPairFile::SetOpen(bool open)
{
    if (open == open_) return;
    open_ = open;
    if (open)
        openFiles_.fetch_add(1, std::memory_order_relaxed);
    else
        openFiles_.fetch_sub(1, std::memory_order_relaxed);
}

bool TPairFile::Create(const std::string& path)
{
    Close();
    path_ = path;
    cut_ = kNoCut;
    buffer_.clear();
    offset_ = 0;
    digest_ = TextDigest();
    failed_ = false;
    direct_ = true;
    // Not reported here: the caller names the file it cannot create.
    std::string why;
    if (!CreateEmptyFile(path, why)) return false;
    SetOpen(true);
    KeepOpen();
    return true;
}

void TPairFile::KeepOpen()
{
    if (keptSlot_ || keptFiles_.fetch_add(1, std::memory_order_relaxed) >= KeptOpenLimit()) {
        if (!keptSlot_) keptFiles_.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    keptSlot_ = true;
    kept_.ReportFailures(false);
    if (kept_.Open(path_, "r+b")) {
        if (direct_) kept_.EnableDirect();
        return;
    }
    keptFiles_.fetch_sub(1, std::memory_order_relaxed);
    keptSlot_ = false;
    // Out of descriptors after all: each block opens the file. Else the file cannot be written.
    const std::string& why = kept_.Error();
    if (why == std::strerror(EMFILE) || why == std::strerror(ENFILE)) return;
    ReportFailure(why);
}

bool TPairFile::WriteBlock(std::string_view text, std::uint64_t offset, std::string& why)
{
    try {
        int err = 0;
        if (kept_.Stream()) {
            err = kept_.WriteAt(text, offset);
            if (!err && !direct_) kept_.StartWriteBack(offset, text.size());
        } else {
            CheckedFile file;
            file.ReportFailures(false);
            const bool opened = file.Open(path_, "r+b");
            if (opened) {
                if (direct_) file.EnableDirect();
                err = file.WriteAt(text, offset);
                if (!err && !direct_) file.StartWriteBack(offset, text.size());
            }
            if ((!file.Close() || !opened) && !err) {
                why = file.Error();
                return false;
            }
        }
        if (err) why = std::strerror(err);
        return err == 0;
    } catch (const std::exception&) {
        return false;  // out of memory: the file is incomplete all the same
    }
}

void TPairFile::WriteThroughCache()
{
    Wait();
    direct_ = false;
    kept_.DisableDirect();
}

void TPairFile::ReportFailure(const std::string& why) const
{
    failed_ = true;
    try {
        ReportFileFailure(path_, why.empty() ? std::string("Input/output error") : why);
    } catch (const std::exception&) {
        // Out of memory while reporting: the file is marked failed all the same.
    }
}

void TPairFile::Written(Block& block, bool ok, std::string&& why)
{
    if (!ok) PairFileWriters::Get().Failed(*this, block, std::move(why));
    PairFileWriters::Get().GiveBack(block.text);
    block.busy.store(false, std::memory_order_release);
    inFlight_.fetch_sub(1, std::memory_order_release);
    inFlight_.notify_all();
    PairFileWriters::Get().Done();
}

void TPairFile::Wait() const
{
    for (unsigned n; (n = inFlight_.load(std::memory_order_acquire)) != 0;)
        inFlight_.wait(n, std::memory_order_acquire);
    // The writers are done with the file: its failure is reported here, on the owner's thread,
    // and the file cut back to the text before it (blocks after it may have been written).
    if (!blockFailed_.load(std::memory_order_acquire)) return;
    blockFailed_.store(false, std::memory_order_relaxed);
    std::error_code ec;
    std::filesystem::resize_file(path_, failedAt_, ec);
    ReportFailure(writeError_);
    writeError_.clear();
    failedAt_ = 0;
}

void TPairFile::Handoff()
{
    if (failed_ || !open_) {
        buffer_.clear();
        return;
    }
    Cut();
    // Whole pages: the last partial one stays for the next block.
    const std::uint64_t end = (offset_ + buffer_.size()) / CheckedFile::kDirectAlign * CheckedFile::kDirectAlign;
    if (end <= offset_) return;
    const std::size_t whole = static_cast<std::size_t>(end - offset_);
    // A block free to take: at most kInFlight are written at once. A stop while the disk holds
    // them leaves the text pending.
    if (stop_) {
        if (inFlight_.load(std::memory_order_acquire) >= kInFlight && !PairFileWriters::Get().WaitForSlot(*this, stop_))
            return;
    } else {
        for (unsigned n; (n = inFlight_.load(std::memory_order_acquire)) >= kInFlight;)
            inFlight_.wait(n, std::memory_order_acquire);
    }
    Block* block = nullptr;
    for (Block& b : blocks_)
        if (!b.busy.load(std::memory_order_acquire)) {
            block = &b;
            break;
        }
    if (blockFailed_.load(std::memory_order_acquire)) Wait();  // the failure ends the file
    if (failed_ || !block) {
        buffer_.clear();
        return;
    }
    PairFileWriters& writers = PairFileWriters::Get();
    // The block takes the text; the file goes on in a spare buffer. Past the writers' budget
    // the file writes its text itself.
    // Room for a block and a long line: the buffer does not double past the block size.
    const std::size_t room = OwnBlockBytes() + kLineRoom;
    if (digests_) digest_.Add(std::string_view(buffer_).substr(0, whole));
    if (!writers.TakeBlock(buffer_, block->text, room)) {
        // The whole pages now, on this thread; the partial one stays.
        std::string why;
        if (WriteBlock(std::string_view(buffer_).substr(0, whole), offset_, why)) {
            buffer_.erase(0, whole);
            offset_ = end;
        } else {
            buffer_.clear();
            ReportFailure(why);
        }
        return;
    }
    buffer_.reserve(room);
    buffer_.assign(block->text, whole, std::string::npos);
    block->text.resize(whole);
    block->offset = offset_;
    offset_ = end;
    block->busy.store(true, std::memory_order_relaxed);
    inFlight_.fetch_add(1, std::memory_order_relaxed);
    if (!writers.Submit(this, block)) {
        std::string why;
        const bool ok = WriteBlock(block->text, block->offset, why);
        Written(*block, ok, std::move(why));
        Wait();
    }
}

bool TPairFile::Flush()
{
    Wait();
    if (!open_) return !failed_;
    Cut();
    if (buffer_.empty()) return !failed_;
    // A file that lost text once is incomplete: nothing more is appended to it.
    std::string why;
    if (!failed_) {
        if (digests_) digest_.Add(buffer_);
        if (WriteBlock(buffer_, offset_, why))
            offset_ += buffer_.size();
        else
            ReportFailure(why);
    }
    buffer_.clear();
    return !failed_;
}

bool TPairFile::Close()
{
    if (!open_) return true;
    const bool ok = Flush();
    if (keptSlot_) {
        kept_.Close();
        keptSlot_ = false;
        keptFiles_.fetch_sub(1, std::memory_order_relaxed);
    }
    SetOpen(false);
    if (openFiles_.load(std::memory_order_relaxed) == 0) PairFileWriters::Get().DropSpares();
    return ok;
}

TPairFile::Mark TPairFile::Remember() const
{
    Wait();
    Cut();
    Mark mark;
    mark.pending = buffer_;
    mark.open = open_;
    mark.failed = failed_;
    mark.digest = digest_;
    std::error_code ec;
    if (open_) mark.size = failed_ ? std::filesystem::file_size(path_, ec) : offset_;
    if (ec) mark.size = 0;
    return mark;
}

void TPairFile::Restore(const Mark& mark)
{
    if (!(open_ && mark.open)) Wait();
    if (!open_ && !mark.open) return;
    cut_ = std::min(cut_, mark.size);
    if (!mark.open) Cut();  // nothing writes or closes it later
    buffer_ = mark.pending;
    offset_ = mark.size;
    digest_ = mark.digest;
    SetOpen(mark.open);
    failed_ = mark.failed;
}

void TPairFile::Cut() const
{
    if (cut_ == kNoCut) return;
    // The blocks in flight hold text the restore dropped: written first, and a failure of theirs
    // (reported all the same) leaves the file as restored.
    const bool failed = failed_;
    Wait();
    failed_ = failed;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_, ec)) std::filesystem::resize_file(path_, cut_, ec);
    cut_ = kNoCut;
}
