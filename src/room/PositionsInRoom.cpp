/*
 * Decides whether each source and receiver lies inside the room bounded by the external planes.
 * EnclosingSurface projects each usable external plane into its own 2D frame and indexes widened
 * 3D boxes of them in a BoxTree. ProbeFrom casts a fixed set of spiral directions from a point and
 * counts, per direction, how many distinct surfaces the ray crosses. Judge first decides from
 * those probes, and from a grid of dense probes, whether the surface closes at all, since parity
 * means nothing on an open surface. CheckPositionsInRoom builds the surface, probes every element,
 * and only when the surface is not open names elements lying outside in a refusal.
 */
#include "room/PositionsInRoom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "geometry/ShownText.h"
#include "geometry/TPlane.h"
#include "geometry/util.h"
#include "room/TReceiver.h"
#include "room/TReceiverLayer.h"
#include "room/TRoomModel.h"
#include "room/TSource.h"
#include "room/TSourceLayer.h"

namespace {

constexpr unsigned kFewProbes = 16;     // per source or receiver
constexpr unsigned kManyProbes = 64;    // per grid point of the closure test
constexpr unsigned kGridPoints = 5;     // per axis of the surface's box
constexpr double kSourceOnWall = 1e-3;  // metres
constexpr unsigned kNamedAtMost = 3;    // the refusal's box holds 511 characters
constexpr double kNearRoom = 2.5e-4;    // of the surface's diagonal: planes nearer count as one
constexpr double kParallel = 0.999;     // cosine between the normals of planes that may coincide
constexpr int kLeakShare = 16;          // one direction in this many escaping: the surface is open

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// n directions spread evenly over the sphere (a spiral), turned off the axes so that no probe
// runs along a wall, an edge or a diagonal of a room drawn on them.
std::vector<double> Directions(unsigned n)
{
    // Fixed rotations about x, y and z, applied to every spiral direction; the spiral itself
    // advances by the golden angle between successive points.
    const double ca = std::cos(0.4137), sa = std::sin(0.4137);
    const double cb = std::cos(0.7291), sb = std::sin(0.7291);
    const double cc = std::cos(0.2683), sc = std::sin(0.2683);
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    std::vector<double> out;
    out.reserve(3 * n);
    for (unsigned i = 0; i < n; ++i) {
        // z steps evenly from 1 - 1/n to -1 + 1/n, so no direction sits at a pole; for n = 16 the
        // first z is 0.9375.
        const double z = 1.0 - (2.0 * i + 1.0) / n;
        // The max guards against a tiny negative from rounding near the poles.
        const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
        double x = r * std::cos(golden * i), y = r * std::sin(golden * i), w = z;
        // About x, then y, then z.
        double t = ca * y - sa * w;
        w = sa * y + ca * w;
        y = t;
        t = cb * x + sb * w;
        w = -sb * x + cb * w;
        x = t;
        t = cc * x - sc * y;
        y = sc * x + cc * y;
        x = t;
        // Rotations keep the length at 1, so the directions are unit vectors; three doubles per
        // direction, and callers step through by 3.
        out.insert(out.end(), {x, y, w});
    }
    return out;
}

// The layer's shown name, or "none" for a negative index, an index past the layer list or an empty
// slot.
std::string LayerOf(const TRoomModel& room, int layer, bool source)
{
    if (layer < 0) return "none";
    const auto l = static_cast<std::size_t>(layer);
    if (source)
        return l < room.sourceLayer.size() && room.sourceLayer[l] ? ShownText(room.sourceLayer[l]->layername) : "none";
    return l < room.receiverLayer.size() && room.receiverLayer[l] ? ShownText(room.receiverLayer[l]->layername)
                                                                  : "none";
}

}  // namespace

EnclosingSurface::Side EnclosingSurface::Probe::side() const
{
    if (on) return Side::OnSurface;
    // Half the directions at least must count, and all that count agree.
    if (Mixed() || 2 * (odd + even) < odd + even + grazed || odd + even == 0) return Side::Unsure;
    return odd > 0 ? Side::Inside : Side::Outside;
}

