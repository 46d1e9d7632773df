// The direct sound's sample learnt again from a stored parameter file.

#include "simulation/StoredDirectSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "simulation/ResultTestSupport.h"

namespace {

std::string Printed(uint32_t sample, float fs, float c)
{
    char text[32];
    std::snprintf(text, sizeof text, "%1.2f", static_cast<double>(static_cast<float>(sample) / fs * c));
    return text;
}

}  // namespace

// Every sample the run may place the direct sound at comes back from its printed distance,
// also where two samples print the same centimetre and where the nearest direct ray left the
// run's sample a little short of the source-receiver distance.
TEST(StoredDirectSound, EverySampleComesBackFromItsPrintedDistance)
{
    struct Rate {
        float fs, c;
    };
    for (const Rate rate :
         {Rate{44100.0f, 343.2f}, Rate{48000.0f, 340.0f}, Rate{22050.0f, 331.5f}, Rate{8000.0f, 346.1f}}) {
        unsigned shared = 0;
        for (uint32_t n = 0; n < 20000; ++n) {
            const float exact = static_cast<float>(n) / rate.fs * rate.c;
            const std::string text = Printed(n, rate.fs, rate.c);
            shared += text == Printed(n + 1, rate.fs, rate.c);
            for (const float geometric : {exact, exact + 0.4f * rate.c / rate.fs}) {
                uint32_t sample = 0;
                ASSERT_TRUE(DirectSoundSampleFromDistance(text, rate.fs, rate.c, geometric, sample)) << n;
                ASSERT_EQ(sample, n) << text << " at " << rate.fs << " Hz";
            }
        }
        if (rate.fs > 40000.0f) {
            EXPECT_GT(shared, 1000u) << "two samples print one centimetre";
        }
    }
    uint32_t sample = 7;
    EXPECT_FALSE(DirectSoundSampleFromDistance("9.541", 44100.0f, 343.2f, 9.54f, sample));
    EXPECT_FALSE(DirectSoundSampleFromDistance("-1.00", 44100.0f, 343.2f, 1.0f, sample));
    EXPECT_FALSE(DirectSoundSampleFromDistance("nine", 44100.0f, 343.2f, 1.0f, sample));
    EXPECT_EQ(sample, 7u);
}

// The direct-sound lines of a parameter file as a run writes them, with and without direct
// sound, and files that hold none.
TEST(StoredDirectSound, ParameterFileLines)
{
    const resulttest::Scratch dir("stored-direct");
    const std::string path = dir / "PARAMS-S001-R001.txt";
    const std::string rows = "-----\t0062\tGlobal\nT20(s)\t1.00\t1.00\n";
    struct Case {
        const char* text;
        bool found, direct;
        double distance;
        int rays;
    };
    const Case cases[] = {
        {"Direct Sound: Distance = 9.54 m, Rays = 8,  SPL(dir): 67.23\nExpected NumRays: 7\n", true, true, 9.54, 8},
        {"Direct Sound: Distance = 4.20 m, Rays = 0,  SPL(dir): -999.00 (no direct sound)\nExpected NumRays: 3\n", true,
         false, 4.2, 0},
        {"Direct Sound: Distance = x m, Rays = 8,  SPL(dir): 67.23\n", false, false, 0, 0},
        {"Direct Sound: Distance = 9.54 m, Rays = -2,  SPL(dir): 67.23\n", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << rows << c.text;
        StoredDirectSound stored;
        ASSERT_EQ(ReadStoredDirectSound(path, stored), c.found);
        if (!c.found) continue;
        EXPECT_EQ(stored.direct, c.direct);
        EXPECT_DOUBLE_EQ(stored.distance, c.distance);
        EXPECT_EQ(stored.rays, c.rays);
        EXPECT_EQ(stored.lines, c.text);
    }
    StoredDirectSound stored;
    EXPECT_FALSE(ReadStoredDirectSound(dir / "none.txt", stored));
}
