// Directional shrink-wrap and shelling of the aligner computation.
//
// shrinkWrapping3Functor wraps the model and its auxiliary parts at an offset,
// seen along the insertion direction, and cuts the wrap at the trim line on
// the seed side: an open shell with one border loop, oriented away from the
// model. With undercut removal the wrap is taken of the model swept along the
// direction (towards the base), so every line along the direction crosses the
// trimmed shell once.
//
// shellingComputationFunctor gives that open shell its thickness: a closed,
// 2-manifold, outward oriented solid whose inner side is the shell itself and
// whose outer side lies the thickness away from it, closed by a rim along the
// shell's border.
//
// Both work on distance volumes (clear_aligner/shellVolume.h) whose voxel
// size follows the quality step; no state is kept between calls, so several
// jobs may run them at once on their own meshes.
#pragma once

#include "cadengine/edgeCollapseFunctor.h"
#include "clear_aligner/alignerJobRecords.h"
#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING {
class ballMesh;
class editMeshNode;
namespace MODIFIER {
class polylineDescriptor;
}
} // namespace NUX::MESH::EDITING
namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CADENGINE {

class shrinkWrappingComputation {
  public:
    struct shrinkWrappingParams {
        MATH::point3<float> direction{0, 1, 0};
        MESH::EDITING::ballMesh* auxBallMesh = nullptr; // not owned
        std::vector<std::uint8_t> mask;
        std::int32_t count1 = 5, count2 = 3000, count3 = 5, count4 = 5, count5 = 2, count6 = 500, count7 = 10;
        float factor1 = 0.001f, factor2 = 1.0f, factor3 = 0.5f, factor4 = 0.3f, factor5 = 0.1f,
              factor6 = 1.0f;
        float thickness = 0.3f;
        float factor7 = 0.0f;
        float refineLength1 = 0.1f;
        float refineLength2 = 0.3f;
        float factor8 = 1.0f, factor9 = 1.0f, factor10 = 0.1f, factor11 = 0.3f, factor12 = 0.001f;
        bool flag1 = false, flag2 = false, flag3 = false;
        bool debugOutput = false;
        bool mirrorY = false;
        bool flag4 = false;
        wstring debugFolder;
        MATH::point3<float> point1{0, 0, 0}, point2{0, 0, 0};
    };
    struct ballSliceParams {
        float ballSize = 1.0f;
        bool enabled = true;
        wstring name1, name2;
        bool flag = false;
    };

    shrinkWrappingComputation() = default;
    virtual ~shrinkWrappingComputation() = default;

    // The directional wrap of `first` with `second` as an auxiliary part
    // (its box), along params.direction, into outFirst (open, facing away
    // from the model), and that wrap given params.thickness into outSecond
    // (closed). Both are emptied when nothing can be wrapped.
    virtual void exec(const MESH::EDITING::editMeshNode& first, const MESH::EDITING::editMeshNode& second,
                      const shrinkWrappingParams& params, MESH::EDITING::editMeshNode& outFirst,
                      MESH::EDITING::editMeshNode& outSecond) const;
    // Reads params.debugFolder + fileA, fileB, fileC (PLY), runs exec on the
    // first two and writes its results to the folder + outFileA and
    // outFileB. A file that cannot be read is reported and nothing is run.
    void test(const shrinkWrappingParams& params, const wstring& fileA, const wstring& fileB,
              const wstring& fileC, const wstring& outFileA, const wstring& outFileB) const;

    // Drops from balls every ball touching other; when some are kept, adds
    // the balls of other that reach a kept one with 1.5 times their radius,
    // lists them in added, and rebuilds the spatial index of balls. Nothing
    // changes when every ball touches other.
    void computeBallSubset(const MESH::EDITING::ballMesh& other, const shrinkWrappingParams& params,
                           MESH::EDITING::ballMesh& balls, std::vector<unsigned>& added) const;

    // Lets an edge collapse only when its two ends have the same Y (within
    // epsilon).
    struct sameYOnlyEdgeCollapseFunctor : MESH::ALGO::CLEANING::edgeCollapseFunctor {
        sameYOnlyEdgeCollapseFunctor() = default;
        bool canCollapse(MESH::editMesh& mesh, ulong32 edge) const override;
        float epsilon = 1.1920929e-07f;
    };

  protected:
    // The live faces with a corner whose mask byte equals value, once each.
    void extractSurfaceFromVMask(const MESH::EDITING::editMeshNode& mesh,
                                 const std::vector<std::uint8_t>& vmask, std::uint8_t value,
                                 std::vector<unsigned>& faces) const;
    // One byte per vertex slot, 1 on both ends of every border edge.
    void computeBoundaryVMask(MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& vmask) const;
    // magnitude = scaleA scaleB smoothStep(edge, invEdge, x); displacement = dir magnitude.
    void getDisplacementVector(const MATH::point3<float>& dir, float edge, float scaleA, float invEdge,
                               float scaleB, float x, float& magnitude,
                               MATH::point3<float>& displacement) const;
    // Rises from 0 at x <= 0 to 1 at x >= edge (smooth step, invEdge = 1 / edge).
    float smoothStepOpt(float edge, float invEdge, float x) const;
    // Falls from 1 at x <= 0 to 0 at x >= edge.
    float smoothStep(float edge, float invEdge, float x) const;
};

struct shrinkWrapping3Functor {
    float step1 = 1.5f;
    float step2 = 1.5f;
    wstring label;
    bool flagA = false;
    bool flagB = false;

    // inputs[0] is the model (its mesh is `model`), the others auxiliary
    // parts; trim and seedFace give the covered side of the model; direction
    // is the insertion direction (pointing from the crowns to the base);
    // offset the gap to the model (at least minimumWrapOffset). Fills shell
    // with the open wrap. Returns 0,
    // or non-zero (shell emptied) when there is no input, no direction, or no
    // surface at the offset: 1 no input, 2 no direction, 3 nothing wrapped,
    // 4 a vertex on the covered side could not be moved to the offset (its
    // exact distance from the parts): without undercut removal it is pushed
    // away from them by at most eight voxels, with it lifted along the
    // direction up to the top of the parts.
    int operator()(const std::vector<shrinkWrappingInputDescriptor>& inputs,
                   const MESH::EDITING::editMeshNode& model,
                   const MESH::EDITING::MODIFIER::polylineDescriptor& trim, unsigned seedFace,
                   const MATH::point3<float>& direction, bool removeUndercuts, float thickness, float offset,
                   MESH::EDITING::editMeshNode& shell, SYSTEM::callBack* progress) const;
};

class shellingComputationFunctor {
  public:
    enum clear_aligner_type_t : std::uint32_t {
        CA_ALIGNER = 0,
        CA_BRACKET_TEMPLATE_WINDOW = 1,
        CA_JIG_TEMPLATE = 2,
        CA_BRACKET_TEMPLATE = 3
    };
    enum clear_aligner_quality_t : std::int32_t {
        CA_QUALITY_NORMAL = 0,
        CA_QUALITY_GOOD = 1,
        CA_QUALITY_BEST = 2
    };
    enum clear_aligner_computation_t : std::int32_t { CA_COMPUTATION_DONE = 0, CA_COMPUTATION_NO_SHELL = 1 };

    shellingComputationFunctor() = default;
    shellingComputationFunctor(const shellingComputationFunctor&) = default;
    shellingComputationFunctor& operator=(const shellingComputationFunctor&) = default;
    virtual ~shellingComputationFunctor() = default;

    void init();
    void translate(std::vector<MATH::point3<float>>& points, MATH::point3<float>& offset) const;

    // Gives the open shell (from the shrink-wrap) the thickness `value` and
    // writes the closed solid to outSecond; outFirst is the shell and stays
    // as it is. The direction of inputs[0] (the reversed insertion direction)
    // orients the volume. CA_COMPUTATION_NO_SHELL (outSecond emptied) when the
    // shell has no face or value is not positive.
    clear_aligner_computation_t operator()(const std::vector<shrinkWrappingInputDescriptor>& inputs,
                                           float value, clear_aligner_quality_t quality,
                                           clear_aligner_type_t kind, MESH::EDITING::editMeshNode& outFirst,
                                           MESH::EDITING::editMeshNode& outSecond) const;

    bool shellingFlag = false;
    // The shell's offset from the parts (inputs' meshes): no part of the
    // solid comes nearer them than about this; 0 leaves it unchecked.
    float clearance = 0;
    // The model the inner side's faces keep the clearance from, sampled on
    // the faces (the teeth before their undercuts were blocked out); none:
    // the first input's mesh.
    const MESH::EDITING::editMeshNode* clearOf = nullptr;
    // The shell was swept along the direction (undercuts blocked out), so
    // that every line along it crosses the inner side once: the moves that
    // clear the inner side's faces keep it so.
    bool sweptShell = false;
    SYSTEM::callBack* progress = nullptr;
    float progressFrom = 0;
    float progressTo = 100;
    bool debugOutput = false;
    wstring debugFolder;
};

// Builds the mesh that carries the border of `mesh` along direction onto
// the plane through `point` with normal direction: one quad (two
// triangles) per border edge. False when the mesh has no border or the
// direction is zero.
struct makeBorderSnapMeshFunctor {
    bool operator()(const MESH::EDITING::editMeshNode& mesh, const MATH::point3<float>& direction,
                    const MATH::point3<float>& point, MESH::EDITING::editMeshNode& out) const;
};

// Cuts the mesh at the plane, keeping the side the normal points away
// from, so its border lies on the plane; border vertices left in front of
// it are moved along the direction onto it. False when the direction runs
// along the plane or nothing is left.
struct snapBoundaryToPlaneFunctor {
    bool operator()(MESH::EDITING::editMeshNode& mesh, const MATH::point3<float>& direction,
                    const MATH::plane3<float>& plane) const;
};

// Shell over a model cut a little beyond its trim line, wrapped along a
// direction: the model (input 0's border is used) is cut at the plane 2 mm
// beyond the trim line's farthest point, wrapped with its auxiliary parts,
// and the wrap's border snapped onto that plane and remeshed.
struct directionalShrinkWrappingFunctor {
    bool operator()(const std::vector<shrinkWrappingInputDescriptor>& inputs,
                    const MESH::EDITING::editMeshNode& mesh,
                    const MESH::EDITING::MODIFIER::polylineDescriptor& trim, unsigned ignored,
                    const MATH::point3<float>& direction, unsigned pieceCount,
                    MESH::EDITING::editMeshNode& shell, MESH::EDITING::editMeshNode& cutModel,
                    std::vector<MATH::axisAlignedBox3<float>>& boxes, MATH::point3<float>& planePoint,
                    MATH::point3<float>& planeNormal, std::vector<std::uint8_t>& shellMask,
                    const wstring& folder, bool debug, SYSTEM::callBack* progress) const;
};

// Deletes every live face with a corner on the positive side of the plane.
// Always true.
bool deleteFacesBeyondPlane(MESH::EDITING::editMeshNode& mesh, const MATH::plane3<float>& plane);

// The least gap the wrap keeps to the parts. An offset of 0 (the pages'
// default: the shell lies on the model) is wrapped at this gap: a surface
// sampled exactly on the parts cannot be told apart from them, so its
// vertices could not be cleared of the parts.
inline constexpr float minimumWrapOffset = 0.02f;
inline float wrapOffsetOf(float offset) { return offset > minimumWrapOffset ? offset : minimumWrapOffset; }

// Voxel size of the wrap and shell volumes for a quality step (2.5 normal,
// 2.0 good, 1.1 best), in millimetres.
double shellVoxelSize(float step);

} // namespace NUX::CADENGINE
