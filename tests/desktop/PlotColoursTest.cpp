#include "desktop/PlotColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Lab {
    double L, a, b;
};

// sRGB (0..255) to CIELAB under D65.
Lab ToLab(uint32_t packed)
{
    auto linear = [](uint32_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(packed & 0xFF), g = linear((packed >> 8) & 0xFF), b = linear((packed >> 16) & 0xFF);
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

double Radians(double deg)
{
    return deg * M_PI / 180;
}

// CIEDE2000 colour difference: about 1 is just noticeable; lines of two colours less than 20
// apart are easily taken for one another.
double DeltaE2000(Lab p, Lab q)
{
    const double C1 = std::hypot(p.a, p.b), C2 = std::hypot(q.a, q.b), Cm = (C1 + C2) / 2;
    const double G = 0.5 * (1 - std::sqrt(std::pow(Cm, 7) / (std::pow(Cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + G) * p.a, a2 = (1 + G) * q.a;
    const double C1p = std::hypot(a1, p.b), C2p = std::hypot(a2, q.b);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = std::atan2(b, a) * 180 / M_PI;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dL = q.L - p.L, dC = C2p - C1p;
    double dh = 0;
    if (C1p * C2p != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(C1p * C2p) * std::sin(Radians(dh / 2));
    const double Lm = (p.L + q.L) / 2, Cmp = (C1p + C2p) / 2;
    double hm = h1 + h2;
    if (C1p * C2p != 0) {
        if (std::fabs(h1 - h2) <= 180)
            hm = (h1 + h2) / 2;
        else
            hm = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos(Radians(hm - 30)) + 0.24 * std::cos(Radians(2 * hm)) +
                     0.32 * std::cos(Radians(3 * hm + 6)) - 0.20 * std::cos(Radians(4 * hm - 63));
    const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double RC = 2 * std::sqrt(std::pow(Cmp, 7) / (std::pow(Cmp, 7) + std::pow(25.0, 7)));
    const double SL = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
    const double SC = 1 + 0.045 * Cmp, SH = 1 + 0.015 * Cmp * T;
    const double RT = -std::sin(Radians(2 * dTheta)) * RC;
    return std::sqrt(std::pow(dL / SL, 2) + std::pow(dC / SC, 2) + std::pow(dH / SH, 2) + RT * (dC / SC) * (dH / SH));
}

constexpr uint32_t White = 0xFFFFFF;

}  // namespace

TEST(PlotColours, ColourDifferenceMatchesPublishedPairs)
{
    // Pairs from the CIEDE2000 test data of Sharma, Wu and Dalal (2005).
    struct Case {
        Lab p, q;
        double dE;
    } cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DeltaE2000(c.p, c.q), c.dE, 1e-4) << c.dE;
        EXPECT_NEAR(DeltaE2000(c.q, c.p), c.dE, 1e-4) << c.dE;
    }
    EXPECT_NEAR(ToLab(White).L, 100, 0.01);
    EXPECT_NEAR(ToLab(0).L, 0, 1e-9);
}

// Twelve pairs (the lecture room's nine among them) are told apart: no two of the first twelve
// curve colours are closer than a plain difference of hue or lightness, and none fades into
// the white background (as bright green, yellow and cyan do).
TEST(PlotColours, TwelveCurvesStayApartAndShowOnWhite)
{
    constexpr unsigned Curves = 12;
    ASSERT_GE(NumPlotColours, Curves);
    for (unsigned i = 0; i < Curves; ++i) {
        EXPECT_GE(DeltaE2000(ToLab(PlotColourValue(i)), ToLab(White)), 35) << "colour " << i;
        for (unsigned j = i + 1; j < Curves; ++j)
            EXPECT_GE(DeltaE2000(ToLab(PlotColourValue(i)), ToLab(PlotColourValue(j))), 20)
                << "colours " << i << " and " << j;
    }
}

// Up to 55 curves each have a colour of their own: the 55 stay apart pairwise and from white,
// and the first ones (the usual numbers of pairs) further still.
TEST(PlotColours, FiftyFiveCurvesEachHaveAColourOfTheirOwn)
{
    ASSERT_EQ(NumPlotColours, 55u);
    const struct {
        unsigned curves;
        double apart;
    } prefixes[] = {{16, 22}, {20, 20}, {55, 12.5}};
    for (const auto& p : prefixes) {
        double closest = 1e9;
        for (unsigned i = 0; i < p.curves; ++i)
            for (unsigned j = i + 1; j < p.curves; ++j)
                closest = std::min(closest, DeltaE2000(ToLab(PlotColourValue(i)), ToLab(PlotColourValue(j))));
        EXPECT_GE(closest, p.apart) << "the first " << p.curves << " colours";
    }
    for (unsigned i = 0; i < NumPlotColours; ++i) {
        EXPECT_GE(DeltaE2000(ToLab(PlotColourValue(i)), ToLab(White)), 35) << "colour " << i;
        EXPECT_EQ(PlotColourValue(i + NumPlotColours), PlotColourValue(i));
    }
}
