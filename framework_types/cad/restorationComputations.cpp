/*
 * Computes the geometry of dental restorations on editable meshes: placing library anatomies,
 * fitting a pontic to the gum, fitting a crown onto a shell, and shrinking a crown inwards. Inputs
 * are stored first by a set or init call, then exec() does the work, leaves a mesh or matrices
 * with a status code in the object and sets an optional event. Adaption and reduction run on a
 * worker when an event is given, so their init calls join that worker before touching shared
 * fields. Input nodes are held as plain pointers and must outlive the run. Reduction expects
 * setInnerSide() after init(), which clears it.
 */
#include "framework_types/cad/restorationComputations.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "framework_types/cad/borderModifier.h"
#include "framework_types/cad/restorationGeometry.h"
#include "platform/os/osEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace NUX::CADENGINE {

namespace {

// Accepts a null event, so the computations can call it unconditionally at the end. The cast is
// unchecked: a non-null pointer must really be an OS::event.
void signal(void* event)
{
    if (event != nullptr)
        static_cast<OS::event*>(event)->set();
}

} // namespace

// The lists run in parallel: index i means the same position in each of them. The vectors are
// copied but the nodes they point to are not, so the nodes must stay alive until exec() has
// finished.
void positionComputation::set(const std::vector<MESH::EDITING::editMeshNode*>& interfaceMeshes,
                              const std::vector<MATH::point3<float>>& directions,
                              const std::vector<MESH::EDITING::editMeshNode*>& anatomyMeshes,
                              const std::vector<std::uint8_t>& need, SYSTEM::callBack* callBack, void* doneEvent,
                              std::uint64_t jawIndex)
{
    interfaces = interfaceMeshes;
    insertionDirections = directions;
    anatomies = anatomyMeshes;
    needAnatomyFlags = need;
    progress = callBack;
    event = doneEvent;
    jaw = jawIndex;
    anatomyIDs.clear();
    anatomyAngles.clear();
    anatomyFeaturePoints.clear();
    anatomyTransforms.clear();
    // Stays at 1 until exec() has placed something; 0 is the success value.
    result = 1;
}

namespace {

float dot(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MATH::point3<float> cross(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back as zero instead of dividing by nothing. Callers rely on this: they test
// the squared length against 0 to recognise a missing direction.
MATH::point3<float> unit(const MATH::point3<float>& p)
{
    const float l = std::sqrt(dot(p, p));
    return l > 0.0f ? p * (1.0f / l) : MATH::point3<float>(0, 0, 0);
}

// Centre of the longest border loop and centroid of the live vertices.
bool marginCentre(const MESH::EDITING::editMeshNode& node, MATH::point3<float>& margin, MATH::point3<float>& centroid)
{
    // The hole-filling call gets a copy, so the node's own mesh is left as it is. Positions are
    // read as stored in the mesh; the node's transform is not applied here.
    MESH::editMesh m = *node.getEditMesh();
    if (m.liveFn() == 0)
        return false;
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    // The strict comparison below keeps the first of several equally long loops.
    const std::vector<ulong32>* longest = nullptr;
    for (const auto& l : loops)
        if (longest == nullptr || l.size() > longest->size())
            longest = &l;
    centroid = MATH::point3<float>(0, 0, 0);
    ulong32 n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) {
            centroid = centroid + m.vPos(v);
            ++n;
        }
    centroid = centroid * (1.0f / float(n));
    // A surface without a border has no margin, so the caller must skip the position; the centroid
    // is already written by then, but margin is not.
    if (longest == nullptr || longest->empty())
        return false;
    margin = MATH::point3<float>(0, 0, 0);
    for (ulong32 v : *longest)
        margin = margin + m.vPos(v);
    margin = margin * (1.0f / float(longest->size()));
    return true;
}

// The rotation (row vectors) taking unit a onto unit b.
MATH::matrix4<float> rotationOnto(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    // Rounding can push the dot product of two unit vectors slightly past 1, for example to
    // 1.0000001, and acos would then return NaN.
    const float c = std::clamp(dot(a, b), -1.0f, 1.0f);
    MATH::point3<float> axis = cross(a, b);
    // The cross product vanishes both for equal and for opposite directions, and the sign of c
    // tells them apart. For a = (0,0,1) and b = (0,0,-1), a.x is 0, so the helper vector is
    // (1,0,0), the axis becomes (0,1,0) and half a turn about it takes +z to -z.
    if (dot(axis, axis) < 1e-12f) {
        if (c > 0.0f)
            return MATH::matrix4<float>::identity();
        // Opposite: half a turn about any axis normal to a.
        axis = unit(cross(a, std::fabs(a.x) < 0.9f ? MATH::point3<float>(1, 0, 0) : MATH::point3<float>(0, 1, 0)));
        return MATH::matrix4<float>::rotation(axis, 3.14159265358979f);
    }
    return MATH::matrix4<float>::rotation(unit(axis), std::acos(c));
}

// Vertices marked in the library's feature-point channel, increasing.
std::vector<std::uint32_t> featurePointsOf(const MESH::editMesh& m)
{
    std::vector<std::uint32_t> points;
    for (const auto& c : m.vertexChannels()) {
        if (c.name != "AnatomyFeaturePoints" || c.components == 0)
            continue;
        // The first component of each vertex decides: with 3 components, vertex 4 reads value 12.
        // The size test stops at the end of a channel that is shorter than the vertex list.
        for (ulong32 v = 0; v < m.vn() && std::size_t(v) * c.components < c.values.size(); ++v)
            if (!m.isVertDeleted(v) && c.values[std::size_t(v) * c.components] > 0.5f)
                points.push_back(v);
        // Just the first usable channel of that name counts, which also keeps the list increasing
        // and free of duplicates.
        break;
    }
    return points;
}

} // namespace

// Handles the needed positions that have no valid interface of their own, by reading the margins
// and axes that exec() stored for the crowns marked in placed. Pontics are not marked there
// themselves, so one pontic never serves as support for another.
void positionComputation::placePontics(const std::vector<MATH::point3<float>>& margins,
                                       const std::vector<MATH::point3<float>>& axes, const std::vector<char>& placed)
{
    const std::size_t n = anatomies.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!needAnatomy(i) || anatomies[i] == nullptr || isInterfaceValid(i))
            continue;
        // The nearest crowns placed on either side; beyond the last one the
        // two nearest on the one side carry the line on.
        std::vector<std::size_t> before, after;
        // Counts down from i - 1, so before[0] is the nearest crown on this side; the next loop
        // gives after the same order.
        for (std::size_t k = i; k-- > 0;)
            if (placed[k])
                before.push_back(k);
        for (std::size_t k = i + 1; k < n; ++k)
            if (placed[k])
                after.push_back(k);
        // Each branch leaves a < b, so the division for t cannot be by zero. With fewer than two
        // usable crowns no line exists and the position is left out.
        std::size_t a = 0, b = 0;
        if (!before.empty() && !after.empty())
            a = before.front(), b = after.front();
        else if (before.size() >= 2)
            a = before[1], b = before[0];
        else if (after.size() >= 2)
            a = after[0], b = after[1];
        else
            continue;
        // Position in index units along the line from a to b. Between crowns 0 and 3, position 2
        // gives t = 2/3; beyond crowns 0 and 1 it gives t = 2, and before crowns 3 and 4 it gives
        // t = -1, so the same formula extrapolates.
        const float t = (float(i) - float(a)) / (float(b) - float(a));
        const MATH::point3<float> margin = margins[a] + (margins[b] - margins[a]) * t;
        MATH::point3<float> occlusal = isInsertionDirectionValid(i) ? unit(insertionDirections[i]) * -1.0f
                                                                     : unit(axes[a] + axes[b]);
        MATH::point3<float> anatomyMargin, anatomyCentroid;
        // Two exactly opposed axes add up to zero and give no direction. A pontic left out keeps
        // the identity matrix and an empty ID, and does not influence result.
        if (dot(occlusal, occlusal) == 0.0f || !marginCentre(*anatomies[i], anatomyMargin, anatomyCentroid))
            continue;
        // The anatomy's own +z is taken as its occlusal direction. The matrix is still a pure
        // rotation when it transforms the anatomy's margin, so the difference is exactly the shift
        // that brings margin onto margin. Without rotation, a target of (10,0,0) and an anatomy
        // margin of (0,0,2) give the translation (10,0,-2).
        MATH::matrix4<float> m = rotationOnto(MATH::point3<float>(0, 0, 1), occlusal);
        m.setTranslation(margin - m.transformPoint(anatomyMargin));
        anatomyTransforms[i] = m;
        anatomyIDs[i] = anatomies[i]->getName();
        anatomyFeaturePoints[i] = featurePointsOf(*anatomies[i]->getEditMesh());
    }
}

