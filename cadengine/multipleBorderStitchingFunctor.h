// Guided hole fill of the gum: closes one hole of a mesh (given by its border
// loop) with a patch drawn toward a reference curve. The hole's polygon is
// extruded, its new ring snapped onto the curve and spaced out along it,
// zipped shut along the curve, the rest fanned, and the new faces smoothed
// while the hole's own border stays where it was.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

// A reference ray: the fill reads only the origin; the direction is carried along.
struct ray3f {
    MATH::point3<float> origin{0.0f, 0.0f, 0.0f};
    MATH::point3<float> direction{0.0f, 0.0f, 1.0f};
};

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

    bool verbose = false;
    float tolerance = 1.0f; // curve-to-loop matching distance (used squared)
    using HOLE_FILLING_ERROR = MESH::ALGO::HOLEFILLING::HOLE_FILLING_ERROR;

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
};

} // namespace NUX::CADENGINE
