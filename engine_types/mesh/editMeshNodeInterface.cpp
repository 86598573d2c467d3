// The edit-mesh node's mesh-interface operations that forward to the mesh
// algorithms (cleaning, smoothing, decimation, hole filling), and its
// sphere, closest-point and closest-vertex queries.
#include "engine_types/math/spatialFunctors.h"
#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/mesh/algo/smoothing.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace NUX::MESH::EDITING {

namespace {

// Mesh edits and proximity queries for the edit-mesh node, all working on the shared mesh_. An
// edit changes mesh_ first, then refreshes the selection if faces went away, and last drops the
// cached boxes and render data through NUX_GEOMETRY_CHANGED, mostly only when something really
// changed. The sphere and closest-point queries walk the faces one by one, skip deleted ones and
// treat a polygon as a fan of triangles around its first corner. The area helper here uses the
// same fan, so a unit square gives 0.5 + 0.5 = 1.
float faceArea(const editMesh& m, ulong32 f)
{
    float area = 0.0f;
    const point3f& a = m.vPos(m.F2V(f, 0));
    // Writing the bound as i + 1 < count keeps the unsigned arithmetic from wrapping; a face with
    // two corners gives area 0.
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i)
        area += 0.5f * (m.vPos(m.F2V(f, i)) - a).cross(m.vPos(m.F2V(f, i + 1)) - a).length();
    return area;
}

// Measures from the sphere's centre to the nearest point of each fan triangle, so a small sphere
// in the middle of a large face is found even when no corner lies inside it.
bool faceMeetsSphere(const editMesh& m, ulong32 f, const MATH::sphere3<float>& s)
{
    const point3f& a = m.vPos(m.F2V(f, 0));
    for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
        const point3f q =
            MATH::SPATIAL::GEOMETRY::closestPointOnTriangle(s.center, a, m.vPos(m.F2V(f, i)), m.vPos(m.F2V(f, i + 1)));
        // Compares squared lengths to avoid a square root; a face that just touches the sphere
        // counts as meeting it.
        if ((q - s.center).lengthSquared() <= s.radius * s.radius)
            return true;
    }
    return false;
}

} // namespace

// The geometry changed in place: boxes, normals and render buffers follow.
#define NUX_GEOMETRY_CHANGED()                                                                                        \
    do {                                                                                                              \
        hasBoxRef_ = hasBoxVert_ = false;                                                                             \
        invalidateRenderData();                                                                                       \
    } while (false)

void editMeshNode::laplacianSmoothing(ulong32 iterations)
{
    // The cached boxes and render data are kept when the smoother reports false.
    if (ALGO::SMOOTHING::computeLaplacianSmooth(mesh_, iterations, false))
        NUX_GEOMETRY_CHANGED();
}

