/*
 * Exercises a triangle mesh built from small flat grids, both directly and through the general
 * mesh interface. It covers taking subsets, merging meshes, erasing and compacting faces, PLY
 * files, rendering into a recorded log, smoothing and clean-up. Counts follow from the grid size,
 * and several steps depend on the ones before them, so inserting an edit shifts the later numbers.
 * Calls that fail are followed by a check that the mesh kept its contents.
 */
#include "engine_types/mesh/triMesh.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderingContext.h"

#include "meshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>

using namespace NUX::MESH;
using NUX::MESH::POSTPROCESSING::triMesh;
using NUX::ulong32;

namespace {

// A grid of n x n unit cells has 2 * n * n triangles and (n + 1) * (n + 1) vertices, so n = 3
// gives 18 and 16.
triMesh gridTri(ulong32 n)
{
    triMesh t;
    t.fromEditMesh(meshFixtures::grid(n));
    return t;
}

} // namespace

TEST(triMesh, buildingSubsetsAndCopies)
{
    triMesh t = gridTri(3);
    EXPECT_EQ(t.fn(), 18u);
    EXPECT_EQ(t.vn(), 16u);
    EXPECT_EQ(t.f2vNum(0), 3u);
    EXPECT_EQ(t.getSelFn(), 0u);
    EXPECT_TRUE(t.isVisible());

    // The accessor part stays at its defaults.
    float x = 7, y = 8, z = 9;
    // The values 7, 8 and 9 are markers: they must come back unchanged, although vertex 0 exists.
    t.getvPos(0, x, y, z);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
    EXPECT_EQ(t.vENum(0), 0u);
    EXPECT_EQ(t.eFNum(0), 0u);

    triMesh part;
    // Index 99 is beyond the 18 faces and is skipped. Faces 0 and 1 share a cell and use 4
    // vertices, and face 17 in the opposite corner brings 3 more, making 7.
    std::vector<ulong32> faces{0, 1, 17, 99};
    part.subSet(&t, faces);
    EXPECT_EQ(part.fn(), 3u);
    EXPECT_EQ(part.vn(), 7u);
    const meshBox box = part.computedBoundingBoxVert(true);
    EXPECT_EQ(box.min, point3f(0, 0, 0));
    EXPECT_EQ(box.max, point3f(3, 3, 0));
    std::vector<ulong32> none;
    // An empty list empties the target instead of leaving the previous three faces. The cast
    // selects the overload that takes the interface.
    part.subSet(static_cast<meshInterface*>(&t), none);
    EXPECT_EQ(part.fn(), 0u);

    triMesh copy = t;
    copy.positions[0].x = 5;
    EXPECT_EQ(t.positions[0].x, 0);

    t.computeFaceFaceTopology();
    ASSERT_TRUE(t.hasFF());
    EXPECT_EQ(t.f2fNum(0), 2u); // corner triangle of the grid
    // Even a vertex that no face uses invalidates the adjacency, so it has to be computed again
    // after any such edit.
    t.addVertex(1, 1, 1);
    EXPECT_FALSE(t.hasFF()); // edits drop the stale adjacency

    // buildFrom an edit-mesh node: live faces, normals kept.
    EDITING::editMeshNode node;
    *node.getEditMesh() = meshFixtures::grid(2);
    // Leaves 7 of the 8 faces alive, and only those may reach the merged mesh.
    node.deleteFace(0);
    triMesh fromNode;
    std::vector<meshInterface*> list{&node, &t};
    ASSERT_TRUE(fromNode.buildFrom(list, nullptr));
    EXPECT_EQ(fromNode.fn(), 7u + 18u);
    // One null entry rejects the whole list, and the 25 faces of the earlier build stay.
    list.push_back(nullptr);
    EXPECT_FALSE(fromNode.buildFrom(list, nullptr));
    EXPECT_EQ(fromNode.fn(), 25u);
}

