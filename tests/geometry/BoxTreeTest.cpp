#include "geometry/BoxTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// Points of the ray at the box's slabs, sampled densely: a plain answer to whether it meets.
bool PlainMeets(const BoxTree::Box& b, const double o[3], const double d[3], double tmin)
{
    for (double t = tmin; t < 50.0; t += 5e-3) {
        bool in = true;
        for (int a = 0; a < 3; ++a) in = in && o[a] + t * d[a] >= b.lo[a] && o[a] + t * d[a] <= b.hi[a];
        if (in) return true;
    }
    return false;
}

}  // namespace

// Every box the ray passes through is a candidate, whichever way the tree split them; boxes
// flat along an axis (a wall's) and rays along an axis included.
TEST(BoxTree, AlongRayFindsEveryBoxTheRayMeets)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(-10.0, 10.0), size(0.5, 6.0);
    std::vector<BoxTree::Box> boxes(200);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (int a = 0; a < 3; ++a) {
            boxes[i].lo[a] = at(random);
            const bool flat = i % 5 == 0 && static_cast<int>(i / 5 % 3) == a;  // a wall's box
            boxes[i].hi[a] = boxes[i].lo[a] + (flat ? 0.0 : size(random));
        }
    }
    boxes[17].lo[0] = 1.0;  // empty: never a candidate
    boxes[17].hi[0] = 0.0;
    const BoxTree tree(boxes);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::size_t> found;
    std::size_t met = 0;
    for (int r = 0; r < 40; ++r) {
        const double o[3] = {at(random), at(random), at(random)};
        double d[3] = {unit(random), unit(random), unit(random)};
        if (r % 10 == 0) d[0] = d[1] = 0.0;
        if (r % 10 == 1) d[2] = 0.0;
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& c : d) c /= len;
        const double tmin = r % 2 ? 0.0 : -0.5;
        tree.AlongRay(o, d, tmin, found);
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        EXPECT_EQ(std::count(found.begin(), found.end(), 17u), 0);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (i != 17 && PlainMeets(boxes[i], o, d, tmin)) {
                ++met;
                EXPECT_TRUE(std::binary_search(found.begin(), found.end(), i)) << "ray " << r << ", box " << i;
            }
    }
    EXPECT_GT(met, 60u);
}
