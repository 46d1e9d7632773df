/*
 * Turns functions and point series into pixel lines and marks for the curve layers, and places
 * each curve's name. Samples go through the view's exact pixel mappings, and non-finite ones are
 * skipped. Where a layer must keep inside the margins, NearRange and NearArea snap values within
 * kEdgeTolerance onto the plot area's edge and drop the rest. ClipSegment cuts polylines to the
 * area, and the DrawnBounds that TraceFXY collects feed NameOfFXY.
 */
#include "views/charts/CurveLayout.h"

#include <algorithm>
#include <cmath>

namespace charts {

namespace {

// A coordinate within the tolerance of lo..hi, moved into it.
bool NearRange(double lo, double hi, double& v)
{
    // The negated test also fails NaN. With lo 10 and hi 200, 200.4 becomes 200, while 200.6 fails
    // and stays unchanged.
    if (!(v >= lo - kEdgeTolerance && v <= hi + kEdgeTolerance)) return false;
    v = std::clamp(v, lo, hi);
    return true;
}

// A point within the tolerance of the area, moved onto its edge; others stay where they are.
bool NearArea(const PlotArea& a, double& px, double& py)
{
    // Works on copies, so a point that is near in x but not in y keeps both coordinates.
    double x = px, y = py;
    if (!NearRange(a.startPx, a.endPx, x) || !NearRange(a.minYpx, a.maxYpx, y)) return false;
    px = x;
    py = y;
    return true;
}

}  // namespace

bool ClipSegment(double& ax, double& ay, double& bx, double& by, const PlotArea& area)
{
    // The results are ignored: near ends snap onto the edge, and far ends are left for the cut
    // below.
    NearArea(area, ax, ay);
    NearArea(area, bx, by);
    // Liang-Barsky: the part of a + t (b - a), t in [0, 1], inside all four edges.
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - area.startPx, area.endPx - ax, ay - area.minYpx, area.maxYpx - ay};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this edge, so it is wholly outside when its start lies beyond
        // it; a zero-length segment meets only this case and stays a point.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // An entering edge raises t0 and a leaving edge lowers t1; once they would cross, nothing
        // is inside.
        if (p[i] < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    const double sx = ax, sy = ay;
    if (t1 < 1) {
        bx = sx + t1 * dx;
        by = sy + t1 * dy;
    }
    if (t0 > 0) {
        ax = sx + t0 * dx;
        ay = sy + t0 * dy;
    }
    // Rounding must not push an end across an edge.
    ax = std::clamp(ax, double(area.startPx), double(area.endPx));
    bx = std::clamp(bx, double(area.startPx), double(area.endPx));
    ay = std::clamp(ay, double(area.minYpx), double(area.maxYpx));
    by = std::clamp(by, double(area.minYpx), double(area.maxYpx));
    return true;
}

void DrawnBounds::Widen(int x, int y)
{
    maxX = std::max(maxX, x);
    minX = std::min(minX, x);
    maxY = std::max(maxY, y);
    minY = std::min(minY, y);
}

CurveDrawing TraceFX(const ChartView& view, const PlotArea& area, bool drawOutsideMargins, const Function& f)
{
    CurveDrawing out;
    for (int i = area.startPx; i < area.endPx; ++i) {
        double py = view.y2pExact(f(view.p2x(i)));
        if (!std::isfinite(py)) continue;
        // Within the tolerance the value snaps onto the top or bottom row; further out, this
        // column gets no mark.
        if (!drawOutsideMargins && !NearRange(area.minYpx, area.maxYpx, py)) continue;
        const int iy = ClampPixel(py);
        out.marks.push_back({i, iy, i, iy});
    }
    return out;
}

CurveDrawing TraceFY(const ChartView& view, const PlotArea& area, bool drawOutsideMargins, const Function& f)
{
    CurveDrawing out;
    for (int i = area.minYpx; i < area.maxYpx; ++i) {
        double px = view.x2pExact(f(view.p2y(i)));
        if (!std::isfinite(px)) continue;
        if (!drawOutsideMargins && !NearRange(area.startPx, area.endPx, px)) continue;
        const int ix = ClampPixel(px);
        out.marks.push_back({ix, i, ix, i});
    }
    return out;
}

CurveDrawing TraceProfile(const ChartView& view, const PlotArea& area, bool drawOutsideMargins, const Function& f)
{
    CurveDrawing out;
    for (int i = area.startPx; i < area.endPx; ++i) {
        const double p0 = view.y2pExact(f(view.p2x(i)));
        // The next column closes each line, so f also runs at endPx, one column past the area.
        const double p1 = view.y2pExact(f(view.p2x(i + 1)));
        if (!std::isfinite(p0) || !std::isfinite(p1)) continue;
        int c0 = ClampPixel(p0), c1 = ClampPixel(p1);
        if (!drawOutsideMargins) {
            // Clamped, not dropped: a far value still draws a line along the edge row.
            c0 = std::clamp(c0, area.minYpx, area.maxYpx);
            c1 = std::clamp(c1, area.minYpx, area.maxYpx);
        }
        out.lines.push_back({i, c0, i + 1, c1});
    }
    return out;
}

CurveDrawing TraceFXY(const ChartView& view, const PlotArea& area, bool drawOutsideMargins, bool continuous,
                      const std::vector<std::pair<double, double>>& points)
{
    CurveDrawing out;
    if (points.empty()) return out;
    out.hasBounds = true;
    const int x0 = view.x2p(points[0].first), y0 = view.y2p(points[0].second);
    out.bounds = {x0, x0, y0, y0};

    // Continuous series ignore drawOutsideMargins, because every segment is clipped to the area.
    if (continuous) {
        // q starts at the first point, so the first segment has zero length and draws that point
        // alone when it is inside.
        double qx = view.x2pExact(points[0].first), qy = view.y2pExact(points[0].second);
        for (const auto& [x, y] : points) {
            const double px = view.x2pExact(x), py = view.y2pExact(y);
            double ax = qx, ay = qy, bx = px, by = py;
            // q advances before the finiteness test, so a non-finite point drops both segments
            // touching it and breaks the line there.
            qx = px;
            qy = py;
            if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) continue;
            if (!ClipSegment(ax, ay, bx, by, area)) continue;
            const ChartLine line{ClampPixel(ax), ClampPixel(ay), ClampPixel(bx), ClampPixel(by)};
            out.lines.push_back(line);
            out.bounds.Widen(line.x1, line.y1);
        }
        return out;
    }
    for (const auto& [x, y] : points) {
        double px = view.x2pExact(x), py = view.y2pExact(y);
        if (!std::isfinite(px) || !std::isfinite(py)) continue;
        // Within the tolerance a mark moves onto the edge; further out it is dropped only when the
        // margins are respected.
        if (!drawOutsideMargins && !NearArea(area, px, py)) continue;
        const int ix = ClampPixel(px), iy = ClampPixel(py);
        {
            out.marks.push_back({ix, iy, ix, iy});
            out.bounds.Widen(ix, iy);
        }
    }
    return out;
}