// Works in two passes: crowns with an interface are placed on their own inner margin, then
// placePontics() derives the remaining positions from them. The output lists are resized first, so
// each index is valid even where nothing gets placed.
void positionComputation::exec()
{
    result = 1;
    const std::size_t n = anatomies.size();
    anatomyTransforms.assign(n, MATH::matrix4<float>::identity());
    anatomyAngles.assign(n, 0.0f);
    anatomyIDs.assign(n, std::string());
    anatomyFeaturePoints.assign(n, {});
    // all turns false when a crown position was tried and failed; any turns true once one was
    // placed.
    bool all = true, any = false;
    // Per position: the inner margin's centre and the occlusal axis of each
    // crown placed on its own inner surface.
    std::vector<MATH::point3<float>> margins(n), axes(n);
    std::vector<char> placed(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!needAnatomy(i) || anatomies[i] == nullptr || !isInterfaceValid(i))
            continue;
        MATH::point3<float> innerMargin, innerCentroid, anatomyMargin, anatomyCentroid;
        if (!marginCentre(*interfaces[i], innerMargin, innerCentroid) ||
            !marginCentre(*anatomies[i], anatomyMargin, anatomyCentroid)) {
            // One failing position makes the overall result 1, but the loop goes on so the other
            // positions still receive their matrices.
            all = false;
            continue;
        }
        // The insertion direction points towards the prepared tooth, so its reverse is occlusal.
        // Without one, the line from the margin centre to the centroid of the inner surface is
        // used, since that surface rises from its margin like a cap.
        MATH::point3<float> occlusal;
        if (isInsertionDirectionValid(i))
            occlusal = unit(insertionDirections[i]) * -1.0f;
        else
            occlusal = unit(innerCentroid - innerMargin);
        if (dot(occlusal, occlusal) == 0.0f) {
            all = false;
            continue;
        }
        MATH::matrix4<float> m = rotationOnto(MATH::point3<float>(0, 0, 1), occlusal);
        m.setTranslation(innerMargin - m.transformPoint(anatomyMargin));
        anatomyTransforms[i] = m;
        anatomyIDs[i] = anatomies[i]->getName();
        anatomyFeaturePoints[i] = featurePointsOf(*anatomies[i]->getEditMesh());
        margins[i] = innerMargin;
        axes[i] = occlusal;
        placed[i] = 1;
        any = true;
    }
    // Must follow the loop above: it needs the complete placed list, including crowns with a
    // higher index than the pontic.
    placePontics(margins, axes, placed);
    // Requiring any as well keeps a run in which no crown was placed from reporting success. The
    // event is set after this, so a waiting thread finds the outputs complete.
    result = all && any ? 0 : 1;
    signal(event);
}

