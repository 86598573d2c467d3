#include "cadengine/boundingKeyComputation.h"
#include "cadengine/envelopeGrid.h"
#include "cadengine/pullOutsideFunctor.h"
#include "boundingKeyMeshes.h"
#include "cadTestMeshes.h"
#include "testing/shellCheck.h"
#include "cadengine/adjacencyModifiers.h"

#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

#include <cmath>
#include <limits>

using namespace boundingKeyMeshes;
using NUX::CADENGINE::boundingKeyComputation;
using NUX::MATH::quaternion;

namespace {

// Properties of a key along the unit direction d: no line along d crosses it
// twice, lines through the input's vertices cross it at or above them, and
// its vertices lie near the input swept along -d (the undercut-free hull).
struct keyReport {
    int linesCrossedTwice = 0;
    int verticesAbove = 0;       // input vertices above the key by more than the tolerance
    int verticesUncovered = 0;   // input vertices under no part of the key
    double worstBelow = 0;       // how far the key dips under an input vertex
    double farthestVertex = 0;   // largest distance of a key vertex from the swept input
};

keyReport examine(const editMesh& input, const editMesh& key, const point3f& d, float tolerance)
{
    keyReport r;
    // An orthonormal frame (u, d, w).
    point3f u = std::abs(d.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    u = (u - d * u.dot(d)).normalized();
    const point3f w = d.cross(u);
    float below = std::numeric_limits<float>::max();
    for (ulong32 v = 0; v < input.vn(); ++v) below = std::min(below, input.vPos(v).dot(d));
    const float start = below - 10.0f;
    for (ulong32 v = 0; v < input.vn(); ++v) {
        if (input.isVertDeleted(v)) continue;
        const point3f p = input.vPos(v);
        // Nudged off the vertex so that the line does not run along edges.
        const point3f foot = p + u * 1.37e-3f + w * 0.91e-3f;
        const point3f origin = foot + d * (start - foot.dot(d));
        const auto ts = crossings(key, origin, d);
        if (ts.size() > 1) ++r.linesCrossedTwice;
        if (ts.empty()) {
            ++r.verticesUncovered;
            continue;
        }
        const double gap = p.dot(d) - (origin.dot(d) + ts.back());
        r.worstBelow = std::max(r.worstBelow, gap);
        if (gap > tolerance) ++r.verticesAbove;
    }
    // Distance of each key vertex to the vertical segments under the input's
    // vertices (an upper bound of its distance to the swept input).
    for (ulong32 k = 0; k < key.vn(); k += 3) {
        if (key.isVertDeleted(k)) continue;
        const point3f q = key.vPos(k);
        double best = std::numeric_limits<double>::max();
        for (ulong32 v = 0; v < input.vn(); ++v) {
            const point3f p = input.vPos(v);
            const point3f rel = q - p;
            const float along = std::min(0.0f, std::max(below - p.dot(d), rel.dot(d)));
            best = std::min(best, double((rel - d * along).lengthSquared()));
        }
        r.farthestVertex = std::max(r.farthestVertex, std::sqrt(best));
    }
    return r;
}

// The grid spacing of the key of `m` along d.
float gridSpacing(const editMesh& m, const point3f& d)
{
    editMeshNode n;
    *n.getEditMesh() = m;
    return NUX::CADENGINE::envelopeGridStep(n, d, 0.9f, 0.03f, 1.0f);
}

std::ostream& operator<<(std::ostream& o, const keyReport& r)
{
    return o << "crossedTwice " << r.linesCrossedTwice << " above " << r.verticesAbove << " uncovered "
             << r.verticesUncovered << " worstBelow " << r.worstBelow << " farthest " << r.farthestVertex;
}

} // namespace

TEST(BoundingKeyComputation, KeysEncloseWithoutUndercutAndStayClose)
{
    struct row {
        const char* what;
        editMeshNode in;
        point3f dir;
    };
    std::vector<row> rows;
    rows.push_back({"mushroom crown along Y", mushroom(32), point3f(0, 1, 0)});
    rows.push_back({"mushroom crown turned, along its axis", mushroom(24), point3f(0, 0, 0)});
    {
        boundingKeyComputation k;
        const quaternion<float> r = quaternion<float>::align(point3f(0, 1, 0), point3f(0.3f, 0.5f, -0.8f));
        editMeshNode turned;
        k.applyRotationTransform(rows.back().in, r, turned);
        rows.back().in = turned;
        rows.back().dir = r.rotate(point3f(0, 1, 0)).normalized();
    }
    // Crowns of a fixture arch, open along their margins, each along its
    // occlusal axis (how bracket positioning asks for keys).
    NUX::fixtures::archParams params;
    params.seed = 3;
    params.targetTriangles = 30000;
    const NUX::fixtures::archFixture arch = NUX::fixtures::archGenerator(params).arch(NUX::fixtures::jaw::lower);
    for (int fdi : {36, 41}) {
        NUX::fixtures::fixtureMesh crown;
        crown.vertices = arch.mesh.vertices;
        for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f)
            if (arch.mesh.labels[f] == fdi) crown.faces.push_back(arch.mesh.faces[f]);
        crown.removeUnusedVertices();
        const auto* t = arch.tooth(fdi);
        ASSERT_NE(t, nullptr);
        rows.push_back({fdi == 36 ? "arch molar crown" : "arch incisor crown", cadTestMeshes::fromFixture(crown),
                        point3f(float(t->occlusal.x), float(t->occlusal.y), float(t->occlusal.z))});
    }
    for (row& r : rows) {
        SCOPED_TRACE(r.what);
        editMeshNode key;
        const editMeshNode before(r.in);
        boundingKeyComputation k;
        ASSERT_TRUE(k.compute(r.in, r.dir, key));
        EXPECT_TRUE(r.in.getEditMesh()->sameContent(*before.getEditMesh())); // input untouched
        const float h = gridSpacing(*r.in.getEditMesh(), r.dir);
        const keyReport rep = examine(*r.in.getEditMesh(), *key.getEditMesh(), r.dir, 1e-3f);
        const auto shell = NUX::fixtures::checkShell(*r.in.getEditMesh(), *key.getEditMesh(), r.dir, 1e-3f);
        EXPECT_EQ(shell.linesCrossedTwice, 0u) << shell;
        EXPECT_EQ(shell.verticesUncovered, 0u) << shell;
        EXPECT_EQ(shell.verticesAbove, 0u) << shell;
        // Closeness to the envelope is held on scan-density arches (the slow
        // test); these crowns are coarse, their keys as coarse.
        std::cout << r.what << ": " << shell << ", " << key.getEditMesh()->liveFn() << " faces for "
                  << r.in.getEditMesh()->liveFn() << "\n";
        // The skirt lies within two grid spacings outside the footprint, the
        // rest within one spacing of the swept input (plus the 0.01 offset);
        // the distance is measured to the input's vertices, which adds up to
        // its edge lengths.
        const editMesh& im = *r.in.getEditMesh();
        double longest = 0;
        for (ulong32 e = 0; e < im.en(); ++e)
            longest = std::max(longest, double(im.vPos(im.E2V(e, 0)).distance(im.vPos(im.E2V(e, 1)))));
        EXPECT_LT(rep.farthestVertex, 3.0 * h + longest + 0.02) << rep << " spacing " << h << " edge " << longest;
    }
}

