// The polyline editing page in a real window over the demo patient's lower
// arch: a line of points drawn across the crowns, with the page's commands
// in the pages column, kept as a PNG in the build folder to be looked at.
#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gwEditWithPolyline.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/system/guiQueue.h"
#include "testing/demoCase.h"
#include "tests/framework_types/gui/displayWindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace NUX;
using NUX::COMMON::displaySG;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// This page's view: the display scene of the arch beside the line.
class scenePage : public gwEditWithPolyline {
public:
    using gwEditWithPolyline::gwEditWithPolyline;
    displaySG scene;
};

} // namespace

TEST(polylineEditorDisplay, drawsALineAcrossTheDemoCrowns)
{
    frameworkGui::displayWindow window;
    ASSERT_TRUE(window.init());
    winMainInterface& main = window.main;

    gwWizardContainerEditWithPolyline container(&main, "polyDemo", nullptr);
    scenePage page(&container, "polyDemoLine");
    container.addChild(&page);
    container.setMyState(gwWizardContainer::noState, 1, 0, 0);
    ASSERT_TRUE(main.addChildWindow(&container));
    page.setSceneView(main.getSceneView());
    ASSERT_TRUE(page.init());
    EXPECT_TRUE(page.getMissingWidgets().empty());

    const fixtures::archGenerator generator(fixtures::demoParams());
    editMeshNode teeth, gum;
    frameworkGui::splitArch(generator.arch(fixtures::jaw::lower), teeth, gum);
    ASSERT_TRUE(page.scene.init(&page, 0));
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_CROWN, workSheet::LOWER_CROWN, 0, &teeth, 0, 0));
    ASSERT_TRUE(page.scene.addModelFromMesh(displaySG::MESH_GINGIVA, workSheet::LOWER_CROWN, 0, &gum, 0, 0));
    page.setMeshes({&teeth, &gum});
    page.getModifier().handleSize = 1.2f;

    // Seven points across the crowns, each where a ray from above meets the
    // highest crown vertex near its x.
    float lo = 1e9f, hi = -1e9f, top = -1e9f;
    for (ulong32 v = 0; v < teeth.vn(); ++v) {
        lo = std::min(lo, teeth.vPos(v).x);
        hi = std::max(hi, teeth.vPos(v).x);
        top = std::max(top, teeth.vPos(v).z);
    }
    for (int i = 0; i < 7; ++i) {
        const float x = lo + (hi - lo) * (0.08f + 0.84f * float(i) / 6.0f);
        point3<float> best(x, 0.0f, -1e9f);
        for (ulong32 v = 0; v < teeth.vn(); ++v) {
            const point3<float>& p = teeth.vPos(v);
            if (std::abs(p.x - x) < 0.6f && p.z > best.z)
                best = p;
        }
        MESH::EDITING::ray3f r;
        r.origin[0] = best.x + 0.07f, r.origin[1] = best.y - 0.09f, r.origin[2] = top + 30.0f;
        r.direction[0] = 0.0f, r.direction[1] = 0.0f, r.direction[2] = -1.0f;
        page.addPointAt(r);
    }
    EXPECT_GE(page.getPointCount(), 6u);
    ASSERT_TRUE(page.scene.changeRotationCenter(0, 0, &page));
    main.getSceneView()->pitch = 0.9f;

    const std::string shot = frameworkGui::screenshotPath("polyline_editor.png");
    bool shown = false;
    EXPECT_TRUE(window.shoot(shot, 12, [&] { shown = container.NUX::GUI::widget::isVisible(); }));
    EXPECT_TRUE(shown);
}