void editMeshNode::hCLaplacianSmoothing(ulong32 iterations)
{
    // HC filter (alpha 0, beta 0.5): a Laplacian step, then every vertex is
    // pushed back by its own difference blended with its neighbours'.
    if (mesh_.getNeedUpdateEVEF())
        mesh_.computeEVEF();
    const ulong32 n = mesh_.vn();
    // An edge with exactly one face lies on an open border. Both its ends are marked and never
    // moved, which keeps the rim of an open mesh in place.
    std::vector<std::uint8_t> border(n, 0);
    for (ulong32 e = 0; e < mesh_.en(); ++e)
        if (!mesh_.isEdgeDeleted(e) && mesh_.E2FNUM(e) == 1)
            border[mesh_.E2V(e, 0)] = border[mesh_.E2V(e, 1)] = 1;
    // Averages a per-vertex quantity over the vertices one edge away; it serves for positions in
    // the first pass and for differences in the second. A vertex without edges returns false,
    // which avoids dividing by zero.
    auto neighbourMean = [&](const std::vector<point3f>& pos, ulong32 v, point3f& mean) {
        const ulong32 k = mesh_.V2ENUM(v);
        if (k == 0)
            return false;
        mean = point3f(0, 0, 0);
        for (ulong32 i = 0; i < k; ++i)
            mean += pos[mesh_.getOppositeVertexFromEdge(v, mesh_.V2E(v, i))];
        mean = mean * (1.0f / float(k));
        return true;
    };
    constexpr float beta = 0.5f;
    // Within one iteration q holds the starting positions, p the Laplacian result and b the step
    // between them.
    std::vector<point3f> p(n), q(n), b(n, point3f(0, 0, 0));
    for (ulong32 it = 0; it < iterations; ++it) {
        // The whole mesh is copied before any vertex moves, so the result does not depend on
        // vertex order. Vertices skipped below keep p equal to q.
        for (ulong32 v = 0; v < n; ++v)
            q[v] = p[v] = mesh_.vPos(v);
        for (ulong32 v = 0; v < n; ++v) {
            point3f mean;
            if (mesh_.isVertDeleted(v) || border[v] || !neighbourMean(q, v, mean))
                continue;
            p[v] = mean;
            b[v] = p[v] - q[v]; // alpha 0: the original position is not pulled in
        }
        // This needs a pass of its own, because a vertex reads the b of its neighbours and those
        // must all be finished first. Border vertices still hold b = 0 and so weaken the push-back
        // beside them.
        for (ulong32 v = 0; v < n; ++v) {
            point3f meanB;
            if (mesh_.isVertDeleted(v) || border[v] || !neighbourMean(b, v, meanB))
                continue;
            // Example on one axis: q = 0 and a neighbour mean of 2 give p = 2 and b = 2. If the
            // neighbours' mean b is 0, the vertex lands at 2 - (2 * 0.5 + 0) = 1, half of the
            // plain Laplacian step.
            mesh_.vPos(v) = p[v] - (b[v] * beta + meanB * (1.0f - beta));
        }
        std::fill(b.begin(), b.end(), point3f(0, 0, 0));
    }
    // Normals are recomputed only for a mesh that already carries vertex normals; none are added
    // here.
    if (mesh_.hasVN())
        mesh_.computeNormals(true);
    NUX_GEOMETRY_CHANGED();
}

void editMeshNode::taubinSmoothing(ulong32 iterations, float lambda, float mu)
{
    if (ALGO::SMOOTHING::computeTaubinSmooth(mesh_, iterations, lambda, mu))
        NUX_GEOMETRY_CHANGED();
}

ulong32 editMeshNode::removeIsolatePieces(ulong32 minFaces)
{
    const ulong32 n = ALGO::CLEANING::removeIsolatedPieces(mesh_, minFaces);
    if (n != 0) {
        updateSelectedFaces();
        NUX_GEOMETRY_CHANGED();
    }
    return n;
}

// Both limits are inclusive: with 0.5 and 2, faces of area 0.5 and 2 stay and one of 0.49 goes.
// Returns the number of faces deleted.
ulong32 editMeshNode::removeFaceOutOfRangeArea(float minArea, float maxArea)
{
    ulong32 n = 0;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceDeleted(f))
            continue;
        const float a = faceArea(mesh_, f);
        // A NaN area fails both comparisons, so the isfinite test is what removes faces with
        // broken coordinates.
        if (a < minArea || a > maxArea || !std::isfinite(a)) {
            mesh_.deleteFace(f);
            ++n;
        }
    }
    if (n != 0) {
        // Adjacency is rebuilt once after the loop instead of after each deletion; the loop itself
        // does not read it.
        mesh_.computeEVEF();
        updateSelectedFaces();
        NUX_GEOMETRY_CHANGED();
    }
    return n;
}

ulong32 editMeshNode::removeDuplicateFaces()
{
    const ulong32 n = ALGO::CLEANING::removeDuplicateFaces(mesh_);
    if (n != 0) {
        updateSelectedFaces();
        NUX_GEOMETRY_CHANGED();
    }
    return n;
}

ulong32 editMeshNode::removeNotManifoldFlagFaces()
{
    const ulong32 n = ALGO::CLEANING::removeNonManifoldFaces(mesh_);
    if (n != 0) {
        updateSelectedFaces();
        NUX_GEOMETRY_CHANGED();
    }
    return n;
}

