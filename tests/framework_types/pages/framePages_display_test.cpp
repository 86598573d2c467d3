// The measures page and the 3D comparison page in a real window with the
// demo patient's arches: measures and a section drawn on the arches and
// listed in millimetres; a lower arch with its front teeth moved, coloured
// by its distance to the original with the legend beside it. Both are kept
// as PNGs in the build folder to be looked at.
#include "framework_types/pages/gw3DComparison.h"
#include "framework_types/pages/gwMeasures.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/guiQueue.h"
#include "testing/demoCase.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "tests/framework_types/gui/displayWindowFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;

namespace {

editMeshNode demoArch(const fixtures::archFixture& arch)
{
    editMeshNode node;
    *node.getEditMesh() = algoFixtures::fromFixture(arch.mesh);
    node.computeVertexFaceNormalizedNormals(true);
    return node;
}

} // namespace

TEST(framePagesDisplay, theMeasuresPageOnTheDemoArches)
{
    frameworkGui::displayWindow window;
    ASSERT_TRUE(window.init());
    frameworkGui::application& app = window.app;
    winMainInterface& main = window.main;

    gwWizardContainerMeasures container(&main, nullptr);
    container.setMyState(0, 0, 0, 1721);
    ASSERT_TRUE(main.addChildWindow(&container));
    app.stateManager->changeNowTo(1721);

    const fixtures::archGenerator generator(fixtures::demoParams());
    const fixtures::archFixture lowerArch = generator.arch(fixtures::jaw::lower);
    editMeshNode lower = demoArch(lowerArch);
    container.setModels({&lower});
    // Two measures between crowns of the lower arch, then a section across the molars.
    auto at = [&](int fdi) {
        const auto* t = lowerArch.tooth(fdi);
        return MATH::point3<float>(float(t->centre.x), float(t->centre.y), float(t->centre.z) + float(t->size.z) * 0.5f);
    };
    container.newMeasure();
    container.addPoint(at(36), 0);
    container.addPoint(at(46), 0);
    container.newMeasure();
    container.addPoint(at(33), 0);
    container.addPoint(at(31), 0);
    container.addPoint(at(43), 0);
    const auto box = lower.getEditMesh()->computeBoundingBox();
    container.getPage()->getSectionPosition().minimum = box.min.y - 5.0f;
    container.getPage()->getSectionPosition().setValue(box.min.y + 8.0f, true);
    ASSERT_TRUE(container.addSectionAtPosition());
    ASSERT_EQ(container.getMeasureCount(), 3u);
    ASSERT_TRUE(container.getScene().changeRotationCenter(0, 0, container.getPage()));
    main.getSceneView()->pitch = 1.2f;

    const std::string shot = frameworkGui::screenshotPath("framework_measures.png");
    EXPECT_TRUE(window.shoot(shot, 14));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST(framePagesDisplay, theComparisonPageOnTheDemoArch)
{
    frameworkGui::displayWindow window;
    ASSERT_TRUE(window.init());
    frameworkGui::application& app = window.app;
    winMainInterface& main = window.main;

    COMMON::gwWizardContainer3DComparison container(&main, "cmp", nullptr);
    container.setMyState(1900, gwWizardContainer::noState, 0, 1901);
    ASSERT_TRUE(main.addChildWindow(&container));
    app.stateManager->changeNowTo(1901);

    const fixtures::archGenerator generator(fixtures::demoParams());
    const fixtures::archFixture lowerArch = generator.arch(fixtures::jaw::lower);
    editMeshNode reference = demoArch(lowerArch);
    // The four lower incisors 0.6 mm forward and up: they stand out in colour.
    editMeshNode moved = reference;
    std::vector<std::uint8_t> front(moved.getEditMesh()->vn(), 0);
    for (std::size_t f = 0; f < lowerArch.mesh.faces.size(); ++f) {
        const int label = lowerArch.mesh.labels[f];
        if (label == 31 || label == 32 || label == 41 || label == 42)
            for (int k = 0; k < 3; ++k)
                front[lowerArch.mesh.faces[f][k]] = 1;
    }
    for (ulong32 v = 0; v < moved.getEditMesh()->vn(); ++v)
        if (front[v])
            moved.getEditMesh()->vPos(v) += MATH::point3<float>(0.0f, 0.5f, 0.3f);
    ASSERT_TRUE(container.getPage()->addReferenceTest(&reference, &moved));
    EXPECT_NEAR(container.getPage()->getStatistics().largest, 0.58f, 0.1f);
    ASSERT_TRUE(container.getPage()->scene.changeRotationCenter(0, 0, container.getPage()));
    main.getSceneView()->pitch = 0.9f;

    const std::string shot = frameworkGui::screenshotPath("framework_comparison.png");
    EXPECT_TRUE(window.shoot(shot, 14));
    EXPECT_TRUE(std::filesystem::exists(shot));
}
