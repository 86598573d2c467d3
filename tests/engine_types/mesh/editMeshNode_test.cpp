/*
 * Exercises the mesh node against plain meshes from the fixtures. nodeOf copies such a mesh into a
 * node, and the tests read and change it through the node's own methods, through the accessor base
 * class or through getEditMesh(), then compare with the source mesh, a second node or counts
 * worked out from the grid. The last test also works on the shared guiQueue state, which it sets
 * at its start and resets at its end.
 */
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"

#include "tests/engine_types/mesh/bareAccessor.h"
#include "tests/engine_types/mesh/meshFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace meshFixtures;
using NUX::MESH::meshInterface;
using NUX::MESH::meshInterfaceDLL;
using NUX::MESH::vertexColor;
using NUX::MESH::EDITING::editableObject;
using NUX::MESH::EDITING::editMeshNode;

namespace {

editMeshNode nodeOf(const editMesh& m)
{
    // The mesh is assigned through the pointer from getEditMesh(), so the node holds its own copy
    // and the fixture stays usable as the reference.
    editMeshNode n;
    *n.getEditMesh() = m;
    return n;
}

// What the solver plug-in relies on, read through the accessor alone.
void expectAccessorContract(meshInterfaceDLL& acc, const editMesh& ref)
{
    // The counts are asserted first because the loops below use them as bounds. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(acc.vn(), ref.vn());
    ASSERT_EQ(acc.fn(), ref.fn());
    for (ulong32 f = 0; f < acc.fn(); ++f) {
        EXPECT_EQ(acc.f2vNum(f), 3u);
        EXPECT_EQ(acc.fV0(f), acc.fV(f, 0));
        EXPECT_EQ(acc.fV1(f), acc.fV(f, 1));
        EXPECT_EQ(acc.fV2(f), acc.fV(f, 2));
    }
    for (ulong32 v = 0; v < acc.vn(); ++v) {
        for (ulong32 i = 0; i < acc.vENum(v); ++i) {
            const ulong32 e = acc.vE(v, i);
            EXPECT_TRUE(acc.eV(e, 0) == v || acc.eV(e, 1) == v);
            EXPECT_GE(acc.eFNum(e), 1u);
            for (ulong32 k = 0; k < acc.eFNum(e); ++k) {
                const ulong32 f = acc.eF(e, k);
                ASSERT_LT(f, acc.fn());
                int ends = 0;
                // Counts the corners of f that are an end of e. For face (0, 1, 2) and edge 0-1,
                // corners 0 and 1 match and corner 2 does not, giving the 2 expected below.
                for (ulong32 c = 0; c < 3; ++c) ends += acc.fV(f, c) == acc.eV(e, 0) || acc.fV(f, c) == acc.eV(e, 1);
                EXPECT_EQ(ends, 2) << "face " << f << " is on edge " << e;
            }
        }
    }
    // Writing comes last, since it moves vertex 1 of the mesh under test. The values are compared
    // exactly, so the accessor has to pass floats through without rounding.
    acc.setvPos(1, 0.1f, -2.5f, 3e-7f);
    float x, y, z;
    acc.getvPos(1, x, y, z);
    EXPECT_EQ(x, 0.1f);
    EXPECT_EQ(y, -2.5f);
    EXPECT_EQ(z, 3e-7f);
}


} // namespace

