#include "clear_aligner/meshQualityFunctors.h"
#include "engine_types/mesh/editMeshNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace {

using NUX::CADENGINE::dihedralAngleFunctor;
using NUX::CADENGINE::edgeFlipFunctor;
using NUX::CADENGINE::optimizeDihedralAngleFunctor;
using NUX::CADENGINE::sameEdgeOrientFunctor;
using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;

constexpr double pi = 3.14159265358979323846;

// Two triangles hinged on the x axis from (0,0,0) to (1,0,0): the first in
// the plane z = 0 towards -y, the second lifted to height h towards +y
// (h = 0 flat). Both oriented with normals up when flat.
editMeshNode hinge(float h, bool consistent = true)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0.5f, -1, 0});
    m.addVertex({0.5f, 1, h});
    m.addTriFace(0, 2, 1);
    if (consistent)
        m.addTriFace(0, 1, 3);
    else
        m.addTriFace(1, 0, 3);
    m.computeEVEF();
    return n;
}

// Unit square split along the diagonal 0-2, in the plane z = 0.
editMeshNode square()
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({1, 1, 0});
    m.addVertex({0, 1, 0});
    m.addTriFace(0, 1, 2);
    m.addTriFace(0, 2, 3);
    m.computeEVEF();
    return n;
}

unsigned edgeOf(const editMesh& m, unsigned a, unsigned b)
{
    for (unsigned e = 0; e < m.en(); ++e)
        if (std::set<unsigned>{m.E2V(e, 0), m.E2V(e, 1)} == std::set<unsigned>{a, b})
            return e;
    return editMesh::invalid;
}

TEST(meshQualityFunctors, edgeOrientationFollowsTheFaceWinding)
{
    editMeshNode n = square();
    const auto& m = *n.getEditMesh();
    const unsigned diag = edgeOf(m, 0, 2);
    ASSERT_NE(diag, editMesh::invalid);
    sameEdgeOrientFunctor same;
    // Exactly one of the two faces runs through the diagonal in its own order.
    EXPECT_NE(same(m, 0, diag), same(m, 1, diag));
}

TEST(meshQualityFunctors, dihedralAngleIsPiWhenFlatBelowAtARidgeAboveAtAValley)
{
    struct row {
        float lift;
        double low, high;
    } rows[] = {{0.0f, pi, pi}, {-0.5f, 0.1, pi - 0.1}, {0.5f, pi + 0.1, 2 * pi - 0.1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lift);
        editMeshNode n = hinge(r.lift);
        std::vector<std::pair<unsigned, unsigned>> pairs{{7, 7}};
        std::vector<float> angles{42};
        dihedralAngleFunctor()(n, pairs, angles);
        ASSERT_EQ(pairs.size(), 2u) << "one interior edge, appended after what was there";
        EXPECT_EQ(angles[0], 42);
        EXPECT_EQ(std::set<unsigned>({pairs[1].first, pairs[1].second}), std::set<unsigned>({0, 1}));
        EXPECT_GE(angles[1], r.low - 1e-6);
        EXPECT_LE(angles[1], r.high + 1e-6);
    }
    // Lifting the second face by atan(1): 45 degrees off flat either way.
    std::vector<std::pair<unsigned, unsigned>> pairs;
    std::vector<float> angles;
    editMeshNode up = hinge(1.0f), down = hinge(-1.0f);
    dihedralAngleFunctor()(up, pairs, angles);
    dihedralAngleFunctor()(down, pairs, angles);
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_NEAR(angles[0], pi + pi / 4, 1e-5);
    EXPECT_NEAR(angles[1], pi - pi / 4, 1e-5);
}

TEST(meshQualityFunctors, dihedralAngleSkipsBordersAndInconsistentFaces)
{
    editMeshNode n = hinge(0.3f, false);
    std::vector<std::pair<unsigned, unsigned>> pairs;
    std::vector<float> angles;
    dihedralAngleFunctor()(n, pairs, angles);
    EXPECT_TRUE(pairs.empty());
    EXPECT_TRUE(angles.empty());
}

