// The part tool box in a real window: an attachment added on an upper
// incisor of the separated demo case, kept as screenshots under the build
// folder's "screenshots" to be looked at.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"
#include "tests/app/teethPositionWindow.h"

#include "attachments/attachmentModifierInterface.h"
#include "engine_types/gui/sceneView.h"
#include "setup/gwWizardContainerTeethPosition.h"

#include <cmath>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using NUX::MATH::matrix4;
using NUX::MATH::point3;

namespace {

using teethPositionWindow::page;
using teethPositionWindow::ready;
using teethPositionWindow::W;
using teethPositionWindow::buccalPick;

} // namespace

// Steps are chained on the harness as lambdas and played by run() near the end, so the local
// strings they capture by reference must outlive that call. The attachments go on first, then the
// camera moves close to them, then a label is placed on a molar; each stage ends in a screenshot.
TEST(attachmentDisplay, attachmentsOnTheFrontTeethALabelAndThePartToolBox)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gVirtualSetup")); });
    h.waitUntil([&] { return ready(h); }, "the teeth-position window initialised");
    h.then([&] {
        auto* p = page(h);
        for (int position : {6, 7, 8, 9}) {
            // Add is clicked again for every tooth because placing a part ends add mode. Positions
            // 6 to 9 are the four upper incisors.
            EXPECT_TRUE(h.click(W + "_attachmentManager_attachment_gAdd"));
            EXPECT_TRUE(p->onModelClicked(buccalPick(*p, 0, position), 0));
        }
        EXPECT_EQ(p->workingSetups[0].layers.front().attachments.size(), 4u);
        p->getCommand()->setScrollValue(10000.0f);
    });
    h.frames(3).screenshot("attachment_part_toolbox");
    // Close up on the front teeth, seen from the front.
    h.then([&] {
        auto* p = page(h);
        toothPositionData* t = p->toothData(0, 7);
        // A failed ASSERT leaves only this lambda; the steps after it still run.
        ASSERT_NE(t, nullptr);
        const NUX::MESH::meshBox b = t->mesh->computedBoundingBoxVert(true);
        NUX::GUI::sceneView* view = h.window().getSceneView();
        ASSERT_NE(view, nullptr);
        // transformVector turns the tooth's own x axis into the scene as a direction, without the
        // translation that a point would pick up.
        const point3<float> out = t->resetPosition.getCurrentMatrix().transformVector({1, 0, 0});
        view->yaw = std::atan2(out.y, out.x);
        view->pitch = 0.1f;
        view->frame((b.min + b.max) * 0.5f, 14.0f);
    });
    h.frames(3).screenshot("attachment_front_teeth");
    // A label on the upper right first molar, its page shown.
    h.then([&] { EXPECT_TRUE(page(h)->partManager.tab->userSelect(1)); });
    h.frames(1).then([&] {
        const std::string L = W + "_attachmentManager_label_";
        // The prefix is typed before add mode starts, so the label placed by the click below
        // carries it.
        EXPECT_TRUE(h.gui().typeText(L + "gPrefix", "a"));
        EXPECT_TRUE(h.click(L + "gAdd"));
        auto* p = page(h);
        EXPECT_TRUE(p->onModelClicked(buccalPick(*p, 0, 2), 0));
        // Labels are kept on the jaw's setup itself, whereas attachments belong to one of its
        // layers.
        EXPECT_EQ(p->workingSetups[0].labels.size(), 1u);
        toothPositionData* t = p->toothData(0, 2);
        ASSERT_NE(t, nullptr);
        const NUX::MESH::meshBox b = t->mesh->computedBoundingBoxVert(true);
        NUX::GUI::sceneView* view = h.window().getSceneView();
        const point3<float> out = t->resetPosition.getCurrentMatrix().transformVector({1, 0, 0});
        // A quarter turn further than for the incisor: an axis of (1, 0) gives a yaw of about 1.57
        // here, not 0.
        view->yaw = std::atan2(out.y, out.x) + 1.5707963f;
        view->pitch = 0.1f;
        view->frame((b.min + b.max) * 0.5f, 16.0f);
    });
    h.frames(3).screenshot("attachment_label_on_molar");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // Checked after run(), once the screenshot steps have been played. Only the files' existence
    // is tested; the pictures are left to the eye.
    for (const char* name : {"attachment_part_toolbox", "attachment_front_teeth", "attachment_label_on_molar"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
