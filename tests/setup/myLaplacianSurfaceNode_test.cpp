/*
 * Deforms an editMeshNode through the plug-in loader, with the node itself handed over as the
 * mesh, so the solved positions are read back from it.
 */
#include "setup/myLaplacianSurface.h"

#include "engine_types/mesh/editMeshNode.h"
#include "tests/engine_types/mesh/meshFixtures.h"

#include <gtest/gtest.h>

using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using NUX::THIRD_PARTY::LUMO::myLaplacianSurface;

TEST(myLaplacianSurface, deformsAnEditMeshNode)
{
    constexpr ulong32 n = 8;
    editMeshNode node;
    *node.getEditMesh() = meshFixtures::grid(n);
    myLaplacianSurface loader;
    ASSERT_TRUE(loader.load());
    loader.setMesh(&node);
    EXPECT_EQ(loader.getMesh(), static_cast<NUX::MESH::meshInterfaceDLL*>(&node));
    for (ulong32 i = 0; i <= n; ++i) loader.anchors.push_back(i); // first row stays
    // The grid has n + 1 vertices a side: with n = 8 the first row is 0 to 8 and the last vertex
    // is 9 * 9 - 1 = 80.
    const ulong32 corner = (n + 1) * (n + 1) - 1;
    loader.handles = {corner};
    ASSERT_TRUE(loader.precompute());
    node.setvPos(corner, float(n), float(n), 2.0f);
    ASSERT_TRUE(loader.solve());
    EXPECT_EQ(node.vPos(corner).z, 2.0f);
    EXPECT_EQ(node.vPos(3).z, 0.0f);
    EXPECT_GT(node.vPos(corner - 1).z, 0.0f) << "a free neighbour follows the handle";
    // A null node must come back as a null interface pointer.
    loader.setMesh(static_cast<editMeshNode*>(nullptr));
    EXPECT_EQ(loader.getMesh(), nullptr);
}