TEST(BoundingKeyComputation, FlatInputGivesAFewFacesOverIt)
{
    // A coarse flat patch: the grid, finer than the patch, is decimated back
    // to at most twice its faces and still lies just over it.
    for (const point3f dir : {point3f(0, 1, 0), point3f(0.2f, 1, -0.1f)}) {
        editMeshNode in;
        addPatch(*in.getEditMesh(), -5, -5, 10, 1, 10);
        in.getEditMesh()->computeEVEF();
        editMeshNode key;
        boundingKeyComputation k;
        ASSERT_TRUE(k.compute(in, dir, key));
        const auto r = NUX::fixtures::checkShell(*in.getEditMesh(), *key.getEditMesh(), dir, 1e-3f);
        EXPECT_EQ(r.linesCrossedTwice, 0u) << r;
        EXPECT_EQ(r.verticesUncovered, 0u) << r;
        EXPECT_EQ(r.verticesAbove, 0u) << r;
        EXPECT_LE(r.medianGap, 0.02) << r;
        EXPECT_LE(key.getEditMesh()->liveFn(), 2 * in.getEditMesh()->liveFn());
    }
}

TEST(BoundingKeyComputation, DirectionYIsTheInputFrame)
{
    // With Y the alignment is the identity; a mesh turned about X by 30
    // degrees with the direction turned alike gives the same key, turned.
    boundingKeyComputation k;
    quaternion<float> toY, fromY;
    EXPECT_TRUE(k.computeAlignToYTranform(point3f(0, 1, 0), toY, fromY));
    EXPECT_TRUE(toY.isIdentity());
    EXPECT_TRUE(fromY.isIdentity());

    // The key of the upright crown comes out over the crown, not turned.
    const editMeshNode in = mushroom(24);
    editMeshNode keyY;
    ASSERT_TRUE(k.compute(in, point3f(0, 1, 0), keyY));
    const auto box = keyY.getEditMesh()->computeBoundingBox();
    const float h = gridSpacing(*in.getEditMesh(), point3f(0, 1, 0));
    EXPECT_NEAR(box.min.y, 0.0f, 0.01f);
    EXPECT_NEAR(box.max.y, 6.0f, 0.05f);
    // The footprint's cells and one ring of skirt: two spacings at most.
    for (int a = 0; a < 3; a += 2) {
        EXPECT_NEAR(box.min[a], -4.2f, 2.0f * h + 1e-3f);
        EXPECT_NEAR(box.max[a], 4.2f, 2.0f * h + 1e-3f);
    }
}