EnclosingSurface::Side EnclosingSurface::Probe::Majority() const
{
    if (on) return Side::OnSurface;
    // Looser than side: mixed counts pass when one parity has at least twice the other, e.g. 40
    // odd and 20 even is Inside, while 35 and 25 stays Unsure.
    if (2 * (odd + even) < odd + even + grazed || odd + even == 0) return Side::Unsure;
    if (odd >= 2 * even) return Side::Inside;
    if (even >= 2 * odd) return Side::Outside;
    return Side::Unsure;
}

EnclosingSurface::EnclosingSurface(const TRoomModel& room)
    : few_(Directions(kFewProbes)), many_(Directions(kManyProbes))
{
    const double far = std::numeric_limits<double>::max();
    for (int a = 0; a < 3; ++a) {
        lo_[a] = far;
        hi_[a] = -far;
    }
    // Only external planes with at least 3 vertices, a finite non-zero normal and some extent
    // across it become polygons; the box lo_/hi_ covers just those.
    for (const auto& pl : room.plane) {
        if (!pl || !pl->IsExternal || pl->vertice.size() < 3) continue;
        const double nl =
            std::sqrt(pl->normal.x * pl->normal.x + pl->normal.y * pl->normal.y + pl->normal.z * pl->normal.z);
        if (!(nl > 0.0) || !std::isfinite(nl)) continue;
        Polygon g;
        g.n[0] = pl->normal.x / nl;
        g.n[1] = pl->normal.y / nl;
        g.n[2] = pl->normal.z / nl;
        const TPoint3D& v0 = pl->vertice[0];
        g.o[0] = v0.x;
        g.o[1] = v0.y;
        g.o[2] = v0.z;
        // d is the plane's offset along the unit normal, so Dot(n, p) - d is a signed distance
        // from the plane.
        g.d = Dot(g.n, g.o);
        // u along the longest edge from the first vertex's side, v = n x u.
        double best = 0.0;
        // Edges are projected onto the plane first, so a slightly non-planar polygon still gets a
        // u lying within its plane.
        for (std::size_t i = 1; i < pl->vertice.size(); ++i) {
            double e[3] = {pl->vertice[i].x - v0.x, pl->vertice[i].y - v0.y, pl->vertice[i].z - v0.z};
            const double along = Dot(e, g.n);
            for (int a = 0; a < 3; ++a) e[a] -= along * g.n[a];
            const double len = std::sqrt(Dot(e, e));
            if (len > best) {
                best = len;
                for (int a = 0; a < 3; ++a) g.u[a] = e[a] / len;
            }
        }
        // All vertices coincide once projected: no frame can be built and the plane is dropped.
        if (!(best > 0.0)) continue;
        g.v[0] = g.n[1] * g.u[2] - g.n[2] * g.u[1];
        g.v[1] = g.n[2] * g.u[0] - g.n[0] * g.u[2];
        g.v[2] = g.n[0] * g.u[1] - g.n[1] * g.u[0];
        g.lo[0] = g.lo[1] = far;
        g.hi[0] = g.hi[1] = -far;
        // The outline in (u, v) coordinates, first vertex at (0, 0); its 2D box lets Cross reject
        // a hit before the outline test.
        for (const TPoint3D& c : pl->vertice) {
            const double r[3] = {c.x - v0.x, c.y - v0.y, c.z - v0.z};
            const double x = Dot(r, g.u), y = Dot(r, g.v);
            g.xy.push_back(x);
            g.xy.push_back(y);
            g.lo[0] = std::min(g.lo[0], x);
            g.lo[1] = std::min(g.lo[1], y);
            g.hi[0] = std::max(g.hi[0], x);
            g.hi[1] = std::max(g.hi[1], y);
            const double p[3] = {c.x, c.y, c.z};
            for (int a = 0; a < 3; ++a) {
                lo_[a] = std::min(lo_[a], p[a]);
                hi_[a] = std::max(hi_[a], p[a]);
            }
        }
        polygons_.push_back(std::move(g));
    }
    if (polygons_.empty()) return;
    const double diag = std::sqrt((hi_[0] - lo_[0]) * (hi_[0] - lo_[0]) + (hi_[1] - lo_[1]) * (hi_[1] - lo_[1]) +
                                  (hi_[2] - lo_[2]) * (hi_[2] - lo_[2]));
    // Tolerances scale with the room: a 10 m diagonal gives eps_ = 1e-5 m and near_ = 2.5e-3 m.
    eps_ = std::max(1e-6 * diag, 1e-9);
    near_ = std::max(kNearRoom * diag, eps_);
    // Boxes of the outlines, widened by more than the tolerances of Cross.
    std::vector<BoxTree::Box> boxes(polygons_.size());
    for (std::size_t i = 0; i < polygons_.size(); ++i) {
        const Polygon& g = polygons_[i];
        BoxTree::Box& b = boxes[i];
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = far;
            b.hi[a] = -far;
        }
        for (std::size_t k = 0; k < g.xy.size(); k += 2)
            for (int a = 0; a < 3; ++a) {
                const double c = g.o[a] + g.xy[k] * g.u[a] + g.xy[k + 1] * g.v[a];
                b.lo[a] = std::min(b.lo[a], c - 4 * eps_);
                b.hi[a] = std::max(b.hi[a], c + 4 * eps_);
            }
    }
    tree_ = BoxTree(boxes);
}

