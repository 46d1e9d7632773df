// How the stored-file modes' heap hands out large blocks, with and without an address-space
// limit.

#include "console/HeapLimits.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/ChildProcess.h"

namespace {

// Whether a block of `bytes`, asked for right after a larger block was freed, is mapped on its
// own (counted among the heap's mapped blocks) rather than taken from the heap.
// Blocks held here, so that the compiler keeps every allocation.
void* volatile held = nullptr;

bool MappedAfterALargerFree(std::size_t bytes)
{
    held = std::malloc(8u << 20);
    std::memset(held, 1, 8u << 20);
    std::free(held);
    const std::size_t before = mallinfo2().hblks;
    held = std::malloc(bytes);
    const bool mapped = mallinfo2().hblks > before;
    std::free(held);
    return mapped;
}

// The heap's settings and state stay with a process, and earlier tests in this one may have set
// or used them: each case runs in this program started afresh, named in this variable, and
// answers in its exit status before any test starts.
constexpr const char* kHeapCaseVariable = "SORVI_HEAP_LIMITS_CASE";

bool HeapWithoutALimit()
{
    return !KeepHeapWithinLimit(0.0) && !MappedAfterALargerFree(3u << 20);
}

bool HeapUnderALimit()
{
    if (!KeepHeapWithinLimit(512e6)) return false;
    malloc_trim(0);  // no room left in the heap from before
    return MappedAfterALargerFree(1100u << 10) && MappedAfterALargerFree(3u << 20) &&
           !MappedAfterALargerFree(900u << 10);
}

[[maybe_unused]] const bool startedForAHeapCase = [] {
    const char* name = std::getenv(kHeapCaseVariable);
    if (name == nullptr) return false;
    const std::string which = name;
    _exit(which == "none" ? (HeapWithoutALimit() ? 0 : 1) : which == "limit" ? (HeapUnderALimit() ? 0 : 1) : 2);
}();

// Without a limit the heap keeps freed large blocks for the next (faster than fresh pages); under
// one, blocks of 1 MB or more are mapped on their own and go back to the system when freed, and
// smaller ones stay in the heap.
TEST(HeapLimits, LargeBlocksAreMappedOnTheirOwnOnlyUnderALimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator replaces the heap";
#endif
    EXPECT_EQ(InFreshProgram(std::string(kHeapCaseVariable) + "=none"), 0);
    EXPECT_EQ(InFreshProgram(std::string(kHeapCaseVariable) + "=limit"), 0);
}

}  // namespace
