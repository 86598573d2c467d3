/*
 * Estimates how strongly and in which directions the surface bends at each vertex. One pass over
 * the faces gives unit normals and areas, one over the edges gives signed bending angles, and then
 * each vertex gathers a patch of faces and sums the bending of its edges into a 3x3 tensor. The
 * tensor, cut down to the tangent plane, yields the two curvatures and their directions. The
 * per-vertex step runs on several threads and needs current adjacency, which computeCurvature
 * builds first and computeCurvatureOf demands.
 */
#include "engine_types/mesh/algo/curvature.h"

#include <Eigen/Dense>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <thread>
#include <vector>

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
    // Fans the polygon out from corner 0: a quad sums triangles 0,1,2 and 0,2,3. The parts are
    // added as vectors, so folded-back parts of a concave polygon subtract as they should.
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) n += (pos(m, m.F2V(f, i)) - o).cross(pos(m, m.F2V(f, i + 1)) - o);
    return n;
}

} // namespace

bool computeCurvature(editMesh& m, curvatureDescriptor& out, float radius)
{
    if (m.liveFn() == 0) {
        out = curvatureDescriptor();
        return false;
    }
    // The only step that changes the mesh; computeCurvatureOf takes it as const and refuses stale
    // adjacency.
    if (m.getNeedUpdateEVEF()) m.computeEVEF();
    return computeCurvatureOf(m, out, radius);
}