// Returns the distance from (x, y) to the nearest outline edge and sets `inside` by the even-odd
// rule in the same pass; the closing edge runs from the last vertex to the first.
double EnclosingSurface::OutlineDistance(const Polygon& g, double x, double y, bool& inside)
{
    inside = false;
    double best = std::numeric_limits<double>::max();
    const std::size_t n = g.xy.size() / 2;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = g.xy[2 * i], yi = g.xy[2 * i + 1], xj = g.xy[2 * j], yj = g.xy[2 * j + 1];
        // Even-odd crossings of the ray towards +x.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        const double ex = xj - xi, ey = yj - yi, len2 = ex * ex + ey * ey;
        // A zero-length edge from a repeated vertex falls back to its endpoint.
        double s = len2 > 0.0 ? ((x - xi) * ex + (y - yi) * ey) / len2 : 0.0;
        s = std::clamp(s, 0.0, 1.0);
        const double dx = x - (xi + s * ex), dy = y - (yi + s * ey);
        best = std::min(best, dx * dx + dy * dy);
    }
    return std::sqrt(best);
}

// Intersects the ray with the polygon's plane, giving t along the unit direction, and classifies
// the hit; a point within eps_ of the outline is Edge, so the caller can drop an ambiguous
// direction instead of miscounting it.
EnclosingSurface::Hit EnclosingSurface::Cross(const Polygon& g, const double p[3], const double dir[3], double& t) const
{
    const double den = Dot(g.n, dir);
    const double dist = Dot(g.n, p) - g.d;
    // A ray lying in the plane is reported as Edge, which makes ProbeFrom discard the direction as
    // grazed.
    if (std::fabs(den) < 1e-9) {
        // Along the plane: only a ray within it can touch the polygon, and that cannot be told.
        if (std::fabs(dist) > eps_) return Hit::None;
        t = 1.0;
        return Hit::Edge;
    }
    t = -dist / den;
    // Slightly negative t is kept, so a point just on the plane still registers near t = 0.
    if (t < -eps_) return Hit::None;
    const double h[3] = {p[0] + t * dir[0] - g.o[0], p[1] + t * dir[1] - g.o[1], p[2] + t * dir[2] - g.o[2]};
    const double x = Dot(h, g.u), y = Dot(h, g.v);
    if (x < g.lo[0] - eps_ || x > g.hi[0] + eps_ || y < g.lo[1] - eps_ || y > g.hi[1] + eps_) return Hit::None;
    bool inside = false;
    const double edge = OutlineDistance(g, x, y, inside);
    if (edge <= eps_) return Hit::Edge;
    return inside ? Hit::Inner : Hit::None;
}

