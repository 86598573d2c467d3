// Small mesh utilities of the aligner computations: boxes of meshes and of
// their connected components, closest points, colour-marked face selection,
// flip optimisation, and the writer of an aligner project folder.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osTypes.h"

#include <vector>

namespace NUX::ORTHOENGINE {

class clearAligner {
  public:
    using box = MATH::axisAlignedBox3<float>;

    struct project_in_params {
        MESH::EDITING::editMeshNode* mesh = nullptr;    // the model, cut at the trim plane
        MESH::EDITING::ballMesh* borderBalls = nullptr; // balls along the cut border
        std::vector<box>* boxes = nullptr;              // auxiliary parts; null boxes are skipped
        MATH::point3<float>* direction = nullptr;       // the wrap direction (towards the cut)
        unsigned pieceCount = 1;
        bool flag = false;
    };
    struct project_out_params {
        std::vector<MESH::EDITING::editMeshNode>* meshes = nullptr; // pieceCount meshes, the wrap last
        MATH::point3<float>* point = nullptr;                       // the lowest wrap point along the normal
        MATH::point3<float>* planeNormal = nullptr;                 // the cut plane's normal (read)
        MESH::EDITING::ballMesh* balls = nullptr;                   // left as it is
    };

    // Wraps the mesh, its border balls and the auxiliary boxes along the
    // direction (a line along it meets the wrap once) with a clearance of
    // projectionClearance, and cuts the wrap where the border balls end
    // along the plane normal. The result holds pieceCount meshes: the ones
    // before the last are copies of the input mesh, the last is the wrap,
    // an open surface facing the model whose vertices are all new (colour
    // with a zero first byte). False, with the result emptied, when the
    // input is missing or empty, pieceCount is 0, nothing was wrapped, or a
    // wrap vertex could not be lifted clear of the model and boxes.
    bool project_(const project_in_params& in, project_out_params& out) const;
    static constexpr float projectionClearance = 0.1f;

    // Writes folder + "/caproj/": "t.ply" (singleMesh), one PLY per connected
    // component of splitMesh with faces ("0.ply" the largest, then 1, 2, ...
    // in component order) and the list "ca.caproj". Failures are not reported.
    void serializeClearAlignerPrj(const MESH::EDITING::editMeshNode& splitMesh,
                                  const MESH::EDITING::editMeshNode& singleMesh, const wstring& folder) const;
    // One box per entry, empty for a null pointer or a mesh without faces.
    void getBBox(const std::vector<const MESH::EDITING::editMeshNode*>& meshes,
                 std::vector<box>& boxes) const;
    // One box per connected component, the largest's left empty;
    // componentMeshes becomes the mesh without its largest component.
    void getConnectedComponentBBox(const MESH::EDITING::editMeshNode& mesh, std::vector<box>& boxes);
    // Per vertex of `from`, the closest point of `to` within maxDistance (the
    // vertex itself when there is none); true when every vertex found one.
    bool computeClosestPoint(const MESH::EDITING::editMeshNode* from, MESH::EDITING::editMeshNode* to,
                             float maxDistance, std::vector<MATH::point3<float>>& closest);
    // A face is marked when a corner's colour has a zero first byte.
    bool isMarked(const MESH::editMesh& mesh, unsigned face) const;
    bool isMarked(const MESH::EDITING::editMeshNode& node, unsigned face) const;
    // out = in without its unmarked faces (vertices stay).
    void deleteUnmarked(const MESH::EDITING::editMeshNode& in, MESH::EDITING::editMeshNode& out) const;
    void flipOptimization2(MESH::EDITING::editMeshNode& mesh, bool midpointFirst) const;
    void remeshMeshFlipOpti(MESH::EDITING::editMeshNode& mesh, float ignoredValue, bool midpointFirst) const;

    MESH::EDITING::editMeshNode componentMeshes;
};

// Face lists of the edge-connected components, in order of their first face.
std::vector<std::vector<unsigned>> connectedComponents(const MESH::editMesh& mesh);

} // namespace NUX::ORTHOENGINE
