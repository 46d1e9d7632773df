#pragma once
// The instruction sets the simulation's vector kernels are written for. Every tier gives the
// same results, bit for bit; a wider one only gives them sooner.

enum class KernelTier { kGeneric, kAvx2, kAvx512 };

// Whether this processor runs the tier's kernels (the generic ones run everywhere).
bool KernelTierAvailable(KernelTier tier);
// The widest tier this processor runs.
KernelTier BestKernelTier();
// The tier asked for, or the widest available below it.
KernelTier UsableKernelTier(KernelTier asked);
const char* KernelTierName(KernelTier tier);
