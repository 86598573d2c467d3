// The border band of a crown: a strip that leaves the margin of the crown's
// inner surface and runs outwards (horizontal run), then up at an angle
// (angled run), then straight up (vertical run), as the descriptor's profile
// gives it. Its outer loop is where the outer surface is stitched on.
#pragma once

#include "framework_types/cad/crownPartDescriptors.h"

namespace NUX::CADENGINE {

class borderModifier {
public:
    // border.BorderMesh := the band. Its first ring lies exactly on the
    // inner surface's margin loop (the longest border loop of `inner`), so
    // the band welds to the inner surface; its last ring holds the largest
    // vertex indices. Runs of zero length are left out; with all three zero
    // the band is empty. Up is against border.InsertionDirection, or from
    // the margin towards the inner surface's centroid when that is zero. The
    // band is oriented like `inner` (it continues its surface). False (band
    // cleared) when `inner` has no border loop.
    static bool computeBorder(const MESH::EDITING::editMeshNode& inner, borderDescriptor& border);
};

// Joins a border loop of `mesh` to the closed curve `positions` by a strip of
// triangles: result := mesh plus one new vertex per curve point and the
// strip, oriented like mesh; stitched := the new vertices (curve order
// aligned with the loop). The loop taken is the one whose vertices lie
// nearest the curve on average. False (result a copy of mesh, stitched
// empty) without a border loop or with fewer than three curve points. The
// tolerance and option values are accepted for the callers' form; the strip
// always spans the whole loop.
bool borderStitching(const MESH::EDITING::editMeshNode& mesh, const std::vector<MATH::point3<float>>& positions,
                     float tolerance, MESH::EDITING::editMeshNode& result, std::vector<ulong32>& stitched,
                     float squaredDistance, int optionA, int optionB, int optionC, int optionD, ulong32 mask,
                     int flags);

// `iterations` Laplacian passes over the selected vertices only.
void smoothSelectedVert(MESH::EDITING::editMeshNode& mesh, ulong32 iterations);

} // namespace NUX::CADENGINE
