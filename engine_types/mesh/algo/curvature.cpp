#include "engine_types/mesh/algo/curvature.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace NUX::MESH::ALGO::SURFACE {

namespace {

using vec3 = Eigen::Vector3d;

vec3 pos(const editMesh& m, ulong32 v)
{
    const point3f& p = m.vPos(v);
    return {p.x, p.y, p.z};
}

// Unnormalised normal (twice the area for a triangle) of a polygon.
vec3 faceCross(const editMesh& m, ulong32 f)
{
    vec3 n = vec3::Zero();
    const vec3 o = pos(m, m.F2V(f, 0));
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) n += (pos(m, m.F2V(f, i)) - o).cross(pos(m, m.F2V(f, i + 1)) - o);
    return n;
}

} // namespace

bool computeCurvature(editMesh& m, curvatureDescriptor& out, float radius)
{
    out = curvatureDescriptor();
    if (m.liveFn() == 0) return false;
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    const ulong32 nv = m.vn(), nf = m.fn(), ne = m.en();

    std::vector<vec3> fn(nf, vec3::Zero());
    std::vector<double> area(nf, 0.0);
    for (ulong32 f = 0; f < nf; ++f) {
        if (m.isFaceDeleted(f)) continue;
        out.faces.push_back(f);
        fn[f] = faceCross(m, f);
        area[f] = 0.5 * fn[f].norm();
        if (area[f] > 0) fn[f] /= 2 * area[f];
    }
    // Signed bending angle of each manifold edge: positive where the surface
    // turns away from its normals (convex).
    std::vector<double> bend(ne, 0.0);
    for (ulong32 e = 0; e < ne; ++e) {
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 2) continue;
        const ulong32 f0 = m.eF(e, 0), f1 = m.eF(e, 1);
        if (area[f0] <= 0 || area[f1] <= 0) continue;
        const double angle = std::acos(std::clamp(fn[f0].dot(fn[f1]), -1.0, 1.0));
        // The side of f0's plane on which f1's far corners lie.
        const vec3 a = pos(m, m.E2V(e, 0));
        double side = 0;
        for (ulong32 i = 0; i < m.F2VNUM(f1); ++i) side += fn[f0].dot(pos(m, m.F2V(f1, i)) - a);
        bend[e] = side <= 0 ? angle : -angle;
    }

    out.maxDirections.assign(nv, point3f(0, 0, 0));
    out.minDirections.assign(nv, point3f(0, 0, 0));
    out.curvatures.assign(nv, point3f(0, 0, 0));
    std::vector<ulong32> stamp(nf, editMesh::invalid), edgeStamp(ne, editMesh::invalid), edgeHits(ne, 0);
    std::vector<ulong32> patch, edgesUsed;
    const double r2 = double(radius) * double(radius);
    for (ulong32 v = 0; v < nv; ++v) {
        if (m.isVertDeleted(v) || m.V2ENUM(v) == 0) continue;
        patch.clear();
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
            const ulong32 e = m.V2E(v, i);
            for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                const ulong32 f = m.eF(e, k);
                if (stamp[f] == v || m.isFaceDeleted(f)) continue;
                stamp[f] = v;
                patch.push_back(f);
            }
        }
        if (patch.empty()) continue;
        // The tangent plane is the one-ring's, however far the patch grows.
        vec3 normal = vec3::Zero();
        for (ulong32 f : patch) normal += area[f] * fn[f];
        const vec3 p = pos(m, v);
        if (radius > 0)
            for (std::size_t j = 0; j < patch.size(); ++j)
                for (ulong32 c = 0; c < m.F2VNUM(patch[j]); ++c) {
                    const ulong32 e = m.F2E(patch[j], c);
                    if (e == editMesh::invalid) continue;
                    for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                        const ulong32 g = m.eF(e, k);
                        if (stamp[g] == v || m.isFaceDeleted(g)) continue;
                        bool inside = true;
                        for (ulong32 q = 0; q < m.F2VNUM(g) && inside; ++q)
                            inside = (pos(m, m.F2V(g, q)) - p).squaredNorm() <= r2;
                        if (!inside) continue;
                        stamp[g] = v;
                        patch.push_back(g);
                    }
                }
        // Tensor: edges weighted by the share of their faces inside the patch.
        double patchArea = 0;
        edgesUsed.clear();
        for (ulong32 f : patch) {
            patchArea += area[f];
            for (ulong32 c = 0; c < m.F2VNUM(f); ++c) {
                const ulong32 e = m.F2E(f, c);
                if (e == editMesh::invalid) continue;
                if (edgeStamp[e] != v) {
                    edgeStamp[e] = v;
                    edgeHits[e] = 0;
                    edgesUsed.push_back(e);
                }
                ++edgeHits[e];
            }
        }
        if (patchArea <= 0 || normal.norm() == 0) continue;
        normal.normalize();
        Eigen::Matrix3d T = Eigen::Matrix3d::Zero();
        for (ulong32 e : edgesUsed) {
            if (bend[e] == 0) continue;
            const vec3 d = pos(m, m.E2V(e, 1)) - pos(m, m.E2V(e, 0));
            const double len = d.norm();
            if (len == 0) continue;
            const vec3 u = d / len;
            T += (0.5 * edgeHits[e] * bend[e] * len) * (u * u.transpose());
        }
        T /= patchArea;
        // The tensor restricted to the tangent plane; its eigenvector of the
        // larger bending is the direction of least curvature and vice versa.
        vec3 t1 = normal.unitOrthogonal(), t2 = normal.cross(t1);
        Eigen::Matrix2d M;
        M << t1.dot(T * t1), t1.dot(T * t2), t2.dot(T * t1), t2.dot(T * t2);
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> es(M);
        const Eigen::Vector2d lam = es.eigenvalues(); // ascending
        const Eigen::Matrix2d ev = es.eigenvectors();
        const vec3 dirOfLow = (ev(0, 0) * t1 + ev(1, 0) * t2).normalized();
        const vec3 dirOfHigh = (ev(0, 1) * t1 + ev(1, 1) * t2).normalized();
        // Curvature along a direction is the eigenvalue of the other one.
        const double kmax = lam(1), kmin = lam(0);
        const vec3 maxDir = dirOfLow, minDir = dirOfHigh;
        out.maxDirections[v] = point3f(float(maxDir.x()), float(maxDir.y()), float(maxDir.z()));
        out.minDirections[v] = point3f(float(minDir.x()), float(minDir.y()), float(minDir.z()));
        out.curvatures[v] = point3f(float(kmax), float(kmin), float(0.5 * (kmax + kmin)));
        out.vertices.push_back(v);
    }
    return true;
}

bool computeCurvature(EDITING::editMeshNode& node, curvatureDescriptor& out, float radius)
{
    return computeCurvature(*node.getEditMesh(), out, radius);
}

} // namespace NUX::MESH::ALGO::SURFACE