// The return value counts deleted faces, not vertices. A vertex whose faces form a single fan
// loses nothing.
ulong32 editMeshNode::removeNotManifoldVertices()
{
    // Faces around each vertex, grouped into fans joined across edges that
    // contain the vertex; all fans but the largest are deleted.
    // The faces at each vertex, in face order (one array with a start per vertex).
    const ulong32 nv = mesh_.vn();
    std::vector<ulong32> start(std::size_t(nv) + 1, 0), incident;
    // Counts go one slot to the right so that the running sum below turns them into start offsets:
    // counts 2, 0, 3 become starts 0, 2, 2, 5.
    for (ulong32 f = 0; f < mesh_.fn(); ++f)
        if (!mesh_.isFaceDeleted(f))
            for (ulong32 i = 0; i < mesh_.F2VNUM(f); ++i) ++start[mesh_.F2V(f, i) + 1];
    for (ulong32 v = 0; v < nv; ++v) start[v + 1] += start[v];
    incident.resize(start[nv]);
    {
        // A second copy of the offsets serves as write cursors, leaving start intact for the
        // lookups below.
        std::vector<ulong32> fill(start.begin(), start.end() - 1);
        for (ulong32 f = 0; f < mesh_.fn(); ++f)
            if (!mesh_.isFaceDeleted(f))
                for (ulong32 i = 0; i < mesh_.F2VNUM(f); ++i) incident[fill[mesh_.F2V(f, i)]++] = f;
    }
    ulong32 removed = 0;
    std::vector<ulong32> faces;
    std::vector<std::size_t> group;
    for (ulong32 v = 0; v < nv; ++v) {
        faces.clear();
        // The incidence list was built before any deletion, so faces removed while handling an
        // earlier vertex must be filtered out here.
        for (ulong32 k = start[v]; k < start[v + 1]; ++k)
            if (!mesh_.isFaceDeleted(incident[k])) faces.push_back(incident[k]);
        if (faces.size() < 2)
            continue;
        // The two other corners of each face that are joined to v by an edge.
        auto neighbours = [&](ulong32 f, ulong32& a, ulong32& b) {
            // Adding k before subtracting 1 keeps the unsigned index from wrapping: for k = 4 and
            // i = 0 the neighbours are corners 1 and 3.
            const ulong32 k = mesh_.F2VNUM(f);
            for (ulong32 i = 0; i < k; ++i)
                if (mesh_.F2V(f, i) == v) {
                    a = mesh_.F2V(f, (i + 1) % k);
                    b = mesh_.F2V(f, (i + k - 1) % k);
                }
        };
        // Disjoint sets over the faces at v: each face starts as its own group, and groups merge
        // when two faces share an edge at v.
        group.resize(faces.size());
        std::iota(group.begin(), group.end(), 0);
        auto root = [&](std::size_t i) {
            std::size_t r = i;
            while (group[r] != r) r = group[r];
            // Path compression: every entry passed on the way is pointed straight at the root, so
            // later lookups are short.
            while (group[i] != r) {
                const std::size_t next = group[i];
                group[i] = r;
                i = next;
            }
            return r;
        };
        // All pairs are compared, so the cost grows with the square of the number of faces at the
        // vertex.
        for (std::size_t i = 0; i < faces.size(); ++i)
            for (std::size_t j = i + 1; j < faces.size(); ++j) {
                ulong32 a0 = 0, b0 = 0, a1 = 0, b1 = 0;
                neighbours(faces[i], a0, b0);
                neighbours(faces[j], a1, b1);
                if (a0 == a1 || a0 == b1 || b0 == a1 || b0 == b1) {
                    const std::size_t ri = root(i);
                    group[ri] = root(j);
                }
            }
        std::vector<std::size_t> size(faces.size(), 0);
        for (std::size_t i = 0; i < faces.size(); ++i)
            ++size[root(i)];
        // Only root slots have a nonzero size. On a tie max_element takes the first, so the fan
        // whose root has the lowest index survives.
        const std::size_t keep = std::size_t(std::max_element(size.begin(), size.end()) - size.begin());
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (root(i) != keep) {
                mesh_.deleteFace(faces[i]);
                ++removed;
            }
    }
    if (removed != 0) {
        mesh_.computeEVEF();
        updateSelectedFaces();
        NUX_GEOMETRY_CHANGED();
    }
    return removed;
}

bool editMeshNode::decimate(ulong32 targetFaces, SYSTEM::callBack* progress)
{
    const bool ok = ALGO::REMESHING::decimate(mesh_, targetFaces, progress);
    if (ok) {
        updateSelectedFaces();
        NUX_GEOMETRY_CHANGED();
    }
    return ok;
}

