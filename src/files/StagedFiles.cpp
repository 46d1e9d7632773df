#include "files/StagedFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileLayer.h"
#include "geometry/ThreadStart.h"

namespace fs = std::filesystem;

namespace {

// Names that no result pattern matches (they start with a dot), each followed by a set's tag.
constexpr std::string_view kPart = ".sorvi-part-";          // a file being written: tag "-" its name
constexpr std::string_view kLong = ".sorvi-long-";          // the same for a name too long: tag "-" number
constexpr std::string_view kOld = ".sorvi-old-";            // an earlier file set aside: tag "-" number
constexpr std::string_view kCommit = ".sorvi-commit-";      // the commit record: tag
constexpr std::string_view kRollback = ".sorvi-rollback-";  // the record of a commit being undone
constexpr std::string_view kRecordHead = "SORVI-COMMIT 1\n";

std::mutex registryMutex;
std::vector<StagedFiles*> registry;

std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty()) return std::string(name);
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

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
    const bool tail = kind != kCommit && kind != kRollback;
    if (tail ? end >= name.size() || name[end] != '-' : end != name.size()) return "";
    if (rest) *rest = tail ? std::string(name.substr(end + 1)) : std::string();
    return std::string(name.substr(0, end));
}

std::string OldName(const std::string& tag, std::size_t i)
{
    return std::string(kOld) + tag + "-" + std::to_string(i);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every name in the folder, sorted; "." for the working directory.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
std::size_t SyncTemporaries(const std::string& folder, const std::vector<Entry>& entries, std::string& why)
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
        const std::size_t threads = std::min(kMostThreads, (n + kFilesPerThread - 1) / kFilesPerThread);
        if (threads > 1) StartPool(pool, threads - 1, work, false);
        work();
        for (std::thread& t : pool) t.join();
    };
    each([&](std::size_t i) { StartSync(Join(folder, entries[i].temp)); });
    each([&](std::size_t i) {
        if (!bad[i] && !SyncFile(Join(folder, entries[i].temp), failed[i])) bad[i] = 1;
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
    std::string bytes(kRecordHead);
    for (const Entry& e : r.entries) {
        bytes += e.earlier ? "E1" : "E0";
        bytes += '\0' + e.temp + '\0' + e.target + '\0';
    }
    for (const std::string& s : r.stale) bytes += std::string("D") + '\0' + s + '\0';
    bytes += std::string("END") + '\0';
    return bytes;
}

bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// False for a record cut short (the process ended while writing it, before any rename) or one
// that names files of another set or outside the folder.
bool Decode(const std::string& bytes, const std::string& tag, Record& r)
{
    if (!StartsWith(bytes, kRecordHead)) return false;
    std::vector<std::string> fields;
    std::size_t at = kRecordHead.size();
    while (at < bytes.size()) {
        const std::size_t nul = bytes.find('\0', at);
        if (nul == std::string::npos) return false;
        fields.push_back(bytes.substr(at, nul - at));
        at = nul + 1;
    }
    for (std::size_t i = 0; i < fields.size();) {
        const std::string& f = fields[i];
        if (f == "END") return i + 1 == fields.size();
        if ((f == "E0" || f == "E1") && i + 2 < fields.size()) {
            Entry e{fields[i + 1], fields[i + 2], f == "E1"};
            if (!PlainName(e.target) || (TagOf(e.temp, kPart) != tag && TagOf(e.temp, kLong) != tag)) return false;
            r.entries.push_back(std::move(e));
            i += 3;
        } else if (f == "D" && i + 1 < fields.size()) {
            if (!PlainName(fields[i + 1])) return false;
            r.stale.push_back(fields[i + 1]);
            i += 2;
        } else {
            return false;
        }
    }
    return false;
}

bool ReadRecord(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (64 << 20);
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            ok = false;
        else
            bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// The tags of this process's live sets: their files are no leftovers. Guarded by registryMutex.
std::vector<std::string> liveTags;

}  // namespace

StagedFiles::StagedFiles(std::string folder) : folder_(std::move(folder)), tag_(NewTag())
{
    prefix_ = Join(folder_, std::string(kPart) + tag_ + "-");
    longPrefix_ = Join(folder_, std::string(kLong) + tag_ + "-");
    errno = 0;
    const long max = ::pathconf(folder_.empty() ? "." : folder_.c_str(), _PC_NAME_MAX);
    nameMax_ = max > 0 ? static_cast<std::size_t>(max) : 255;
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.push_back(this);
    liveTags.push_back(tag_);
}

StagedFiles::~StagedFiles()
{
    if (!done_) Discard();
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    liveTags.erase(std::remove(liveTags.begin(), liveTags.end(), tag_), liveTags.end());
}

std::string StagedFiles::Path(const std::string& name) const
{
    const std::string part = std::string(kPart) + tag_ + "-" + name;
    if (part.size() <= nameMax_ || name.size() > nameMax_) return Join(folder_, part);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [temp, target] : long_)
        if (target == name) return Join(folder_, temp);
    const std::string temp = std::string(kLong) + tag_ + "-" + std::to_string(long_.size());
    long_[temp] = name;
    return Join(folder_, temp);
}

