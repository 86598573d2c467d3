/*
 * Moves the vertices of one mesh so that its faces leave a second mesh, which is stood in for by
 * balls. The functor copies both meshes, turns B into balls with a spatial index, then smooths A
 * and visits its faces in index order, pushing each one that meets a ball. Positions are updated
 * in place, so later faces see earlier pushes and the result depends on face order. Border
 * vertices are saved before the smoothing and put back last.
 */
#include "clear_aligner/insideOutsideFunctors.h"

#include "cadengine/pullOutsideFunctor.h"
#include "clear_aligner/pointOps.h"
#include "engine_types/mesh/algo/smoothing.h"
#include "engine_types/mesh/ballMesh.h"
#include "engine_types/mesh/editMeshNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::ballMesh;
using MESH::EDITING::editMeshNode;

namespace {

constexpr ulong32 faceMask = 0x3FFFFFFu;

using namespace ORTHOENGINE::pointOps;

// Grows sphere s (empty when its radius is negative) to enclose p.
void grow(MATH::sphere3<float>& s, const point3f& p)
{
    if (s.radius < 0) {
        s.center = p;
        s.radius = 0;
        return;
    }
    point3f d = p - s.center;
    float dist = std::sqrt(dot(d, d));
    // Past this return dist is greater than a radius of at least zero, so the division below never
    // has a zero divisor.
    if (dist <= s.radius)
        return;
    // The new sphere spans from the old far side to p. With radius 1 and p at distance 3, the
    // radius becomes 2 and the centre moves 1 towards p. The result depends on point order and
    // need not be the smallest sphere.
    float r = 0.5f * (s.radius + dist);
    s.center = s.center + scaled(d, (r - s.radius) / dist);
    s.radius = r;
}

// Closest point of triangle (a, b, c) to p.
point3f closestOnTriangle(const point3f& p, const point3f& a, const point3f& b, const point3f& c)
{
    point3f ab = b - a, ac = c - a, ap = p - a;
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    // Corner regions are ruled out before the edge beside them. If all three corners coincide,
    // both dots are zero and a is returned, so nothing is divided by zero.
    if (d1 <= 0 && d2 <= 0)
        return a;
    point3f bp = p - b;
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // Not positive when p projects on or beyond edge ab. For a=(0,0,0), b=(2,0,0), c=(0,2,0),
    // p=(1,-1,0): d1=2, d3=-2, vc=-8, giving a + ab * 2/4 = (1,0,0).
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + scaled(ab, d1 / (d1 - d3));
    point3f cp = p - c;
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + scaled(ac, d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + scaled(c - b, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float den = 1 / (va + vb + vc);
    return a + scaled(ab, vb * den) + scaled(ac, vc * den);
}

bool triangleMeetsSphere(const point3f& a, const point3f& b, const point3f& c, const MATH::sphere3<float>& s)
{
    // Squared lengths spare the root, and a triangle that just touches the sphere counts as
    // meeting it.
    point3f d = closestOnTriangle(s.center, a, b, c) - s.center;
    return dot(d, d) <= s.radius * s.radius;
}

// Face normals averaged over edge neighbours, 20 passes without
// normalising in between.
void smoothFaceNormals(editMesh& m)
{
    for (ulong32 f = 0; f < m.fn(); ++f)
        m.fNor(f) = normalised(m.fNor(f));
    std::vector<std::uint8_t> flagged(m.fn(), 0);
    std::vector<std::pair<ulong32, ulong32>> pairs;
    for (ulong32 e = 0; e < m.en(); ++e) {
        // A border edge has no second face to average with; an edge with more than two faces pairs
        // only its first two.
        if (m.isEdgeDeleted(e) || m.E2FNUM(e) <= 1)
            continue;
        ulong32 f = m.E2F(e, 0) & faceMask, g = m.E2F(e, 1) & faceMask;
        if (m.isFaceDeleted(f) || m.isFaceDeleted(g))
            continue;
        flagged[f] = flagged[g] = 1;
        pairs.push_back({f, g});
    }
    std::vector<ulong32> list;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (flagged[f])
            list.push_back(f);
    std::vector<point3f> sum(m.fn());
    for (int pass = 0; pass < 20; ++pass) {
        // Every sum is taken from the previous pass before any normal changes, so edge order
        // carries no weight beyond rounding. Lengths grow meanwhile: two equal paired normals
        // double at each pass.
        std::fill(sum.begin(), sum.end(), point3f(0, 0, 0));
        if (pass == 0)
            for (ulong32 f = 0; f < m.fn(); ++f)
                m.fNor(f) = normalised(m.fNor(f));
        for (auto [f, g] : pairs) {
            sum[f] = sum[f] + m.fNor(g);
            sum[g] = sum[g] + m.fNor(f);
        }
        for (ulong32 f : list)
            m.fNor(f) = m.fNor(f) + sum[f];
    }
    for (ulong32 f = 0; f < m.fn(); ++f)
        m.fNor(f) = normalised(m.fNor(f));
}

} // namespace

// The lower bound is applied first, so upper wins if the box is inverted: 3 in [5, 2] becomes 5,
// then 2.
void clampPointFunctor::operator()(const MATH::point3<float>& lower, const MATH::point3<float>& upper,
                                   MATH::point3<float>& p) const
{
    for (int i = 0; i < 3; ++i) {
        float c = p[i];
        if (lower[i] > c)
            c = lower[i];
        p[i] = upper[i] < c ? upper[i] : c;
    }
}

void computeMinMaxPointFunctor::operator()(const editMeshNode& mesh, MATH::point3<float>& lowest,
                                           MATH::point3<float>& highest) const
{
    lowest = {FLT_MAX, FLT_MAX, FLT_MAX};
    highest = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const editMesh& m = *mesh.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (mesh.isVertexDeleted(v))
            continue;
        const point3f& p = m.vPos(v);
        for (int i = 0; i < 3; ++i) {
            if (p[i] < lowest[i])
                lowest[i] = p[i];
            // Not an else branch, because the first live vertex has to set both bounds.
            if (p[i] >= highest[i])
                highest[i] = p[i];
        }
    }
}

// Needs a current edge table. Shared ends are flagged once, so a closed loop of four border edges
// gives 4, not 8.
unsigned insideOutsideTestFunctor3::getBoundaryVertices(editMeshNode& mesh,
                                                        std::vector<unsigned char>& flags) const
{
    editMesh& m = *mesh.getEditMesh();
    flags.assign(m.vn(), 0);
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.isEdgeBorder(e))
            flags[m.E2V(e, 0)] = flags[m.E2V(e, 1)] = 1;
    return unsigned(std::count(flags.begin(), flags.end(), 1));
}

