#include "files/StagedFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileLayer.h"
#include "geometry/ThreadStart.h"
#include "geometry/util.h"

namespace {

// Names that no result pattern matches (they start with a dot), each followed by a set's tag.
constexpr std::string_view kOwn = ".sorvi-";                // every name below starts so
constexpr std::string_view kPart = ".sorvi-part-";          // a file being written: tag "-" its name
constexpr std::string_view kLong = ".sorvi-long-";          // the same for a name too long: tag "-" number
constexpr std::string_view kOld = ".sorvi-old-";            // an earlier file set aside: tag "-" number
constexpr std::string_view kCommit = ".sorvi-commit-";      // the commit record: tag
constexpr std::string_view kRollback = ".sorvi-rollback-";  // the record of a commit being undone
constexpr std::string_view kDone = ".sorvi-done-";          // the record once every new file is in place
constexpr std::string_view kVersionHead = "SORVI-COMMIT ";

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The process id and 32 random bits: no other live set has it, and it cannot be guessed before
// the set's first file appears.
std::string NewTag()
{
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(mutex);
    char text[40];
    std::snprintf(text, sizeof text, "%ld.%08x", static_cast<long>(::getpid()), static_cast<unsigned>(device()));
    return text;
}

bool IsRecordKind(std::string_view kind)
{
    return kind == kCommit || kind == kRollback || kind == kDone;
}

// The tag in a name that starts with kind ("" when the name is no name of a tagged set); `rest`
// is what follows the tag and its "-".
std::string TagOf(std::string_view name, std::string_view kind, std::string* rest = nullptr)
{
    if (!StartsWith(name, kind)) return "";
    name.remove_prefix(kind.size());
    std::size_t i = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == 0 || i + 9 > name.size() || name[i] != '.') return "";
    for (std::size_t k = i + 1; k < i + 9; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(name[k]))) return "";
    const std::size_t end = i + 9;
    const bool tail = !IsRecordKind(kind);
    if (tail ? end >= name.size() || name[end] != '-' : end != name.size()) return "";
    if (rest) *rest = tail ? std::string(name.substr(end + 1)) : std::string();
    return std::string(name.substr(0, end));
}

std::string OldName(const std::string& tag, std::size_t i)
{
    return std::string(kOld) + tag + "-" + std::to_string(i);
}

std::string FolderShown(const std::string& folder)
{
    return folder.empty() ? "." : folder;
}

