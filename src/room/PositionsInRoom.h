#pragma once
// Whether the sources and receivers lie within the surface that encloses the room: the planes
// marked external (TRoomModel::GetExternalPlanes), so that partitions and furniture inside do
// not count. A point's side is the parity of the crossings of probe rays with that surface.
// Crossings of planes that nearly coincide (a window drawn over or just proud of its wall) count
// once. The surface encloses the room when some point sees it around itself in every probe
// direction, and no point sees it open to the outside in a good share of directions (a room
// without a ceiling, a door left out, a ground plane alone): a room that encloses nothing holds
// every point. Where probes still disagree (a plane overhanging the rest, such as a ceiling
// drawn wider than the room) the surface is unsettled: each point is judged by the probes that
// agree, and the run is told so.

#include <string>
#include <vector>

#include "geometry/BoxTree.h"
#include "geometry/TPoint3D.h"

class TRoomModel;

class EnclosingSurface {
public:
    enum class Side { Inside, Outside, OnSurface, Unsure };
    enum class Closure { Open, Closed, Unsettled };
    // What the probe rays from a point found: directions with an odd or even count of
    // crossings (none: zero, also counted as even), directions that grazed an outline (not
    // counted), and whether the point lies on the surface itself.
    struct Probe {
        int odd = 0, even = 0, zero = 0, grazed = 0;
        bool on = false;
        // Directions disagree.
        bool Mixed() const { return !on && odd > 0 && even > 0; }
        // Every counted direction agrees (Unsure when they do not or too few count).
        Side side() const;
        // What most directions say, two to one at least (Unsure when they do not).
        Side Majority() const;
    };

    explicit EnclosingSurface(const TRoomModel& room);

    // No plane is marked external.
    bool Empty() const { return polygons_.empty(); }
    // Probes from p along the probe directions (more of them with dense).
    Probe ProbeFrom(const TPoint3D& p, bool dense = false) const;
    Side SideOf(const TPoint3D& p, bool dense = false) const { return ProbeFrom(p, dense).side(); }
    // Whether the surface closes (see above), judged from a grid of points over its box,
    // densely, and from `probed`, what ProbeFrom found at other points.
    Closure Judge(const std::vector<Probe>& probed) const;
    bool Closes(const std::vector<Probe>& probed) const { return Judge(probed) != Closure::Open; }
    // Distance from p to the nearest external polygon, metres.
    double Distance(const TPoint3D& p) const;

private:
    struct Polygon {
        double n[3] = {};               // unit normal
        double d = 0.0;                 // n . x for points x of the plane
        double o[3] = {};               // origin of the 2D frame in the plane
        double u[3] = {}, v[3] = {};    // its unit axes
        std::vector<double> xy;         // the outline in that frame, x0 y0 x1 y1 ...
        double lo[2] = {}, hi[2] = {};  // the outline's 2D box
    };
    enum class Hit { None, Inner, Edge };
    // Where the ray from p along dir meets polygon g (t: distance along dir): not at all, inside
    // it, or too near its outline (or along its plane) to tell.
    Hit Cross(const Polygon& g, const double p[3], const double dir[3], double& t) const;
    // 2D distance from (x, y) to g's outline; inside: whether the point lies within it.
    static double OutlineDistance(const Polygon& g, double x, double y, bool& inside);

    // Crossings at hit points within near_ of each other's polygon, on planes nearly parallel,
    // are one crossing.
    bool SameCrossing(std::size_t a, std::size_t b, const double p[3], const double dir[3], double ta, double tb) const;
    static double PolygonDistance(const Polygon& g, const double p[3]);

    std::vector<Polygon> polygons_;
    BoxTree tree_;                    // over the polygons' boxes
    std::vector<double> few_, many_;  // probe directions, x y z each
    double lo_[3] = {}, hi_[3] = {};  // the surface's box
    double eps_ = 0.0;                // metres: nearer than this to an outline is on it
    double near_ = 0.0;               // metres: planes this close count as one (a centimetre in a hall)
};

struct PositionsCheck {
    // Why the run is refused: each source and receiver outside the room's enclosing surface
    // (kind, number, layer, position); "" when every one lies within, on a wall (sources within
    // a millimetre of one) or, for a receiver, within its radius of one, or when the room
    // encloses nothing.
    std::string refusal;
    // One warning when the surface is unsettled (see above), else "".
    std::string warning;
};
// The check of every source and receiver before a run; it costs little on a large drawing (a
// tree over the planes), so a window may call it on its interface thread.
PositionsCheck CheckPositionsInRoom(const TRoomModel& room);
// Its refusal alone.
std::string PositionsOutsideRoom(const TRoomModel& room);
