#include "desktop/ParameterPageLayout.h"

#include <algorithm>
#include <tuple>

bool PageBox::Intersects(const PageBox& other) const
{
    return width > 0 && height > 0 && other.width > 0 && other.height > 0 && x < other.x + other.width &&
           other.x < x + width && y < other.y + other.height && other.y < y + height;
}

PageBox PlotAreaOf(const PageBox& chart, const ChartMargins& margins)
{
    return {chart.x + margins.left, chart.y + margins.top, std::max(0, chart.width - margins.left - margins.right),
            std::max(0, chart.height - margins.top - margins.bottom)};
}

int ThreeLabelsHeight(int labelHeight)
{
    return (15 * (std::max(0, labelHeight) + 1) + 1) / 2;
}

namespace {

// The four charts in equal cells of the area (x, y, width, height).
void TileCharts(ParameterPage& page, int x, int y, int width, int height)
{
    const int w = width / 2, h = height / 2;
    page.charts[0] = {x, y, w, h};
    page.charts[1] = {x + w, y, w, h};
    page.charts[2] = {x, y + h, w, h};
    page.charts[3] = {x + w, y + h, w, h};
}

// How well the charts show their curves when they share width x height, higher is better:
// whether every plot area can be read, then whether every name is in view, then the plot
// area's smaller side, then its area.
using Room = std::tuple<bool, bool, int, long long>;

Room PlotRoom(int width, int height, const ChartMargins& margins, int labelHeight, bool whole)
{
    const int w = std::max(0, width / 2 - margins.left - margins.right);
    const int h = std::max(0, height / 2 - margins.top - margins.bottom);
    return {h >= ThreeLabelsHeight(labelHeight) && w >= NineBandsWidth, whole, std::min(w, h),
            static_cast<long long>(w) * h};
}

struct Candidate {
    bool beside = false;
    bool scrolled = false;
    int width = 0, height = 0;  // the legend's box
    charts::LegendDrawing entries;
    Room room{false, false, -1, -1};
};

}  // namespace

ParameterPage LayoutParameterPage(int width, int height, const std::vector<charts::TextSize>& names,
                                  const ChartMargins& margins, int scrollBar, int labelHeight)
{
    ParameterPage page;
    width = std::max(0, width);
    height = std::max(0, height);
    scrollBar = std::max(0, scrollBar);
    std::vector<Candidate> candidates;
    // Beside the charts: as many columns as keep it within the page's height and half its width.
    {
        Candidate c;
        c.beside = true;
        c.entries = charts::LayoutLegend(0, 0, names, height, width / 2);
        if (!c.entries.drawn) {
            TileCharts(page, 0, 0, width, height);
            return page;
        }
        c.width = c.entries.width;
        c.height = c.entries.height;
        // A legend that runs off the page loses to one that does not.
        if (c.height <= height) c.room = PlotRoom(width - c.width - LegendGap, height, margins, labelHeight, true);
        candidates.push_back(c);
    }
    // Below them: one line high at most, as many columns as the page's width holds, then more lines.
    {
        Candidate c;
        c.entries = charts::LayoutLegend(0, 0, names, 1, width);
        c.width = c.entries.width;
        c.height = c.entries.height;
        if (c.height <= height) c.room = PlotRoom(width, height - c.height - LegendGap, margins, labelHeight, true);
        candidates.push_back(c);
    }
    // Below them, cut to what leaves the plots their height, and scrolled by whole lines: the
    // lines start 2 pixels down (not 5), so that a line scrolled to the top shows whole, and
    // the box holds whole lines, at least one.
    {
        const int line = names.empty() ? 0 : std::max_element(names.begin(), names.end(), [](auto& a, auto& b) {
                                                 return a.height < b.height;
                                             })->height;
        Candidate c;
        c.scrolled = true;
        c.entries = charts::LayoutLegend(0, -3, names, 1, std::max(1, width - scrollBar));
        c.entries.height -= 6;
        c.width = std::min(width, c.entries.width + scrollBar);
        const int room = height - 2 * (ThreeLabelsHeight(labelHeight) + margins.top + margins.bottom) - LegendGap - 4;
        c.height = 4 + std::max(line, line > 0 ? room / line * line : 0);
        if (c.height < c.entries.height && c.height <= height)
            c.room = PlotRoom(width, height - c.height - LegendGap, margins, labelHeight, false);
        candidates.push_back(c);
    }
    const Candidate& best = *std::max_element(candidates.begin(), candidates.end(),
                                              [](const Candidate& a, const Candidate& b) { return a.room < b.room; });
    if (best.beside) {
        const int charts = std::max(0, width - best.width - LegendGap);
        TileCharts(page, 0, 0, charts, height);
        page.legend = {charts + LegendGap, 0, best.width, best.height};
    } else {
        const int charts = std::max(0, height - best.height - LegendGap);
        TileCharts(page, 0, 0, width, charts);
        page.legend = {0, charts + LegendGap, best.width, best.height};
    }
    page.entries = best.entries;
    page.scrolled = best.scrolled;
    return page;
}
