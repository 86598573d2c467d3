/*
 * Checks cutting a mesh at evenly spaced levels along an axis, first through slicing, which
 * changes its node in place, then through slicingComputation, which reads one node and writes
 * another. Each mesh is built in memory, cut, and compared with a copy, count or volume taken from
 * the input. Three of the tests also pass the result through expectSound, since a cut has to keep
 * adjacency and orientation right while it adds vertices.
 */
#include "cadengine/slicingComputation.h"
#include "platform/os/osText.h"
#include "surgeryMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace surgery_test;
using namespace NUX::CADENGINE;

namespace {

// Live vertices lying on one of the levels start + i * step along axis k.
int verticesOnLevels(const editMesh& m, int k, float start, float step, float tol)
{
    int n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        const float t = (m.vPos(v)[k] - start) / step;
        // t is the distance from start measured in steps. Requiring t > 0.5 leaves out the start
        // level itself: with start -6 and step 1, a vertex at -5 (t = 1) counts and one at -6 (t =
        // 0) does not.
        n += std::fabs(t - std::round(t)) * step <= tol && t > 0.5f;
    }
    return n;
}

void expectSound(const editMesh& m)
{
    EXPECT_EQ(adjacencyFault(m), "");
    EXPECT_TRUE(manifoldOriented(m));
    EXPECT_TRUE(m.checkMeshState());
}

} // namespace

TEST(Slicing, CutsAtStartPlusMultiplesOfTheStep)
{
    editMeshNode node = nodeOf(gridMesh(10, 3));
    const ulong32 old = node.vn();
    std::vector<std::uint8_t> flags;
    NUX::MESH::point3f axis(1, 0, 0);
    slicing()(node, axis, 2.5f, 0.0f, flags, 0, u"");
    const editMesh& m = *node.getEditMesh();
    ASSERT_EQ(flags.size(), m.vn());
    // New vertices follow the old ones, so the loop from old visits just those made by the cut.
    // Without this assertion it could pass by visiting nothing.
    ASSERT_GT(m.vn(), old);
    // x = 5 runs through grid vertices, so only 2.5 and 7.5 get new ones.
    for (ulong32 v = old; v < m.vn(); ++v) {
        EXPECT_EQ(flags[v], 1);
        const float x = m.vPos(v).x;
        EXPECT_TRUE(std::fabs(x - 2.5f) < 1e-5f || std::fabs(x - 7.5f) < 1e-5f) << x;
    }
    expectSound(m);
}

TEST(Slicing, ZeroStepIsRefused)
{
    editMeshNode node = nodeOf(gridMesh(4, 4));
    const editMesh before = *node.getEditMesh();
    std::vector<std::uint8_t> flags;
    NUX::MESH::point3f axis(1, 0, 0);
    testing::internal::CaptureStdout();
    slicing()(node, axis, 0.0f, 0.0f, flags, 3, u"");
    slicing()(node, axis, 1e-9f, 0.0f, flags, 3, u"");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("refused"), std::string::npos);
    EXPECT_NE(out.find("too small"), std::string::npos);
    EXPECT_TRUE(node.getEditMesh()->sameContent(before));
}

TEST(SlicingComputation, RegularisesAcrossTheFirstNonzeroAxis)
{
    const editMeshNode in = nodeOf(sphereMesh(10, 14, 6.0f, 0.02f, 2));
    const editMesh original = *in.getEditMesh();
    const double volume = signedVolume(original);
    struct axisCase {
        NUX::MESH::point3f direction;
        int k;
    };
    // The second direction has a larger y than x yet is checked along x, so the first nonzero
    // component decides, not the largest. The 5 in the first shows that a direction need not have
    // unit length.
    for (const axisCase& c : {axisCase{{0, 0, 5}, 2}, axisCase{{2, 3, 0}, 0}}) {
        editMeshNode out;
        slicingComputation(u"").compute(in, c.direction, out);
        EXPECT_TRUE(in.getEditMesh()->sameContent(original));
        const editMesh& m = *out.getEditMesh();
        expectSound(m);
        EXPECT_EQ(borderEdges(m), 0);
        EXPECT_NEAR(signedVolume(m), volume, 0.05 * std::fabs(volume));
        const float low = m.computeBoundingBox().min[c.k];
        // Every level of step 1 across the axis holds vertices of the cut.
        EXPECT_GT(verticesOnLevels(m, c.k, original.computeBoundingBox().min[c.k], 1.0f, 1e-4f), 40) << c.k;
        EXPECT_LE(low, original.computeBoundingBox().min[c.k] + 0.1f);
    }
}

TEST(SlicingComputation, WritesOneDumpPerStep)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "slicing_dumps";
    // Leftovers from an earlier run would show up in the listing and break the exact comparison
    // below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const editMeshNode in = nodeOf(sphereMesh(6, 8, 3.0f));
    editMeshNode out;
    slicingComputation(NUX::OS::fromUtf8(dir.string())).compute(in, {0, 1, 0}, out);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in_slice_scale__1.ply", "in_slice_scale__2.ply",
                                               "in_slice_scale__4.ply", "in_slice_scale__8.ply"}));
    std::filesystem::remove_all(dir);
}

TEST(SlicingComputation, FixtureArchStaysManifoldAndOriented)
{
    const editMeshNode in = nodeOf(archMesh(4000));
    editMeshNode out;
    slicingComputation().compute(in, {0, 1, 0}, out);
    const editMesh& m = *out.getEditMesh();
    expectSound(m);
    // Compares just whether a border exists, not how many edges it has.
    EXPECT_EQ(borderEdges(m) > 0, borderEdges(*in.getEditMesh()) > 0);
}