TEST(triMesh, selectionCleaningAndFiles)
{
    triMesh t = gridTri(2);
    t.selectFace(1);
    t.selectFace(2);
    // Erasing only marks the faces: index 1 can still be asked about afterwards. The indices close
    // up later, in removeUnReferenceVertex.
    EXPECT_EQ(t.eraseSelectedFaces(), 2u);
    EXPECT_TRUE(t.isFaceDeleted(1));
    t.selectBorderVerdex();
    EXPECT_TRUE(t.isVertexSelected(0));
    EXPECT_TRUE(t.isVertexSelected(4)); // the centre borders the erased faces
    const ulong32 lone = t.addVertex(9, 9, 9);
    EXPECT_EQ(t.removeUnReferenceVertex(), 2u); // the lone vertex and corner 2, used by face 2 only
    // The grid had 9 vertices, so lone is 9 and the mesh held 10. Removing two leaves 8.
    EXPECT_EQ(t.vn(), lone - 1);
    EXPECT_EQ(t.fn(), 6u); // compacted

    const auto dir = std::filesystem::temp_directory_path() / "nux_trimesh_test";
    std::filesystem::create_directories(dir);
    const NUX::wstring path = (dir / "t.ply").u16string();
    t.setVertexColor(vertexColor{1, 2, 3, 255});
    ASSERT_TRUE(t.writePlyToFile(path, true, true));
    triMesh back;
    ASSERT_TRUE(back.readPlyFromFile(path));
    EXPECT_EQ(back.fn(), 6u);
    ASSERT_TRUE(back.hasVC());
    // The channels differ, so reading red or blue in place of green would fail.
    EXPECT_EQ(back.vCol(0).g, 2);
    EXPECT_FALSE(back.readPlyFromFile((dir / "missing.ply").u16string()));
    EXPECT_EQ(back.fn(), 6u);
    std::filesystem::remove_all(dir);
}

TEST(triMesh, drawsItsLiveTriangles)
{
    NUX::RENDERING::recordingRenderer r;
    NUX::RENDERING::renderingContext ctx(&r);
    triMesh t = gridTri(2);
    t.selectFace(0);
    t.eraseSelectedFaces();
    t.computeVertexFaceNormalizedNormals(true);
    EXPECT_FALSE(t.isCached());
    t.render(&ctx);
    EXPECT_TRUE(t.isCached());
    const auto& log = r.getLog();
    // One of the 8 triangles was erased, and the 7 left give 7 * 3 = 21, the last number in the
    // entry.
    EXPECT_NE(std::find(log.begin(), log.end(), "renderIndexedGeometry 3 21"), log.end());
    t.flag = false;
    // The log still holds the first draw and has to be emptied before silence can be checked.
    r.clearLog();
    t.render(&ctx);
    EXPECT_TRUE(r.getLog().empty());
}

