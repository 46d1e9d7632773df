#pragma once
// One run per folder: an advisory lock on a lock file in the folder a run writes, held by the
// process for as long as the lock lives. The system drops it when the process ends, however it
// ends, so a lock is never stale and no process id is guessed at; the file only names the
// holder for messages. Console and desktop runs take it alike.

#include <string>

#include "files/StagedFiles.h"

class RunLock {
public:
    // Takes the lock of folder ("" is the working directory). Refused, with a message naming
    // the folder and the lock file and SorviExit(1) thrown: a lock held by a live run (this
    // process too), named with its process id; a lock file this user cannot read (another
    // user's); a lock that cannot be created (a folder this user may not write); anything but a
    // regular file under the lock's name. Once held, what ended runs left in the folder is
    // finished or undone (StagedFiles::Recover, acting only on `names`) and what was done is
    // printed; a recovery that refuses the folder or cannot make it whole frees the lock again
    // and throws likewise.
    explicit RunLock(const std::string& folder, const RecoveryNames& names = {});
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    const std::string& Path() const { return path_; }

    static constexpr const char* kFileName = ".sorvi-run.lock";

private:
    std::string path_;
    int fd_ = -1;
};
