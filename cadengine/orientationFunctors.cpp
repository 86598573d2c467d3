/*
 * Answers winding questions on an edit mesh and flips single faces. The basic test looks for an
 * edge's two vertices, in stored order, among a face's consecutive corners; the mesh-wide check
 * builds the edge tables, then compares that answer for the two faces at each shared edge. The
 * node overloads only forward to the node's edit mesh.
 */
#include "cadengine/orientationFunctors.h"

#include "cadengine/runtimeTypeName.h"

#include <cstdio>
#include <utility>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

namespace {

bool edgeValid(const editMesh& m, ulong32 e) { return e < m.en() && !m.isEdgeDeleted(e); }

template <typename Corner>
bool runsAlong(ulong32 p, ulong32 q, ulong32 n, Corner corner)
{
    // The modulo closes the polygon: for corners 0, 1, 2 the edge 2 to 0 matches at i = 2.
    for (ulong32 i = 0; i < n; ++i)
        if (corner(i) == p && corner((i + 1) % n) == q) return true;
    return false;
}

} // namespace

bool sameOrientFunctor::operator()(const editMesh& mesh, ulong32 edge, ulong32 face) const
{
    // False therefore also covers an invalid edge or face, not just opposite winding.
    if (!edgeValid(mesh, edge) || face >= mesh.fn()) return false;
    return runsAlong(mesh.E2V(edge, 0), mesh.E2V(edge, 1), mesh.F2VNUM(face),
                     [&](ulong32 i) { return mesh.F2V(face, i); });
}

bool sameOrientFunctor::operator()(const editMesh& mesh, ulong32 edge, const MATH::point3<int>& triangle) const
{
    if (!edgeValid(mesh, edge)) return false;
    return runsAlong(mesh.E2V(edge, 0), mesh.E2V(edge, 1), 3, [&](ulong32 i) { return ulong32(triangle[int(i)]); });
}

bool sameOrientFunctor::operator()(const editMeshNode& node, ulong32 edge, ulong32 face) const
{
    return (*this)(*node.getEditMesh(), edge, face);
}

bool sameOrientFunctor::operator()(const editMeshNode& node, ulong32 edge, const MATH::point3<int>& triangle) const
{
    return (*this)(*node.getEditMesh(), edge, triangle);
}

bool isSurfaceOrientableFunctor::operator()(editMesh& mesh, ulong32 /*unused*/) const
{
    mesh.computeEdges(false);
    mesh.computeVE(true);
    const sameOrientFunctor same;
    for (ulong32 e = 0; e < mesh.en(); ++e) {
        // Border edges and edges with three or more faces have no single pair to compare.
        if (mesh.isEdgeDeleted(e) || mesh.E2FNUM(e) != 2) continue;
        const ulong32 f0 = mesh.eF(e, 0), f1 = mesh.eF(e, 1);
        if (mesh.isFaceDeleted(f0) || mesh.isFaceDeleted(f1)) continue;
        // Consistent neighbours run along their edge in opposite directions: for edge 1 to 2, face
        // (0, 1, 2) gives true and (2, 1, 3) false.
        if (same(mesh, e, f0) == same(mesh, e, f1)) {
            std::printf("%s some faces with wrong orientation\n", runtimeTypeName(*this).c_str());
            return false;
        }
    }
    return true;
}

bool isSurfaceOrientableFunctor::operator()(editMeshNode& node, ulong32 unused) const
{
    return (*this)(*node.getEditMesh(), unused);
}

bool reverseFaceOrderFunctor::operator()(editMesh& mesh, ulong32 face) const
{
    if (face >= mesh.fn() || mesh.F2VNUM(face) < 2) return false;
    const ulong32 n = mesh.F2VNUM(face);
    // An odd count leaves the middle corner in place: (a, b, c) becomes (c, b, a).
    for (ulong32 i = 0; i < n / 2; ++i) std::swap(mesh.F2V(face, i), mesh.F2V(face, n - 1 - i));
    mesh.setNeedUpdateEVEF(true);
    return true;
}

} // namespace NUX::CADENGINE
