// Isotropic remeshing of the engine's mesh (CGAL behind the call).
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>

namespace NUX::MESH::ALGO::REMESHING {

struct isotropicMeshParams {
    float minEdgeLength = 0.3f;   // the target edge length is the mean of these two
    float maxEdgeLength = 0.3f;
    float featureCosine = 0.5f;   // edges whose face normals meet at a cosine below this are kept; <= -1: none
    ulong32 iterations = 0;       // 0: three
    std::uint16_t relaxationSteps = 0; // tangential relaxation steps per iteration; 0: one
    std::uint8_t selectedOnly = 0;     // nonzero: only the selected faces are remeshed
    bool protectBorders = false;       // border edges stay exactly as they are
};

// Remeshes the live faces (or the selected ones) toward the target edge
// length, keeping the surface where it was. On success the mesh is replaced
// (compacted, adjacency current, unselected faces kept with their selection
// state lost) and true is returned; on failure it is left as it was.
// A target length that is not positive fails.
bool computeIsotropicMeshRefinement(editMesh& mesh, const isotropicMeshParams& params);
bool computeIsotropicMeshRefinement(EDITING::editMeshNode& node, const isotropicMeshParams& params);

} // namespace NUX::MESH::ALGO::REMESHING
