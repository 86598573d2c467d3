#include "engine_types/mesh/algo/holeFilling.h"

#include "engine_types/mesh/algo/selfIntersections.h"
#include "engine_types/mesh/editMeshNode.h"

#include "algoFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace NUX::MESH::ALGO::HOLEFILLING;
using namespace algoFixtures;

TEST(holeFilling, listsBorderLoopsInCapOrderAndCapsThem)
{
    editMesh m = grid(4);
    const editMesh before = m;
    std::vector<std::vector<ulong32>> loops;
    ASSERT_EQ(trivialHoleFilling(m, loops), HOLE_FILLING_OK);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 16u);
    EXPECT_TRUE(m.sameContent(before));

    addPolyFaces(m, loops);
    m.midpointTriangulate(false, true);
    const auto a = audit(m);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold()) << "cap must be oriented like its neighbours";
    EXPECT_TRUE(m.checkMeshState());
}

TEST(holeFilling, emptyMeshIsReported)
{
    editMesh m;
    std::vector<std::vector<ulong32>> loops;
    EXPECT_EQ(trivialHoleFilling(m, loops), HOLE_FILLING_EMPTY_MESH);
    computeHoleFillingParams p;
    EXPECT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_EMPTY_MESH);
}

TEST(holeFilling, defaultParameters)
{
    const computeHoleFillingParams p;
    EXPECT_FALSE(p.fair);
    EXPECT_EQ(p.refineMinBorderEdges, 10);
    EXPECT_EQ(p.maxHoleDiameter, 10.0f);
    EXPECT_EQ(p.densityControlFactor, 3.0f);
    EXPECT_EQ(p.relaxationWeight, 0.7f);
    EXPECT_EQ(p.relaxationPasses, 10);
    EXPECT_EQ(p.maxHoleEdges, 1000);
    EXPECT_TRUE(p.filledHoles.empty());
    EXPECT_TRUE(p.newFaces.empty());
}

TEST(holeFilling, holesInAnArchAreClosedManifold)
{
    for (bool fair : {false, true}) {
        editMesh m = archWithHoles(3);
        const auto before = audit(m);
        ASSERT_GE(before.borderLoops, 1u);
        computeHoleFillingParams p;
        p.fair = fair;
        p.maxHoleDiameter = 0;
        ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
        EXPECT_EQ(p.filledHoles.size(), before.borderLoops);
        const auto after = audit(m);
        EXPECT_TRUE(after.isClosed()) << "fair " << fair;
        EXPECT_TRUE(after.isCleanManifold()) << "fair " << fair;
        EXPECT_EQ(after.components, before.components);
        EXPECT_TRUE(m.checkMeshState());
    }
}

TEST(holeFilling, smallAndLargeHolesOfAPunchedSphere)
{
    // One 5-edge hole (triangulated only) and one larger hole (refined).
    editMesh m = icosphere(3);
    const point3f top = m.vPos(0);
    std::vector<ulong32> disc;
    ulong32 far = 0;
    float farDist = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        const point3f c = (m.vPos(m.F2V(f, 0)) + m.vPos(m.F2V(f, 1)) + m.vPos(m.F2V(f, 2))) / 3.0f;
        if ((c - top).length() < 0.45f) disc.push_back(f);
        if ((c - top).length() > farDist) {
            farDist = (c - top).length();
            far = f;
        }
    }
    ASSERT_GT(disc.size(), 10u);
    for (ulong32 f : disc) m.deleteFace(f);
    m.deleteFace(far);
    ASSERT_EQ(audit(m).borderLoops, 2u);
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    const auto a = audit(m);
    EXPECT_TRUE(a.isClosed());
    EXPECT_TRUE(a.isCleanManifold());
    EXPECT_GT(a.signedVolume, 3.5); // close to 4/3 pi
}

TEST(holeFilling, sizeLimitsLeaveHolesOpenAndTheMeshUntouched)
{
    editMesh m = grid(6);
    const editMesh before = m;
    computeHoleFillingParams p;
    p.maxHoleDiameter = 2.0f; // the border's box diagonal is 6 sqrt 2
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    EXPECT_TRUE(p.filledHoles.empty());
    EXPECT_TRUE(m.sameContent(before));
    p.maxHoleDiameter = 0;
    p.maxHoleEdges = 10; // the border has 24 edges
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    EXPECT_TRUE(m.sameContent(before));
}

