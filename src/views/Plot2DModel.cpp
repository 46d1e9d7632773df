/*
 * Holds owned copies of the curves, their extents and the crop window, and derives the pixel
 * mapping, grid, ticks and labels from them. AddGraph (for a non-null curve), DelGraph,
 * CreateGraphs and SetGraphData (when SetData returns true) call Refit. Refit recomputes the
 * extents and resets the window through SetCrop, which clamps it near the data and repairs
 * non-finite or zero-width bounds. Zoom, Pan and the mouse drags instead pass a new window to
 * Step. Resize and SetPixelScale feed SetViewPort, which sizes the plot area that Mapping uses.
 * Changes of what is shown set dirty until FrameDrawn.
 */
#include "views/Plot2DModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "views/RoundTicks.h"

namespace {

// Rounded to single precision; a finite value beyond its range saturates, so that a finite
// extent never becomes infinite.
double Single(double v)
{
    // NaN fails both tests and is cast unchanged. For example, 1e39 gives FLT_MAX instead of a
    // bound that float cannot hold.
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

// Half the width of the window put around a single value.
double HalfWidthAround(double v)
{
    // For example, v = 4 gives 2 and the window 2 .. 6, while v = 0 gives 1 and the window -1 ..
    // 1.
    return v != 0.0 ? 0.5 * std::fabs(v) : 1.0;
}

// The window that is drawn and converted for the bounds lo .. hi.
void DrawnWindow(double lo, double hi, double& start, double& span)
{
    // A reversed window keeps its negative span, so Mapping mirrors that axis. lo = hi = 3 gives
    // start 1.5 and span 3.
    if (lo != hi) {
        start = lo;
        span = hi - lo;
    } else {
        const double h = HalfWidthAround(lo);
        start = lo - h;
        span = 2.0 * h;
    }
}

bool UsableWindow(double lo, double hi)
{
    // The last test catches finite bounds whose difference overflows, such as -1e308 .. 1e308.
    return std::isfinite(lo) && std::isfinite(hi) && lo != hi && std::isfinite(hi - lo);
}

int ClampToPixel(double v)
{
    // Far outside the canvas (or not a number): any pixel beyond its edge will do.
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}

std::string Format(const char* format, double v)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, v);
    // snprintf returns the full length even when it cut the text. A result of 64 or more means the
    // text is formatted again with room for n characters and the terminator, which resize then
    // drops.
    if (n < static_cast<int>(sizeof text)) return text;
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), format, v);
    longer.resize(static_cast<size_t>(n));
    return longer;
}

}  // namespace

Plot2DModel::Plot2DModel(int w, int h) : width(w), height(h) {}

void Plot2DModel::AddGraph(const float* x, const float* y, unsigned int L)
{
    graph.push_back(std::make_unique<TGraph>(x, y, L));
    // Each added curve refits: the extents take in the new curve and the crop window returns to
    // all the data, so any zoom or pan is lost.
    Refit();
}

void Plot2DModel::AddGraph(const float* gph, unsigned int L)
{
    graph.push_back(std::make_unique<TGraph>(gph, L));
    Refit();
}

void Plot2DModel::AddGraph(const TGraph* gph)
{
    if (gph == nullptr) return;
    graph.push_back(std::make_unique<TGraph>(gph));
    Refit();
}

void Plot2DModel::DelGraph(int Gindex)
{
    // A negative index becomes a large unsigned value and fails the test. The refit runs even when
    // nothing was removed.
    if (static_cast<unsigned int>(Gindex) < getNumGraphs()) graph.erase(graph.begin() + Gindex);
    Refit();
}

void Plot2DModel::DeleteGraphs()
{
    graph.clear();
    // There is no refit here, unlike DelGraph, so the extents and crop window keep the values of
    // the removed curves.
    dirty = true;
}

void Plot2DModel::ResetView()
{
    // A fresh model supplies the ranges x 0 .. 0 and y 1 .. 1, which Mapping draws as -1 .. 1 and
    // 0.5 .. 1.5. Curves, sizes and margins stay.
    const Plot2DModel fresh(width, height);
    MinData = fresh.MinData;
    MaxData = fresh.MaxData;
    Crop_min = fresh.Crop_min;
    Crop_max = fresh.Crop_max;
    LastCrop_min = fresh.LastCrop_min;
    LastCrop_max = fresh.LastCrop_max;
    dirty = true;
}