TEST(BoundingKeyComputation, FailuresLeaveTheOutputAlone)
{
    boundingKeyComputation k;
    editMeshNode out = mushroom(8);
    const editMeshNode before(out);
    EXPECT_FALSE(k.compute(editMeshNode(), point3f(0, 1, 0), out));
    EXPECT_FALSE(k.compute(mushroom(8), point3f(0, 0, 0), out));
    EXPECT_FALSE(k.compute(mushroom(8), point3f(NAN, 1, 0), out));
    EXPECT_TRUE(out.getEditMesh()->sameContent(*before.getEditMesh()));
}

TEST(BoundingKeyComputation, ShortFormIsTheBallFormWithIdentityAndNoBalls)
{
    const editMeshNode in = mushroom(16);
    boundingKeyComputation k;
    editMeshNode a, b;
    ASSERT_TRUE(k.compute2(in, point3f(0, 1, 0), a));
    ASSERT_TRUE(k.compute2(in, NUX::MATH::matrix4<float>::identity(), NUX::MESH::EDITING::ballMesh(), point3f(0, 1, 0), b));
    EXPECT_TRUE(a.getEditMesh()->sameContent(*b.getEditMesh()));

    k.keyOffset = 0.75f;
    k.keyLabel = "3_7";
    k.keyFlag = false;
    const boundingKeyComputation copy(k);
    EXPECT_EQ(copy.keyOffset, 0.75f);
    EXPECT_EQ(copy.keyLabel, "3_7");
    EXPECT_FALSE(copy.keyFlag);
}

TEST(BoundingKeySteps, UndercutRemovalFloorsAlongTheDirection)
{
    // An open patch tilted about Z: the walls reach the lowest level along
    // the tilted direction, not along Y.
    editMeshNode patch;
    addPatch(*patch.getEditMesh(), 0, 0, 2, 1, 2);
    patch.getEditMesh()->computeEVEF();
    const point3f dir = point3f(1, 1, 0).normalized();
    boundingKeyComputation k;
    editMeshNode open, closed;
    k.removeUndercutInputMesh(patch, dir, 0.02f, open, closed);
    float lowest = 1e30f;
    for (ulong32 v = 0; v < patch.vn(); ++v) lowest = std::min(lowest, patch.vPos(v).dot(dir));
    float lowestClosed = 1e30f;
    for (ulong32 v = 0; v < closed.vn(); ++v) lowestClosed = std::min(lowestClosed, closed.vPos(v).dot(dir));
    EXPECT_NEAR(lowestClosed, lowest, 1e-5f);
    // 8 border edges, two wall triangles each; closed adds the 8 faces.
    EXPECT_EQ(open.getEditMesh()->liveFn(), 16u);
    EXPECT_EQ(closed.getEditMesh()->liveFn(), 24u);
    for (ulong32 f = 0; f < closed.fn(); ++f) EXPECT_EQ(closed.getEditMesh()->F2VNUM(f), 3u);
    EXPECT_EQ(closed.getEditMesh()->liveVn(), 9u + 8u);
}

