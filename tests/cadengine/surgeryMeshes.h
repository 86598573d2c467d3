// Small meshes for the surgery tests and the check that patched adjacency
// equals the adjacency rebuilt from the live faces.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace surgery_test {

using NUX::MESH::editMesh;
using NUX::MESH::point3f;
using NUX::ulong32;

// (nx+1) x (ny+1) vertex grid of step 1 in the xy plane, two triangles per
// cell; `jitter` moves interior vertices randomly by up to that much.
inline editMesh gridMesh(int nx, int ny, float jitter = 0, unsigned seed = 1)
{
    editMesh m;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-jitter, jitter);
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x) {
            const bool inner = x > 0 && y > 0 && x < nx && y < ny;
            m.addVertex(point3f(float(x) + (inner ? d(rng) : 0), float(y) + (inner ? d(rng) : 0), 0));
        }
    auto id = [&](int x, int y) { return ulong32(y * (nx + 1) + x); };
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            m.addTriFace(id(x, y), id(x + 1, y), id(x + 1, y + 1));
            m.addTriFace(id(x, y), id(x + 1, y + 1), id(x, y + 1));
        }
    m.computeEVEF();
    return m;
}

// Closed UV sphere of radius r, outward oriented.
inline editMesh sphereMesh(int rings, int segments, float r = 1, float jitter = 0, unsigned seed = 1)
{
    editMesh m;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-jitter, jitter);
    const float pi = 3.14159265f;
    m.addVertex(point3f(0, 0, r));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const float t = pi * float(i) / float(rings) + d(rng), p = 2 * pi * float(j) / float(segments) + d(rng);
            m.addVertex(point3f(r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t)));
        }
    const ulong32 south = m.addVertex(point3f(0, 0, -r));
    auto id = [&](int i, int j) { return ulong32(1 + (i - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) m.addTriFace(0, id(1, j), id(1, j + 1));
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segments; ++j) {
            m.addTriFace(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            m.addTriFace(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    for (int j = 0; j < segments; ++j) m.addTriFace(id(rings - 1, j), south, id(rings - 1, j + 1));
    m.computeEVEF();
    return m;
}

inline editMesh archMesh(int triangles, std::uint64_t seed = 3)
{
    NUX::fixtures::archParams p;
    p.seed = seed;
    p.targetTriangles = triangles;
    NUX::fixtures::archGenerator gen(p);
    const auto arch = gen.arch(NUX::fixtures::jaw::lower);
    editMesh m;
    m.vertexReserve(ulong32(arch.mesh.vertices.size()));
    for (const auto& v : arch.mesh.vertices) m.addVertex(point3f(v.x, v.y, v.z));
    for (const auto& f : arch.mesh.faces) m.addTriFace(f[0], f[1], f[2]);
    m.computeEVEF();
    return m;
}

// Empty when the mesh's adjacency equals the one rebuilt from its live faces
// (compared by vertex pairs, since edge indices differ); else the first fault.
inline std::string adjacencyFault(const editMesh& m)
{
    std::ostringstream out;
    using key = std::pair<ulong32, ulong32>;
    std::map<key, std::set<std::pair<ulong32, ulong32>>> expect; // pair -> (face, corner)
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i) {
            const ulong32 a = m.F2V(f, i), b = m.F2V(f, (i + 1) % n);
            if (a >= m.vn() || m.isVertDeleted(a)) {
                out << "face " << f << " uses removed vertex " << a;
                return out.str();
            }
            expect[{std::min(a, b), std::max(a, b)}].insert({f, i});
        }
    }
    std::map<key, ulong32> live;
    std::map<ulong32, std::set<ulong32>> incident;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) continue;
        const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
        const key k{std::min(a, b), std::max(a, b)};
        if (!live.emplace(k, e).second) {
            out << "edge " << a << "-" << b << " twice";
            return out.str();
        }
        incident[a].insert(e);
        incident[b].insert(e);
        auto it = expect.find(k);
        if (it == expect.end()) {
            out << "live edge " << a << "-" << b << " on no face";
            return out.str();
        }
        std::set<std::pair<ulong32, ulong32>> got;
        for (ulong32 i = 0; i < m.E2FNUM(e); ++i) got.insert({m.E2F(e, i) & 0x3FFFFFFu, m.E2F(e, i) >> 26});
        if (got != it->second) {
            out << "edge " << a << "-" << b << " face records differ";
            return out.str();
        }
        if (m.isEdgeBorder(e) != (m.E2FNUM(e) == 1)) {
            out << "edge " << a << "-" << b << " border flag";
            return out.str();
        }
    }
    if (live.size() != expect.size()) {
        out << "missing edges: " << expect.size() - live.size();
        return out.str();
    }
    for (ulong32 v = 0; v < m.vn(); ++v) {
        std::set<ulong32> got;
        for (ulong32 i = 0; i < m.V2ENUM(v); ++i) {
            const ulong32 e = m.V2E(v, i);
            if (e >= m.en() || m.isEdgeDeleted(e) || !got.insert(e).second) {
                out << "vertex " << v << " lists a dead or repeated edge";
                return out.str();
            }
        }
        if (got != incident[v]) {
            out << "vertex " << v << " edge list differs";
            return out.str();
        }
    }
    return {};
}

