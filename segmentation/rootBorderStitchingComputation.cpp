/*
 * Joins an open root mesh to the border of an open crown mesh with a bridge of new faces. The
 * longest border loop of each is projected into one plane and stitched there, then the new ring is
 * put back on the crown's border points, and the bridge is smoothed, refined and smoothed again
 * with the borders held. The result is the root with its bridge, or both meshes welded into one.
 * Several steps recognise vertices by exactly equal coordinates, so the ring must keep the crown's
 * positions bit for bit.
 */
#include "segmentation/rootBorderStitchingComputation.h"

#include "engine_types/mesh/algo/smoothing.h"
#include "cadengine/isotropicRefinementFunctor.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "framework_types/cad/borderStitchingFunctor.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace NUX::ORTHOENGINE {

namespace {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;
using point3f = MATH::point3<float>;

// The border loop of the live mesh with the greatest length; empty without one.
std::vector<ulong32> greatestLoop(editMeshNode& node)
{
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(node, loops);
    const editMesh& m = *node.getEditMesh();
    std::vector<ulong32> best;
    double bestLength = 0.0;
    for (auto& loop : loops) {
        if (loop.size() < 3)
            continue;
        double length = 0.0;
        for (std::size_t i = 0; i < loop.size(); ++i)
            length += m.vPos(loop[i]).distance(m.vPos(loop[(i + 1) % loop.size()]));
        // The strict comparison from 0 keeps the first of equally long loops and never picks one
        // whose points all coincide. The length includes the closing edge, through the modulo
        // above.
        if (length > bestLength) {
            bestLength = length;
            best = std::move(loop);
        }
    }
    return best;
}

// Normal of the plane fitted to the points (least-spread direction), unit.
point3f fittedNormal(const std::vector<point3f>& points)
{
    // The zero vector marks "no fit"; the caller tests the length to notice it.
    if (points.size() < 3)
        return {0.0f, 0.0f, 0.0f};
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const point3f& p : points)
        mean += Eigen::Vector3d(p.x, p.y, p.z);
    mean /= double(points.size());
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const point3f& p : points) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - mean;
        cov += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
    // Eigen sorts the eigenvalues of this solver in increasing order, so column 0 is the direction
    // of least spread. Its sign is arbitrary. The sum is left undivided by the count, which scales
    // the eigenvalues but not the directions.
    const Eigen::Vector3d n = solver.eigenvectors().col(0);
    return {float(n.x()), float(n.y()), float(n.z())};
}

// Where the line through p along n meets the plane through p0 with normal n.
point3f ontoPlane(const point3f& p, const point3f& p0, const point3f& n)
{
    // n must have unit length. For p = (1, 5, 2), p0 = (0, 3, 0) and n = (0, 1, 0) the height over
    // the plane is 2 and the result (1, 3, 2).
    return p - n * (p - p0).dot(n);
}

// Laplacian passes: each vertex whose `moving` byte is set goes to the mean
// of its neighbours; the others stay.
void smoothVertices(editMesh& m, const std::vector<std::uint8_t>& moving, std::uint32_t passes)
{
    if (passes == 0)
        return;
    MESH::ALGO::SMOOTHING::smoothMaskedVertices(m, moving, passes);
    m.computeNormals(true);
}

// One byte per vertex index, set for the vertices of all border loops, not just the greatest. The
// mask fits only the current numbering, so it has to be built again once vertices are added or the
// mesh is compacted.
std::vector<std::uint8_t> borderMask(editMeshNode& node)
{
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(node, loops);
    std::vector<std::uint8_t> mask(node.vn(), 0);
    for (const auto& loop : loops)
        for (ulong32 v : loop)
            mask[v] = 1;
    return mask;
}

// Copies the live faces of source behind what target already holds. A vertex is added when the
// first face uses it and found through map afterwards, so unused vertices stay behind. Only
// positions and faces are carried over.
void append(editMesh& target, const editMesh& source)
{
    std::vector<ulong32> map(source.vn(), editMesh::invalid);
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < source.fn(); ++f) {
        if (source.isFaceDeleted(f))
            continue;
        corners.clear();
        for (ulong32 i = 0; i < source.F2VNUM(f); ++i) {
            const ulong32 v = source.F2V(f, i);
            if (map[v] == editMesh::invalid)
                map[v] = target.addVertex(source.vPos(v));
            corners.push_back(map[v]);
        }
        target.addPolyFace(corners);
    }
}