void Plot2DModel::CreateGraphs(const TGraph* const* newgraph, unsigned int NewNumGraphs)
{
    // Null entries are skipped, so fewer curves than NewNumGraphs may remain. With a zero count or
    // a null array the old curves stay, yet the window is still refitted.
    if (NewNumGraphs > 0 && newgraph != nullptr) {
        std::vector<std::unique_ptr<TGraph>> copies;
        for (unsigned int i = 0; i < NewNumGraphs; i++) {
            if (newgraph[i] != nullptr) copies.push_back(std::make_unique<TGraph>(newgraph[i]));
        }
        graph.swap(copies);
    }
    Refit();
}

void Plot2DModel::SetGraphData(int graphID, const TPoint3D* newdata, int newLength)
{
    if (static_cast<unsigned int>(graphID) >= getNumGraphs()) return;
    if (graph[graphID]->SetData(newdata, newLength)) Refit();
}

void Plot2DModel::SetGraphColor(int gphIndex, TPoint3D color)
{
    if (static_cast<unsigned int>(gphIndex) >= getNumGraphs()) return;
    graph[gphIndex]->SetColor(static_cast<float>(color.x), static_cast<float>(color.y), static_cast<float>(color.z));
    dirty = true;
}

TPoint3D Plot2DModel::GetGraphColor(int gphIndex) const
{
    if (static_cast<unsigned int>(gphIndex) >= getNumGraphs()) return TPoint3D();
    return graph[gphIndex]->GetColor();
}

int Plot2DModel::SetGraphViewStatus(int gphIndex, bool state)
{
    if (static_cast<unsigned int>(gphIndex) >= getNumGraphs()) return -1;
    graph[gphIndex]->SetViewState(state);
    dirty = true;
    return state ? 1 : 0;
}

TPoint3D Plot2DModel::GetXRange() const
{
    return TPoint3D(Single(Crop_min.x), Single(Crop_max.x), 0.0);
}

TPoint3D Plot2DModel::GetYRange() const
{
    return TPoint3D(Single(Crop_min.y), Single(Crop_max.y), 0.0);
}

TPoint3D Plot2DModel::SetXRange(float Xmin, float Xmax)
{
    // The current y bounds pass through SetCrop as well, so AxisOffSet and the data clamp apply to
    // them again.
    SetCrop(TPoint3D(Xmin, Crop_min.y, Crop_min.z), TPoint3D(Xmax, Crop_max.y, Crop_max.z));
    return GetXRange();
}

TPoint3D Plot2DModel::SetYRange(float Ymin, float Ymax)
{
    SetCrop(TPoint3D(Crop_min.x, Ymin, Crop_min.z), TPoint3D(Crop_max.x, Ymax, Crop_max.z));
    return GetYRange();
}

void Plot2DModel::Refit()
{
    UpdateExtents();
    SetCrop(MinData, MaxData);
}

void Plot2DModel::UpdateExtents()
{
    // Curves without a finite point have no extents and do not count.
    bool first = true;
    for (const auto& g : graph) {
        if (!g->HasExtents()) continue;
        // The first curve with extents seeds the bounds as returned, and later ones are rounded to
        // single precision. With no such curve, MinData and MaxData keep their old values.
        if (first) {
            MinData.x = g->GetXmin();
            MinData.y = g->GetYmin();
            MaxData.x = g->GetXmax();
            MaxData.y = g->GetYmax();
            first = false;
            continue;
        }
        MinData.x = std::min(MinData.x, Single(g->GetXmin()));
        MinData.y = std::min(MinData.y, Single(g->GetYmin()));
        MaxData.x = std::max(MaxData.x, Single(g->GetXmax()));
        MaxData.y = std::max(MaxData.y, Single(g->GetYmax()));
    }
    dirty = true;
}

