/*
 * Builds, checks and writes a parametric room of three sections along x: a first section of length
 * L1 with its floor at H1, a main section of length L, and a last section of length L2 whose floor
 * rises to H2, all under a ceiling at H, with full widths W1, W and W2 centred on y = 0.
 * StandardRoomVertices places ten corners on the +y side, the corner table mirrors them into
 * eighteen quadrilaterals, and StandardRoomPlanes cleans these, drops empty ones and coinciding
 * face-to-face pairs, and counts the error texts raised meanwhile. JudgeRoom checks any set of
 * planes for closed edges, a volume of the expected sign, one connected part and no folds;
 * JudgeStandardRoom and BlamedFields apply it to typed dimensions. The remaining functions parse
 * and refuse typed lengths, write the room through a hand-over file and give its plan and section
 * outlines.
 */
#include "desktop/StandardRoom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "desktop/GridEdit.h"
#include "desktop/HandOverFile.h"
#include "geometry/ErrorHandler.h"
#include "geometry/TPlane.h"
#include "room/TMaterial.h"
#include "room/TPlaneLayer.h"
#include "simulation/TRoom.h"

// Each row is one quadrilateral: an entry k names vertex |k| of StandardRoomVertices counted from
// 1, mirrored to -y when k is negative; {1, 2, -2, -1} joins (0, w1, h1), (0, w1, H) and their
// mirrors into the end wall at x = 0.
const int kStandardRoomCorners[kStandardRoomPlanes][4] = {
    {1, 2, -2, -1},   {1, -1, -4, 4}, {2, 3, -3, -2},    {1, 4, 3, 2},   {-1, -2, -3, -4}, {3, 4, 5, 6},
    {-3, -6, -5, -4}, {-3, 3, 6, -6}, {5, 4, -4, -5},    {5, 8, 7, 6},   {-8, -5, -6, -7}, {5, -5, -8, 8},
    {6, 7, -7, -6},   {7, 8, 9, 10},  {-8, -7, -10, -9}, {8, -8, -9, 9}, {7, 10, -10, -7}, {9, -9, -10, 10},
};

// The layer of each quadrilateral above: plane 1 lies at height h1, the first section's floor, and
// takes 1; plane 2 lies at H and takes 2; the walls take 0.
const int kStandardRoomLayers[kStandardRoomPlanes] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 1, 2, 0};

// Field numbers 0 to 8 run L1, L, L2, W1, W, W2, H1, H, H2; any other number reads past the table.
float& DimensionAt(RoomDimensions& d, int field)
{
    float* const dims[9] = {&d.L1, &d.L, &d.L2, &d.W1, &d.W, &d.W2, &d.H1, &d.H, &d.H2};
    return *dims[field];
}

std::array<TPoint3D, kStandardRoomVertices> StandardRoomVertices(const RoomDimensions& d)
{
    // Widths are full widths; the vertices lie on the +y side.
    const double x1 = d.L1, x2 = static_cast<double>(d.L1) + d.L, x3 = x2 + d.L2;
    const double w = d.W / 2.0;
    // A zero-length end section takes the main width and floor height 0, so its corners fall onto
    // the main section's end and its quadrilaterals collapse: with L1 = 0, x1 = 0 and vertices 1
    // and 4 are both (0, w, 0).
    const double w1 = d.L1 > 0 ? d.W1 / 2.0 : w, w2 = d.L2 > 0 ? d.W2 / 2.0 : w;
    const double h1 = d.L1 > 0 ? d.H1 : 0.0, h2 = d.L2 > 0 ? d.H2 : 0.0;
    return {{
        {0, w1, h1},
        {0, w1, d.H},
        {x1, w1, d.H},
        {x1, w1, h1},
        {x1, w, 0},
        {x1, w, d.H},
        {x2, w, d.H},
        {x2, w, 0},
        {x3, w2, h2},
        {x3, w2, d.H},
    }};
}

