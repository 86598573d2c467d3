/*
 * Measures the angle between neighbouring faces of a triangle mesh and flips the edges whose angle
 * falls in an unwanted range. The optimizer copies its input node to the output, then works in
 * rounds: it measures on a copy of the mesh, looks up the edge number for each reported vertex
 * pair, flips the chosen edges and rebuilds the adjacency. The rebuild matters because a flip
 * edits face corners and leaves vertex-edge lists and edge-face records behind. Results travel
 * between the steps as vertex pairs, so no step depends on the edge numbering of another.
 */
#include "clear_aligner/meshQualityFunctors.h"

#include "cadengine/pullOutsideFunctor.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

// The low 26 bits of an E2F entry serve as the face index here; the bits above them are dropped.
constexpr ulong32 faceMask = 0x3FFFFFFu;
constexpr double pi = 3.14159265358979323846;

// The edge joining a and b, from a's edge list; invalid when none.
ulong32 sharedEdge(const editMesh& m, ulong32 a, ulong32 b)
{
    // A vertex number beyond the mesh gives invalid instead of an out-of-range read. The search
    // relies on vertex-edge lists that are up to date.
    if (a >= m.vn() || b >= m.vn())
        return editMesh::invalid;
    for (ulong32 k = 0; k < m.V2ENUM(a); ++k) {
        ulong32 e = m.V2E(a, k);
        if (e >= m.en())
            continue;
        if ((m.E2V(e, 0) == a && m.E2V(e, 1) == b) || (m.E2V(e, 0) == b && m.E2V(e, 1) == a))
            return e;
    }
    return editMesh::invalid;
}

bool edgeValid(const editMesh& m, ulong32 e)
{
    // The order of the tests matters: isEdgeDeleted is asked only about an index already known to
    // be in range.
    return e != editMesh::invalid && e < m.en() && !m.isEdgeDeleted(e);
}

bool runsFromTo(const editMesh& m, ulong32 f, ulong32 a, ulong32 b)
{
    // The modulo closes the corner cycle: in face (5, 7, 9) the pair 9, 5 matches at k = 2. A face
    // without corners never enters the loop, so there is no modulo by zero.
    const ulong32 n = m.F2VNUM(f);
    for (ulong32 k = 0; k < n; ++k)
        if (m.F2V(f, k) == a && m.F2V(f, (k + 1) % n) == b)
            return true;
    return false;
}

MESH::point3f normalised(MESH::point3f p)
{
    float n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A zero vector comes back unchanged, which avoids dividing by zero.
    return n > 0 ? MESH::point3f(p.x / n, p.y / n, p.z / n) : p;
}

