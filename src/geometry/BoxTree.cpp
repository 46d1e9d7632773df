/*
 * Builds the tree top-down over the items whose boxes are not empty, kept as indices in order_ so
 * that each leaf covers one contiguous run and every item lies in exactly one leaf. Build splits a
 * node's run at the median of box centres along the axis where the centres spread widest. Walk
 * goes depth-first with a fixed stack, skipping every node whose box the ray misses, and hands
 * each item of a reached leaf to the visitor.
 */
#include "geometry/BoxTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr unsigned kLeafItems = 4;

// Whether the ray meets the box at some t >= tmin.
bool Meets(const BoxTree::Box& b, const double o[3], const double d[3], double tmin)
{
    // Slab test: the ray's t range starts at tmin and is narrowed axis by axis, so a box wholly
    // behind tmin is missed; along an axis the ray runs parallel to, the origin must lie within
    // the slab.
    double t0 = tmin, t1 = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.0) {
            if (o[a] < b.lo[a] || o[a] > b.hi[a]) return false;
            continue;
        }
        double near = (b.lo[a] - o[a]) / d[a], far = (b.hi[a] - o[a]) / d[a];
        if (near > far) std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        // Written as !(t0 <= t1) so that NaN bounds also count as a miss.
        if (!(t0 <= t1)) return false;
    }
    return true;
}

}  // namespace

BoxTree::BoxTree(const std::vector<Box>& boxes)
{
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].lo[0] <= boxes[i].hi[0] && boxes[i].lo[1] <= boxes[i].hi[1] && boxes[i].lo[2] <= boxes[i].hi[2])
            order_.push_back(static_cast<unsigned>(i));
    if (order_.empty()) return;
    // Only a size hint: Build reaches nodes_ by index, so growth past it does no harm.
    nodes_.reserve(2 * order_.size() / kLeafItems + 2);
    Build(0, static_cast<unsigned>(order_.size()), boxes);
}

unsigned BoxTree::Build(unsigned first, unsigned count, const std::vector<Box>& boxes)
{
    // The node is appended before its children, so the root is node 0; nodes_[at] is looked up
    // again after each recursive call, which may reallocate.
    const unsigned at = static_cast<unsigned>(nodes_.size());
    nodes_.emplace_back();
    Box box;
    double clo[3], chi[3];  // the box of the items' centres
    for (int a = 0; a < 3; ++a) {
        box.lo[a] = clo[a] = std::numeric_limits<double>::infinity();
        box.hi[a] = chi[a] = -std::numeric_limits<double>::infinity();
    }
    for (unsigned i = first; i < first + count; ++i) {
        const Box& b = boxes[order_[i]];
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], b.lo[a]);
            box.hi[a] = std::max(box.hi[a], b.hi[a]);
            const double c = 0.5 * (b.lo[a] + b.hi[a]);
            clo[a] = std::min(clo[a], c);
            chi[a] = std::max(chi[a], c);
        }
    }
    nodes_[at].box = box;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (chi[a] - clo[a] > chi[axis] - clo[axis]) axis = a;
    // A run becomes a leaf at four items or fewer, or when all its centres coincide and no axis
    // can part them.
    if (count <= kLeafItems || !(chi[axis] > clo[axis])) {
        nodes_[at].first = first;
        nodes_[at].count = count;
        return at;
    }
    // Split at the median centre along the widest spread of centres.
    const unsigned half = count / 2;
    // Twice the centre, which orders the items the same without the halving; ties go by item
    // number, so the tree is the same on every run.
    auto centre = [&](unsigned i) { return boxes[i].lo[axis] + boxes[i].hi[axis]; };
    std::nth_element(
        order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
        [&](unsigned x, unsigned y) { return centre(x) < centre(y) || (centre(x) == centre(y) && x < y); });
    const unsigned left = Build(first, half, boxes);
    const unsigned right = Build(first + half, count - half, boxes);
    nodes_[at].left = left;
    nodes_[at].right = right;
    return at;
}

template <class Visit> void BoxTree::Walk(const double origin[3], const double dir[3], double tmin, Visit&& visit) const
{
    if (nodes_.empty()) return;
    unsigned stack[128];
    unsigned depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const Node& n = nodes_[stack[--depth]];
        if (!Meets(n.box, origin, dir, tmin)) continue;
        if (n.count > 0) {
            for (unsigned i = n.first; i < n.first + n.count; ++i) visit(static_cast<std::size_t>(order_[i]));
        } else if (depth + 2 <= sizeof stack / sizeof stack[0]) {
            // Right is pushed first so that the left child is visited first.
            stack[depth++] = n.right;
            stack[depth++] = n.left;
        }
    }
}

void BoxTree::AlongRay(const double origin[3], const double dir[3], double tmin,
                       const std::function<void(std::size_t)>& visit) const
{
    Walk(origin, dir, tmin, visit);
}

void BoxTree::AlongRay(const double origin[3], const double dir[3], double tmin, std::vector<std::size_t>& out) const
{
    out.clear();
    Walk(origin, dir, tmin, [&out](std::size_t i) { out.push_back(i); });
    // Each item sits in one leaf, so the sorted list holds each candidate once.
    std::sort(out.begin(), out.end());
}