namespace {

using RESTORATION_GEOMETRY::point3f;
namespace geo = RESTORATION_GEOMETRY;

bool hasFaces(const MESH::EDITING::editMeshNode* node)
{
    return node != nullptr && node->getEditMesh()->liveFn() > 0;
}

bool finite(const point3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The loop must not be empty, as its size is the divisor.
point3f loopCentre(const MESH::editMesh& m, const std::vector<ulong32>& loop)
{
    point3f c(0, 0, 0);
    for (ulong32 v : loop)
        c += m.vPos(v);
    return c / float(loop.size());
}

// Averages over face corners, so a vertex counts once for each live face using it and loose
// vertices count for nothing. A mesh without live faces yields the origin.
point3f liveCentroid(const MESH::editMesh& m)
{
    point3f c(0, 0, 0);
    ulong32 n = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
                c += m.vPos(m.F2V(f, i));
                ++n;
            }
    return n > 0 ? c / float(n) : c;
}

// Marks the vertices that belong to a live face. The computations skip the others, which would
// otherwise distort heights and ray regions although they are no part of the surface.
std::vector<char> referenced(const MESH::editMesh& m)
{
    std::vector<char> used(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            for (ulong32 i = 0; i < m.F2VNUM(f); ++i)
                used[m.F2V(f, i)] = 1;
    return used;
}

// Holds p on or outside the open outward surface behind `distance`.
struct outsideSurface {
    // Face normals are computed once on the struct's own copy, because keepOutside() reads them
    // for each query.
    explicit outsideSurface(const MESH::editMesh& surface) : mesh(surface), distance(surface)
    {
        mesh.computeNormals(false);
    }
    // True when p was moved.
    bool keepOutside(point3f& p, float clearance) const
    {
        point3f q;
        ulong32 f = 0;
        if (!distance.closestPoint(p, q, f))
            return false;
        // The height of p is measured along the normal of the closest face, so a negative value
        // means behind the surface. With a clearance of 0.01, a point 0.3 behind the face ends up
        // 0.01 in front of q; a point already 0.01 or more in front is not touched.
        const point3f n = mesh.fNor(f);
        if ((p - q).dot(n) >= clearance)
            return false;
        p = q + n * clearance;
        return true;
    }
    MESH::editMesh mesh;
    MESH::ALGO::DISTANCE::meshDistance distance;
};

// The results built here hold world positions, hence the identity transform; keeping the source
// node's matrix would apply it twice.
void finishResult(MESH::EDITING::editMeshNode& node, const restorationComputationSettings& settings)
{
    node.setTransformMatrix(MATH::matrix4<float>::identity());
    *node.getMeshMaterial() = settings.materialSettings;
    node.getEditMesh()->computeEVEF();
    node.computeVertexFaceNormalizedNormals(true);
    node.deselectAllFaces();
    node.deselectAllVertices();
    node.getEditMesh()->invalidateAllRenderFlags();
}

} // namespace

// Moves the underside of the pontic along direction until gingivaGap remains to the gum, and
// blends the move into the surface around it. state is 1 for rejected input, 3 when no base vertex
// was found and 0 on success; the event is set on all three ways out.
void ponticAdaptionComputation::exec()
{
    resultMesh.clear();
    state = 1;
    // A usable direction has length 1 after normalising, so the 0.5 limit on the squared length
    // separates it from a degenerate one.
    const point3f dir = direction.normalized();
    if (!hasFaces(firstMesh) || !hasFaces(secondMesh) || dir.lengthSquared() < 0.5f || !finite(dir) ||
        !std::isfinite(gingivaGap) || !std::isfinite(baseHeight)) {
        signal(computationDoneEvent);
        return;
    }
    state = 3;
    MESH::editMesh m = geo::worldMesh(*firstMesh);
    std::vector<ulong32> base;
    // Mode 0 builds its own underside and finds the base by itself. In other modes the mesh keeps
    // its topology and the base comes from the indices the caller left in vertices.
    if (mode == 0) {
        // Close the open margin by rings towards its centre.
        const auto loops = geo::borderLoops(m);
        if (!loops.empty()) {
            const auto& loop = loops.front();
            const point3f c = loopCentre(m, loop);
            float radius = 0, edge = 0;
            for (std::size_t i = 0; i < loop.size(); ++i) {
                radius += m.vPos(loop[i]).distance(c);
                edge += m.vPos(loop[i]).distance(m.vPos(loop[(i + 1) % loop.size()]));
            }
            radius /= float(loop.size());
            edge /= float(loop.size());
            // Picks as many rings as keep the new triangles about as large as the border's: a mean
            // radius of 4 and a mean edge of 0.5 give 8 rings. The lower limit on the edge avoids
            // dividing by zero for a collapsed loop.
            const int rings = std::clamp(int(std::lround(radius / std::max(edge, 1e-3f))), 1, 20);
            std::vector<ulong32> outer = loop;
            const std::size_t n = loop.size();
            // Each ring is the original loop scaled towards its centre; with 8 rings the factors
            // run from 7/8 down to 1/8, and the fan below closes the rest. With a single ring this
            // loop is skipped and the fan alone fills the opening.
            for (int r = 1; r < rings; ++r) {
                const float k = 1.0f - float(r) / float(rings);
                std::vector<ulong32> inner(n);
                for (std::size_t i = 0; i < n; ++i)
                    inner[i] = m.addVertex(c + (m.vPos(loop[i]) - c) * k);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::size_t j = (i + 1) % n;
                    // Runs the border edges backwards: continues the crown's orientation.
                    m.addTriFace(outer[j], outer[i], inner[i]);
                    m.addTriFace(outer[j], inner[i], inner[j]);
                }
                outer.swap(inner);
            }
            const ulong32 centre = m.addVertex(c);
            for (std::size_t i = 0; i < n; ++i)
                m.addTriFace(outer[(i + 1) % n], outer[i], centre);
        }
    }
    // Has to come after the cap is added, so that the neighbour lists and flags built next include
    // the new vertices.
    m.computeEVEF();
    const auto neighbours = geo::vertexNeighbours(m);
    const auto used = referenced(m);
    std::vector<point3f> region;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (used[v])
            region.push_back(m.vPos(v));
    const geo::directionalCaster gum(geo::worldMesh(*secondMesh), dir, region, 1.0f);