ulong32 editMeshNode::holeFilling(ulong32 maxEdges)
{
    ALGO::HOLEFILLING::computeHoleFillingParams params;
    // The clamp keeps a large unsigned limit from turning negative: 4294967295 becomes 2147483647
    // instead of -1.
    params.maxHoleEdges = std::int32_t(std::min<ulong32>(maxEdges, ulong32(std::numeric_limits<std::int32_t>::max())));
    params.maxHoleDiameter = 0.0f;
    // A hole that cannot be closed stays open and is not counted; the
    // others are closed all the same and the geometry has changed.
    ALGO::HOLEFILLING::computeTriangulateHole(mesh_, params);
    // The list of filled holes, not the algorithm's result, decides whether anything changed and
    // gives the returned count.
    if (!params.filledHoles.empty()) {
        mesh_.computeNormals(true);
        NUX_GEOMETRY_CHANGED();
    }
    return ulong32(params.filledHoles.size());
}

bool editMeshNode::getSphereIntersect(const MATH::sphere3<float>& sphere, std::vector<ulong32>& faces)
{
    // Cleared before the null test, so a caller never sees faces from an earlier query.
    faces.clear();
    if (sphere.isNull())
        return false;
    for (ulong32 f = 0; f < mesh_.fn(); ++f)
        if (!mesh_.isFaceDeleted(f) && mesh_.F2VNUM(f) >= 3 && faceMeetsSphere(mesh_, f, sphere))
            faces.push_back(f);
    return !faces.empty();
}

bool editMeshNode::getSphereIntersect(const MATH::sphere3<float>& sphere, meshInterface* target)
{
    std::vector<ulong32> faces;
    const bool any = getSphereIntersect(sphere, faces);
    // A null target turns the call into a plain yes-or-no test.
    if (any && target != nullptr)
        subSet(target, faces);
    return any;
}

bool editMeshNode::getClosestPoint(const point3f& p, float maxDistance, float& distance, point3f& closest,
                                   ulong32& face)
{
    // Starting from the squared limit makes one comparison do for both range and nearness; a point
    // exactly at maxDistance is accepted.
    float best = maxDistance * maxDistance;
    bool found = false;
    for (ulong32 f = 0; f < mesh_.fn(); ++f) {
        if (mesh_.isFaceDeleted(f))
            continue;
        const point3f& a = mesh_.vPos(mesh_.F2V(f, 0));
        for (ulong32 i = 1; i + 1 < mesh_.F2VNUM(f); ++i) {
            const point3f q = MATH::SPATIAL::GEOMETRY::closestPointOnTriangle(p, a, mesh_.vPos(mesh_.F2V(f, i)),
                                                                             mesh_.vPos(mesh_.F2V(f, i + 1)));
            const float d = (q - p).lengthSquared();
            // With <= the later face wins a tie, so a nearest point on a shared edge reports the
            // highest face index.
            if (d <= best) {
                best = d;
                closest = q;
                face = f;
                found = true;
            }
        }
    }
    // When nothing is in range, distance, closest and face are left as the caller passed them.
    if (found)
        distance = std::sqrt(best);
    return found;
}

bool editMeshNode::getClosestVertex(const point3f& p, float maxDistance, float& distance, point3f& closest,
                                    ulong32& vertex) const
{
    // Squares are taken in double because float would overflow: 1e20 squared is 1e40, above the
    // float maximum of about 3.4e38.
    const double limit = double(maxDistance) * double(maxDistance);
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (ulong32 v = 0; v < mesh_.vn(); ++v) {
        if (mesh_.isVertDeleted(v))
            continue;
        const point3f d = mesh_.vPos(v) - p;
        const double d2 = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
        // The limit is inclusive, but a tie keeps the earlier vertex, unlike getClosestPoint.
        if (d2 <= limit && d2 < best) {
            best = d2;
            vertex = v;
            found = true;
        }
    }
    if (found) {
        closest = mesh_.vPos(vertex);
        distance = float(std::sqrt(best));
    }
    return found;
}

void editMeshNode::deselectFace(ulong32 f)
{
    // The range test must come first, since the flag is read by index. An unselected face needs no
    // search through the list.
    if (f >= mesh_.fn() || !mesh_.isFaceSelected(f))
        return;
    // The mesh flag and selectedFaces_ record the same selection, so both change together.
    mesh_.selectFace(f, false);
    selectedFaces_.erase(std::remove(selectedFaces_.begin(), selectedFaces_.end(), f), selectedFaces_.end());
}

#undef NUX_GEOMETRY_CHANGED

} // namespace NUX::MESH::EDITING
