#pragma once
// One run per folder: an advisory lock on a lock file in the folder a run writes, held by the
// process for as long as the lock lives. The system drops it when the process ends, however it
// ends, so a lock is never stale and no process id is guessed at; the file only names the
// holder for messages. Console and desktop runs take it alike.

#include <string>

class RunLock {
public:
    // Takes the lock of folder ("" is the working directory). Held by another run (this process
    // too), or a lock file that cannot be opened (another user's), is refused: the message names
    // the folder and the holder, and SorviExit(1) is thrown. Anything but a regular file under
    // the lock's name is refused likewise. Once held, what ended runs left in the folder is
    // finished or undone (StagedFiles::Recover), and what was done is printed.
    explicit RunLock(const std::string& folder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    const std::string& Path() const { return path_; }

    static constexpr const char* kFileName = ".sorvi-run.lock";

private:
    std::string path_;
    int fd_ = -1;
};
