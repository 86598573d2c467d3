/*
 * Cuts a mesh along an arbitrary plane, or along a list of levels parallel to it, by reducing the
 * task to an axis-aligned cut. splitByPlane copies the input, rotates the copy so that the plane's
 * normal points along +y, cuts across y through sl and cutAcrossAxis, then returns the vertices to
 * the original frame. The public operators only fill in a full mask where none is given and choose
 * between one level and a list.
 */
#include "cadengine/splitMeshWithPlaneFunctor.h"

#include "cadengine/levelCut.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

namespace {

// Rotation as a row-major 3x3 matrix in double precision.
struct rotation {
    std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};

    // The rotation taking the unit vector `from` onto the unit vector `to`.
    static rotation align(const point3f& from, const point3f& to)
    {
        rotation q;
        const double fx = from.x, fy = from.y, fz = from.z, tx = to.x, ty = to.y, tz = to.z;
        const double vx = fy * tz - fz * ty, vy = fz * tx - fx * tz, vz = fx * ty - fy * tx;
        const double c = fx * tx + fy * ty + fz * tz;
        if (vx == 0 && vy == 0 && vz == 0) {
            if (c >= 0) return q;
            // Opposite vectors: half a turn about an axis perpendicular to both.
            double ax = 0, ay = 0, az = 0;
            // The helper axis must not be nearly parallel to from, or the cross product below
            // would be close to zero. With |fx| under 0.9 its length is at least about 0.43.
            if (std::fabs(fx) < 0.9) ax = 1; else ay = 1;
            // a = unit(axis x from) is perpendicular to from.
            double px = ay * fz - az * fy, py = az * fx - ax * fz, pz = ax * fy - ay * fx;
            const double l = std::sqrt(px * px + py * py + pz * pz);
            px /= l, py /= l, pz /= l;
            // Half a turn about the unit vector p is 2pp^T - I, which negates everything
            // perpendicular to p. For from = (0, -1, 0), p is (0, 0, -1) and the matrix is
            // diag(-1, -1, 1), giving (0, 1, 0).
            q.r = {2 * px * px - 1, 2 * px * py, 2 * px * pz, 2 * py * px, 2 * py * py - 1, 2 * py * pz,
                   2 * pz * px, 2 * pz * py, 2 * pz * pz - 1};
            return q;
        }
        // Rodrigues' formula without trigonometry: I + [v] + k[v]^2, where v is the cross product
        // and c the cosine. Taking (1, 0, 0) to (0, 1, 0) has v = (0, 0, 1), c = 0 and k = 1, so
        // the first column becomes (0, 1, 0).
        const double k = 1.0 / (1.0 + c);
        q.r = {1 - k * (vy * vy + vz * vz), -vz + k * vx * vy,          vy + k * vx * vz,
               vz + k * vx * vy,          1 - k * (vx * vx + vz * vz), -vx + k * vy * vz,
               -vy + k * vx * vz,         vx + k * vy * vz,           1 - k * (vx * vx + vy * vy)};
        return q;
    }
    // The transpose, which for a rotation matrix is its inverse.
    rotation inverse() const { return {{r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]}}; }
    point3f rotate(const point3f& p) const
    {
        const double x = p.x, y = p.y, z = p.z;
        return point3f(float(r[0] * x + r[1] * y + r[2] * z), float(r[3] * x + r[4] * y + r[5] * z),
                       float(r[6] * x + r[7] * y + r[8] * z));
    }
};

} // namespace

void splitMeshWithPlaneFunctor::sl(editMeshNode& node, const std::vector<std::uint8_t>& mask, point3f& axis,
                                   float step, float level, std::vector<std::uint8_t>& flags, ulong32 passes,
                                   const wstring& /*name*/) const
{
    cutAcrossAxis(node, mask, axis, step, {level}, flags, passes, cutBorder, 0.001);
}