std::string StagedFiles::Target(const std::string& name) const
{
    return Join(folder_, name);
}

std::string StagedFiles::Shown(const std::string& path) const
{
    if (StartsWith(path, prefix_)) return Target(path.substr(prefix_.size()));
    if (StartsWith(path, longPrefix_)) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [temp, target] : long_)
            if (Join(folder_, temp) == path) return Target(target);
    }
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

bool StagedFiles::Note(const std::string& path, const std::string& why)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    for (StagedFiles* set : registry)
        if (StartsWith(path, set->prefix_) || StartsWith(path, set->longPrefix_)) {
            set->Fail(path, why);
            return true;
        }
    return false;
}

bool StagedFiles::WithOwner(const std::string& path, const std::function<void(std::set<std::string>&)>& f)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    for (StagedFiles* set : registry)
        if (StartsWith(path, set->prefix_) || StartsWith(path, set->longPrefix_)) {
            std::lock_guard<std::mutex> own(set->mutex_);
            f(set->made_);
            return true;
        }
    return false;
}

StagedFiles::Staged StagedFiles::Lookup(const std::string& path)
{
    Staged staged = Staged::No;
    WithOwner(path, [&](std::set<std::string>& made) { staged = made.count(path) ? Staged::Made : Staged::Fresh; });
    return staged;
}

void StagedFiles::Made(const std::string& path)
{
    WithOwner(path, [&](std::set<std::string>& made) { made.insert(path); });
}

