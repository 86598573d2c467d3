// Remeshing of a disc-shaped patch in a surface mesh of its own, shared by
// the hole filling and the loop surfaces so that the remesher is compiled
// once.
#pragma once

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"

#include <vector>

namespace NUX::MESH::ALGO::CGALBRIDGE {

// Remeshes every face of `sm` to edges of about `target` in three passes. Its
// border edges stay as they are, and so do the vertices v with
// fixedVertex[v] (indices of `sm`; missing entries count as free).
void remeshDiscKeepingBorder(surfaceMesh& sm, double target, const std::vector<char>& fixedVertex);

} // namespace NUX::MESH::ALGO::CGALBRIDGE
