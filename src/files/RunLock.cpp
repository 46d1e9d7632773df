#include "files/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "files/FileLayer.h"
#include "geometry/ErrorHandler.h"
#include "geometry/ShownText.h"
#include "geometry/util.h"

namespace {

// The process id a lock file holds; 0 when it holds none that can be read.
long HolderOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

// Opens the lock file, made here if missing; never through a link, never blocking on a FIFO.
// The descriptor, or -errno; `made` tells whether the failure was making it (no file there).
int OpenLock(const std::string& path, bool& making)
{
    const int injected = FileFaultAt(FileStep::Open, path);
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    struct stat st {};
    making = ::lstat(path.c_str(), &st) != 0;
    if (injected) return -injected;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | common, 0644);
    if (fd >= 0) {
        // Readable to every user, so that another user's run can take it in turn.
        (void)::fchmod(fd, 0644);
        return fd;
    }
    if (errno != EEXIST) return -errno;
    making = false;
    fd = ::open(path.c_str(), O_RDWR | common);
    // A lock of another user that this one may read but not write is taken all the same.
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | common);
    if (fd < 0 && errno == ENOENT) return -EAGAIN;  // removed by its holder meanwhile
    return fd >= 0 ? fd : -errno;
}

// A lock descriptor of this process: on every way out its file is removed (while the name is
// still its own) and the descriptor closed, which frees the lock.
struct HeldLock {
    std::string path;
    int fd = -1;
    ~HeldLock() { Release(); }
    void Release()
    {
        if (fd < 0) return;
        if (locked) LookedAt(FileStep::Remove, "", path);
        // Compared just before the removal: no other user can change a name holding this
        // user's file in a sticky folder; the folder's owner still could in between.
        struct stat held {
        }, named{};
        if (locked && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino && OwnUser(held.st_uid))
            ::unlink(path.c_str());
        ::close(std::exchange(fd, -1));
    }
    bool locked = false;
};

}  // namespace

RunLock::RunLock(const std::string& folder, const RecoveryNames& names) : path_(JoinPath(folder, kFileName))
{
    const std::string shown = folder.empty() ? "." : ShownText(folder);
    const auto refuse = [&](const std::string& why) { ShowErrorAndThrowExit(1, why + "Nothing was changed.\n"); };
    const auto odd = [&](const std::string& kind) {
        refuse(utilFormat("The run lock %s of folder %s is %s, not a regular file.\nPlease remove it.\n",
                          ShownText(path_).c_str(), shown.c_str(), kind.c_str()));
    };
    // A holder that ends and removes the file between our open and our lock leaves us holding
    // a file no longer under the name: then the lock is taken again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        HeldLock lock;
        lock.path = path_;
        bool making = false;
        lock.fd = OpenLock(path_, making);
        if (lock.fd == -EAGAIN) continue;
        if (lock.fd < 0) {
            const int err = -lock.fd;
            lock.fd = -1;
            const std::string kind = OddKind(path_);
            if (!kind.empty()) odd(kind);
            if (making)
                refuse(utilFormat("Cannot create the run lock %s in folder %s: %s.\nA run writes its results in the "
                                  "project's folder: the folder must be one this user may write.\n",
                                  ShownText(path_).c_str(), shown.c_str(), std::strerror(err)));
            if (err == EACCES || err == EPERM)
                refuse(utilFormat("The run lock %s of folder %s cannot be read (%s): it belongs to another user, "
                                  "whose run may be going there.\nAsk its owner to run Sorvi there, or to make the "
                                  "lock file readable to you.\n",
                                  ShownText(path_).c_str(), shown.c_str(), std::strerror(err)));
            refuse(utilFormat("Cannot take the run lock %s of folder %s: %s\n", ShownText(path_).c_str(), shown.c_str(),
                              std::strerror(err)));
        }
        struct stat held {};
        if (::fstat(lock.fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            const std::string kind = OddKind(path_);
            odd(kind.empty() ? "no regular file" : kind);
        }
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                const long holder = HolderOf(lock.fd);
                refuse(holder > 0 ? utilFormat("Another run is going in folder %s (process %ld, lock file %s).\n",
                                               shown.c_str(), holder, ShownText(path_).c_str())
                                  : utilFormat("Another run is going in folder %s (lock file %s).\n", shown.c_str(),
                                               ShownText(path_).c_str()));
            }
            refuse(utilFormat("Cannot take the run lock %s of folder %s: %s\n", ShownText(path_).c_str(), shown.c_str(),
                              std::strerror(err)));
        }
        struct stat named {};
        if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) continue;
        lock.locked = true;
        // The holder's id, for the message a second run shows.
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::ftruncate(lock.fd, 0) == 0 && ::pwrite(lock.fd, pid.data(), pid.size(), 0) < 0) {
            // Only the message of a second run lacks the id.
        }
        // The lock is freed on every way out of the recovery but success.
        std::string said;
        const StagedFiles::Recovery recovered = StagedFiles::Recover(folder, names, said);
        if (recovered == StagedFiles::Recovery::Refused) {
            lock.Release();
            ShowErrorAndThrowExit(1, said + "Nothing was changed.\n");
        }
        if (recovered == StagedFiles::Recovery::NotWhole) {
            lock.Release();
            ShowErrorAndThrowExit(1, said + "The results in folder " + shown +
                                         " are not whole; nothing else was changed.\n");
        }
        if (!said.empty()) std::printf("%s", said.c_str());
        fd_ = std::exchange(lock.fd, -1);
        return;
    }
    refuse(utilFormat("Cannot take the run lock %s of folder %s.\n", ShownText(path_).c_str(), shown.c_str()));
}

RunLock::~RunLock()
{
    HeldLock lock;
    lock.path = path_;
    lock.fd = fd_;
    lock.locked = true;
}