namespace {

// Face count of the edge between a and b (0 when there is none).
ulong32 facesOnEdge(const editMesh& m, ulong32 a, ulong32 b)
{
    for (ulong32 i = 0; i < m.V2ENUM(a); ++i)
        if (m.getOppositeVertexFromEdge(a, m.V2E(a, i)) == b) return m.E2FNUM(m.V2E(a, i));
    return 0;
}

ulong32 gridId(ulong32 n, ulong32 i, ulong32 j) { return j * (n + 1) + i; }

// Every hole reported filled is closed and every hole reported open is still
// open; no edge ends on more than two faces.
void expectHonestReport(const editMesh& m, const computeHoleFillingParams& p)
{
    for (const auto& h : p.holes)
        for (std::size_t i = 0; i < h.loop.size(); ++i) {
            const ulong32 faces = facesOnEdge(m, h.loop[i], h.loop[(i + 1) % h.loop.size()]);
            EXPECT_EQ(faces, h.result == HOLE_FILLING_OK ? 2u : 1u) << "hole of " << h.loop.size() << " code " << h.result;
        }
    for (ulong32 e = 0; e < m.en(); ++e) EXPECT_LE(m.E2FNUM(e), 2u);
    std::size_t filled = 0;
    for (const auto& h : p.holes) filled += h.result == HOLE_FILLING_OK;
    EXPECT_EQ(filled, p.filledHoles.size());
}

// A thin closed spike standing on the z axis from footZ to a small top
// triangle at tipZ: a separate piece that a patch over a hole may pierce.
void addSpike(editMesh& m, float footZ, float tipZ)
{
    const ulong32 foot = m.addVertex({0, 0, footZ}), s0 = m.addVertex({0.05f, 0, tipZ}),
                  s1 = m.addVertex({-0.05f, 0.03f, tipZ}), s2 = m.addVertex({-0.05f, -0.03f, tipZ});
    m.addTriFace(foot, s1, s0);
    m.addTriFace(foot, s2, s1);
    m.addTriFace(foot, s0, s2);
    m.addTriFace(s0, s1, s2);
}

} // namespace

TEST(holeFilling, fourVertexHoleDoesNotReuseItsExistingDiagonal)
{
    // Face a b c of a grid split at a raised centre m, of which a b m stays:
    // the hole a-m-b-c is cheapest along a-b, which is already an interior edge.
    editMesh m = grid(4);
    const ulong32 a = gridId(4, 1, 1), b = gridId(4, 2, 1), c = gridId(4, 2, 2);
    const ulong32 f = 2 * (1 * 4 + 1);
    ASSERT_EQ(m.F2V(f, 0), a);
    ASSERT_EQ(m.F2V(f, 2), c);
    const ulong32 raised = m.addVertex({5.0f / 3, 4.0f / 3, 2.5f});
    m.deleteFace(f);
    m.addTriFace(a, b, raised);
    m.computeEVEF();
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    p.maxHoleEdges = 8; // the grid's border (16 edges) stays open
    p.relaxationPasses = 0;
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    ASSERT_EQ(p.holes.size(), 2u);
    EXPECT_EQ(p.filledHoles.size(), 1u);
    EXPECT_EQ(facesOnEdge(m, a, b), 2u);
    EXPECT_EQ(facesOnEdge(m, c, raised), 2u) << "the other diagonal";
    expectHonestReport(m, p);
    const auto au = audit(m);
    EXPECT_TRUE(au.isCleanManifold());
    EXPECT_EQ(au.borderLoops, 1u);
}

TEST(holeFilling, pinchedLoopIsSplitAndEachPartFilled)
{
    // Two triangles of one vertex's fan that touch only at that vertex.
    editMesh m = grid(4);
    m.deleteFace(2 * (1 * 4 + 1) + 1); // (1,1) (2,2) (1,2)
    m.deleteFace(2 * (2 * 4 + 2));     // (2,2) (3,2) (3,3)
    m.computeEVEF();
    ASSERT_EQ(audit(m).nonManifoldVertices, 1u);
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    p.maxHoleEdges = 8;
    ASSERT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
    EXPECT_EQ(p.filledHoles.size(), 2u);
    expectHonestReport(m, p);
    const auto au = audit(m);
    EXPECT_TRUE(au.isCleanManifold());
    EXPECT_EQ(au.borderLoops, 1u);

    const std::vector<ulong32> figureEight{1, 2, 3, 1, 4, 5, 6, 7};
    const auto parts = splitPinchedLoop(std::vector<ulong32>{9, 1, 2, 3, 9, 4, 5, 6});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (std::vector<ulong32>{9, 1, 2, 3}));
    EXPECT_EQ(parts[1], (std::vector<ulong32>{9, 4, 5, 6}));
    EXPECT_EQ(splitPinchedLoop(figureEight).size(), 2u);
    EXPECT_EQ(splitPinchedLoop({1, 2, 1}).size(), 0u) << "a doubled edge is no hole";
}

