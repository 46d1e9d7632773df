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

// How well the charts show their curves when they share width x height, lower is worse: first
// whether a plot area has the height three y labels at round steps need (a step may be 2.5
// times the one before, and labels stand about 17 pixels apart at least) and the width that
// puts the nine bands 10 pixels apart, then its smaller side, then its area.
constexpr int ThreeLabelsHeight = 130;
constexpr int NineBandsWidth = 90;

std::tuple<bool, int, long long> PlotRoom(int width, int height, const ChartMargins& margins)
{
    const int w = std::max(0, width / 2 - margins.left - margins.right);
    const int h = std::max(0, height / 2 - margins.top - margins.bottom);
    return {h >= ThreeLabelsHeight && w >= NineBandsWidth, std::min(w, h), static_cast<long long>(w) * h};
}

}  // namespace

ParameterPage LayoutParameterPage(int width, int height, const std::vector<charts::TextSize>& names,
                                  const ChartMargins& margins)
{
    ParameterPage page;
    width = std::max(0, width);
    height = std::max(0, height);
    const charts::LegendDrawing beside = charts::LayoutLegend(0, 0, names, height, width / 2);
    if (!beside.drawn) {
        TileCharts(page, 0, 0, width, height);
        return page;
    }
    // One line high at most: as many columns as the page's width holds, then more lines.
    const charts::LegendDrawing below = charts::LayoutLegend(0, 0, names, 1, width);
    // A legend that runs off the page loses to one that does not.
    using Room = std::tuple<bool, int, long long>;
    const Room besideRoom =
        beside.height > height ? Room{false, -1, -1} : PlotRoom(width - beside.width - LegendGap, height, margins);
    const Room belowRoom = PlotRoom(width, height - below.height - LegendGap, margins);
    if (besideRoom >= belowRoom) {
        const int charts = std::max(0, width - beside.width - LegendGap);
        TileCharts(page, 0, 0, charts, height);
        page.legend = {charts + LegendGap, 0, beside.width, beside.height};
        page.entries = beside;
    } else {
        const int charts = std::max(0, height - below.height - LegendGap);
        TileCharts(page, 0, 0, width, charts);
        page.legend = {0, charts + LegendGap, below.width, below.height};
        page.entries = below;
    }
    return page;
}