int NameXOfFX(int flags, const ChartView& view, int tw)
{
    // Case 0 puts the name's right end 8 pixels in from the right margin, 1 centres it between the
    // margins, and 2 or 3 put it 8 pixels from the left. With scrX 800, margins 50 and 30 and tw
    // 100, case 0 gives 662 and case 1 gives 50 + 620 / 2 = 360.
    switch (flags & 3) {
    case 0:
        return view.scrX - tw - view.marginRight - 8;
    case 1:
        return view.marginLeft + (view.scrX - view.marginRight - view.marginLeft - tw) / 2;
    default:
        return view.marginLeft + 8;
    }
}

int NameYOfFY(int flags, const ChartView& view, int th)
{
    switch (flags & 3) {
    case 0:
        return view.marginTop + 8;
    case 1:
        return view.marginTop + (view.scrY - view.marginTop - view.marginBottom - th) / 2;
    default:
        return view.scrY - th - view.marginBottom - 8;
    }
}

std::pair<int, int> NameOfFXY(int flags, const DrawnBounds& b, int tw, int th)
{
    // Cases 0 and 3 align the right end 8 pixels inside maxX, and 1 and 2 the left end 8 pixels
    // past minX. Cases 0 and 1 sit 8 pixels beyond maxY, and 2 and 3 sit a name height plus 8
    // before minY.
    switch (flags & 3) {
    case 0:
        return {b.maxX - tw - 8, b.maxY + 8};
    case 1:
        return {b.minX + 8, b.maxY + 8};
    case 2:
        return {b.minX + 8, b.minY - th - 8};
    default:
        return {b.maxX - tw - 8, b.minY - th - 8};
    }
}

}  // namespace charts
