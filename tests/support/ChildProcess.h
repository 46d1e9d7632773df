#pragma once
// Runs a piece of a test in a child process, for what only a process can show: a kill at a
// given step, a lock held by another process, a process the kernel refuses a call.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Runs body in a forked child that ends with _exit (0 when body returns); the child's exit
// status, or -1 when it did not exit.
inline int InChild(const std::function<void()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
