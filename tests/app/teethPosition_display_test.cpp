// The teeth-position window in a real window: the separated demo case with a
// tooth moved and the IPR tool's pair loaded, kept as screenshots under the
// build folder's "screenshots" to be looked at.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"
#include "tests/app/teethPositionWindow.h"

#include "app/gSetup.h"
#include "app/win1.h"
#include "engine_types/gui/listWidgets.h"
#include "setup/gwWizardContainerTeethPosition.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using teethPositionWindow::page;
using teethPositionWindow::W;

} // namespace

// Lines up steps that h.run() plays at the end. Most of the result is the four pictures; the
// checks make sure that each one was taken in the state it is meant to show.
TEST(teethPositionDisplay, aMovedToothInTheWorkspace)
{
    mainWindowHarness::options desktop;
    desktop.desktop = true;
    mainWindowHarness h(desktop);
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gVirtualSetup")); });
    // The null check must come before isWorkerRunning. Clicking earlier would reach a page whose
    // worker is still preparing the teeth.
    h.waitUntil(
        [&] {
            auto* p = page(h);
            return h.state() == 110 && p != nullptr && !p->isWorkerRunning() && !h.app().stateManager->busy.cV();
        },
        "the teeth-position window initialised");
    h.then([&] {
        NUX::GUI::combobox* c = h.gui().getCombobox(W + "_gwToothToolbox_gTeethCombobox");
        ASSERT_NE(c, nullptr);
        // The entry is found by its crown number, because the index in the list is not the tooth's
        // position: crown 11 is position 7 in toothData.
        for (int i = 0; i < c->getItemCount(); ++i) {
            if (c->getWidgetCaption(i) == u"11") {
                EXPECT_TRUE(h.gui().selectItem(W + "_gwToothToolbox_gTeethCombobox", i));
            }
        }
    });
    h.frames(1).then([&] {
        // At 0.1 mm a click, 15 clicks move the tooth 1.5 mm, enough to be seen in the picture.
        for (int i = 0; i < 15; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_3__gPlus"));
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_2__gPlus"));
    });
    h.frames(3).screenshot("teeth_position_moved");
    // 11 pushed into 21: both crowns drawn red where they meet, the
    // toolbox naming the penetration.
    h.then([&] {
        auto* p = page(h);
        toothPositionData* t11 = p->toothData(0, 7);
        toothPositionData* t21 = p->toothData(0, 8);
        ASSERT_NE(t11, nullptr);
        ASSERT_NE(t21, nullptr);
        // The bounding box is in the mesh's own coordinates, so its middle is taken through the
        // tooth's current transform before two teeth are compared.
        const auto centre = [](const toothPositionData& t) {
            const NUX::MESH::meshBox b = t.mesh->computedBoundingBoxVert(true);
            return t.transform.cV().transformPoint((b.min + b.max) * 0.5f);
        };
        // Normalizing first makes the push 0.8 long however far apart the two centres are.
        t11->position.transform(
            NUX::MATH::matrix4<float>::translation((centre(*t21) - centre(*t11)).normalized() * 0.8f));
        // The pose is set directly here, so the drawn transform has to be copied from it, and the
        // manipulator brought up to date, before the move is finished and recorded.
        t11->transform = t11->position.getCurrentMatrix();
        p->manipulator.updateManipulatorMatrixFromObj();
        p->finishMovement();
        p->recordMove();
    });
    h.frames(3).then([&] {
        float d = 0;
        std::uint32_t otherJaw = 0;
        int other = 0;
        // Only the returned contact is checked; the other three arguments receive the details.
        EXPECT_TRUE(page(h)->toothIntersection(0, 7, d, otherJaw, other));
    });
    h.screenshot("teeth_position_contacts");
    // The IPR tool on 22 and 23: the strip drawn between them.
    h.then([&] {
        NUX::GUI::combobox* c = h.gui().getCombobox(W + "_gwToothToolbox_gTeethCombobox");
        for (int i = 0; c != nullptr && i < c->getItemCount(); ++i)
            if (c->getWidgetCaption(i) == u"22") {
                EXPECT_TRUE(h.gui().selectItem(W + "_gwToothToolbox_gTeethCombobox", i));
            }
        // Tab 1 holds the IPR tool, tab 0 the tooth toolbox.
        EXPECT_TRUE(page(h)->setupManager.tabWidget->userSelect(1));
    });
    h.frames(1).then([&] { EXPECT_TRUE(h.click(W + "_gwIprToolbox_gPairNext")); });
    // Shows that the strip was drawn in at least one frame before the picture is taken.
    h.frames(3).then([&] { EXPECT_GT(page(h)->setupManager.iprTool.stripFrames, 0u); });
    h.screenshot("teeth_position_ipr_tab");
    // The tooth toolbox further down the side panel.
    h.then([&] {
        EXPECT_TRUE(page(h)->setupManager.tabWidget->userSelect(0));
        page(h)->getCommand()->setScrollValue(10000.0f);
    });
    h.frames(2).screenshot("teeth_position_toolbox");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // The files exist only after run has played the steps. These names must match the screenshot
    // calls above.
    for (const char* name :
         {"teeth_position_moved", "teeth_position_contacts", "teeth_position_ipr_tab", "teeth_position_toolbox"})
        EXPECT_TRUE(fs::exists(mainWindowHarness::screenshotFolder() / (std::string(name) + ".png"))) << name;
}
