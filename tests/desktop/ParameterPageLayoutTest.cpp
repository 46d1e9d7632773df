#include "desktop/ParameterPageLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The charts' margins of the main window with their frames (for texts 17 pixels high) and the
// "Acoustic Parameters" page on a laptop's and a small screen.
const ChartMargins kMargins{13, 15, 47, 75};
const int kLabelHeight = 17;
struct Screen {
    const char* name;
    int width, height;
} const kPages[] = {{"1366x768", 759, 642}, {"1024x600", 490, 474}};

bool Inside(const PageBox& inner, const PageBox& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Names "S01-R01" and so on as the toolkit measures them, a little wider for two digits more.
std::vector<charts::TextSize> Names(int count)
{
    return std::vector<charts::TextSize>(static_cast<size_t>(count), charts::TextSize{54, 17});
}

TEST(ParameterPageLayout, TheLegendCoversNoChartAndHoldsEveryName)
{
    for (const Screen& page : kPages)
        for (int pairs : {1, 9, 16, 55}) {
            SCOPED_TRACE(std::string(page.name) + ", " + std::to_string(pairs) + " pairs");
            const std::vector<charts::TextSize> names = Names(pairs);
            const ParameterPage p = LayoutParameterPage(page.width, page.height, names, kMargins, 16, kLabelHeight);
            const PageBox whole{0, 0, page.width, page.height};
            ASSERT_GT(p.legend.width, 0);
            ASSERT_GT(p.legend.height, 0);
            EXPECT_TRUE(Inside(p.legend, whole));
            for (const PageBox& chart : p.charts) {
                EXPECT_TRUE(Inside(chart, whole));
                EXPECT_FALSE(p.legend.Intersects(chart));
                const PageBox plot = PlotAreaOf(chart, kMargins);
                // Room for three y labels and the nine bands.
                EXPECT_GE(plot.height, ThreeLabelsHeight(kLabelHeight));
                EXPECT_GE(plot.width, NineBandsWidth);
            }
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j) EXPECT_FALSE(p.charts[i].Intersects(p.charts[j])) << i << j;
            // Every entry inside the legend's box (what it scrolls through, when it scrolls),
            // none over another.
            ASSERT_EQ(p.entries.names.size(), names.size());
            const PageBox box = p.scrolled ? PageBox{0, 0, p.entries.width, p.entries.height}
                                           : PageBox{0, 0, p.legend.width, p.legend.height};
            std::vector<PageBox> entries;
            for (size_t k = 0; k < names.size(); ++k) {
                const charts::ChartLine& s = p.entries.samples[k];
                const PageBox entry{s.x0, p.entries.names[k].y, p.entries.names[k].x + names[k].width - s.x0,
                                    names[k].height};
                EXPECT_TRUE(Inside(entry, box)) << k;
                for (const PageBox& other : entries) EXPECT_FALSE(entry.Intersects(other)) << k;
                entries.push_back(entry);
            }
        }
}

TEST(ParameterPageLayout, WithoutPairsTheChartsTakeThePage)
{
    const ParameterPage p = LayoutParameterPage(490, 474, {}, kMargins);
    EXPECT_EQ(p.legend, PageBox{});
    EXPECT_EQ(p.charts[0], (PageBox{0, 0, 245, 237}));
    EXPECT_EQ(p.charts[3], (PageBox{245, 237, 245, 237}));
}

// Beside the charts a legend costs each plot area width, below them height: the place that
// leaves the plots the room for their labels, else the larger smaller side, wins.
TEST(ParameterPageLayout, TheLegendGoesWhereThePlotsKeepMoreRoom)
{
    const struct {
        int width, height, pairs;
        bool beside;
    } cases[] = {
        {490, 474, 9, false},   // two lines below leave the plots 155 x 153, a column beside 113 x 177
        {490, 330, 9, true},    // low page: below, the plots would lose more than beside
        {1200, 474, 9, true},   // wide page: beside
        {490, 1200, 9, false},  // tall page: one line below
        {490, 474, 55, false},  // beside, three columns would leave the plots 38 pixels wide
        {759, 642, 55, true},
    };
    for (const auto& c : cases) {
        const ParameterPage p = LayoutParameterPage(c.width, c.height, Names(c.pairs), kMargins, 16, kLabelHeight);
        const bool beside = p.legend.x >= p.charts[1].x + p.charts[1].width;
        EXPECT_EQ(beside, c.beside) << c.width << " x " << c.height << ", " << c.pairs << " pairs";
        EXPECT_EQ(!beside, p.legend.y >= p.charts[2].y + p.charts[2].height);
    }
}

// Where no whole legend leaves the plots their labels (55 pairs on a small screen: the plots
// were 45 pixels high, one y label on centre time), the legend below the charts is cut to
// whole lines, at least one, and scrolls through the rest beside its scroll bar; where a whole
// legend fits, it does not scroll.
TEST(ParameterPageLayout, ALegendThatWouldCrowdThePlotsScrolls)
{
    const struct {
        int width, height, pairs;
        bool scrolled;
    } cases[] = {
        {490, 474, 55, true}, {490, 474, 120, true}, {490, 474, 16, false}, {759, 642, 55, false}, {490, 474, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.pairs) +
                     " pairs");
        const ParameterPage p = LayoutParameterPage(c.width, c.height, Names(c.pairs), kMargins, 15, kLabelHeight);
        EXPECT_EQ(p.scrolled, c.scrolled);
        for (const PageBox& chart : p.charts) {
            const PageBox plot = PlotAreaOf(chart, kMargins);
            EXPECT_GE(plot.height, ThreeLabelsHeight(kLabelHeight));
            EXPECT_GE(plot.width, NineBandsWidth);
        }
        EXPECT_TRUE(Inside(p.legend, PageBox{0, 0, c.width, c.height}));
        if (!p.scrolled) continue;
        EXPECT_GT(p.entries.height, p.legend.height);
        // Whole lines 17 pixels high from 2 pixels down, and 2 pixels below them.
        EXPECT_GE(p.legend.height, 4 + 17);
        EXPECT_EQ((p.legend.height - 4) % 17, 0) << "a line cut at the box's edge";
        EXPECT_EQ(p.entries.names.front().y, 2);
        EXPECT_LE(p.entries.width + 15, p.legend.width) << "names under the scroll bar";
        EXPECT_GE(p.legend.y, p.charts[2].y + p.charts[2].height);
    }
}

// A legend beside the charts that would run off the page (more names than its columns hold in
// half the page's width) is never chosen, however much room it leaves the plots.
TEST(ParameterPageLayout, ASideLegendTallerThanThePageLoses)
{
    const struct {
        int width, height, pairs;
    } cases[] = {{490, 200, 55}, {600, 150, 40}, {490, 260, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.pairs) +
                     " pairs");
        // The side legend is taller than the page here.
        const std::vector<charts::TextSize> names = Names(c.pairs);
        ASSERT_GT(charts::LayoutLegend(0, 0, names, c.height, c.width / 2).height, c.height);
        const ParameterPage p = LayoutParameterPage(c.width, c.height, names, kMargins, 15, kLabelHeight);
        EXPECT_TRUE(Inside(p.legend, PageBox{0, 0, c.width, c.height}));
        for (const PageBox& chart : p.charts) EXPECT_FALSE(p.legend.Intersects(chart));
    }
}

}  // namespace