// Every edge of the live faces has at most two faces, used in opposite directions.
inline bool manifoldOriented(const editMesh& m)
{
    std::map<std::pair<ulong32, ulong32>, int> directed;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 i = 0; i < n; ++i)
            if (++directed[{m.F2V(f, i), m.F2V(f, (i + 1) % n)}] > 1) return false;
    }
    return true;
}

// Twice the signed volume sum (closed meshes) or the z-area (flat grids), to
// check that orientation and extent survive.
inline double signedVolume(const editMesh& m)
{
    double v = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) != 3) continue;
        const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), c = m.vPos(m.F2V(f, 2));
        v += double(a.dot(b.cross(c)));
    }
    return v / 6;
}

using NUX::MESH::EDITING::editMeshNode;

inline editMeshNode nodeOf(const editMesh& m)
{
    editMeshNode node;
    *node.getEditMesh() = m;
    node.getEditMesh()->computeEVEF();
    return node;
}

// Splits each listed live triangle into three around a new vertex lifted
// `height` along its normal: an interior valence-3 spike.
inline void addSpikes(editMesh& m, const std::vector<ulong32>& faces, float height)
{
    for (const ulong32 f : faces) {
        const ulong32 a = m.F2V(f, 0), b = m.F2V(f, 1), c = m.F2V(f, 2);
        const point3f n = (m.vPos(b) - m.vPos(a)).cross(m.vPos(c) - m.vPos(a)).normalized();
        const ulong32 s = m.addVertex((m.vPos(a) + m.vPos(b) + m.vPos(c)) / 3.0f + n * height);
        m.faceFlags()[f] |= editMesh::face::FACE_DELETED;
        m.addTriFace(a, b, s);
        m.addTriFace(b, c, s);
        m.addTriFace(c, a, s);
    }
    m.compact();
    m.computeEVEF();
}

// Live edges whose ends lie strictly on both sides of `level` along axis k,
// farther than tol from it.
inline int edgesCrossing(const editMesh& m, int k, float level, float tol)
{
    int n = 0;
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.isEdgeDeleted(e)) continue;
        const float a = m.vPos(m.E2V(e, 0))[k], b = m.vPos(m.E2V(e, 1))[k];
        if (std::fmin(a, b) < level - tol && std::fmax(a, b) > level + tol) ++n;
    }
    return n;
}

inline int borderEdges(const editMesh& m)
{
    int n = 0;
    for (ulong32 e = 0; e < m.en(); ++e) n += !m.isEdgeDeleted(e) && m.isEdgeBorder(e);
    return n;
}

} // namespace surgery_test