TEST(holeFilling, holeThatCannotBeFilledLeavesTheOthersFilledAndIsNoSuccess)
{
    // A quad hole whose two diagonals are both edges of small closed
    // tetrahedra standing on its corners, and an ordinary one-face hole.
    editMesh m = grid(6);
    const ulong32 a = gridId(6, 1, 1), b = gridId(6, 2, 1), c = gridId(6, 2, 2), d = gridId(6, 1, 2);
    m.deleteFace(2 * (1 * 6 + 1));
    m.deleteFace(2 * (1 * 6 + 1) + 1);
    m.deleteFace(2 * (4 * 6 + 4));
    auto tetra = [&](ulong32 u, ulong32 w, point3f top) {
        const ulong32 p = m.addVertex(top), q = m.addVertex(top + point3f(0.1f, 0.2f, 0.5f));
        m.addTriFace(u, w, p);
        m.addTriFace(w, u, q);
        m.addTriFace(u, p, q);
        m.addTriFace(w, q, p);
    };
    tetra(a, c, {1.5f, 1.5f, 1.0f});
    tetra(b, d, {1.5f, 1.5f, -1.0f});
    m.computeEVEF();
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    p.maxHoleEdges = 8;
    const HOLE_FILLING_ERROR code = computeTriangulateHole(m, p);
    EXPECT_EQ(code, HOLE_FILLING_NOT_MANIFOLD);
    std::size_t refused = 0, filled = 0;
    for (const auto& h : p.holes) {
        refused += h.result == HOLE_FILLING_NOT_MANIFOLD;
        filled += h.result == HOLE_FILLING_OK;
    }
    EXPECT_EQ(refused, 1u);
    EXPECT_EQ(filled, 1u);
    expectHonestReport(m, p);
    EXPECT_EQ(facesOnEdge(m, a, c), 2u);
    EXPECT_EQ(facesOnEdge(m, b, d), 2u);
}

