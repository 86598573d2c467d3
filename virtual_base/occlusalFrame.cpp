/*
 * Reduces each arch mesh to two mean points, one of all its live vertices and one of its open
 * border, and derives the case's up direction from them. The differences between these points are
 * scaled to unit length, summed and normalised, then replaced by a frame axis when close to one.
 * That direction goes on to the rotation builder, which returns the placement of the bases.
 * Nothing is kept between calls.
 */
#include "virtual_base/occlusalFrame.h"

#include "engine_types/mesh/editMeshNode.h"

#include <array>
#include <cmath>

namespace NUX::ORTHOENGINE {

using point3f = MATH::point3<float>;
using point3d = MATH::point3<double>;
using MESH::EDITING::editMeshNode;

namespace {

struct archCentres {
    bool valid = false, bordered = false;
    point3d all{0, 0, 0}, border{0, 0, 0};
};

// The mean of the arch's live vertices and of its open border's vertices.
archCentres centresOf(const editMeshNode* arch)
{
    archCentres c;
    if (arch == nullptr || arch->fn() == 0)
        return c;
    const MESH::editMesh& m = *arch->getEditMesh();
    std::size_t n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v))
            continue;
        const point3f& p = m.vPos(v);
        c.all = c.all + point3d(p.x, p.y, p.z);
        ++n;
    }
    if (n == 0)
        return c;
    c.all = c.all * (1.0 / double(n));
    c.valid = true;
    // The border needs the adjacency: a copy gets it when the arch has none.
    editMeshNode copy;
    const MESH::editMesh* e = &m;
    if (!m.hasEVEF()) {
        copy = *arch;
        copy.getEditMesh()->computeEVEF();
        e = copy.getEditMesh();
    }
    std::size_t k = 0;
    // An edge with exactly one face lies on the open border. Both its ends are added, so a vertex
    // shared by two border edges counts twice, and k counts the added ends to keep the mean right.
    for (ulong32 edge = 0; edge < e->en(); ++edge) {
        if (e->isEdgeDeleted(edge) || e->eFNum(edge) != 1)
            continue;
        for (ulong32 i = 0; i < 2; ++i) {
            const point3f& p = e->vPos(e->eV(edge, i));
            c.border = c.border + point3d(p.x, p.y, p.z);
            ++k;
        }
    }
    if (k > 0) {
        c.border = c.border * (1.0 / double(k));
        c.bordered = true;
    }
    return c;
}

// A vector too short to give a direction becomes zero, so it adds nothing to the sum in
// caseVertical and the final test there can detect it.
point3d unit(const point3d& v)
{
    const double l = std::sqrt(v.dot(v));
    return l > 1e-9 ? v * (1.0 / l) : point3d(0, 0, 0);
}

} // namespace

point3f caseVertical(const editMeshNode* upper, const editMeshNode* lower)
{
    const archCentres u = centresOf(upper), l = centresOf(lower);
    point3d up(0, 0, 0);
    // Each clue enters as a unit vector, so a large distance between centres does not outweigh the
    // others.
    if (u.valid && l.valid)
        up = up + unit(u.all - l.all);
    // The lower crowns face up, the upper ones down.
    if (l.bordered)
        up = up + unit(l.all - l.border);
    if (u.bordered)
        up = up + unit(u.border - u.all);
    up = unit(up);
    if (up.dot(up) == 0.0)
        return {0, 0, 1};
    // The cosine is about 0.94, and axes stand 90 degrees apart, so at most one can pass and their
    // order does not matter. For example, (0, -0.96, 0.28) gives c = -0.96 on y and returns -y.
    const double cosLimit = std::cos(20.0 * 3.14159265358979323846 / 180.0);
    const std::array<point3d, 3> axes{point3d(1, 0, 0), point3d(0, 1, 0), point3d(0, 0, 1)};
    for (const point3d& a : axes) {
        const double c = up.dot(a);
        if (std::fabs(c) >= cosLimit)
            return c > 0 ? point3f(float(a.x), float(a.y), float(a.z)) : point3f(float(-a.x), float(-a.y), float(-a.z));
    }
    return {float(up.x), float(up.y), float(up.z)};
}

MATH::matrix4<float> baseFrameAlong(const point3f& vertical)
{
    MATH::matrix4<float> m(true);
    const point3f v = vertical.normalized();
    const float c = v.z;
    // Near c = -1 the factor 1 / (1 + c) below would blow up, so this case is set directly.
    if (c <= -1.0f + 1e-6f) {
        // Upside down: half a turn about x.
        m(1, 1) = -1.0f;
        m(2, 2) = -1.0f;
        return m;
    }
    // Rodrigues' rotation about k = z x v: e + k x e + k x (k x e) / (1 + c).
    const point3f k(-v.y, v.x, 0.0f);
    // For a vertical of +y, k is (-1, 0, 0) and c is 0: row y becomes (0, 0, -1) and row z becomes
    // (0, 1, 0).
    for (int i = 0; i < 3; ++i) {
        const point3f e(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
        const point3f r = e + k.cross(e) + k.cross(k.cross(e)) * (1.0f / (1.0f + c));
        m(i, 0) = r.x;
        m(i, 1) = r.y;
        m(i, 2) = r.z;
    }
    return m;
}

MATH::matrix4<float> occlusalBaseFrame(const editMeshNode* upper, const editMeshNode* lower)
{
    return baseFrameAlong(caseVertical(upper, lower));
}

} // namespace NUX::ORTHOENGINE
