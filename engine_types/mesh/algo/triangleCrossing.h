// Whether two triangles of a mesh cross, judged exactly on their positions
// as they are: they count only when they meet beyond the corners they share
// by index (with no shared corner any contact counts; with one, an opposite
// side of one meets the other; with a shared edge, they are coplanar and lie
// on the same side of it; three shared corners are a double). Only the
// algorithm sources in this folder include it.
#pragma once

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"

#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace NUX::MESH::ALGO::CGALBRIDGE {

inline bool trianglesCross(const std::array<point, 3>& a, const std::array<std::uint64_t, 3>& ia,
                           const std::array<point, 3>& b, const std::array<std::uint64_t, 3>& ib)
{
    int sa[2] = {-1, -1}, sb[2] = {-1, -1}, shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (ia[i] == ib[j]) {
                if (shared == 2) return true;
                sa[shared] = i;
                sb[shared] = j;
                ++shared;
            }
    const kernel::Triangle_3 ta(a[0], a[1], a[2]), tb(b[0], b[1], b[2]);
    if (shared == 0) return CGAL::do_intersect(ta, tb);
    if (shared == 1) {
        // Neighbours around a corner mostly have each side opposite it
        // clear of the other's box: that is settled without the exact test.
        auto meets = [](const point& p, const point& q, const std::array<point, 3>& t) {
            for (int k = 0; k < 3; ++k) {
                const double lo = std::min(p[k], q[k]), hi = std::max(p[k], q[k]);
                if (hi < std::min({t[0][k], t[1][k], t[2][k]}) || lo > std::max({t[0][k], t[1][k], t[2][k]}))
                    return false;
            }
            return true;
        };
        const int i = sa[0], j = sb[0];
        const point &a1 = a[(i + 1) % 3], &a2 = a[(i + 2) % 3], &b1 = b[(j + 1) % 3], &b2 = b[(j + 2) % 3];
        return (meets(a1, a2, b) && CGAL::do_intersect(kernel::Segment_3(a1, a2), tb)) ||
               (meets(b1, b2, a) && CGAL::do_intersect(kernel::Segment_3(b1, b2), ta));
    }
    const point& p = a[sa[0]];
    const point& q = a[sa[1]];
    const point& r = a[3 - sa[0] - sa[1]];
    const point& s = b[3 - sb[0] - sb[1]];
    return CGAL::coplanar(p, q, r, s) && CGAL::coplanar_orientation(p, q, r, s) == CGAL::POSITIVE;
}

} // namespace NUX::MESH::ALGO::CGALBRIDGE