TEST(holeFilling, holeEveryPatchOfWhichWouldCrossTheSurfaceStaysOpen)
{
    // A sphere open at the top, with a thin closed spike standing up through
    // the opening along the axis: any cap of that hole links the axis and
    // crosses the spike. A one-face hole at the bottom can be closed.
    editMesh m = icosphere(3);
    ulong32 bottom = 0;
    float lowest = 2;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        const point3f c = (m.vPos(m.F2V(f, 0)) + m.vPos(m.F2V(f, 1)) + m.vPos(m.F2V(f, 2))) / 3.0f;
        if (c.z > 0.8f) m.deleteFace(f);
        if (c.z < lowest) {
            lowest = c.z;
            bottom = f;
        }
    }
    m.deleteFace(bottom);
    addSpike(m, 0.3f, 1.6f);
    m.computeEVEF();
    ASSERT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty());
    ASSERT_EQ(audit(m).borderLoops, 2u);

    // With the defaults, through either entry point: the top stays open and
    // is reported, the bottom is filled, and nothing crosses.
    std::vector<std::vector<ulong32>> loops;
    trivialHoleFilling(m, loops);
    ASSERT_EQ(loops.size(), 2u);
    for (const bool fair : {true, false})
        for (const bool listed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "fair " << fair << " listed " << listed);
            editMesh filled = m;
            computeHoleFillingParams p;
            p.maxHoleDiameter = 0;
            p.fair = fair;
            EXPECT_EQ(listed ? fillLoops(filled, loops, p) : computeTriangulateHole(filled, p),
                      HOLE_FILLING_TRIANGULATION_FAILED);
            ASSERT_EQ(p.holes.size(), 2u);
            for (const auto& h : p.holes)
                EXPECT_EQ(h.result, h.loop.size() > 3 ? HOLE_FILLING_TRIANGULATION_FAILED : HOLE_FILLING_OK)
                    << "hole of " << h.loop.size();
            EXPECT_EQ(p.filledHoles.size(), 1u);
            expectHonestReport(filled, p);
            EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(filled).empty());
            EXPECT_EQ(audit(filled).borderLoops, 1u);
        }
    // The node's filling closes the bottom all the same and counts it.
    NUX::MESH::EDITING::editMeshNode node;
    *node.getEditMesh() = m;
    EXPECT_EQ(node.holeFilling(1000), 1u);
    EXPECT_EQ(audit(*node.getEditMesh()).borderLoops, 1u);
    // The small-cap test sees the same: a fan over the top crosses the
    // spike, one over the bottom does not.
    const std::vector<char> crossing = capsCrossSurface(m, loops);
    ASSERT_EQ(crossing.size(), 2u);
    EXPECT_EQ(int(crossing[0]) + int(crossing[1]), 1);
    EXPECT_EQ(bool(crossing[0]), loops[0].size() > 3);

    // Closed stray bits with a corner that is not finite (a broken import)
    // change none of it: the search for faces near a patch must not lose
    // the spike to them.
    editMesh broken = m;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const point3f bad : {point3f(nan, 0, 0), point3f(inf, 0, 0), point3f(0, -inf, 0)}) {
        const ulong32 a = broken.addVertex({3, 3, 3}), b = broken.addVertex({3.1f, 3, 3}),
                      c = broken.addVertex({3, 3.1f, 3}), d = broken.addVertex(bad);
        broken.addTriFace(a, c, b);
        broken.addTriFace(a, b, d);
        broken.addTriFace(b, c, d);
        broken.addTriFace(c, a, d);
    }
    broken.computeEVEF();
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    p.relaxationPasses = 0;
    EXPECT_EQ(computeTriangulateHole(broken, p), HOLE_FILLING_TRIANGULATION_FAILED);
    ASSERT_EQ(p.holes.size(), 2u);
    for (const auto& h : p.holes)
        EXPECT_EQ(h.result, h.loop.size() > 3 ? HOLE_FILLING_TRIANGULATION_FAILED : HOLE_FILLING_OK);
    EXPECT_EQ(audit(broken).borderLoops, 1u);

    // Many holes at once (here twenty open tetrahedra far off besides the
    // two of the sphere) are searched another way than a few: the spike is
    // found all the same, and the open tetrahedra are closed.
    editMesh many = m;
    for (int i = 0; i < 20; ++i) {
        const float x = 4.0f + float(i);
        const ulong32 a = many.addVertex({x, 0, 0}), b = many.addVertex({x + 0.5f, 0, 0}),
                      c = many.addVertex({x, 0.5f, 0}), d = many.addVertex({x, 0, 0.5f});
        many.addTriFace(a, b, d);
        many.addTriFace(b, c, d);
        many.addTriFace(c, a, d);
    }
    many.computeEVEF();
    ASSERT_EQ(audit(many).borderLoops, 22u);
    computeHoleFillingParams q;
    q.maxHoleDiameter = 0;
    EXPECT_EQ(computeTriangulateHole(many, q), HOLE_FILLING_TRIANGULATION_FAILED);
    ASSERT_EQ(q.holes.size(), 22u);
    for (const auto& h : q.holes)
        EXPECT_EQ(h.result, h.loop.size() > 3 ? HOLE_FILLING_TRIANGULATION_FAILED : HOLE_FILLING_OK);
    EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(many).empty());
    EXPECT_EQ(audit(many).borderLoops, 1u);
}