// The materials are added first so that each name exists when a layer is tied to it by name; each
// material has nine absorption values and one scattering value.
void AddStandardRoomLayers(TRoom& room)
{
    struct MaterialRow {
        const char* name;
        float absorption[9];
        float scattering;
    };
    static const MaterialRow materials[] = {
        {"Absorptive_mat", {0.60f, 0.65f, 0.65f, 0.70f, 0.70f, 0.85f, 0.90f, 0.85f, 0.80f}, 0.01f},
        {"Generic_mat", {0.30f, 0.55f, 0.45f, 0.50f, 0.50f, 0.45f, 0.50f, 0.50f, 0.40f}, 0.05f},
        {"Reflective_mat", {0.02f, 0.02f, 0.03f, 0.04f, 0.05f, 0.05f, 0.04f, 0.04f, 0.04f}, 0.10f},
    };
    for (const MaterialRow& m : materials) {
        const TMaterial mat(m.name, 9, m.absorption, m.scattering);
        room.AddMaterial(&mat);
    }

    struct LayerRow {
        const char* name;
        int rgb[3];
        const char* material;
    };
    static const LayerRow layers[] = {
        {"Walls", {50, 50, 255}, "Generic_mat"},
        {"Floor", {0, 128, 255}, "Absorptive_mat"},
        {"Ceiling", {50, 128, 20}, "Reflective_mat"},
    };
    for (const LayerRow& l : layers) {
        TPlaneLayer layer(l.name);
        layer.SetColor(l.rgb[0], l.rgb[1], l.rgb[2]);
        room.AddPlaneLayer(layer);
        room.AssociateMaterialToLayer(l.material, l.name);
    }
}

namespace {

// While it lives, the error texts of the thread that made it are counted instead of shown; those
// of other threads (a simulation) still go to the handler that was installed.
class WithheldErrors {
public:
    // The handler compares the calling thread with the one that made this object: that thread's
    // texts only raise count; others go to the earlier handler, or to stderr when there was none.
    WithheldErrors() : thread_(std::this_thread::get_id())
    {
        previous_ = SetErrorHandler([this](const std::string& text) {
            if (std::this_thread::get_id() == thread_) {
                ++count;
                return 1;
            }
            if (previous_) return previous_(text);
            std::fprintf(stderr, "Error: %s\n", text.c_str());
            return 1;
        });
    }
    // Puts the earlier handler back, so nested instances must end in the reverse order of their
    // making, as the scoped ones here do.
    ~WithheldErrors() { SetErrorHandler(previous_); }
    // Not copyable: the installed handler holds this object's address.
    WithheldErrors(const WithheldErrors&) = delete;
    WithheldErrors& operator=(const WithheldErrors&) = delete;

    int count = 0;

private:
    std::thread::id thread_;
    ErrorHandler previous_;
};

}  // namespace

namespace {

// Corners rounded to 0.1 mm: the designer's dimensions have two decimals.
using CornerKey = std::array<long long, 3>;
CornerKey KeyOf(const TPoint3D& p)
{
    // Example: x = 2.35 gives 23500; points that round to the same 0.1 mm share a key.
    return {std::llround(p.x * 1e4), std::llround(p.y * 1e4), std::llround(p.z * 1e4)};
}

std::vector<CornerKey> Outline(const TPlane& plane)
{
    std::vector<CornerKey> keys;
    for (unsigned i = 0; i < plane.NumVert; ++i) keys.push_back(KeyOf(plane.vertice[i]));
    return keys;
}

// The same corners, one outline running the other way round.
bool FaceToFace(const TPlane& a, const TPlane& b)
{
    std::vector<CornerKey> ka = Outline(a), kb = Outline(b);
    // Outlines of different sizes, or empty ones, never face each other.
    if (ka.size() != kb.size() || ka.empty()) return false;
    // Reversing b and trying each rotation matches whatever corner it starts at: b = BADC reverses
    // to CDAB, which equals a = ABCD after two rotations.
    std::reverse(kb.begin(), kb.end());
    for (std::size_t shift = 0; shift < kb.size(); ++shift) {
        if (ka == kb) return true;
        std::rotate(kb.begin(), kb.begin() + 1, kb.end());
    }
    return false;
}

}  // namespace