    // along[v] is the distance from vertex v to the gum measured along dir, meaningful just where
    // hits[v] is 1.
    std::vector<float> along(m.vn(), 0.0f);
    std::vector<char> hits(m.vn(), 0);
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (used[v])
            hits[v] = gum.hit(m.vPos(v), along[v]) ? 1 : 0;
    if (mode == 0) {
        const auto normals = geo::vertexNormals(m, neighbours, 1);
        float nearest = 1e30f;
        // Candidates must face the gum: a dot product above 0.3 admits normals up to about 72
        // degrees away from dir, which leaves out the side walls and the occlusal face.
        std::vector<ulong32> facing;
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (hits[v] && normals[v].dot(dir) > 0.3f) {
                facing.push_back(v);
                nearest = std::min(nearest, along[v]);
            }
        // The base is the part within baseHeight of the closest candidate: with a nearest distance
        // of 0.4 and a baseHeight of 1.5, vertices up to 1.9 from the gum belong to it.
        for (ulong32 v : facing)
            if (along[v] <= nearest + baseHeight)
                base.push_back(v);
    } else {
        // Indices out of range, without a live face or without gum in their path are dropped, as
        // they have no distance to move by.
        for (std::uint32_t v : vertices)
            if (v < m.vn() && used[v] && hits[v])
                base.push_back(v);
    }
    if (base.empty()) {
        vertices.clear();
        signal(computationDoneEvent);
        return;
    }

    // Base vertices move to the gap; up to three rings around them follow
    // by a harmonic blend of the move, the rest stay.
    const ulong32 none = MESH::editMesh::invalid;
    // Breadth-first distance from the base in edges. Ring 0 is the base, rings 1 and 2 are free,
    // ring 3 is the resting edge of the blend, and none marks whatever lies farther out.
    std::vector<ulong32> ring(m.vn(), none);
    std::vector<ulong32> front = base;
    for (ulong32 v : base)
        ring[v] = 0;
    for (ulong32 r = 1; r <= 3; ++r) {
        std::vector<ulong32> next;
        for (ulong32 v : front)
            for (ulong32 w : neighbours[v])
                if (ring[w] == none) {
                    ring[w] = r;
                    next.push_back(w);
                }
        front.swap(next);
    }
    // Moving by the distance less the gap leaves exactly the gap: 1.2 to the gum with a gap of 0.2
    // gives a move of 1.0. A vertex closer than the gap gets a negative move and is drawn back.
    std::vector<float> move(m.vn(), 0.0f);
    for (ulong32 v : base)
        move[v] = along[v] - gingivaGap;
    // Repeatedly replaces the moves in rings 1 and 2 by the mean of their neighbours, while rings
    // 0 and 3 keep their values. Along a simple strip with a base move of 0.9 this tends to 0.6,
    // 0.3 and 0. Writing to next makes the outcome independent of the vertex order.
    for (int pass = 0; pass < 60; ++pass) {
        std::vector<float> next = move;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (ring[v] == none || ring[v] == 0 || ring[v] == 3 || neighbours[v].empty())
                continue;
            float sum = 0;
            for (ulong32 w : neighbours[v])
                sum += ring[w] == none ? 0.0f : move[w];
            next[v] = sum / float(neighbours[v].size());
        }
        move.swap(next);
    }
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (ring[v] != none && ring[v] < 3)
            m.vPos(v) += dir * move[v];

    // Back into the pontic's own frame.
    MATH::matrix4<float> back = firstMesh->getTransformMatrix();
    if (back != MATH::matrix4<float>::identity() && back.invert())
        for (ulong32 v = 0; v < m.vn(); ++v)
            m.vPos(v) = back.transformPoint(m.vPos(v));
    *resultMesh.getEditMesh() = std::move(m);
    resultMesh.setName(firstMesh->getName());
    resultMesh.setTransformMatrix(MATH::matrix4<float>::identity());
    resultMesh.getEditMesh()->computeEVEF();
    resultMesh.computeVertexFaceNormalizedNormals(true);
    // Replaces the caller's selection by the base actually used. In mode 0 it may contain vertices
    // of the new cap, so the indices refer to resultMesh and not to the input mesh.
    vertices.assign(base.begin(), base.end());
    state = 0;
    signal(computationDoneEvent);
}

// Turns the base found by exec() into a selection on crown. The indices fit just a mesh numbered
// like resultMesh. Vertices are selected first because a face is selected when all its corners
// are.
void ponticAdaptionComputation::updateReductionReferenceSurface(MESH::EDITING::editMeshNode& crown) const
{
    MESH::editMesh& m = *crown.getEditMesh();
    crown.deselectAllFaces();
    crown.deselectAllVertices();
    for (std::uint32_t v : vertices)
        if (v < m.vn() && !m.isVertDeleted(v))
            m.selectVert(v, true);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        bool all = true;
        for (ulong32 i = 0; i < m.F2VNUM(f) && all; ++i)
            all = m.isVertSelected(m.F2V(f, i));
        if (all)
            m.selectFace(f, true);
    }
}

// Returns to state 0, the same value a successful run leaves, so state alone does not show that
// resultMesh holds anything. The mode, gap and base height keep their values.
void ponticAdaptionComputation::clear()
{
    firstMesh = nullptr;
    secondMesh = nullptr;
    direction = MATH::point3<float>(0, 1, 0);
    state = 0;
    vertices.clear();
    resultMesh.clear();
    name.clear();
}

void ponticAdaptionComputation::set(MESH::EDITING::editMeshNode* first, MESH::EDITING::editMeshNode* second,
                                    const MATH::point3<float>& dir)
{
    firstMesh = first;
    secondMesh = second;
    direction = dir;
}