void StagedFiles::Forget(const std::string& path)
{
    WithOwner(path, [&](std::set<std::string>& made) { made.erase(path); });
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
    Record record;
    const std::string part = std::string(kPart) + tag_ + "-";
    const std::string longPart = std::string(kLong) + tag_ + "-";
    for (const std::string& name : Names(folder_)) {
        Entry e{name, "", false};
        if (StartsWith(name, part)) {
            e.target = name.substr(part.size());
        } else if (StartsWith(name, longPart)) {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = long_.find(name);
            if (it == long_.end()) continue;
            e.target = it->second;
        } else {
            continue;
        }
        const std::string kind = OddKind(Join(folder_, name));
        if (!kind.empty()) return refuse(Target(e.target), "its temporary " + Join(folder_, name) + " is " + kind);
        record.entries.push_back(std::move(e));
    }
    std::sort(record.entries.begin(), record.entries.end(),
              [](const Entry& a, const Entry& b) { return a.target < b.target; });

    // Every name the set writes or removes holds a regular file or nothing. (Written: the
    // targets, in the entries' order, sorted.)
    std::vector<std::string> written;
    for (Entry& e : record.entries) {
        const std::string target = Target(e.target);
        const std::string kind = OddKind(target);
        if (!kind.empty()) return refuse(target, "it is " + kind + ", not a regular file");
        e.earlier = Exists(target);
        written.push_back(e.target);
    }
    for (const std::string& name : Names(folder_)) {
        if (std::binary_search(written.begin(), written.end(), name)) continue;
        if (std::none_of(stale.begin(), stale.end(), [&](const std::string& p) { return Matches(p, name); })) continue;
        const std::string path = Join(folder_, name);
        std::error_code same;
        if (!keep.empty() && fs::equivalent(path, keep, same)) continue;
        const std::string kind = OddKind(path);
        if (!kind.empty())
            return refuse(path,
                          "it is " + kind + " under the name of an earlier result, which the new results replace");
        record.stale.push_back(name);
    }

    // The new files' bytes on the disk before the record says they go in.
    std::string why;
    if (const std::size_t i = SyncTemporaries(folder_, record.entries, why); i < record.entries.size())
        return refuse(Target(record.entries[i].target), why);
    const std::string recordPath = Join(folder_, std::string(kCommit) + tag_);
    {
        CheckedFile out;
        out.ReportFailures(false);
        const bool ok = out.Open(recordPath, "wbx") && out.Write(Encode(record)) && out.Close() &&
                        SyncFile(recordPath, why) && SyncFolder(folder_, why);
        if (!ok) {
            std::string ignored;
            if (!out.Error().empty()) why = out.Error();
            if (out.Error() != std::strerror(EEXIST)) RemoveFile(recordPath, ignored);
            Fail(recordPath, "cannot write the commit record (" + why + ")");
            Discard();
            return false;
        }
    }

    enum { Untouched, SetAside, Placed };
    std::vector<int> state(record.entries.size(), Untouched);
    bool ok = true;
    for (std::size_t i = 0; i < record.entries.size() && ok; ++i) {
        const Entry& e = record.entries[i];
        const std::string target = Target(e.target);
        if (e.earlier) {
            if (!RenameFile(target, Join(folder_, OldName(tag_, i)), why)) {
                Fail(target, "cannot set the earlier file aside (" + why + ")");
                ok = false;
                break;
            }
            state[i] = SetAside;
        }
        if (!RenameFile(Join(folder_, e.temp), target, why)) {
            Fail(Join(folder_, e.temp), "cannot put it in place (" + why + ")");
            ok = false;
            break;
        }
        state[i] = Placed;
    }
    if (!ok) {
        // Back as it was. The record says so first, for a process that ends meanwhile.
        const std::string rollback = Join(folder_, std::string(kRollback) + tag_);
        std::string ignored;
        const std::string& undo = RenameFile(recordPath, rollback, ignored) ? rollback : recordPath;
        for (std::size_t i = state.size(); i-- > 0;) {
            if (state[i] == Untouched) continue;
            const Entry& e = record.entries[i];
            const std::string target = Target(e.target);
            const std::string old = Join(folder_, OldName(tag_, i));
            if (e.earlier) {
                if (!RenameFile(old, target, why)) {
                    if (state[i] == Placed) RemoveFile(target, ignored);
                    lost_ += "Cannot restore " + target + ": " + why + "\nIts earlier content is in " + old +
                             "; the next run in the folder puts it back.\n";
                }
            } else if (!RemoveFile(target, why)) {
                lost_ += "Cannot remove the new file " + target + ": " + why + "\n";
            }
        }
        if (lost_.empty()) RemoveFile(undo, ignored);
        SyncFolder(folder_, ignored);
        Discard();
        return false;
    }
    done_ = true;
    SyncFolder(folder_, why);
    // The earlier run's files go; one that stays is named.
    const auto remove = [&](const std::string& path) {
        if (!RemoveFile(path, why) && Exists(path)) left_ += "Cannot delete " + path + ": " + why + "\n";
    };
    for (std::size_t i = 0; i < record.entries.size(); ++i)
        if (record.entries[i].earlier) remove(Join(folder_, OldName(tag_, i)));
    for (const std::string& name : record.stale) remove(Join(folder_, name));
    remove(recordPath);
    return true;
}

void StagedFiles::Discard()
{
    done_ = true;
    const std::string part = std::string(kPart) + tag_ + "-";
    const std::string longPart = std::string(kLong) + tag_ + "-";
    std::string ignored;
    for (const std::string& name : Names(folder_))
        if (StartsWith(name, part) || StartsWith(name, longPart)) RemoveFile(Join(folder_, name), ignored);
}