std::vector<TPlane> StandardRoomPlanes(const std::array<TPoint3D, kStandardRoomVertices>& vertices, int& untriangulated)
{
    WithheldErrors withheld;
    std::vector<TPlane> planes;
    TPlane quad(4);
    for (int q = 0; q < kStandardRoomPlanes; ++q) {
        for (unsigned c = 0; c < 4; ++c) {
            const int k = kStandardRoomCorners[q][c];
            TPoint3D p = vertices[static_cast<std::size_t>(std::abs(k) - 1)];
            // A negative index mirrors the vertex to the -y side.
            if (k < 0) p.y = -p.y;
            quad.SetVertex(c, p);
        }
        quad.LayerID = kStandardRoomLayers[q];
        TPlane cleaned(&quad);  // as the room stores it
        // Skips outlines left with fewer than three corners or an area not above 1e-8, which also
        // catches a NaN area.
        if (cleaned.NumVert < 3 || !(cleaned.PlaneArea() > 1e-8)) continue;
        planes.push_back(std::move(cleaned));
    }
    std::vector<bool> dropped(planes.size(), false);
    // Each plane joins at most one pair; two planes with the same corners in opposite order are
    // both dropped, since their edges would otherwise be met more than twice in JudgeRoom.
    for (std::size_t a = 0; a < planes.size(); ++a)
        for (std::size_t b = a + 1; b < planes.size() && !dropped[a]; ++b)
            if (!dropped[b] && FaceToFace(planes[a], planes[b])) dropped[a] = dropped[b] = true;
    std::vector<TPlane> kept;
    for (std::size_t p = 0; p < planes.size(); ++p)
        if (!dropped[p]) kept.push_back(std::move(planes[p]));
    // The number of error texts this thread raised while the quadrilaterals were cleaned, read
    // before withheld ends.
    untriangulated = withheld.count;
    return kept;
}

int BuildStandardRoomPlanes(TRoom& room, const std::array<TPoint3D, kStandardRoomVertices>& vertices)
{
    int untriangulated = 0;
    const std::vector<TPlane> planes = StandardRoomPlanes(vertices, untriangulated);
    // Texts from deleting and adding planes are withheld too but not counted; only
    // StandardRoomPlanes' count is returned.
    WithheldErrors withheld;
    // Any earlier planes go first, so a rebuild never stacks a second set.
    if (room.NumPlanes > 0) room.DeletePlanes();
    for (const TPlane& p : planes) room.AddPlane(&p);
    return untriangulated;
}

namespace {

// Solid angle of triangle abc seen from p, signed by the triangle's orientation.
double SolidAngle(const TPoint3D& p, const TTriangle& t)
{
    const TVector a(t.p0.x - p.x, t.p0.y - p.y, t.p0.z - p.z), b(t.p1.x - p.x, t.p1.y - p.y, t.p1.z - p.z),
        c(t.p2.x - p.x, t.p2.y - p.y, t.p2.z - p.z);
    const double la = std::sqrt(a * a), lb = std::sqrt(b * b), lc = std::sqrt(c * c);
    // Here b / c serves as the cross product, so det is the triple product a·(b×c); its sign
    // carries the triangle's orientation, and 2·atan2(det, div) gives the solid angle over its
    // full range.
    const double det = a * (b / c);
    const double div = la * lb * lc + (a * b) * lc + (a * c) * lb + (b * c) * la;
    return 2.0 * std::atan2(det, div);
}

// How many times the planes wind around p: 1 inside a room whose triangles turn one way, -1 the
// other way, 0 outside.
double Winding(const std::vector<const TPlane*>& planes, const TPoint3D& p)
{
    double sum = 0;
    for (const TPlane* pl : planes)
        for (const TTriangle& t : pl->triangulo) sum += SolidAngle(p, t);
    // A closed surface covers the whole sphere of 4π once seen from inside, so the sum divides to
    // 1 or -1 there.
    return sum / (4.0 * M_PI);
}

}  // namespace

