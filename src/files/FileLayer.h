#pragma once
// Output files whose every step is checked (open, each write, flush, close, rename), and the one
// seam through which tests make a step fail as a full disk or a read-only folder would.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum class FileStep { Open, Write, Flush, Close, Rename, Sync, Remove };

// Test seam: called before every checked step on `path` (the file written, or for a rename its
// source); a non-zero errno value makes the step fail with it. Returns the previous fault.
using FileFault = std::function<int(FileStep step, const std::string& path)>;
FileFault SetFileFault(FileFault fault);
// The errno the seam gives for a step on path, 0 for none.
int FileFaultAt(FileStep step, const std::string& path);

// Test seam: called once a file under a name in a folder was looked at and decided on, just
// before the name is checked again and acted on (read, renamed, removed), with the step and the
// path; a test changes the folder there. Unset it costs one load. Returns the previous hook.
using BetweenLookAndAct = void (*)(FileStep step, const std::string& path);
BetweenLookAndAct SetBetweenLookAndAct(BetweenLookAndAct hook);
extern std::atomic<BetweenLookAndAct> betweenLookAndAct;
std::string JoinPath(const std::string& folder, std::string_view name);
inline void LookedAt(FileStep step, const std::string& folder, const std::string& name)
{
    if (const BetweenLookAndAct hook = betweenLookAndAct.load(std::memory_order_relaxed))
        hook(step, JoinPath(folder, name));
}

// Test seam: called after the name was checked again, just before the step itself, with the
// step and the path it acts on (a rename's target): what a test changes there only the step
// itself can guard against. Returns the previous hook.
BetweenLookAndAct SetJustBeforeAct(BetweenLookAndAct hook);
extern std::atomic<BetweenLookAndAct> justBeforeAct;
inline void ActingOn(FileStep step, const std::string& folder, const std::string& name)
{
    if (const BetweenLookAndAct hook = justBeforeAct.load(std::memory_order_relaxed))
        hook(step, JoinPath(folder, name));
}

// A file written through stdio. The first failure is kept and reported once (ReportFileFailure)
// with the file's name and the reason; later steps then do nothing and fail.
class CheckedFile {
public:
    CheckedFile() = default;
    ~CheckedFile() { Close(); }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // mode as fopen's ("w", "a", "r+", "x", "b", "t", "+"). Only regular files are written, and
    // never through a link: a folder, a FIFO, a device or a link under the name fails.
    bool Open(const std::string& path, const char* mode);
    bool Write(std::string_view bytes);
    // For writers that print into the stream: their errors are found by Close.
    std::FILE* Stream() { return f_; }
    // Flushes and closes; false when this or any earlier step failed.
    bool Close();
    bool Ok() const { return error_.empty(); }
    const std::string& Path() const { return path_; }
    // The first failure's reason since Open. With reporting off it is only kept here, for the
    // caller to report (on the thread whose output it belongs to).
    const std::string& Error() const { return error_; }
    void ReportFailures(bool on) { report_ = on; }

    // Writes bytes at offset into the open file, beside its stream (which is left alone), with
    // the steps and failures of Write and Flush. Returns the failure's errno, 0 when written;
    // nothing is kept in this object, so threads may write disjoint parts of one file at once.
    // After EnableDirect, parts whose offset and size are whole blocks of kDirectAlign go past
    // the page cache (copied once into an aligned buffer of the writing thread).
    int WriteAt(std::string_view bytes, std::uint64_t offset) const;
    // False where the file system takes no writes past the page cache: WriteAt then writes
    // through it.
    bool EnableDirect();
    // Back to writing through the page cache; call with no write in flight.
    void DisableDirect();
    // Starts writing bytes [offset, offset + length) of the open file out of the page cache,
    // without waiting for it, so that a later sync finds them written.
    void StartWriteBack(std::uint64_t offset, std::uint64_t length) const;
    static constexpr std::size_t kDirectAlign = 4096;
    // Writes past the page cache done by this process, so that a test knows the path ran.
    static std::uint64_t DirectWrites();

private:
    bool Fail(int err);
    bool Fail(const std::string& why);
    std::FILE* f_ = nullptr;
    bool direct_ = false;  // the stream's descriptor writes past the page cache
    bool writeBackOnClose_ = false;
    std::string path_;
    std::string error_;
    bool report_ = true;
};

// Creates path empty (or empties it) by the rules of CheckedFile::Open; false with the reason.
bool CreateEmptyFile(const std::string& path, std::string& why);
// Opens path for writing by the rules of CheckedFile::Open, past the fault seam (scratch files
// that are no result); nullptr with the reason.
std::FILE* OpenScratchFile(const std::string& path, const char* mode, std::string& why);
// Keeps a large scratch file written through the page cache from stalling on a filesystem
// mounted with online discard: reserves a few single blocks far past its end, apart, so that its
// extents never fit in the inode again. Its size stays; the blocks go with the file. Nothing
// happens where the filesystem reserves no blocks.
void KeepExtentTree(int fd);

// Renames from over to (replacing it); false with the reason in `why`.
bool RenameFile(const std::string& from, const std::string& to, std::string& why);
// Removes the file (a link itself, never what it points to); false with the reason in `why`.
bool RemoveFile(const std::string& path, std::string& why);
// Writes the file's data to the disk; false with the reason in `why`.
bool SyncFile(const std::string& path, std::string& why);
// The same for the file `name` of the open folder dir (`folder` is its path, for the fault seam
// and messages); a link under name is not followed.
bool SyncFileAt(int dir, const std::string& folder, const std::string& name, std::string& why);
// Starts writing the file's data to the disk without waiting: syncing many files, the disk
// then writes them all at once.
void StartSync(const std::string& path);
void StartSyncAt(int dir, const std::string& name);
// Writes the entries of the open folder dir to the disk. It is synced through the descriptor
// that its files are worked through, so a folder reached by a link is synced like any other.
bool SyncFolder(int dir, const std::string& folder, std::string& why);
// What the file under path is when it is no regular file ("a folder", "a symbolic link", ...);
// "" for a regular file or none.
std::string OddKind(const std::string& path);

// `folder` and `name` joined; a folder "" is the working directory (the name alone).
std::string JoinPath(const std::string& folder, std::string_view name);

// A failed step on `path`: kept by the first keeper that takes it (a staged set keeps those of
// its temporaries), otherwise shown as "Cannot write <path>: <why>".
void ReportFileFailure(const std::string& path, const std::string& why);
// A keeper returns whether it took the failure. Added keepers are asked until removed by the
// number AddFailureKeeper gave.
using FailureKeeper = std::function<bool(const std::string& path, const std::string& why)>;
std::uint64_t AddFailureKeeper(FailureKeeper keeper);
void RemoveFailureKeeper(std::uint64_t id);
