#pragma once
// Tests that run once per kernel tier: instantiate with kEveryKernelTier and KernelTierCase,
// and begin the body with SKIP_WITHOUT_KERNEL_TIER so that a processor without the tier
// reports the test as skipped rather than passed.

#include <gtest/gtest.h>

#include <string>

#include "simulation/KernelTier.h"

inline const auto kEveryKernelTier = testing::Values(KernelTier::kGeneric, KernelTier::kAvx2, KernelTier::kAvx512);

inline std::string KernelTierCase(const testing::TestParamInfo<KernelTier>& info)
{
    switch (info.param) {
    case KernelTier::kAvx512:
        return "Avx512";
    case KernelTier::kAvx2:
        return "Avx2";
    case KernelTier::kGeneric:
        break;
    }
    return "Generic";
}

#define SKIP_WITHOUT_KERNEL_TIER(tier)                                                                                 \
    if (!KernelTierAvailable(tier)) GTEST_SKIP() << "this processor has no " << KernelTierName(tier) << " kernels"
