// Generated tooth-like shapes with known sizes and axes for the segmentation
// tests: boxes, ellipsoids and capped cylinders, placed by a rotation
// (row-vector convention, p·R) and a translation.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace segtest {

using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::MESH::EDITING::editMeshNode;

// Turns p about the shape's own origin before shifting it, so t ends up as the position of the
// shape's centre whatever R is. box, ellipsoid and cylinder put their vertices through here;
// openDome and tube only add an offset.
inline point3f place(const point3f& p, const matrix4f& R, const point3f& t)
{
    return R.transformVector(p) + t;
}

// Box of half extents h, faces split into n×n quads per side so plane cuts
// see many edges.
inline editMeshNode box(const point3f& h, const matrix4f& R = matrix4f::identity(), const point3f& t = {0, 0, 0},
                        int n = 4)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // The cyclic choice keeps u × v pointing along +axis for all three axes, which the
            // winding below relies on.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Taken before this side's vertices go in, so grid indices count from there. Sides
            // share no vertices: with n = 4 each adds 25, and neighbouring sides meet along a box
            // edge in coincident but separate vertices.
            const NUX::ulong32 base = m.vn();
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j) {
                    point3f p;
                    p[axis] = sign * h[axis];
                    p[u] = h[u] * (-1.0f + 2.0f * float(i) / float(n));
                    p[v] = h[v] * (-1.0f + 2.0f * float(j) / float(n));
                    m.addVertex(place(p, R, t));
                }
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    // a is grid point (i, j) and b the next one along u; a + 1 is the next along
                    // v. With n = 4, i = 1, j = 2 this gives a = base + 7 and b = base + 12.
                    const NUX::ulong32 a = base + NUX::ulong32(i * (n + 1) + j), b = a + NUX::ulong32(n + 1);
                    // Going u before v faces +axis, so the negative side takes the reverse order
                    // to face outward too.
                    if (sign > 0)
                        m.addQuadFace(a, b, b + 1, a + 1);
                    else
                        m.addQuadFace(a, a + 1, b + 1, b);
                }
        }
    }
    return node;
}

// Ellipsoid of semi-axes r (x, y, z), latitude about y.
inline editMeshNode ellipsoid(const point3f& r, const matrix4f& R = matrix4f::identity(),
                              const point3f& t = {0, 0, 0}, int rings = 96, int segments = 128)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    const double pi = std::numbers::pi;
    m.addVertex(place({0, r.y, 0}, R, t));
    // The poles are single vertices, so the rings run from 1 to rings - 1 only. This needs rings
    // of at least 2, or the fans would index a ring that does not exist.
    for (int i = 1; i < rings; ++i) {
        const double th = pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double ph = 2 * pi * j / segments;
            m.addVertex(place({float(r.x * std::sin(th) * std::cos(ph)), float(r.y * std::cos(th)),
                               float(r.z * std::sin(th) * std::sin(ph))},
                              R, t));
        }
    }
    const NUX::ulong32 bottom = m.addVertex(place({0, -r.y, 0}, R, t));
    // Vertex 0 is the top pole, hence the 1 in front; the modulo joins the last segment to the
    // first. With 128 segments at(2, 0) is 129 and at(1, 128) is 1 again.
    auto at = [&](int i, int j) { return NUX::ulong32(1 + (i - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j)
        m.addTriFace(0, at(1, j + 1), at(1, j));
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j)
            m.addQuadFace(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    for (int j = 0; j < segments; ++j)
        m.addTriFace(bottom, at(rings - 1, j), at(rings - 1, j + 1));
    return node;
}

// Cylinder of radius r and half length h along y, capped by triangle fans.
inline editMeshNode cylinder(float r, float h, const matrix4f& R = matrix4f::identity(),
                             const point3f& t = {0, 0, 0}, int rings = 24, int segments = 64)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    const double pi = std::numbers::pi;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double ph = 2 * pi * j / segments;
            m.addVertex(place({float(r * std::cos(ph)), -h + 2 * h * float(i) / float(rings), float(r * std::sin(ph))},
                              R, t));
        }
    auto at = [&](int i, int j) { return NUX::ulong32(i * segments + (j % segments)); };
    // These circles climb in y while the ellipsoid's descend, so the quads step to the next circle
    // first to keep facing outward.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            m.addQuadFace(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    const NUX::ulong32 low = m.addVertex(place({0, -h, 0}, R, t));
    const NUX::ulong32 high = m.addVertex(place({0, h, 0}, R, t));
    // The fans reuse the end circles' vertices, which closes the surface without a seam.
    for (int j = 0; j < segments; ++j) {
        m.addTriFace(low, at(0, j), at(0, j + 1));
        m.addTriFace(high, at(rings, j + 1), at(rings, j));
    }
    return node;
}

