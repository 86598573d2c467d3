// boundingKeyComputation: the key of a mesh along a direction, a remeshed
// surface over the mesh without undercut along the direction (every line
// along it through the key's footprint crosses the key once), lying on or
// just outside the mesh where the mesh is visible from along the direction
// and hanging straight down past its undercuts. Bracket positioning and the
// aligner geometry build on it. Also the mesh steps of the key pipeline and
// further operations on meshes along the Y axis.
//
// Units are those of the mesh; the pipeline's distances suit millimetres.
#pragma once

#include "cadengine/edgeCollapseFunctor.h"
#include "cadengine/meshFaceTree.h"
#include "cadengine/slicingComputation.h"
#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/quaternion.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::CADENGINE {

// The slicing base holds the folder of the diagnostic mesh dumps
// (`debugDirectory`) and the verbose switch (`flag`): the dumps are written
// and the stage times printed only when the flag is set (dumps only when the
// folder is not empty as well).
struct boundingKeyComputation : slicingComputation {
    // Edge-collapse predicate: only edges lying in a plane across Y (their
    // ends' Y differ by less than the tolerance) may collapse.
    struct btk_sameYOnlyEdgeCollapseFunctor : MESH::ALGO::CLEANING::edgeCollapseFunctor {
        float tolerance = 1.1920929e-07f;
        btk_sameYOnlyEdgeCollapseFunctor() = default;
        explicit btk_sameYOnlyEdgeCollapseFunctor(float t) : tolerance(t) {}
        bool canCollapse(MESH::editMesh& mesh, ulong32 edge) const override;
    };

    std::string keyLabel;
    float keyOffset = 0.1f;
    bool keyFlag = true;

    boundingKeyComputation() = default;
    explicit boundingKeyComputation(const wstring& debugDir) : slicingComputation(debugDir) {}
    boundingKeyComputation(const boundingKeyComputation&) = default;
    boundingKeyComputation& operator=(const boundingKeyComputation&) = default;
    ~boundingKeyComputation() override = default;

    // On a const object: the slicing of the base.
    using slicingComputation::compute;

    // The key of `in` along `dir` (any length) into `out`, in the frame of
    // `in`: the upper envelope of `in` on a grid about as fine as `in`
    // (envelopeGrid), decimated to at most about twice the faces of `in`,
    // lying 0.01 over `in` where the two can cross, with a skirt down to the
    // lowest level of `in`. `in` is not changed. False, with `out` left as it
    // was, when `in` has no live face, `dir` is zero or not finite, or no
    // usable surface results (empty, or positions that are not finite).
    virtual bool compute(const MESH::EDITING::editMeshNode& in, const MESH::point3f& dir,
                         MESH::EDITING::editMeshNode& out);
    // The key of `in` moved by `frame`, pushed out of the obstacle balls
    // (their centres moved by `frame`) and, when keyFlag is set, offset by
    // keyOffset along its vertex normals. False as compute, `out` unchanged.
    virtual bool compute2(const MESH::EDITING::editMeshNode& in, const MATH::matrix4<float>& frame,
                          const MESH::EDITING::ballMesh& obstacles, const MESH::point3f& dir,
                          MESH::EDITING::editMeshNode& out);
    // The same with a mesh as the obstacle: the key covers `in` and `other`
    // (both moved by `frame`).
    virtual bool compute2(const MESH::EDITING::editMeshNode& in, const MATH::matrix4<float>& frame,
                          const MESH::EDITING::editMeshNode& other, const MESH::point3f& dir,
                          MESH::EDITING::editMeshNode& out);
    // The ball-mesh form with the identity frame and no obstacle.
    virtual bool compute2(const MESH::EDITING::editMeshNode& in, const MESH::point3f& dir,
                          MESH::EDITING::editMeshNode& out);

