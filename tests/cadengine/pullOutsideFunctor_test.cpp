/*
 * Pulls the vertices of small patches and a sphere onto target meshes or balls, then checks where
 * each vertex ends, which status it gets and how it is coloured. The first tests pull along vertex
 * normals, a later one along a direction given by the caller, and the last pull test calls the
 * ray, tree and candidate-face steps directly. Most targets are flat planes or balls above the
 * patch, so the expected heights can be worked out by hand. The normal smoothing functor is
 * checked separately at the end.
 */
#include "cadengine/pullOutsideFunctor.h"
#include "cadengine/smoothVertexNormalsFunctor.h"
#include "boundingKeyMeshes.h"

#include <gtest/gtest.h>

using namespace boundingKeyMeshes;
using NUX::CADENGINE::colorFromCode;
using NUX::CADENGINE::meshFaceTree;
using NUX::CADENGINE::pullOutsideFunctor;
using NUX::MESH::vertexColor;
using NUX::MESH::EDITING::ballMesh;
using ray3f = NUX::MATH::ray3<float>;

namespace {

// A small patch at y = 0 facing +Y: the vertices to pull.
editMeshNode patchAt(float y, int n = 2, float size = 1.0f)
{
    editMeshNode node;
    addPatch(*node.getEditMesh(), 0, 0, size, y, n);
    node.getEditMesh()->computeEVEF();
    return node;
}

// Target planes at the given heights, each two triangles over [-5, 5]^2.
editMeshNode planes(std::initializer_list<float> heights)
{
    editMeshNode node;
    // All heights go into one mesh, so a single vertical ray can meet several planes and the hit
    // rule has to choose between them.
    for (float y : heights) addPatch(*node.getEditMesh(), -5, -5, 10, y, 1);
    node.getEditMesh()->computeEVEF();
    return node;
}

vertexColor colourOf(const editMeshNode& n, ulong32 v) { return n.getEditMesh()->vCol(v, 0); }

} // namespace