// Reverses every face of `h` when its border (now on the crown border's
// points) runs the crown border's way round: welded, the two would then
// disagree on every seam edge (a root model oriented inwards).
void orientLike(editMeshNode& node, const editMesh& crown, const std::vector<ulong32>& crownLoop)
{
    // Looks up a crown border point's place in its loop by exact coordinates. This works because
    // the stitched ring was given copies of those very positions.
    std::map<std::tuple<float, float, float>, std::size_t> at;
    for (std::size_t i = 0; i < crownLoop.size(); ++i) {
        const point3f& p = crown.vPos(crownLoop[i]);
        at.emplace(std::make_tuple(p.x, p.y, p.z), i);
    }
    editMesh& h = *node.getEditMesh();
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(node, loops);
    long same = 0;
    for (const auto& loop : loops)
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const point3f& a = h.vPos(loop[k]);
            const point3f& b = h.vPos(loop[(k + 1) % loop.size()]);
            const auto ia = at.find({a.x, a.y, a.z}), ib = at.find({b.x, b.y, b.z});
            if (ia == at.end() || ib == at.end())
                continue;
            const std::size_t n = crownLoop.size();
            // Each border edge that joins neighbouring crown points votes: from index 4 to 5
            // counts +1, from 5 to 4 counts -1, from 4 to 6 nothing. In a loop of 10, the step
            // from 9 to 0 is forward as well.
            if (ib->second == (ia->second + 1) % n)
                ++same;
            else if (ia->second == (ib->second + 1) % n)
                --same;
        }
    // Consistently oriented faces run along a shared edge in opposite directions, so a negative
    // sum is the wanted case. A tie, or no matching edge, leaves the faces as they are.
    if (same <= 0)
        return;
    for (ulong32 f = 0; f < h.fn(); ++f)
        if (!h.isFaceDeleted(f))
            editMesh::reverseFaceOrder(h, f);
    h.setNeedUpdateEVEF(true);
    h.computeEdges(false);
}

const MESH::vertexColor debugRoot{255, 0, 255, 255};
const MESH::vertexColor debugBridge{255, 0, 0, 255};
const MESH::vertexColor debugRefined{255, 255, 0, 255};

} // namespace

// Puts the point with the smallest given coordinate into p and returns p itself. Among equals the
// last one wins, and an empty list leaves p unchanged, so the caller should give it a usable value
// first.
point3f& rootBorderStitchingComputation::findMinComp(const std::vector<point3f>& points, unsigned component,
                                                     point3f& p)
{
    float best = std::numeric_limits<float>::max();
    for (const point3f& q : points)
        if (q[component] <= best) {
            best = q[component];
            p = q;
        }
    return p;
}

point3f& rootBorderStitchingComputation::findMaxComp(const std::vector<point3f>& points, unsigned component,
                                                     point3f& p)
{
    // lowest() is the most negative float; min() would be the smallest positive one and miss lists
    // with only negative coordinates.
    float best = std::numeric_limits<float>::lowest();
    for (const point3f& q : points)
        if (q[component] >= best) {
            best = q[component];
            p = q;
        }
    return p;
}

rootBorderStitchingComputation_ret_t rootBorderStitchingComputation::exec(const point3f& dir,
                                                                          const editMeshNode& crown,
                                                                          const editMeshNode& root,
                                                                          editMeshNode& out)
{
    return borderStitching(params, dir, crown, root, out);
}

// Runs the stitching on PLY files. The returned code is that of the stitching alone: trouble with
// reading or writing is only printed, and the run goes on.
rootBorderStitchingComputation_ret_t rootBorderStitchingComputation::test(const point3f& dir,
                                                                          const std::string& crownPath,
                                                                          const std::string& rootPath,
                                                                          const std::string& outPath)
{
    // Turns each byte into one wide character, which suits plain ASCII paths.
    auto widen = [](const std::string& s) { return wstring(s.begin(), s.end()); };
    editMeshNode crown, root, out;
    if (!crown.readPlyFromFile(widen(crownPath)))
        std::printf("rootBorderStitchingComputation::test: cannot read %s\n", crownPath.c_str());
    if (!root.readPlyFromFile(widen(rootPath)))
        std::printf("rootBorderStitchingComputation::test: cannot read %s\n", rootPath.c_str());
    const rootBorderStitchingComputation_ret_t result = borderStitching(params, dir, crown, root, out);
    if (!out.writePlyToFile(widen(outPath), true, true))
        std::printf("rootBorderStitchingComputation::test: cannot write %s\n", outPath.c_str());
    return result;
}