// What lies under name in the folder dir, never following a link.
bool StatAt(int dir, const std::string& name, struct stat& st)
{
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ExistsAt(int dir, const std::string& name)
{
    struct stat st {};
    return StatAt(dir, name, st);
}

// What the file under name is when it is no regular file ("a folder", ...); "" for a regular
// file or none.
std::string KindAt(int dir, const std::string& name)
{
    struct stat st {};
    if (!StatAt(dir, name, st) || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

// Every name in the folder dir, sorted.
std::vector<std::string> NamesAt(int dir)
{
    std::vector<std::string> names;
    const int copy = ::dup(dir);
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// What a name of the folder held when looked at: nothing, or a file by its device and inode.
struct Seen {
    bool there = false;
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    mode_t mode = 0;
    nlink_t nlink = 0;
    explicit Seen() = default;
    explicit Seen(const struct stat& st)
        : there(true), dev(st.st_dev), ino(st.st_ino), uid(st.st_uid), mode(st.st_mode), nlink(st.st_nlink)
    {}
    bool Same(const Seen& o) const { return there == o.there && (!there || (dev == o.dev && ino == o.ino)); }
    bool Mine() const { return there && OwnUser(uid); }
    // A file a set of this user may have made: a regular file of one link, this user's.
    bool Own() const { return Mine() && S_ISREG(mode) && nlink == 1; }
};

Seen LookAt(int dir, const std::string& name)
{
    struct stat st {};
    return StatAt(dir, name, st) ? Seen(st) : Seen();
}

// Renames and removals in the folder that act on a name only while it holds what was seen there
// when the step was decided: looked at again just before the step, by device and inode. In a
// sticky folder no other user can change a name that holds this user's file, so for them the
// window between that look and the step is closed; the folder's owner and the administrator can
// still swap a file in it.
class Acts {
public:
    Acts(int dir, std::string folder) : dir_(dir), folder_(std::move(folder)) {}

    // What name held when first looked at (looked at now when it never was).
    const Seen& Look(const std::string& name)
    {
        const auto it = seen_.find(name);
        return it != seen_.end() ? it->second : seen_.emplace(name, LookAt(dir_, name)).first->second;
    }
    // What name holds now, from here on what was seen.
    const Seen& Relook(const std::string& name) { return seen_[name] = LookAt(dir_, name); }
    void Know(const std::string& name, const Seen& seen) { seen_[name] = seen; }

    // Renames from over to. `to` must hold nothing, or (replace) what was seen there.
    bool Rename(const std::string& from, const std::string& to, std::string& why, bool replace = false)
    {
        changed_ = false;
        if (const int err = FileFaultAt(FileStep::Rename, JoinPath(folder_, from))) {
            why = std::strerror(err);
            return false;
        }
        const Seen moved = Look(from);
        const Seen over = replace ? Look(to) : Seen();
        LookedAt(FileStep::Rename, folder_, from);
        if (!Still(from, moved, why) || !Still(to, over, why)) return false;
        // A file that appears under `to` now is never replaced: the rename itself refuses it.
        ActingOn(FileStep::Rename, folder_, to);
        errno = 0;
        int done = over.there ? -1 : ::renameat2(dir_, from.c_str(), dir_, to.c_str(), RENAME_NOREPLACE);
        if (done != 0 && (over.there || errno == EINVAL || errno == ENOSYS))
            done = ::renameat(dir_, from.c_str(), dir_, to.c_str());
        if (done != 0) {
            why = std::strerror(errno ? errno : EIO);
            return false;
        }
        seen_[to] = moved;
        seen_[from] = Seen();
        return true;
    }

    bool Remove(const std::string& name, std::string& why)
    {
        changed_ = false;
        if (const int err = FileFaultAt(FileStep::Remove, JoinPath(folder_, name))) {
            why = std::strerror(err);
            return false;
        }
        const Seen gone = Look(name);
        LookedAt(FileStep::Remove, folder_, name);
        if (!gone.there || !Still(name, gone, why)) {
            if (!gone.there) why = std::strerror(ENOENT);
            return false;
        }
        if (!gone.Mine()) {
            why = "it belongs to another user";
            return false;
        }
        if (::unlinkat(dir_, name.c_str(), 0) != 0) {
            why = std::strerror(errno ? errno : EIO);
            return false;
        }
        seen_[name] = Seen();
        return true;
    }

    // Whether the last refused step was refused because a name changed.
    bool Changed() const { return changed_; }

private:
    bool Still(const std::string& name, const Seen& seen, std::string& why)
    {
        const Seen now = LookAt(dir_, name);
        changed_ = !now.Same(seen);
        if (!changed_) return true;
        why = JoinPath(folder_, name) +
              (now.there ? (seen.there ? " was replaced by another file" : " appeared") : " was removed") +
              " while Sorvi worked on it";
        return false;
    }

    int dir_;
    std::string folder_;
    std::map<std::string, Seen> seen_;
    bool changed_ = false;
};

// The folder's descriptor, closed on every way out.
struct FolderHandle {
    int fd = -1;
    explicit FolderHandle(const std::string& folder)
        : fd(::open(FolderShown(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {}
    ~FolderHandle()
    {
        if (fd >= 0) ::close(fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};

// A record: the set's files (temporary, target, whether an earlier file was there) and the
// earlier run's files that the set removes.
struct Entry {
    std::string temp;
    std::string target;
    bool earlier = false;
};
struct Record {
    std::vector<Entry> entries;
    std::vector<std::string> stale;
};

// Puts the temporaries' bytes on the disk: every write-back started, then each file synced. A
// sync mostly waits for the disk, and thousands of them one after another left it idle for
// seconds: a long list is synced on several threads, a short one here, in order. Returns the
// first entry, in list order, whose sync failed (entries.size() when none did), its reason in
// why.
std::size_t SyncTemporaries(int dir, const std::string& folder, const std::vector<Entry>& entries, std::string& why)
{
    constexpr std::size_t kFilesPerThread = 32;
    constexpr std::size_t kMostThreads = 8;
    const std::size_t n = entries.size();
    std::vector<std::string> failed(n);
    std::vector<char> bad(n, 0);  // 1: its sync failed; 2: out of memory
    auto each = [&](auto&& step) {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
                try {
                    step(i);
                } catch (const std::bad_alloc&) {
                    bad[i] = 2;
                }
            }
        };
        std::vector<std::thread> pool;
        struct Joined {
            std::vector<std::thread>& pool;
            ~Joined()
            {
                for (std::thread& t : pool)
                    if (t.joinable()) t.join();
            }
        } joined{pool};
        const std::size_t threads = std::min(kMostThreads, (n + kFilesPerThread - 1) / kFilesPerThread);
        try {
            if (threads > 1) StartPool(pool, threads - 1, work, false);
        } catch (const std::bad_alloc&) {
            // Fewer helpers: this thread does the rest.
        }
        work();
    };
    each([&](std::size_t i) { StartSyncAt(dir, entries[i].temp); });
    each([&](std::size_t i) {
        if (!bad[i] && !SyncFileAt(dir, folder, entries[i].temp, failed[i])) bad[i] = 1;
    });
    for (std::size_t i = 0; i < n; ++i)
        if (bad[i]) {
            why = bad[i] == 1 ? failed[i] : std::string(std::strerror(ENOMEM));
            return i;
        }
    return n;
}

// Fields end with a NUL: no file name holds one.
std::string Encode(const Record& r)
{
    std::string bytes(StagedFiles::kRecordHead);
    for (const Entry& e : r.entries) {
        bytes += e.earlier ? "E1" : "E0";
        bytes += '\0' + e.temp + '\0' + e.target + '\0';
    }
    for (const std::string& s : r.stale) bytes += std::string("D") + '\0' + s + '\0';
    bytes += std::string("END") + '\0';
    return bytes;
}

enum class Decoded { Whole, Damaged, OtherVersion };

// The record's fields; Damaged for bytes that are no record of this format, cut short or not.
Decoded Decode(const std::string& bytes, Record& r)
{
    const std::string_view head = StagedFiles::kRecordHead;
    if (!StartsWith(bytes, head)) {
        const std::size_t line = bytes.find('\n');
        return StartsWith(bytes, kVersionHead) && line != std::string::npos ? Decoded::OtherVersion : Decoded::Damaged;
    }
    std::vector<std::string> fields;
    std::size_t at = head.size();
    while (at < bytes.size()) {
        const std::size_t nul = bytes.find('\0', at);
        if (nul == std::string::npos) return Decoded::Damaged;
        fields.push_back(bytes.substr(at, nul - at));
        at = nul + 1;
    }
    for (std::size_t i = 0; i < fields.size();) {
        const std::string& f = fields[i];
        if (f == "END") return i + 1 == fields.size() ? Decoded::Whole : Decoded::Damaged;
        if ((f == "E0" || f == "E1") && i + 2 < fields.size()) {
            r.entries.push_back(Entry{fields[i + 1], fields[i + 2], f == "E1"});
            i += 3;
        } else if (f == "D" && i + 1 < fields.size()) {
            r.stale.push_back(fields[i + 1]);
            i += 2;
        } else {
            return Decoded::Damaged;
        }
    }
    return Decoded::Damaged;
}

// The record's bytes, read from the file opened under name, which `opened` then tells (nothing
// when none was opened); false with errno's reason for one that cannot be opened or read, and
// `odd` set for something else than a regular file under its name. A file not of this user, or of
// more than one link, is not read (false, err 0): the caller decides on what was opened.
bool ReadRecordAt(int dir, const std::string& folder, const std::string& name, std::string& bytes, int& err, bool& odd,
                  Seen& opened)
{
    err = FileFaultAt(FileStep::Open, JoinPath(folder, name));
    odd = false;
    opened = Seen();
    if (err) return false;
    LookedAt(FileStep::Open, folder, name);
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        err = errno ? errno : EIO;
        odd = err == ELOOP || KindAt(dir, name) != "";
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) opened = Seen(st);
    if (ok && (!S_ISREG(st.st_mode) || st.st_size >= (64 << 20))) {
        ok = false;
        odd = true;
    }
    if (ok && !opened.Own()) ok = false;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno ? errno : EIO;
            ok = false;
        } else {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

// Why a record may not name `name` as a file of the folder; "" when it may.
std::string NameBreaks(int dir, const std::string& name, const RecoveryNames& allowed)
{
    const std::string quoted = "\"" + name + "\"";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "names " + quoted + ", which is no file of the folder itself";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return "names a file whose name holds a line break";
    if (StartsWith(name, kOwn)) return "names " + quoted + ", a file of Sorvi's own (a temporary, record or lock)";
    if (!allowed.project.empty()) {
        struct stat a {
        }, b{};
        if (name == allowed.project ||
            (StatAt(dir, name, a) && StatAt(dir, allowed.project, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino))
            return "names " + quoted + ", the project file";
    }
    if (std::none_of(allowed.patterns.begin(), allowed.patterns.end(),
                     [&](const std::string& p) { return StagedFiles::Matches(p, name); }) &&
        std::find(allowed.files.begin(), allowed.files.end(), name) == allowed.files.end())
        return "names " + quoted + ", which is no result file a run puts in place there";
    return "";
}

// Why the record of the set `tag` breaks a rule of the records Sorvi writes; "" when it keeps
// them all.
std::string RecordBreaks(int dir, const Record& r, const std::string& tag, const RecoveryNames& allowed)
{
    std::vector<std::string> names;
    for (const Entry& e : r.entries) {
        if (std::string why = NameBreaks(dir, e.target, allowed); !why.empty()) return why;
        std::string rest;
        const bool part = e.temp == std::string(kPart) + tag + "-" + e.target;
        const bool shortened = TagOf(e.temp, kLong, &rest) == tag && !rest.empty() &&
                               std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!part && !shortened)
            return "names \"" + e.temp + "\" as the temporary of \"" + e.target + "\", which its run does not";
        names.push_back(e.target);
    }
    for (const std::string& s : r.stale) {
        if (std::string why = NameBreaks(dir, s, allowed); !why.empty()) return why;
        names.push_back(s);
    }
    std::sort(names.begin(), names.end());
    if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
        return "names \"" + *twice + "\" twice";
    return "";
}

}  // namespace

std::string OwnerName(uid_t uid)
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    const std::string number = std::to_string(static_cast<unsigned long>(uid));
    if (found && found->pw_name && *found->pw_name)
        return "user " + std::string(found->pw_name) + " (uid " + number + ")";
    return "the user of uid " + number;
}

bool OwnUser(uid_t uid)
{
    return uid == ::geteuid();
}

std::string ForeignOwner(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !OwnUser(st.st_uid) ? OwnerName(st.st_uid) : "";
}

namespace {

std::string Listed(const std::string& folder, const std::vector<std::string>& names)
{
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + JoinPath(folder, name);
    return all;
}

// Up to five of the names with their folder, and how many more there are.
std::string Some(const std::string& folder, const std::vector<std::string>& names)
{
    constexpr std::size_t kShown = 5;
    std::vector<std::string> shown(names.begin(), names.begin() + static_cast<long>(std::min(names.size(), kShown)));
    std::string all = Listed(folder, shown);
    if (names.size() > kShown) all += " and " + std::to_string(names.size() - kShown) + " more";
    return all;
}

// Another user's files of the earlier run, by owner: they stay, one message per owner.
using ByOwner = std::map<uid_t, std::vector<std::string>>;
std::string OthersStay(const std::string& folder, const ByOwner& others)
{
    std::string said;
    for (const auto& [uid, names] : others) {
        said += "Folder " + FolderShown(folder) + ": ";
        if (names.size() == 1)
            said += JoinPath(folder, names[0]) + " of the earlier run belongs to " + OwnerName(uid) + " and stays";
        else
            said += std::to_string(names.size()) + " files of the earlier run belong to " + OwnerName(uid) +
                    " and stay (" + Some(folder, names) + ")";
        said += ": Sorvi removes only its own user's files.\n";
    }
    return said;
}

// The tags of this process's live sets: their files are no leftovers.
std::mutex liveMutex;
std::vector<std::string> liveTags;

}  // namespace

StagedFiles::StagedFiles(std::string folder) : folder_(std::move(folder)), tag_(NewTag())
{
    errno = 0;
    const long max = ::pathconf(FolderShown(folder_).c_str(), _PC_NAME_MAX);
    nameMax_ = max > 0 ? static_cast<std::size_t>(max) : 255;
    dir_ = ::open(FolderShown(folder_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0)
        failure_ = "Cannot write in folder " + FolderShown(folder_) + ": " + std::strerror(errno ? errno : EIO);
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        liveTags.push_back(tag_);
    }
    // Failures of the set's temporaries, wherever their writers meet them, are the set's.
    keeper_ = AddFailureKeeper([this](const std::string& path, const std::string& why) {
        if (!Owns(path)) return false;
        Fail(path, why);
        return true;
    });
}

StagedFiles::~StagedFiles()
{
    RemoveFailureKeeper(keeper_);
    if (!done_) Discard();
    if (dir_ >= 0) ::close(dir_);
    std::lock_guard<std::mutex> lock(liveMutex);
    liveTags.erase(std::remove(liveTags.begin(), liveTags.end(), tag_), liveTags.end());
}

bool StagedFiles::Owns(const std::string& path) const
{
    return StartsWith(path, JoinPath(folder_, std::string(kPart) + tag_ + "-")) ||
           StartsWith(path, JoinPath(folder_, std::string(kLong) + tag_ + "-"));
}

std::string StagedFiles::Prefix(const std::string& name) const
{
    return JoinPath(folder_, std::string(kPart) + tag_ + "-" + name);
}

std::string StagedFiles::Path(const std::string& name)
{
    std::string temp = std::string(kPart) + tag_ + "-" + name;
    std::unique_lock<std::mutex> lock(mutex_);
    if (const auto it = byTarget_.find(name); it != byTarget_.end()) return JoinPath(folder_, made_[it->second].temp);
    if (temp.size() > nameMax_ && name.size() <= nameMax_)
        temp = std::string(kLong) + tag_ + "-" + std::to_string(made_.size());
    const std::string path = JoinPath(folder_, temp);
    // Made here, exclusively and never through a link: what the set commits is its own.
    std::string why;
    int fd = -1;
    if (const int err = FileFaultAt(FileStep::Open, path))
        why = std::strerror(err);
    else if (dir_ >= 0 &&
             (fd = ::openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                            0666)) < 0) {
        const int err = errno ? errno : EIO;
        const std::string kind = KindAt(dir_, temp);
        why = err == EEXIST || err == ELOOP
                  ? "another file lies under its temporary name " + path + (kind.empty() ? "" : " (" + kind + ")")
                  : std::string(std::strerror(err));
    }
    struct stat st {};
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0) {
            byTarget_[name] = made_.size();
            made_.push_back(
                Made{temp, name, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
        } else {
            why = std::strerror(errno ? errno : EIO);
            ::unlinkat(dir_, temp.c_str(), 0);
        }
        ::close(fd);
    }
    if (dir_ < 0 || why.empty()) return path;
    lock.unlock();
    Fail(Target(name), why);
    // A path no writer can open: nothing is written into a file the set did not make.
    return path + "/";
}

std::string StagedFiles::Target(const std::string& name) const
{
    return JoinPath(folder_, name);
}

std::string StagedFiles::Shown(const std::string& path) const
{
    const std::string part = JoinPath(folder_, std::string(kPart) + tag_ + "-");
    if (StartsWith(path, part)) return Target(path.substr(part.size()));
    const std::string shortened = JoinPath(folder_, std::string(kLong) + tag_ + "-");
    if (!StartsWith(path, shortened)) return path;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Made& m : made_)
        if (path == JoinPath(folder_, m.temp)) return Target(m.target);
    return path;
}

void StagedFiles::Fail(const std::string& path, const std::string& why)
{
    const std::string shown = Shown(path);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_.empty()) return;
    failure_ = "Cannot write " + shown + ": " + why;
}

bool StagedFiles::Failed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !failure_.empty();
}

std::string StagedFiles::Failure() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

std::string StagedFiles::OddStale(const std::vector<std::string>& stale) const
{
    if (dir_ < 0) return "";
    std::string said;
    for (const std::string& name : NamesAt(dir_)) {
        if (std::none_of(stale.begin(), stale.end(), [&](const std::string& p) { return Matches(p, name); })) continue;
        const std::string kind = KindAt(dir_, name);
        if (!kind.empty())
            said += Target(name) + " is " + kind +
                    ", not a regular file, under the name of an earlier result that a run replaces.\n";
    }
    return said.empty() ? said : said + "Please move it away.\n";
}

bool StagedFiles::Commit(const std::vector<std::string>& stale, const std::string& keep)
{
    // Refused before anything changed: the temporaries go, the earlier files stay.
    const auto refuse = [this](const std::string& path, const std::string& why) {
        Fail(path, why);
        Discard();
        return false;
    };
    if (Failed()) {
        Discard();
        return false;
    }
    // The files the set made, each still the one it made (one of this user's own put back under
    // its number cannot be told from it).
    std::vector<Made> made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        made = made_;
    }
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.target < b.target; });
    Acts acts(dir_, folder_);
    Record record;
    for (const Made& m : made) {
        const Seen& temp = acts.Look(m.temp);
        if (!temp.there) return refuse(Target(m.target), "its temporary " + JoinPath(folder_, m.temp) + " is gone");
        if (!S_ISREG(temp.mode) || !temp.Mine() || static_cast<std::uint64_t>(temp.dev) != m.dev ||
            static_cast<std::uint64_t>(temp.ino) != m.ino) {
            const std::string kind = KindAt(dir_, m.temp);
            return refuse(Target(m.target), "another file lies under its temporary name " + JoinPath(folder_, m.temp) +
                                                (kind.empty() ? "" : " (" + kind + ")"));
        }
        record.entries.push_back(Entry{m.temp, m.target, false});
    }

    // Every name the set writes or removes holds a regular file or nothing. (Written: the
    // targets, in the entries' order, sorted.)
    std::vector<std::string> written;
    for (Entry& e : record.entries) {
        const std::string kind = KindAt(dir_, e.target);
        if (!kind.empty()) return refuse(Target(e.target), "it is " + kind + ", not a regular file");
        const Seen& earlier = acts.Look(e.target);
        if (earlier.there && !earlier.Mine())
            return refuse(Target(e.target), "it belongs to " + OwnerName(earlier.uid) +
                                                ", and Sorvi replaces only its own user's files; its owner or an "
                                                "administrator must move it away");
        e.earlier = earlier.there;
        written.push_back(e.target);
    }
    struct stat kept {};
    const bool keeps = !keep.empty() && ::stat(keep.c_str(), &kept) == 0;
    for (const std::string& name : NamesAt(dir_)) {
        if (StartsWith(name, kOwn) || std::binary_search(written.begin(), written.end(), name)) continue;
        if (std::none_of(stale.begin(), stale.end(), [&](const std::string& p) { return Matches(p, name); })) continue;
        struct stat st {};
        if (keeps && ::fstatat(dir_, name.c_str(), &st, 0) == 0 && st.st_dev == kept.st_dev && st.st_ino == kept.st_ino)
            continue;
        const std::string kind = KindAt(dir_, name);
        if (!kind.empty())
            return refuse(Target(name),
                          "it is " + kind + " under the name of an earlier result, which the new results replace");
        acts.Look(name);
        record.stale.push_back(name);
    }

    // The new files' bytes on the disk before the record says they go in.
    std::string why;
    if (const std::size_t i = SyncTemporaries(dir_, folder_, record.entries, why); i < record.entries.size())
        return refuse(Target(record.entries[i].target), why);
    const std::string recordName = std::string(kCommit) + tag_;
    const std::string recordPath = JoinPath(folder_, recordName);
    {
        CheckedFile out;
        out.ReportFailures(false);
        const bool opened = out.Open(recordPath, "wbx");
        struct stat st {};
        if (opened && ::fstat(::fileno(out.Stream()), &st) == 0) acts.Know(recordName, Seen(st));
        const bool ok = opened && out.Write(Encode(record)) && out.Close() &&
                        SyncFileAt(dir_, folder_, recordName, why) && SyncFolder(dir_, folder_, why);
        if (!ok) {
            std::string ignored;
            if (!out.Error().empty()) why = out.Error();
            // Only a record this set made goes.
            if (opened) acts.Remove(recordName, ignored);
            // What the user can act on: the files the set was to put in place, and why not.
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure_.empty())
                failure_ = made.size() == 1
                               ? "Cannot write " + Target(made[0].target) + ": " + why
                               : "Cannot put the " + std::to_string(made.size()) +
                                     " new result files in place in folder " + FolderShown(folder_) + ": " + why;
        }
        if (!ok) {
            Discard();
            return false;
        }
    }

    enum { Untouched, SetAside, Placed };
    std::vector<int> state(record.entries.size(), Untouched);
    bool ok = true;
    for (std::size_t i = 0; i < record.entries.size() && ok; ++i) {
        const Entry& e = record.entries[i];
        if (e.earlier) {
            if (!acts.Rename(e.target, OldName(tag_, i), why)) {
                Fail(Target(e.target), "cannot set the earlier file aside (" + why + ")");
                ok = false;
                break;
            }
            state[i] = SetAside;
        }
        if (!acts.Rename(e.temp, e.target, why)) {
            Fail(JoinPath(folder_, e.temp), "cannot put it in place (" + why + ")");
            ok = false;
            break;
        }
        state[i] = Placed;
    }
    if (!ok) {
        // Back as it was. The record says so first, for a process that ends meanwhile.
        const std::string rollback = std::string(kRollback) + tag_;
        std::string ignored;
        const std::string& undo = acts.Rename(recordName, rollback, ignored) ? rollback : recordName;
        for (std::size_t i = state.size(); i-- > 0;) {
            if (state[i] == Untouched) continue;
            const Entry& e = record.entries[i];
            const std::string target = Target(e.target);
            const std::string old = OldName(tag_, i);
            if (e.earlier) {
                if (!acts.Rename(old, e.target, why, true)) {
                    if (state[i] == Placed && !acts.Changed()) acts.Remove(e.target, ignored);
                    lost_ += "Cannot restore " + target + ": " + why + "\nIts earlier content is in " +
                             JoinPath(folder_, old) + "; the next run in the folder puts it back.\n";
                }
            } else if (!acts.Remove(e.target, why)) {
                lost_ += "Cannot remove the new file " + target + ": " + why + "\n";
            }
        }
        if (lost_.empty()) acts.Remove(undo, ignored);
        SyncFolder(dir_, folder_, ignored);
        Discard();
        return false;
    }
    done_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.clear();
        byTarget_.clear();
    }
    // Every new file is in place: the record says so before the earlier files go, so that an
    // ended removal is finished, never undone. Unmarked, nothing is removed: the record and the
    // files it set aside stay, and the next command in the folder finishes the set.
    const std::string done = std::string(kDone) + tag_;
    bool renamed = false;
    if (!SyncFolder(dir_, folder_, why) || !(renamed = acts.Rename(recordName, done, why)) ||
        !SyncFolder(dir_, folder_, why)) {
        left_ =
            "Cannot mark the commit record " + JoinPath(folder_, renamed ? done : recordName) + " done: " + why + "\n";
        std::string aside;
        for (std::size_t i = 0; i < record.entries.size(); ++i)
            if (record.entries[i].earlier) aside += (aside.empty() ? "" : ", ") + JoinPath(folder_, OldName(tag_, i));
        if (!aside.empty()) left_ += "The earlier files it set aside stay: " + aside + ".\n";
        left_ += "The next command in the folder removes them and the earlier run's other files.\n";
        return true;
    }
    // The earlier run's files go; one that stays is named. Another user's stay (one message
    // for each owner): they are no failure of this set.
    ByOwner others;
    const auto remove = [&](const std::string& name) {
        const Seen& seen = acts.Look(name);
        if (seen.there && !seen.Mine()) {
            others[seen.uid].push_back(name);
            return;
        }
        if (!acts.Remove(name, why) && (acts.Changed() || ExistsAt(dir_, name)))
            left_ += "Cannot delete " + Target(name) + ": " + why + "\n";
    };
    for (std::size_t i = 0; i < record.entries.size(); ++i)
        if (record.entries[i].earlier) remove(OldName(tag_, i));
    for (const std::string& name : record.stale) remove(name);
    remove(done);
    warned_ = OthersStay(folder_, others);
    return true;
}

