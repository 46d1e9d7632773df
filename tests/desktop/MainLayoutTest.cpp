// The share of the window's width that the editing notebook gets.

#include <gtest/gtest.h>

#include "desktop/MainLayout.h"

TEST(MainLayout, TheViewsKeepAtLeastHalfTheWidth)
{
    struct Case {
        int available, needs, left;
    };
    const Case cases[] = {
        {1325, 560, 560},  // 1366 x 768: the Simulation page whole
        {983, 560, 491},   // 1024 x 600: half, the page scrolls
        {1325, 300, 530},  // a page that needs little: 40 %
        {759, 560, 379},   // 800 x 500
        {400, 560, 200},   // smaller than two notebooks of 250: half each
        {0, 560, 0},
    };
    for (const Case& c : cases) {
        const int left = LeftNotebookWidth(c.available, c.needs);
        EXPECT_EQ(left, c.left) << c.available;
        EXPECT_GE(c.available - left, c.available / 2) << c.available;
    }
}

// A dialog's scrolled content on a screen area: whole where it fits; cut to the area where it
// does not, with room for the scroll bar the cut brings across it while the area has it.
TEST(MainLayout, AScrolledWindowFitsTheScreen)
{
    struct Case {
        PixelSize content, area, shown;
    };
    const Case cases[] = {
        {{900, 550}, {1366, 720}, {900, 550}},    // fits
        {{1010, 620}, {1016, 566}, {1016, 566}},  // taller, and the bar widens it past the area
        {{900, 620}, {1016, 566}, {912, 566}},    // taller: a vertical bar of 12
        {{1100, 500}, {1016, 566}, {1016, 512}},  // wider: a horizontal bar of 12
        {{1100, 560}, {1016, 566}, {1016, 566}},  // wider, and the bar makes it taller too
        {{300, 200}, {300, 200}, {300, 200}},     // exactly the area
    };
    for (const Case& c : cases) {
        const PixelSize shown = FitScrolled(c.content, c.area, 12);
        EXPECT_EQ(shown, c.shown) << c.content.width << " x " << c.content.height;
        EXPECT_LE(shown.width, c.area.width);
        EXPECT_LE(shown.height, c.area.height);
    }
}

// What a narrowable part gives up so that a scrolled content fits the screen's width: the
// excess, with the vertical bar where the height is cut, never more than the part can give.
TEST(MainLayout, WidthToGiveUpFitsTheContentAcross)
{
    struct Case {
        PixelSize content, area;
        int expected;
    };
    const Case cases[] = {
        {{1000, 500}, {1016, 573}, 0},    // fits
        {{1010, 601}, {1016, 573}, 9},    // fits but for the vertical bar of 15
        {{1038, 601}, {1016, 573}, 37},   // the designer at 1024 x 600
        {{1038, 500}, {1016, 573}, 22},   // no vertical bar
        {{1600, 601}, {1016, 573}, 198},  // at most down to the narrowest
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidthToGiveUp(c.content, c.area, 15, 438, 240), c.expected)
            << c.content.width << "x" << c.content.height;
}