void splitMeshWithPlaneFunctor::sl(editMeshNode& node, const std::vector<std::uint8_t>& mask, point3f& axis,
                                   float step, const std::vector<float>& levels, std::vector<std::uint8_t>& flags,
                                   ulong32 passes, const wstring& /*name*/) const
{
    cutAcrossAxis(node, mask, axis, step, levels, flags, passes, cutBorder, 0.001);
}

bool splitMeshWithPlaneFunctor::splitByPlane(const editMeshNode& in, const std::vector<std::uint8_t>& mask,
                                             const MATH::plane3<float>& plane, const std::vector<float>* levels,
                                             editMeshNode& out) const
{
    out = in;
    point3f n = plane.normal;
    // Snapping tiny components to zero makes an almost axis-aligned normal exactly aligned: (1e-8,
    // 1, 0) becomes (0, 1, 0) and the rotation is then the identity. This happens before
    // normalising, so a normal with all components this small is rejected below.
    for (int c = 0; c < 3; ++c)
        if (std::fabs(n[c]) < 1.1920929e-7f) n[c] = 0.0f;
    if (n.normalize() == 0.0f || !std::isfinite(n.x + n.y + n.z)) {
        std::printf("splitMeshWithPlaneFunctor::operator(): plane without a normal, nothing cut\n");
        return false;
    }
    // Any point of the plane would do, since after the rotation they share one y. For the plane x
    // = 5 with normal (1, 0, 0), p0 = (5, 0, 0) turns into (0, 5, 0) and the cut lies at y = 5 +
    // offset.
    const point3f p0 = plane.project(point3f(0, 0, 0));
    const point3f up(0, 1, 0);
    const rotation q = rotation::align(n, up), back = q.inverse();
    const point3f p0r = q.rotate(p0);
    editMesh& m = *out.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) m.vPos(v) = q.rotate(m.vPos(v));
    std::vector<std::uint8_t> flags;
    point3f axis = up;
    // Listed levels are used as they are, without offset or p0r.y. They are heights along the unit
    // normal measured from the origin, not distances from the plane.
    if (levels) sl(out, mask, axis, 1.0f, *levels, flags, 0, wstring());
    else sl(out, mask, axis, 1.0f, offset + p0r.y, flags, 0, wstring());
    const editMesh& src = *in.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        // Vertices that came from the input get their stored positions back, so the round trip
        // adds no rounding error to them. Only vertices appended by the cut are rotated back,
        // which relies on the cut leaving existing indices unchanged.
        m.vPos(v) = v < src.vn() ? src.vPos(v) : back.rotate(m.vPos(v));
    }
    return false;
}

bool splitMeshWithPlaneFunctor::operator()(const editMeshNode& in, const MATH::plane3<float>& plane, editMeshNode& out,
                                           std::vector<ulong32>& indices) const
{
    return (*this)(in, std::vector<std::uint8_t>(in.vn(), 1), plane, out, indices);
}

bool splitMeshWithPlaneFunctor::operator()(const editMeshNode& in, const std::vector<std::uint8_t>& mask,
                                           const MATH::plane3<float>& plane, editMeshNode& out,
                                           std::vector<ulong32>& /*indices*/) const
{
    // The null level list selects the single cut at the plane itself, shifted by offset.
    return splitByPlane(in, mask, plane, nullptr, out);
}

bool splitMeshWithPlaneFunctor::operator()(const editMeshNode& in, const MATH::plane3<float>& plane,
                                           const std::vector<float>& levels, editMeshNode& out,
                                           std::vector<ulong32>& indices) const
{
    return (*this)(in, std::vector<std::uint8_t>(in.vn(), 1), plane, levels, out, indices);
}

bool splitMeshWithPlaneFunctor::operator()(const editMeshNode& in, const std::vector<std::uint8_t>& mask,
                                           const MATH::plane3<float>& plane, const std::vector<float>& levels,
                                           editMeshNode& out, std::vector<ulong32>& /*indices*/) const
{
    return splitByPlane(in, mask, plane, &levels, out);
}

} // namespace NUX::CADENGINE