inline double angleDegrees(const point3f& a, const point3f& b)
{
    // Neither vector may have zero length, as its length divides here. The sign counts: opposite
    // vectors give 180, not 0.
    const double c = double(a.dot(b)) / (double(a.length()) * double(b.length()));
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN, hence
    // the clamp.
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

} // namespace segtest

namespace segtest {

// A dome open at its base: semi-axes (rx, h, rz) above y = 0 around `at`,
// with its one border along y = 0 (a lower-jaw crown: its root grows towards
// -y). Outward oriented.
inline editMeshNode openDome(float rx, float h, float rz, const point3f& at = {0, 0, 0}, int rings = 12,
                             int segments = 48)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    const double pi = std::numbers::pi;
    m.addVertex(at + point3f{0, h, 0});
    for (int i = 1; i <= rings; ++i) {
        // Only a quarter turn, so the last ring lies at the base up to rounding.
        const double th = 0.5 * pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double ph = 2 * pi * j / segments;
            m.addVertex(at + point3f{float(rx * std::sin(th) * std::cos(ph)), float(h * std::cos(th)),
                                     float(rz * std::sin(th) * std::sin(ph))});
        }
    }
    auto v = [&](int i, int j) { return NUX::ulong32(1 + (i - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j)
        m.addTriFace(0, v(1, j + 1), v(1, j));
    // Unlike in the ellipsoid, ring number rings exists, and its lower side gets no faces: that
    // leaves the one border.
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            m.addTriFace(v(i, j), v(i, j + 1), v(i + 1, j + 1));
            m.addTriFace(v(i, j), v(i + 1, j + 1), v(i + 1, j));
        }
    return node;
}

// A tube along y from yTop (radius rTop, open) down to yBottom (radius
// rBottom), closed there by an apex point unless openBottom. Outward oriented.
inline editMeshNode tube(const point3f& axisAt, float yTop, float yBottom, float rTop, float rBottom,
                         bool openBottom = false, int rings = 20, int segments = 32)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    const double pi = std::numbers::pi;
    for (int i = 0; i <= rings; ++i) {
        const float s = float(i) / float(rings);
        // Height and radius run linearly from top to bottom: from y 0, radius 3 to y -10, radius
        // 1, the halfway circle has y -5 and radius 2. yTop must be above yBottom, or the winding
        // below would face inward.
        const float y = yTop + (yBottom - yTop) * s, r = rTop + (rBottom - rTop) * s;
        for (int j = 0; j < segments; ++j) {
            const double ph = 2 * pi * j / segments;
            m.addVertex(axisAt + point3f{float(r * std::cos(ph)), y, float(r * std::sin(ph))});
        }
    }
    auto at = [&](int i, int j) { return NUX::ulong32(i * segments + (j % segments)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            m.addTriFace(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            m.addTriFace(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    if (!openBottom) {
        // The tip sits one end radius below the last circle, a 45 degree cone, so the closed tube
        // reaches past yBottom: to -11 for yBottom -10 and rBottom 1.
        const NUX::ulong32 apex = m.addVertex(axisAt + point3f{0, yBottom - rBottom, 0});
        for (int j = 0; j < segments; ++j)
            m.addTriFace(at(rings, j), at(rings, j + 1), apex);
    }
    return node;
}

} // namespace segtest
