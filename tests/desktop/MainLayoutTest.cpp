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
