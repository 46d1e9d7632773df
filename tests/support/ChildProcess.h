#pragma once
// Runs a piece of a test in a child process, for what only a process can show: a kill at a
// given step, a lock held by another process, a process the kernel refuses a call.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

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

// Starts this test program again with `variable` set (to "name=value") in its environment, for
// what needs a fresh process: a forked child inherits the heap and settings earlier tests left.
// The program's exit status, or -1 when it did not start or did not exit.
inline int InFreshProgram(const std::string& variable)
{
    std::vector<std::string> env{variable};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::vector<char*> argv{exe.data(), nullptr};
    std::fflush(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
