#include "analysis/teethSection.h"

#include "engine_types/mesh/meshInterface.h"

#include <cmath>
#include <utility>

namespace teethSection {

point facingNormal(const point& a, const point& b, const point& inside)
{
    const point d(b.x - a.x, b.y - a.y, 0.0f);
    if (d.length() < 1e-6f)
        return point(1.0f, 0.0f, 0.0f);
    point n = point(d.y, -d.x, 0.0f).normalized();
    const point mid = (a + b) * 0.5f;
    const point toInside(inside.x - mid.x, inside.y - mid.y, 0.0f);
    if (n.dot(toInside) < 0.0f)
        n = n * -1.0f;
    return n;
}

std::vector<std::pair<point, point>> cut(const NUX::MESH::meshInterface& mesh, const point& a, const point& normal)
{
    std::vector<std::pair<point, point>> segments;
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        NUX::ulong32 v[3];
        point q[3];
        float d[3];
        for (NUX::ulong32 k = 0; k < 3; ++k) {
            v[k] = mesh.fV(f, k);
            q[k] = mesh.vPos(v[k]);
            d[k] = (q[k] - a).dot(normal);
        }
        // A vertex on the plane counts on the positive side, so that each
        // crossed face has exactly two crossed edges. An edge is always cut
        // from its lower-numbered vertex, so the two faces beside it give the
        // same point and the section's segments join exactly.
        point ends[2];
        int found = 0;
        for (int k = 0; k < 3 && found < 2; ++k) {
            int i = k, j = (k + 1) % 3;
            if ((d[i] < 0.0f) == (d[j] < 0.0f))
                continue;
            if (v[j] < v[i])
                std::swap(i, j);
            const float t = d[i] / (d[i] - d[j]);
            ends[found++] = q[i] + (q[j] - q[i]) * t;
        }
        if (found == 2)
            segments.emplace_back(ends[0], ends[1]);
    }
    return segments;
}

} // namespace teethSection