EnclosingSurface::Probe EnclosingSurface::ProbeFrom(const TPoint3D& point, bool dense) const
{
    Probe probe;
    const std::vector<double>& dirs = dense ? many_ : few_;
    const double p[3] = {point.x, point.y, point.z};
    std::vector<std::size_t> candidates;
    std::vector<std::pair<double, std::size_t>> hits;  // distance, polygon
    for (std::size_t k = 0; k < dirs.size(); k += 3) {
        const double* dir = &dirs[k];
        // The start is pulled back by 2 eps_ so the tree also offers polygons touching the point
        // itself.
        tree_.AlongRay(p, dir, -2 * eps_, candidates);
        hits.clear();
        bool grazed = false;
        for (const std::size_t i : candidates) {
            double t = 0.0;
            const Hit hit = Cross(polygons_[i], p, dir, t);
            if (hit == Hit::None) continue;
            // A hit near t = 0 ends the probe as on the surface; an Edge hit there is confirmed by
            // the true distance to the polygons first.
            if (std::fabs(t) <= eps_ && (hit == Hit::Inner || Distance(point) <= eps_)) {
                probe.on = true;
                return probe;
            }
            // One edge hit discards the whole direction, since its parity cannot be trusted.
            if (hit == Hit::Edge) {
                grazed = true;
                break;
            }
            hits.emplace_back(t, i);
        }
        if (grazed) {
            ++probe.grazed;
            continue;
        }
        // Coincident planes (a window drawn over its wall, or just proud of it) are crossed once.
        std::sort(hits.begin(), hits.end());
        int crossings = 0;
        // Hits sorted by t; a hit within eps_ of the previous one, or on a near-parallel plane
        // close to it, is the same crossing. In a 10 m room, a wall at t = 2.0 and a window over
        // it at t = 2.001 count once.
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (i == 0 || (hits[i].first - hits[i - 1].first > eps_ &&
                           !SameCrossing(hits[i - 1].second, hits[i].second, p, dir, hits[i - 1].first, hits[i].first)))
                ++crossings;
        if (crossings % 2)
            ++probe.odd;
        else
            ++probe.even;
        // Directions that cross nothing escaped the surface; Judge reads them as a leak.
        if (crossings == 0) ++probe.zero;
    }
    return probe;
}

bool EnclosingSurface::SameCrossing(std::size_t a, std::size_t b, const double p[3], const double dir[3], double ta,
                                    double tb) const
{
    const Polygon &ga = polygons_[a], &gb = polygons_[b];
    // Planes must be parallel within kParallel, facing either way; then a hit within near_ of the
    // other polygon is taken as the same crossing.
    if (std::fabs(Dot(ga.n, gb.n)) < kParallel) return false;
    const double ha[3] = {p[0] + ta * dir[0], p[1] + ta * dir[1], p[2] + ta * dir[2]};
    const double hb[3] = {p[0] + tb * dir[0], p[1] + tb * dir[1], p[2] + tb * dir[2]};
    return PolygonDistance(gb, ha) <= near_ || PolygonDistance(ga, hb) <= near_;
}

double EnclosingSurface::PolygonDistance(const Polygon& g, const double p[3])
{
    const double off = Dot(g.n, p) - g.d;
    const double r[3] = {p[0] - g.o[0], p[1] - g.o[1], p[2] - g.o[2]};
    bool inside = false;
    const double edge = OutlineDistance(g, Dot(r, g.u), Dot(r, g.v), inside);
    // Inside the outline only the perpendicular offset counts; outside it, the in-plane distance
    // to the outline is combined with it.
    return std::sqrt(inside ? off * off : off * off + edge * edge);
}

EnclosingSurface::Closure EnclosingSurface::Judge(const std::vector<Probe>& probed) const
{
    // Closed needs some mostly-odd point that sees the surface in every direction, no mostly-odd
    // point escaping in a sixteenth or more of its directions, and no probe with mixed parities;
    // mixed parities alone give Unsettled.
    if (polygons_.empty()) return Closure::Open;
    bool encloses = false, leaks = false, mixed = false;
    auto judge = [&](const Probe& p) {
        if (p.on) return;
        mixed = mixed || p.Mixed();
        if (p.odd <= p.even) return;
        // Mostly odd: a point within. It sees the surface all around it, or sees out.
        encloses = encloses || p.zero == 0;
        // Example: 64 directions with 4 escaping gives 16 * 4 = 64 >= 64, so the surface leaks.
        leaks = leaks || kLeakShare * p.zero >= p.odd + p.even;
    };
    for (const Probe& p : probed) judge(p);
    // Cell centres of the box (an axis without extent at its one value).
    double at[3][kGridPoints];
    unsigned count[3];
    for (int a = 0; a < 3; ++a) {
        const double span = hi_[a] - lo_[a];
        count[a] = span > eps_ ? kGridPoints : 1;
        // With 5 points on an axis the centres sit at 0.1, 0.3, 0.5, 0.7 and 0.9 of the span; a
        // flat axis is probed only at its one value.
        for (unsigned i = 0; i < count[a]; ++i) at[a][i] = lo_[a] + span * (i + 0.5) / count[a];
    }
    // Up to 125 dense probes of 64 directions each, so Judge costs far more than the elements' own
    // probes.
    for (unsigned i = 0; i < count[0]; ++i)
        for (unsigned j = 0; j < count[1]; ++j)
            for (unsigned k = 0; k < count[2]; ++k) judge(ProbeFrom(TPoint3D(at[0][i], at[1][j], at[2][k]), true));
    if (!encloses || leaks) return Closure::Open;
    return mixed ? Closure::Unsettled : Closure::Closed;
}

