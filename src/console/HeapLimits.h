#pragma once
// How the heap hands out large blocks while the stored-file modes work under an address-space
// limit.

// Under an address-space limit (bytes; 0: none) the threads share one heap, whose own reserve
// per thread (64 MB) the estimates do not count, and blocks of 1 MB or more are mapped on their
// own and given back to the system when freed, so that a pair's buffers do not stay scattered in
// the heap past the estimate. Without a limit nothing changes: a block freed is taken again from
// the heap, faster than fresh pages. True when it set them.
bool KeepHeapWithinLimit(double limit);
