#include "clear_aligner/jigMeshOperations.h"
#include "cadengine/smoothVertexNormalsFunctor.h"
#include "clear_aligner/jigTemplateComputation.h"
#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace NUX::ORTHOENGINE;
using NUX::MATH::point3;
using NUX::MATH::sphere3;
using NUX::MESH::EDITING::ballMesh;
using NUX::MESH::EDITING::editMeshNode;

constexpr float pi = 3.14159265f;

// Flat n x n grid over [-1, 1]^2 in the plane y = 0, normals up (+y).
editMeshNode plate(int n = 11)
{
    editMeshNode node;
    auto& m = *node.getEditMesh();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m.addVertex({-1 + 2.0f * i / (n - 1), 0, -1 + 2.0f * j / (n - 1)});
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            unsigned a = j * n + i;
            m.addTriFace(a, a + n + 1, a + 1);
            m.addTriFace(a, a + n, a + n + 1);
        }
    m.computeEVEF();
    m.computeNormals(true);
    return node;
}

TEST(jigMeshOperations, laplacianTargetsAndFlags)
{
    editMeshNode n = plate(3);
    n.getEditMesh()->addVertex({5, 5, 5}); // isolated
    std::vector<point3<float>> t;
    computeLaplacianTargets(n, t);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_NEAR(t[4].x, 0, 1e-6f); // the centre of a symmetric fan stays
    EXPECT_NEAR(t[4].z, 0, 1e-6f);
    EXPECT_EQ(t[9].x, 5);
    std::vector<unsigned> idx{99};
    flagsToIndices(0, {0, 1, 2, 1, 1}, idx);
    EXPECT_EQ(idx, (std::vector<unsigned>{1, 3, 4}));
}

TEST(jigMeshOperations, longEdgesSplitAndTheirNeighboursStayTriangles)
{
    editMeshNode n = plate(3);
    auto& m = *n.getEditMesh();
    const unsigned faces = m.liveFn();
    splitLongEdges({}, n, 0);
    EXPECT_EQ(m.liveFn(), faces);
    // One interior edge: both its triangles become two.
    unsigned interior = 0;
    while (m.E2FNUM(interior) != 2)
        ++interior;
    splitLongEdges({interior}, n, 100); // too short: nothing
    EXPECT_EQ(m.liveFn(), faces);
    splitLongEdges({interior}, n, 0);
    EXPECT_EQ(m.liveFn(), faces + 2);
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (!m.isFaceDeleted(f)) {
            EXPECT_EQ(m.F2VNUM(f), 3u);
        }
    }
    // Every edge at once: each triangle becomes four.
    editMeshNode p = plate(3);
    auto& q = *p.getEditMesh();
    std::vector<unsigned> every;
    for (unsigned e = 0; e < q.en(); ++e)
        every.push_back(e);
    splitLongEdges(every, p, 0);
    EXPECT_EQ(q.liveFn(), faces * 4);
    for (unsigned f = 0; f < q.fn(); ++f) {
        if (!q.isFaceDeleted(f)) {
            EXPECT_EQ(q.F2VNUM(f), 3u);
        }
    }
}

TEST(jigMeshOperations, anglesAgainstADirection)
{
    float a = 1;
    EXPECT_NEAR(angleBetweenDirections({0, 1, 0}, {1, 0, 0}, a), -pi / 2, 1e-6f);
    EXPECT_NEAR(a, -pi / 2, 1e-6f);
    EXPECT_NEAR(angleBetweenDirections({1, 1, 0}, {1, 0, 0}, a), -pi / 4, 1e-6f);
    editMeshNode n = plate(3);
    std::vector<float> angles;
    computeVertexNormalAngles(n, {0, 1, 0}, angles);
    ASSERT_EQ(angles.size(), 9u);
    for (float x : angles)
        EXPECT_NEAR(x, 0, 1e-3f);
}