    // --- mesh steps along a direction (the key itself is built by
    // envelopeGrid) ---------------------------------------------------------
    // `closed` = `in` with its faces extruded down to the lowest level along
    // `dir`: the input's surface plus walls from its border to the floor
    // plane, in quads cut into triangles, compacted. `open` = those walls
    // alone. The float is not used.
    void removeUndercutInputMesh(const MESH::EDITING::editMeshNode& in, const MESH::point3f& dir, float unused,
                                 MESH::EDITING::editMeshNode& open, MESH::EDITING::editMeshNode& closed);
    // Each live quad (of the faces there before the call) with two adjacent
    // edges, at its corners k..k+2, both longer than `length` is split along
    // the diagonal from corner k to k+2 (the first such k). Adjacency current
    // afterwards.
    void splitSkinnyEdges(MESH::EDITING::editMeshNode& mesh, float length) const;
    // The live four-corner faces, in face order.
    void getQuadFaces(const MESH::EDITING::editMeshNode& mesh, std::vector<ulong32>& faces) const;
    // Removes deleted faces and unreferenced vertices, renumbering in order;
    // adjacency current afterwards.
    void cleanMesh(MESH::EDITING::editMeshNode& mesh) const;
    // `result` = `input` with every face deleted except its steep faces (45
    // to 110 degrees from `dir`, exclusive) lying under the footprint (within
    // 0.04 across `dir`) of the faces of `approx` that do not face along
    // `dir` (normal . dir < 0.3). Not compacted.
    void computeApproxBracketWindow_Bracket_difference(const MESH::EDITING::editMeshNode& approx,
                                                       const MESH::EDITING::editMeshNode& input,
                                                       const MESH::point3f& dir,
                                                       MESH::EDITING::editMeshNode& result) const;
    // Colours only: both meshes uniform 0x00FF00FF; every face of `ref` that
    // the ray from a key vertex (started 0.005 back along `dir`) along -`dir`
    // meets last within 1.0, and that key vertex, turn 0xFF0000FF.
    void checkTriTriIntr(MESH::EDITING::editMeshNode& key, const MESH::point3f& dir, MESH::EDITING::editMeshNode& ref);
    // toY turns `dir` into Y, fromY turns Y into `dir`; always true.
    bool computeAlignToYTranform(const MESH::point3f& dir, MATH::quaternion<float>& toY,
                                 MATH::quaternion<float>& fromY) const;
    // Rotates every live vertex in place.
    void applyRotationTransform(MESH::EDITING::editMeshNode& mesh, const MATH::quaternion<float>& q) const;
    // `out` = `in` with every vertex (deleted ones too) rotated.
    void applyRotationTransform(const MESH::EDITING::editMeshNode& in, const MATH::quaternion<float>& q,
                                MESH::EDITING::editMeshNode& out) const;
    // Rotates the ball centres; the spatial index must be rebuilt afterwards.
    void applyRotationTransform(MESH::EDITING::ballMesh& balls, const MATH::quaternion<float>& q) const;
    // The vertex (deleted ones included) farthest along `dir`, the lowest
    // index on ties; false with `p` unchanged for a mesh without vertices.
    bool findMaxP(const MESH::EDITING::editMeshNode& mesh, const MESH::point3f& dir, MESH::point3f& p) const;

    // --- further operations along Y -----------------------------------------
    // Cuts the mesh across Y at from + i * step for i = 0 .. |to - from| /
    // |step| (truncated), collapsing the short edges each cut leaves (only
    // edges lying in one level, 0.02). A step of 0 or a plane count that is
    // not finite changes nothing. The string is not used.
    void split(MESH::EDITING::editMeshNode& mesh, float from, float to, float step, const wstring& unused) const;
    // The same cut in one pass at the levels of genRefPlanesQuotes.
    void splitMulti(MESH::EDITING::editMeshNode& mesh, float from, float to, float step, const wstring& unused) const;
    // quotes = from + i * step for the odd i below |to - from| / |step| + 1
    // (truncated). A step of 0 or a count that is not finite gives no quote.
    void genRefPlanesQuotes(float from, float to, float step, std::vector<float>& quotes) const;
    // Decimates the live faces of `in` (polygons split around their
    // centroids) to at most `target` triangles into `out`; false with `out`
    // unchanged when the decimation fails or cannot get that low.
    bool reduceTriCount(const MESH::EDITING::editMeshNode& in, ulong32 target, MESH::EDITING::editMeshNode& out) const;
    // Flips the interior edges whose opposite corners are closer than half
    // the edge's length (where the flip makes no duplicate edge; each vertex
    // in one flip at most), then moves interior valence-4 vertices to the
    // centroid of their neighbours.
    void computeEdgeFlipEdgeRatio(MESH::EDITING::editMeshNode& mesh);
    float sqrElen(const MESH::editMesh& mesh, ulong32 edge) const;
    // Splits the interior edges longer than `length` whose one end has
    // valence 5 and the other not, where a quad and a triangle meet, then
    // cuts the pentagons this leaves into triangles.
    void split_V5_vert_Edges(MESH::EDITING::editMeshNode& mesh, float length) const;
    // The faces of `tree`'s mesh (`mesh`) in the leaves whose box meets the
    // sphere, each once; false (both lists empty) when none.
    bool intersectsWithSphere(const meshFaceTree& tree, MESH::editMesh& mesh, const MATH::sphere3<float>& sphere,
                              std::vector<const faceTreeNode*>& nodes, std::vector<ulong32>& faces) const;
    // Deletes the live vertices of `mesh` whose horizontal normal ray meets
    // no ball of a 0.04 ball cover of `ref`.
    void removeExcessGeom(const MESH::EDITING::editMeshNode& ref, MESH::EDITING::editMeshNode& mesh) const;
    // Mean of the live vertices some live face uses; false and (0, 0, 0)
    // when there is none.
    bool getCenter(const MESH::EDITING::editMeshNode& mesh, MESH::point3f& p) const;
    void translate(MESH::EDITING::editMeshNode& mesh, const MESH::point3f& t) const;

private:
    bool verbose() const { return flag; }
    bool dump(const MESH::EDITING::editMeshNode& mesh, const char* name, bool obj) const;
};

// Cuts across Y at `levels` (border edges too), in up to passes + 1 passes,
// until no edge crosses a level by more than 0.001 at both ends; the cut
// vertices lie exactly on their level. Replaced faces stay deleted until
// compaction; the adjacency is current afterwards. `step` is the levels'
// spacing (not 0).
void cutAcrossY(MESH::EDITING::editMeshNode& node, const std::vector<float>& levels, float step, ulong32 passes);

} // namespace NUX::CADENGINE
