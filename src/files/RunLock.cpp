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
#include "files/StagedFiles.h"
#include "geometry/ErrorHandler.h"
#include "geometry/util.h"

namespace {

std::string LockFilePath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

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
// The descriptor, or -errno.
int OpenLock(const std::string& path)
{
    if (const int err = FileFaultAt(FileStep::Open, path)) return -err;
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | common, 0644);
    if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : -errno;
    fd = ::open(path.c_str(), O_RDWR | common);
    // A lock of another user that this one may read but not write is taken all the same.
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | common);
    if (fd < 0 && errno == ENOENT) return -EAGAIN;  // removed by its holder meanwhile
    return fd >= 0 ? fd : -errno;
}

struct LockDescriptor {
    int fd = -1;
    ~LockDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

RunLock::RunLock(const std::string& folder) : path_(LockFilePath(folder, kFileName))
{
    const std::string shown = folder.empty() ? "." : folder;
    const auto refuse = [&](const std::string& why) { ShowErrorAndThrowExit(1, why + "Nothing was changed.\n"); };
    // A holder that ends and removes the file between our open and our lock leaves us holding
    // a file no longer under the name: then the lock is taken again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        LockDescriptor lock;
        lock.fd = OpenLock(path_);
        if (lock.fd == -EAGAIN) continue;
        if (lock.fd < 0) {
            const int err = -lock.fd;
            const std::string kind = OddKind(path_);
            if (!kind.empty())
                refuse(utilFormat("The run lock %s of folder %s is %s, not a regular file.\nPlease remove it.\n",
                                  path_.c_str(), shown.c_str(), kind.c_str()));
            if (err == EACCES || err == EPERM)
                refuse(utilFormat("Another run may be going in folder %s: its lock file %s cannot be read (%s).\n"
                                  "If no run is going there, please remove the lock file.\n",
                                  shown.c_str(), path_.c_str(), std::strerror(err)));
            refuse(utilFormat("Cannot take the run lock %s of folder %s: %s\n", path_.c_str(), shown.c_str(),
                              std::strerror(err)));
        }
        struct stat held {};
        if (::fstat(lock.fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            const std::string kind = OddKind(path_);
            refuse(utilFormat("The run lock %s of folder %s is %s, not a regular file.\nPlease remove it.\n",
                              path_.c_str(), shown.c_str(), kind.empty() ? "no regular file" : kind.c_str()));
        }
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                const long holder = HolderOf(lock.fd);
                refuse(holder > 0 ? utilFormat("Another run is going in folder %s (process %ld, lock file %s).\n",
                                               shown.c_str(), holder, path_.c_str())
                                  : utilFormat("Another run is going in folder %s (lock file %s).\n", shown.c_str(),
                                               path_.c_str()));
            }
            refuse(utilFormat("Cannot take the run lock %s of folder %s: %s\n", path_.c_str(), shown.c_str(),
                              std::strerror(err)));
        }
        struct stat named {};
        if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) continue;
        // The holder's id, for the message a second run shows.
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::ftruncate(lock.fd, 0) == 0 && ::pwrite(lock.fd, pid.data(), pid.size(), 0) < 0) {
            // Only the message of a second run lacks the id.
        }
        fd_ = std::exchange(lock.fd, -1);
        std::string said;
        const bool recovered = StagedFiles::Recover(folder, said);
        if (!said.empty() && recovered) std::printf("%s", said.c_str());
        if (!recovered) {
            ::unlink(path_.c_str());
            ::close(std::exchange(fd_, -1));
            ShowErrorAndThrowExit(1, said + "The results in folder " + shown +
                                         " are not whole; nothing else was changed.\n");
        }
        return;
    }
    refuse(utilFormat("Cannot take the run lock %s of folder %s.\n", path_.c_str(), shown.c_str()));
}

RunLock::~RunLock()
{
    if (fd_ < 0) return;
    // Removed while still held, and only while the name is still ours.
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlink(path_.c_str());
    ::close(fd_);
}
