#include "views/RoundTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

TEST(RoundTicks, StepsAreOneTwoOrFiveTimesAPowerOfTen)
{
    struct Case {
        double min, step;
    } cases[] = {{1, 1},       {1.0000001, 2}, {2, 2},      {2.1, 5},      {5, 5},
                 {5.5, 10},    {0.1, 0.1},     {0.11, 0.2}, {0.3, 0.5},    {0.0007, 0.001},
                 {3e-9, 5e-9}, {16000, 20000}, {99, 100},   {0.999999, 1}, {1e300, 1e300}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundStepAtLeast(c.min), c.step) << c.min;
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(RoundStepAtLeast(bad), 0.0) << bad;
    EXPECT_DOUBLE_EQ(NextRoundStep(1), 2);
    EXPECT_DOUBLE_EQ(NextRoundStep(2), 5);
    EXPECT_DOUBLE_EQ(NextRoundStep(5), 10);
    EXPECT_DOUBLE_EQ(NextRoundStep(0.05), 0.1);
}

// Multiples are computed, not accumulated: the seventh tenth reads 0.7, not 0.7000000000000001;
// the list ends whatever the step.
TEST(RoundTicks, MultiplesAreExactAndBounded)
{
    const std::vector<double> tenths = MultiplesWithin(0.05, 0.95, 0.1);
    ASSERT_EQ(tenths.size(), 9u);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(tenths[k - 1], k * 0.1) << k;
    // Both ends count, a reversed range as well; zero is never -0.
    EXPECT_EQ(MultiplesWithin(-1, 1, 0.5), (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
    EXPECT_EQ(MultiplesWithin(1, -1, 1), (std::vector<double>{-1, 0, 1}));
    EXPECT_FALSE(std::signbit(MultiplesWithin(-0.5, 0.5, 1)[0]));
    EXPECT_TRUE(MultiplesWithin(0.1, 0.9, 1).empty());
    // Steps that cannot be listed or do not advance.
    EXPECT_TRUE(MultiplesWithin(0, 1, 1e-9).empty());
    EXPECT_TRUE(MultiplesWithin(0, 1, 0).empty());
    EXPECT_TRUE(MultiplesWithin(0, 1, -1).empty());
    EXPECT_TRUE(MultiplesWithin(0, 1, std::nan("")).empty());
    EXPECT_TRUE(MultiplesWithin(0, std::numeric_limits<double>::infinity(), 1).empty());
    EXPECT_LE(MultiplesWithin(1e6, 1e6 + 1e-9, 1e-12).size(), 10000u);
    const std::vector<double> tiny = MultiplesWithin(1e6, 1e6 + 1e-9, 1e-16);
    for (size_t k = 1; k < tiny.size(); ++k) EXPECT_GT(tiny[k], tiny[k - 1]);
}

// A 300-pixel axis from 0 to 10 with labels 20 pixels wide: 64 pixels between labels asks for
// the step 5 (150 pixels: 0, 5, 10); 150 pixels between them ask for 10, which shows two labels,
// so the step falls back to the largest shorter one that still shows three and keeps 4 pixels.
TEST(RoundTicks, LabelStepPrefersTheGapThenThreeLabels)
{
    const auto width20 = [](double, double) { return 20.0; };
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 10, 30, 64, 4, width20), 5);
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 10, 30, 150, 4, width20), 5);
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 10, 30, 150, 140, width20), 10);  // 5 brings them within 140
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 10, 30, 200, 4, [](double, double) { return 150.0; }), 10);
    // Too short for three labels of that width: the step with the most labels that do not touch.
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 1, 60, 64, 4, width20), 0.5);
    // Labels that are not shown do not count.
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 10, 30, 64, 4, [](double v, double) { return v < 1 ? -1.0 : 20.0; }), 2);
    // Wider labels at finer steps ("0.25" against "1"): the step follows the labels' own width.
    EXPECT_DOUBLE_EQ(LabelStepFor(0, 4, 100, 8, 4, [](double, double step) { return step < 1 ? 60.0 : 10.0; }), 1);
    EXPECT_EQ(LabelStepFor(0, 0, 30, 64, 4, width20), 0);
    EXPECT_EQ(LabelStepFor(0, 10, 0, 64, 4, width20), 0);
    EXPECT_EQ(LabelStepFor(0, std::nan(""), 30, 64, 4, width20), 0);
}

TEST(RoundTicks, FormatShowsEveryStep)
{
    struct Case {
        const char* format;
        double lo, hi, step;
        std::string result;
    } cases[] = {
        {"%1.1f", 0, 2, 0.5, "%1.1f"},      {"%1.1f", 0, 0.3, 0.05, "%.2f"}, {"%1.2f", -0.01, 0.01, 0.005, "%.3f"},
        {"%.0f", 0, 100, 20, "%.0f"},       {"%.0f", 0, 3, 0.5, "%.1f"},     {"%1.2f", 0, 1500, 200, "%1.2f"},
        {"%.1e", 0, 0.002, 0.0005, "%.1e"}, {"x=%.0f", 0, 1, 0.2, "%.1f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatForStep(c.format, c.lo, c.hi, c.step), c.result) << c.format << " " << c.step;
    EXPECT_EQ(StepDecimals(1), 0);
    EXPECT_EQ(StepDecimals(50), 0);
    EXPECT_EQ(StepDecimals(0.5), 1);
    EXPECT_EQ(StepDecimals(0.1), 1);
    EXPECT_EQ(StepDecimals(0.02), 2);
}