TEST(holeFilling, fairedPatchThroughTheSurfaceGivesWayToTheRefinedOne)
{
    // A sphere open at the top with a short closed spike over the opening:
    // the faired patch follows the sphere up through the spike, the
    // unfaired refined patch stays low under it. Filling with fairing then
    // gives exactly the filling without it (the same refined patch), and
    // without the spike the faired patch is another one.
    editMesh open = icosphere(3);
    for (ulong32 f = 0; f < open.fn(); ++f) {
        const point3f c = (open.vPos(open.F2V(f, 0)) + open.vPos(open.F2V(f, 1)) + open.vPos(open.F2V(f, 2))) / 3.0f;
        if (c.z > 0.8f) open.deleteFace(f);
    }
    open.computeEVEF();
    editMesh spiked = open;
    addSpike(spiked, 0.93f, 1.2f);
    spiked.computeEVEF();
    ASSERT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(spiked).empty());

    auto fill = [](editMesh m, bool fair) {
        computeHoleFillingParams p;
        p.maxHoleDiameter = 0;
        p.relaxationPasses = 0;
        p.fair = fair;
        EXPECT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK) << "fair " << fair;
        EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty()) << "fair " << fair;
        expectHonestReport(m, p);
        return m;
    };
    auto newPositions = [](const editMesh& before, const editMesh& after) {
        std::vector<point3f> out;
        for (ulong32 v = before.vn(); v < after.vn(); ++v) out.push_back(after.vPos(v));
        return out;
    };
    auto same = [](const std::vector<point3f>& a, const std::vector<point3f>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z)) return false;
        return true;
    };
    const auto spikedFaired = newPositions(spiked, fill(spiked, true));
    const auto spikedPlain = newPositions(spiked, fill(spiked, false));
    ASSERT_GT(spikedPlain.size(), 3u) << "the patch is refined";
    EXPECT_TRUE(same(spikedFaired, spikedPlain));
    EXPECT_FALSE(same(newPositions(open, fill(open, true)), newPositions(open, fill(open, false))));
}

TEST(holeFilling, capThroughAFaceOnTheRimIsRefusedAndTheHoleReported)
{
    // A flat grid with a hole, and a flap standing on one corner of the
    // hole's rim. Where the flap dips through the hole's plane inside the
    // hole, every cap of the hole passes through it, however close to the
    // rim; a flap that stays above the plane lets the cap in.
    struct row {
        const char* name;
        bool triangleHole; // one face removed, else the six around a vertex
        bool pierces;
    };
    for (const row r : {row{"triangle hole, piercing flap", true, true}, row{"triangle hole, flap above", true, false},
                        row{"hexagonal hole, piercing flap", false, true},
                        row{"hexagonal hole, flap above", false, false}}) {
        SCOPED_TRACE(r.name);
        editMesh m = grid(4);
        const ulong32 a = gridId(4, 1, 1);
        point3f towards;
        if (r.triangleHole) {
            m.deleteFace(2 * (1 * 4 + 1)); // (1,1) (2,1) (2,2)
            towards = {1.8f, 1.3f, 0};
        } else {
            const ulong32 centre = gridId(4, 2, 2);
            for (ulong32 f = 0; f < m.fn(); ++f)
                for (ulong32 k = 0; k < 3; ++k)
                    if (m.F2V(f, k) == centre) m.deleteFace(f);
            towards = {2.2f, 2.0f, 0};
        }
        const float low = r.pierces ? -0.5f : 0.2f;
        const ulong32 p = m.addVertex(towards + point3f(0, 0, 0.5f)), q = m.addVertex(towards + point3f(0, 0.05f, low));
        m.addTriFace(a, p, q);
        m.computeEVEF();
        ASSERT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty()) << "the flap crosses nothing";
        std::vector<std::vector<ulong32>> loops;
        trivialHoleFilling(m, loops);
        std::vector<std::vector<ulong32>> hole;
        for (const auto& l : loops)
            if (l.size() == (r.triangleHole ? 3u : 6u) && std::find(l.begin(), l.end(), p) == l.end()) hole.push_back(l);
        ASSERT_EQ(hole.size(), 1u);

        EXPECT_EQ(bool(capsCrossSurface(m, hole)[0]), r.pierces) << "the small-cap test";
        for (const bool fair : {true, false}) {
            SCOPED_TRACE(fair);
            editMesh filled = m;
            computeHoleFillingParams params;
            params.maxHoleDiameter = 0;
            params.fair = fair;
            params.refineMinBorderEdges = 4;
            const HOLE_FILLING_ERROR code = fillLoops(filled, hole, params);
            ASSERT_EQ(params.holes.size(), 1u);
            EXPECT_EQ(code, r.pierces ? HOLE_FILLING_TRIANGULATION_FAILED : HOLE_FILLING_OK);
            EXPECT_EQ(params.holes[0].result, code);
            expectHonestReport(filled, params);
            EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(filled).empty()) << "no cap went in crossing";
        }
    }
}

