#include "geometry/ThreadStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// How a start fails: the system out of threads, or no memory for the thread's state.
enum class Refusal { kNoThread, kNoMemory };

const char* Named(Refusal r)
{
    return r == Refusal::kNoThread ? "no thread" : "no memory";
}

// Start number `at` (from 0) fails as `how`, while alive; the others start.
class FailedStart {
public:
    FailedStart(unsigned at, Refusal how)
    {
        SetThreadStartFault([this, at, how] {
            if (count_++ != at) return false;
            if (how == Refusal::kNoMemory) throw std::bad_alloc();
            return true;
        });
    }
    ~FailedStart() { SetThreadStartFault({}); }
    FailedStart(const FailedStart&) = delete;
    FailedStart& operator=(const FailedStart&) = delete;

private:
    std::atomic<unsigned> count_{0};
};

}  // namespace

// Either refusal comes out as one std::system_error saying why, and the body never runs.
TEST(ThreadStart, EitherRefusalIsASystemErrorAndNothingRuns)
{
    for (Refusal how : {Refusal::kNoThread, Refusal::kNoMemory}) {
        SCOPED_TRACE(Named(how));
        std::atomic<bool> ran{false};
        {
            FailedStart failing(0, how);
            try {
                std::thread t = StartThread([&ran] { ran = true; });
                t.join();
                ADD_FAILURE() << "the thread started";
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), how == Refusal::kNoThread ? std::errc::resource_unavailable_try_again
                                                              : std::errc::not_enough_memory);
                EXPECT_NE(std::string(e.what()).find("a thread could not be started"), std::string::npos);
            }
        }
        EXPECT_FALSE(ran.load());
        std::thread after = StartThread([&ran] { ran = true; });
        after.join();
        EXPECT_TRUE(ran.load());
    }
}

// A pool keeps the threads started before the refused one and leaves the rest out; only a pool
// that must have one and has none passes the refusal on.
TEST(ThreadStart, APoolKeepsTheThreadsStartedBeforeARefusal)
{
    constexpr unsigned kCount = 4;
    for (Refusal how : {Refusal::kNoThread, Refusal::kNoMemory})
        for (bool needOne : {false, true})
            for (unsigned at = 0; at <= kCount; ++at) {
                SCOPED_TRACE(testing::Message() << Named(how) << ", start " << at << (needOne ? ", one needed" : ""));
                std::atomic<unsigned> ran{0};
                std::vector<std::thread> pool;
                bool refused = false;
                {
                    FailedStart failing(at, how);
                    try {
                        StartPool(
                            pool, kCount, [&ran] { ++ran; }, needOne);
                    } catch (const std::system_error&) {
                        refused = true;
                    }
                }
                for (std::thread& t : pool) t.join();
                EXPECT_EQ(pool.size(), std::min(at, kCount));
                EXPECT_EQ(ran.load(), pool.size());
                EXPECT_EQ(refused, needOne && at == 0);
            }
}

// Threads that wait for a word of the caller are told to end and joined when an exception
// leaves the scope, whichever start failed; without one the guard has nothing to do.
TEST(ThreadStart, AJoinedPoolLetsItsThreadsGoWhenTheScopeThrows)
{
    for (Refusal how : {Refusal::kNoThread, Refusal::kNoMemory})
        for (unsigned at = 0; at < 4; ++at) {
            SCOPED_TRACE(testing::Message() << Named(how) << ", start " << at);
            std::mutex m;
            std::condition_variable cv;
            bool halted = false;
            std::atomic<unsigned> ended{0};
            auto wait = [&] {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return halted; });
                ++ended;
            };
            unsigned started = 0;
            try {
                std::vector<std::thread> pool;
                auto halt = [&] {
                    {
                        std::lock_guard<std::mutex> lock(m);
                        halted = true;
                    }
                    cv.notify_all();
                };
                JoinedPool<decltype(halt)> joined(pool, halt);
                FailedStart failing(at, how);
                pool.reserve(4);
                for (unsigned k = 0; k < 4; ++k) pool.push_back(StartThread(wait));
                ADD_FAILURE() << "every start went through";
            } catch (const std::system_error&) {
                started = at;
            }
            EXPECT_EQ(ended.load(), started);
            EXPECT_EQ(halted, started > 0);
        }
}
