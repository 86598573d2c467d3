// The mesh editing pages, headless: each finds its widgets; the rectangle
// selection and deletion, the hole filling of an arch with holes and the
// decimation change the model and are undone and redone; Next hands the
// model to the program's container.
#include "framework_types/pages/gwEdit.h"

#include "engine_types/gui/widgetKinds.h"
#include "tests/framework_types/pages/pagesFixture.h"

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;

namespace {
class editPages : public framePages::fixture {};

// The program's part of a container: it counts the models handed over.
template <typename Base>
class programContainer : public Base {
public:
    using Base::Base;
    // Stores the live face count at the moment of the call, not the model's address, so the test
    // can compare what was handed over even if the mesh changes afterwards.
    void commitModel(editMeshNode& model) override { committed.push_back(model.getEditMesh()->liveFn()); }
    std::vector<ulong32> committed;
};
} // namespace

TEST_F(editPages, selectionIsDeletedUndoneAndRedone)
{
    auto container = makeContainer<programContainer<gwWizardContainerEdit>>(1751, "edit", nullptr);
    gwEdit& page = *container->getPage();
    EXPECT_TRUE(page.getMissingWidgets().empty());
    EXPECT_EQ(gui().getLabel("editPage_gInfo")->getCaption(), u"No model to edit.");
    editMeshNode arch = framePages::archNode(fixtures::jaw::lower, 3000);
    page.setModel(&arch);
    const ulong32 faces = arch.getEditMesh()->liveFn();
    // The left half of the arch, seen from above (identity projection: x, y).
    page.tool.start = {-1000.0f, -1000.0f};
    page.tool.end = {0.0f, 1000.0f};
    const ulong32 selected = page.tool.select(arch, MATH::matrix4<float>(true), false);
    // Loose bounds, since the split at x = 0 depends on the mesh: more than a quarter of the
    // faces, but not all of them.
    EXPECT_GT(selected, faces / 4);
    EXPECT_LT(selected, faces);
    ASSERT_TRUE(gui().click("editPage_gAction"));
    // Exactly the selected faces go. The same difference is expected again after undo and redo, so
    // a redo has to repeat the deletion and not select anew.
    EXPECT_EQ(arch.getEditMesh()->liveFn(), faces - selected);
    ASSERT_TRUE(gui().click("editPage_gUndo"));
    EXPECT_EQ(arch.getEditMesh()->liveFn(), faces);
    ASSERT_TRUE(gui().click("editPage_gRedo"));
    EXPECT_EQ(arch.getEditMesh()->liveFn(), faces - selected);
    // Next hands the model over once, in its edited state, and empties the history: the deletion
    // can no longer be undone from this page.
    container->onNext(nullptr);
    ASSERT_EQ(container->committed.size(), 1u);
    EXPECT_EQ(container->committed[0], faces - selected);
    EXPECT_EQ(page.getHistory().undoCount(), 0u);
}

TEST_F(editPages, holesAreFilledAndTheFillingUndone)
{
    auto container = makeContainer<programContainer<gwWizardContainerHoleFilling>>(1752, "holes", nullptr);
    gwHoleFilling& page = *container->getPage();
    EXPECT_TRUE(page.getMissingWidgets().empty());
    editMeshNode arch;
    *arch.getEditMesh() = algoFixtures::archWithHoles(3, 4000);
    arch.computeVertexFaceNormalizedNormals(true);
    // Without an open border the filling would have nothing to do, and the closed check below
    // would pass on its own.
    ASSERT_GE(algoFixtures::audit(*arch.getEditMesh()).borderLoops, 1u);
    page.setModel(&arch);
    const ulong32 faces = arch.getEditMesh()->liveFn();
    ASSERT_TRUE(gui().click("holesPage_gAction"));
    EXPECT_TRUE(algoFixtures::audit(*arch.getEditMesh()).isClosed());
    // The page counts the holes found and the holes filled separately; equal counts mean none was
    // left open.
    EXPECT_EQ(page.filled, page.holes);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the numbers after it free.
    EXPECT_EQ(gui().getLabel("holesPage_gInfo")->getCaption().rfind(u"Holes filled: ", 0), 0u);
    page.onUndo(nullptr);
    // Undo must bring back the holes as well as the face count, hence the second check that the
    // mesh is open again.
    EXPECT_EQ(arch.getEditMesh()->liveFn(), faces);
    EXPECT_FALSE(algoFixtures::audit(*arch.getEditMesh()).isClosed());
}

TEST_F(editPages, decimationKeepsThePercentage)
{
    auto container = makeContainer<programContainer<gwWizardContainerDeci>>(1753, "deci", nullptr);
    gwDeci& page = *container->getPage();
    EXPECT_TRUE(page.getMissingWidgets().empty());
    editMeshNode arch = framePages::archNode(fixtures::jaw::lower, 4000);
    page.setModel(&arch);
    const ulong32 faces = arch.getEditMesh()->liveFn();
    page.getPercentage().setValue(50.0f, true);
    ASSERT_TRUE(gui().click("deciPage_gAction"));
    // The result may miss the half by five percent of the original count: from 4000 faces,
    // anything between 1800 and 2200 passes.
    EXPECT_NEAR(double(arch.getEditMesh()->liveFn()), faces * 0.5, faces * 0.05);
    EXPECT_TRUE(algoFixtures::audit(*arch.getEditMesh()).isClosed());
    page.onUndo(nullptr);
    EXPECT_EQ(arch.getEditMesh()->liveFn(), faces);
}