TEST(PullOutsideFunctor, StatusAndColourFollowTheSignedDistance)
{
    struct row {
        const char* what;
        float target, tolerance;
        pullOutsideFunctor::intr_t mode;
        std::uint8_t status;
        float endY;
    };
    // The patch lies at y = 0 and the reach is 2, so the target height is also the signed
    // distance. 0.5 exceeds the tolerance of 0.01 and moves, 0.25 against a tolerance of 0.25
    // stays because the limit itself counts as within, and 3.0 is out of reach.
    const row rows[] = {
        {"in front: moved forward", 0.5f, 0.01f, pullOutsideFunctor::INTR_FIRST, 1, 0.5f},
        {"exactly at the tolerance: kept", 0.25f, 0.25f, pullOutsideFunctor::INTR_FIRST, 2, 0.0f},
        {"behind, nearest in absolute distance: moved back", -0.5f, 0.01f, pullOutsideFunctor::INTR_FIRST_ABS, 3,
         -0.5f},
        {"behind with the front rule: no hit", -0.5f, 0.01f, pullOutsideFunctor::INTR_FIRST, 0, 0.0f},
        {"beyond the maximum distance: no hit", 3.0f, 0.01f, pullOutsideFunctor::INTR_FIRST, 0, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        editMeshNode target = planes({r.target});
        editMeshNode mesh = patchAt(0);
        std::vector<std::uint8_t> status;
        pullOutsideFunctor()(target, {}, r.tolerance, 0, mesh, status, 2.0f, r.mode, true);
        ASSERT_EQ(status.size(), mesh.vn());
        for (ulong32 v = 0; v < mesh.vn(); ++v) {
            EXPECT_EQ(status[v], r.status);
            EXPECT_FLOAT_EQ(mesh.vPos(v).y, r.endY);
            // Status 0 means no hit here, and the colour of such a vertex is left unchecked.
            if (r.status != 0) {
                EXPECT_EQ(colourOf(mesh, v), colorFromCode(pullOutsideFunctor::meshStatusColour(r.status)));
            }
        }
    }
}

TEST(PullOutsideFunctor, HitRuleChoosesNearestOrFarthestInFront)
{
    for (auto [mode, y] : {std::pair{pullOutsideFunctor::INTR_FIRST, 0.3f}, std::pair{pullOutsideFunctor::INTR_LAST, 0.6f}}) {
        // The plane at -0.2 is nearest in absolute distance but lies behind the patch, so neither
        // rule may take it. The heights are not listed in ascending order, so the nearest hit is
        // not simply the first plane added.
        editMeshNode target = planes({0.6f, 0.3f, -0.2f});
        editMeshNode mesh = patchAt(0);
        std::vector<std::uint8_t> status;
        pullOutsideFunctor()(target, {}, 0.001f, 0, mesh, status, 1.0f, mode, true);
        for (ulong32 v = 0; v < mesh.vn(); ++v) EXPECT_FLOAT_EQ(mesh.vPos(v).y, y) << "mode " << mode;
    }
}

TEST(PullOutsideFunctor, FixedVerticesAndShortNormalsAreNotProcessed)
{
    editMeshNode target = planes({0.5f});
    editMeshNode mesh = patchAt(0);
    const ulong32 lonely = mesh.getEditMesh()->addVertex(point3f(0.5f, 0, 0.5f)); // no face: zero normal
    mesh.getEditMesh()->computeEVEF();
    // Sized after the lone vertex is added, so the flags cover it too. Its flag stays 0, which
    // leaves the missing normal as the reason it is not processed.
    std::vector<std::uint8_t> fixed(mesh.vn(), 0), status;
    fixed[0] = 1;
    pullOutsideFunctor()(target, fixed, 0.01f, 3, mesh, status, 2.0f, pullOutsideFunctor::INTR_FIRST, true);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(mesh.vPos(0).y, 0.0f);
    EXPECT_EQ(status[lonely], 0);
    EXPECT_EQ(mesh.vPos(lonely).y, 0.0f);
    // An ordinary vertex moves in the same run, which shows that the target was within reach for
    // the two that stayed.
    EXPECT_EQ(status[1], 1);
}

TEST(PullOutsideFunctor, MovesOnlyOntoTheTargetOnCurvedSurfaces)
{
    // A sphere of radius 1 pulled outward onto a concentric one of 1.05:
    // every vertex lands on the outer sphere.
    editMeshNode outer, inner;
    auto sphere = [](editMeshNode& n, float r, int rings, int seg) {
        editMesh& m = *n.getEditMesh();
        const float pi = 3.14159265f;
        m.addVertex(point3f(0, r, 0));
        for (int i = 1; i < rings; ++i)
            for (int j = 0; j < seg; ++j) {
                const float t = pi * float(i) / rings, p = 2 * pi * float(j) / seg;
                m.addVertex(point3f(r * std::sin(t) * std::cos(p), r * std::cos(t), r * std::sin(t) * std::sin(p)));
            }
        const ulong32 s = m.addVertex(point3f(0, -r, 0));
        // Vertex 0 is the top pole, ring i starts at 1 + (i - 1) * seg, and the bottom pole comes
        // last. The modulo closes each ring: with seg = 48, id(1, 48) is 1 again, the same vertex
        // as id(1, 0).
        auto id = [&](int i, int j) { return ulong32(1 + (i - 1) * seg + (j % seg)); };
        // The winding makes the faces point outward, which the pull depends on because it follows
        // the vertex normals.
        for (int j = 0; j < seg; ++j) m.addTriFace(0, id(1, j + 1), id(1, j));
        for (int i = 1; i + 1 < rings; ++i)
            for (int j = 0; j < seg; ++j) {
                m.addTriFace(id(i, j), id(i, j + 1), id(i + 1, j + 1));
                m.addTriFace(id(i, j), id(i + 1, j + 1), id(i + 1, j));
            }
        for (int j = 0; j < seg; ++j) m.addTriFace(s, id(rings - 1, j), id(rings - 1, j + 1));
        m.computeEVEF();
    };
    // Different tessellations, so that no pull ray runs along a target edge.
    sphere(outer, 1.05f, 24, 48);
    sphere(inner, 1.0f, 24, 47);
    std::vector<std::uint8_t> status;
    pullOutsideFunctor()(outer, {}, 0.0001f, 2, inner, status, 0.2f, pullOutsideFunctor::INTR_LAST, true);
    int moved = 0;
    for (ulong32 v = 0; v < inner.vn(); ++v) {
        moved += status[v] == 1;
        // The target is faceted, so hits lie slightly inside radius 1.05. Both spheres have 24
        // rings, so a radial ray meets an outer ring's chord; at the equator its middle is 1.05 *
        // (1 - cos 3.75°), about 0.0022, inside the sphere.
        if (status[v] == 1) EXPECT_NEAR(inner.vPos(v).length(), 1.05f, 0.004f);
        else EXPECT_EQ(inner.vPos(v).length(), 1.0f);
    }
    // Rays along the equator's shared edges may slip between two faces.
    EXPECT_GE(moved, int(inner.vn()) - 48);
}

TEST(PullOutsideFunctor, BallTargetsUseTheirOwnColours)
{
    ballMesh balls;
    balls.balls.push_back({point3f(0.005f, 5.0f, 0.005f), 1.0f}); // bottom near 4: beyond the maximum distance
    balls.initSpatial(4);
    editMeshNode mesh = patchAt(0, 1, 0.01f);
    std::vector<std::uint8_t> status;
    pullOutsideFunctor()(balls, {}, 0.001f, 0, mesh, status, 2.0f);
    for (ulong32 v = 0; v < mesh.vn(); ++v) {
        // A miss against balls gives status 5, whereas the mesh target above reports 0 for a
        // distance beyond the maximum.
        EXPECT_EQ(status[v], 5);
        EXPECT_EQ(colourOf(mesh, v), colorFromCode(0x00FF00FFu));
        EXPECT_EQ(mesh.vPos(v).y, 0.0f);
    }
    // The first run moved nothing, so this one starts again from y = 0 and only the longer reach
    // differs.
    pullOutsideFunctor()(balls, {}, 0.001f, 0, mesh, status, 10.0f);
    for (ulong32 v = 0; v < mesh.vn(); ++v) {
        EXPECT_EQ(status[v], 1);
        EXPECT_NEAR(mesh.vPos(v).y, 4.0f, 1e-3f);
    }
}

TEST(PullOutsideFunctor, FixedDirectionPulls)
{
    // Mesh overload: a hit within the tolerance in front does not move.
    {
        editMeshNode target = planes({0.5f});
        editMeshNode mesh = patchAt(0);
        point3f dir(0, 4, 0);
        std::vector<std::uint8_t> moved;
        // The plane is 0.5 away, within the tolerance of 0.6, so the patch stays put and the next
        // call can reuse it with a tolerance of 0.1.
        pullOutsideFunctor()(target, dir, {}, 0.6f, mesh, moved);
        EXPECT_EQ(dir, point3f(0, 1, 0)); // the caller sees it normalised
        for (ulong32 v = 0; v < mesh.vn(); ++v) EXPECT_EQ(moved[v], 0);
        pullOutsideFunctor()(target, dir, {}, 0.1f, mesh, moved);
        for (ulong32 v = 0; v < mesh.vn(); ++v) {
            EXPECT_EQ(moved[v], 1);
            EXPECT_FLOAT_EQ(mesh.vPos(v).y, 0.5f);
        }
    }
    // Ball overloads: every hit moves, whatever the tolerance; hit balls listed once, in order.
    {
        ballMesh balls;
        balls.balls.push_back({point3f(10, 0, 0), 0.5f});
        // This ball covers the whole patch: the corners are about 0.71 from its axis, less than
        // its radius of 1. Above vertex 0 its surface starts near y = 1.29, so the small ball,
        // whose underside is at 0.7, is met first there.
        balls.balls.push_back({point3f(0.5f, 2.0f, 0.5f), 1.0f});
        balls.balls.push_back({point3f(0, 0.8f, 0), 0.1f});
        balls.initSpatial(1);
        editMeshNode mesh = patchAt(0);
        point3f dir(0, 1, 0);
        std::vector<std::uint8_t> moved;
        // The stale entries must disappear. Ball 0 is never met, and the result is in index order
        // although vertex 0 meets ball 2.
        std::vector<ulong32> hit{7, 7};
        pullOutsideFunctor()(balls, dir, {}, 100.0f, mesh, moved, hit);
        EXPECT_EQ(hit, (std::vector<ulong32>{1, 2}));
        EXPECT_NEAR(mesh.vPos(0).y, 0.7f, 1e-4f); // vertex (0, 0, 0) meets the small ball first
        for (ulong32 v = 0; v < mesh.vn(); ++v) EXPECT_EQ(moved[v], 1);
    }
}

TEST(PullOutsideFunctor, RayTriangleAndCandidateFaces)
{
    const pullOutsideFunctor pull;
    const point3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    point3f hit;
    // Counter-clockwise seen along the direction fails, the other winding hits;
    // a hit behind the origin counts.
    const ray3f down(point3f(0.25f, 0.25f, 1), point3f(0, 0, -1));
    EXPECT_TRUE(pull.ray3Triangle(down, a, c, b, hit) || pull.ray3Triangle(down, a, b, c, hit));
    EXPECT_FLOAT_EQ(hit.z, 0.0f);
    const ray3f up(point3f(0.25f, 0.25f, 1), point3f(0, 0, 1));
    EXPECT_TRUE(pull.ray3Triangle(up, a, b, c, hit) || pull.ray3Triangle(up, a, c, b, hit));
    EXPECT_FLOAT_EQ(hit.z, 0.0f);
    // The point (2, 2) lies outside the triangle, so both windings have to miss.
    EXPECT_FALSE(pull.ray3Triangle(ray3f(point3f(2, 2, 1), point3f(0, 0, -1)), a, b, c, hit) ||
                 pull.ray3Triangle(ray3f(point3f(2, 2, 1), point3f(0, 0, -1)), a, c, b, hit));

    // A ray that meets no leaf: false and empty lists; one through the
    // patch: its faces, each once, the temporary mark cleared.
    editMeshNode target = patchAt(0, 10, 10.0f);
    meshFaceTree tree;
    tree.computeFABBTree(*target.getEditMesh(), 4);
    std::vector<const NUX::CADENGINE::faceTreeNode*> nodes;
    // Filled beforehand to show that a query without a hit empties the list.
    std::vector<ulong32> faces{1, 2, 3};
    EXPECT_FALSE(pull.intersectOpt(tree, *target.getEditMesh(), ray3f(point3f(5, 1, 5), point3f(0, 1, 0)), 5.0f,
                                   nodes, faces));
    EXPECT_TRUE(faces.empty());
    const ray3f through(point3f(5.05f, 1, 5.05f), point3f(0, -1, 0));
    ASSERT_TRUE(pull.intersectOpt(tree, *target.getEditMesh(), through, 2.0f, nodes, faces));
    std::vector<ulong32> sorted = faces;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Scans every face of the patch, not just the listed ones, for a mark left set.
    for (ulong32 f = 0; f < target.fn(); ++f)
        EXPECT_EQ(target.getEditMesh()->faceFlags()[f] & editMesh::face::FACE_VISITED, 0);
    ulong32 face = 0;
    EXPECT_TRUE(pull.getFirstP(*target.getEditMesh(), faces, through, 2.0f, hit, face));
    EXPECT_NEAR(hit.y, 0.0f, 1e-6f);
    // The patch is 1 away along the ray: a limit of 2 accepts it and 0.5 does not. On failure the
    // hit point is overwritten with the largest float, so the earlier hit does not survive.
    EXPECT_FALSE(pull.getFirstP(*target.getEditMesh(), faces, through, 0.5f, hit, face)); // too far
    EXPECT_EQ(hit.x, std::numeric_limits<float>::max());
}

TEST(SmoothVertexNormalsFunctor, AveragesNeighboursAndKeepsLoneVertices)
{
    editMeshNode node = patchAt(0, 2);
    editMesh& m = *node.getEditMesh();
    const ulong32 lone = m.addVertex(point3f(9, 9, 9));
    m.computeEVEF();
    // With all other normals zero, whatever appears after a pass can be traced to the one seeded
    // at vertex 0.
    for (ulong32 v = 0; v < m.vn(); ++v) m.vNor(v) = point3f(0, 0, 0);
    m.vNor(0) = point3f(0, 6, 0); // corner (0, 0): neighbours 1, 3 and 4
    m.vNor(lone) = point3f(1, 0, 0);
    NUX::CADENGINE::smoothVertexNormalsFunctor smooth;
    smooth(node, 0);
    EXPECT_EQ(m.vNor(0), point3f(0, 6, 0));
    smooth(node, 1);
    EXPECT_EQ(m.vNor(0), point3f(0, 0, 0)); // its own normal does not count
    // The mean is 6 / 4 = 1.5 and is not normalised. Vertex 0 drops to zero in the same pass while
    // vertex 1 still receives its old value, so a pass must read the normals as they were before
    // it started.
    EXPECT_EQ(m.vNor(1), point3f(0, 1.5f, 0)); // 1 has neighbours 0, 2, 4 and 5
    EXPECT_EQ(m.vNor(lone), point3f(1, 0, 0));
}
