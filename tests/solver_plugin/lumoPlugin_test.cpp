/*
 * Tests the solver as a host program meets it, created by the function that lumo64.dll exports and
 * used through lumoInterface alone. The other tests pin down what the base classes do when nothing
 * is overridden, and that positions pass unchanged through meshInterfaceDLL.
 */
#include "solver_plugin/lumoInterface.h"
#include "tests/engine_types/mesh/bareAccessor.h"
#include "platform/os/osModule.h"
#include "tests/solver_plugin/testMesh.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace NUX::THIRD_PARTY::LUMO;
using NUX::ulong32;

TEST(lumoPlugin, exportHandsOutIndependentObjects)
{
    // Declared before the objects so that it is destroyed after them, also when an ASSERT leaves
    // the test early: their code lives in the library.
    NUX::OS::module library;
    ASSERT_TRUE(library.load("lumo64.dll")) << library.error();
    auto create = library.function<createClassInstanceFunction>(createClassInstanceName);
    ASSERT_NE(create, nullptr) << library.error();

    std::unique_ptr<lumoInterface> first(create());
    std::unique_ptr<lumoInterface> second(create());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());

    NUX::TESTING::vectorMesh a = NUX::TESTING::makeGrid(8, 1.0f);
    NUX::TESTING::vectorMesh b = NUX::TESTING::makeGrid(5, 1.0f);
    first->init();
    second->init();
    first->setMesh(&a);
    second->setMesh(&b);
    // In the 8 x 8 grid the handle 63 is the last vertex and the anchors 0 to 7 are the first row.
    ASSERT_TRUE(first->precompute({63}, {0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(second->precompute({24}, {0, 1, 2, 3, 4}));
    first.reset();

    b.positions[24][2] = 2.0f;
    ASSERT_TRUE(second->solve(0));
    EXPECT_EQ(b.positions[24][2], 2.0f);
    // Vertex 18 = 3 * 5 + 3 is free and one diagonal step from the handle, so it is pulled up,
    // while vertex 2 is an anchor.
    EXPECT_GT(b.positions[18][2], 0.0f);
    EXPECT_EQ(b.positions[2][2], 0.0f);
    second.reset(); // before the library goes
}

TEST(lumoPlugin, baseInterfaceDefaultsDoNothing)
{
    lumoInterface plain;
    NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeGrid(3, 1.0f);
    const auto before = mesh.positions;
    plain.init();
    plain.setMesh(&mesh);
    EXPECT_FALSE(plain.precompute({0}, {1}));
    EXPECT_FALSE(plain.solve(0));
    EXPECT_EQ(mesh.positions, before);
}

using meshFixtures::bareAccessor;


TEST(meshInterfaceDLL, defaultsOfTheAccessor)
{
    const bareAccessor mesh;
    const NUX::MESH::meshInterfaceDLL& view = mesh;
    EXPECT_EQ(view.vENum(0), 0u);
    // A missing vertex index is all ones, since 0 would be a real vertex; the counts default to 0.
    EXPECT_EQ(view.eV(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(view.eF(0, 0), 0u);
    EXPECT_EQ(view.eFNum(0), 0u);
    EXPECT_EQ(view.f2vNum(0), 0u);
    EXPECT_FALSE(view.hasVertFlags());
    EXPECT_FALSE(view.hasEdgeFlags());
    float x = 1.0f;
    float y = 2.0f;
    float z = 3.0f;
    view.getvPos(0, x, y, z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(z, 3.0f);
}

TEST(meshInterfaceDLL, positionsRoundTripThroughTheAccessor)
{
    NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeGrid(3, 1.0f);
    NUX::MESH::meshInterfaceDLL* view = &mesh;
    view->setvPos(4, 1.25f, -3.5e-7f, 1e6f);
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    view->getvPos(4, x, y, z);
    EXPECT_EQ(x, 1.25f);
    EXPECT_EQ(y, -3.5e-7f);
    EXPECT_EQ(z, 1e6f);
}

} // namespace
