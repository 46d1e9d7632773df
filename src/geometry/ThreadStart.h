#pragma once
// Every thread of a run starts here, so that a test can refuse a start as a system out of
// threads or memory does. A start that fails throws std::system_error whatever the cause: the
// system out of threads ("resource unavailable") or no memory for the thread's state ("not
// enough memory"; std::thread throws std::bad_alloc then). Either way no thread started, and
// the callers take both as one refusal.

#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Test seam: when set and it returns true, the next start throws as a system out of threads
// does. A fault may throw itself: std::bad_alloc stands for the thread's state not allocated,
// anything else for a failure the caller passes on. Returns the previous fault.
std::function<bool()> SetThreadStartFault(std::function<bool()> fault);
bool ThreadStartRefused();

template <class F> std::thread StartThread(F&& body)
{
    try {
        if (ThreadStartRefused())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "a thread could not be started");
        return std::thread(std::forward<F>(body));
    } catch (const std::bad_alloc&) {
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "a thread could not be started");
    }
}

// Starts count threads running body into pool; when the system refuses one, those started so far
// are kept and the rest are left out. The first refusal is rethrown only when none started and
// `needOne`. The pool's room is taken before the first start, so that no thread started is ever
// dropped by a vector that cannot grow.
template <class F> void StartPool(std::vector<std::thread>& pool, std::size_t count, const F& body, bool needOne)
{
    try {
        pool.reserve(pool.size() + count);
    } catch (const std::bad_alloc&) {
        if (needOne && pool.empty()) throw;
        return;
    }
    for (std::size_t t = 0; t < count; ++t) {
        try {
            pool.push_back(StartThread(body));
        } catch (const std::system_error&) {
            if (needOne && pool.empty()) throw;
            return;
        }
    }
}

// Joins every thread of pool when it goes, however the scope is left: when one is still
// running, `halt` first tells them to end. Declared before the first start.
template <class Halt> class JoinedPool {
public:
    JoinedPool(std::vector<std::thread>& pool, Halt halt) : pool_(pool), halt_(std::move(halt)) {}
    ~JoinedPool()
    {
        bool running = false;
        for (const std::thread& t : pool_) running = running || t.joinable();
        if (!running) return;
        halt_();
        for (std::thread& t : pool_)
            if (t.joinable()) t.join();
    }
    JoinedPool(const JoinedPool&) = delete;
    JoinedPool& operator=(const JoinedPool&) = delete;

private:
    std::vector<std::thread>& pool_;
    Halt halt_;
};
