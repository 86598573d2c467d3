// The virtual setup as a user works it, headless on the program as kestrel
// builds it: open a separated case, the setup tab's virtual-setup item, the
// teeth-position window with every tooth drawn, a tooth chosen and moved by
// the toolbox (the gum follows), an IPR with its neighbour, the project saved
// and opened again with positions and IPR kept, Next into the case, Exit.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"
#include "tests/app/teethPositionWindow.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "engine_types/gui/listWidgets.h"
#include "setup/gwWizardContainerTeethPosition.h"

#include <gtest/gtest.h>

#include <fstream>

using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDOK;
using NUX::GUI::MB::IDYES;
using NUX::MATH::matrix4;
using NUX::MATH::point3;

namespace {

using teethPositionWindow::page;
using teethPositionWindow::ready;
using teethPositionWindow::W;

// The combobox entry of a crown number.
int entryOf(mainWindowHarness& h, const std::u16string& crown)
{
    NUX::GUI::combobox* c = h.gui().getCombobox(W + "_gwToothToolbox_gTeethCombobox");
    for (int i = 0; c != nullptr && i < c->getItemCount(); ++i)
        if (c->getWidgetCaption(i) == crown)
            return i;
    return -1;
}

float largestGumShift(const NUX::MESH::EDITING::editMeshNode& before, const NUX::MESH::EDITING::editMeshNode& after)
{
    float largest = 0.0f;
    const auto* a = before.getEditMesh();
    const auto* b = after.getEditMesh();
    for (NUX::ulong32 v = 0; v < a->vn() && v < b->vn(); ++v)
        largest = std::max(largest, (a->vPos(v) - b->vPos(v)).length());
    return largest;
}

} // namespace

TEST(teethPositionRoad, setupMovedReducedSavedReopenedAndCommitted)
{
    mainWindowHarness h;
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    const std::string project = h.file("setup.vsProj");

    NUX::MESH::EDITING::editMeshNode gumBefore;
    matrix4<float> movedPose(true);
    std::size_t iprCount = 0;

    h.openCase(archive).then([&] {
        ASSERT_EQ(h.state(), 0u);
        EXPECT_TRUE(h.enabled("gSetup_gVirtualSetup"));
        EXPECT_TRUE(h.click("gSetup_gVirtualSetup"));
    });
    h.waitUntil([&] { return ready(h); }, "the teeth-position window initialised").then([&] {
        auto* p = page(h);
        ASSERT_NE(p, nullptr);
        // Every separated tooth and both gums are drawn.
        EXPECT_GE(h.drawnMeshes().size(), 28u + 2u);
        // Each jaw: the initial position and one layer, the layer shown.
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
            ASSERT_NE(p->positionTree.getRoot(jaw), nullptr);
            EXPECT_EQ(p->positionTree.getRoot(jaw)->getItemCount(), 2);
            EXPECT_EQ(p->positionTree.selectedPosition[jaw].cV(), 1u);
            EXPECT_EQ(p->workingSetups[jaw].layers.size(), 1u);
        }
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gUndo"));
        // Tooth 11 (upper position 7).
        const int entry = entryOf(h, u"11");
        ASSERT_GT(entry, 0);
        EXPECT_TRUE(h.gui().selectItem(W + "_gwToothToolbox_gTeethCombobox", entry));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_TRUE(h.enabled(W + "_gwToothToolbox_gToothReset"));
        EXPECT_TRUE(h.enabled(W + "_gwToothToolbox_gToothExtract"));
        gumBefore = p->jawModifiers[0]->deformedNode;
        // Three steps of 0.1 mm along the tooth's buccal axis.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_3__gPlus"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        const vsLayerDescriptor& layer = p->workingSetups[0].layers.front();
        movedPose = layer.toothStates[7].getCurrentMatrix();
        // The crown centre moved 0.3 mm along its frame's x axis (the sign
        // rule turns the typed value round on every tooth for this field).
        setupDescriptor* setup = p->setups(0);
        const auto& c = setup->segmentation.rotationCenters[7].RotationCenter;
        const auto& f = setup->segmentation.localOrigo[7];
        const point3<float> axis(f(0, 0), f(0, 1), f(0, 2));
        const point3<float> moved = movedPose.transformPoint(c) - c;
        EXPECT_NEAR(moved.length(), 0.3f, 1e-4f);
        EXPECT_NEAR(moved.x * axis.x + moved.y * axis.y + moved.z * axis.z, -0.3f, 1e-4f);
        // The gum followed the tooth.
        EXPECT_GT(largestGumShift(gumBefore, p->jawModifiers[0]->deformedNode), 0.05f);
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gUndo"));
        // An IPR with the neighbour (21): the tooth moved, so the tool asks.
        h.user().answer(IDOK);
        ASSERT_NE(p->setupManager.tabWidget, nullptr);
        EXPECT_TRUE(p->setupManager.tabWidget->userSelect(1));
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click(W + "_gwIprToolbox_gPairNext"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_TRUE(p->setupManager.iprTool.isActive());
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gUndo"));
        // The pair was cut where the layer before had it; Yes puts the
        // moved teeth back afterwards.
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(W + "_gwIprToolbox_gDoIpr"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_FALSE(p->setupManager.iprTool.isActive());
        const vsLayerDescriptor& layer = p->workingSetups[0].layers.front();
        iprCount = layer.ipr.list.size();
        ASSERT_EQ(iprCount, 1u);
        EXPECT_EQ(layer.ipr.list[0].Who, 2);
        EXPECT_EQ(layer.toothStates[7].getCurrentMatrix(), movedPose);
        EXPECT_TRUE(p->setupManager.tabWidget->userSelect(0));
    });
    h.frames(1).then([&] {
        h.user().chooseFile(project);
        EXPECT_TRUE(h.click(W + "_gSetupMain_gSave"));
    });
    h.frames(1).then([&] {
        EXPECT_NE(h.lastMessage().find("saved"), std::string::npos) << h.lastMessage();
        EXPECT_TRUE(std::ifstream(project).good());
        // Open again: the question, then the file.
        h.user().answer(IDYES);
        h.user().chooseFile(project);
        EXPECT_TRUE(h.click(W + "_gSetupMain_gOpen"));
    });
    h.waitUntil([&] { return ready(h); }, "the project opened").then([&] {
        auto* p = page(h);
        const vsLayerDescriptor& layer = p->workingSetups[0].layers.front();
        EXPECT_EQ(layer.toothStates[7].getCurrentMatrix(), movedPose);
        EXPECT_EQ(layer.ipr.list.size(), iprCount);
        // Next takes the setup into the case.
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 0u);
        auto* set = dynamic_cast<orthoModelSet*>(h.app().getOrthoWorkSheet()->getOriginalModelSet());
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->setups[0].virtualSetup.layers.size(), 1u);
        EXPECT_EQ(set->setups[0].virtualSetup.layers.front().toothStates[7].getCurrentMatrix(), movedPose);
        EXPECT_TRUE(set->setups[0].virtualSetup.everyLayerMoves());
    });
    // Staging takes the committed setup: the build-stages command opens the
    // time-line page on it.
    h.then([&] {
        EXPECT_TRUE(h.enabled("gSetup_gBuildModels"));
        EXPECT_TRUE(h.click("gSetup_gBuildModels"));
    });
    h.waitUntil([&] { return h.state() == 112u && h.idle(); }, "the time-line page on the committed setup");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
