#include "files/FileLayer.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "geometry/ShownText.h"
#include "geometry/util.h"

namespace {

std::mutex faultMutex;
FileFault fault;

int Injected(FileStep step, const std::string& path)
{
    FileFault f;
    {
        std::lock_guard<std::mutex> lock(faultMutex);
        if (!fault) return 0;
        f = fault;
    }
    return f(step, path);
}

}  // namespace

FileFault SetFileFault(FileFault f)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    return std::exchange(fault, std::move(f));
}

int FileFaultAt(FileStep step, const std::string& path)
{
    return Injected(step, path);
}

std::atomic<BetweenLookAndAct> betweenLookAndAct{nullptr};

BetweenLookAndAct SetBetweenLookAndAct(BetweenLookAndAct hook)
{
    return betweenLookAndAct.exchange(hook);
}

std::atomic<BetweenLookAndAct> justBeforeAct{nullptr};

BetweenLookAndAct SetJustBeforeAct(BetweenLookAndAct hook)
{
    return justBeforeAct.exchange(hook);
}

std::string OddKind(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

bool CheckedFile::Fail(int err)
{
    if (error_.empty()) {
        error_ = std::strerror(err ? err : EIO);
        if (report_) ReportFileFailure(path_, error_);
    }
    return false;
}

bool CheckedFile::Fail(const std::string& why)
{
    if (error_.empty()) {
        error_ = why;
        if (report_) ReportFileFailure(path_, error_);
    }
    return false;
}

namespace {

// Opens path for writing as fopen's mode asks, with the rules of CheckedFile::Open; the
// descriptor, or -1 with the reason in `why`.
int OpenForWriting(const std::string& path, std::string_view m, std::string& why)
{
    const bool append = m.find('a') != std::string_view::npos;
    // "r+": a file that is there, kept as it is (neither made nor emptied).
    const bool existing = m.find('r') != std::string_view::npos;
    int flags = (m.find('+') != std::string_view::npos ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    if (!existing) flags |= O_CREAT;
    if (append)
        flags |= O_APPEND;
    else if (!existing)
        flags |= O_TRUNC;
    if (m.find('x') != std::string_view::npos) flags |= O_EXCL;
    errno = 0;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int err = errno ? errno : EIO;
        const std::string kind = OddKind(path);
        if ((err == ENXIO || err == EISDIR || err == ELOOP) && !kind.empty())
            why = "it is " + kind + ", not a regular file";
        else
            why = std::strerror(err);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        const std::string kind = OddKind(path);
        why = "it is " + (kind.empty() ? std::string("no regular file") : kind + ", not a regular file");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool CheckedFile::Open(const std::string& path, const char* mode)
{
    Close();
    path_ = path;
    error_.clear();
    if (const int err = Injected(FileStep::Open, path)) return Fail(err);
    const std::string_view m(mode ? mode : "w");
    std::string why;
    const int fd = OpenForWriting(path, m, why);
    if (fd < 0) return Fail(why);
    // A file written from its start as a stream; blocks written into a file that is there
    // ("r+") start their own write-back, or go past the page cache.
    writeBackOnClose_ = m.find('r') == std::string_view::npos;
    const bool update = m.find('+') != std::string_view::npos;
    errno = 0;
    f_ = ::fdopen(fd, m.find('a') != std::string_view::npos ? (update ? "a+" : "a") : (update ? "r+" : "w"));
    if (!f_) {
        const int err = errno ? errno : ENOMEM;
        ::close(fd);
        return Fail(err);
    }
    return true;
}

bool CreateEmptyFile(const std::string& path, std::string& why)
{
    const int fd = OpenForWriting(path, "w", why);
    if (fd < 0) return false;
    if (::close(fd) != 0) {
        why = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

std::FILE* OpenScratchFile(const std::string& path, const char* mode, std::string& why)
{
    const std::string_view m(mode ? mode : "w");
    const int fd = OpenForWriting(path, m, why);
    if (fd < 0) return nullptr;
    errno = 0;
    std::FILE* f = ::fdopen(fd, m.find('a') != std::string_view::npos ? "a" : "w");
    if (!f) {
        why = std::strerror(errno ? errno : ENOMEM);
        ::close(fd);
    }
    return f;
}

void KeepExtentTree(int fd)
{
    // ext4 writes back a file's pages into unwritten extents and then converts them; whenever
    // the extents merge back to the inode's four, the extent block is freed, and with online
    // discard that free is a discard issued with the file's mapping locked: the writer, the
    // readers of pages under writeback and the writeback itself waited 0.3-0.7 s each time.
    // Five extents no write ever touches keep the block.
    constexpr off_t kFar = off_t{1} << 40;
    constexpr off_t kBlock = 4096;
    for (off_t k = 0; k < 5; ++k)
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, kFar + 2 * k * kBlock, kBlock) != 0) return;
}

bool CheckedFile::Write(std::string_view bytes)
{
    if (!f_ || !error_.empty()) return false;
    if (bytes.empty()) return true;
    if (const int err = Injected(FileStep::Write, path_)) return Fail(err);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) return Fail(errno);
    return true;
}

bool CheckedFile::Close()
{
    if (!f_) return error_.empty();
    std::FILE* f = std::exchange(f_, nullptr);
    direct_ = false;
    int err = 0;
    errno = 0;
    if (error_.empty() && (err = Injected(FileStep::Flush, path_)) == 0 && (std::fflush(f) != 0 || std::ferror(f)))
        err = errno ? errno : EIO;
    if (err) Fail(err);
    // A staged file's bytes start for the disk now: the sync that commits a run's files then
    // finds them written, rather than waiting for thousands of files at once.
    if (error_.empty() && std::exchange(writeBackOnClose_, false))
        if (const int fd = ::fileno(f); fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    errno = 0;
    const int injected = error_.empty() ? Injected(FileStep::Close, path_) : 0;
    if (std::fclose(f) != 0 && error_.empty()) Fail(errno);
    if (injected) Fail(injected);
    return error_.empty();
}

namespace {

// Offsets, lengths and buffer addresses of unbuffered transfers are multiples of this.
constexpr std::size_t kDirectAlign = CheckedFile::kDirectAlign;

std::atomic<std::uint64_t> directWrites{0};

// An aligned buffer of the writing thread, kept for its next transfer.
struct AlignedScratch {
    struct FreeBytes {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<char, FreeBytes> bytes;
    std::size_t size = 0;
    char* Get(std::size_t n)
    {
        if (size < n) {
            bytes.reset(static_cast<char*>(std::aligned_alloc(kDirectAlign, n)));
            size = bytes ? n : 0;
        }
        return bytes.get();
    }
};

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

// Writes bytes at offset, resuming after short writes; the errno of a failure.
int WriteAll(int fd, const char* bytes, std::size_t size, off_t offset)
{
    while (size > 0) {
        errno = 0;
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return errno ? errno : EIO;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

}  // namespace

std::uint64_t CheckedFile::DirectWrites()
{
    return directWrites.load(std::memory_order_relaxed);
}

bool CheckedFile::EnableDirect()
{
    if (!f_) return false;
    const int fd = ::fileno(f_);
    const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    direct_ = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
    return direct_;
}

void CheckedFile::DisableDirect()
{
    if (!f_ || !direct_) return;
    const int fd = ::fileno(f_);
    const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    direct_ = !(flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0);
}

void CheckedFile::StartWriteBack(std::uint64_t offset, std::uint64_t length) const
{
    if (!f_ || length == 0) return;
    const int fd = ::fileno(f_);
    if (fd >= 0) ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

int CheckedFile::WriteAt(std::string_view bytes, std::uint64_t offset) const
{
    if (!f_) return EBADF;
    if (bytes.empty()) return 0;
    if (const int err = Injected(FileStep::Write, path_)) return err;
    const int fd = ::fileno(f_);
    const bool whole = offset % kDirectAlign == 0 && bytes.size() % kDirectAlign == 0;
    int err = 0;
    bool done = false;
    if (direct_ && whole) {
        thread_local AlignedScratch scratch;
        if (char* buffer = scratch.Get(bytes.size())) {
            std::memcpy(buffer, bytes.data(), bytes.size());
            err = WriteAll(fd, buffer, bytes.size(), static_cast<off_t>(offset));
            // A file system that takes the descriptor but not the transfer: nothing is written.
            done = err != EINVAL;
            if (done && !err) directWrites.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (!done && !direct_) {
        err = WriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        done = true;
    }
    if (!done) {
        // Part of a block, on a descriptor that writes whole blocks only: through the page cache
        // on a descriptor of its own.
        Descriptor plain;
        errno = 0;
        plain.fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        err = plain.fd < 0 ? (errno ? errno : EIO)
                           : WriteAll(plain.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (plain.fd >= 0 && ::close(plain.Release()) != 0 && !err) err = errno ? errno : EIO;
    }
    if (!err) err = Injected(FileStep::Flush, path_);
    return err;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& why)
{
    if (const int err = Injected(FileStep::Rename, from)) {
        why = std::strerror(err);
        return false;
    }
    errno = 0;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        why = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path, std::string& why)
{
    if (const int err = Injected(FileStep::Remove, path)) {
        why = std::strerror(err);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        why = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

namespace {

// 0, or errno of a failed sync. Some file systems cannot sync a folder; its entries are then as
// safe as they get.
int SyncDescriptor(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno ? errno : EIO;
    return 0;
}

}  // namespace

void StartSync(const std::string& path)
{
    StartSyncAt(AT_FDCWD, path);
}

void StartSyncAt(int dir, const std::string& name)
{
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

bool SyncFile(const std::string& path, std::string& why)
{
    return SyncFileAt(AT_FDCWD, "", path, why);
}

bool SyncFileAt(int dir, const std::string& folder, const std::string& name, std::string& why)
{
    const std::string path = JoinPath(folder, name);
    int err = Injected(FileStep::Sync, path);
    if (!err) {
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        err = fd < 0 ? (errno ? errno : EIO) : SyncDescriptor(fd);
        if (fd >= 0) ::close(fd);
    }
    if (err) why = std::strerror(err);
    return err == 0;
}

bool SyncFolder(int dir, const std::string& folder, std::string& why)
{
    int err = Injected(FileStep::Sync, folder.empty() ? "." : folder);
    if (!err) err = SyncDescriptor(dir);
    if (err) why = std::strerror(err);
    return err == 0;
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    if (folder.empty()) return std::string(name);
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

namespace {

std::mutex keepersMutex;
std::vector<std::pair<std::uint64_t, FailureKeeper>> keepers;
std::uint64_t lastKeeper = 0;

}  // namespace

std::uint64_t AddFailureKeeper(FailureKeeper keeper)
{
    std::lock_guard<std::mutex> lock(keepersMutex);
    keepers.emplace_back(++lastKeeper, std::move(keeper));
    return lastKeeper;
}

void RemoveFailureKeeper(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(keepersMutex);
    std::erase_if(keepers, [id](const auto& k) { return k.first == id; });
}

void ReportFileFailure(const std::string& path, const std::string& why)
{
    {
        std::lock_guard<std::mutex> lock(keepersMutex);
        for (const auto& [id, keeper] : keepers)
            if (keeper(path, why)) return;
    }
    ErrorMessage("Cannot write %s: %s\n", ShownText(path).c_str(), why.c_str());
}