void StagedFiles::Discard()
{
    done_ = true;
    std::vector<Made> made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        made.swap(made_);
        byTarget_.clear();
    }
    if (dir_ < 0) return;
    Acts acts(dir_, folder_);
    std::size_t stay = 0;
    std::uintmax_t bytes = 0;
    std::string why, first;
    for (const Made& m : made) {
        struct stat st {};
        st.st_dev = static_cast<dev_t>(m.dev);
        st.st_ino = static_cast<ino_t>(m.ino);
        st.st_uid = ::geteuid();
        st.st_mode = S_IFREG;
        st.st_nlink = 1;
        acts.Know(m.temp, Seen(st));
        if (acts.Remove(m.temp, why) || (!acts.Changed() && !ExistsAt(dir_, m.temp))) continue;
        if (acts.Changed()) continue;  // no longer the set's file
        struct stat now {};
        if (StatAt(dir_, m.temp, now)) bytes += static_cast<std::uintmax_t>(now.st_size);
        if (stay++ == 0) first = why;
    }
    if (stay == 0) return;
    char size[32];
    if (bytes >= 1000000)
        std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(size, sizeof size, "%.1f kB", static_cast<double>(bytes) / 1e3);
    const std::string note = std::to_string(stay) + " temporary file" + (stay == 1 ? "" : "s") + " of this run (" +
                             size + ", hidden, named .sorvi-*-" + tag_ + "-*) cannot be deleted from folder " +
                             FolderShown(folder_) + " (" + first + "); the next run in that folder removes them.";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_.empty()) {
            failure_ += "\n" + note;
            return;
        }
    }
    ErrorMessage("%s\n", note.c_str());
}