void Plot2DModel::SetCrop(TPoint3D CMin, TPoint3D CMax)
{
    const TPoint3D oldMin = Crop_min, oldMax = Crop_max;
    Crop_min = CMin - AxisOffSet;
    Crop_max = CMax - AxisOffSet;
    // A bound may lie at most twice the data span outside the data, and Single keeps that limit
    // finite. Data x 0 .. 10 gives limitX 20, so a request -50 .. 15 becomes -20 .. 15. Data x all
    // 5 turns 0 .. 10 into 5 .. 5, which settle widens to 2.5 .. 7.5.
    const double limitX = Single(2.0 * (MaxData.x - MinData.x));
    const double limitY = Single(2.0 * (MaxData.y - MinData.y));
    Crop_min.x = std::max(Crop_min.x, MinData.x - limitX);
    Crop_max.x = std::min(Crop_max.x, MaxData.x + limitX);
    Crop_min.y = std::max(Crop_min.y, MinData.y - limitY);
    Crop_max.y = std::min(Crop_max.y, MaxData.y + limitY);

    // A bound that is not a finite number keeps its value; a window of zero width (one x value
    // in the data, or a range of one number) becomes a window around that value.
    auto settle = [](double& lo, double& hi, double oldLo, double oldHi) {
        // A NaN request survives std::max and std::min above and is restored here. Finiteness is
        // checked before width.
        if (!std::isfinite(lo)) lo = oldLo;
        if (!std::isfinite(hi)) hi = oldHi;
        if (lo == hi) {
            const double h = HalfWidthAround(lo);
            lo -= h;
            hi += h;
        }
    };
    settle(Crop_min.x, Crop_max.x, oldMin.x, oldMax.x);
    settle(Crop_min.y, Crop_max.y, oldMin.y, oldMax.y);
    dirty = true;
}

void Plot2DModel::Zoom(TPoint3D fixedPoint, float zoomFactor_x, float zoomFactor_y)
{
    // For window 0 .. 10, fixed point 4 and factor 2, size is 5 and offset 2, giving 2 .. 7, with
    // 4 still at 40 % of the window. A factor of 0 gives an infinite size, which Step rejects.
    const double a = static_cast<float>(1.0f / zoomFactor_x);
    const double b = static_cast<float>(1.0f / zoomFactor_y);
    const TPoint3D size((Crop_max.x - Crop_min.x) * a, (Crop_max.y - Crop_min.y) * b);
    const TPoint3D offset((fixedPoint.x - Crop_min.x) * a, (fixedPoint.y - Crop_min.y) * b);
    const TPoint3D newMin = fixedPoint - offset;
    Step(newMin, newMin + size);
}

void Plot2DModel::Pan(TPoint3D fixedPoint, float dx, float dy)
{
    const TPoint3D size = Crop_max - Crop_min;
    // fixedPoint cancels out: the window moves to Crop_min - (dx, dy) at its old size, so 0 .. 10
    // with dx 2 becomes -2 .. 8.
    const TPoint3D newMin = fixedPoint - (fixedPoint - Crop_min + TPoint3D(dx, dy));
    Step(newMin, newMin + size);
}

void Plot2DModel::Step(TPoint3D newMin, TPoint3D newMax)
{
    // The previous window is saved even when no axis changes. Unlike SetCrop, no AxisOffSet or
    // data clamp applies here.
    LastCrop_min = Crop_min;
    LastCrop_max = Crop_max;
    // A step that would leave no width (or no finite window) on an axis leaves that axis.
    if (UsableWindow(newMin.x, newMax.x)) {
        Crop_min.x = newMin.x;
        Crop_max.x = newMax.x;
    }
    if (UsableWindow(newMin.y, newMax.y)) {
        Crop_min.y = newMin.y;
        Crop_max.y = newMax.y;
    }
    dirty = true;
}

PlotMapping Plot2DModel::Mapping() const
{
    PlotMapping m;
    DrawnWindow(Crop_min.x, Crop_max.x, m.xmin, m.xspan);
    DrawnWindow(Crop_min.y, Crop_max.y, m.ymin, m.yspan);
    m.width = width;
    m.height = height;
    return m;
}

TPoint3D Plot2DModel::view2world(PlotPixel S) const
{
    const PlotMapping m = Mapping();
    // Rows flip from downward to upward and the margins come off. With MainViewPortSize.y 400 and
    // margin_bottom 25, pixel row 375 gives sy 0, the window's bottom.
    const double sx = S.x - margin_left;
    const double sy = MainViewPortSize.y - S.y - margin_bottom;
    // A plot area without pixels maps every pixel to the window's corner.
    const double x = width > 0 ? sx / width * m.xspan + m.xmin : m.xmin;
    const double y = height > 0 ? sy / height * m.yspan + m.ymin : m.ymin;
    return TPoint3D(x, y, 0.0);
}

PlotPixel Plot2DModel::world2view(TPoint3D P) const
{
    const PlotMapping m = Mapping();
    PlotPixel S{ClampToPixel(m.X(P.x)), ClampToPixel(m.Y(P.y))};
    S.x += margin_left;
    S.y += margin_bottom;
    S.y = MainViewPortSize.y - S.y;
    return S;
}