TEST(meshQualityFunctors, edgeFlipTurnsTheDiagonalOnce)
{
    editMeshNode n = square();
    auto& m = *n.getEditMesh();
    const unsigned diag = edgeOf(m, 0, 2);
    edgeFlipFunctor flip;
    flip.minValenceSum = 99; // reset by the call operator
    EXPECT_EQ(flip(m, {diag, diag}, 5), 1u);
    EXPECT_EQ(flip.minValenceSum, 0u);
    EXPECT_EQ(m.E2V(diag, 0), 1u);
    EXPECT_EQ(m.E2V(diag, 1), 3u);
    m.computeEdges(false);
    EXPECT_NE(edgeOf(m, 1, 3), editMesh::invalid);
    EXPECT_EQ(edgeOf(m, 0, 2), editMesh::invalid);
    // Still two triangles facing up, sharing the new diagonal.
    m.computeNormalizedFaceNormals();
    for (unsigned f = 0; f < 2; ++f)
        EXPECT_GT(m.fNor(f).z, 0.9f);
    EXPECT_EQ(edgeFlipFunctor()(m, {}, 5), 0u);
}

TEST(meshQualityFunctors, edgeFlipRefusesJoinedOppositesBordersAndTwoEdgesOfOneTriangle)
{
    // Closed tetrahedron: every edge's opposite corners are already joined.
    editMeshNode t;
    auto& m = *t.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 1, 0});
    m.addVertex({0, 0, 1});
    m.addTriFace(0, 2, 1);
    m.addTriFace(0, 1, 3);
    m.addTriFace(1, 2, 3);
    m.addTriFace(2, 0, 3);
    m.computeEVEF();
    std::vector<unsigned> all;
    for (unsigned e = 0; e < m.en(); ++e)
        all.push_back(e);
    EXPECT_EQ(edgeFlipFunctor()(m, all, 5), 0u);

    // Square: the border edges never flip.
    editMeshNode s = square();
    auto& q = *s.getEditMesh();
    std::vector<unsigned> borders;
    for (unsigned e = 0; e < q.en(); ++e)
        if (q.E2FNUM(e) == 1)
            borders.push_back(e);
    EXPECT_EQ(edgeFlipFunctor()(q, borders, 5), 0u);

    // Strip of four triangles over a 3 x 2 grid: two interior edges of one
    // triangle; the first flip locks the other.
    editMeshNode g;
    auto& r = *g.getEditMesh();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            r.addVertex({float(x), float(y), 0});
    r.addTriFace(0, 1, 4);
    r.addTriFace(0, 4, 3);
    r.addTriFace(1, 2, 4);
    r.addTriFace(2, 5, 4);
    r.computeEVEF();
    const unsigned e04 = edgeOf(r, 0, 4), e14 = edgeOf(r, 1, 4);
    EXPECT_EQ(edgeFlipFunctor()(r, {e04, e14}, 5), 1u);
}

TEST(meshQualityFunctors, badAngleOptimisationRunsTheTruncatedIterationCount)
{
    // A folded square: its diagonal lies in a valley of about 290 degrees.
    editMeshNode in;
    auto& m = *in.getEditMesh();
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 1});
    m.addVertex({1, 1, 0});
    m.addVertex({0, 1, 1});
    m.addTriFace(0, 1, 2);
    m.addTriFace(0, 2, 3);
    m.computeEVEF();

    editMeshNode out;
    optimizeDihedralAngleFunctor opt;
    opt(in, {0.0f, 100.0f}, 0.0f, out);
    EXPECT_NE(edgeOf(*out.getEditMesh(), 0, 2), editMesh::invalid) << "0 iterations: a plain copy";

    const auto folder = std::filesystem::temp_directory_path() / ("badAngles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    opt.debugOutput = true;
    const std::string f = folder.string() + "/";
    opt.debugFolder = NUX::wstring(f.begin(), f.end());
    testing::internal::CaptureStdout();
    opt(in, {180.0f, 360.0f}, 2.9f, out);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("optimizeDihedralAngleFunctor #edges to flip 1"), std::string::npos) << printed;
    for (const char* name : {"input_mesh_bad_angles_0.ply", "input_mesh_bad_angles_fix0.ply",
                             "input_mesh_bad_angles_1.ply", "input_mesh_bad_angles_fix1.ply"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "input_mesh_bad_angles_2.ply"));
    // The ridge diagonal was flipped to the other one.
    EXPECT_NE(edgeOf(*out.getEditMesh(), 1, 3), editMesh::invalid);
    EXPECT_EQ(edgeOf(*out.getEditMesh(), 0, 2), editMesh::invalid);
    std::filesystem::remove_all(folder);
}

} // namespace