// The work is done on C and H, and out is assigned only at the end, so a return with
// ROOT_BORDER_STITCHING_NO_BORDER leaves it as it was.
rootBorderStitchingComputation_ret_t
rootBorderStitchingComputation::borderStitching(const roothBorderStitchingParams& params, const point3f& dir,
                                                const editMeshNode& crown, const editMeshNode& root,
                                                editMeshNode& out)
{
    editMeshNode C = crown;
    // The plane fit further down reads these vertex normals.
    C.computeVertexFaceNormalizedNormals(false);
    editMeshNode H = root;
    editMesh& h = *H.getEditMesh();
    h.computeEdges(false);

    const std::vector<ulong32> crownLoop = greatestLoop(C);
    if (crownLoop.empty())
        return ROOT_BORDER_STITCHING_NO_BORDER;
    const std::vector<ulong32> rootLoop = greatestLoop(H);
    if (rootLoop.empty()) {
        std::printf("rootBorderStitchingComputation::borderStitching: tooth %d: the root model has no open "
                    "border\n",
                    params.toothIndex);
        return ROOT_BORDER_STITCHING_NO_BORDER;
    }
    const editMesh& c = *C.getEditMesh();
    // A zero dir stays zero instead of being divided by its length; the sign test on n then
    // changes nothing, and the border point with the greatest y is taken.
    point3f d = dir;
    if (d.length() > 0.0f)
        d = d / d.length();

    std::vector<point3f> pos;
    for (ulong32 v : crownLoop)
        pos.push_back(c.vPos(v));

    // Root plane: the crown's axis as normal, through the border's most
    // rootward point.
    std::vector<point3f> normals;
    // The normals are fitted as if they were points. Around a tube-like wall they fan out square
    // to the axis and hardly vary along it (for a cylinder about y they all have y = 0), so their
    // least-spread direction is the axis.
    for (ulong32 v = 0; v < c.vn(); ++v)
        if (!c.isVertDeleted(v))
            normals.push_back(c.vNor(v));
    point3f n = fittedNormal(normals);
    // The fitted normal has length 1, or 0 with fewer than three normals, so 0.5 tells the cases
    // apart. The negated test also catches NaN.
    if (!(n.length() > 0.5f))
        n = d;
    if (n.dot(d) < 0.0f)
        n = -n;
    // Height is measured along y (component 1), not along n: for border heights 2, 3.5 and 5 the
    // plane goes through the point at 2 when axis and d agree, otherwise through the one at 5.
    point3f p0 = pos.front();
    if (params.axis.dot(d) > 0.0f)
        findMinComp(pos, 1, p0);
    else
        findMaxComp(pos, 1, p0);

    // Root border and crown border into the plane.
    for (ulong32 v : rootLoop)
        h.vPos(v) = ontoPlane(h.vPos(v), p0, n);
    // proj[k] belongs to pos[k]; the way back to the crown border relies on this shared index. The
    // crown's own vertices are not moved, unlike the root's border above.
    std::vector<point3f> proj;
    for (const point3f& p : pos)
        proj.push_back(ontoPlane(p, p0, n));
    // Taken before the stitching, so that indices from nR upwards mark the vertices it adds.
    // Nothing may renumber the mesh until the bridge has been selected.
    const ulong32 nR = h.vn();
    if (params.debugColours)
        H.setVertexColor(debugRoot);

    std::vector<std::uint32_t> ring;
    std::uint32_t cap = 0;
    const CADENGINE::borderStitchingFunctor stitch(
        CADENGINE::borderStitchingFunctor::HOLE_FILLING_METHOD_POLYGON);
    const auto stitched = stitch(H, std::vector<std::uint32_t>(rootLoop.begin(), rootLoop.end()), proj, {},
                                 ring, cap, 10000.0f, 0, 0, 0, 0, 0, 0);
    if (stitched != CADENGINE::borderStitchingFunctor::BORDER_STITCHING_OK) {
        std::printf(
            "rootBorderStitchingComputation::borderStitching: tooth %d: the root border cannot be joined "
            "to the crown border (%u)\n",
            params.toothIndex, unsigned(stitched));
        return ROOT_BORDER_STITCHING_NO_BORDER;
    }

    // The ring lies on the projected crown border; each of its vertices goes
    // back to the crown border point it was projected from.
    for (std::uint32_t v : ring) {
        // The nearest projected point gives the index: with the plane at y = 2, a border point (1,
        // 4, 0) has its projection at (1, 2, 0), and a ring vertex found there moves to (1, 4, 0).
        std::size_t best = 0;
        float bestD = std::numeric_limits<float>::max();
        for (std::size_t k = 0; k < proj.size(); ++k) {
            const float dk = proj[k].distanceSquared(h.vPos(v));
            if (dk < bestD) {
                bestD = dk;
                best = k;
            }
        }
        h.vPos(v) = pos[best];
    }
    H.deselectAllFaces();
    H.deselectAllVertices();
    // Has to follow the loop above, since it finds the ring by the crown's coordinates.
    orientLike(H, c, crownLoop);

    // Bridge: the vertices the stitching added and selectionRings rings of
    // root vertices around them, smoothed with the border held.
    std::vector<std::uint8_t> fixed = borderMask(H);
    std::vector<std::uint8_t> selected(h.vn(), 0);
    for (ulong32 v = nR; v < h.vn(); ++v) {
        selected[v] = 1;
        if (params.debugColours)
            h.vCol(v, h.getVertexColorLayer()) = debugBridge;
    }
    for (std::uint32_t r = 0; r < params.selectionRings; ++r) {
        // Reading selected while writing grown spreads the selection by exactly one ring per pass.
        // Written in place, it could run on through several faces in a single pass.
        std::vector<std::uint8_t> grown = selected;
        for (ulong32 f = 0; f < h.fn(); ++f) {
            if (h.isFaceDeleted(f))
                continue;
            bool any = false;
            for (ulong32 i = 0; i < h.F2VNUM(f) && !any; ++i)
                any = selected[h.F2V(f, i)] != 0;
            if (any)
                for (ulong32 i = 0; i < h.F2VNUM(f); ++i)
                    grown[h.F2V(f, i)] = 1;
        }
        selected.swap(grown);
    }
    std::vector<std::uint8_t> moving(h.vn(), 0);
    // The held vertices include the seam to the crown; if they moved, the ring would no longer
    // coincide with the crown's border points.
    for (ulong32 v = 0; v < h.vn(); ++v)
        moving[v] = selected[v] && !fixed[v];
    smoothVertices(h, moving, params.smoothBeforeRefine);

    // Refinement of the faces with a selected corner; border edges are kept
    // exactly, so the crown side still matches the crown border.
    std::vector<ulong32> region;
    for (ulong32 v = 0; v < h.vn(); ++v)
        if (selected[v])
            region.push_back(v);
    // Remembers the positions after the first smoothing. New vertices are told apart by position
    // because indices may change in the refinement and in compact().
    std::set<std::tuple<float, float, float>> before;
    for (ulong32 v = 0; v < h.vn(); ++v)
        before.emplace(h.vPos(v).x, h.vPos(v).y, h.vPos(v).z);
    // With a length of 0 or less nothing is refined, so no new positions turn up and the second
    // smoothing has no vertices to move.
    if (params.refineEdgeLength > 0.0f) {
        const CADENGINE::isotropicRefinementFunctor refine;
        refine(H, region, 3, params.refineEdgeLength, params.refineEdgeLength, 3, true, false, false);
    }
    h.compact();

    // The vertices the refinement made are smoothed again, border held.
    fixed = borderMask(H);
    // The earlier masks follow the old numbering and are rebuilt. A vertex that the refinement
    // shifted counts as new too, as its position is not in before.
    moving.assign(h.vn(), 0);
    for (ulong32 v = 0; v < h.vn(); ++v) {
        const point3f& p = h.vPos(v);
        if (before.count({p.x, p.y, p.z}) == 0 && !fixed[v]) {
            moving[v] = 1;
            if (params.debugColours)
                h.vCol(v, h.getVertexColorLayer()) = debugRefined;
        }
    }
    smoothVertices(h, moving, params.smoothAfterRefine);
    H.deselectAllVertices();

    if (params.mergeCrown) {
        editMeshNode merged;
        editMesh& m = *merged.getEditMesh();
        // The seam points now come in twice, once from the crown and once from the ring, at equal
        // coordinates. Removing the duplicates welds the two meshes there, and edges and normals
        // are computed only after that.
        append(m, c);
        append(m, h);
        merged.removeUnReferenceVertex();
        merged.removeDuplicateVertices();
        m.computeEdges(false);
        merged.computeVertexFaceNormalizedNormals(true);
        out = merged;
    } else {
        // Without the merge, out holds only the root and its bridge, whose open border lies on the
        // crown's border points.
        h.computeEdges(false);
        H.computeVertexFaceNormalizedNormals(true);
        out = H;
    }
    return ROOT_BORDER_STITCHING_OK;
}

} // namespace NUX::ORTHOENGINE
