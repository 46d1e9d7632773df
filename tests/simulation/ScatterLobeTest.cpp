#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

// Weighs the cosines together and expects each weight to have LobeWeight's bits.
void ExpectSameBits(const std::vector<float>& cosines)
{
    std::vector<float> weights = cosines;
    LobeWeights(weights.data(), weights.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < cosines.size(); ++i) {
        const float want = LobeWeight(cosines[i]);
        if (Bits(weights[i]) != Bits(want) && !(std::isnan(want) && std::isnan(weights[i]))) {
            if (++wrong <= 5)
                ADD_FAILURE() << "cosine " << std::hexfloat << cosines[i] << ": " << weights[i] << ", alone " << want;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(ScatterLobeTest, WeighsOnTheSpecularDirectionFullyAndFallsOffAsAGaussian)
{
    EXPECT_EQ(LobeWeight(1.0f), 1.0f);
    // At 90 degrees theta is a half: exp(-0.5 (0.5 / 0.15)^2).
    EXPECT_NEAR(LobeWeight(0.0f), std::exp(-0.5 * (0.5 / 0.15) * (0.5 / 0.15)), 1e-7);
    EXPECT_NEAR(LobeWeight(std::cos(0.15f * 3.14159265f)), std::exp(-0.5), 1e-6);
    EXPECT_GT(LobeWeight(0.9f), LobeWeight(0.8f));
}

TEST(ScatterLobeTest, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    // A spread of [0, 1] by the bits, every value near where the approximations change (a half,
    // the tiniest cosines, one), and every tail length of a sixteen-wide pass.
    std::vector<float> cosines;
    for (uint32_t u = 0; u <= Bits(1.0f); u += 251) cosines.push_back(FromBits(u));
    for (const float at : {0.5f, FromBits(0x32800000), 1.0f, std::numeric_limits<float>::min()})
        for (int k = -3000; k <= 3000; ++k) {
            const int64_t u = int64_t{Bits(at)} + k;
            if (u >= 0 && u <= Bits(1.0f)) cosines.push_back(FromBits(static_cast<uint32_t>(u)));
        }
    ExpectSameBits(cosines);
    for (std::size_t n = 0; n <= 33; ++n) ExpectSameBits(std::vector<float>(cosines.end() - n, cosines.end()));
}

TEST(ScatterLobeTest, CosinesOutsideTheRangeAreWeighedAsAlone)
{
    // A rounded cosine can pass one; whatever the library makes of such values stays.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ExpectSameBits({0.25f, std::nextafter(1.0f, 2.0f), 0.75f, -0.0f, 1.5f, nan, -0.25f, 1.0f, 0.0f});
}

}  // namespace
