// A closed polyline spanned by a surface of its own: the least-weight
// triangulation of the loop, optionally refined, faired and remeshed to even
// triangles, the loop's points kept as they are.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <vector>

namespace NUX::MESH::ALGO::HOLEFILLING {

struct loopSurfaceParams {
    bool refine = true; // inner points added to the edge lengths of the loop
    bool fair = true;   // inner points moved to a smooth surface (the loop held)
    bool remesh = true; // then remeshed to triangles of the loop's edge length
    double densityControlFactor = 3.0;
};

// Replaces `out` with a disc whose border is `loop` (its first n vertices are
// the loop's points, in order) and whose faces walk the loop forward. False,
// with `out` cleared, when the loop has fewer than three points, no
// triangulation of it is found, or a face of the result has collinear
// corners (exact test on the float positions). Crossings are not checked.
bool loopSurface(const std::vector<point3f>& loop, const loopSurfaceParams& params, editMesh& out);

} // namespace NUX::MESH::ALGO::HOLEFILLING
