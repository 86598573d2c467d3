/*
 * Checks clearAligner on small box meshes whose counts and extents can be worked out by hand. Each
 * test builds its own meshes, runs an operation and compares the boxes, faces, files or closest
 * points with expected values. Splitting into components leaves its meshes in the aligner's
 * componentMeshes member, so that test reads them from the object it called.
 */
#include "clear_aligner/clearAligner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
using NUX::ORTHOENGINE::clearAligner;

// Adds a closed box (12 triangles) at offset x.
void addBox(editMesh& m, float x, float size = 1)
{
    // Taken before any vertex is added, so the face indices stay relative to this box when the
    // mesh already holds others.
    const unsigned b = m.vn();
    for (int i = 0; i < 8; ++i)
        m.addVertex({x + ((i & 1) ? size : 0), (i & 2) ? size : 0.0f, (i & 4) ? size : 0.0f});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q)
        m.addTriFace(b + f[0], b + f[1], b + f[2]), m.addTriFace(b + f[0], b + f[2], b + f[3]);
}

TEST(clearAligner, boxesPerMeshAndPerComponentWithTheLargestDiscarded)
{
    editMeshNode one, none;
    addBox(*one.getEditMesh(), 5);
    std::vector<clearAligner::box> boxes;
    clearAligner ca;
    // The result keeps one slot per input: the null pointer and the mesh without vertices both
    // give a null box instead of being skipped.
    ca.getBBox({&one, nullptr, &none}, boxes);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].pMin.x, 5);
    EXPECT_EQ(boxes[0].pMax.x, 6);
    EXPECT_TRUE(boxes[1].isNull());
    EXPECT_TRUE(boxes[2].isNull());

    // Two boxes of equal size and a bigger third: the third is the largest.
    editMeshNode three;
    auto& m = *three.getEditMesh();
    addBox(m, 0);
    addBox(m, 3);
    addBox(m, 10, 2);
    m.addTriFace(16, 17, 18); // a 13th face on the third box's corners
    m.computeEVEF();
    testing::internal::CaptureStdout();
    ca.getConnectedComponentBBox(three, boxes);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("getConnectedComponentBBox::discarding() 2"), std::string::npos) << printed;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].pMin.x, 3);
    EXPECT_TRUE(boxes[2].isNull());
    // Two boxes of 12 faces and 8 corners remain once the third, with 13 faces, is discarded: 24
    // and 16.
    EXPECT_EQ(ca.componentMeshes.getEditMesh()->liveFn(), 24u);
    EXPECT_EQ(ca.componentMeshes.getEditMesh()->vn(), 16u);
}

TEST(clearAligner, markedFacesKeepAnyMarkedCorner)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    addBox(m, 0);
    // Both triangles of each of the three quads meeting at corner 0 use it, so this touches 6 of
    // the 12 faces; the bounds below want a result neither empty nor whole.
    m.vCol(0, m.getVertexColorLayer()).r = 0;
    clearAligner ca;
    editMeshNode out;
    ca.deleteUnmarked(n, out);
    const auto& o = *out.getEditMesh();
    EXPECT_EQ(o.vn(), 8u);
    unsigned faces = 0;
    for (unsigned f = 0; f < m.fn(); ++f)
        faces += ca.isMarked(n, f);
    EXPECT_EQ(o.liveFn(), faces);
    EXPECT_GT(faces, 0u);
    EXPECT_LT(faces, 12u);
    for (unsigned f = 0; f < o.fn(); ++f)
        EXPECT_TRUE(ca.isMarked(o, f));
}

TEST(clearAligner, projectFolderListsTheLargestComponentFirst)
{
    editMeshNode split, single;
    addBox(*split.getEditMesh(), 0);
    addBox(*split.getEditMesh(), 3, 2);
    addBox(*single.getEditMesh(), 0);
    const auto folder = std::filesystem::temp_directory_path() / ("caproj_" + std::to_string(::getpid()));
    clearAligner().serializeClearAlignerPrj(split, single, folder.u16string());
    const auto dir = folder / "caproj";
    for (const char* f : {"t.ply", "0.ply", "1.ply", "ca.caproj"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir / "2.ply"));
    // Binary mode keeps the \r\n pairs as written; text mode would shorten them on Windows.
    std::ifstream in(dir / "ca.caproj", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "t.ply\r\n0.ply\r\n1.ply\r\n");
    std::filesystem::remove_all(folder);
}

TEST(clearAligner, flipOptimisationAndClosestPoints)
{
    // A box of six quads: fanned around their centres, then flipped.
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({(i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q)
        m.addQuadFace(f[0], f[1], f[2], f[3]);
    m.computeEVEF();
    clearAligner ca;
    ca.remeshMeshFlipOpti(n, 0, true);
    // Fanning gives each of the 6 quads 4 triangles and one centre: 6 * 4 = 24 faces, 8 + 6 = 14
    // vertices. Flips change neither count.
    EXPECT_EQ(m.liveFn(), 24u);
    EXPECT_EQ(m.vn(), 14u);
    editMeshNode far;
    addBox(*far.getEditMesh(), 0.0f, 3);
    std::vector<NUX::MATH::point3<float>> closest;
    EXPECT_TRUE(ca.computeClosestPoint(&n, &far, 10, closest));
    EXPECT_EQ(closest.size(), n.getEditMesh()->vn());
    // Corner (0, 0, 0) lies on far but (1, 1, 1) is 1 away from its nearest face, so one vertex
    // with nothing in range is enough for false.
    EXPECT_FALSE(ca.computeClosestPoint(&n, &far, 1e-6f, closest));
}

} // namespace