float dot(const MESH::point3f& a, const MESH::point3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MESH::point3f cross(const MESH::point3f& a, const MESH::point3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

wstring widen(const std::string& s)
{
    // Widens byte by byte without decoding, which is enough for the plain ASCII file names built
    // below.
    return wstring(s.begin(), s.end());
}

} // namespace

bool sameEdgeOrientFunctor::operator()(const editMesh& mesh, unsigned face, unsigned edge) const
{
    // False means either that the face runs the other way along the edge or that it does not
    // contain the edge at all.
    return runsFromTo(mesh, face, mesh.E2V(edge, 0), mesh.E2V(edge, 1));
}

void dihedralAngleFunctor::operator()(editMeshNode& node, std::vector<std::pair<unsigned, unsigned>>& pairs,
                                      std::vector<float>& angles) const
{
    // The adjacency and normals are rebuilt on a local copy, so the edge numbers in this loop mean
    // nothing to the caller.
    editMesh m = *node.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    m.computeNormalizedFaceNormals();
    for (ulong32 e = 0; e < m.en(); ++e) {
        if (m.E2FNUM(e) != 2)
            continue;
        const ulong32 a = m.E2V(e, 0), b = m.E2V(e, 1);
        ulong32 f1 = m.E2F(e, 0) & faceMask, f2 = m.E2F(e, 1) & faceMask;
        // After this block f2 runs a -> b and f1 runs b -> a. The angle below depends on these
        // roles, because they decide to which side mm points.
        if (runsFromTo(m, f1, a, b)) {
            std::swap(f1, f2);
            if (runsFromTo(m, f1, a, b))
                continue; // both faces run a -> b
        } else if (!runsFromTo(m, f2, a, b)) {
            continue; // both run b -> a
        }
        const MESH::point3f n1 = normalised(m.fNor(f1)), n2 = normalised(m.fNor(f2));
        const MESH::point3f& pa = m.vPos(a);
        const MESH::point3f& pb = m.vPos(b);
        const MESH::point3f l = normalised(MESH::point3f(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z));
        // mm lies in the plane of f1, at right angles to the edge, and points away from f1. If n2
        // is n1 turned by phi towards mm, then v = cos(phi), u = sin(phi) and the wanted angle is
        // pi - phi.
        const MESH::point3f mm = normalised(cross(n1, l));
        const float u = dot(n2, mm), v = dot(n2, n1);
        const MESH::point3f minusN1(-n1.x, -n1.y, -n1.z), minusM(-mm.x, -mm.y, -mm.z);
        // The signs of u and v pick the quadrant, and the acos adds the part within it. For a 45
        // degree ridge u = v = 0.707, giving pi/2 + pi/4 = 3 pi/4; at a cube's edge u = 1 and v =
        // 0, giving pi/2. A zero normal makes both 0, matches no case and drops the edge.
        double theta;
        if (v == -1 && u == 0)
            theta = 0;
        else if (v < 0 && u > 0)
            theta = std::acos(dot(n2, minusN1));
        else if (v == 0 && u == 1)
            theta = pi / 2;
        else if (v > 0 && u > 0)
            theta = pi / 2 + std::acos(dot(n2, mm));
        else if (v == 1 && u == 0)
            theta = pi;
        else if (v > 0 && u < 0)
            theta = pi + std::acos(dot(n2, n1));
        else if (v == 0 && u == -1)
            theta = 3 * pi / 2;
        else if (v < 0 && u < 0)
            theta = 3 * pi / 2 + std::acos(dot(n2, minusM));
        else
            continue;
        pairs.push_back({a, b});
        angles.push_back(float(theta));
    }
}

void edgeFlipFunctor::init_valence()
{
    // The limits are compared strictly, so a minimum of 0 admits any vertex with at least one edge
    // and a maximum of 512 admits up to 511.
    minValence0 = 0;
    minValence1 = 0;
    maxOppositeValence0 = 512;
    maxOppositeValence1 = 512;
    minValenceSum = 0;
}

unsigned edgeFlipFunctor::operator()(editMesh& mesh, const std::vector<unsigned>& edges, unsigned maxPasses)
{
    init_valence();
    return _my_doEdgeFlip(mesh, edges, maxPasses);
}

unsigned edgeFlipFunctor::_my_doEdgeFlip(editMesh& mesh, const std::vector<unsigned>& edges,
                                         unsigned maxPasses) const
{
    mesh.computeNormalizedFaceNormals();
    std::vector<std::uint8_t> locked(mesh.vn(), 0), active(mesh.en(), 1);
    // Listed edges without exactly two faces are retired here, before the loop would read a second
    // face for them.
    for (unsigned e : edges)
        if (e < mesh.en() && mesh.E2FNUM(e) != 2)
            active[e] = 0;
    if (edges.empty())
        return 0;
    unsigned flips = 0;
    for (unsigned pass = 0;;) {
        unsigned flipped = 0;
        for (unsigned e : edges) {
            if (e >= mesh.en() || !active[e])
                continue;
            const ulong32 a0 = mesh.E2V(e, 0), a1 = mesh.E2V(e, 1);
            if (locked[a0] || locked[a1])
                continue;
            // These counts are not refreshed during the call. They stay right for unlocked
            // vertices, since a flip changes the valence of its four locked vertices only.
            const ulong32 va0 = mesh.V2ENUM(a0), va1 = mesh.V2ENUM(a1);
            if (!(va0 > minValence0 && va1 > minValence1 && va0 + va1 > minValenceSum))
                continue;
            const ulong32 f0 = mesh.E2F(e, 0) & faceMask, f1 = mesh.E2F(e, 1) & faceMask;
            const ulong32 t = getOppositeVertFromTriFace(mesh, f0, e),
                          o = getOppositeVertFromTriFace(mesh, f1, e);
            if (t == editMesh::invalid || o == editMesh::invalid || t == o || locked[t] || locked[o])
                continue;
            // If t and o are already joined, the flip would create a second edge between the same
            // two vertices.
            if (edgeValid(mesh, sharedEdge(mesh, t, o)))
                continue;
            if (!(mesh.V2ENUM(t) < maxOppositeValence0 && mesh.V2ENUM(o) < maxOppositeValence1))
                continue;
            const ulong32 k0 = getVFIdxFromTriFace(mesh, f0, a0), k1 = getVFIdxFromTriFace(mesh, f1, a1);
            if (k0 == editMesh::invalid || k1 == editMesh::invalid)
                continue;
            active[e] = 0;
            // The four outer edges of the triangle pair all touch a0 or a1, and two of them change
            // face in the flip. Their E2F entries are then out of date, so every edge at both ends
            // is retired for this call.
            for (ulong32 end : {a0, a1})
                for (ulong32 k = 0; k < mesh.V2ENUM(end); ++k)
                    if (mesh.V2E(end, k) < active.size())
                        active[mesh.V2E(end, k)] = 0;
            // Replacing one corner in each face keeps the winding. With edge 1-2, f0 = (1, 2, 3)
            // and f1 = (2, 1, 4), the faces become (4, 2, 3) and (3, 1, 4), joined along 3-4.
            mesh.F2V(f0, k0) = o;
            mesh.F2V(f1, k1) = t;
            mesh.E2V(e, 0) = std::min(t, o);
            mesh.E2V(e, 1) = std::max(t, o);
            locked[t] = locked[o] = locked[a0] = locked[a1] = 1;
            ++flipped;
        }
        flips += flipped;
        ++pass;
        if (flipped == 0 || pass >= maxPasses)
            break;
    }
    // Edge-face records and vertex-edge lists are stale now.
    if (flips > 0)
        mesh.setNeedUpdateEVEF(true);
    return flips;
}

void optimizeDihedralAngleFunctor::operator()(const editMeshNode& in, const std::pair<float, float>& badRange,
                                              float iterations, editMeshNode& out) const
{
    // 2.9 gives 2 rounds; zero, negative and NaN values give none, and the output is then the
    // input with its adjacency built.
    const unsigned rounds = iterations > 0 ? unsigned(iterations) : 0u;
    optimize_bad_angles(in, badRange, rounds, out, debugOutput, debugFolder);
}

void optimizeDihedralAngleFunctor::optimize_bad_angles(const editMeshNode& in,
                                                       const std::pair<float, float>& badRange,
                                                       unsigned iterations, editMeshNode& out, bool debug,
                                                       const wstring& folder) const
{
    out = in;
    editMesh& m = *out.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    if (iterations == 0)
        return;
    std::vector<std::pair<unsigned, unsigned>> pairs;
    std::vector<float> angles;
    const double toDegrees = 180.0 / pi;
    // Both bounds are exclusive and in degrees: 1.0 radian is about 57.3, so it is bad for the
    // range (0, 60).
    auto bad = [&](float theta) {
        const double deg = theta * toDegrees;
        return badRange.first < deg && deg < badRange.second;
    };
    for (unsigned r = 0; r < iterations; ++r) {
        dihedralAngleFunctor()(out, pairs, angles);
        if (debug) {
            for (std::size_t i = 0; i < pairs.size(); ++i)
                if (edgeValid(m, sharedEdge(m, pairs[i].first, pairs[i].second)) && bad(angles[i])) {
                    out.vCol(pairs[i].first) = colorFromCode(0xFFFF);
                    out.vCol(pairs[i].second) = colorFromCode(0xFFFF);
                }
            in.writePlyToFile(folder + widen("input_mesh_bad_angles_" + std::to_string(r) + ".ply"), true,
                              true);
        }
        // sharedEdge below reads the vertex-edge lists of this mesh, not those of the copy that
        // was measured.
        m.computeEdges(false);
        m.computeVE(true);
        std::vector<unsigned> flipList;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const ulong32 e = sharedEdge(m, pairs[i].first, pairs[i].second);
            if (edgeValid(m, e) && bad(angles[i]))
                flipList.push_back(e);
        }
        edgeFlipFunctor flipper;
        // Calling this directly keeps the limits set by the constructor.
        flipper._my_doEdgeFlip(m, flipList, 5);
        if (debug) {
            int status = 0;
            // __cxa_demangle returns a malloc buffer, hence std::free as the deleter.
            std::unique_ptr<char, void (*)(void*)> name(
                abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
            std::printf("%s #edges to flip %zu\n", status == 0 && name ? name.get() : typeid(*this).name(),
                        flipList.size());
            out.writePlyToFile(folder + widen("input_mesh_bad_angles_fix" + std::to_string(r) + ".ply"), true,
                               true);
        }
        // Brings the adjacency in line with the flipped faces for the next round and for the
        // caller.
        m.computeEdges(false);
        m.computeVE(true);
    }
}

} // namespace NUX::CADENGINE
