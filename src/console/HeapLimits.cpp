/*
 * Sets glibc malloc to one arena and a 1 MB mmap threshold, only for a positive limit.
 */
#include "console/HeapLimits.h"

#include <malloc.h>

bool KeepHeapWithinLimit(double limit)
{
    // Written as a negated comparison so that a NaN limit is refused as well as zero and
    // negatives.
    if (!(limit > 0.0)) return false;
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return true;
}
