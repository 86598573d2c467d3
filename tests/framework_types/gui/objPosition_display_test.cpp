// The object-position container in a real window over the demo patient's
// lower arch: the crowns connected to the manipulator and moved up, the
// gingiva left in place, kept as a PNG in the build folder to be looked at.
#include "framework_types/gui/gwObjPosition.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/guiQueue.h"
#include "testing/demoCase.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX;
using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;

namespace {

void splitArch(const fixtures::archFixture& arch, editMeshNode& teeth, editMeshNode& gum)
{
    for (auto* node : {&teeth, &gum}) {
        node->clear();
        for (const auto& v : arch.mesh.vertices)
            node->addVertex(float(v.x), float(v.y), float(v.z));
    }
    for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f) {
        const auto& face = arch.mesh.faces[f];
        const bool tooth = f < arch.mesh.labels.size() && arch.mesh.labels[f] != 0;
        (tooth ? teeth : gum).addTriFace(face[0], face[1], face[2]);
    }
    teeth.computeVertexFaceNormalizedNormals(true);
    gum.computeVertexFaceNormalizedNormals(true);
}

} // namespace

TEST(objPositionDisplay, movesTheDemoCrownsWithTheManipulator)
{
    GUI::dialogService::install(nullptr);
    frameworkGui::application app;
    ASSERT_TRUE(app.loaded);
    auto backend = GUI::createDesktopBackend();
    GUI::guiBackend* desktop = backend.get();
    ASSERT_NE(desktop, nullptr);
    winMainInterface main(&app, true, true, u"Kestrel");
    main.setSize(1280, 800);
    ASSERT_TRUE(main.init());

    gwWizardContainerObjPosition container(0, "objDemo", &main, nullptr);
    container.setMyState(gwWizardContainer::noState, 1, 0, 0);
    container.getPage()->setSceneView(main.getSceneView());
    ASSERT_TRUE(main.addChildWindow(&container));
    ASSERT_TRUE(container.getMissingWidgets().empty());

    const fixtures::archGenerator generator(fixtures::demoParams());
    editMeshNode teeth, gum;
    splitArch(generator.arch(fixtures::jaw::lower), teeth, gum);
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

    const std::string shot = (std::filesystem::current_path() / "object_position.png").string();
    std::filesystem::remove(shot);
    bool saved = false;
    desktop->setFrameLimit(200);
    desktop->setFrameCallback([&](std::uint64_t frame) {
        if (frame == 12)
            saved = desktop->saveScreenshot(shot);
        if (frame == 14)
            app.quit();
    });
    app.setBackend(std::move(backend));
    ASSERT_EQ(app.mainLoop(), 0);
    SYSTEM::guiQueue::resetGuiThread();
    ASSERT_TRUE(saved);
}
