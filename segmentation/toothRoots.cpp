#include "segmentation/toothRoots.h"

#include "engine_types/mesh/algo/meshPostprocessing.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "framework_types/cad/borderExtrudeAndSmooth.h"
#include "framework_types/modelDataBase.h"
#include "segmentation/rootBorderStitchingComputation.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

using NUX::MESH::meshBox;
using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// Where the infinite line start + t·dir meets the box: of its entry and exit
// points the one nearest to start. None when the line misses the box.
std::optional<point3f> nearestBoxHit(const point3f& start, const point3f& dir, const meshBox& box)
{
    if (box.isEmpty())
        return std::nullopt;
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    for (int c = 0; c < 3; ++c) {
        const double s = start[c], d = dir[c];
        if (std::fabs(d) < 1e-12) {
            if (s < box.min[c] || s > box.max[c])
                return std::nullopt;
            continue;
        }
        double t0 = (box.min[c] - s) / d, t1 = (box.max[c] - s) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    if (lo > hi)
        return std::nullopt;
    const double t = std::fabs(lo) <= std::fabs(hi) ? lo : hi;
    return point3f{float(start.x + t * dir.x), float(start.y + t * dir.y), float(start.z + t * dir.z)};
}

float diagonal(const meshBox& box)
{
    return box.isEmpty() ? 0.0f : box.min.distance(box.max);
}

meshBox boxOf(const editMeshNode& mesh)
{
    return mesh.getEditMesh()->computeBoundingBox();
}

// The extruded root can fold where the crown border is jagged or the outline
// is not star-shaped about the axis (its first strip then dips into the
// crown, or rings near the apex cross). Root vertices (index `firstRoot` on;
// the crown's own never move) of crossing faces and their neighbours are
// eased toward their neighbours' mean, and those next to the crown also moved
// a little further along the root (`rootward`), until no face crosses
// another or the passes run out. Returns the faces still crossing.
std::size_t untangleRoot(NUX::MESH::editMesh& m, NUX::ulong32 firstRoot, const point3f& rootward)
{
    using NUX::ulong32;
    std::vector<ulong32> crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m);
    for (int pass = 0; pass < 30 && !crossing.empty(); ++pass) {
        if (m.getNeedUpdateEVEF())
            m.computeEVEF();
        std::vector<std::uint8_t> move(m.vn(), 0);
        for (ulong32 f : crossing)
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                if (m.F2V(f, i) >= firstRoot)
                    move[m.F2V(f, i)] = 1;
        // One ring of root vertices around them, so that the easing has room.
        std::vector<std::uint8_t> grown = move;
        for (ulong32 v = firstRoot; v < m.vn(); ++v)
            if (move[v])
                for (ulong32 k = 0; k < m.vENum(v); ++k) {
                    const ulong32 w = m.getOppositeVertexFromEdge(v, m.vE(v, k));
                    if (w >= firstRoot)
                        grown[w] = 1;
                }
        for (int step = 0; step < 3; ++step) {
            std::vector<point3f> next(m.vn());
            for (ulong32 v = firstRoot; v < m.vn(); ++v) {
                // The apex and the centres of fans keep their place (easing them
                // would shorten the root).
                if (!grown[v] || m.isVertDeleted(v) || m.vENum(v) == 0 || m.vENum(v) > 8)
                    continue;
                point3f mean{0.0f, 0.0f, 0.0f};
                bool besideCrown = false;
                for (ulong32 k = 0; k < m.vENum(v); ++k) {
                    const ulong32 w = m.getOppositeVertexFromEdge(v, m.vE(v, k));
                    mean += m.vPos(w);
                    besideCrown = besideCrown || w < firstRoot;
                }
                mean = mean / float(m.vENum(v));
                next[v] = m.vPos(v) * 0.5f + mean * 0.5f + (besideCrown ? rootward * 0.1f : point3f{0.0f, 0.0f, 0.0f});
            }
            for (ulong32 v = firstRoot; v < m.vn(); ++v)
                if (grown[v] && !m.isVertDeleted(v) && m.vENum(v) > 0 && m.vENum(v) <= 8)
                    m.vPos(v) = next[v];
        }
        crossing = NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m);
    }
    return crossing.size();
}

} // namespace

point3f jawAxis(int jaw)
{
    return jaw == 0 ? point3f{0.0f, 1.0f, 0.0f} : point3f{0.0f, -1.0f, 0.0f};
}

point3f computeRotationCenter(int type, const meshBox& rootBox, const meshBox& crownBox, const point3f& axis,
                              const matrix4f& localOrigo, float perc)
{
    const point3f c0 = crownBox.isEmpty() ? point3f{0.0f, 0.0f, 0.0f} : (crownBox.min + crownBox.max) * 0.5f;
    if (!(perc >= 0.0f && perc <= 100.0f) || crownBox.isEmpty())
        return c0;
    point3f a = localOrigo.transformVector(axis);
    const float len = a.length();
    if (!(len > 0.0f))
        return c0;
    a = a / len;
    // Both start points lie outside both boxes, one on each side (twice the
    // root box diagonal, or the crown's when that is larger).
    const float L = 2.0f * std::max(diagonal(rootBox), diagonal(crownBox)) + 1.0f;
    const point3f D = nearestBoxHit(c0 - a * L, a, crownBox).value_or(c0);
    const point3f C = nearestBoxHit(c0 + a * L, a, crownBox).value_or(c0);
    const point3f A = nearestBoxHit(c0 + a * L, a, rootBox).value_or(C);
    const float h = D.distance(C);
    const float r = C.distance(A);
    if (type == 1)
        return A - a * (perc / 100.0f * r);
    return C - a * (perc / 100.0f * h);
}