// Joins first, because a worker still running reads these very fields. The return value asks for
// all three nodes, while onComputeAdaption() can do without the third, its extra collision
// surface.
bool adaptionComputation::init(const MESH::EDITING::editMeshNode* a, const MESH::EDITING::editMeshNode* b,
                               const MESH::EDITING::editMeshNode* c, const std::vector<unsigned>& vertices)
{
    run_.join();
    inputs_[0] = a;
    inputs_[1] = b;
    inputs_[2] = c;
    vertices_ = vertices;
    result_.clear();
    status_ = RESTORATION_COMPUTATION_NO_RESULT;
    return a != nullptr && b != nullptr && c != nullptr;
}

void adaptionComputation::exec()
{
    run_.join();
    if (computationDoneEvent == nullptr) {
        onComputeAdaption();
        return;
    }
    // The event pointer is copied into the worker, so changing the field later does not affect
    // this run. The object itself is captured by pointer and must outlive the worker. The event is
    // set last, after result and status are written.
    void* done = computationDoneEvent;
    run_.start([this, done] {
        onComputeAdaption();
        signal(done);
    });
}

// Bends the crown's border onto the shell's margin, pushes the crown out of the shell and stitches
// the two borders together. status_ is set ahead of each stage, so that every early return already
// carries the right code.
void adaptionComputation::onComputeAdaption()
{
    result_.clear();
    status_ = RESTORATION_COMPUTATION_MISSING_INPUT;
    if (!hasFaces(inputs_[0]) || !hasFaces(inputs_[1]) || !finite(direction))
        return;
    status_ = RESTORATION_COMPUTATION_NO_RESULT;
    MESH::editMesh crown = geo::worldMesh(*inputs_[0]);
    const MESH::editMesh shell = geo::worldMesh(*inputs_[1]);
    const auto crownLoops = geo::borderLoops(crown);
    const auto shellLoops = geo::borderLoops(shell);
    if (crownLoops.empty() || shellLoops.empty())
        return;
    const auto& crownMargin = crownLoops.front();
    const auto& shellMargin = shellLoops.front();
    const point3f cA = loopCentre(crown, crownMargin), cS = loopCentre(shell, shellMargin);
    // Without a given direction, up runs from the shell's margin centre to its centroid; if that
    // is degenerate too, there is no axis to work with.
    point3f up = direction.normalized();
    if (up.lengthSquared() < 0.5f)
        up = (liveCentroid(shell) - cS).normalized();
    if (up.lengthSquared() < 0.5f)
        return;
    // Both loop profiles share e1 and e2, so an angle measured around the crown's centre finds the
    // matching place on the shell's margin.
    point3f e1, e2;
    geo::frameAround(up, e1, e2);

    std::vector<point3f> shellPoints;
    float shellEdge = 0;
    for (std::size_t i = 0; i < shellMargin.size(); ++i) {
        shellPoints.push_back(shell.vPos(shellMargin[i]));
        shellEdge += shell.vPos(shellMargin[i]).distance(shell.vPos(shellMargin[(i + 1) % shellMargin.size()]));
    }
    shellEdge /= float(shellMargin.size());
    const geo::loopProfile shellProfile(shellPoints, cS, e1, e2);

    // The crown's border ends a little above the shell's margin; the strip
    // added last spans that gap.
    const float lift = std::clamp(shellEdge, 0.1f, 0.5f);
    const auto used = referenced(crown);
    float top = -1e30f;
    for (ulong32 v = 0; v < crown.vn(); ++v)
        if (used[v])
            top = std::max(top, (crown.vPos(v) - cA).dot(up));
    // A crown lower than the shell is first stretched along the axis, so
    // the shell does not flatten its occlusal anatomy.
    float shellTop = -1e30f;
    for (ulong32 v = 0; v < shell.vn(); ++v)
        if (!shell.isVertDeleted(v))
            shellTop = std::max(shellTop, (shell.vPos(v) - cA).dot(up));
    // Heights count from the crown's margin centre. With top = 6 and shellTop = 6.5 the target is
    // 7, so a vertex at height 3 rises by 0.5 to 3.5, while vertices below the margin centre stay.
    // The test for a positive top protects the division.
    if (top > 0.0f && shellTop + 0.5f > top) {
        const float stretch = (shellTop + 0.5f) / top;
        for (ulong32 v = 0; v < crown.vn(); ++v)
            if (used[v])
                crown.vPos(v) += up * ((stretch - 1.0f) * std::max(0.0f, (crown.vPos(v) - cA).dot(up)));
        top = shellTop + 0.5f;
    }
    // The height over which the border's shift dies out: a crown 7 high gives 4.2, and very low or
    // high crowns are held to 1.5 and 6.
    const float fade = std::clamp(0.6f * top, 1.5f, 6.0f);
    // Sampled after the stretch, so that the profile matches the positions the next loop works on.
    std::vector<point3f> crownPoints;
    for (ulong32 v : crownMargin)
        crownPoints.push_back(crown.vPos(v));
    const geo::loopProfile crownProfile(crownPoints, cA, e1, e2);
    std::vector<char> onBorder(crown.vn(), 0);
    for (const auto& loop : crownLoops)
        for (ulong32 v : loop)
            onBorder[v] = 1;

    // Each vertex is shifted by the difference between shell and crown margin at its own azimuth,
    // not placed on the target, so its shape relative to the margin survives. Border vertices take
    // the full shift; above them the weight drops with height, a vertex 2.1 up with a fade of 4.2
    // entering the step at 0.5.
    for (ulong32 v = 0; v < crown.vn(); ++v) {
        if (!used[v])
            continue;
        const point3f p = crown.vPos(v);
        const float phi = crownProfile.azimuth(p);
        const point3f from = crownProfile.at(phi);
        const point3f to = shellProfile.at(phi) + up * lift;
        const float above = (p - from).dot(up);
        const float w = onBorder[v] ? 1.0f : 1.0f - geo::smoothStep(above / fade);
        crown.vPos(v) = p + (to - from) * w;
    }

    // Nowhere inside the minimum-thickness shell (nor the collision surface).
    const auto neighbours = geo::vertexNeighbours(crown);
    std::vector<const MESH::editMesh*> limits{&shell};
    // Declared outside the condition because limits keeps its address. The third input is skipped
    // when it is the same node as the shell, which would be tested twice.
    MESH::editMesh collision;
    if (hasFaces(inputs_[2]) && inputs_[2] != inputs_[1]) {
        collision = geo::worldMesh(*inputs_[2]);
        limits.push_back(&collision);
    }
    std::vector<std::unique_ptr<outsideSurface>> outside;
    for (const MESH::editMesh* l : limits)
        outside.push_back(std::make_unique<outsideSurface>(*l));
    const float clearance = 0.01f;
    std::vector<char> touched(crown.vn(), 0);
    for (int round = 0; round < 6; ++round) {
        bool moved = false;
        for (ulong32 v = 0; v < crown.vn(); ++v) {
            // Border vertices already sit at the shell's margin; pushing them would spoil the fit
            // needed for stitching.
            if (!used[v] || onBorder[v])
                continue;
            for (const auto& o : outside)
                if (o->keepOutside(crown.vPos(v), clearance)) {
                    touched[v] = 1;
                    moved = true;
                }
        }
        // Leaves before relaxing, so the loop always ends on a pushing pass. Relaxing last could
        // draw vertices back into the surfaces.
        if (!moved || round == 5)
            break;
        // Relax the pushed vertices and their neighbours towards their rings.
        std::vector<char> relax = touched;
        for (ulong32 v = 0; v < crown.vn(); ++v)
            if (touched[v])
                for (ulong32 w : neighbours[v])
                    relax[w] = 1;
        // Averages read the old positions and go to a separate buffer; each vertex then moves half
        // the way, which smooths the dents of the push without undoing it at once.
        std::vector<point3f> next(crown.vn());
        for (ulong32 v = 0; v < crown.vn(); ++v) {
            next[v] = crown.vPos(v);
            if (!relax[v] || onBorder[v] || neighbours[v].empty())
                continue;
            point3f avg(0, 0, 0);
            for (ulong32 w : neighbours[v])
                avg += crown.vPos(w);
            avg /= float(neighbours[v].size());
            next[v] = point3f::interpolate(crown.vPos(v), avg, 0.5f);
        }
        for (ulong32 v = 0; v < crown.vn(); ++v)
            crown.vPos(v) = next[v];
    }

    MESH::EDITING::editMeshNode fitted;
    *fitted.getEditMesh() = std::move(crown);
    fitted.getEditMesh()->computeEVEF();
    std::vector<ulong32> stitched;
    MESH::EDITING::editMeshNode joined;
    // If stitching fails or joins nothing, result_ stays empty and the status remains the
    // no-result code set earlier.
    if (!borderStitching(fitted, shellPoints, 0.0f, joined, stitched, 6.25f, 1, 1, 1, 1, 0xFFFFFFFFu, 0) ||
        stitched.empty())
        return;
    result_ = std::move(joined);
    result_.setName(inputs_[0]->getName());
    finishResult(result_, *this);
    status_ = RESTORATION_COMPUTATION_DONE;
}