TEST(holeFilling, needleThroughTheHoleWithEveryCornerFarOffIsCaught)
{
    // A loose sliver standing in the hexagonal hole of a flat grid, its
    // corners far above and below the hole (none of them inside the box of
    // any cap): where it passes through the hole's plane every cap crosses
    // it; standing above the plane it lets the cap in.
    struct row {
        const char* name;
        float low; // height of the sliver's lower corner
        bool pierces;
    };
    for (const row r : {row{"through the plane", -10.0f, true}, row{"above the plane", 0.5f, false}}) {
        SCOPED_TRACE(r.name);
        editMesh m = grid(4);
        const ulong32 centre = gridId(4, 2, 2);
        for (ulong32 f = 0; f < m.fn(); ++f)
            for (ulong32 k = 0; k < 3; ++k)
                if (m.F2V(f, k) == centre) m.deleteFace(f);
        const ulong32 p = m.addVertex({1.9f, 2.0f, 10.0f}), q = m.addVertex({2.1f, 2.0f, 10.0f}),
                      s = m.addVertex({2.0f, 2.05f, r.low});
        m.addTriFace(p, q, s);
        m.computeEVEF();
        ASSERT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(m).empty()) << "the sliver crosses nothing";
        std::vector<std::vector<ulong32>> loops;
        trivialHoleFilling(m, loops);
        std::vector<std::vector<ulong32>> hole;
        for (const auto& l : loops)
            if (l.size() == 6u) hole.push_back(l);
        ASSERT_EQ(hole.size(), 1u);
        for (const bool fair : {true, false}) {
            SCOPED_TRACE(fair);
            editMesh filled = m;
            computeHoleFillingParams params;
            params.maxHoleDiameter = 0;
            params.fair = fair;
            params.refineMinBorderEdges = 4;
            const HOLE_FILLING_ERROR code = fillLoops(filled, hole, params);
            EXPECT_EQ(code, r.pierces ? HOLE_FILLING_TRIANGULATION_FAILED : HOLE_FILLING_OK);
            expectHonestReport(filled, params);
            EXPECT_TRUE(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(filled).empty()) << "no cap went in crossing";
        }
    }
}

TEST(holeFilling, loneTriangleIsNotCappedByItsOwnCopy)
{
    // The border of a lone triangle closes only with a second face over the
    // same corners: a zero-volume double, not a filled hole.
    editMesh m;
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addTriFace(0, 1, 2);
    m.computeEVEF();
    computeHoleFillingParams p;
    p.maxHoleDiameter = 0;
    EXPECT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_NOT_MANIFOLD);
    EXPECT_EQ(m.liveFn(), 1u);
    ASSERT_EQ(p.holes.size(), 1u);
    EXPECT_EQ(p.holes[0].result, HOLE_FILLING_NOT_MANIFOLD);
}

TEST(holeFilling, flatHolesWithStraightBorderRunsAreFilledFlat)
{
    // Rectangular holes in a flat grid: their borders run straight through
    // several vertices, where the least-area triangulation ties with
    // triangles of no area, which the crossing test cannot take. Each hole
    // closes in the grid's plane with exactly its own area (no triangle of
    // the closing covers another).
    struct holeCase {
        int width, height; // in grid cells
    } cases[] = {{1, 3}, {3, 1}, {1, 2}, {4, 2}, {1, 5}, {2, 5}};
    for (const holeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        editMesh m = grid(8);
        for (ulong32 f = 0; f < m.fn(); ++f) {
            const point3f centre = (m.vPos(m.F2V(f, 0)) + m.vPos(m.F2V(f, 1)) + m.vPos(m.F2V(f, 2))) / 3.0f;
            if (centre.x > 2 && centre.x < float(2 + c.width) && centre.y > 2 && centre.y < float(2 + c.height))
                m.deleteFace(f);
        }
        m.computeEVEF();
        computeHoleFillingParams p;
        p.maxHoleDiameter = 0;
        p.maxHoleEdges = 20; // the grid's border (32 edges) stays open
        p.relaxationPasses = 0;
        EXPECT_EQ(computeTriangulateHole(m, p), HOLE_FILLING_OK);
        ASSERT_EQ(p.filledHoles.size(), 1u);
        expectHonestReport(m, p);
        double area = 0;
        for (ulong32 f : p.newFaces) {
            const point3f a = m.vPos(m.F2V(f, 0)), b = m.vPos(m.F2V(f, 1)), d = m.vPos(m.F2V(f, 2));
            const point3f n = (b - a).cross(d - a);
            EXPECT_GT(n.z, 0.0f) << "face " << f << " flat or turned over";
            EXPECT_NEAR(a.z + b.z + d.z, 0.0f, 1e-5f);
            area += 0.5 * double(n.length());
        }
        EXPECT_NEAR(area, double(c.width * c.height), 1e-4);
    }
}
