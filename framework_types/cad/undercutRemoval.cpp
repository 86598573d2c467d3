/*
 * Marks the vertices whose normals face against a direction, and pushes overhanging vertices
 * outwards. Both methods scale the direction to unit length first and leave the caller's mesh as
 * it is, returning results indexed by vertex slot. The marking goes by normals, the block-out by
 * positions alone, so neither needs the other to run first.
 */
#include "framework_types/cad/undercutRemoval.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace NUX::CADENGINE {

using MATH::point3;

namespace {

float dot(const point3<float>& a, const point3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool unitOf(const point3<float>& u, point3<float>& out)
{
    const float l = std::sqrt(dot(u, u));
    // Written as a negation so that a NaN length fails too.
    if (!(l > 0.0f) || !std::isfinite(l))
        return false;
    out = u * (1.0f / l);
    return true;
}

} // namespace

bool undercutRemoval::markVertexInUdercut(const MESH::EDITING::editMeshNode& mesh, const point3<float>& u,
                                          std::vector<std::uint8_t>& flags)
{
    flags.clear();
    point3<float> axis;
    if (!unitOf(u, axis) || mesh.getEditMesh()->liveFn() == 0)
        return false;
    // The mesh is const, so missing normals are computed on a copy.
    MESH::EDITING::editMeshNode work(mesh);
    if (!work.hasVN())
        work.computeVertexFaceNormalizedNormals(true);
    const MESH::editMesh& m = *work.getEditMesh();
    flags.assign(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v) && dot(m.vNor(v), axis) < -1e-3f)
            flags[v] = 1;
    return true;
}

bool undercutRemoval::removeUndercuts(const MESH::EDITING::editMeshNode& mesh, const point3<float>& u,
                                      std::vector<point3<float>>& positions)
{
    positions.clear();
    point3<float> axis;
    const MESH::editMesh& m = *mesh.getEditMesh();
    if (!unitOf(u, axis) || m.liveFn() == 0)
        return false;
    // Frame (e1, e2, axis) about the centroid of the live vertices.
    point3<float> centre(0, 0, 0);
    std::size_t live = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) {
            centre = centre + m.vPos(v);
            ++live;
        }
    centre = centre * (1.0f / float(live));
    // The x axis serves unless the direction runs close to it; the length divided by below then
    // stays above 0.43.
    const point3<float> helper = std::fabs(axis.x) < 0.9f ? point3<float>(1, 0, 0) : point3<float>(0, 1, 0);
    const point3<float> e1 = (helper - axis * dot(helper, axis)) * (1.0f / std::sqrt(1.0f - dot(helper, axis) * dot(helper, axis)));
    const point3<float> e2(axis.y * e1.z - axis.z * e1.y, axis.z * e1.x - axis.x * e1.z, axis.x * e1.y - axis.y * e1.x);

    positions.resize(m.vn());
    std::vector<ulong32> order;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        positions[v] = m.vPos(v);
        if (!m.isVertDeleted(v))
            order.push_back(v);
    }
    const auto height = [&](ulong32 v) { return dot(m.vPos(v) - centre, axis); };
    // Highest first, so that widest holds only radii already passed on the way down.
    std::sort(order.begin(), order.end(), [&](ulong32 a, ulong32 b) { return height(a) > height(b); });

    // Top down: the widest radius seen so far in each sector bounds the ones below.
    std::vector<float> widest(sectors, 0.0f);
    constexpr float twoPi = 6.28318530717958647f;
    for (ulong32 v : order) {
        const point3<float> d = m.vPos(v) - centre;
        const float x = dot(d, e1), y = dot(d, e2), h = dot(d, axis);
        const float r = std::sqrt(x * x + y * y);
        const float phi = std::atan2(y, x);
        // Each sector spans 3 degrees: phi = 0 falls in sector 60, and phi = pi gives 120, which
        // the clamp brings back to 119.
        const int s = std::clamp(int(std::floor((phi + twoPi / 2) / twoPi * sectors)), 0, sectors - 1);
        // A vertex on the axis has no outward direction and keeps its place.
        if (r < widest[s] && r > 1e-6f) {
            // With x = 3, y = 4 and a widest radius of 10, k is 2 and the vertex goes to (6, 8),
            // at the same angle and height.
            const float k = widest[s] / r;
            positions[v] = centre + e1 * (x * k) + e2 * (y * k) + axis * h;
        }
        // Takes the original radius; for a moved vertex it is the smaller one, so the bound
        // stands.
        widest[s] = std::max(widest[s], r);
    }
    return true;
}

} // namespace NUX::CADENGINE