bool StagedFiles::Recover(const std::string& folder, std::string& said)
{
    std::vector<std::string> live;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        live = liveTags;
    }
    const auto isLive = [&](const std::string& tag) {
        return tag.empty() || std::find(live.begin(), live.end(), tag) != live.end();
    };
    const std::string shown = folder.empty() ? "." : folder;
    bool ok = true;
    std::vector<std::string> kept;  // tags whose record stays for the next run
    std::string why, ignored;

    for (const std::string& name : Names(folder)) {
        const bool undo = StartsWith(name, kRollback);
        const std::string tag = TagOf(name, undo ? kRollback : kCommit);
        if (isLive(tag)) continue;
        const std::string recordPath = Join(folder, name);
        std::string bytes;
        Record record;
        // A record cut short was never acted on: the set's files are only temporaries.
        if (!ReadRecord(recordPath, bytes) || !Decode(bytes, tag, record)) continue;

        // A new file is there under its temporary, or in place once its temporary is gone.
        bool whole = !undo;
        for (const Entry& e : record.entries) {
            const std::string temp = Join(folder, e.temp);
            if (Exists(temp) ? !IsRegular(temp) : !Exists(Join(folder, e.target))) whole = false;
        }
        std::size_t moved = 0;
        if (whole) {
            for (const Entry& e : record.entries) {
                const std::string temp = Join(folder, e.temp);
                if (!Exists(temp)) continue;
                if (!RenameFile(temp, Join(folder, e.target), why)) {
                    said += "Cannot put " + Join(folder, e.target) + " in place: " + why + "\n";
                    ok = false;
                    break;
                }
                ++moved;
            }
            if (!ok) {
                kept.push_back(tag);
                continue;
            }
            SyncFolder(folder, ignored);
            for (std::size_t i = 0; i < record.entries.size(); ++i) RemoveFile(Join(folder, OldName(tag, i)), ignored);
            for (const std::string& s : record.stale) RemoveFile(Join(folder, s), ignored);
            const std::string all = std::to_string(record.entries.size());
            if (moved == 0)
                said += "Folder " + shown + ": a run that ended after putting its " + all +
                        " result files in place had left files of the earlier run; they are gone now.\n";
            else
                said += "Folder " + shown + ": a run that ended while putting its " + all +
                        " result files in place had put " + std::to_string(record.entries.size() - moved) +
                        " of them there; the other " + std::to_string(moved) +
                        " are now in place too, and the earlier run's files are gone.\n";
        } else {
            bool restored = true;
            for (std::size_t i = 0; i < record.entries.size(); ++i) {
                const Entry& e = record.entries[i];
                const std::string target = Join(folder, e.target);
                const std::string old = Join(folder, OldName(tag, i));
                if (Exists(old)) {
                    if (RenameFile(old, target, why)) {
                        ++moved;
                        continue;
                    }
                    said += "Cannot restore " + target + ": " + why + "\nIts earlier content is in " + old + ".\n";
                    restored = false;
                } else if (!e.earlier && !Exists(Join(folder, e.temp)) && Exists(target)) {
                    if (RemoveFile(target, why)) {
                        ++moved;
                        continue;
                    }
                    said += "Cannot remove " + target + " of an unfinished run: " + why + "\n";
                    restored = false;
                }
            }
            if (!restored) {
                ok = false;
                kept.push_back(tag);
                continue;
            }
            SyncFolder(folder, ignored);
            said += "Folder " + shown + ": a run ended before all its result files were in place; the earlier " +
                    "results are back as they were (" + std::to_string(moved) + " files restored).\n";
        }
        RemoveFile(recordPath, ignored);
    }

    // Whatever else ended sets left: their temporaries, and records cut short.
    std::size_t removed = 0;
    for (const std::string& name : Names(folder)) {
        std::string tag;
        for (const std::string_view kind : {kPart, kLong, kOld, kCommit, kRollback})
            if (tag.empty()) tag = TagOf(name, kind);
        if (isLive(tag) || std::find(kept.begin(), kept.end(), tag) != kept.end()) continue;
        if (RemoveFile(Join(folder, name), ignored)) ++removed;
    }
    if (removed > 0)
        said +=
            "Folder " + shown + ": removed " + std::to_string(removed) + " temporary files of a run that had ended.\n";
    return ok;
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

void StagedFiles::RemoveMatching(const std::string& folder, const std::string& pattern, const std::string& keep,
                                 const std::vector<std::string>& spare)
{
    std::error_code ec;
    std::vector<fs::path> doomed;
    const std::string where = folder.empty() ? "." : folder;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
        const std::string name = it->path().filename().string();
        if (!Matches(pattern, name) || std::find(spare.begin(), spare.end(), name) != spare.end()) continue;
        std::error_code same;
        if (!keep.empty() && fs::equivalent(it->path(), keep, same)) continue;
        doomed.push_back(it->path());
    }
    if (ec) std::printf("Cannot list %s: %s\n", where.c_str(), ec.message().c_str());
    for (const fs::path& p : doomed) {
        std::error_code rm;
        if (!fs::remove(p, rm) && rm) std::printf("Cannot delete %s: %s\n", p.string().c_str(), rm.message().c_str());
    }
}