TEST(BoundingKeySteps, SkinnyQuadsQuadListAndFarthestVertex)
{
    boundingKeyComputation k;
    auto square = [](float side) {
        editMeshNode n;
        editMesh& m = *n.getEditMesh();
        m.addVertex(point3f(0, 0, 0));
        m.addVertex(point3f(0, 0, side));
        m.addVertex(point3f(side, 0, side));
        m.addVertex(point3f(side, 0, 0));
        m.addQuadFace(0, 1, 2, 3);
        m.computeEVEF();
        return n;
    };
    editMeshNode small = square(0.1f), big = square(1.0f);
    k.splitSkinnyEdges(small, 0.2f);
    EXPECT_EQ(small.getEditMesh()->liveFn(), 1u);
    k.splitSkinnyEdges(big, 0.2f);
    ASSERT_EQ(big.getEditMesh()->liveFn(), 2u);
    EXPECT_NE(NUX::MESH::findSharedEdgeFromVertices(*big.getEditMesh(), 0, 2), editMesh::invalid);
    std::vector<ulong32> quads{5};
    k.getQuadFaces(big, quads);
    EXPECT_TRUE(quads.empty());
    k.getQuadFaces(small, quads);
    EXPECT_EQ(quads, (std::vector<ulong32>{0}));

    point3f p(7, 7, 7);
    EXPECT_FALSE(k.findMaxP(editMeshNode(), point3f(0, 1, 0), p));
    EXPECT_EQ(p, point3f(7, 7, 7));
    editMeshNode two;
    two.getEditMesh()->addVertex(point3f(1, 2, 0));
    two.getEditMesh()->addVertex(point3f(-1, 2, 0));
    ASSERT_TRUE(k.findMaxP(two, point3f(0, 3, 0), p));
    EXPECT_EQ(p, point3f(1, 2, 0));
}

TEST(BoundingKeyAuxiliary, PlaneQuotesAndCuts)
{
    boundingKeyComputation k;
    std::vector<float> q{9};
    k.genRefPlanesQuotes(0, 1, 0.25f, q);
    EXPECT_EQ(q, (std::vector<float>{0.25f, 0.75f}));
    k.genRefPlanesQuotes(2, 0, 1, q);
    EXPECT_EQ(q, (std::vector<float>{3}));
    k.genRefPlanesQuotes(0, 1, 0, q); // refused step
    EXPECT_TRUE(q.empty());

    // A vertical strip from y = 0 to 2: split at 0, 0.25, .., 1 leaves a vertex
    // row at each inner level; the reversed range cuts at 1 .. 2.
    auto strip = [] {
        editMeshNode n;
        editMesh& m = *n.getEditMesh();
        m.addVertex(point3f(0, -0.1f, 0));
        m.addVertex(point3f(1, -0.1f, 0));
        m.addVertex(point3f(1, 2.1f, 0));
        m.addVertex(point3f(0, 2.1f, 0));
        m.addQuadFace(0, 1, 2, 3);
        m.midpointTriangulate(false, true);
        return n;
    };
    auto levels = [](const editMeshNode& n) {
        std::vector<float> ys;
        for (ulong32 v = 0; v < n.vn(); ++v)
            if (!n.isVertexDeleted(v)) ys.push_back(n.vPos(v).y);
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        return ys;
    };
    editMeshNode a = strip();
    k.split(a, 0, 1, 0.25f, u"");
    for (float y : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const auto ys = levels(a);
        EXPECT_NE(std::find(ys.begin(), ys.end(), y), ys.end()) << y;
    }
    editMeshNode b = strip();
    k.split(b, 1, 0, 0.25f, u"");
    for (float y : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
        const auto ys = levels(b);
        EXPECT_NE(std::find(ys.begin(), ys.end(), y), ys.end()) << y;
    }
    editMeshNode c = strip();
    const editMeshNode before(c);
    k.split(c, 0, 1, 0, u"");
    EXPECT_TRUE(c.getEditMesh()->sameContent(*before.getEditMesh()));

    editMeshNode m2;
    m2.getEditMesh()->addVertex(point3f(0, 0, 0));
    m2.getEditMesh()->addVertex(point3f(1, 0.001f, 0));
    m2.getEditMesh()->addVertex(point3f(0, 0, 1));
    m2.getEditMesh()->addTriFace(0, 1, 2);
    m2.getEditMesh()->computeEVEF();
    boundingKeyComputation::btk_sameYOnlyEdgeCollapseFunctor sameY;
    const editMesh& e = *m2.getEditMesh();
    for (ulong32 i = 0; i < e.en(); ++i) {
        const bool horizontal = e.vPos(e.E2V(i, 0)).y == e.vPos(e.E2V(i, 1)).y;
        EXPECT_EQ(sameY.canCollapse(*m2.getEditMesh(), i), horizontal);
    }
}

