// Global smoothing of the engine's mesh: uniform Laplacian, Taubin (shrink
// free) and tangential smoothing, which evens out the vertex spacing while
// moving vertices only along the surface. Border vertices never move.
// Each builds the adjacency when stale and keeps faces and indices as they
// are; vertex normals are recomputed when the mesh had them.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::MESH::ALGO::SMOOTHING {

// `iterations` passes moving each vertex halfway to the mean of its
// neighbours; only selected vertices when `selectedOnly`. False (mesh
// unchanged) without live faces.
bool computeLaplacianSmooth(editMesh& mesh, ulong32 iterations, bool selectedOnly,
                            SYSTEM::callBack* progress = nullptr);
bool computeLaplacianSmooth(EDITING::editMeshNode& node, ulong32 iterations, bool selectedOnly,
                            SYSTEM::callBack* progress = nullptr);

// Alternating passes with factors lambda (> 0) and mu (< -lambda); false
// (mesh unchanged) for factors outside those ranges or without live faces.
bool computeTaubinSmooth(editMesh& mesh, ulong32 iterations, float lambda, float mu);

// The Laplacian step with its component along the vertex normal removed:
// the shape stays, the triangles become more even.
bool computeCurvatureTangentialSmooth(editMesh& mesh, ulong32 iterations, bool selectedOnly);
bool computeCurvatureTangentialSmooth(EDITING::editMeshNode& node, ulong32 iterations, bool selectedOnly);

// The distinct neighbours of every vertex along the edges of the live faces,
// in increasing index order; empty for a vertex on no live face.
std::vector<std::vector<ulong32>> vertexRings(const editMesh& mesh);

// `passes` passes moving every vertex whose `moving` byte is set to the mean
// of its distinct neighbours (vertexRings, built once), all vertices of a
// pass at once; the others, and vertices on no live face, stay. Borders are
// not held unless the mask leaves them out; normals are not recomputed.
void smoothMaskedVertices(editMesh& mesh, const std::vector<std::uint8_t>& moving, ulong32 passes);

} // namespace NUX::MESH::ALGO::SMOOTHING