TEST(jigMeshOperations, ballsStackUpToTheLevelAtMostOneAndAHalf)
{
    ballMesh src;
    src.balls = {sphere3<float>({0, -10, 0}, 0.5f), sphere3<float>({0, 0, 0}, 0.5f),
                 sphere3<float>({0, -1.6f, 0}, 0.5f)};
    src.ballSource = {7, 8, 9};
    ballMesh out;
    stackBallsAboveSelection(src, {0, 1, 2, 0}, 0.5f, out);
    // Ball 0: three copies (1.5 / 0.5), twice; ball 1 too close; ball 2:
    // room 0.5 - (-1.6) - 1 = 1.1, two copies.
    ASSERT_EQ(out.balls.size(), 8u);
    EXPECT_FLOAT_EQ(out.balls[0].center.y, -9.5f);
    EXPECT_FLOAT_EQ(out.balls[2].center.y, -8.5f);
    EXPECT_EQ(out.ballSource[0], 7u);
    EXPECT_EQ(out.ballSource[3], 9u);
    EXPECT_FLOAT_EQ(out.balls[4].center.y, -0.6f);
}

TEST(jigMeshOperations, verticesUnderBallsArePushedInnerOnly)
{
    editMeshNode n = plate(11);
    const auto& m = *n.getEditMesh();
    ballMesh target, blockers;
    target.balls = {sphere3<float>({0, 3, 0}, 2.5f)}; // over the whole plate's middle
    target.ballSource = {0};
    target.initSpatial(30);
    blockers.balls = {sphere3<float>({0.8f, 0, 0.8f}, 0.05f)};
    blockers.ballSource = {0};
    blockers.initSpatial(30);
    std::vector<point3<float>> before;
    for (unsigned v = 0; v < m.vn(); ++v)
        before.push_back(m.vPos(v));
    const float step = 0.5f, scale = 1.0f;
    pushVerticesUnderBalls(n, target, blockers, step, scale);
    int moved = 0;
    for (unsigned v = 0; v < m.vn(); ++v) {
        const auto& b = before[v];
        const bool border = std::fabs(std::fabs(b.x) - 1) < 1e-6f || std::fabs(std::fabs(b.z) - 1) < 1e-6f;
        const float dy = m.vPos(v).y - b.y;
        if (border || (std::fabs(b.x - 0.8f) < 1e-6f && std::fabs(b.z - 0.8f) < 1e-6f)) {
            EXPECT_EQ(dy, 0) << v;
        }
        EXPECT_LE(dy, 6 * scale * step / 5 + 1e-5f);
        moved += dy > 0;
    }
    EXPECT_GT(moved, 20);
}

} // namespace

namespace {

// The ball index gives what the sphere query plus lastIntersect give, for
// rays from inside and outside a shell of overlapping balls, small and large
// radii, rays that miss and rays without a direction.
TEST(jigMeshOperations, lastBallAlongRayMatchesTheSphereQuery)
{
    myBallMesh shell;
    // Balls over a wavy cap (duplicates included, for equally far hits).
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 1500; ++i) {
        const float x = -8 + 16 * next(), z = -8 + 16 * next();
        const point3<float> c(x, 0.3f * std::sin(x) + 0.2f * std::cos(1.7f * z), z);
        shell.balls.emplace_back(c, 0.6f);
        if (i % 50 == 0)
            shell.balls.emplace_back(c, 0.6f);
    }
    shell.initSpatial(30);
    const lastBallAlongRay index(shell);
    int hits = 0, cases = 0;
    for (float radius : {0.3f, 1.0f, 3.3f, 10.0f}) {
        for (int i = 0; i < 300; ++i) {
            const point3<float> p(-10 + 20 * next(), -2 + 4 * next(), -10 + 20 * next());
            // Every tenth ray without a direction: only a ball holding its
            // origin can answer.
            const point3<float> n = i % 10 == 0 ? point3<float>(0, 0, 0)
                                                : point3<float>(next() - 0.5f, next() - 0.5f, next() - 0.5f);
            const NUX::MATH::ray3<float> ray(p, n);
            std::vector<std::uint32_t> candidates;
            shell.intersectWithSphere(sphere3<float>(p, radius), candidates);
            point3<float> expectedHit, hit;
            unsigned expectedBall = 0, ball = 0;
            const bool expected =
                !candidates.empty() &&
                shell.lastIntersect(ray, std::vector<unsigned>(candidates.begin(), candidates.end()), expectedHit,
                                    expectedBall);
            const bool found = index.find(ray, radius, hit, ball);
            ++cases;
            ASSERT_EQ(found, expected) << radius << " " << i;
            if (!found)
                continue;
            ++hits;
            EXPECT_EQ(ball, expectedBall) << radius << " " << i;
            EXPECT_EQ(hit, expectedHit) << radius << " " << i;
        }
    }
    // Both kinds of case are there.
    EXPECT_GT(hits, cases / 5);
    EXPECT_LT(hits, cases);
}

