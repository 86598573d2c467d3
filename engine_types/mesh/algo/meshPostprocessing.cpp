/*
 * Copies live faces out of one or more meshes into new compact ones. Gathering and splitting are
 * separate entry points, and the difference step reuses the machinery of both: it takes a private
 * copy of b with buildFrom, caps it, and groups its faces with connectedFaceSets, the same
 * grouping clusterize uses. Each centroid of a is then tested against those parts and against the
 * distance to b's surface. Connectivity means shared vertex indices, so coincident but separate
 * vertices do not join faces. Adjacency is rebuilt with computeEVEF after faces are added or
 * extracted.
 */
#include "engine_types/mesh/algo/meshPostprocessing.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshDistance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace NUX::MESH::ALGO::POSTPROCESSING {

using EDITING::editMeshNode;

void buildFrom(const std::vector<const editMeshNode*>& meshes,
               const std::vector<MATH::matrix4<float>>& matrices, editMeshNode& out)
{
    // The result is built aside and assigned at the end, so out may also be one of the input
    // meshes.
    editMeshNode built;
    editMesh& dst = *built.getEditMesh();
    std::vector<ulong32> map, corners;
    bool coloured = false;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        if (meshes[k] == nullptr)
            continue;
        const editMesh& src = *meshes[k]->getEditMesh();
        const MATH::matrix4<float>* M = k < matrices.size() ? &matrices[k] : nullptr;
        const ulong32 srcLayer = src.getVertexColorLayer();
        coloured = coloured || src.hasVC();
        // Reset for each mesh because vertex indices restart at 0 in each source. A vertex is
        // copied when a live face first uses it, so unreferenced vertices are dropped.
        map.assign(src.vn(), editMesh::invalid);
        for (ulong32 f = 0; f < src.fn(); ++f) {
            if (src.isFaceDeleted(f))
                continue;
            corners.clear();
            for (ulong32 i = 0; i < src.F2VNUM(f); ++i) {
                const ulong32 v = src.F2V(f, i);
                if (map[v] == editMesh::invalid) {
                    map[v] = dst.addVertex(M != nullptr ? M->transformPoint(src.vPos(v)) : src.vPos(v));
                    dst.vCol(map[v], dst.getVertexColorLayer()) = src.vCol(v, srcLayer);
                }
                corners.push_back(map[v]);
            }
            dst.addPolyFace(corners);
        }
    }
    dst.setVertexColorsAreUpdatedFlag(coloured);
    dst.computeEVEF();
    out = built;
}

namespace {

// The live faces with at least minCorners corners, grouped by the connected
// parts they form through shared vertices; parts in order of their first face,
// faces in index order.
std::vector<std::vector<ulong32>> connectedFaceSets(const editMesh& m, ulong32 minCorners)
{
    // Union-find over vertices: every face merges the sets of its corners, and a root is a vertex
    // that is its own parent.
    std::vector<ulong32> parent(m.vn());
    std::iota(parent.begin(), parent.end(), ulong32(0));
    auto find = [&](ulong32 v) {
        while (parent[v] != v) {
            // Path halving: each visited vertex skips to its grandparent, which keeps later
            // lookups short.
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    auto counted = [&](ulong32 f) { return !m.isFaceDeleted(f) && m.F2VNUM(f) >= minCorners; };
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (!counted(f))
            continue;
        // r0 stays a root throughout the face, since other roots are hung under it, so one lookup
        // is enough. Corner roots 4, 7, 4 set parent[7] = 4 and change nothing else.
        const ulong32 r0 = find(m.F2V(f, 0));
        for (ulong32 i = 1; i < m.F2VNUM(f); ++i) {
            const ulong32 r = find(m.F2V(f, i));
            if (r != r0)
                parent[r] = r0;
        }
    }
    // Numbering waits until all unions are done, because a late face can still join two earlier
    // sets.
    std::vector<ulong32> partOfRoot(m.vn(), editMesh::invalid);
    std::vector<std::vector<ulong32>> faces;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (!counted(f))
            continue;
        const ulong32 r = find(m.F2V(f, 0));
        if (partOfRoot[r] == editMesh::invalid) {
            partOfRoot[r] = ulong32(faces.size());
            faces.emplace_back();
        }
        faces[partOfRoot[r]].push_back(f);
    }
    return faces;
}

} // namespace

