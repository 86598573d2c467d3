// Principal curvatures and directions of the engine's mesh, per vertex, from
// the normal-cycle curvature tensor (edge bending averaged over a patch of
// faces around each vertex). Positive curvature bends away from the face
// normals: a sphere with outward normals has +1/R in both directions.
#pragma once

#include "engine_types/mesh/meshFunctors.h"

namespace NUX::MESH::ALGO::SURFACE {

// Fills `out` for the live mesh; the adjacency is built when stale. The patch
// of a vertex is its ring of faces, grown by neighbouring faces whose corners
// all lie within `radius` of the vertex when radius > 0. Per vertex index
// (vn() entries; zero for vertices on no live face): maxDirections and
// minDirections (unit, tangent), curvatures (kmax, kmin, mean). `vertices`
// lists the vertices that got an estimate, `faces` the live faces, both in
// increasing order. False (out emptied) on a mesh without live faces.
bool computeCurvature(editMesh& mesh, curvatureDescriptor& out, float radius = 0.0f);
bool computeCurvature(EDITING::editMeshNode& node, curvatureDescriptor& out, float radius = 0.0f);
// The same on a mesh whose adjacency is current (false, out emptied, when it
// is stale); the mesh is only read.
bool computeCurvatureOf(const editMesh& mesh, curvatureDescriptor& out, float radius = 0.0f);

} // namespace NUX::MESH::ALGO::SURFACE
