/*
 * Pixel arithmetic for the info layers: it scales a box's corner on resize, sizes the legend in
 * columns, finds the place covering the fewest curve pieces, raises a y range's top to make room,
 * and grows the readout box. LayoutLegend picks the rows per column and LegendInColumns sets the
 * positions. PlaceLegend scores candidate places with Covered, which clips each curve segment
 * against the box.
 */
#include "views/charts/InfoLayout.h"

#include <algorithm>

namespace charts {

bool KeepPlaceOnResize(InfoBox& box, int& winX, int& winY, int scrX, int scrY)
{
    if (scrX == 0) scrX = 1;
    if (scrY == 0) scrY = 1;
    if (scrX == winX && scrY == winY) return false;
    // A stored 1 means no paint yet, so the size is only recorded. The product is taken in long
    // long: x 300, going from 600 to 900 wide, gives 450, truncated toward zero.
    if (winX != 1) box.x = static_cast<int>(static_cast<long long>(box.x) * scrX / winX);
    if (winY != 1) box.y = static_cast<int>(static_cast<long long>(box.y) * scrY / winY);
    winX = scrX;
    winY = scrY;
    return true;
}

namespace {

// The legend's box for `rows` entries a column (at least 1).
LegendDrawing LegendInColumns(int x, int y, const std::vector<TextSize>& entries, std::size_t rows)
{
    LegendDrawing out;
    out.width = 0;
    int tallest = 5;
    // The first == 0 test runs the loop once even with no entries, so an empty legend still gets
    // width 20.
    for (std::size_t first = 0; first == 0 || first < entries.size(); first += rows) {
        const std::size_t last = std::min(entries.size(), first + rows);
        const int left = x + out.width;
        int width = 20, height = 5;
        for (std::size_t k = first; k < last; ++k) {
            const TextSize& e = entries[k];
            // A column ends up 25 pixels wider than its widest name: names 30 and 50 wide give 55,
            // then 75.
            if (width <= e.width + 20) width = e.width + 25;
            // Each entry at its own text height times its place in the column.
            const int top = y + 5 + e.height * static_cast<int>(k - first);
            const int yl = top + e.height / 2;
            out.samples.push_back({left + 5, yl, left + 15, yl});
            out.names.push_back({{}, left + 20, top});
            height += e.height;
        }
        out.width += width;
        tallest = std::max(tallest, height);
    }
    if (tallest == 5) {
        out.samples.clear();
        out.names.clear();
        return out;
    }
    out.drawn = true;
    out.height = tallest + 5;
    return out;
}

}  // namespace

LegendDrawing LayoutLegend(int x, int y, const std::vector<TextSize>& entries, int maxHeight, int maxWidth)
{
    const std::size_t count = entries.size();
    std::size_t rows = std::max<std::size_t>(count, 1);
    if (maxHeight > 0 && count > 1) {
        int line = 0, height = 10;
        for (const TextSize& e : entries) {
            line = std::max(line, e.height);
            height += e.height;
        }
        // With ten entries 15 high and maxHeight 100, the total of 160 is too high, so rows become
        // (100 - 10) / 15 = 6, giving two columns.
        if (height > maxHeight && line > 0)
            rows = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, maxHeight - 10) / line), 1, count);
    }
    // While the legend is too wide, each extra row can take a column away; at rows == count it is
    // one column again and that width is accepted.
    LegendDrawing legend = LegendInColumns(x, y, entries, rows);
    while (maxWidth > 0 && legend.width > maxWidth && rows < count) legend = LegendInColumns(x, y, entries, ++rows);
    return legend;
}

namespace {

// Whether the segment (x0, y0)-(x1, y1) meets the closed box (Liang-Barsky clipping).
bool SegmentMeetsBox(double x0, double y0, double x1, double y1, const InfoBox& b)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - b.x, b.x + b.width - x0, y0 - b.y, b.y + b.height - y0};
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

int Covered(const InfoBox& box, const std::vector<PixelCurve>& curves)
{
    int covered = 0;
    for (const PixelCurve& c : curves) {
        // Scattered points, and a lone point, count one each when inside; joined curves count each
        // segment that meets the box.
        if (!c.continuous || c.points.size() == 1) {
            for (const auto& [x, y] : c.points)
                covered += x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height;
            continue;
        }
        for (std::size_t i = 1; i < c.points.size(); ++i)
            covered += SegmentMeetsBox(c.points[i - 1].first, c.points[i - 1].second, c.points[i].first,
                                       c.points[i].second, box);
    }
    return covered;
}

}  // namespace

LegendPlace PlaceLegend(const PlotArea& area, int width, int height, const std::vector<PixelCurve>& curves, int inset)
{
    const int left = area.startPx + inset, right = area.endPx - inset - width;
    const int top = area.minYpx + inset, bottom = area.maxYpx - inset - height;
    // A legend that is larger than the area less its insets goes to the area's top left with no
    // inset, whatever it covers.
    if (right < left || bottom < top) {
        LegendPlace place;
        place.box = {area.startPx, area.minYpx, width, height};
        place.covered = Covered(place.box, curves);
        return place;
    }
    std::vector<std::pair<int, int>> corners = {{right, top}, {left, top}, {right, bottom}, {left, bottom}};
    // Then a grid of places over the whole area, about a quarter of the legend apart.
    const int stepX = std::max(4, width / 4), stepY = std::max(4, height / 4);
    // Steps are at least 4 pixels, so an 80 by 40 legend tries places 20 across and 10 down; the
    // grid repeats the corners, which were already tried first.
    for (int y = top; y <= bottom; y += stepY)
        for (int x = left; x <= right; x += stepX) corners.emplace_back(x, y);
    LegendPlace best;
    bool first = true;
    for (const auto& [x, y] : corners) {
        const InfoBox box{x, y, width, height};
        const int covered = Covered(box, curves);
        // Strictly less, so the earlier place wins a tie and the corners come first; a place
        // covering nothing ends the search.
        if (first || covered < best.covered) {
            best = {box, covered};
            first = false;
            if (covered == 0) break;
        }
    }
    return best;
}

double HeadroomTop(double yMin, double yMax, int areaHeight, int height, int inset, double maxShare)
{
    const int reserved = height + 2 * inset;
    // The !(yMax >= yMin) test also returns NaN and reversed ranges unchanged.
    if (reserved >= areaHeight || reserved > maxShare * areaHeight || !(yMax >= yMin)) return yMax;
    // A flat range counts as 1 wide. With yMin 0, yMax 10, areaHeight 300, height 88 and inset 6,
    // reserved is 100 and the top is 10 * 300 / 200 = 15, so 10 lands 100 pixels below the top.
    const double span = yMax > yMin ? yMax - yMin : 1.0;
    return yMin + span * areaHeight / (areaHeight - reserved);
}

void GrowToText(InfoBox& box, TextSize text)
{
    // The box stays more than 9 pixels bigger than the text: width 50 with text 41 gives 51, while
    // text 40 leaves it at 50.
    if (text.width + 9 >= box.width) box.width = text.width + 10;
    if (text.height + 9 >= box.height) box.height = text.height + 10;
}

}  // namespace charts