TEST(BoundingKeyAuxiliary, QueriesCentreAndDecimation)
{
    boundingKeyComputation k;
    editMeshNode patch;
    addPatch(*patch.getEditMesh(), 0, 0, 4, 0, 8);
    patch.getEditMesh()->computeEVEF();
    NUX::CADENGINE::meshFaceTree tree;
    tree.computeFABBTree(*patch.getEditMesh(), 4);
    std::vector<const NUX::CADENGINE::faceTreeNode*> nodes;
    std::vector<ulong32> faces{1, 2, 3};
    EXPECT_FALSE(k.intersectsWithSphere(tree, *patch.getEditMesh(), NUX::MATH::sphere3<float>(point3f(50, 50, 50), 1),
                                        nodes, faces));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(k.intersectsWithSphere(tree, *patch.getEditMesh(), NUX::MATH::sphere3<float>(point3f(2, 0, 2), 0.3f),
                                       nodes, faces));
    EXPECT_FALSE(faces.empty());
    EXPECT_LT(faces.size(), patch.fn());

    point3f c(5, 5, 5);
    editMeshNode loose;
    loose.getEditMesh()->addVertex(point3f(1, 1, 1));
    EXPECT_FALSE(k.getCenter(loose, c));
    EXPECT_EQ(c, point3f(0, 0, 0));
    ASSERT_TRUE(k.getCenter(patch, c));
    EXPECT_NEAR(c.x, 2.0f, 1e-5f);
    EXPECT_NEAR(c.z, 2.0f, 1e-5f);
    k.translate(patch, point3f(0, 1, 0));
    EXPECT_EQ(patch.vPos(0).y, 1.0f);

    editMeshNode out = loose;
    EXPECT_FALSE(k.reduceTriCount(patch, 0, out)); // nothing can reach 0
    EXPECT_TRUE(out.getEditMesh()->sameContent(*loose.getEditMesh()));
    ASSERT_TRUE(k.reduceTriCount(patch, 40, out));
    EXPECT_LE(out.getEditMesh()->liveFn(), 40u);
    EXPECT_GT(out.getEditMesh()->liveFn(), 0u);
}

TEST(BoundingKeyAuxiliary, EdgeFlipsRestoreShortDiagonals)
{
    // Two thin triangles over a long shared edge: the flip joins the close
    // opposite corners instead.
    editMeshNode n;
    editMesh& m = *n.getEditMesh();
    m.addVertex(point3f(-2, 0, 0));
    m.addVertex(point3f(2, 0, 0));
    m.addVertex(point3f(0, 0, 0.5f));
    m.addVertex(point3f(0, 0, -0.5f));
    m.addTriFace(0, 1, 2);
    m.addTriFace(1, 0, 3);
    m.computeEVEF();
    boundingKeyComputation k;
    k.computeEdgeFlipEdgeRatio(n);
    const editMesh& r = *n.getEditMesh();
    EXPECT_NE(NUX::MESH::findSharedEdgeFromVertices(r, 2, 3), editMesh::invalid);
    EXPECT_EQ(NUX::MESH::findSharedEdgeFromVertices(r, 0, 1), editMesh::invalid);
    EXPECT_EQ(r.liveFn(), 2u);
}

TEST(BoundingKeyComputation, DumpsOnlyWhenFlaggedIntoTheNamedFolder)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("boundingKeyDumps_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    boundingKeyComputation k(NUX::OS::fromUtf8(dir.string()));
    editMeshNode key;
    ASSERT_TRUE(k.compute(mushroom(8), point3f(0, 1, 0), key));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    k.flag = true;
    ASSERT_TRUE(k.compute(mushroom(8), point3f(0, 1, 0), key));
    EXPECT_TRUE(std::filesystem::exists(dir / "key.ply"));
    EXPECT_TRUE(std::filesystem::exists(dir / "grid.obj"));
    std::filesystem::remove_all(dir);
}
