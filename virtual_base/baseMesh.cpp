/*
 * Turns a base descriptor into a placed prism mesh and moves points between such prisms. A build
 * lets the descriptor fill a sketch, a point list and faces, loads them into a node, shifts the
 * vertices by zOffset, and writes the sketch's outline back to the descriptor. The offset
 * functions start from that stored outline, so a build has to come before them. Bases sized to
 * points build a temporary prism, cast the points on it to find their faces, and carry them to the
 * target through those faces.
 */
#include "virtual_base/baseMesh.h"

#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cmath>

namespace NUX::ORTHOENGINE {

using MATH::point3;
using MESH::EDITING::editMeshNode;

// Corner indices in faces refer to positions in points, which holds because the node is cleared
// first and the vertices are added in that order.
void loadMeshFromPointsAndPolygons(editMeshNode& node, const std::vector<point3<float>>& points,
                                   const prismFaces& faces)
{
    node.clear();
    MESH::editMesh& mesh = *node.getEditMesh();
    mesh.vertexReserve(ulong32(points.size()));
    mesh.facesReserve(ulong32(faces.size()));
    for (const point3<float>& p : points) mesh.addVertex(p);
    for (const auto& f : faces) mesh.addFace(f.data(), ulong32(f.size()));
    mesh.computeEVEF();
    node.computeVertexFaceNormalizedNormals(true);
}

namespace {

void placeBase(editMeshNode& node, const std::vector<point3<float>>& points, const prismFaces& faces, float zOffset,
               const baseMeshSettings& settings)
{
    loadMeshFromPointsAndPolygons(node, points, faces);
    MESH::editMesh& mesh = *node.getEditMesh();
    // The offset goes into the vertices themselves while the frame goes into the node's matrix, so
    // mesh coordinates stay those of the base. A pure shift leaves the normals and adjacency
    // computed by the load valid.
    for (ulong32 v = 0; v < mesh.vn(); ++v) mesh.vPos(v).z += zOffset;
    node.matrix() = settings.baseFrame;
    node.setVisible(true);
}

// Copies the outline out of the sketch, whose points end with the calling build function. The
// sketch must hold at least one polygon. Its first one is the straight outline, also for the lower
// base, where the rounded outline is the last.
void storeOutline(baseDescriptor& descriptor, const cadRep& rep)
{
    descriptor.points.clear();
    for (std::uint32_t i : rep.polygons.front()->indices) descriptor.points.push_back(rep.P(i));
}

} // namespace

bool buildUpBaseMesh(baseDescriptor& descriptor, editMeshNode* node, const baseMeshSettings& settings)
{
    cadRep rep;
    std::vector<point3<float>> points;
    prismFaces faces;
    // An invalid outline does not stop the build: the node and the stored outline are still
    // updated, and the caller learns of it only from the return value.
    const bool valid = descriptor.buildStraightBasePrism(rep, points, faces);
    if (node != nullptr) placeBase(*node, points, faces, descriptor.zOffset, settings);
    storeOutline(descriptor, rep);
    return valid;
}

bool buildDownBaseMesh(baseDescriptor& descriptor, editMeshNode* node, const baseMeshSettings& settings)
{
    cadRep rep;
    std::vector<point3<float>> points;
    prismFaces faces;
    const bool valid = descriptor.buildBasePrism(rep, points, faces, settings.arcCount);
    if (node != nullptr) {
        placeBase(*node, points, faces, descriptor.zOffset, settings);
        // Must follow placeBase, which replaces the whole mesh and would discard an earlier turn.
        node->reverseFaceOrder(true);
    }
    storeOutline(descriptor, rep);
    return valid;
}

bool buildUpBaseMeshAt(const baseDescriptor& descriptor, editMeshNode& node, float height,
                       const baseMeshSettings& settings)
{
    // The build rewrites the points of the descriptor it gets; here they go to the copy and are
    // dropped with it.
    baseDescriptor copy = descriptor;
    copy.zOffset = height;
    return buildUpBaseMesh(copy, &node, settings);
}

bool buildDownBaseMeshAt(const baseDescriptor& descriptor, editMeshNode& node, float height,
                         const baseMeshSettings& settings)
{
    baseDescriptor copy = descriptor;
    copy.zOffset = -height;
    return buildDownBaseMesh(copy, &node, settings);
}

namespace {

// Moves the stored outline corners and reads the lengths back from corners 1 to 3. The width is
// taken as twice the x of corner 3, which relies on an outline symmetric about x = 0. With corner
// y values 20, -5 and -20 and x = 30 at corner 3, middleDepth is 25, rearDepth 15, backY -20 and
// width 60. With fewer than four points the lengths stay as they were.
baseDescriptor offsetDescriptor(const baseDescriptor& descriptor, float distance)
{
    std::vector<point3<float>> q = descriptor.points;
    const std::size_t n = q.size();
    std::vector<point3<float>> moved = q;
    for (std::size_t i = 0; i < n; ++i) {
        const point3<float> a = (q[(i + n - 1) % n] - q[i]).normalized();
        const point3<float> b = (q[(i + 1) % n] - q[i]).normalized();
        // a + b points into a convex corner, so its negative points out. The distance is measured
        // along the bisector, not across the sides: at a right corner a distance of 2 moves both
        // sides by about 1.41. Neighbours are read from q, which stays unmoved.
        moved[i] = q[i] + (-(a + b)).normalized() * distance;
    }
    baseDescriptor d = descriptor;
    if (moved.size() >= 4) {
        d.middleDepth = std::fabs(moved[2].y - moved[1].y);
        d.rearDepth = std::fabs(moved[3].y - moved[2].y);
        d.backY = moved[3].y;
        d.width = std::fabs(moved[3].x) * 2.0f;
    }
    return d;
}

void lastPolygonPoints(const cadRep& rep, std::vector<point3<float>>& out)
{
    out.clear();
    for (std::uint32_t i : rep.polygons.back()->indices) out.push_back(rep.P(i));
}

} // namespace

void offsetUpOutline(const baseDescriptor& descriptor, float distance, std::vector<point3<float>>& out)
{
    cadRep rep;
    offsetDescriptor(descriptor, distance).buildStraightBaseSketch(rep);
    lastPolygonPoints(rep, out);
}

void offsetDownOutline(const baseDescriptor& descriptor, float distance, std::vector<point3<float>>& out)
{
    cadRep rep;
    // The arc count is fixed at 8 here and does not follow baseMeshSettings::arcCount.
    offsetDescriptor(descriptor, distance).buildBaseSketch(rep, 8);
    lastPolygonPoints(rep, out);
}

bool projectPointsOnMesh(const std::vector<point3<float>>& points, const std::vector<point3<float>>& directions,
                         const editMeshNode& mesh, std::vector<point3<float>>& hits, std::vector<std::int32_t>& faces)
{
    constexpr float far = 3.4028235e38f;
    hits.assign(points.size(), point3<float>(far, far, far));
    faces.assign(points.size(), -1);
    bool all = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        point3<float> hit;
        ulong32 face = 0;
        float t = 0;
        // A point without a matching direction counts as a miss and makes the result false. An
        // empty point list returns true.
        if (i < directions.size() && mesh.getRayIntersect(points[i], directions[i], hit, face, t)) {
            hits[i] = hit;
            faces[i] = std::int32_t(face);
        } else {
            all = false;
        }
    }
    return all;
}

