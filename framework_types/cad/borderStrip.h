// Strip stitching shared by the border stitchers: a ring of new vertices laid
// along a curve and a strip of triangles joining a border loop to that ring.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMesh.h"

#include <vector>

namespace NUX::CADENGINE::borderStrip {

// True when consecutive vertices of the closed loop (three or more, live)
// are joined by border edges whose faces all walk the loop the same way; the
// loop is then put in cap order (a polygon over it in loop order is oriented
// like its neighbours). Needs current adjacency; false leaves the loop as is.
bool orientBorderLoop(const MESH::editMesh& mesh, std::vector<ulong32>& loop);

// Adds one vertex per curve point (closed curve, three or more points) and
// returns them as a ring running the loop's way round, starting at the point
// nearest the loop's first vertex.
std::vector<ulong32> addAlignedRing(MESH::editMesh& mesh, const std::vector<ulong32>& loop,
                                    std::vector<MATH::point3<float>> curve);

// Strip of triangles between loop (cap order) and ring (same way round,
// starting next to the loop's first vertex), advancing along both by arc
// length so the strip never folds onto itself; the ring becomes the border,
// in cap order. The adjacency is left stale.
void zipRings(MESH::editMesh& mesh, const std::vector<ulong32>& loop, const std::vector<ulong32>& ring);

} // namespace NUX::CADENGINE::borderStrip
