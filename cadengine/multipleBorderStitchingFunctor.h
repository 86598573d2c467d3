// Gum hole filling: turns the gum left when the teeth are cut out of an arch
// into a closed, smooth gingiva. The border of each tooth's hole is stitched
// onto the tooth's outline and the hole closed by a patch grown toward the
// hole's centre (the guided hole fill: the hole's polygon is extruded, its
// new ring snapped onto a reference curve and spaced out along it, zipped
// shut along the curve, the rest fanned, and the new faces smoothed while
// the hole's own border stays where it was).
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/math/ray3.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CADENGINE {

// A reference ray: the fill reads only the origin; the direction is carried along.
using ray3f = MATH::ray3<float>;

// Parameters of the guided fill; newFaces is its output.
class multipleBorderStitchingParams {
public:
    multipleBorderStitchingParams() = default;
    multipleBorderStitchingParams(const multipleBorderStitchingParams&) = default;
    multipleBorderStitchingParams& operator=(const multipleBorderStitchingParams&) = default;
    virtual ~multipleBorderStitchingParams() = default;

    bool tuningFlag = false;       // carried, not read by the fill
    std::uint32_t tuningCount = 10;
    float tuningFirst = 10.0f;
    float tuningSecond = 3.0f;
    float tuningThird = 0.7f;
    std::uint32_t iterations = 10; // extrusion steps
    std::vector<ray3f> referenceRays;
    std::vector<std::uint32_t> newFaces; // out: faces the fill created
};

class multipleBorderStitchingFunctor {
public:
    using rayList = std::vector<ray3f>;
    using pointList = std::vector<MATH::point3<float>>;
    using indexPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    // Neighbouring tooth outlines can run together: where consecutive closed
    // curves a and a + 1 share a run of coincident points (taken on a) of
    // three or more steps, the run from its first shared point up to the one
    // before its last is replaced on both curves by evenly spaced points on
    // the chord (spacing chord / (steps - 1)); points of a with a partner on
    // a + 1 within 0.01 move that partner too. A run may wrap past the end of
    // the list. pairs = the straightened (a, a + 1), runs = their (first, last).
    class preprocessAdiacentBorderFunctor {
    public:
        void operator()(std::vector<pointList>& curves, indexPairs& pairs, indexPairs& runs) const;
        void operator()(std::vector<pointList>& curves, indexPairs& pairs) const;
    };

    // Diagnostic dumps: a copy of the mesh without the listed faces, as PLY.
    class debugMeshFunctor {
    public:
        // Only the listed faces that are valid (in range, live) are deleted.
        bool operator()(const MESH::EDITING::editMeshNode& mesh, const std::vector<std::uint32_t>& faces,
                        const wstring& path) const;
        // Every face of every list is deleted (indices out of range skipped).
        bool operator()(const MESH::EDITING::editMeshNode& mesh,
                        const std::vector<std::vector<std::uint32_t>>& faces, const wstring& path) const;
    };

    bool verbose = false;
    float tolerance = 1.0f; // curve-to-loop matching distance (used squared)
    using HOLE_FILLING_ERROR = MESH::ALGO::HOLEFILLING::HOLE_FILLING_ERROR;

    // Fills the holes the cut teeth left in the gum `arch` (one closed outline
    // per tooth in `curves`), on copies: each outline is resampled at
    // `refineStep` (neighbouring outlines' shared runs straightened), the
    // border loop that best matches it within `tolerance` is stitched onto it
    // and settled onto `reference`, and each stitched hole is closed by the
    // guided fill toward its centre. Outputs (all overwritten):
    //   gum          the filled gum, every vertex in the arch's gum colour;
    //   gumWithHoles the gum with the patches taken out again;
    //   patches      one mesh per filled hole, in fill order;
    //   borders      per outline, the final positions of its stitched border
    //                vertices (empty for an outline whose hole was not found).
    // An outline for which the gum has no matching border loop (none left, or
    // none with half its vertices within `tolerance` of the outline) is
    // skipped: no stitch, no patch. A fill that fails leaves its hole open and
    // makes no patch, so callers tell a complete run by one patch and one
    // non-empty border per outline. Each hole is found again for its fill by
    // the outline's points (within 0.01), or else by its stitched vertices.
    // The direction is that of the reference rays (read only for their
    // origins); progress is not reported. Returns the result of the last
    // fill, HOLE_FILLING_OK when none was made.
    HOLE_FILLING_ERROR operator()(const MESH::EDITING::editMeshNode& arch, const std::vector<pointList>& curves,
                                  const MATH::point3<float>& direction, const MESH::EDITING::editMeshNode& reference,
                                  MESH::EDITING::editMeshNode& gum, MESH::EDITING::editMeshNode& gumWithHoles,
                                  std::vector<MESH::EDITING::editMeshNode>& patches,
                                  std::vector<pointList>& borders, float refineStep,
                                  SYSTEM::callBack* progress) const;
    // The same without the gum with holes and the patches.
    HOLE_FILLING_ERROR operator()(const MESH::EDITING::editMeshNode& arch, const std::vector<pointList>& curves,
                                  const MATH::point3<float>& direction, const MESH::EDITING::editMeshNode& reference,
                                  MESH::EDITING::editMeshNode& gum, std::vector<pointList>& borders,
                                  float refineStep, SYSTEM::callBack* progress) const;

    // out = the mesh with the hole of `loop` closed by one extrusion step
    // toward the rays; newFaces = the faces created. HOLE_FILLING_OK;
    // HOLE_FILLING_NOT_MANIFOLD for a loop of fewer than two vertices;
    // HOLE_FILLING_TRIANGULATION_FAILED when the loop is not a border loop of
    // the mesh or no reference ray is given (out is then the unchanged copy).
    HOLE_FILLING_ERROR gumHoleFillingImpl(const MESH::EDITING::editMeshNode& mesh, std::vector<std::uint32_t>& loop,
                                          const rayList& rays, MESH::EDITING::editMeshNode& out,
                                          std::vector<std::uint32_t>& newFaces, bool flag) const;
    // The fill in place, with params.iterations extrusion steps; the loop
    // may be reversed to match the orientation of its neighbours. Fails as
    // above before changing the mesh.
    HOLE_FILLING_ERROR gumHoleFillingImpl(MESH::EDITING::editMeshNode& mesh, std::vector<std::uint32_t>& loop,
                                          multipleBorderStitchingParams& params) const;

    // Subdivides the open curve until consecutive origins are at most
    // `distance` apart (midpoints; direction = normalised difference). rays
    // must not be empty.
    void refineReferenceCurve(const rayList& rays, float distance, rayList& out) const;
    // Index of the ray whose origin is nearest to the point (the first of
    // equal ones); the point moves onto it. rays must not be empty.
    std::uint32_t snapToClosest(const rayList& rays, MATH::point3<float>& point) const;
    // Spreads the closed list of points: neighbours more than sqrt(gap) apart
    // are both pulled a third of the gap toward each other; up to `passes`
    // passes, ending at the first that moves nothing. Returns the pass count.
    std::uint32_t relaxSnap(const rayList& rays, const std::vector<std::uint32_t>& indices, float squaredGap,
                            pointList& points, std::uint32_t passes) const;
    // out = rays, each ray that is nearest to some point moved to the mean of those points.
    void adaptReferenceCurve(const rayList& rays, const pointList& points, rayList& out) const;
    // The same with the ray of point i given as indices[i]; prints the counts.
    void adaptReferenceCurve(const rayList& rays, const pointList& points, const std::vector<std::uint32_t>& indices,
                             rayList& out) const;
    // Run of `label` in a closed list of labels: last = the largest index with
    // the label (0 if none), first = the smallest from 1 (size if none),
    // count = half the forward steps from first to last.
    void compute_vipp_vimm_numTri(const std::vector<std::uint32_t>& loop, const std::vector<std::uint32_t>& labels,
                                  std::uint32_t label, std::uint32_t& last, std::uint32_t& first,
                                  std::uint32_t& count) const;

private:
    HOLE_FILLING_ERROR gumHoleFillingFunctorImpl(const MESH::EDITING::editMeshNode& arch,
                                                 const std::vector<pointList>& curves,
                                                 const MATH::point3<float>& direction,
                                                 const MESH::EDITING::editMeshNode& reference,
                                                 MESH::EDITING::editMeshNode& gum,
                                                 MESH::EDITING::editMeshNode& gumWithHoles,
                                                 std::vector<MESH::EDITING::editMeshNode>& patches,
                                                 std::vector<pointList>& borders, float refineStep,
                                                 SYSTEM::callBack* progress) const;
    // The in-place fill of one hole of `gum` worked on the faces at the
    // hole's border vertices (all the fill reads of the gum): they are copied
    // into a small mesh, the fill runs there, and its new vertices and faces
    // are appended to the gum in the order it made them (params.newFaces
    // then holds gum indices). `incidence` gives the gum's faces per vertex
    // as they were when it was built (CSR: incidenceStart has vn + 1
    // entries); faces appended since are looked through. The gum's adjacency
    // and normals are left stale.
    HOLE_FILLING_ERROR fillOnPatch(MESH::EDITING::editMeshNode& gum, std::vector<std::uint32_t>& loop,
                                   multipleBorderStitchingParams& params,
                                   const std::vector<std::uint32_t>& incidenceStart,
                                   const std::vector<std::uint32_t>& incidence, std::uint32_t incidenceFaces) const;
    // Stitches every outline's hole border onto it: work = the stitched gum
    // with the stitched holes open; centres = the centre of each stitched
    // hole and centreCurves the outline it belongs to; borderVertices = per
    // outline, the stitched border's vertices of work.
    void gumBorderStitchingImpl(const MESH::EDITING::editMeshNode& arch, const std::vector<pointList>& curves,
                                const MATH::point3<float>& direction, const MESH::EDITING::editMeshNode& reference,
                                MESH::EDITING::editMeshNode& work, pointList& centres,
                                std::vector<std::uint32_t>& centreCurves,
                                std::vector<std::vector<std::uint32_t>>& borderVertices, float refineStep) const;
    // out = mesh with loop stitched onto the curve by the border stitcher
    // (out may be mesh itself: the stitch is then made in place).
    void borderStitchingIter(std::uint32_t id, const MESH::EDITING::editMeshNode& mesh,
                             const std::vector<std::uint32_t>& loop, const pointList& curve,
                             const std::vector<unsigned char>& curveMask, MESH::EDITING::editMeshNode& out,
                             std::vector<std::uint32_t>& border, std::uint32_t& cap, float squaredTolerance,
                             std::uint32_t o0, std::uint32_t o1, std::uint32_t o2, std::uint32_t o3, std::uint32_t o4,
                             std::uint32_t o5) const;
    // mask = one 1 per point of curve `index`.
    void setBorderMask(const std::vector<pointList>& curves, std::uint32_t index, const indexPairs& pairs,
                       indexPairs runs, std::vector<unsigned char>& mask) const;
    void myRefineBorderToStitch(const std::vector<pointList>& curves, float step,
                                std::vector<pointList>& refined) const;
    // Select faces first .. fn-1 (or 0 .. count-1); return how many.
    std::uint32_t selectFacesStartingFrom(MESH::EDITING::editMeshNode& mesh, std::uint32_t first) const;
    std::uint32_t selectFacesUpTo(MESH::EDITING::editMeshNode& mesh, std::uint32_t count) const;
};

} // namespace NUX::CADENGINE