// Split among threads, the smoothing gives the engine's normals bit for bit
// (a race, a badly cut range or a ring missing round a thread's slab shows
// as a differing vertex), on a plate large enough to be split, with uneven
// normals and a deleted vertex; pass counts within one meeting of the
// threads, over several, and not a whole number of them.
TEST(jigMeshOperations, normalsSmoothedInParallelMatchTheEngine)
{
    editMeshNode base = plate(101);
    auto& bm = *base.getEditMesh();
    std::uint32_t seed = 7;
    for (unsigned v = 0; v < bm.vn(); ++v) {
        seed = seed * 1664525u + 1013904223u;
        bm.vNor(v) = point3<float>(float(seed >> 20) / 4096.f - 0.5f, 1, float((seed >> 8) & 0xFFF) / 4096.f);
    }
    bm.deleteVertex(5000);
    for (unsigned passes : {0u, 1u, 2u, 16u, 25u, 40u})
        for (unsigned threads : {1u, 3u, 4u}) {
            editMeshNode expected = base, parallel = base;
            NUX::CADENGINE::smoothVertexNormalsFunctor()(expected, passes);
            smoothVertexNormalsInParallel(parallel, passes, threads);
            const auto &e = *expected.getEditMesh(), &p = *parallel.getEditMesh();
            unsigned differing = 0;
            for (unsigned v = 0; v < e.vn(); ++v)
                differing += !(e.vNor(v) == p.vNor(v));
            EXPECT_EQ(differing, 0u) << passes << " passes, " << threads << " threads";
        }
}

// Closing the jig compares the two surfaces' borders by position (the two
// meshes number their vertices differently): nothing is printed when the
// outer surface's border lies on the shell's, whatever its vertex count, and
// one line with the count when it does not.
TEST(jigMeshOperations, theJigsBorderReportComparesPositionsAndSaysItOnce)
{
    const editMeshNode inner = plate(5);
    struct row {
        const char* what;
        unsigned spareSlots; // unused vertex slots of the outer surface
        float borderShift;
        std::size_t lines;
    };
    for (const row& r : {row{"same border, same vertex count", 0, 0, 0},
                         row{"same border, more vertex slots", 40, 0, 0}, row{"border off the shell", 0, 0.01f, 1}}) {
        editMeshNode outer = plate(5);
        auto& om = *outer.getEditMesh();
        for (unsigned k = 0; k < r.spareSlots; ++k)
            om.addVertex({3, 3, float(k)});
        for (unsigned v = 0; v < om.vn(); ++v) {
            auto& p = om.vPos(v);
            const bool onBorder = std::fabs(std::fabs(p.x) - 1) < 1e-6f || std::fabs(std::fabs(p.z) - 1) < 1e-6f;
            if (!onBorder)
                p.y = 0.5f;
            else
                p.y += r.borderShift;
        }
        outer.reverseFaceOrder(true);
        om.computeEVEF();
        editMeshNode jig;
        ::testing::internal::CaptureStdout();
        NUX::ORTHOENGINE::jigTemplateComputation().closeJig(std::vector<editMeshNode*>{}, 0.1f, inner, outer, jig);
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::size_t lines = 0;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines += line.find(" err: ") != std::string::npos;
        EXPECT_EQ(lines, r.lines) << r.what << "\n" << out;
        if (r.lines) {
            EXPECT_NE(out.find(" 16 border vertices"), std::string::npos) << out;
        }
        EXPECT_GT(jig.getEditMesh()->liveFn(), 0u) << r.what;
    }
}

} // namespace
