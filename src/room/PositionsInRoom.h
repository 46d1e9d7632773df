#pragma once
// Whether the sources and receivers lie within the surface that encloses the room: the planes
// marked external (TRoomModel::GetExternalPlanes), so that partitions and furniture inside do
// not count. A point's side is the parity of the crossings of probe rays with that surface.
// The surface encloses the room only when it closes: some point sees it around itself in every
// probe direction, and no point sees it open in some directions and closed in others (a room
// without a ceiling, a ground plane alone). A room that encloses nothing holds every point.

#include <string>
#include <vector>

#include "geometry/TPoint3D.h"

class TRoomModel;

class EnclosingSurface {
public:
    enum class Side { Inside, Outside, OnSurface, Unsure };
    // What the probe rays from a point found: directions with an odd or even count of
    // crossings, directions that grazed an outline (not counted), and whether the point lies
    // on the surface itself.
    struct Probe {
        int odd = 0, even = 0, grazed = 0;
        bool on = false;
        // Directions disagree: the surface is open as seen from here.
        bool Mixed() const { return !on && odd > 0 && even > 0; }
        Side side() const;
    };

    explicit EnclosingSurface(const TRoomModel& room);

    // No plane is marked external.
    bool Empty() const { return polygons_.empty(); }
    // Probes from p along the probe directions (more of them with dense).
    Probe ProbeFrom(const TPoint3D& p, bool dense = false) const;
    Side SideOf(const TPoint3D& p, bool dense = false) const { return ProbeFrom(p, dense).side(); }
    // The surface closes (see above), judged from a grid of points over its box, densely, and
    // from `probed`, what ProbeFrom found at other points.
    bool Closes(const std::vector<Probe>& probed) const;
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

    std::vector<Polygon> polygons_;
    std::vector<double> few_, many_;  // probe directions, x y z each
    double lo_[3] = {}, hi_[3] = {};  // the surface's box
    double eps_ = 0.0;                // metres: nearer than this to an outline is on it
};

// The refusal of a run whose source or receiver lies outside the room's enclosing surface,
// naming each (kind, number, layer) and its position; "" when every one lies within, on a wall
// (sources within a millimetre of one) or, for a receiver, within its radius of one, or when the
// room encloses nothing.
std::string PositionsOutsideRoom(const TRoomModel& room);
