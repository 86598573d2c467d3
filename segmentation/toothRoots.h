// Tooth geometry shared by the separation pages, the segmentation record and
// the setup code: where a tooth turns (its rotation centre), the root grown
// from a crown, and the default roots and centres of a whole jaw.
//
// Jaw axis: (0,1,0) for the upper jaw (0), (0,-1,0) otherwise, pointing from
// the crown towards the root in the jaw's frame; a tooth's local-origo
// rotation M turns it into the tooth's own axis (row vectors, a·M).
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/meshTypes.h"

#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}
class modelDataBase;
class toothSegmentationDescriptor;

NUX::MATH::point3<float> jawAxis(int jaw);

// The rotation centre on the tooth axis a = normalize(axis·M): with Type 1
// at Perc percent of the root length from the apex end of the root box, with
// any other Type at Perc percent of the crown height from the cervical end
// of the crown box (0 cervical, 100 occlusal). The ends are where the line
// through the crown box centre along a leaves the boxes. Perc outside
// 0..100, or an empty crown box: the crown box centre. An empty root box
// gives a root length of zero.
NUX::MATH::point3<float> computeRotationCenter(int type, const NUX::MESH::meshBox& rootBox,
                                               const NUX::MESH::meshBox& crownBox,
                                               const NUX::MATH::point3<float>& axis,
                                               const NUX::MATH::matrix4<float>& localOrigo, float perc);

// rootMesh := the tooth with its root. Type 0: the crown's border extruded
// by `length` along the tooth axis (axis turned by the rotation part of M).
// The root's first ring follows the border's scallops (tried round up to
// three axes, then with the level first ring, then deeper under the border
// and drawn further in); where every one crosses, the same tries are made
// from the crown with its border's narrow slits (a wall parted from a
// neighbour it touched) zipped shut by triangles that join the tooth. The
// first root crossing nothing is kept, else the one crossing least. Where
// the built tooth crosses itself, the folds are cut out and filled again
// when that leaves one closed surface crossing nothing.
// Any other Type joins the root model (its meshes taken as one) to the
// crown's border (rootBorderStitchingComputation, with the jaw axis negated
// and not turned by M); when it cannot be joined (no border on the crown or
// the model, an empty model) rootMesh stays empty with one diagnostic line.
// An empty crown gives an empty rootMesh.
void buildToothRoot(int tooth, int rootType, const NUX::MATH::point3<float>& axis,
                    const NUX::MESH::EDITING::editMeshNode& crown, const modelDataBase& rootModel,
                    const NUX::MATH::matrix4<float>& localOrigo, float length,
                    NUX::MESH::EDITING::editMeshNode& rootMesh);

// For every tooth: its tooth-with-root mesh rebuilt from its crown (empty
// without a crown); a tooth with a crown whose rotation centre is not yet
// computed (exactly (0,0,0)) gets Type 0, Perc 50 and the centre computed
// from the new root and the crown. Computed centres are kept.
void buildDefaultRoots(toothSegmentationDescriptor& record, int jaw);

// Every tooth with a crown gets its centre computed again from its own
// Type, Perc and frame and the boxes of its tooth-with-root and crown meshes.
void recomputeRotationCenters(toothSegmentationDescriptor& record, int jaw);

// out := one mesh of the base mesh (when given, untransformed) followed by
// every tooth mesh moved by its matrix (row vectors, p·M; a missing matrix
// leaves the tooth as it stands, a null tooth adds nothing), each keeping its
// own vertices. Every vertex of the base's faces gets baseColour and every
// vertex of the teeth's faces teethColour; normals are computed.
void buildJawMeshNode(const NUX::MESH::EDITING::editMeshNode* base,
                      const std::vector<const NUX::MESH::EDITING::editMeshNode*>& teeth,
                      const std::vector<NUX::MATH::matrix4<float>>& matrices, NUX::MESH::EDITING::editMeshNode& out,
                      const NUX::MESH::vertexColor& baseColour, const NUX::MESH::vertexColor& teethColour);