void Plot2DModel::Resize(int canvasWidth, int canvasHeight)
{
    canvasSize = PlotPixel{canvasWidth, canvasHeight};
    MainViewPortSize = PlotPixel{canvasWidth - 5, canvasHeight - 5};
    sizeKnown = true;
    dirty = true;
    // The pointer is converted with the new plot area before the next frame is drawn.
    SetViewPort();
}

void Plot2DModel::SetPixelScale(double scale)
{
    // NaN fails the first test, and an unchanged scale returns before dirty is set. Margins round
    // half away from zero: scale 1.5 gives 38, 53, 23, 23.
    if (!(scale > 0) || !std::isfinite(scale) || scale == pixelScale) return;
    // The margins at scale 1: bottom, left, right, top.
    constexpr int base[4] = {25, 35, 15, 15};
    auto scaled = [scale](int m) { return static_cast<int>(std::lround(m * scale)); };
    margin_bottom = scaled(base[0]);
    margin_left = scaled(base[1]);
    margin_right = scaled(base[2]);
    margin_top = scaled(base[3]);
    pixelScale = scale;
    dirty = true;
    SetViewPort();
}

bool Plot2DModel::SetViewPort()
{
    // Width and height are stored even when not positive. Before the first Resize,
    // MainViewPortSize is 0 × 0, so a SetPixelScale call leaves both negative.
    width = MainViewPortSize.x - margin_left - margin_right;
    height = MainViewPortSize.y - margin_bottom - margin_top;
    return sizeKnown && width > 0 && height > 0;
}

void Plot2DModel::WheelZoom(PlotPixel pointer, int rotation)
{
    // The data point under the pointer keeps its place. A rotation of 0 or less zooms out by 1.5.
    const TPoint3D center = view2world(pointer);
    const float zoomFactor = 1.5f;
    if (rotation > 0)
        Zoom(center, zoomFactor, zoomFactor);
    else
        Zoom(center, 1.0f / zoomFactor, 1.0f / zoomFactor);
}

void Plot2DModel::StartZoom(PlotPixel pointer)
{
    IsZooming = true;
    BeginDrag(pointer);
}

void Plot2DModel::BeginDrag(PlotPixel pointer)
{
    // The anchor is fixed in data coordinates at the press, and each later move measures from it.
    LastMousePos = pointer;
    MouseFirstPoint = view2world(pointer);
    MouseActualLocation = MouseFirstPoint;
    LastCrop_min = Crop_min;
    LastCrop_max = Crop_max;
    dirty = true;
}

void Plot2DModel::StopZoom()
{
    IsZooming = false;
    dirty = true;
}

void Plot2DModel::StartPan(PlotPixel pointer)
{
    IsPanning = true;
    BeginDrag(pointer);
}

void Plot2DModel::StopPan()
{
    IsPanning = false;
}

void Plot2DModel::MouseMoved(PlotPixel pointer, bool leftDown, bool middleDown, bool rightDown)
{
    // This acts only while the left button is up. The right button pans during a pan and the
    // middle button zooms during a zoom, and LastMousePos is updated in every case.
    if (!leftDown && ((rightDown && IsPanning) || (middleDown && IsZooming))) {
        MouseActualLocation = view2world(pointer);
        // The offset from the anchor is read in the current window, so panning by it brings the
        // anchor back under the pointer.
        const float dx = static_cast<float>(MouseActualLocation.x - MouseFirstPoint.x);
        const float dy = static_cast<float>(MouseActualLocation.y - MouseFirstPoint.y);
        if (rightDown && IsPanning) {
            Pan(MouseFirstPoint, dx, dy);
        } else {
            // Half a window away from the anchor doubles the span; right and up zoom in.
            const PlotMapping m = Mapping();
            float fx = static_cast<float>(2.0 * std::fabs(dx) / std::fabs(m.xspan) + 1.0);
            float fy = static_cast<float>(2.0 * std::fabs(dy) / std::fabs(m.yspan) + 1.0);
            // The amount comes from the distance to the anchor, and the direction from the move
            // since the previous event. Each event zooms the current window again, so the steps
            // compound.
            if (pointer.x < LastMousePos.x) fx = 1.0f / fx;
            if (pointer.y > LastMousePos.y) fy = 1.0f / fy;
            Zoom(MouseFirstPoint, fx, fy);
        }
    }
    LastMousePos = pointer;
}