double EnclosingSurface::Distance(const TPoint3D& point) const
{
    double best = std::numeric_limits<double>::max();
    const double p[3] = {point.x, point.y, point.z};
    // Brute force over every polygon; used to confirm a point on the surface and to test an
    // element's reach.
    for (const Polygon& g : polygons_) best = std::min(best, PolygonDistance(g, p));
    return best;
}

PositionsCheck CheckPositionsInRoom(const TRoomModel& room)
{
    const EnclosingSurface surface(room);
    // No usable external planes, or an open surface below, gives an empty check: positions are
    // judged only against a closed or unsettled room.
    if (surface.Empty()) return {};
    struct Element {
        bool source;
        unsigned number;
        int layer;
        TPoint3D at;
        double reach;  // metres from a wall that still count as on it
    };
    std::vector<Element> elements;
    // Both the count and the vector size bound each loop; empty slots are skipped, and numbers are
    // 1-based slot indices, so gaps keep their numbers.
    for (unsigned s = 0; s < room.NumSources && s < room.source.size(); ++s)
        if (room.source[s])
            elements.push_back({true, s + 1, room.source[s]->LayerID, room.source[s]->Position, kSourceOnWall});
    for (unsigned r = 0; r < room.NumReceivers && r < room.receiver.size(); ++r)
        if (room.receiver[r])
            elements.push_back({false, r + 1, room.receiver[r]->LayerID, room.receiver[r]->Position,
                                std::max(room.receiver[r]->Radius, kSourceOnWall)});
    std::vector<EnclosingSurface::Probe> probes;
    probes.reserve(elements.size());
    for (const Element& e : elements) probes.push_back(surface.ProbeFrom(e.at));
    // Judge also sees the elements' own probes, so an element with mostly odd crossings takes part
    // in deciding whether the surface encloses.
    const EnclosingSurface::Closure closure = surface.Judge(probes);
    if (closure == EnclosingSurface::Closure::Open) return {};
    PositionsCheck check;
    if (closure == EnclosingSurface::Closure::Unsettled)
        check.warning = "Warning: probe rays from some points cross the room's enclosing surface an even number of "
                        "times in some directions and an odd number in others (a plane overhangs the walls, such as "
                        "a ceiling drawn wider than the room, or stands off the wall it covers): each source and "
                        "receiver was judged by the directions that agree.\n";

    std::string named;
    unsigned outside = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        EnclosingSurface::Side side = probes[i].side();
        // Where the surface is unsettled: the many directions' majority.
        if (side == EnclosingSurface::Side::Unsure && closure == EnclosingSurface::Closure::Unsettled)
            side = surface.ProbeFrom(e.at, true).Majority();
        // An element is reported only if judged Outside and farther than its reach from every
        // polygon, so a receiver within its radius of a wall passes.
        if (side != EnclosingSurface::Side::Outside || surface.Distance(e.at) <= e.reach) continue;
        if (++outside <= kNamedAtMost)
            named += utilFormat("%s %u (layer %s) at (%1.2f, %1.2f, %1.2f) lies outside the room.\n",
                                e.source ? "Source" : "Receiver", e.number, LayerOf(room, e.layer, e.source).c_str(),
                                e.at.x, e.at.y, e.at.z);
    }
    if (outside == 0) return check;
    // Example: 5 elements outside name the first 3 and end with "... and 2 more outside the room."
    if (outside > kNamedAtMost) named += utilFormat("... and %u more outside the room.\n", outside - kNamedAtMost);
    check.refusal = named + "Nothing was simulated and no results were changed: correct the position and run again.\n";
    return check;
}

std::string PositionsOutsideRoom(const TRoomModel& room)
{
    // Any warning is dropped; only the refusal is returned, empty when nothing lies outside.
    return CheckPositionsInRoom(room).refusal;
}