point3<float> carryPointBetweenFaces(const editMeshNode& source, const editMeshNode& target, std::uint32_t face,
                                     const point3<float>& p)
{
    const MESH::editMesh& s = *source.getEditMesh();
    const MESH::editMesh& t = *target.getEditMesh();
    // The corner numbers are read from the source and used in the target too, so both meshes must
    // number the vertices of this face alike.
    const ulong32 i0 = s.fV(face, 0), i1 = s.fV(face, 1), i3 = s.fV(face, 3);
    const point3<float> A = s.vPos(i0), B = s.vPos(i1), C = s.vPos(i3);
    const point3<float> e = B - A;
    const float L = e.length();
    const point3<float> u = (C - A).normalized();
    const point3<float> TA = t.vPos(i0), TB = t.vPos(i1);
    // With A = (0,0,0), B = (10,0,0), C = (0,0,20) and p = (5,0,4), the parts are 4 along u and 5
    // / 10 of the first edge. A target edge from (1,0,0) to (21,0,0) gives (11,0,4). The first
    // edge must not have zero length, and a part of p off the face's plane is not carried.
    return TA + u * (p - A).dot(u) + (TB - TA) * ((p - A).dot(e.normalized()) / L);
}

namespace {

bool buildBaseForPoints(bool lower, const baseDescriptor& descriptor, const std::vector<point3<float>>& points,
                        const std::vector<point3<float>>& directions, const editMeshNode& target,
                        std::vector<point3<float>>& outPoints, std::vector<std::int32_t>& outFaces,
                        const baseMeshSettings& settings)
{
    float minX = 1e7f, minY = 1e7f, maxX = -1e7f, maxY = -1e7f;
    for (const point3<float>& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    baseDescriptor d = descriptor;
    // The two depths together span the box in y. A box 60 wide with y from -10 to 30 gives width
    // 60, backY -10, rearDepth 10 and middleDepth 30; a base height of 35 gives a zOffset of 17.5
    // up or down.
    d.width = maxX - minX;
    d.backY = minY;
    d.rearDepth = (maxY - minY) * 0.25f;
    d.middleDepth = (maxY - minY) * 0.75f;
    d.zOffset = (lower ? -0.5f : 0.5f) * settings.baseHeight;
    editMeshNode scratch;
    const bool valid = lower ? buildDownBaseMesh(d, &scratch, settings) : buildUpBaseMesh(d, &scratch, settings);
    // Resizes and fills both output lists, so outPoints must not be the same vector as points,
    // which is still read below.
    const bool hit = projectPointsOnMesh(points, directions, scratch, outPoints, outFaces);
    const MESH::editMesh& sm = *scratch.getEditMesh();
    const MESH::editMesh& tm = *target.getEditMesh();
    for (std::size_t j = 0; j < points.size(); ++j) {
        // The hit position is overwritten; of the ray's result only the face is used, and the
        // original point is what gets carried.
        outPoints[j] = points[j];
        const std::int32_t f = outFaces[j];
        // Only quads map; the target must hold the same face.
        if (f >= 0 && ulong32(f) < sm.fn() && sm.fVNum(ulong32(f)) >= 4 && ulong32(f) < tm.fn() &&
            tm.fVNum(ulong32(f)) >= 4) {
            outPoints[j] = carryPointBetweenFaces(scratch, target, ulong32(f), points[j]);
        }
    }
    return valid && hit;
}

} // namespace

bool buildDownBase(const baseDescriptor& descriptor, const std::vector<point3<float>>& points,
                   const std::vector<point3<float>>& directions, const editMeshNode& target,
                   std::vector<point3<float>>& outPoints, std::vector<std::int32_t>& outFaces,
                   const baseMeshSettings& settings)
{
    return buildBaseForPoints(true, descriptor, points, directions, target, outPoints, outFaces, settings);
}

bool buildUpBase(const baseDescriptor& descriptor, const std::vector<point3<float>>& points,
                 const std::vector<point3<float>>& directions, const editMeshNode& target,
                 std::vector<point3<float>>& outPoints, std::vector<std::int32_t>& outFaces,
                 const baseMeshSettings& settings)
{
    return buildBaseForPoints(false, descriptor, points, directions, target, outPoints, outFaces, settings);
}

} // namespace NUX::ORTHOENGINE
