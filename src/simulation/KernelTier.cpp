/*
 * Says which vector kernel tier this processor can run, and picks a usable one. Each answer is
 * worked out once and then cached in a function-local static.
 */
#include "simulation/KernelTier.h"

bool KernelTierAvailable(KernelTier tier)
{
    // The detection may be asked for before the constructors that run it (a static object's).
    static const bool detected = (__builtin_cpu_init(), true);
    (void)detected;
    switch (tier) {
    case KernelTier::kAvx512: {
        // The AVX-512 tier also needs AVX2.
        static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
        return has;
    }
    case KernelTier::kAvx2: {
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }
    case KernelTier::kGeneric:
        break;
    }
    return true;
}

KernelTier BestKernelTier()
{
    return UsableKernelTier(KernelTier::kAvx512);
}

KernelTier UsableKernelTier(KernelTier asked)
{
    // Steps down through the tiers by their enum values, so the order kGeneric < kAvx2 < kAvx512
    // matters. If kGeneric is asked for, the loop does not run.
    for (KernelTier t = asked; t != KernelTier::kGeneric; t = static_cast<KernelTier>(static_cast<int>(t) - 1))
        if (KernelTierAvailable(t)) return t;
    return KernelTier::kGeneric;
}

const char* KernelTierName(KernelTier tier)
{
    switch (tier) {
    case KernelTier::kAvx512:
        return "AVX-512";
    case KernelTier::kAvx2:
        return "AVX2";
    case KernelTier::kGeneric:
        break;
    }
    return "generic";
}
