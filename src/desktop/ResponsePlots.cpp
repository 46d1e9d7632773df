/*
 * Builds and refreshes the main 2D plot's response curves from the room's per-pair results.
 * DrawCurves rebuilds from scratch: it takes the curve layout from the room, adds one graph per
 * curve coloured by its index, and records the layout, whether results existed, and the view and x
 * unit shown. Every other call acts only while Current holds, meaning the plot's graph count and
 * the room's layout still match that record. Recompute then replaces each graph's data in place,
 * without adding or removing graphs, and reapplies the view's ranges and titles.
 */
#include "desktop/ResponsePlots.h"

#include <algorithm>
#include <vector>

#include "desktop/PlotColours.h"
#include "simulation/TResult.h"
#include "simulation/TRoom.h"
#include "views/Plot2DModel.h"

namespace {
bool HasResults(const TRoom& room)
{
    // Rechecked by Current, so curves drawn earlier turn stale once the room no longer has pair
    // results.
    return room.ResultsCreated && room.HasPairResults();
}

// The axes' titles of a view: time or frequency across, pressure or level up.
void SetViewTitles(Plot2DModel& plot, int view)
{
    const PlotAxisTitle x =
        ViewXUnit(view) == AxisUnit::Hertz ? PlotAxisTitle{"Frequency", "Hz", "mHz"} : PlotAxisTitle{"Time", "s", "ms"};
    PlotAxisTitle y{"Level", "dB", ""};
    if (view == VIEW_PRESSURE_LIN) y = {"Pressure", "Pa", ""};
    if (view == VIEW_DECAY || view == VIEW_DECAY_NORMALIZED) y = {"Decay", "dB", ""};
    plot.SetAxisTitles(x, y);
}

// Response of one curve; empty when the result lacks the channel.
std::vector<TPoint3D> CurvePoints(const TRoom& room, const ResponseCurveLayout::Curve& c, int view)
{
    const TResult& result = *room.spcresult[c.receiver][c.source];
    // A channel index past the result's channels gives an empty curve rather than an out-of-range
    // read.
    if (c.channel >= result.globalIR.size()) return {};
    const std::vector<float>& p = result.globalIR[c.channel];
    // Clipped to the room's MaxLength: a stored response of 48000 samples with MaxLength 24000
    // passes 24000 samples on.
    const unsigned int N = static_cast<unsigned int>(std::min<size_t>(room.MaxLength, p.size()));
    return ResponseViewPoints(p.data(), N, room.FSample, view);
}
}  // namespace

void ResponsePlots::DrawCurves(Plot2DModel& plot, const TRoom& room, int view)
{
    plot.DeleteGraphs();
    layout = ResponseCurveLayout::OfRoom(room);
    valid = HasResults(room);
    // The fallback happens before drawing, so shownView never records an out-of-range view.
    if (!IsResponseView(view)) view = VIEW_PRESSURE_LIN;
    if (valid) {
        unsigned int i = 0;
        for (const ResponseCurveLayout::Curve& c : layout.Curves()) {
            // Graph i is curve i of the layout; FirstCurve and ToggleCell's channel loop index
            // graphs by this order.
            plot.AddGraph(nullptr, nullptr, 0);
            const std::vector<TPoint3D> points = CurvePoints(room, c, view);
            plot.SetGraphData(static_cast<int>(i), points.data(), static_cast<int>(points.size()));
            plot.SetGraphColor(static_cast<int>(i), PlotColour(i));
            ++i;
        }
        // Set after all data, since setting a graph's data refits the plot.
        SetViewRange(plot, view);
        SetViewTitles(plot, view);
    } else {
        plot.SetAxisTitles({}, {});  // no curves, no axes to name
    }
    // Recorded even without results, so a later Recompute compares its x unit against this view.
    shownUnit = ViewXUnit(view);
    shownView = view;
}

bool ResponsePlots::Current(const Plot2DModel& plot, const TRoom& room) const
{
    // A freshly built layout catches sources or receivers added or removed without Invalidate; an
    // empty plot never counts as current.
    return valid && plot.getNumGraphs() > 0 && plot.getNumGraphs() == layout.NumCurves() && HasResults(room) &&
           ResponseCurveLayout::OfRoom(room) == layout;
}

bool ResponsePlots::Usable(const Plot2DModel& plot, const TRoom& room, bool runActive) const
{
    return !runActive && Current(plot, room);
}

void ResponsePlots::Recompute(Plot2DModel& plot, const TRoom& room, int view)
{
    // Replacing data refits the plot to them; the x range is put back only in the same unit.
    const TPoint3D xRange = plot.GetXRange();
    unsigned int i = 0;
    for (const ResponseCurveLayout::Curve& c : layout.Curves()) {
        const std::vector<TPoint3D> points = CurvePoints(room, c, view);
        plot.SetGraphData(static_cast<int>(i++), points.data(), static_cast<int>(points.size()));
    }
    const AxisUnit unit = ViewXUnit(view);
    // Crossing between time and frequency lets the new data's fit stand, since a range such as 0
    // .. 0.5 s means nothing in Hz.
    if (unit == shownUnit) plot.SetXRange(static_cast<float>(xRange.x), static_cast<float>(xRange.y));
    shownUnit = unit;
    shownView = view;
    SetViewRange(plot, view);
    SetViewTitles(plot, view);
}

void ResponsePlots::SetViewRange(Plot2DModel& plot, int view)
{
    // Decay keeps the fitted top and lowers the floor to DecayFloorDB; the normalized decay is
    // pinned to DecayFloorDB .. 0 dB.
    if (view == VIEW_DECAY) plot.SetYRange(DecayFloorDB, static_cast<float>(plot.GetYRange().y));
    if (view == VIEW_DECAY_NORMALIZED) plot.SetYRange(DecayFloorDB, 0.0f);
}

bool ResponsePlots::ShowView(Plot2DModel& plot, const TRoom& room, int view, bool runActive)
{
    if (!IsResponseView(view) || !Usable(plot, room, runActive)) return false;
    Recompute(plot, room, view);
    return true;
}

bool ResponsePlots::PairShown(const Plot2DModel& plot, const TRoom& room, unsigned int S, unsigned int R) const
{
    if (!layout.HasPair(S, R) || layout.Channels(R) == 0 || !Current(plot, room)) return false;
    // The first channel's state stands for the whole pair; ToggleCell sets every channel alike.
    return plot.Graph(layout.FirstCurve(S, R)).GetViewState();
}

std::optional<std::string> ResponsePlots::ToggleCell(Plot2DModel& plot, const TRoom& room, unsigned int S,
                                                     unsigned int R)
{
    if (!layout.HasPair(S, R) || !Current(plot, room)) return std::nullopt;
    // Mixed channel states all become shown when the first channel is hidden, and all hidden when
    // it is shown.
    const bool show = !PairShown(plot, room, S, R);
    const unsigned int first = layout.FirstCurve(S, R);
    for (unsigned int k = 0; k < layout.Channels(R); ++k) plot.SetGraphViewStatus(static_cast<int>(first + k), show);
    return std::string(show ? "1" : "0");
}

std::string ResponsePlots::SwitchLinLog(Plot2DModel& plot, const TRoom& room, bool& linScale, bool runActive)
{
    const std::string label = linScale ? "Linear Scale" : "Log Scale";
    // The flag flips even when nothing is recomputed (run active or stale curves); the plot then
    // keeps its old view.
    linScale = !linScale;
    if (Usable(plot, room, runActive)) Recompute(plot, room, linScale ? VIEW_PRESSURE_LIN : VIEW_PRESSURE_LOG);
    return label;
}
