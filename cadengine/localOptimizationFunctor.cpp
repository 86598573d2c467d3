/*
 * Converts between the editable mesh and a plain triangle list, and improves a mesh by repeated
 * edge flips. The flip passes work directly on the editable mesh and do not go through the
 * conversions.
 */
#include "cadengine/localOptimizationFunctor.h"

#include "cadengine/edgeFlipOptimizeValence.h"

using NUX::ulong32;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;

void localOptimizationFunctor::cvtMesh(const myMesh& from, editMeshNode& to)
{
    to.clear();
    editMesh& m = *to.getEditMesh();
    m.vertexReserve(ulong32(from.vertices.size()));
    // Vertices are added in order to an emptied mesh, so the triangles' corner numbers can be used
    // unchanged.
    for (const auto& p : from.vertices) m.addVertex(p);
    for (const auto& t : from.triangles) m.addTriFace(t[0], t[1], t[2]);
    m.computeEVEF();
}

void localOptimizationFunctor::cvtMesh(const editMeshNode& from, myMesh& to)
{
    const editMesh& m = *from.getEditMesh();
    to.vertices.clear();
    to.triangles.clear();
    // Maps old vertex numbers to packed ones: if vertex 1 of 0, 1, 2 is deleted, the map reads 0,
    // invalid, 1.
    std::vector<ulong32> index(m.vn(), editMesh::invalid);
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        index[v] = ulong32(to.vertices.size());
        to.vertices.push_back(m.vPos(v));
    }
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        // Polygons are fanned from their first corner.
        for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
            // A quad 0 1 2 3 gives the triangles 0 1 2 and 0 2 3; a triangle with a deleted corner
            // is left out.
            const std::array<ulong32, 3> t{index[m.F2V(f, 0)], index[m.F2V(f, i)], index[m.F2V(f, i + 1)]};
            if (t[0] != editMesh::invalid && t[1] != editMesh::invalid && t[2] != editMesh::invalid)
                to.triangles.push_back(t);
        }
    }
}

bool flippingFunctor::exec(editMeshNode& node, ulong32& count)
{
    count = 0;
    editMesh& m = *node.getEditMesh();
    NUX::CADENGINE::edgeFlipOptimizeValence flips;
    m.computeEdges(false);
    for (int pass = 0; pass < 10; ++pass) {
        m.computeVE(true);
        std::vector<ulong32> edges;
        edges.reserve(m.en());
        // A flip needs exactly two faces on the edge, so border edges and edges with more faces
        // are not offered. The list is gathered anew in each pass because flips change the edges.
        for (ulong32 e = 0; e < m.en(); ++e)
            if (!m.isEdgeDeleted(e) && m.E2FNUM(e) == 2) edges.push_back(e);
        const ulong32 n = flips.my_doEdgeFlip(m, edges, 1);
        count += n;
        if (n == 0) break;
    }
    // When the pass limit ends the loop, the last pass may have flipped edges after its rebuild,
    // so the table is rebuilt once more.
    m.computeVE(true);
    return count > 0;
}
