#include "engine_types/mesh/algo/meshDistance.h"

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

namespace NUX::MESH::ALGO::DISTANCE {

using namespace CGALBRIDGE;
using triangle = kernel::Triangle_3;
using triangleIt = std::vector<triangle>::const_iterator;
using primitive = CGAL::AABB_triangle_primitive<kernel, triangleIt>;
using tree = CGAL::AABB_tree<CGAL::AABB_traits<kernel, primitive>>;

struct meshDistance::impl {
    std::vector<triangle> triangles;
    std::vector<ulong32> faceOf;
    std::vector<vector3> normals;
    tree aabb;
    // Whether the target is closed is only needed by signedDistance. When the
    // target's adjacency is current it is read at once; otherwise the polygon
    // edges are kept and counted on first use, so that building the tree
    // never copies the mesh or builds its adjacency.
    mutable std::once_flag closedOnce;
    mutable bool closed = false;
    mutable std::vector<std::uint64_t> edges;

    bool isClosed() const
    {
        std::call_once(closedOnce, [this] {
            if (edges.empty()) return;
            std::sort(edges.begin(), edges.end());
            bool ok = true;
            for (std::size_t i = 0; i < edges.size() && ok;) {
                std::size_t j = i + 1;
                while (j < edges.size() && edges[j] == edges[i]) ++j;
                ok = j - i == 2;
                i = j;
            }
            closed = ok;
            std::vector<std::uint64_t>().swap(edges);
        });
        return closed;
    }
};

meshDistance::meshDistance(const editMesh& m) : impl_(std::make_unique<impl>())
{
    const bool adjacency = !m.getNeedUpdateEVEF();
    if (adjacency) {
        impl_->closed = m.liveFn() > 0;
        for (ulong32 e = 0; e < m.en() && impl_->closed; ++e)
            if (!m.isEdgeDeleted(e) && m.E2FNUM(e) != 2) impl_->closed = false;
    }
    impl_->triangles.reserve(m.fn());
    impl_->faceOf.reserve(m.fn());
    impl_->normals.reserve(m.fn());
    if (!adjacency) impl_->edges.reserve(std::size_t(m.fn()) * 3);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        if (!adjacency)
            for (ulong32 i = 0; i < n; ++i) {
                const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % n);
                impl_->edges.push_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b));
            }
        const point a = toPoint(m.vPos(m.F2V(f, 0)));
        for (ulong32 i = 1; i + 1 < n; ++i) {
            const triangle t(a, toPoint(m.vPos(m.F2V(f, i))), toPoint(m.vPos(m.F2V(f, i + 1))));
            if (t.is_degenerate()) continue;
            impl_->triangles.push_back(t);
            impl_->faceOf.push_back(f);
            impl_->normals.push_back(CGAL::cross_product(t[1] - t[0], t[2] - t[0]));
        }
    }
    impl_->aabb.insert(impl_->triangles.cbegin(), impl_->triangles.cend());
    if (!impl_->triangles.empty()) impl_->aabb.accelerate_distance_queries();
}

meshDistance::~meshDistance() = default;

bool meshDistance::isEmpty() const { return impl_->triangles.empty(); }

bool meshDistance::closestPoint(const point3f& q, point3f& closest, ulong32& face) const
{
    if (isEmpty()) return false;
    const auto [p, it] = impl_->aabb.closest_point_and_primitive(toPoint(q));
    closest = toPoint3f(p);
    face = impl_->faceOf[std::size_t(it - impl_->triangles.cbegin())];
    return true;
}

float meshDistance::distance(const point3f& q) const
{
    if (isEmpty()) return std::numeric_limits<float>::infinity();
    return float(std::sqrt(impl_->aabb.squared_distance(toPoint(q))));
}

float meshDistance::signedDistance(const point3f& q) const
{
    if (isEmpty()) return std::numeric_limits<float>::infinity();
    const point pq = toPoint(q);
    const auto [p, it] = impl_->aabb.closest_point_and_primitive(pq);
    const float d = float(std::sqrt(CGAL::squared_distance(pq, p)));
    bool inside;
    if (impl_->isClosed()) {
        // Parity of crossings along a few fixed, skewed directions; the majority decides.
        static const double dirs[3][3] = {{0.5773, 0.5774, 0.5775}, {-0.7071, 0.1, 0.7}, {0.3, -0.9, 0.31}};
        int votes = 0;
        for (const auto& dv : dirs) {
            const kernel::Ray_3 ray(pq, vector3(dv[0], dv[1], dv[2]));
            votes += (impl_->aabb.number_of_intersected_primitives(ray) % 2) ? 1 : 0;
        }
        inside = votes >= 2;
    } else {
        inside = (pq - p) * impl_->normals[std::size_t(it - impl_->triangles.cbegin())] < 0;
    }
    return inside ? -d : d;
}

bool colourByDistance(editMesh& mesh, const editMesh& target, float range, ulong32 layer)
{
    if (!(range > 0)) return false;
    const meshDistance dist(target);
    if (dist.isEmpty()) return false;
    auto& ch = mesh.addVertexChannel("distance", 1);
    for (ulong32 v = 0; v < mesh.vn(); ++v) {
        if (mesh.isVertDeleted(v)) continue;
        const float d = dist.signedDistance(mesh.vPos(v));
        ch.values[v] = d;
        const float s = std::clamp(d / range, -1.0f, 1.0f);
        vertexColor c;
        c.r = std::uint8_t(255 * std::max(0.0f, s));
        c.b = std::uint8_t(255 * std::max(0.0f, -s));
        c.g = std::uint8_t(255 * (1.0f - std::fabs(s)));
        c.a = 255;
        mesh.vCol(v, layer) = c;
    }
    mesh.setVertexColorsAreUpdatedFlag(true);
    return true;
}

} // namespace NUX::MESH::ALGO::DISTANCE
