#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "simulation/KernelTiers.h"
#include "simulation/ScatterLobe.h"

namespace {

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// A spread of [0, 1] by the bits, and every value near 0, a half and 1.
std::vector<float> CosinesOverTheRange()
{
    std::vector<float> cosines;
    for (uint32_t u = 0; u <= Bits(1.0f); u += 251) cosines.push_back(FromBits(u));
    for (const float at : {0.0f, 0.5f, 1.0f})
        for (int k = -3000; k <= 3000; ++k) {
            const int64_t u = int64_t{Bits(at)} + k;
            if (u >= 0 && u <= Bits(1.0f)) cosines.push_back(FromBits(static_cast<uint32_t>(u)));
        }
    return cosines;
}

// The lobe by the library's acos and exp in long double.
long double Reference(float cosine)
{
    const long double theta = std::acos(static_cast<long double>(cosine)) / 3.14159265358979323846264338327950288L;
    const long double sigma = 0.15f;
    return std::exp(-0.5L * theta * theta / (sigma * sigma));
}

// Weighs the cosines together with the tier and expects each weight to have LobeWeight's bits.
void ExpectSameBits(const std::vector<float>& cosines, KernelTier tier)
{
    std::vector<float> weights = cosines;
    LobeWeights(weights.data(), weights.size(), tier);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < cosines.size(); ++i) {
        const float want = LobeWeight(cosines[i]);
        if (Bits(weights[i]) != Bits(want) && ++wrong <= 5)
            ADD_FAILURE() << "cosine " << std::hexfloat << cosines[i] << ": " << weights[i] << ", alone " << want;
    }
    EXPECT_EQ(wrong, 0u);
}

class ScatterLobeTier : public testing::TestWithParam<KernelTier> {};

}  // namespace

TEST(ScatterLobeTest, WeighsOnTheSpecularDirectionFullyAndFallsOffAsAGaussian)
{
    EXPECT_EQ(LobeWeight(1.0f), 1.0f);
    // At 90 degrees theta is a half: exp(-0.5 (0.5 / 0.15)^2).
    EXPECT_NEAR(LobeWeight(0.0f), std::exp(-0.5 * (0.5 / 0.15) * (0.5 / 0.15)), 1e-7);
    EXPECT_NEAR(LobeWeight(std::cos(0.15f * 3.14159265f)), std::exp(-0.5), 1e-6);
    EXPECT_GT(LobeWeight(0.9f), LobeWeight(0.8f));
}

// Every weight the nearest float to the library's, or the one beside it where that lies all but
// half-way between two floats; and never falling as the cosine grows.
TEST_P(ScatterLobeTier, WeighsAsTheLibrarysAcosAndExp)
{
    SKIP_WITHOUT_KERNEL_TIER(GetParam());
    std::vector<float> cosines = CosinesOverTheRange();
    std::sort(cosines.begin(), cosines.end());
    std::vector<float> weights = cosines;
    LobeWeights(weights.data(), weights.size(), GetParam());
    std::size_t far = 0, notNearest = 0;
    for (std::size_t i = 0; i < cosines.size(); ++i) {
        const long double want = Reference(cosines[i]);
        const long double ulp = std::nextafter(static_cast<float>(want), 2.0f) - static_cast<float>(want);
        const long double error = std::fabs(weights[i] - want);
        if (error > 0.5L * ulp + 1e-11L * want && ++far <= 5)
            ADD_FAILURE() << "cosine " << std::hexfloat << cosines[i] << ": " << weights[i] << ", library "
                          << static_cast<double>(want);
        if (weights[i] != static_cast<float>(want)) ++notNearest;
        if (i > 0 && weights[i] < weights[i - 1] && ++far <= 5)
            ADD_FAILURE() << "falls from " << std::hexfloat << cosines[i - 1] << " to " << cosines[i];
    }
    EXPECT_EQ(far, 0u);
    EXPECT_LT(notNearest, cosines.size() / 1000);
}

// Many at once give the bits of one at a time: over the range, and every tail length of a
// register's pass.
TEST_P(ScatterLobeTier, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    SKIP_WITHOUT_KERNEL_TIER(GetParam());
    const std::vector<float> cosines = CosinesOverTheRange();
    ExpectSameBits(cosines, GetParam());
    for (std::size_t n = 0; n <= 33; ++n)
        ExpectSameBits(std::vector<float>(cosines.end() - static_cast<std::ptrdiff_t>(n), cosines.end()), GetParam());
}

// A rounded cosine can pass one: it weighs as 1, not as a number that is none. Below 0 is the
// weight at 0.
TEST_P(ScatterLobeTier, CosinesOutsideTheRangeWeighAsTheNearestEnd)
{
    SKIP_WITHOUT_KERNEL_TIER(GetParam());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> cosines = {0.25f,  std::nextafter(1.0f, 2.0f),
                                        0.75f,  -0.0f,
                                        1.5f,   nan,
                                        -0.25f, 1.0f,
                                        0.0f,   0.5f,
                                        1.0f,   2.0f,
                                        -1.0f,  0.125f,
                                        0.3f,   1.0000001f,
                                        0.9f};
    ExpectSameBits(cosines, GetParam());
    std::vector<float> weights = cosines;
    LobeWeights(weights.data(), weights.size(), GetParam());
    for (std::size_t i = 0; i < cosines.size(); ++i) {
        SCOPED_TRACE(cosines[i]);
        if (cosines[i] > 1.0f) {
            EXPECT_EQ(weights[i], 1.0f);
        }
        if (!(cosines[i] > 0.0f)) {
            EXPECT_EQ(weights[i], LobeWeight(0.0f));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, ScatterLobeTier, kEveryKernelTier, KernelTierCase);
