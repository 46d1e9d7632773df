/*
 * Checks the built-in directivity patterns of TDirectivity: the per-band magnitude each named
 * pattern gives in a direction, the fixed properties every built-in pattern reports, the fallback
 * to OMNI for names that match nothing, and the neutral default-constructed object. Construction
 * prints a type line to stdout, so each test captures stdout around it, either to compare the line
 * or to keep it off the test log. Error messages are collected through ErrorCapture and compared
 * word for word. Tests that touch files run in a scratch working directory through the
 * InScratchDir fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "directivity/TDirectivity.h"
#include "support/ErrorCapture.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace {

// Nine bands; the names test below expects their centres at 62.5 Hz times 2^b, from 62.5 Hz at
// band 0 to 16000 Hz at band 8.
constexpr unsigned kPatternBands = 9;
// Must lie outside 0..kPatternBands-1 so it can never be mistaken for a real band index.
constexpr int kAllBands = -1;

// The rows agree with cardioid 0.5(1+c), hypercardioid |0.25+0.75c|, supercardioid |0.37+0.63c|
// and figure-eight |c|; e.g. the hypercardioid at 120 degrees has c = -0.5, so 0.25 - 0.375 =
// -0.125 and the magnitude is 0.125.
struct PatternCase {
    const char* pattern;
    float azim, elev;  // degrees
    int band;          // kAllBands: the same value in every band
    float expected;
};

// c is the cosine of the angle to the front axis: 1 in front, -1 behind, 0 at the sides and
// at the poles, 0.5 at 60 degrees, -1/3 at 109.47 degrees (the hypercardioid's null).
const PatternCase kPatternCases[] = {
    {"OMNI", 0, 0, kAllBands, 1.0f},
    {"OMNI", 180, 0, kAllBands, 1.0f},
    {"OMNI", 37, -71, kAllBands, 1.0f},
    {"CARDIOID", 0, 0, kAllBands, 1.0f},
    {"CARDIOID", 180, 0, kAllBands, 0.0f},
    {"CARDIOID", 90, 0, kAllBands, 0.5f},
    {"CARDIOID", 0, 90, kAllBands, 0.5f},
    {"CARDIOID", -60, 0, kAllBands, 0.75f},
    {"CARDIOID", 0, -60, kAllBands, 0.75f},
    {"CARDIOID", 120, 0, kAllBands, 0.25f},
    {"HYPERCARD", 0, 0, kAllBands, 1.0f},
    {"HYPERCARD", 180, 0, kAllBands, 0.5f},
    {"HYPERCARD", 90, 0, kAllBands, 0.25f},
    {"HYPERCARD", 0, -90, kAllBands, 0.25f},
    {"HYPERCARD", 109.47122f, 0, kAllBands, 0.0f},
    {"HYPERCARD", 120, 0, kAllBands, 0.125f},
    {"SUPERCARD", 0, 0, kAllBands, 1.0f},
    {"SUPERCARD", 180, 0, kAllBands, 0.26f},
    {"SUPERCARD", 270, 0, kAllBands, 0.37f},
    {"SUPERCARD", 120, 0, kAllBands, 0.055f},
    {"EIGHTFIG", 0, 0, kAllBands, 1.0f},
    {"EIGHTFIG", 180, 0, kAllBands, 1.0f},
    {"EIGHTFIG", 90, 0, kAllBands, 0.0f},
    {"EIGHTFIG", -90, 0, kAllBands, 0.0f},
    {"EIGHTFIG", 0, 90, kAllBands, 0.0f},
    {"EIGHTFIG", 60, 0, kAllBands, 0.5f},
    {"EIGHTFIG", 120, 0, kAllBands, 0.5f},
    {"OMNI2CARD", 0, 0, kAllBands, 1.0f},
    {"OMNI2CARD", 180, 0, 0, 1.0f},
    {"OMNI2CARD", 180, 0, 1, 0.80618f},
    {"OMNI2CARD", 180, 0, 4, 0.39794f},
    {"OMNI2CARD", 180, 0, 8, 0.04576f},
    {"OMNI2CARD", 90, 0, 0, 1.0f},
    {"OMNI2CARD", 90, 0, 4, 0.69897f},
    {"OMNI2CARD", 0, 90, 8, 0.52288f},
    {"OMNI2CARD", 60, 0, 8, 0.76144f},
};

// Runs MagnitudePerBand once for each row of kPatternCases.
class BuiltInPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(BuiltInPatterns, MagnitudePerBand)
{
    const PatternCase& c = GetParam();
    testing::internal::CaptureStdout();
    TDirectivity dir(c.pattern, kPatternBands);
    testing::internal::GetCapturedStdout();

    // Every band starts at -7, which no pattern gives, so a band that GetMagnitudes leaves
    // unwritten fails the check instead of passing by chance.
    std::vector<float> mags(kPatternBands, -7.0f);
    dir.GetMagnitudes(c.azim, c.elev, 0, mags.data());
    for (unsigned b = 0; b < kPatternBands; b++) {
        // Single-band rows check only their own band, since OMNI2CARD changes with frequency and
        // only the named band has a known value.
        if (c.band != kAllBands && static_cast<int>(b) != c.band) continue;
        EXPECT_NEAR(mags[b], c.expected, 2e-5) << c.pattern << " az " << c.azim << " el " << c.elev << " band " << b;
    }
}

// Each instance is named from pattern, azimuth, elevation and, for single-band rows only, the
// band, so OMNI2CARD rows that share a direction still get distinct names.
INSTANTIATE_TEST_SUITE_P(Table, BuiltInPatterns, ::testing::ValuesIn(kPatternCases),
                         [](const testing::TestParamInfo<PatternCase>& i) {
                             const PatternCase& c = i.param;
                             return std::string(c.pattern) + "_az" + ParamName(c.azim) + "_el" + ParamName(c.elev) +
                                    (c.band == kAllBands ? std::string() : "_band" + std::to_string(c.band));
                         });

TEST(BuiltInPattern, NamesSelectTypesAndFixedProperties)
{
    const struct {
        const char* name;
        int type;
    } names[] = {{"OMNI", DIRECTIVITY_OMNI},           {"CARDIOID", DIRECTIVITY_CARDIOID},
                 {"SUPERCARD", DIRECTIVITY_SUPERCARD}, {"HYPERCARD", DIRECTIVITY_HYPERCARD},
                 {"EIGHTFIG", DIRECTIVITY_EIGHTFIG},   {"OMNI2CARD", DIRECTIVITY_OMNI2CARD}};
    // Each name must select its type, print exactly one type line, raise no error and report
    // single-channel, length-1, unit-energy, zero-delay properties; only OMNI reports Uniform().
    for (const auto& n : names) {
        ErrorCapture cap;
        testing::internal::CaptureStdout();
        TDirectivity dir(n.name, kPatternBands);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("Directivity Type (INTERNAL ") + n.name + "): DAFF_MAGNITUDE_SPECTRUM\n");
        EXPECT_TRUE(cap.messages.empty());
        EXPECT_EQ(dir.PatternType, n.type) << n.name;
        EXPECT_EQ(dir.Uniform(), n.type == DIRECTIVITY_OMNI) << n.name;
        EXPECT_STREQ(dir.GetPatternName(), n.name);
        EXPECT_EQ(dir.DAFFType, 1);
        EXPECT_EQ(dir.GetNumChannels(), 1);
        EXPECT_EQ(dir.GetIRLength(), 1);
        EXPECT_EQ(dir.GetFrontEnergy(), 1.0f);
        EXPECT_EQ(dir.GetFrontDelay(), 0u);
        EXPECT_EQ(dir.GetDelay(123, 45, 0), 0u);
        EXPECT_EQ(dir.GetEnergy(-80, 10, 0), 1.0f);
        EXPECT_EQ(dir.GetMaxEnergy(), 1.0f);
        // Band centres double per band, 62.5, 125, ... up to 16000 Hz at b = 8, compared exactly
        // against the double product rounded to float.
        for (int b = 0; b < static_cast<int>(kPatternBands); b++)
            EXPECT_EQ(dir.getFreq(b), static_cast<float>(62.5 * std::pow(2.0, b)));
    }
}

TEST(BuiltInPattern, UnknownNameBecomesOmniWithMessage)
{
    // Matching is exact and case-sensitive: lower case, mixed case, a name with a suffix, the
    // empty string and a file name that doesn't exist all fall back to OMNI.
    for (const char* name : {"omni", "Cardioid", "OMNI2", "", "no_such_pattern.daff"}) {
        ErrorCapture cap;
        // The constructor is expected to rewrite the name it is given to "OMNI" on fallback, so it
        // gets a mutable std::string rather than a literal.
        std::string writable = name;
        testing::internal::CaptureStdout();
        TDirectivity dir(writable, kPatternBands);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Directivity Type (INTERNAL OMNI): DAFF_MAGNITUDE_SPECTRUM\n");
        // ASSERT ends this iteration before messages[0] is read when the list is empty.
        ASSERT_EQ(cap.messages.size(), 1u) << name;
        EXPECT_EQ(cap.messages[0],
                  std::string("No directivity pattern ") + name + " found!\nSetting to internal OMNI pattern.");
        EXPECT_EQ(writable, "OMNI");
        EXPECT_STREQ(dir.GetPatternName(), "OMNI");
        EXPECT_EQ(dir.PatternType, DIRECTIVITY_OMNI);
        std::vector<float> mags(kPatternBands);
        dir.GetMagnitudes(180, 0, 0, mags.data());
        EXPECT_EQ(mags, std::vector<float>(kPatternBands, 1.0f));
    }
}

// Runs a test in a fresh working directory and returns to the old one afterwards.
class InScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves the current directory before switching, so TearDown can restore it and later tests
        // don't run inside the scratch directory.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    std::filesystem::path old_;
    // Built with the fixture, before SetUp changes into it.
    TempDir dir_{"directivity"};
};

TEST_F(InScratchDir, DirectoryNamedLikeAPatternIsNotAFile)
{
    // A directory with a built-in pattern's name sits in the working directory; the constructor
    // must still pick the built-in CARDIOID and report nothing.
    std::filesystem::create_directory("CARDIOID");
    ErrorCapture cap;
    testing::internal::CaptureStdout();
    TDirectivity dir("CARDIOID", kPatternBands);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(cap.messages.empty());
    EXPECT_EQ(dir.PatternType, DIRECTIVITY_CARDIOID);
}

TEST(BuiltInPattern, ImpulseResponseOfMagnitudePatternEndsProcess)
{
    testing::internal::CaptureStdout();
    TDirectivity dir("CARDIOID", kPatternBands);
    testing::internal::GetCapturedStdout();
    float ir[4] = {};
    testing::internal::CaptureStdout();
    try {
        // Asking a magnitude-spectrum pattern for an impulse response must print the error line,
        // with no trailing newline, and leave by throwing SorviExit with status 1; returning
        // normally counts as failure.
        dir.GetDirectionalIR(0, 0, 0, ir);
        ADD_FAILURE() << "no exit";
    } catch (const SorviExit& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR!! - Getting IMPULSE RESPONSE FROM DAFF_MAGNITUDE_SPECTRUM");
}

TEST(BuiltInPattern, EmptyPatternIsNeutral)
{
    // Default construction sets no pattern type and no DAFF type (both -1) yet stays neutral:
    // front energy 1 and a unit impulse as its IR.
    TDirectivity dir;
    EXPECT_EQ(dir.PatternType, -1);
    EXPECT_EQ(dir.DAFFType, -1);
    EXPECT_EQ(dir.GetFrontEnergy(), 1.0f);
    float ir[1] = {0.0f};
    dir.GetDirectionalIR(0, 0, 0, ir);
    EXPECT_EQ(ir[0], 1.0f);
}

TEST_F(InScratchDir, ScansOverTheTwoDegreeGrid)
{
    testing::internal::CaptureStdout();
    TDirectivity dir("CARDIOID", kPatternBands);
    testing::internal::GetCapturedStdout();

    // Built-in patterns report energy 1 in every direction, so no grid point beats another and the
    // expected maximum is the first point on the grid: azimuth 0, elevation -90.
    const TDirection d = dir.GetMaxEnergyDirection();
    EXPECT_EQ(d.azim, 0.0f);
    EXPECT_EQ(d.elev, -90.0f);
    EXPECT_EQ(d.raio, 1.0f);

    // Each line is a grid direction scaled by the cardioid magnitude; the first, at elevation -90,
    // is the pole where the magnitude is 0.5, hence z = -0.5.
    dir.SaveXYZ("pattern.xyz");
    std::ifstream in("pattern.xyz");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // 180 azimuths (0 .. 358) by 90 elevations (-90 .. 88).
    ASSERT_EQ(lines.size(), 180u * 90u);
    EXPECT_EQ(lines.front(), "0.00 0.00 -0.50");
    // Elevations outside, azimuths inside: elevation 0 at azimuth 0 is the front, 1 on +x.
    EXPECT_EQ(lines[45 * 180], "1.00 0.00 0.00");
    // Index 45*180 + 45 is elevation 0, azimuth 90: the side, magnitude 0.5, on +y.
    EXPECT_EQ(lines[45 * 180 + 45], "0.00 0.50 0.00");
}

TEST(BuiltInPattern, MoveKeepsThePattern)
{
    testing::internal::CaptureStdout();
    TDirectivity a("HYPERCARD", kPatternBands);
    // b must still answer as HYPERCARD after a has been moved from.
    TDirectivity b(std::move(a));
    testing::internal::GetCapturedStdout();
    std::vector<float> mags(kPatternBands);
    b.GetMagnitudes(180, 0, 0, mags.data());
    // Band 3 behind the source: |0.25 + 0.75*(-1)| = 0.5.
    EXPECT_FLOAT_EQ(mags[3], 0.5f);
    EXPECT_STREQ(b.GetPatternName(), "HYPERCARD");
}

}  // namespace