void Plot2DModel::MouseDown(PlotPixel pointer)
{
    crossHair = true;
    crossHairPoint = view2world(pointer);
    dirty = true;
}

void Plot2DModel::ViewExtent()
{
    SetCrop(TPoint3D(Single(MinData.x), Single(MinData.y), 0.0), TPoint3D(Single(MaxData.x), Single(MaxData.y), 0.0));
}

void Plot2DModel::FrameDrawn()
{
    dirty = false;
    crossHair = false;
}

int Plot2DModel::EstimatedLabelWidth(const std::string& text, double pixelScale)
{
    // Times Roman 10: digits 5 pixels, the point, minus and blank about 3.
    double w = 0;
    // For example, "-0.25" adds 3, 5, 3, 5, 5 = 21, which becomes 42 at scale 2.
    for (char c : text) w += (c >= '0' && c <= '9') ? 5 : 3;
    return static_cast<int>(std::ceil(w * pixelScale));
}

int Plot2DModel::LabelWidth(const std::string& text) const
{
    return labelWidth ? labelWidth(text) : EstimatedLabelWidth(text, pixelScale);
}

int Plot2DModel::LabelHeight() const
{
    // Digit height of the labels' font (Times Roman 10, or 24 on a display scaled by 1.5 or more).
    return pixelScale >= 1.5 ? 17 : 7;
}

namespace {

// The round tick step of an axis: about `divisions` of the window, dividing the label step.
double TickStepOf(double span, int divisions, double labelStep)
{
    if (!(labelStep > 0)) return 0;
    // Round steps are tried upward from span / divisions, and the first that divides labelStep
    // within 1e-6 wins. labelStep 2 with a first step of 0.5 gives k = 4 and keeps 0.5.
    for (double s = RoundStepAtLeast(span / std::max(divisions, 1)); s > 0 && s < labelStep; s = NextRoundStep(s)) {
        const double k = labelStep / s;
        if (std::fabs(k - std::round(k)) < 1e-6) return s;
    }
    return labelStep;
}

// Multiples of step strictly inside lo .. hi, with the window's edges: the grid lines.
std::vector<double> GridLines(double lo, double hi, double step)
{
    std::vector<double> lines;
    // A non-positive step gives no lines, not even the edges. Multiples within 1e-9 of a step of
    // an edge are dropped so that the edge is not doubled.
    if (!(step > 0)) return lines;
    lines.push_back(lo);
    for (double v : MultiplesWithin(std::min(lo, hi), std::max(lo, hi), step))
        if (std::fabs(v - lo) > 1e-9 * step && std::fabs(v - hi) > 1e-9 * step) lines.push_back(v);
    lines.push_back(hi);
    return lines;
}

}  // namespace

Plot2DModel::AxisSteps Plot2DModel::StepsX() const
{
    AxisSteps a;
    const PlotMapping m = Mapping();
    if (m.width <= 0) return a;
    a.lo = m.xmin;
    a.hi = m.xmin + m.xspan;
    // A reversed window is labelled like its mirror, and scale is in pixels per data unit.
    if (a.lo > a.hi) std::swap(a.lo, a.hi);
    const double scale = m.width / (a.hi - a.lo);
    const double shown = LabelScaleX();
    double formatStep = -1;
    std::string formatOfStep;
    // The format is rebuilt only for a new step. Values are scaled by shown, so a window 0 .. 0.5
    // is labelled 0 .. 500.
    auto format = [&](double step) {
        if (step != formatStep) {
            formatStep = step;
            formatOfStep = FormatForStep("%1.2f", a.lo * shown, a.hi * shown, step * shown);
        }
        return formatOfStep;
    };
    // A label is drawn only when it starts inside the bottom margin's viewport.
    a.labelStep = LabelStepFor(a.lo, a.hi, scale, 24, 6, [&](double v, double step) {
        const double w = LabelWidth(Format(format(step).c_str(), v * shown));
        return m.X(v) - w / 2 >= 0 ? w : -1.0;
    });
    a.format = format(a.labelStep);
    a.tickStep = TickStepOf(a.hi - a.lo, NumTicksX, a.labelStep);
    return a;
}