TEST(editMeshNode, accessorContractOnTetrahedronAndGrid)
{
    for (const editMesh& m : {tetrahedron(), grid(5)}) {
        editMeshNode n = nodeOf(m);
        meshInterfaceDLL* acc = &n;
        expectAccessorContract(*acc, m);
        EXPECT_TRUE(acc->hasFF());
        EXPECT_TRUE(acc->hasVertFlags());
    }
    // The object must be const: the non-const eV of bareAccessor returns its scratch value 0,
    // while the const overload is the contract's default and returns 0xFFFFFFFF.
    const bareAccessor bare;
    EXPECT_EQ(bare.vENum(3), 0u);
    EXPECT_EQ(bare.eV(0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(bare.hasEdgeFlags());
}

TEST(editMeshNode, copyIsIndependent)
{
    editMeshNode a = nodeOf(grid(2));
    a.setName("tooth 11");
    a.selectFace(2);
    editMeshNode b(a);
    // Position, deletion and selection are each changed in the copy only, so storage shared
    // between a and b would show in one of the checks on a.
    b.setvPos(0, 5, 5, 5);
    b.deleteFace(2);
    b.selectFace(3);
    EXPECT_EQ(a.vPos(0), point3f(0, 0, 0));
    EXPECT_FALSE(a.isFaceDeleted(2));
    EXPECT_EQ(a.getSelectedFaces(), std::vector<ulong32>{2});
    EXPECT_EQ(b.getName(), "tooth 11");

    editMeshNode c;
    c = a;
    c.getEditMesh()->vPos(1) = {8, 8, 8};
    EXPECT_EQ(a.vPos(1), point3f(1, 0, 0));
}

TEST(editMeshNode, inlineMembers)
{
    editMeshNode n = nodeOf(tetrahedron());
    n.setName("gingiva");
    // Hands the node its own name, which has to survive being both source and target.
    n.setName(n.getName());
    EXPECT_EQ(n.getName(), "gingiva");

    n.setVisible(false);
    // Visibility is reachable through two base classes, and both have to report the value set on
    // the node.
    EXPECT_FALSE(static_cast<editableObject&>(n).isVisible());
    EXPECT_FALSE(static_cast<meshInterface&>(n).isVisible());

    n.setFaceNormalsAreUpdated(true);
    n.setVertexNormalsAreUpdated(true);
    n.clearVertexNormal();
    EXPECT_TRUE(n.areFaceNormalsUpdated());
    EXPECT_FALSE(n.areVertexNormalsUpdated());

    editMeshNode r = nodeOf(tetrahedron());
    // Two ways to resize, from 4 faces to 9, have to leave equal face flags.
    n.resizeFvData(9);
    r.resizeFaceFlags(9);
    EXPECT_EQ(n.getEditMesh()->faceFlags(), r.getEditMesh()->faceFlags());

    n.setVertexColor(255, 0, 0, 255);
    r.setVertexColor(vertexColor{255, 0, 0, 255});
    for (ulong32 v = 0; v < 4; ++v) EXPECT_EQ(n.vCol(v), r.vCol(v));
    EXPECT_TRUE(n.hasVC());
}

TEST(editMeshNode, selectionAndSubset)
{
    editMeshNode n = nodeOf(grid(2));
    n.selectFace(0);
    n.selectFace(5);
    // Selecting face 5 again must not count twice: 2 of the 8 faces are selected, so inverting
    // gives 6 and erasing those leaves 2 live.
    n.selectFace(5);
    EXPECT_EQ(n.getSelFn(), 2u);
    n.invertSelectedFaces();
    EXPECT_EQ(n.getSelFn(), 6u);
    EXPECT_EQ(n.getSelectedFaces().size(), 6u);
    EXPECT_EQ(n.eraseSelectedFaces(), 6u);
    EXPECT_EQ(n.getEditMesh()->liveFn(), 2u);

    editMeshNode part;
    std::vector<ulong32> faces{0, 5};
    n.subSet(&part, faces);
    EXPECT_EQ(part.fn(), 2u);
    // Faces 0 and 5 share no vertex, so the subset needs 2 * 3 = 6.
    EXPECT_EQ(part.vn(), 6u);

    editMeshNode grid3 = nodeOf(grid(3));
    grid3.selectBorderVerdex();
    // grid(3) has 4 * 4 = 16 vertices, of which 2 * 2 are interior, leaving 12 on the border.
    EXPECT_EQ(grid3.getSelVn(), 12u);
}

// The case readers build thousands of meshes on workers: a new mesh's
// defaults must not be handed to the GUI thread as changes (each one would
// be queued and wake the main loop), and its fields must notify as usual
// once someone observes them.
TEST(editMeshNode, builtOnAWorkerHandsNothingToTheGuiThread)
{
    using NUX::SYSTEM::guiQueue;
    guiQueue::setGuiThread();
    const std::uint64_t changesBefore = guiQueue::changeCount();
    std::vector<editMeshNode> built;
    std::thread worker([&built] { built.resize(200); });
    // The join must come before the counters and the vector are read, as the worker writes to both
    // the vector and possibly the queue.
    worker.join();
    EXPECT_EQ(guiQueue::pendingCount(), 0u);
    EXPECT_EQ(guiQueue::changeCount(), changesBefore);

    editMeshNode& m = built.front();
    EXPECT_EQ(m.renderStates.shading.cV(), ulong32(meshInterface::MESH_SHADING_SMOOTH));
    EXPECT_EQ(m.renderStates.displayFlags.cV(), NUX::SYSTEM::flags<int>(meshInterface::RENDER_FACES));
    EXPECT_EQ(m.renderStates.material.diffuse.cV(), NUX::CORE::color(235, 215, 195, 255));
    EXPECT_EQ(m.renderStates.material.backAmbient.cV(), NUX::CORE::color(70, 70, 70, 255));

    int heard = 0;
    struct listener {
        int* count;
        void onChange() { ++*count; }
    } ear{&heard};
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> hook(
        new NUX::SYSTEM::delegate(&ear, NUX::SYSTEM::stubOf<&listener::onChange>));
    m.renderStates.shading.registerEventOnChangeValue(hook);
    // The default is smooth, so flat is a real change. The count is read right after it, so the
    // listener has to be called during the assignment on this thread.
    m.renderStates.shading = ulong32(meshInterface::MESH_SHADING_FLAT);
    EXPECT_EQ(heard, 1);
    // ear is destroyed before built, so the hook that points to it is taken off while both still
    // exist.
    m.renderStates.shading.removeEventOnChangeValue(hook);
    guiQueue::resetGuiThread();
}