void buildToothRoot(int tooth, int rootType, const point3f& axis, const editMeshNode& crown,
                    const modelDataBase& rootModel, const matrix4f& localOrigo, float length, editMeshNode& rootMesh)
{
    rootMesh = editMeshNode();
    if (crown.fn() == 0)
        return;
    if (rootType != 0) {
        // The root model's meshes as one mesh (normally there is one).
        editMeshNode model;
        for (const editMeshNode& part : rootModel.meshes) {
            if (part.fn() == 0)
                continue;
            if (model.fn() == 0) {
                model = part;
                continue;
            }
            const auto& src = *part.getEditMesh();
            auto& dst = *model.getEditMesh();
            const NUX::ulong32 base = dst.vn();
            for (NUX::ulong32 v = 0; v < src.vn(); ++v)
                dst.addVertex(src.vPos(v));
            std::vector<NUX::ulong32> corners;
            for (NUX::ulong32 f = 0; f < src.fn(); ++f) {
                if (src.isFaceDeleted(f))
                    continue;
                corners.clear();
                for (NUX::ulong32 i = 0; i < src.F2VNUM(f); ++i)
                    corners.push_back(base + src.F2V(f, i));
                dst.addPolyFace(corners);
            }
            dst.removeUnReferenceVertex();
        }
        NUX::ORTHOENGINE::rootBorderStitchingComputation::roothBorderStitchingParams params;
        params.toothIndex = tooth;
        if (NUX::ORTHOENGINE::rootBorderStitchingComputation::borderStitching(params, -axis, crown, model,
                                                                              rootMesh) !=
            NUX::ORTHOENGINE::ROOT_BORDER_STITCHING_OK) {
            std::printf("buildToothRoot: tooth %d: the root model cannot be joined to the crown; no root built\n",
                        tooth);
            rootMesh = editMeshNode();
        }
        return;
    }
    const meshBox box = boxOf(crown);
    const point3f origin = (box.min + box.max) * 0.5f;
    point3f d = localOrigo.transformVector(axis);
    const float len = d.length();
    if (len > 0.0f)
        d = d / len;
    if (NUX::CADENGINE::borderExtrudeAndSmooth(crown, origin, -d, length, rootMesh, false, false) ==
        NUX::CADENGINE::BORDER_EXTRUDE_OK) {
        const std::size_t left = untangleRoot(*rootMesh.getEditMesh(), crown.getEditMesh()->vn(), d);
        if (left > 0)
            std::printf("buildToothRoot: tooth %d: %zu faces of the root still cross another\n", tooth, left);
    }
}

void buildDefaultRoots(toothSegmentationDescriptor& record, int jaw)
{
    const point3f axis = jawAxis(jaw);
    for (int i = 0; i < toothSegmentationDescriptor::toothCount; ++i) {
        editMeshNode& root = record.toothRoots[i];
        root = editMeshNode();
        const editMeshNode& crown = record.teeth[i];
        if (crown.fn() == 0)
            continue;
        rootDescriptor& r = record.roots[i];
        buildToothRoot(i, r.Type, axis, crown, r.rootModel, record.localOrigo[i], static_cast<float>(r.Length),
                       root);
        toothRotationCenterDescriptor& c = record.rotationCenters[i];
        if (!c.isComputed()) {
            c.Type = toothRotationCenterDescriptor::CENTER_ON_CROWN;
            c.Perc = toothRotationCenterDescriptor::defaultPerc;
            c.RotationCenter = computeRotationCenter(c.Type, boxOf(root), boxOf(crown), axis, record.localOrigo[i],
                                                     c.Perc);
        }
    }
}

void recomputeRotationCenters(toothSegmentationDescriptor& record, int jaw)
{
    const point3f axis = jawAxis(jaw);
    for (int i = 0; i < toothSegmentationDescriptor::toothCount; ++i) {
        const editMeshNode& crown = record.teeth[i];
        if (crown.fn() == 0)
            continue;
        toothRotationCenterDescriptor& c = record.rotationCenters[i];
        c.RotationCenter = computeRotationCenter(c.Type, boxOf(record.toothRoots[i]), boxOf(crown), axis,
                                                 record.localOrigo[i], c.Perc);
    }
}

void buildJawMeshNode(const editMeshNode* base, const std::vector<const editMeshNode*>& teeth,
                      const std::vector<matrix4f>& matrices, editMeshNode& out,
                      const NUX::MESH::vertexColor& baseColour, const NUX::MESH::vertexColor& teethColour)
{
    std::vector<const editMeshNode*> meshes;
    std::vector<matrix4f> placed;
    if (base != nullptr) {
        meshes.push_back(base);
        placed.push_back(matrix4f::identity());
    }
    for (std::size_t k = 0; k < teeth.size(); ++k) {
        meshes.push_back(teeth[k]);
        placed.push_back(k < matrices.size() ? matrices[k] : matrix4f::identity());
    }
    const NUX::ulong32 baseFaces = base != nullptr ? base->getEditMesh()->liveFn() : 0;
    out.clear();
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(meshes, placed, out);
    out.setVertexColor(baseColour);
    // The teeth's faces follow the base's: their corners take the teeth colour.
    auto& m = *out.getEditMesh();
    const NUX::ulong32 layer = m.getVertexColorLayer();
    for (NUX::ulong32 f = baseFaces; f < m.fn(); ++f)
        for (NUX::ulong32 i = 0; i < m.F2VNUM(f); ++i)
            m.vCol(m.F2V(f, i), layer) = teethColour;
    out.computeVertexFaceNormalizedNormals(true);
}