// What the 1-2-3 alignment page calls through the mesh interface does what
// it says on a triMesh, or refuses plainly.
TEST(triMesh, interfaceOperationsWorkOrRefuse)
{
    auto bumpy = [] {
        editMesh m = meshFixtures::grid(8);
        // All 81 vertices sit 0.3 above or below the plane, so the roughness starts near 24.3 and
        // each smoother must bring it under about 21.9.
        for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v).z = (v % 2 == 0) ? 0.3f : -0.3f;
        triMesh t;
        t.fromEditMesh(m);
        return t;
    };
    auto roughness = [](const triMesh& t) {
        float r = 0;
        for (ulong32 v = 0; v < t.vn(); ++v) r += std::abs(t.vPos(v).z);
        return r;
    };
    const float before = roughness(bumpy());
    struct smoothing {
        const char* name;
        std::function<void(meshInterface&)> run;
    };
    for (const smoothing& s : {smoothing{"laplacian", [](meshInterface& m) { m.laplacianSmoothing(3); }},
                               smoothing{"HC laplacian", [](meshInterface& m) { m.hCLaplacianSmoothing(3); }},
                               smoothing{"taubin", [](meshInterface& m) { m.taubinSmoothing(3, 0.5f, -0.53f); }}}) {
        triMesh t = bumpy();
        // Calling through the base reference checks that the interface reaches the triMesh
        // implementation. Each smoother gets a fresh mesh, so none profits from the one before.
        meshInterface& m = t;
        const ulong32 fn = t.fn();
        s.run(m);
        EXPECT_LT(roughness(t), 0.9f * before) << s.name << " smooths";
        EXPECT_EQ(t.fn(), fn) << s.name;
    }

    triMesh t = gridTri(6);
    meshInterface& m = t;
    const ulong32 faces = t.fn();
    // A duplicate of face 0 and a lone triangle far away.
    t.addTriFace(t.fV0(0), t.fV1(0), t.fV2(0));
    const ulong32 a = t.addVertex(50, 0, 0), b = t.addVertex(51, 0, 0), c = t.addVertex(50, 1, 0);
    t.addTriFace(a, b, c);
    // The grid's 72 faces grew to 74. Dropping the duplicate leaves 73, and dropping the lone
    // triangle below brings back 72.
    EXPECT_EQ(m.removeDuplicateFaces(), 1u);
    EXPECT_EQ(t.fn(), faces + 1);
    // The far triangle is a piece of one face, under the threshold of 10, while the grid's 72
    // faces are well over it.
    EXPECT_EQ(m.removeIsolatePieces(10), 1u);
    EXPECT_EQ(t.fn(), faces);
    EXPECT_EQ(m.removeFaceOutOfRangeArea(0.0f, 1e6f), 0u) << "every face in range";
    EXPECT_EQ(m.removeNotManifoldFlagFaces(), 0u);
    EXPECT_EQ(m.removeNotManifoldVertices(), 0u);
    EXPECT_TRUE(m.decimate(faces / 2));
    // The target is 36 faces. Collapsing an inner edge takes away two at once, so the result may
    // miss the target slightly.
    EXPECT_LE(t.fn(), faces / 2 + 2);
    EXPECT_GT(t.fn(), 0u);

    m.computeFABBTree(40);
    m.computeVABBTree(40);
    // Asking for the trees is accepted but builds none, so callers must be ready for a null
    // spatial structure.
    EXPECT_FALSE(m.hasFaceSpatial());
    EXPECT_FALSE(m.hasVertexSpatial());
    EXPECT_EQ(m.getFaceSpatial(), nullptr);
    // Decimation changed the vertex count, and this brings the normals back to one per vertex.
    m.vertexNormalResize(t.vn());
    EXPECT_EQ(t.normals.size(), t.vn());

    NUX::RENDERING::recordingRenderer r;
    NUX::RENDERING::renderingContext ctx(&r);
    m.draw(&ctx);
    EXPECT_TRUE(t.isCached()) << "draw renders";
}

TEST(triMesh, parameterRecords)
{
    POSTPROCESSING::mlsProjection p;
    EXPECT_EQ(p.radius, 2.0f);
    EXPECT_EQ(p.iterations, 15);
    EXPECT_EQ(p.tolerance, 0.0001f);
    EXPECT_EQ(p.weight, 1.0f);
    EXPECT_TRUE(p.projectNormals);
    EXPECT_EQ(p.minDistance, -2.0f);
    EXPECT_EQ(p.maxDistance, 2.0f);
    EXPECT_EQ(p.maxNeighbours, 800.0f);
    POSTPROCESSING::mlsProjection q;
    // Both fields are moved off their defaults first, so the assignment has something to
    // overwrite.
    q.iterations = 3;
    q.projectNormals = false;
    q = p;
    EXPECT_EQ(q.iterations, 15);
    EXPECT_TRUE(q.projectNormals);
    POSTPROCESSING::alignParam a;
    a.values[6] = 4;
    a.pairs = {1, 2};
    const POSTPROCESSING::alignParam b = a;
    EXPECT_EQ(b.values[6], 4u);
    EXPECT_EQ(b.pairs, a.pairs);
}
