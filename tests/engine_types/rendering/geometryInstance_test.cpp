/*
 * Draws stored meshes and terrain tiles through scene nodes and compares the recorded draw lines.
 * A geometry node refers to its mesh by name: with a storage the lookup happens at once, without
 * one the name waits until the first render supplies the context's storage. The other tests follow
 * the mesh's reference count through copying and erasing, and a tile's buffers from upload to
 * discard.
 */
#include "engine_types/rendering/geometryInstance.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/rendering/sgController.h"
#include "engine_types/scene/terrain.h"

#include <gtest/gtest.h>

using namespace NUX;

namespace {

// Each call allocates a new mesh, so two calls never share one, even when they are stored under
// the same name.
CORE::meshResource quad()
{
    CORE::meshResource m(new MESH::mesh());
    m->vertices.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m->faces.lists[MESH::faceContainer::QUADS] = {{0, 1, 2, 3}};
    return m;
}

// The member order matters: the context takes the renderer's address and the controller the
// context's. They are built in this order and destroyed in reverse, so neither outlives what it
// points to.
struct scene {
    RENDERING::recordingRenderer renderer;
    RENDERING::renderingContext context{&renderer};
    SG::sgController controller{nullptr, &context};
};

} // namespace

TEST(geometryInstance, drawsItsStoredMeshFromTheGraph)
{
    scene s;
    ASSERT_TRUE(s.context.pMeshStorage->addMesh("tooth", quad(), CORE::SRS_MEMORY_MANAGEMENT(0), false));
    // A name already taken is refused, and below so is a null mesh under a free name.
    EXPECT_FALSE(s.context.pMeshStorage->addMesh("tooth", quad(), CORE::SRS_MEMORY_MANAGEMENT(0), false));
    EXPECT_FALSE(s.context.pMeshStorage->addMesh("empty", CORE::meshResource(),
                                                 CORE::SRS_MEMORY_MANAGEMENT(0), false));

    auto* g = s.controller.addGeometryNode("geometry");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(s.controller.getGeometryNode("geometry"), g);
    EXPECT_EQ(s.controller.getGeometryNode(u"geometry"), g);
    // Lookup goes by kind as well as name: the geometry node is not returned as a shell node.
    EXPECT_EQ(s.controller.getShellNode("geometry"), nullptr);
    // Made by the controller without a storage: connected at the first render.
    EXPECT_TRUE(g->connectToResourceStorage("tooth"));
    ASSERT_TRUE(s.controller.setRoot("geometry"));
    s.controller.render();
    ASSERT_FALSE(g->isNull());
    EXPECT_EQ(g->getResourceStorage(), s.context.pMeshStorage);
    EXPECT_EQ(s.renderer.linesStartingWith("renderGeometry").size(), 1u);
    EXPECT_EQ(s.renderer.linesStartingWith("renderGeometry")[0],
              "renderGeometry 3 0 6"); // the quad's two triangles
    s.controller.render();
    // The log was not cleared, so the second render raises the count from one to two.
    EXPECT_EQ(s.renderer.linesStartingWith("renderGeometry").size(), 2u);

    // A name the storage does not hold connects to nothing and draws nothing.
    auto* missing = s.controller.addGeometryNode("missing");
    // True only means that the name was accepted for later. After the render has supplied a
    // storage, the same call looks the name up and fails.
    EXPECT_TRUE(missing->connectToResourceStorage("nope"));
    s.controller.setRoot("missing");
    s.renderer.clearLog();
    s.controller.render();
    EXPECT_TRUE(missing->isNull());
    EXPECT_TRUE(s.renderer.linesStartingWith("renderGeometry").empty());
    EXPECT_FALSE(missing->connectToResourceStorage("nope")); // now with a storage
}

TEST(geometryInstance, copiesShareTheMeshWhichOutlivesItsEntry)
{
    scene s;
    ASSERT_TRUE(s.context.pMeshStorage->addMesh("m", quad(), CORE::SRS_MEMORY_MANAGEMENT(0), false));
    const CORE::meshResource held = s.context.pMeshStorage->findMesh(u"m");
    // The storage and the local handle already count, so the checks compare with this value and
    // not with fixed numbers.
    const auto before = held.getReferenceCount();
    auto* original = new RENDERING::INSTANCING::geometryInstance(s.context.pMeshStorage);
    ASSERT_TRUE(original->connectToResourceStorage("m"));
    EXPECT_EQ(held.getReferenceCount(), before + 1);
    RENDERING::INSTANCING::geometryInstance copy(*original);
    EXPECT_EQ(held.getReferenceCount(), before + 2);
    delete original;
    // Erasing drops the storage's entry only. The mesh stays because handles to it remain, the
    // copy's among them.
    ASSERT_TRUE(s.context.pMeshStorage->erase(std::string("m")));
    ASSERT_FALSE(copy.getSharedResource().isNull());
    EXPECT_EQ(copy.getSharedResource()->vertices.positions.size(), 4u);
}

TEST(terrainTile, fitsItsBoxDrawsOnceUploadedAndDiscards)
{
    scene s;
    TERRAIN::tNode tile;
    // Corners are read three at a time, so these six make two triangles.
    tile.corners = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 1, 2}, {0, 0, 2}};
    EXPECT_TRUE(tile.box.isNull());
    tile.render(&s.context); // draws, even before update fitted the box
    tile.update(&s.context, nullptr);
    EXPECT_EQ(tile.box.pMin, MATH::point3<float>(0, 0, 0));
    EXPECT_EQ(tile.box.pMax, MATH::point3<float>(2, 1, 2));
    // The radius is half the box diagonal: sqrt(4 + 1 + 4) / 2 = 1.5.
    EXPECT_FLOAT_EQ(tile.bounds.radius, 1.5f);

    // A child tile is reached through the parent's subtree.
    TERRAIN::tNode child;
    child.corners = {{5, 0, 5}, {6, 0, 5}, {5, 0, 6}};
    child.connect(&tile, false);
    tile.update(&s.context, nullptr);
    s.renderer.clearLog();
    tile.render(&s.context);
    const auto draws = s.renderer.linesStartingWith("renderGeometry");
    // One render call on the parent gives both lines, its own six vertices first and then the
    // child's three.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], "renderGeometry 3 0 6");
    EXPECT_EQ(draws[1], "renderGeometry 3 0 3");
    EXPECT_NE(tile.vertices.handle, 0u);
    EXPECT_EQ(tile.uploadedTriangles, 2u);

    TERRAIN::tNode copy(tile);
    EXPECT_EQ(copy.corners, tile.corners);
    EXPECT_EQ(copy.getSlavesCount(), 0); // copies start unlinked
    // Discarding needs the renderer that holds the buffers and works through the subtree, so the
    // child's handle is cleared without a call of its own.
    tile.discard(&s.renderer);
    EXPECT_EQ(tile.vertices.handle, 0u);
    EXPECT_EQ(child.vertices.handle, 0u);
    EXPECT_EQ(child.uploadedTriangles, 0u);
}
