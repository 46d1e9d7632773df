#pragma once
// A bounding-volume tree over axis-aligned boxes (one per item, e.g. per plane): which items'
// boxes a ray passes through, without testing every item. It only narrows the candidates; the
// caller's own exact test decides, so results do not depend on the tree.

#include <cstddef>
#include <functional>
#include <vector>

class BoxTree {
public:
    struct Box {
        double lo[3], hi[3];
    };
    BoxTree() = default;
    // Items are numbered as in boxes; an empty box (lo above hi) is never a candidate.
    explicit BoxTree(const std::vector<Box>& boxes);

    // Calls visit(item) once for every item whose box the ray from origin along dir meets at a
    // distance t >= tmin (in units of dir's length), in no particular order.
    void AlongRay(const double origin[3], const double dir[3], double tmin,
                  const std::function<void(std::size_t)>& visit) const;
    // The same into out (cleared first), in increasing item order.
    void AlongRay(const double origin[3], const double dir[3], double tmin, std::vector<std::size_t>& out) const;

private:
    struct Node {
        Box box;
        unsigned first = 0, count = 0;  // a leaf: items order_[first .. first + count)
        unsigned left = 0, right = 0;   // else its children
    };
    unsigned Build(unsigned first, unsigned count, const std::vector<Box>& boxes);
    template <class Visit> void Walk(const double origin[3], const double dir[3], double tmin, Visit&& visit) const;

    std::vector<Node> nodes_;
    std::vector<unsigned> order_;
};