bool computeCurvatureOf(const editMesh& m, curvatureDescriptor& out, float radius)
{
    out = curvatureDescriptor();
    if (m.liveFn() == 0 || m.getNeedUpdateEVEF()) return false;
    const ulong32 nv = m.vn(), nf = m.fn(), ne = m.en();

    std::vector<vec3> fn(nf, vec3::Zero());
    std::vector<double> area(nf, 0.0);
    for (ulong32 f = 0; f < nf; ++f) {
        if (m.isFaceDeleted(f)) continue;
        out.faces.push_back(f);
        fn[f] = faceCross(m, f);
        area[f] = 0.5 * fn[f].norm();
        // A face without area keeps a zero normal and zero area, so it adds nothing to the vertex
        // normals, and its edges are left unbent below.
        if (area[f] > 0) fn[f] /= 2 * area[f];
    }
    // Signed bending angle of each manifold edge: positive where the surface
    // turns away from its normals (convex).
    std::vector<double> bend(ne, 0.0);
    for (ulong32 e = 0; e < ne; ++e) {
        // Border and non-manifold edges keep a bend of 0, since an angle is defined only between
        // exactly two faces.
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) != 2) continue;
        const ulong32 f0 = m.eF(e, 0), f1 = m.eF(e, 1);
        if (area[f0] <= 0 || area[f1] <= 0) continue;
        // Rounding can push the dot product of two unit normals just past 1, where acos would
        // return NaN; hence the clamp.
        const double angle = std::acos(std::clamp(fn[f0].dot(fn[f1]), -1.0, 1.0));
        // The side of f0's plane on which f1's far corners lie.
        const vec3 a = pos(m, m.E2V(e, 0));
        double side = 0;
        // Both ends of the shared edge lie in f0's plane and add about 0, so the sign comes from
        // the other corners. On a cube with outward normals they lie below the plane, side is
        // negative and the bend is +pi/2.
        for (ulong32 i = 0; i < m.F2VNUM(f1); ++i) side += fn[f0].dot(pos(m, m.F2V(f1, i)) - a);
        bend[e] = side <= 0 ? angle : -angle;
    }

    out.maxDirections.assign(nv, point3f(0, 0, 0));
    out.minDirections.assign(nv, point3f(0, 0, 0));
    out.curvatures.assign(nv, point3f(0, 0, 0));
    // Bytes and not vector<bool>: threads write neighbouring entries at the same time, and packed
    // bits would share memory.
    std::vector<std::uint8_t> estimated(nv, 0);
    const double r2 = double(radius) * double(radius);
    // Each vertex's estimate reads the mesh and the tables above and writes
    // only its own entries, so blocks of vertices run on several threads.
    struct scratch {
        std::vector<ulong32> stamp, outside, edgeStamp, edgeHits, patch, edgesUsed;
    };
    auto estimate = [&](ulong32 v, scratch& s) {
        if (m.isVertDeleted(v) || m.V2ENUM(v) == 0) return;
        std::vector<ulong32>& patch = s.patch;
        std::vector<ulong32>& stamp = s.stamp;
        patch.clear();
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
            const ulong32 e = m.V2E(v, i);
            for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                const ulong32 f = m.eF(e, k);
                // Stamping with the vertex number spares clearing the table between vertices: a
                // stamp left by another vertex never equals v.
                if (stamp[f] == v || m.isFaceDeleted(f)) continue;
                stamp[f] = v;
                patch.push_back(f);
            }
        }
        if (patch.empty()) return;
        // The tangent plane is the one-ring's, however far the patch grows.
        vec3 normal = vec3::Zero();
        for (ulong32 f : patch) normal += area[f] * fn[f];
        const vec3 p = pos(m, v);
        // Grows the patch breadth-first over shared edges. The list gets longer while it is
        // walked, so the loops go by index and read its size afresh. Faces of the first ring stay
        // in even if they reach beyond the radius.
        if (radius > 0)
            for (std::size_t j = 0; j < patch.size(); ++j)
                for (ulong32 c = 0; c < m.F2VNUM(patch[j]); ++c) {
                    const ulong32 e = m.F2E(patch[j], c);
                    if (e == editMesh::invalid) continue;
                    for (ulong32 k = 0; k < m.E2FNUM(e); ++k) {
                        const ulong32 g = m.eF(e, k);
                        if (stamp[g] == v || s.outside[g] == v || m.isFaceDeleted(g)) continue;
                        bool inside = true;
                        for (ulong32 q = 0; q < m.F2VNUM(g) && inside; ++q)
                            inside = (pos(m, m.F2V(g, q)) - p).squaredNorm() <= r2;
                        if (!inside) {
                            s.outside[g] = v; // met again from another face of the patch: still outside
                            continue;
                        }
                        stamp[g] = v;
                        patch.push_back(g);
                    }
                }
        // Tensor: edges weighted by the share of their faces inside the patch.
        double patchArea = 0;
        s.edgesUsed.clear();
        for (ulong32 f : patch) {
            patchArea += area[f];
            for (ulong32 c = 0; c < m.F2VNUM(f); ++c) {
                const ulong32 e = m.F2E(f, c);
                if (e == editMesh::invalid) continue;
                if (s.edgeStamp[e] != v) {
                    s.edgeStamp[e] = v;
                    s.edgeHits[e] = 0;
                    s.edgesUsed.push_back(e);
                }
                // Counts how many patch faces use the edge: 2 for an inner edge of the patch, 1 on
                // its rim.
                ++s.edgeHits[e];
            }
        }
        // Without area there is nothing to divide by, and normals that cancel out give no tangent
        // plane; such a vertex keeps its zeros and is not listed.
        if (patchArea <= 0 || normal.norm() == 0) return;
        normal.normalize();
        Eigen::Matrix3d T = Eigen::Matrix3d::Zero();
        for (ulong32 e : s.edgesUsed) {
            if (bend[e] == 0) continue;
            const vec3 d = pos(m, m.E2V(e, 1)) - pos(m, m.E2V(e, 0));
            const double len = d.norm();
            if (len == 0) continue;
            const vec3 u = d / len;
            // With the factor 0.5, an edge with both faces in the patch counts fully and a rim
            // edge by half. The outer product ignores the sign of u, so the order of the edge's
            // ends does not matter.
            T += (0.5 * s.edgeHits[e] * bend[e] * len) * (u * u.transpose());
        }
        // Angle times length over area gives a curvature. Around a whole cylinder of radius R and
        // height h the bends add up to 2*pi, so 2*pi*h / (2*pi*R*h) = 1/R.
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
        estimated[v] = 1;
    };
    constexpr ulong32 block = 2048;
    std::atomic<ulong32> nextBlock{0};
    auto worker = [&] {
        scratch s;
        s.stamp.assign(nf, editMesh::invalid);
        if (radius > 0) s.outside.assign(nf, editMesh::invalid);
        s.edgeStamp.assign(ne, editMesh::invalid);
        s.edgeHits.assign(ne, 0);
        // The shared counter hands each block to one worker, whichever is free, so no two threads
        // write the same vertex.
        for (ulong32 b = nextBlock++; std::uint64_t(b) * block < nv; b = nextBlock++)
            for (ulong32 v = b * block; v < std::min(nv, (b + 1) * block); ++v) estimate(v, s);
    };
    // One thread per 8192 vertices at most: 40000 vertices allow 4, and below 16384 the calling
    // thread works alone. hardware_concurrency() may return 0, which the clamp lifts to 1.
    const unsigned threads =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, std::max<unsigned>(1u, nv / (4 * block)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min(threads, 8u); ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    // Collected after the join, on one thread, so the list is in increasing order however the
    // blocks were shared out.
    for (ulong32 v = 0; v < nv; ++v)
        if (estimated[v]) out.vertices.push_back(v);
    return true;
}

bool computeCurvature(EDITING::editMeshNode& node, curvatureDescriptor& out, float radius)
{
    return computeCurvature(*node.getEditMesh(), out, radius);
}

} // namespace NUX::MESH::ALGO::SURFACE