void clusterize(const editMeshNode& mesh, std::vector<editMeshNode>& parts)
{
    // mesh must not be an element of parts, as this would destroy it before it is read.
    parts.clear();
    const editMesh& m = *mesh.getEditMesh();
    const std::vector<std::vector<ulong32>> faces = connectedFaceSets(m, 1);
    parts.resize(faces.size());
    for (std::size_t p = 0; p < faces.size(); ++p) {
        m.subset(*parts[p].getEditMesh(), faces[p]);
        parts[p].getEditMesh()->computeEVEF();
    }
}

namespace editing {

namespace {

// The closed-up b cut into its connected parts: each part's triangles and
// box, for the winding-number inside test.
struct solidPart {
    std::vector<std::array<point3f, 3>> triangles;
    meshBox box;
};

std::vector<solidPart> solidParts(const editMesh& m)
{
    std::vector<solidPart> parts;
    for (const std::vector<ulong32>& faces : connectedFaceSets(m, 3)) {
        solidPart& part = parts.emplace_back();
        for (ulong32 f : faces) {
            const point3f& a = m.vPos(m.F2V(f, 0));
            // Fan around corner 0: a quad gives (0,1,2) and (0,2,3). This needs the minimum of
            // three corners requested above.
            for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
                part.triangles.push_back({a, m.vPos(m.F2V(f, i)), m.vPos(m.F2V(f, i + 1))});
                for (const point3f& q : part.triangles.back())
                    part.box.add(q);
            }
        }
    }
    return parts;
}

// Generalised winding number of the triangles around p: near 1 inside a
// closed outward surface, near 0 outside, and still meaningful when the
// surface has small gaps or pinched spots.
double windingNumber(const std::vector<std::array<point3f, 3>>& triangles, const point3f& p)
{
    double total = 0.0;
    for (const auto& t : triangles) {
        const double ax = t[0].x - p.x, ay = t[0].y - p.y, az = t[0].z - p.z;
        const double bx = t[1].x - p.x, by = t[1].y - p.y, bz = t[1].z - p.z;
        const double cx = t[2].x - p.x, cy = t[2].y - p.y, cz = t[2].z - p.z;
        const double la = std::sqrt(ax * ax + ay * ay + az * az), lb = std::sqrt(bx * bx + by * by + bz * bz),
                     lc = std::sqrt(cx * cx + cy * cy + cz * cz);
        const double det = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
        // The solid angle of a triangle is 2·atan2(det, den), signed by its orientation. atan2 is
        // needed because den turns negative for angles above half the sphere. With p at the origin
        // and corners at unit distance on the three axes, det = den = 1, giving π/2, or 1/8 after
        // the division by 4π.
        const double den = la * lb * lc + (ax * bx + ay * by + az * bz) * lc +
                           (ax * cx + ay * cy + az * cz) * lb + (bx * cx + by * cy + bz * cz) * la;
        total += 2.0 * std::atan2(det, den);
    }
    return total / (4.0 * 3.14159265358979323846);
}

bool inside(const meshBox& box, const point3f& p)
{
    return !box.isEmpty() && p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
           p.z >= box.min.z && p.z <= box.max.z;
}

} // namespace

