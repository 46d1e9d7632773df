#include "desktop/ParameterPageLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The charts' margins of the main window and the "Acoustic Parameters" page on a laptop's
// and a small screen.
const ChartMargins kMargins{40, 40, 56, 46};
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
            const ParameterPage p = LayoutParameterPage(page.width, page.height, names, kMargins);
            const PageBox whole{0, 0, page.width, page.height};
            ASSERT_GT(p.legend.width, 0);
            ASSERT_GT(p.legend.height, 0);
            EXPECT_TRUE(Inside(p.legend, whole));
            for (const PageBox& chart : p.charts) {
                EXPECT_TRUE(Inside(chart, whole));
                EXPECT_FALSE(p.legend.Intersects(chart));
                const PageBox plot = PlotAreaOf(chart, kMargins);
                // Room for three y labels and the nine bands where the screen has it.
                EXPECT_GE(std::min(plot.width, plot.height), pairs <= 16 ? 110 : 40);
            }
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j) EXPECT_FALSE(p.charts[i].Intersects(p.charts[j])) << i << j;
            // Every entry inside the legend's box, none over another.
            ASSERT_EQ(p.entries.names.size(), names.size());
            const PageBox box{0, 0, p.legend.width, p.legend.height};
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
        {490, 474, 9, true},    // below, the plots would lose the height of three y labels
        {1200, 474, 9, true},   // wide page: beside
        {490, 1200, 9, false},  // tall page: one line below
        {490, 474, 55, false},  // beside, three columns would leave the plots 38 pixels wide
        {759, 642, 55, true},
    };
    for (const auto& c : cases) {
        const ParameterPage p = LayoutParameterPage(c.width, c.height, Names(c.pairs), kMargins);
        const bool beside = p.legend.x >= p.charts[1].x + p.charts[1].width;
        EXPECT_EQ(beside, c.beside) << c.width << " x " << c.height << ", " << c.pairs << " pairs";
        EXPECT_EQ(!beside, p.legend.y >= p.charts[2].y + p.charts[2].height);
    }
}

}  // namespace
