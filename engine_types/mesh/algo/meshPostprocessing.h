// Whole-mesh editing steps used after an import or a segmentation: several
// meshes gathered into one, a mesh split into its connected parts, and the
// part of one mesh that lies outside another.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::MESH::ALGO::POSTPROCESSING {

// out := the live faces of the listed meshes, in list order and face order,
// each mesh's vertices moved by its matrix (row-vector convention, p·M).
// Vertices are never shared between meshes, so out's faces from mesh k are
// the faceCount(k) faces after those of the meshes before it. Null entries
// add nothing. `matrices` is empty (every mesh as it stands) or holds one
// matrix per mesh; a shorter list leaves the rest untransformed. Vertex
// colours of the current layer are carried over.
void buildFrom(const std::vector<const EDITING::editMeshNode*>& meshes,
               const std::vector<MATH::matrix4<float>>& matrices, EDITING::editMeshNode& out);

// The parts of mesh whose live faces are joined through shared vertices, as
// separate compact meshes, ordered by the lowest face index of each part.
// parts is emptied first; a mesh without live faces gives no part.
void clusterize(const EDITING::editMeshNode& mesh, std::vector<EDITING::editMeshNode>& parts);

namespace editing {

// rest := the faces of a that lie outside b, compacted. For the inside test
// b's open borders are closed by fans from their centres, so an open crown
// counts as the solid it bounds; inside is decided per connected part of b by
// its generalised winding number (above 1/2), which small gaps, pinched
// spots or touching parts do not upset. A face of a goes when its centroid
// lies inside b, or lies within nearDistance of b's surface at a point
// farther than rimDistance from b's open border (faces that hug b, such as a
// slightly larger copy of it; the surface below b's border, where a root
// continues a crown, stays). b without live faces: rest is a copy of a's
// live faces.
void difference(const EDITING::editMeshNode& a, const EDITING::editMeshNode& b, float nearDistance,
                float rimDistance, EDITING::editMeshNode& rest);

} // namespace editing

} // namespace NUX::MESH::ALGO::POSTPROCESSING