void difference(const editMeshNode& a, const editMeshNode& b, float nearDistance, float rimDistance,
                editMeshNode& rest)
{
    const editMesh& am = *a.getEditMesh();
    editMeshNode capped;
    buildFrom({&b}, {}, capped);
    editMesh& cm = *capped.getEditMesh();
    if (cm.fn() == 0) {
        buildFrom({&a}, {}, rest);
        return;
    }
    // Taken before any cap is added, so a face index below this is b's own surface and one at or
    // above it is a cap.
    const ulong32 surfaceFaces = cm.fn();
    std::vector<std::vector<ulong32>> loops;
    HOLEFILLING::trivialHoleFilling(cm, loops);
    std::vector<point3f> rim;
    for (const auto& loop : loops) {
        if (loop.size() < 3)
            continue;
        point3f c{0.0f, 0.0f, 0.0f};
        for (ulong32 v : loop) {
            c = c + cm.vPos(v);
            rim.push_back(cm.vPos(v));
        }
        // The centre is left out of rim, which holds border vertices only. A loop of n vertices
        // gives n triangles, the modulo joining the last to the first, and their orientation
        // follows the loop's direction.
        const ulong32 centre = cm.addVertex(c / float(loop.size()));
        for (std::size_t i = 0; i < loop.size(); ++i)
            cm.addTriFace(loop[i], loop[(i + 1) % loop.size()], centre);
    }
    cm.computeEVEF();
    const std::vector<solidPart> parts = solidParts(cm);
    // Distance of every surface vertex of b to its open border.
    std::vector<float> toRim(cm.vn(), std::numeric_limits<float>::max());
    // Compares squared distances and takes one root per vertex afterwards. Without a border the
    // value stays at the float maximum, which the root step preserves as "no rim".
    for (ulong32 v = 0; v < cm.vn(); ++v)
        for (const point3f& r : rim)
            toRim[v] = std::min(toRim[v], cm.vPos(v).distanceSquared(r));
    for (float& d : toRim)
        d = d == std::numeric_limits<float>::max() ? d : std::sqrt(d);

    const DISTANCE::meshDistance dist(cm);
    std::vector<ulong32> kept;
    for (ulong32 f = 0; f < am.fn(); ++f) {
        if (am.isFaceDeleted(f) || am.F2VNUM(f) == 0)
            continue;
        point3f c{0.0f, 0.0f, 0.0f};
        for (ulong32 i = 0; i < am.F2VNUM(f); ++i)
            c = c + am.vPos(am.F2V(f, i));
        c = c / float(am.F2VNUM(f));
        bool covered = false;
        // Parts are summed separately so they cannot cancel: a point inside two overlapping parts
        // of opposite orientation would total 1 - 1 = 0. The box test avoids the sum over all
        // triangles for distant centroids.
        for (const solidPart& part : parts)
            if (inside(part.box, c) && windingNumber(part.triangles, c) > 0.5) {
                covered = true;
                break;
            }
        if (covered)
            continue;
        point3f q;
        ulong32 g = 0;
        // A nearDistance of zero or less turns this test off. A centroid whose closest face is a
        // cap is kept, since caps are not part of b's surface.
        if (nearDistance > 0.0f && dist.closestPoint(c, q, g) && g < surfaceFaces &&
            q.distance(c) <= nearDistance) {
            // The rim distance is that of the closest face's nearest corner, not of q itself. With
            // rimDistance 0.5, corners at 0, 1.2 and 1.5 keep the face of a, while 0.8, 1.2 and
            // 1.5 drop it.
            float rimNear = std::numeric_limits<float>::max();
            for (ulong32 i = 0; i < cm.F2VNUM(g); ++i)
                rimNear = std::min(rimNear, toRim[cm.F2V(g, i)]);
            if (rimNear > rimDistance)
                continue;
        }
        kept.push_back(f);
    }
    editMeshNode out;
    am.subset(*out.getEditMesh(), kept);
    out.getEditMesh()->computeEVEF();
    // Assigned only after the last read of a, so rest may be the same node as a or b.
    rest = out;
}

} // namespace editing

} // namespace NUX::MESH::ALGO::POSTPROCESSING