void insideOutsideTestFunctor3::checkIsInsideTRI(ballMesh& balls, editMeshNode& mesh, float ignoredValue,
                                                 const MATH::point3<float>& lower,
                                                 const MATH::point3<float>& upper) const
{
    (void)ignoredValue;
    editMesh& m = *mesh.getEditMesh();
    m.computeEdges(false);
    m.computeVE(true);
    std::vector<unsigned char> border;
    getBoundaryVertices(mesh, border);
    std::vector<ulong32> borderList;
    std::vector<point3f> saved;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (border[v])
            borderList.push_back(v), saved.push_back(m.vPos(v));
    m.computeNormalizedFaceNormals();
    smoothFaceNormals(m);
    // Vertex normals, then tangential smoothing; face normals stay smoothed.
    std::vector<point3f> faceNormals(m.fn());
    // Kept aside because recomputing normals replaces the averaged directions that the pushes
    // below rely on.
    for (ulong32 f = 0; f < m.fn(); ++f)
        faceNormals[f] = m.fNor(f);
    m.computeNormals(true);
    MESH::ALGO::SMOOTHING::computeCurvatureTangentialSmooth(m, 3, false);
    for (ulong32 f = 0; f < m.fn(); ++f)
        m.fNor(f) = faceNormals[f];

    const clampPointFunctor clamp;
    const MESH::vertexColor marked = colorFromCode(0xFFFF00FF);
    std::vector<std::uint32_t> hits;
    hits.reserve(4096);
    bool moved = false;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        // Of a face with more than three corners, only the first three are tested and moved.
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        const point3f p0 = m.vPos(m.F2V(f, 0)), p1 = m.vPos(m.F2V(f, 1)), p2 = m.vPos(m.F2V(f, 2));
        MATH::sphere3<float> bound;
        // The first call relies on a new sphere starting with a negative radius; otherwise its
        // initial centre would be enclosed too.
        grow(bound, p0);
        grow(bound, p1);
        grow(bound, p2);
        hits.clear();
        balls.intersectWithSphere(bound, hits);
        // The index gives candidates for the bounding sphere only, so each is tested against the
        // triangle itself. The first ball that meets it decides the push, and the rest are dropped
        // because p0 to p2 are then out of date.
        for (std::uint32_t k : hits) {
            const auto& ball = balls.balls[k];
            if (!triangleMeetsSphere(p0, p1, p2, ball))
                continue;
            const point3f n = normalised(cross(p1 - p0, p2 - p1));
            // The plane through p0 met along n from the ball's centre: its
            // parameter on that line is the signed distance to the plane.
            const float d = dot(p0 - ball.center, n);
            // With radius 1, a plane at d = 0.3 moves 0.7, and one at d = -0.4, with the centre
            // beyond the face, moves 1.4. The plane ends exactly tangent only where the smoothed
            // normal equals n; a tilted one carries it less far.
            const point3f push = scaled(m.fNor(f), ball.radius - d);
            for (ulong32 c = 0; c < 3; ++c) {
                const ulong32 v = m.F2V(f, c);
                m.vCol(v, m.getVertexColorLayer()) = marked;
                // Reads the live position, so a vertex shared by several pushed faces adds up
                // their pushes and is clamped after each.
                point3f p = m.vPos(v) + push;
                clamp(lower, upper, p);
                m.vPos(v) = p;
            }
            moved = true;
            break;
        }
    }
    if (moved)
        m.computeNormals(true);
    m.computeNormals(true);
    // Must follow the smoothing and the pushes, as both may move border vertices. Restored
    // positions are not clamped and may lie outside the box.
    for (std::size_t i = 0; i < borderList.size(); ++i)
        m.vPos(borderList[i]) = saved[i];
}

void insideOutsideTestFunctor3::operator()(const editMeshNode& meshA, const editMeshNode& meshB,
                                           float ignoredValue, float ballSize,
                                           const MATH::point3<float>& lower, const MATH::point3<float>& upper,
                                           std::vector<MATH::point3<float>>& positions) const
{
    editMeshNode b(meshB);
    ballMesh balls;
    MESH::EDITING::ballApproximation().makeBallApproximationSplitEdge(b, ballSize, ballSize, balls);
    // The index has to exist before checkIsInsideTRI queries the balls by sphere.
    balls.initSpatial(30);
    editMeshNode a(meshA);
    a.getEditMesh()->computeNormals(true);
    checkIsInsideTRI(balls, a, ignoredValue, lower, upper);
    const editMesh& m = *a.getEditMesh();
    // Deleted vertices keep their entries too, so an index into positions is a vertex index of the
    // mesh.
    positions.resize(m.vn());
    for (ulong32 v = 0; v < m.vn(); ++v)
        positions[v] = m.vPos(v);
}

} // namespace NUX::CADENGINE