// Call this after init(), which resets both entries to null. The two parts serve just for the
// crossing test in onComputeReduction() and are not included in the result.
void reductionComputation::setInnerSide(const MESH::EDITING::editMeshNode* interfaceMesh,
                                        const MESH::EDITING::editMeshNode* border)
{
    run_.join();
    innerSide_[0] = interfaceMesh;
    innerSide_[1] = border;
}

bool reductionComputation::init(const MESH::EDITING::editMeshNode* mesh, const std::vector<unsigned>& vertices)
{
    return init(mesh, nullptr, vertices);
}

// The reference is optional: when it has faces, moved vertices are kept from sinking behind it.
bool reductionComputation::init(const MESH::EDITING::editMeshNode* mesh, const MESH::EDITING::editMeshNode* reference,
                                const std::vector<unsigned>& vertices)
{
    run_.join();
    inputs_[0] = mesh;
    inputs_[1] = reference;
    innerSide_[0] = innerSide_[1] = nullptr;
    vertices_ = vertices;
    result_.clear();
    status_ = RESTORATION_COMPUTATION_NO_RESULT;
    return mesh != nullptr;
}

// Runs directly without an event, otherwise on the worker; in both cases an earlier run is joined
// first, since the two would write the same result.
void reductionComputation::exec()
{
    run_.join();
    if (computationDoneEvent == nullptr) {
        onComputeReduction();
        return;
    }
    void* done = computationDoneEvent;
    run_.start([this, done] {
        onComputeReduction();
        signal(done);
    });
}