Plot2DModel::AxisSteps Plot2DModel::StepsY() const
{
    AxisSteps a;
    const PlotMapping m = Mapping();
    if (m.height <= 0) return a;
    a.lo = m.ymin;
    a.hi = m.ymin + m.yspan;
    if (a.lo > a.hi) std::swap(a.lo, a.hi);
    const double scale = m.height / (a.hi - a.lo);
    const double h = LabelHeight();
    // A label is drawn only when its baseline lies inside the left margin's viewport.
    a.labelStep = LabelStepFor(a.lo, a.hi, scale, std::max(4.0, 30 - h), 4, [&](double v, double) {
        const double y = m.Y(v) - h / 2;
        return y >= 0 && y + h <= m.height ? h : -1.0;
    });
    a.format = FormatForStep("%1.2f", a.lo, a.hi, a.labelStep);
    a.tickStep = TickStepOf(a.hi - a.lo, NumTicksY, a.labelStep);
    return a;
}

std::vector<double> Plot2DModel::GridX() const
{
    const AxisSteps a = StepsX();
    // The grid spans the crop window itself, edges included, while TicksX uses the sorted drawn
    // window.
    return GridLines(Crop_min.x, Crop_max.x, a.tickStep);
}

std::vector<double> Plot2DModel::GridY() const
{
    const AxisSteps a = StepsY();
    return GridLines(Crop_min.y, Crop_max.y, a.tickStep);
}

std::vector<double> Plot2DModel::TicksX() const
{
    const AxisSteps a = StepsX();
    return MultiplesWithin(a.lo, a.hi, a.tickStep);
}

std::vector<double> Plot2DModel::TicksY() const
{
    const AxisSteps a = StepsY();
    return MultiplesWithin(a.lo, a.hi, a.tickStep);
}

void Plot2DModel::SetAxisTitles(const PlotAxisTitle& x, const PlotAxisTitle& y)
{
    titleX = x;
    titleY = y;
    dirty = true;
}

namespace {
std::string Titled(const PlotAxisTitle& t, bool thousandths)
{
    // A title without a quantity is empty even with a unit. An empty thousandth unit falls back to
    // the plain one.
    if (t.quantity.empty()) return {};
    const std::string& unit = thousandths && !t.thousandthUnit.empty() ? t.thousandthUnit : t.unit;
    return unit.empty() ? t.quantity : t.quantity + " (" + unit + ")";
}
}  // namespace

std::string Plot2DModel::TitleX() const
{
    return Titled(titleX, LabelScaleX() > 1.0);
}

std::string Plot2DModel::TitleY() const
{
    return Titled(titleY, false);  // the y labels read as they are
}

double Plot2DModel::LabelScaleX() const
{
    // The width, not the signed span: a reversed window is labelled like its mirror.
    return std::fabs(Crop_max.x - Crop_min.x) < 1.0 ? 1000.0 : 1.0;
}

std::vector<PlotLabel> Plot2DModel::LabelsX() const
{
    std::vector<PlotLabel> labels;
    const AxisSteps a = StepsX();
    const PlotMapping m = Mapping();
    const double shown = LabelScaleX();
    const double unitsPerPixel = m.xspan / std::max(m.width, 1);
    for (double v : MultiplesWithin(a.lo, a.hi, a.labelStep)) {
        std::string text = Format(a.format.c_str(), v * shown);
        const double w = LabelWidth(text);
        if (m.X(v) - w / 2 < 0) continue;
        // Centred under its tick.
        labels.push_back({v, v - w / 2 * unitsPerPixel, 0.3, std::move(text)});
    }
    return labels;
}

std::vector<PlotLabel> Plot2DModel::LabelsY() const
{
    std::vector<PlotLabel> labels;
    const AxisSteps a = StepsY();
    const PlotMapping m = Mapping();
    const double h = LabelHeight();
    const double unitsPerPixel = m.yspan / std::max(m.height, 1);
    for (double v : MultiplesWithin(a.lo, a.hi, a.labelStep)) {
        const double y = m.Y(v) - h / 2;
        if (y < 0 || y + h > m.height) continue;
        // Positive values get a leading blank and start further right; the digits centred on
        // the tick.
        const double start = v - h / 2 * unitsPerPixel;
        // Zero and negative values take the second branch, with no blank and an across position of
        // 0.05.
        if (v > 0)
            labels.push_back({v, start, 0.2, " " + Format(a.format.c_str(), v)});
        else
            labels.push_back({v, start, 0.05, Format(a.format.c_str(), v)});
    }
    return labels;
}