namespace {

// What an ended process left of one set in the folder.
struct LeftSet {
    std::vector<std::string> records;
    std::vector<std::string> olds;  // earlier files it set aside
    std::vector<std::string> temps;
};

// A set's record as recovery acts on it.
struct Plan {
    std::string tag;
    std::string name;
    std::string_view kind;
    Record record;
    bool damaged = false;  // no record of this format, and nothing set aside: it goes with the temporaries
};

// Finishes or undoes the set of a decoded record that keeps every rule; false (said names the
// file) when an earlier file cannot be put back, a new one in place, or the record marked done:
// the record stays. Every step acts on a name only while it holds what recovery looked at.
bool Act(Acts& acts, int dir, const std::string& folder, const Plan& plan, std::string& said)
{
    const std::string shown = FolderShown(folder);
    const std::vector<Entry>& entries = plan.record.entries;
    const std::size_t n = entries.size();
    std::string why, ignored;
    const auto old = [&](std::size_t i) { return OldName(plan.tag, i); };
    // "its 3 result files", or the one file by its name.
    const std::string its = n == 1 ? JoinPath(folder, entries[0].target) : "its " + std::to_string(n) + " result files";

    // Every new file in place: the record says so, then the earlier files go. Unmarked, nothing
    // is removed. `left` names what stays, said after what was done.
    std::string left;
    const auto remove = [&](const std::string& name) {
        if (!acts.Remove(name, why) && (acts.Changed() || ExistsAt(dir, name)))
            left += "Cannot delete " + JoinPath(folder, name) + ": " + why + "\n";
    };
    const auto earlierGone = [&] {
        return left.empty() ? std::string("; they are gone now.\n")
                            : "; they were removed but for the files below.\n" + left;
    };
    const auto finish = [&] {
        std::string record = plan.name;
        if (plan.kind == kCommit) {
            const std::string done = std::string(kDone) + plan.tag;
            if (!SyncFolder(dir, folder, why) || !acts.Rename(record, done, why) || !SyncFolder(dir, folder, why)) {
                said += "Folder " + shown + ": every result file of an ended run is in place, but its record " +
                        JoinPath(folder, record) + " cannot be marked done (" + why +
                        "); the earlier files it set aside stay.\n";
                return false;
            }
            record = done;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (acts.Look(old(i)).there) remove(old(i));
        // Of the earlier run's other files, only this user's go; the rest are named.
        ByOwner others;
        for (const std::string& s : plan.record.stale) {
            const Seen& seen = acts.Look(s);
            if (!seen.there || !S_ISREG(seen.mode)) continue;
            if (!seen.Mine())
                others[seen.uid].push_back(s);
            else
                remove(s);
        }
        remove(record);
        left += OthersStay(folder, others);
        return true;
    };
    const auto rollback = [&](const std::vector<std::string>& unsure) {
        std::string record = plan.name;
        if (plan.kind == kCommit) {
            // Marked first, as a commit marks its own: undone again if this ends too.
            const std::string undo = std::string(kRollback) + plan.tag;
            if (!acts.Rename(record, undo, why)) {
                said += "Cannot mark " + JoinPath(folder, record) + " as undone: " + why + "\n";
                return false;
            }
            record = undo;
            SyncFolder(dir, folder, ignored);
        }
        bool restored = true;
        std::size_t moved = 0;
        std::string others;
        for (std::size_t i = n; i-- > 0;) {
            const Entry& e = entries[i];
            const std::string target = JoinPath(folder, e.target);
            const Seen& over = acts.Look(e.target);
            if (e.earlier && acts.Look(old(i)).there) {
                if (over.there && !over.Mine())
                    why = "it is a file of " + OwnerName(over.uid) + ", which Sorvi does not replace";
                else if (acts.Rename(old(i), e.target, why, true)) {
                    ++moved;
                    continue;
                }
                said += "Cannot restore " + target + ": " + why + "\nIts earlier content is in " +
                        JoinPath(folder, old(i)) + ".\n";
                restored = false;
            } else if (!e.earlier && !acts.Look(e.temp).Own() && over.there) {
                // A run puts only its user's files in place.
                if (!over.Mine()) {
                    others +=
                        "Check " + target + ": it belongs to " + OwnerName(over.uid) + " and was left as it is.\n";
                    continue;
                }
                if (acts.Remove(e.target, why)) {
                    ++moved;
                    continue;
                }
                said += "Cannot remove " + target + " of an unfinished run: " + why + "\n";
                restored = false;
            }
        }
        if (!restored) return false;
        SyncFolder(dir, folder, ignored);
        remove(record);
        said += "Folder " + shown + ": a run ended before all its result files were in place; the earlier " +
                "results are back as they were (" + std::to_string(moved) + " files restored)" +
                (unsure.empty() && others.empty() && left.empty() ? ".\n" : ", but for the files below.\n") + others +
                left;
        for (const std::string& name : unsure)
            said += "Check " + JoinPath(folder, name) +
                    ": it was left as it is, since neither its new file nor the earlier one set aside for it "
                    "was there.\n";
        return true;
    };

    if (plan.kind == kRollback) return rollback({});
    if (plan.kind == kDone) {
        finish();
        said += "Folder " + shown + ": a run that ended after putting " + its +
                " in place had left files of the earlier run" + earlierGone();
        return true;
    }

    // A commit: each new file waits under its temporary (its earlier file in place or set
    // aside), or is in place (its earlier file set aside); a commit removes nothing before its
    // record is marked done. A set with any file in another state (a temporary or an earlier
    // file set aside gone, removed by hand, or no file of the run's under the temporary's name)
    // is rolled back, never finished.
    std::vector<char> pending(n, 0);
    std::vector<std::string> unsure;
    bool accounted = true;
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        const bool target = acts.Look(e.target).there;
        const bool aside = e.earlier && acts.Look(old(i)).there;
        if (acts.Look(e.temp).Own()) {
            pending[i] = 1;
            if (e.earlier ? target == aside : target) accounted = false;
        } else if (!target) {
            accounted = false;
        } else if (e.earlier && !aside) {
            accounted = false;
            unsure.push_back(e.target);
        }
    }
    if (!accounted) return rollback(unsure);

    std::size_t moved = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!pending[i]) continue;
        const Entry& e = entries[i];
        const Seen& earlier = acts.Look(e.target);
        if (earlier.there && !earlier.Mine())
            why = "the file there belongs to " + OwnerName(earlier.uid) +
                  ", and Sorvi replaces only its own user's files";
        const bool aside = earlier.there ? earlier.Mine() && e.earlier && acts.Rename(e.target, old(i), why) : true;
        if (!aside || !acts.Rename(e.temp, e.target, why)) {
            said += "Cannot put " + JoinPath(folder, e.target) + " in place: " + why + "\n";
            return false;
        }
        ++moved;
    }
    if (!finish()) return false;
    if (moved == 0)
        said += "Folder " + shown + ": a run that ended after putting " + its +
                " in place had left files of the earlier run" + earlierGone();
    else if (moved == n)
        said += "Folder " + shown + ": a run ended before putting " + its + " in place; " +
                (n == 1 ? "it is" : "they are") + " in place now, and the earlier run's files are gone" +
                (left.empty() ? ".\n" : ", but for the files below.\n" + left);
    else
        said += "Folder " + shown + ": a run that ended while putting " + its + " in place had put " +
                std::to_string(n - moved) + " of them there; " +
                (moved == 1 ? std::string("the other one is") : "the other " + std::to_string(moved) + " are") +
                " now in place too, and the earlier run's files are gone" +
                (left.empty() ? ".\n" : ", but for the files below.\n" + left);
    return true;
}

}  // namespace

