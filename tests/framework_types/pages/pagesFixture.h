// Shared set-up of the framework page tests: the headless main window, a
// container of each kind made current, and the synthetic arches as meshes.
#pragma once

#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include "engine_types/mesh/editMeshNode.h"

#include <memory>
#include <string>

namespace framePages {

inline NUX::MESH::EDITING::editMeshNode archNode(NUX::fixtures::jaw which, int triangles = 8000, std::uint64_t seed = 11)
{
    NUX::fixtures::archParams p;
    p.seed = seed;
    p.kind = NUX::fixtures::archKind::model;
    p.targetTriangles = triangles;
    const NUX::fixtures::archGenerator generator(p);
    NUX::MESH::EDITING::editMeshNode node;
    *node.getEditMesh() = algoFixtures::fromFixture(generator.arch(which).mesh);
    node.computeVertexFaceNormalizedNormals(true);
    return node;
}

class fixture : public frameworkGui::fixture {
protected:
    // A container constructed with the main window as parent, registered,
    // and its state made current.
    template <typename C, typename... A>
    std::unique_ptr<C> makeContainer(NUX::ulong32 state, A&&... args)
    {
        auto c = std::make_unique<C>(&main, std::forward<A>(args)...);
        c->setMyState(0, 0, 0, state);
        EXPECT_TRUE(main.addChildWindow(c.get()));
        app.stateManager->changeNowTo(state);
        return c;
    }
};

} // namespace framePages
