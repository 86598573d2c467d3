// Edge splitting and re-triangulation of the polygons it leaves: a triangle
// with one, two or three split edges becomes a quad, pentagon or hexagon,
// cut back into triangles without duplicate faces or folds. Replaced polygons
// stay in the face array, flagged deleted, until the caller compacts.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::CADENGINE {

// Splits every listed edge once, in list order, the new vertex of edge i at
// positions[i] (returned in newVertices in the same order), and
// re-triangulates the polygons. Edge and vertex-edge tables are current
// afterwards whenever something was re-triangulated.
void splitEdgesAndRetriangulate(const std::vector<ulong32>& edges, const std::vector<MESH::point3f>& positions,
                                MESH::EDITING::editMeshNode& node, std::vector<ulong32>& newVertices);

// Each listed four-corner face becomes two triangles. The cut runs from corner
// 0 to 2 unless a corner's two edges are both shared with one neighbouring
// triangle (the quad folds around it there); then the cut starts at that
// corner. Needs current edges to find the folding corner.
void triangulateQuadFaces(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& faces);

// Each listed five-corner face becomes a fan of three triangles from the first
// corner k where corners k and k+2 are both new (index >= firstNewVertex),
// corner 0 when there is none.
void triangulatePentagonFaces(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& faces,
                              ulong32 firstNewVertex);

// Each listed six-corner face (corners 0, 2, 4 old, 1, 3, 5 on the split
// edges) becomes three corner triangles and the middle one.
void triangulateHexagonFaces(MESH::EDITING::editMeshNode& node, const std::vector<ulong32>& faces);

// The first face on `edge` other than `face`; editMesh::invalid when none.
ulong32 otherFaceAcrossEdge(MESH::editMesh& mesh, ulong32 edge, ulong32 face);

// The two edges of face f that meet at its corner p (incoming, outgoing);
// false when p is not a corner or the edges are not current.
bool findEdgePairSharingVertInFace(const MESH::editMesh& mesh, ulong32 p, ulong32 f, ulong32& e1, ulong32& e2);

} // namespace NUX::CADENGINE