StagedFiles::Recovery StagedFiles::Recover(const std::string& folder, const RecoveryNames& allowed, std::string& said)
{
    const std::string shown = FolderShown(folder);
    FolderHandle dir(folder);
    if (dir.fd < 0) {
        said += "Cannot open folder " + shown + ": " + std::strerror(errno ? errno : EIO) + "\n";
        return Recovery::Refused;
    }
    std::vector<std::string> live;
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        live = liveTags;
    }
    std::map<std::string, LeftSet> left;
    for (const std::string& name : NamesAt(dir.fd))
        for (const std::string_view kind : {kPart, kLong, kOld, kCommit, kRollback, kDone}) {
            const std::string tag = TagOf(name, kind);
            if (tag.empty()) continue;
            if (std::find(live.begin(), live.end(), tag) != live.end()) break;
            LeftSet& set = left[tag];
            (IsRecordKind(kind) ? set.records : kind == kOld ? set.olds : set.temps).push_back(name);
            break;
        }

    // Every record read and checked before anything is done: one refused, nothing changes.
    Acts acts(dir.fd, folder);
    const std::string start = "Folder " + shown + ": ";
    std::string refused;
    std::vector<Plan> plans;
    // Another user's files, by owner, and whether a record is among them: one message each.
    std::map<uid_t, std::pair<std::vector<std::string>, bool>> foreign;
    // A record or a file set aside that is gone, or another file, when looked at again.
    const auto changed = [&](const std::string& name, const std::string& what) {
        refused += start + JoinPath(folder, name) + " " + what +
                   " while Sorvi looked at the folder, and nothing was done. If no other program is working "
                   "there, run again.\n";
    };
    for (const auto& [tag, set] : left) {
        const std::string olds = set.olds.empty()
                                     ? ""
                                     : "The files " + Listed(folder, set.olds) +
                                           " hold earlier results that only its record can put back under their names; "
                                           "they stay.\n";
        // Only this user's files are acted on, and only files a run makes are moved back in.
        bool skip = false;
        for (const std::vector<std::string>* names : {&set.records, &set.olds, &set.temps})
            for (const std::string& name : *names) {
                const Seen& seen = acts.Look(name);
                const std::string path = JoinPath(folder, name);
                if (!seen.there) {
                    if (names != &set.temps) {
                        changed(name, "was removed");
                        skip = true;
                    }
                } else if (!seen.Mine()) {
                    auto& [files, record] = foreign[seen.uid];
                    files.push_back(name);
                    record = record || names == &set.records;
                    skip = true;
                } else if (names == &set.olds && !seen.Own()) {
                    refused += start + path + " is " +
                               (S_ISREG(seen.mode) ? "a file of " + std::to_string(seen.nlink) + " links"
                                                   : KindAt(dir.fd, name)) +
                               ", which no run sets aside, and was not acted on. Move it out of the folder.\n";
                    skip = true;
                }
            }
        if (skip) continue;
        if (set.records.size() > 1) {
            refused += start + Listed(folder, set.records) + " are records of one run; a run writes one.\n" + olds +
                       "If no run of Sorvi left them, remove them.\n";
            continue;
        }
        if (set.records.empty()) {
            if (!set.olds.empty())
                refused += start + "the files " + Listed(folder, set.olds) +
                           " hold earlier results that a run set aside, and its commit record is gone; they stay.\n"
                           "To run here, move them out of the folder and restore what you need from them.\n";
            continue;
        }
        Plan plan;
        plan.tag = tag;
        plan.name = set.records[0];
        for (const std::string_view kind : {kCommit, kRollback, kDone})
            if (TagOf(plan.name, kind) == tag) plan.kind = kind;
        const std::string path = JoinPath(folder, plan.name);
        std::string bytes;
        int err = 0;
        bool odd = false;
        Seen opened;
        const bool read = ReadRecordAt(dir.fd, folder, plan.name, bytes, err, odd, opened);
        // Decided on the file opened: the one looked at, this user's, of one link.
        if (err == ENOENT || (opened.there && !opened.Same(acts.Look(plan.name)))) {
            changed(plan.name, err == ENOENT ? "was removed" : "was replaced by another file");
            continue;
        }
        if (opened.there && !opened.Mine()) {
            auto& [files, record] = foreign[opened.uid];
            files.push_back(plan.name);
            record = true;
            continue;
        }
        if (opened.there && S_ISREG(opened.mode) && opened.nlink != 1) odd = true;
        if (!read && !odd) {
            refused += start + "the commit record " + path + " cannot be read (" + std::strerror(err) +
                       "). A run of another user may have been putting its results in place there.\n" + olds +
                       "Ask the owner of the record to run Sorvi in this folder, which finishes or undoes that "
                       "run.\n";
            continue;
        }
        acts.Know(plan.name, opened);
        const Decoded decoded = odd ? Decoded::Damaged : Decode(bytes, plan.record);
        if (decoded == Decoded::OtherVersion) {
            refused += start + "the commit record " + path + " was written by another version of Sorvi (\"" +
                       bytes.substr(0, bytes.find('\n')) + "\"), which finishes or undoes that run.\n" + olds;
            continue;
        }
        if (decoded == Decoded::Damaged) {
            if (set.olds.empty()) {
                plan.damaged = true;
                plans.push_back(std::move(plan));
                continue;
            }
            refused += start + "the commit record " + path +
                       (odd ? " is no file a run writes" : " cannot be decoded (damaged, or cut short)") + ".\n" +
                       olds +
                       "To run here, move them and the record out of the folder and restore what you need "
                       "from them.\n";
            continue;
        }
        if (const std::string why = RecordBreaks(dir.fd, plan.record, tag, allowed); !why.empty()) {
            refused += start + "the commit record " + path + " " + why +
                       ": no run of Sorvi writes such a record there, and it was not acted on.\n" + olds +
                       "If no run of Sorvi left it, remove it.\n";
            continue;
        }
        plans.push_back(std::move(plan));
    }
    for (const auto& [uid, found] : foreign) {
        const auto& [files, record] = found;
        const std::string owner = OwnerName(uid);
        const std::string finishes =
            record ? std::string(" (a command of its owner in this folder finishes or undoes the run it records)") : "";
        if (files.size() == 1)
            refused += start + JoinPath(folder, files[0]) + " belongs to " + owner +
                       ", not to this user, and was not acted on: Sorvi acts only on its own user's files. " +
                       "Its owner or an administrator must remove it" + finishes + ".\n";
        else
            refused += start + std::to_string(files.size()) + " files that runs of Sorvi leave belong to " + owner +
                       ", not to this user, and were not acted on (" + Some(folder, files) +
                       "): Sorvi acts only on its own user's files. Their owner or an administrator must remove "
                       "them" +
                       (record ? std::string(" (a command of their owner in this folder finishes or undoes the runs "
                                             "their records name)")
                               : std::string()) +
                       ".\n";
    }
    if (!refused.empty()) {
        said += refused;
        return Recovery::Refused;
    }

    bool whole = true;
    std::vector<std::string> kept;  // tags whose record stays for the next run
    std::size_t removed = 0;
    std::vector<std::string> stay;  // temporaries that could not be removed
    std::string why, first;
    const auto removeTemporary = [&](const std::string& name) {
        if (acts.Remove(name, why)) {
            ++removed;
        } else if (acts.Changed() || acts.Relook(name).there) {
            if (stay.empty()) first = why;
            stay.push_back(name);
        }
    };
    for (const Plan& plan : plans) {
        if (plan.damaged) {
            // Cut short while it was written, before anything was moved.
            removeTemporary(plan.name);
            continue;
        }
        if (!Act(acts, dir.fd, folder, plan, said)) {
            whole = false;
            kept.push_back(plan.tag);
        }
    }
    // Whatever else ended sets left: their temporaries.
    for (const auto& [tag, set] : left) {
        if (std::find(kept.begin(), kept.end(), tag) != kept.end()) continue;
        for (const std::string& name : set.temps)
            if (acts.Look(name).there) removeTemporary(name);
    }
    if (removed > 0)
        said +=
            "Folder " + shown + ": removed " + std::to_string(removed) + " temporary files of a run that had ended.\n";
    if (!stay.empty())
        said += "Folder " + shown + ": " + std::to_string(stay.size()) + " temporary file" +
                (stay.size() == 1 ? "" : "s") + " of a run that had ended cannot be deleted (" + Some(folder, stay) +
                ": " + first + "); the next run in that folder removes " + (stay.size() == 1 ? "it" : "them") +
                " once it may.\n";
    return whole ? Recovery::Done : Recovery::NotWhole;
}

bool StagedFiles::Matches(const std::string& pattern, const std::string& name)
{
    std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
