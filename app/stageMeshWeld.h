// A stage's model as the setup tab builds it is made of parts: the stage's
// gingiva, its teeth cut out, and every tooth at the stage's matrix. Where a
// tooth's border meets the gum's hole border (the gum's margin follows its
// tooth) or a neighbour's, the parts are welded into one surface, as the
// scan is.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

// Border vertices within `tolerance` (mm) of an earlier border vertex become
// that vertex; faces left with a repeated corner are dropped and the mesh is
// compacted.
void weldStageBorders(NUX::MESH::EDITING::editMeshNode& node, float tolerance = 1e-3f);
