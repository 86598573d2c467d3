// Edit-mesh nodes in the scene graph reach the renderer through the mesh
// hook: drawn with the transform in force, skipped while hidden, switched
// off or empty, in their display mode, and through the depth ordering.
#include "engine_types/rendering/meshRenderHook.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/transformState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace NUX;
using namespace NUX::RENDERING;
using NUX::MESH::EDITING::editMeshNode;

namespace {

void tetrahedron(editMeshNode& n)
{
    n.addVertex(0, 0, 0);
    n.addVertex(1, 0, 0);
    n.addVertex(0, 1, 0);
    n.addVertex(0, 0, 1);
    n.addTriFace(0, 2, 1);
    n.addTriFace(0, 1, 3);
    n.addTriFace(0, 3, 2);
    n.addTriFace(1, 2, 3);
}

long countOf(const std::vector<std::string>& log, const std::string& line)
{
    return std::count(log.begin(), log.end(), line);
}

} // namespace

TEST(meshRenderHook, editMeshNodesDrawWhereTheyHangInTheGraph)
{
    recordingRenderer rec;
    renderingContext context(&rec);
    SG::node root;
    transformState placed;
    placed.initWorldMatrix(MATH::matrix4<float>::translation({5, 0, 0}));
    editMeshNode mesh, child;
    tetrahedron(mesh);
    tetrahedron(child);
    child.addVertex(3, 3, 3);
    placed.connect(&root, false);
    mesh.connect(&placed, false);
    child.connect(&mesh, false);

    root.render(&context);
    const auto& log = rec.getLog();
    EXPECT_EQ(countOf(log, "renderMesh 4 4"), 1);
    EXPECT_EQ(countOf(log, "renderMesh 5 4"), 1); // the child, drawn after its parent
    const auto first = std::find(log.begin(), log.end(), "renderMesh 4 4");
    EXPECT_LT(first, std::find(log.begin(), log.end(), "renderMesh 5 4"));
    // Drawn under the placement's transform.
    EXPECT_NE(std::find(log.begin(), first, "setTransformState 5 0 0"), first) << "transform line missing";

    rec.clearLog();
    mesh.setVisible(false);
    root.render(&context);
    EXPECT_EQ(countOf(rec.getLog(), "renderMesh 4 4"), 0);
    EXPECT_EQ(countOf(rec.getLog(), "renderMesh 5 4"), 1); // hiding a node keeps its children

    rec.clearLog();
    mesh.flag = false;
    root.render(&context);
    EXPECT_EQ(countOf(rec.getLog(), "renderMesh 5 4"), 0); // switched off with its subtree

    editMeshNode empty;
    EXPECT_FALSE(drawMesh(empty, &context));
    EXPECT_FALSE(drawMesh(mesh, nullptr));
}

TEST(meshRenderHook, depthOrderedMeshesDrawThroughTheHook)
{
    installMeshRenderHook();
    recordingRenderer rec;
    renderingContext context(&rec);
    editMeshNode a, b;
    tetrahedron(a);
    tetrahedron(b);
    b.addVertex(9, 9, 9);
    renderer::depthOrderingVector list;
    transformState t;
    rec.insertToDepthOrdering(&context, list, t, &a, DEPTH_ORDERING_NONE);
    rec.insertToDepthOrdering(&context, list, t, &b, DEPTH_ORDERING_NONE);
    ASSERT_EQ(list.entries.size(), 2u);
    // The centre is the middle of the vertex box.
    EXPECT_EQ(list.entries[0].entry->centres[0], (MATH::point3<float>(0.5f, 0.5f, 0.5f)));
    rec.renderDepthOrdering(&context, list, true);
    EXPECT_EQ(countOf(rec.getLog(), "renderMesh 4 4"), 1);
    EXPECT_EQ(countOf(rec.getLog(), "renderMesh 5 4"), 1);
}

TEST(meshRenderHook, invalidationChangesTheContentVersionOfThatMeshOnly)
{
    editMeshNode a, b;
    const std::uint64_t va = meshContentVersion(&a), vb = meshContentVersion(&b);
    EXPECT_TRUE(a.invalidateRenderData());
    EXPECT_NE(meshContentVersion(&a), va);
    EXPECT_EQ(meshContentVersion(&b), vb);
    const std::uint64_t once = meshContentVersion(&a);
    invalidateMeshRenderData(&a);
    EXPECT_NE(meshContentVersion(&a), once);
    // A node that was drawn and is destroyed bumps its address too, so that
    // whatever is made there next is uploaded afresh.
    recordingRenderer rec;
    renderingContext context(&rec);
    alignas(editMeshNode) unsigned char storage[sizeof(editMeshNode)];
    auto* n = new (storage) editMeshNode;
    tetrahedron(*n);
    ASSERT_TRUE(drawMesh(*n, &context));
    const std::uint64_t before = meshContentVersion(n);
    n->~editMeshNode();
    EXPECT_NE(meshContentVersion(reinterpret_cast<editMeshNode*>(storage)), before);

}

// Selected faces are drawn after the surface, in the node's selection colour;
// deleted faces and an empty selection draw nothing more.
TEST(meshRenderHook, selectedFacesDrawInTheSelectionColourAfterTheSurface)
{
    recordingRenderer rec;
    renderingContext context(&rec);
    editMeshNode mesh;
    tetrahedron(mesh);

    mesh.render(&context);
    EXPECT_EQ(countOf(rec.getLog(), "renderMesh 4 4"), 1);
    for (const std::string& line : rec.getLog())
        EXPECT_NE(line.rfind("renderFaceSelection", 0), 0u) << "nothing is selected: " << line;

    mesh.setFaceSelectionColor(MESH::vertexColor{255, 128, 0, 70});
    mesh.selectFace(1);
    mesh.selectFace(3);
    rec.clearLog();
    mesh.render(&context);
    const auto& log = rec.getLog();
    const auto surface = std::find(log.begin(), log.end(), "renderMesh 4 4");
    const auto selection = std::find(log.begin(), log.end(), "renderFaceSelection 2 255 128 0 70");
    ASSERT_NE(surface, log.end());
    ASSERT_NE(selection, log.end());
    EXPECT_LT(surface, selection);

    // Drawn through the depth ordering (translucent meshes) the same way.
    installMeshRenderHook();
    renderer::depthOrderingVector list;
    transformState t;
    rec.insertToDepthOrdering(&context, list, t, &mesh, DEPTH_ORDERING_NONE);
    rec.clearLog();
    rec.renderDepthOrdering(&context, list, true);
    EXPECT_EQ(countOf(rec.getLog(), "renderFaceSelection 2 255 128 0 70"), 1);

    mesh.deleteFace(3);
    rec.clearLog();
    EXPECT_TRUE(drawFaceSelection(mesh, mesh.getFaceSelectionColor(), &context));
    EXPECT_EQ(rec.getLog(), std::vector<std::string>{"renderFaceSelection 1 255 128 0 70"});

    mesh.deselectAllFaces();
    EXPECT_FALSE(drawFaceSelection(mesh, mesh.getFaceSelectionColor(), &context));
    EXPECT_FALSE(drawFaceSelection(mesh, mesh.getFaceSelectionColor(), nullptr));
}