RoomFault JudgeRoom(const std::vector<const TPlane*>& planes, int turnAs)
{
    if (planes.empty()) return RoomFault::NoVolume;
    std::vector<CornerKey> corners;
    for (const TPlane* pl : planes)
        for (const CornerKey& k : Outline(*pl)) corners.push_back(k);

    // Every edge, cut where another plane's corner lies on it, in pieces: each piece must be
    // met once each way. The planes sharing pieces form one room.
    std::map<std::pair<CornerKey, CornerKey>, std::vector<std::pair<std::size_t, int>>> pieces;
    for (std::size_t p = 0; p < planes.size(); ++p) {
        const std::vector<CornerKey> outline = Outline(*planes[p]);
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const CornerKey a = outline[i], b = outline[(i + 1) % outline.size()];
            // Zero-length edges from repeated corners are skipped, so length2 is never zero below.
            if (a == b) continue;
            double d[3], length2 = 0;
            for (int k = 0; k < 3; ++k) {
                d[k] = static_cast<double>(b[k] - a[k]);
                length2 += d[k] * d[k];
            }
            std::vector<std::pair<double, CornerKey>> cuts{{0.0, a}, {1.0, b}};
            for (const CornerKey& c : corners) {
                double t = 0;
                for (int k = 0; k < 3; ++k) t += static_cast<double>(c[k] - a[k]) * d[k];
                t /= length2;
                // t is the corner's projection along the edge; corners at or beyond the ends do
                // not cut it.
                if (t <= 0 || t >= 1) continue;
                double off2 = 0;
                for (int k = 0; k < 3; ++k) {
                    const double e = static_cast<double>(a[k]) + t * d[k] - static_cast<double>(c[k]);
                    off2 += e * e;
                }
                if (off2 < 2.0) cuts.push_back({t, c});  // within 0.15 mm of the edge
            }
            std::sort(cuts.begin(), cuts.end());
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
                const CornerKey from = cuts[k].second, to = cuts[k + 1].second;
                if (from == to) continue;
                // A piece is keyed by its smaller end first, with +1 or -1 for the way this plane
                // runs it; an edge A to C cut at a corner B of two smaller planes gives pieces AB
                // and BC, each of which must be met once more the other way.
                const bool forward = from < to;
                pieces[forward ? std::make_pair(from, to) : std::make_pair(to, from)].push_back({p, forward ? 1 : -1});
            }
        }
    }
    std::vector<std::size_t> part(planes.size());
    for (std::size_t p = 0; p < part.size(); ++p) part[p] = p;
    // Union-find root with path halving.
    auto root = [&](std::size_t p) {
        while (part[p] != p) p = part[p] = part[part[p]];
        return p;
    };
    for (const auto& [ends, uses] : pieces) {
        // Each piece must be used by exactly two planes running it in opposite directions; a piece
        // used once, or three or more times, gives Open.
        if (uses.size() != 2 || uses[0].second + uses[1].second != 0) return RoomFault::Open;
        // The two planes sharing this piece join one set.
        part[root(uses[0].first)] = root(uses[1].first);
    }

    // Volume by the divergence theorem, signed by the way the triangles turn.
    double sum = 0, size = 0;
    for (const TPlane* pl : planes)
        for (const TTriangle& t : pl->triangulo) {
            const TVector a(t.p0.x, t.p0.y, t.p0.z), b(t.p1.x, t.p1.y, t.p1.z), c(t.p2.x, t.p2.y, t.p2.z);
            // Each triangle adds the signed volume of the tetrahedron it forms with the origin;
            // over a closed surface these sum to the enclosed volume, signed by how the triangles
            // turn. size keeps the largest absolute coordinate.
            sum += a * (b / c) / 6.0;
            for (const TPoint3D& q : {t.p0, t.p1, t.p2})
                size = std::max({size, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        }
    // A room turned inside out holds no volume either.
    if (!(std::fabs(sum) > 1e-6) || (turnAs != 0 && (sum > 0) != (turnAs > 0))) return RoomFault::NoVolume;
    // The volume's sign decides which side of a triangle is outwards below.
    const double turn = sum > 0 ? 1.0 : -1.0;
    // Checked only after the volume: every plane must share plane 0's set.
    for (std::size_t p = 0; p < part.size(); ++p)
        if (root(p) != root(0)) return RoomFault::Parts;

    // Just behind every triangle lies the room, just in front of it the outside: otherwise a
    // part of the room is turned inside out or planes overlap.
    const double step = std::max(1e-5, size * 1e-6);
    for (const TPlane* pl : planes)
        for (const TTriangle& t : pl->triangulo) {
            const TVector e1(t.p1.x - t.p0.x, t.p1.y - t.p0.y, t.p1.z - t.p0.z),
                e2(t.p2.x - t.p0.x, t.p2.y - t.p0.y, t.p2.z - t.p0.z);
            TVector n = e1 / e2;
            const double len = std::sqrt(n * n);
            // Degenerate triangles have no normal and are skipped.
            if (!(len > 1e-12)) continue;
            // Example: a room reaching 30 m uses step max(1e-5, 3e-5) = 3e-5; rooms under 10 m use
            // 1e-5.
            n = n * (turn * step / len);  // outwards
            const TPoint3D c((t.p0.x + t.p1.x + t.p2.x) / 3, (t.p0.y + t.p1.y + t.p2.y) / 3,
                             (t.p0.z + t.p1.z + t.p2.z) / 3);
            // Each triangle costs two winding sums over all triangles, so this grows with the
            // square of the triangle count; the 0.25 tolerance absorbs rounding.
            const double inside = turn * Winding(planes, TPoint3D(c.x - n.x, c.y - n.y, c.z - n.z));
            const double outside = turn * Winding(planes, TPoint3D(c.x + n.x, c.y + n.y, c.z + n.z));
            if (std::fabs(inside - 1.0) > 0.25 || std::fabs(outside) > 0.25) return RoomFault::Folded;
        }
    return RoomFault::None;
}

namespace {

// The pointers stay valid only while planes lives unchanged.
std::vector<const TPlane*> Pointers(const std::vector<TPlane>& planes)
{
    std::vector<const TPlane*> pointers;
    for (const TPlane& p : planes) pointers.push_back(&p);
    return pointers;
}

// The way the designer's quadrilaterals turn around its room: that of the default room.
int StandardTurn()
{
    // Worked out once, on first use, from default RoomDimensions: the sign of six times the
    // default room's volume.
    static const int turn = [] {
        int untriangulated = 0;
        double sum = 0;
        for (const TPlane& pl : StandardRoomPlanes(StandardRoomVertices(RoomDimensions{}), untriangulated))
            for (const TTriangle& t : pl.triangulo) {
                const TVector a(t.p0.x, t.p0.y, t.p0.z), b(t.p1.x, t.p1.y, t.p1.z), c(t.p2.x, t.p2.y, t.p2.z);
                sum += a * (b / c);
            }
        return sum > 0 ? 1 : -1;
    }();
    return turn;
}

}  // namespace

RoomFault JudgeStandardRoom(const RoomDimensions& d)
{
    int untriangulated = 0;
    const std::vector<TPlane> planes = StandardRoomPlanes(StandardRoomVertices(d), untriangulated);
    // Any withheld error text while building counts as a fold, before the geometric checks run.
    if (untriangulated > 0) return RoomFault::Folded;
    return JudgeRoom(Pointers(planes), StandardTurn());
}

std::string RoomFaultText(RoomFault fault)
{
    // None gives an empty text; a value outside the enum falls through to the end.
    switch (fault) {
    case RoomFault::None:
        return {};
    case RoomFault::Open:
        return "the room would be open";
    case RoomFault::Parts:
        return "the room would fall into separate parts";
    case RoomFault::NoVolume:
        return "the room would enclose no volume";
    case RoomFault::Folded:
        return "the room would fold through itself";
    }
    return {};
}

// For each differing field, judges the good dimensions with only that field as typed; fields that
// alone break the room are blamed, and when none does, every changed field is returned. Example:
// L1 and W1 typed, good with L1 fails, with W1 passes: {0}. No differences give an empty list.
std::vector<int> BlamedFields(const RoomDimensions& typed, const RoomDimensions& good)
{
    std::vector<int> changed, blamed;
    for (int f = 0; f < 9; ++f) {
        RoomDimensions t = typed, g = good;
        if (DimensionAt(t, f) == DimensionAt(g, f)) continue;
        changed.push_back(f);
        DimensionAt(g, f) = DimensionAt(t, f);
        if (JudgeStandardRoom(g) != RoomFault::None) blamed.push_back(f);
    }
    return blamed.empty() ? changed : blamed;
}

std::string WriteStandardRoom(TRoom& room, const std::string& handOver)
{
    // The four writers fill the scratch file in order (setup, layers, planes, materials); && stops
    // at the first one AppendedBy reports false.
    return WriteHandOverFile(handOver, [&](const std::string& scratch) {
        const char* f = scratch.c_str();
        return AppendedBy(scratch, [&] { room.WriteDefaultSetup(f); }) &&
               AppendedBy(scratch, [&] { room.SavePlaneLayers(f); }) &&
               AppendedBy(scratch, [&] { room.SavePlanes(f); }) && AppendedBy(scratch, [&] { room.SaveMaterials(f); });
    });
}

bool ParseDimension(const std::string& text, float& value)
{
    // Example: " 4,5 " is trimmed and becomes "4.5", read as 4.5. from_chars refuses a leading
    // '+', and any trailing text fails the res.ptr check; on false, value is left as it was.
    std::string s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    for (char& c : s)
        if (c == ',') c = '.';
    if (s.empty()) return false;
    double v = 0.0;
    const char* end = s.data() + s.size();
    const auto res = std::from_chars(s.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) return false;
    if (v < kMinDimension || v > kMaxDimension) return false;
    value = static_cast<float>(v) == 0.0f ? 0.0f : static_cast<float>(v);  // no -0
    return true;
}

// Answers whether now is before as tidied: the leading number of before, after blanks and an
// optional '+', zero when unreadable, clamped to the dimension range and written by Fixed2.
bool EntryTidied(const std::string& before, const std::string& now)
{
    if (before == now) return false;
    std::size_t start = 0;
    while (start < before.size() && (before[start] == ' ' || before[start] == '\t')) ++start;
    double v = 0;
    const char* first = before.data() + start;
    const char* last = before.data() + before.size();
    if (first != last && *first == '+') ++first;
    if (std::from_chars(first, last, v).ec != std::errc() || !std::isfinite(v)) v = 0;
    v = std::clamp(v, kMinDimension, kMaxDimension);
    if (now != GridEdit::Fixed2(v)) return false;
    // A number the entry reads otherwise ("4,5" as 4) is taken as it now shows.
    float value = 0;
    // True only when before is no valid dimension or reads as that same number: "12abc" passes
    // when now is Fixed2(12), as does "4.567" when it clamps to itself.
    return !ParseDimension(before, value) || value == static_cast<float>(v);
}

std::string DimensionRefusal(const std::string& name, const std::string& text)
{
    float value = 0;
    if (ParseDimension(text, value)) return {};
    return GridEdit::CellRefusal(name + " (m)", "a number from 0 to " + std::to_string(int(kMaxDimension)), text);
}

std::string DesignRefusal(const std::string& name, const std::string& text, RoomFault fault)
{
    return GridEdit::CellRefusal(name + " (m)", "a length that builds a closed room", text) + " With it " +
           RoomFaultText(fault) + ".";
}

// Top view: the outline runs along +y from x = 0 to the far end and back along -y; W1 and W2 are
// used as given even when L1 or L2 is zero.
std::vector<Point2D> StandardRoomPlan(const RoomDimensions& d)
{
    const double x1 = d.L1, x2 = x1 + d.L, x3 = x2 + d.L2;
    const double w1 = d.W1 / 2.0, w = d.W / 2.0, w2 = d.W2 / 2.0;
    return {{0, w1}, {x1, w1}, {x1, w}, {x2, w}, {x3, w2}, {x3, -w2}, {x2, -w}, {x1, -w}, {x1, -w1}, {0, -w1}};
}

std::vector<Point2D> StandardRoomSection(const RoomDimensions& d)
{
    const double x1 = d.L1, x2 = x1 + d.L, x3 = x2 + d.L2;
    // Side view: ceiling at H throughout, the first floor at H1 stepping down to 0 at x1, the last
    // floor rising from 0 at x2 to H2 at x3.
    return {{0, d.H1}, {0, d.H}, {x1, d.H}, {x2, d.H}, {x3, d.H}, {x3, d.H2}, {x2, 0}, {x1, 0}, {x1, d.H1}};
}
