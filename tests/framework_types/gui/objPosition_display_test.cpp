// The object-position container in a real window over the demo patient's
// lower arch: the crowns connected to the manipulator and moved up, the
// gingiva left in place, kept as a PNG in the build folder to be looked at.
#include "framework_types/gui/gwObjPosition.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/guiQueue.h"
#include "testing/demoCase.h"
#include "tests/framework_types/gui/displayWindowFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX;
using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;

namespace {

} // namespace

TEST(objPositionDisplay, movesTheDemoCrownsWithTheManipulator)
{
    frameworkGui::displayWindow window;
    ASSERT_TRUE(window.init());
    winMainInterface& main = window.main;

    gwWizardContainerObjPosition container(0, "objDemo", &main, nullptr);
    container.setMyState(gwWizardContainer::noState, 1, 0, 0);
    container.getPage()->setSceneView(main.getSceneView());
    ASSERT_TRUE(main.addChildWindow(&container));
    ASSERT_TRUE(container.getMissingWidgets().empty());

    const fixtures::archGenerator generator(fixtures::demoParams());
    editMeshNode teeth, gum;
    frameworkGui::splitArch(generator.arch(fixtures::jaw::lower), teeth, gum);
    objManipulatorPositionData* crowns = container.addModel(&teeth, displaySG::MESH_CROWN, workSheet::LOWER_CROWN, 0);
    ASSERT_NE(crowns, nullptr);
    ASSERT_NE(container.addModel(&gum, displaySG::MESH_GINGIVA, workSheet::LOWER_CROWN, 0), nullptr);
    container.manipulator.size = 12.0f;
    container.connectToManipulator(true, crowns);
    container.manipulator.translateManip({0.0f, 0.0f, 4.0f});
    container.manipulator.changeCallback->invoke();
    container.manipulator.endCallback->invoke();
    ASSERT_TRUE(container.scene.changeRotationCenter(0, 0, container.getPage()));
    main.getSceneView()->pitch = 0.35f;

    EXPECT_TRUE(window.shoot(frameworkGui::screenshotPath("object_position.png")));
}