namespace {

// The radius of the largest ball inside the surface that touches it at p
// (centre on the inward normal), up to `reach`: the medial radius, found by
// shrinking the ball while some other surface point lies inside it. An
// inward offset deeper than this passes the surface's medial axis and may
// fold (a thin wall met from both sides, or a cusp rounder than the offset).
float medialRadius(const MESH::ALGO::DISTANCE::meshDistance& surface, const point3f& p, const point3f& inward,
                   float reach)
{
    float r = reach;
    for (int i = 0; i < 30 && r > 1e-4f; ++i) {
        point3f q;
        ulong32 f = 0;
        if (!surface.closestPoint(p + inward * r, q, f))
            return r;
        const point3f d = q - p;
        const float along = d.dot(inward);
        const float gap = (p + inward * r - q).length();
        // The smoothed normal is not exactly the surface's: a closest point a
        // little short of r is the surface near p itself.
        if (gap >= r * 0.95f || along <= 1e-6f)
            return r;
        // The radius of the ball through both p and q with its centre on the inward line, from |d
        // - r n| = r. In a wall 1 thick, a first radius of 2 finds the far side with d = 1 along
        // the normal, giving 0.5; the next round finds nothing closer and returns it.
        const float next = d.lengthSquared() / (2.0f * along);
        if (next >= r * 0.999f)
            return r;
        r = next;
    }
    return r;
}

// The surface moved inwards by each vertex's own depth: small steps along the
// smoothed inward normal with a light tangential relaxation, the depth then
// corrected against the original surface, and with a limit no vertex left
// inside it.
void shrinkBy(MESH::editMesh& m, const std::vector<std::vector<ulong32>>& neighbours, const std::vector<float>& depth,
              const MESH::ALGO::DISTANCE::meshDistance& original, const outsideSurface* limit)
{
    // depth needs one entry per vertex and must not be empty, as the maximum is dereferenced. The
    // negated test also returns for NaN.
    const float deepest = *std::max_element(depth.begin(), depth.end());
    if (!(deepest > 0.0f))
        return;
    // Steps of at most 0.05 up to the cap of 200: a deepest value of 0.12 takes 3 steps of 0.04. A
    // vertex with depth 0.06 moves 0.02 in each of them, so all arrive together.
    const int steps = std::clamp(int(std::ceil(deepest / 0.05f)), 1, 200);
    for (int s = 0; s < steps; ++s) {
        // Normals are taken anew in each step because the surface turns as it shrinks.
        const auto normals = geo::vertexNormals(m, neighbours, 2);
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (depth[v] > 0.0f)
                m.vPos(v) -= normals[v] * (depth[v] / float(steps));
        // A light tangential relaxation keeps the moved front even.
        std::vector<point3f> next(m.vn());
        for (ulong32 v = 0; v < m.vn(); ++v) {
            next[v] = m.vPos(v);
            if (depth[v] <= 0.0f || neighbours[v].empty())
                continue;
            point3f avg(0, 0, 0);
            for (ulong32 w : neighbours[v])
                avg += m.vPos(w);
            avg = avg / float(neighbours[v].size()) - m.vPos(v);
            // Removing the normal part of the shift makes vertices slide along the surface without
            // changing their depth. The factor shrinks with the vertex's own depth, so those close
            // to the fixed ones hardly slide.
            next[v] += (avg - normals[v] * avg.dot(normals[v])) * (0.3f * std::min(1.0f, depth[v] / deepest));
        }
        for (ulong32 v = 0; v < m.vn(); ++v)
            m.vPos(v) = next[v];
    }
    // Where curvature made the steps fall short of (or overshoot) the asked
    // depth, correct along the normal against the original surface.
    for (int round = 0; round < 3; ++round) {
        const auto normals = geo::vertexNormals(m, neighbours, 2);
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (depth[v] <= 0.0f)
                continue;
            // Signed distance is negative inside, so reached is the depth gained so far. With 0.5
            // asked and 0.45 reached the vertex goes 0.05 further in; an overshoot gives a
            // negative difference and moves it out.
            const float reached = -original.signedDistance(m.vPos(v));
            if (std::isfinite(reached))
                m.vPos(v) -= normals[v] * (depth[v] - reached);
        }
    }
    // Comes after the depth correction, so the limit wins where both conflict. Unmoved vertices
    // are left alone even if they lie behind it.
    if (limit != nullptr)
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (depth[v] > 0.0f)
                limit->keepOutside(m.vPos(v), 0.0f);
}

} // namespace

