// Joins an imported root mesh to a tooth crown: the root's open border is
// laid into a plane at the crown's cut border, the gap between that border
// and the crown border is bridged by a strip, the bridge is smoothed and
// refined, and crown and root are welded into one closed tooth mesh.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <string>
#include <vector>

class modelDataBase;

// The root builder of toothRoots.h, which runs the private stitching.
void buildToothRoot(int tooth, int rootType, const NUX::MATH::point3<float>& axis,
                    const NUX::MESH::EDITING::editMeshNode& crown, const modelDataBase& rootModel,
                    const NUX::MATH::matrix4<float>& localOrigo, float length,
                    NUX::MESH::EDITING::editMeshNode& rootMesh);

namespace NUX::ORTHOENGINE {

enum rootBorderStitchingComputation_ret_t : std::int32_t {
    ROOT_BORDER_STITCHING_OK = 0,
    ROOT_BORDER_STITCHING_NO_BORDER = 1, // the crown (or the root) has no open border to join
};

struct rootBorderStitchingComputation {
    struct roothBorderStitchingParams {
        roothBorderStitchingParams() = default;
        roothBorderStitchingParams(const roothBorderStitchingParams&) = default;
        roothBorderStitchingParams& operator=(const roothBorderStitchingParams&) = default;
        virtual ~roothBorderStitchingParams() = default;

        // Reference axis: decides on which end of the crown border the root
        // plane is placed.
        MATH::point3<float> axis{0.0f, 1.0f, 0.0f};
        std::uint32_t selectionRings = 5;      // one-ring growths of the bridge selection
        std::uint32_t smoothBeforeRefine = 20; // smoothing passes over the bridge before refining
        std::uint32_t smoothAfterRefine = 5;   // smoothing passes over the new vertices after refining
        float refineEdgeLength = 0.3f;         // target edge length of the bridge refinement
        float stitchParameter = 10.0f;         // handed to the border stitching
        bool mergeCrown = true;                // weld the crown into the result
        bool debugColours = false;             // paint diagnostic vertex colours
        std::int32_t toothIndex = 0;           // the caller's tooth; not read by the stitching
    };

    // borderStitching with the object's own parameter record.
    rootBorderStitchingComputation_ret_t exec(const MATH::point3<float>& dir,
                                              const MESH::EDITING::editMeshNode& crown,
                                              const MESH::EDITING::editMeshNode& root,
                                              MESH::EDITING::editMeshNode& out);
    // File form: crown and root read as PLY, the result written as binary PLY
    // with colours (through a temporary file, so a failed run leaves an older
    // result whole). The paths are taken byte by byte.
    rootBorderStitchingComputation_ret_t test(const MATH::point3<float>& dir, const std::string& crownPath,
                                              const std::string& rootPath, const std::string& outPath);

    roothBorderStitchingParams params;

  private:
    friend void(::buildToothRoot)(int, int, const NUX::MATH::point3<float>&,
                                  const NUX::MESH::EDITING::editMeshNode&, const modelDataBase&,
                                  const NUX::MATH::matrix4<float>&, float, NUX::MESH::EDITING::editMeshNode&);

    // out := crown and root joined. `dir` is the crown's occlusal direction
    // (it need not be unit). The plane through the crown border's most
    // rootward point (smallest Y when sign(axis·dir) > 0, else largest Y),
    // with the crown's axis as normal (the normal of the plane fitted to the
    // crown's vertex normals taken as points), receives the root's longest
    // border loop and the crown border's projection; the strip between the
    // two is stitched, its crown side moved back onto the crown border, the
    // bridge smoothed (border fixed) and refined to refineEdgeLength. With
    // mergeCrown the crown's faces join the result and the coincident border
    // vertices are merged, so a crown with one border and a root open at one
    // end give a closed tooth oriented like both. Result 1, out untouched,
    // when the crown or the root has no border loop.
    static rootBorderStitchingComputation_ret_t borderStitching(const roothBorderStitchingParams& params,
                                                                const MATH::point3<float>& dir,
                                                                const MESH::EDITING::editMeshNode& crown,
                                                                const MESH::EDITING::editMeshNode& root,
                                                                MESH::EDITING::editMeshNode& out);
    // p := the point with the smallest (largest) coordinate `component`; on
    // ties the last such point; an empty list leaves p unchanged.
    static MATH::point3<float>& findMinComp(const std::vector<MATH::point3<float>>& points,
                                            unsigned component, MATH::point3<float>& p);
    static MATH::point3<float>& findMaxComp(const std::vector<MATH::point3<float>>& points,
                                            unsigned component, MATH::point3<float>& p);
};

} // namespace NUX::ORTHOENGINE