void reductionComputation::onComputeReduction()
{
    result_.clear();
    status_ = RESTORATION_COMPUTATION_MISSING_INPUT;
    if (!hasFaces(inputs_[0]) || !std::isfinite(amount) || amount < 0.0f)
        return;
    // Kept unchanged as the reference for depths and as the starting point of each attempt.
    const MESH::editMesh source = geo::worldMesh(*inputs_[0]);
    MESH::editMesh m = source;
    const auto neighbours = geo::vertexNeighbours(m);
    const auto used = referenced(m);
    // Border vertices and the caller's vertices never move. Collecting them through flags lists
    // each one once, even if it occurs in both sets.
    std::vector<ulong32> fixed;
    std::vector<char> isFixed(m.vn(), 0);
    for (const auto& loop : geo::borderLoops(m))
        for (ulong32 v : loop)
            isFixed[v] = 1;
    for (unsigned v : vertices_)
        if (v < m.vn() && used[v])
            isFixed[v] = 1;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (isFixed[v])
            fixed.push_back(v);

    // An amount of 0 skips the whole block, and the input is returned in world coordinates.
    if (amount > 0.0f) {
        const auto fromFixed = geo::edgePathDistance(m, neighbours, fixed);
        // The fade to the fixed vertices is at least 1 wide and otherwise twice the amount: 0.3
        // gives 1, 1.5 gives 3.
        const float blend = std::max(1.0f, 2.0f * amount);
        const MESH::ALGO::DISTANCE::meshDistance original(source);
        const auto inward = geo::vertexNormals(source, neighbours, 2);
        // Each vertex's depth: the amount faded towards the fixed vertices.
        // Its bound, taken where that depth crosses: the share of it that
        // stays within most of the medial radius, so thin walls and round
        // cusps are shrunk as far as they can be without turning over, the
        // shares evened out over the neighbours (never above their own).
        std::vector<float> wanted(m.vn(), 0.0f), share(m.vn(), 1.0f), depth(m.vn(), 0.0f);
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (!used[v] || isFixed[v])
                continue;
            // With nothing fixed there is no distance to fade by, so the full amount applies
            // everywhere.
            const float weight = fixed.empty() ? 1.0f : geo::smoothStep(fromFixed[v] / blend);
            wanted[v] = amount * weight;
            // The factors cancel: where nothing obstructs the ball, 0.8 times a reach of 1.25
            // gives a share of 1. In a wall 1 thick with 1 wanted, the medial radius is 0.5 and
            // the share 0.4, so both sides together leave 0.2 of the wall.
            if (wanted[v] > 0.0f)
                share[v] = std::min(
                    1.0f, 0.8f * medialRadius(original, source.vPos(v), inward[v] * -1.0f, 1.25f * wanted[v]) /
                              wanted[v]);
        }
        // Limits the smoothing to lowering. A share of 1 among five neighbours at 0.4 drops to 0.5
        // in one pass, while a share of 0.4 among five at 1 would average 0.9 and is held at 0.4.
        const std::vector<float> bound = share;
        for (int pass = 0; pass < 4; ++pass) {
            std::vector<float> next = share;
            for (ulong32 v = 0; v < m.vn(); ++v) {
                if (wanted[v] <= 0.0f)
                    continue;
                float sum = share[v];
                for (ulong32 w : neighbours[v])
                    sum += share[w];
                next[v] = std::min(bound[v], sum / float(neighbours[v].size() + 1));
            }
            share.swap(next);
        }
        std::unique_ptr<outsideSurface> limit;
        if (hasFaces(inputs_[1]))
            limit = std::make_unique<outsideSurface>(geo::worldMesh(*inputs_[1]));
        // The surface welded (at identical positions) to the inner side it
        // closes with, its own faces first: what the finished crown is.
        std::vector<MESH::editMesh> inner;
        for (const MESH::EDITING::editMeshNode* part : innerSide_)
            if (hasFaces(part))
                inner.push_back(geo::worldMesh(*part));
        // Matching is exact, with no tolerance. It works at the margin because fixed vertices have
        // depth 0 and shrinkBy() leaves them untouched, so they keep the coordinates they share
        // with the inner side.
        auto closed = [&](const MESH::editMesh& surface) {
            auto whole = std::make_unique<MESH::editMesh>(surface);
            std::map<std::tuple<float, float, float>, ulong32> at;
            for (ulong32 v = 0; v < surface.vn(); ++v)
                at.emplace(std::make_tuple(surface.vPos(v).x, surface.vPos(v).y, surface.vPos(v).z), v);
            for (const MESH::editMesh& part : inner) {
                std::vector<ulong32> index(part.vn());
                for (ulong32 v = 0; v < part.vn(); ++v) {
                    const point3f& q = part.vPos(v);
                    const auto found = at.find(std::make_tuple(q.x, q.y, q.z));
                    index[v] = found != at.end() ? found->second : whole->addVertex(q);
                }
                for (ulong32 f = 0; f < part.fn(); ++f) {
                    if (part.isFaceDeleted(f))
                        continue;
                    std::vector<ulong32> corners;
                    for (ulong32 k = 0; k < part.fVNum(f); ++k)
                        corners.push_back(index[part.fV(f, k)]);
                    whole->addPolyFace(corners);
                }
            }
            whole->computeEVEF();
            return whole;
        };
        // The asked depth first. Round faces where the shrunk surface crosses
        // itself or the inner side it closes with, the bounded depth is
        // taken, and where it still crosses, halved; after six rounds the
        // bound holds everywhere; after thirty the shrink is given up (the
        // input as it is). Each round is redone from the original.
        depth = wanted;
        std::vector<char> bounded(m.vn(), 0);
        // Attempts 0 to 5 correct locally, attempt 6 applies the bound to the whole surface and
        // attempt 30 sets all depths to 0. Attempt 31 therefore yields the source itself and ends
        // the loop even if that crosses itself.
        for (int attempt = 0;; ++attempt) {
            m = source;
            shrinkBy(m, neighbours, depth, original, limit.get());
            m.computeEVEF();
            std::vector<ulong32> crossing;
            // The surface's own faces come first in the welded mesh, so an index below m.fn() is
            // one of them. Crossings confined to the inner side are ignored, since no change of
            // depth could resolve them.
            for (ulong32 f : MESH::ALGO::CLEANING::findSelfIntersectingFaces(*closed(m)))
                if (f < m.fn())
                    crossing.push_back(f);
            if (crossing.empty())
                break;
            if (attempt == 6) {
                // Taking the minimum preserves depths that earlier rounds had already halved below
                // the bound.
                for (ulong32 v = 0; v < m.vn(); ++v)
                    depth[v] = std::min(depth[v], wanted[v] * share[v]);
                bounded.assign(m.vn(), 1);
                continue;
            }
            if (attempt == 30) {
                depth.assign(m.vn(), 0.0f); // the input as it is
                continue;
            }
            if (attempt == 31)
                break;
            std::vector<char> near(m.vn(), 0);
            for (ulong32 f : crossing)
                for (ulong32 k = 0; k < m.fVNum(f); ++k)
                    near[m.fV(f, k)] = 1;
            // Grows the area by three rings, so that the reduced depth is not confined to the
            // crossing faces with a sharp step around them.
            for (int ring = 0; ring < 3; ++ring) {
                std::vector<char> grown = near;
                for (ulong32 v = 0; v < m.vn(); ++v)
                    if (near[v])
                        for (ulong32 w : neighbours[v])
                            grown[w] = 1;
                near.swap(grown);
            }
            for (ulong32 v = 0; v < m.vn(); ++v) {
                if (!near[v])
                    continue;
                // The first time a vertex is caught it falls back to its bounded depth, afterwards
                // it is halved each time: with 1 wanted and a share of 0.4 the depths run 1, 0.4,
                // 0.2, 0.1.
                if (!bounded[v]) {
                    depth[v] = wanted[v] * share[v];
                    bounded[v] = 1;
                } else {
                    depth[v] *= 0.5f;
                }
            }
        }
    }
    *result_.getEditMesh() = std::move(m);
    result_.setName(inputs_[0]->getName());
    finishResult(result_, *this);
    // Also reported when the shrink was given up; the result is then the unshrunk input.
    status_ = RESTORATION_COMPUTATION_DONE;
}

} // namespace NUX::CADENGINE
