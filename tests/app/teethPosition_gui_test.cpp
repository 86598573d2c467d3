// The teeth-position window's rules, headless on the program as kestrel
// builds it with a separated case open: the widgets its init looks up, the
// undo rule and the history a position change starts again, extraction over
// layers, the STL export of a moved tooth, a refused save naming the still
// position, the sliders on their own model kinds, New answered No and Yes,
// and an IPR pair of teeth that did not move.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"
#include "tests/app/teethPositionWindow.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "engine_types/gui/listWidgets.h"
#include "setup/gwWizardContainerTeethPosition.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/renderingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;
using NUX::MATH::matrix4;
using NUX::MATH::point3;

namespace {

using teethPositionWindow::page;
using teethPositionWindow::ready;
using teethPositionWindow::W;

// Opens the separated case and the teeth-position window from the setup tab.
void enterSetup(mainWindowHarness& h)
{
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    h.openCase(archive).then([&h] { EXPECT_TRUE(h.click("gSetup_gVirtualSetup")); });
    h.waitUntil([&h] { return ready(h); }, "the teeth-position window initialised");
}

// Chooses a crown number in the tooth toolbox.
void choose(mainWindowHarness& h, const std::u16string& crown)
{
    NUX::GUI::combobox* c = h.gui().getCombobox(W + "_gwToothToolbox_gTeethCombobox");
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < c->getItemCount(); ++i)
        if (c->getWidgetCaption(i) == crown) {
            EXPECT_TRUE(h.gui().selectItem(W + "_gwToothToolbox_gTeethCombobox", i));
            return;
        }
    ADD_FAILURE() << "no tooth " << NUX::OS::toUtf8(crown);
}

// A user's click on position `index` of a jaw's tree.
bool selectPosition(mainWindowHarness& h, std::uint32_t jaw, int index)
{
    auto* p = page(h);
    NUX::GUI::item* root = p->positionTree.getRoot(jaw);
    NUX::GUI::item* row = root != nullptr ? root->getChildItemAtIndex(index) : nullptr;
    return row != nullptr && p->positionTree.getTree(jaw)->userSelect(row, false);
}

// Upper jaw with positions 0 (initial) to `count - 1`.
void upperPositions(mainWindowHarness& h, std::uint64_t count)
{
    auto* p = page(h);
    while (p->jawModifiers[0]->getPositionCount() < count)
        p->jawModifiers[0]->addLayer(u"Position " + NUX::OS::fromUtf8(std::to_string(p->jawModifiers[0]->getPositionCount())));
    p->positionTree.setPositions(p->jawModifiers[0].get(), p->jawModifiers[1].get());
}

} // namespace

TEST(teethPosition, initFindsItsWidgetsAndUndoFollowsThePositionAndTheIprTool)
{
    mainWindowHarness h;
    enterSetup(h);
    matrix4<float> beforeMove(true);
    h.then([&] {
        for (const char* id :
             {"_gwToothToolbox_gToothToolbox", "_gwToothToolbox_gTeethCombobox", "_gwToothToolbox_gToothReset",
              "_gwToothToolbox_gToothExtract", "_gSetupMain_gShowHideManip", "_gSetupMain_gNew", "_gSetupMain_gOpen",
              "_gSetupMain_gSave", "_gSetupMain_gSliderTeethBefore", "_gwToothToolbox_gToothMovement_5__gEdit",
              "_gVsPositionTree_gTree0", "_gSetupManager_gTab"})
            EXPECT_NE(h.gui().getWidget(W + id), nullptr) << id;
        EXPECT_NE(h.gui().getWidget(W + "_gwIprToolbox_gDoIpr"), nullptr);
        // A fresh position: one history entry, undo off.
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gUndo"));
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gRedo"));
        choose(h, u"13");
    });
    h.frames(1).then([&] {
        // A turn typed step by step reads back as typed.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_2__gPlus"));
    });
    h.frames(1).then([&] {
        EXPECT_NEAR(page(h)->toothToolbox.moveFields[2].getValue(), 4.0f, 1e-3f);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_2__gMinus"));
    });
    h.frames(1).then([&] {
        EXPECT_NEAR(page(h)->toothToolbox.moveFields[2].getValue(), 0.0f, 1e-3f);
        beforeMove = page(h)->workingSetups[0].layers.front().toothStates[5].getCurrentMatrix();
        EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_4__gPlus"));
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gUndo"));
        EXPECT_TRUE(h.click(W + "_ObjPosition_gUndo"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        // Undone exactly, and redo offered.
        EXPECT_EQ(p->workingSetups[0].layers.front().toothStates[5].getCurrentMatrix(), beforeMove);
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gRedo"));
        EXPECT_TRUE(h.click(W + "_ObjPosition_gRedo"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_NE(p->workingSetups[0].layers.front().toothStates[5].getCurrentMatrix(), beforeMove);
        // The initial position of both jaws: never edited, undo off.
        EXPECT_TRUE(selectPosition(h, 0, 0));
        EXPECT_TRUE(selectPosition(h, 1, 0));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_EQ(p->history.undoSize.cV(), 1u);
        // The segmented teeth are drawn there.
        EXPECT_GE(h.drawnMeshes().size(), 30u);
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gUndo"));
        EXPECT_FALSE(h.enabled(W + "_gwToothToolbox_gToothReset"));
        // Back in the layer the history starts again: undo off until a move.
        EXPECT_TRUE(selectPosition(h, 0, 1));
    });
    h.frames(1).then([&] {
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gUndo"));
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gRedo"));
        choose(h, u"13");
    });
    h.frames(1).then([&] { EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_4__gPlus")); });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gUndo"));
        // The IPR tool on: undo off. Teeth 22 and 23 did not move: no question.
        choose(h, u"22");
        EXPECT_TRUE(p->setupManager.tabWidget->userSelect(1));
    });
    h.frames(1).then([&] { EXPECT_TRUE(h.click(W + "_gwIprToolbox_gPairNext")); });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_TRUE(p->setupManager.iprTool.isActive());
        EXPECT_FALSE(p->setupManager.iprTool.pendingRestore);
        EXPECT_FALSE(h.enabled(W + "_ObjPosition_gUndo"));
        // The strip of the build's folder is drawn with the scene, between the two teeth.
        auto& tool = p->setupManager.iprTool;
        ASSERT_TRUE(tool.strip);
        EXPECT_GT(tool.strip->mainMesh.fn(), 0u);
        NUX::RENDERING::recordingRenderer r;
        NUX::RENDERING::renderingContext context(&r);
        const std::uint64_t frames = tool.stripFrames;
        p->scene.root().render(&context);
        EXPECT_EQ(tool.stripFrames, frames + 1);
        const point3<float> at = tool.record.Transform.getTranslation();
        const auto centre = [&](int position) {
            const toothPositionData* t = p->toothData(0, position);
            const NUX::MESH::meshBox b = t->mesh->computedBoundingBoxVert(true);
            return t->transform.cV().transformPoint((b.min + b.max) * 0.5f);
        };
        EXPECT_LT((at - (centre(9) + centre(10)) * 0.5f).length(), 4.0f);
        // Only 22 is reduced.
        EXPECT_TRUE(h.click(W + "_gwIprToolbox_gItemB"));
        EXPECT_TRUE(h.click(W + "_gwIprToolbox_gDoIpr"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        const auto& list = p->workingSetups[0].layers.front().ipr.list;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Who, 0);
        EXPECT_EQ(list[0].ToothAbsIndex0, 9u);
        EXPECT_EQ(list[0].ToothAbsIndex1, 10u);
        EXPECT_EQ(h.user().unansweredQuestions(), 0);
        // The tool closed: no strip drawn.
        NUX::RENDERING::recordingRenderer r;
        NUX::RENDERING::renderingContext context(&r);
        const std::uint64_t frames = p->setupManager.iprTool.stripFrames;
        p->scene.root().render(&context);
        EXPECT_EQ(p->setupManager.iprTool.stripFrames, frames);
        // The toolbox lists the entry on the tooth.
        choose(h, u"22");
    });
    h.frames(1).then([&] { EXPECT_EQ(page(h)->toothToolbox.iprLines.size(), 1u); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(teethPosition, extractionMarksLaterLayersAndUnExtractionRestoresOnlyThose)
{
    mainWindowHarness h;
    enterSetup(h);
    matrix4<float> firstLayerPose(true);
    h.then([&] {
        upperPositions(h, 4);
        auto* p = page(h);
        // Tooth 14 (upper position 4) has a pose of its own in position 1.
        p->jawModifiers[0]->toothState(1, 4).transform(matrix4<float>::translation({0.5f, 0, 0}));
        firstLayerPose = p->jawModifiers[0]->toothState(1, 4).getCurrentMatrix();
        EXPECT_TRUE(selectPosition(h, 0, 2));
    });
    h.frames(1).then([&] { choose(h, u"14"); });
    h.frames(1).then([&] { EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothExtract")); });
    h.frames(1).then([&] {
        auto* p = page(h);
        const auto* m = p->jawModifiers[0].get();
        EXPECT_FALSE(m->layerAt(0)->toothExtracted[4]);
        EXPECT_FALSE(m->layerAt(1)->toothExtracted[4]);
        EXPECT_TRUE(m->layerAt(2)->toothExtracted[4]);
        EXPECT_TRUE(m->layerAt(3)->toothExtracted[4]);
        // An extracted tooth is not exported.
        EXPECT_FALSE(p->toothToolbox.exportToothStl(false));
        EXPECT_NE(h.lastMessage().find("Choose a tooth"), std::string::npos);
        EXPECT_TRUE(selectPosition(h, 0, 3));
    });
    h.frames(1).then([&] { choose(h, u"14"); });
    h.frames(1).then([&] { EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothExtract")); });
    h.frames(1).then([&] {
        auto* p = page(h);
        const auto* m = p->jawModifiers[0].get();
        for (std::uint64_t n = 0; n < 4; ++n)
            EXPECT_FALSE(m->layerAt(n)->toothExtracted[4]) << n;
        // Position 1 was never extracted: its pose stays.
        EXPECT_EQ(m->toothState(1, 4).getCurrentMatrix(), firstLayerPose);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(teethPosition, exportsAMovedToothRefusesAStillPositionAndSlidersDriveTheirModels)
{
    mainWindowHarness h;
    enterSetup(h);
    const std::string stl = h.file("tooth.stl");
    NUX::MESH::meshBox before;
    std::size_t drawn = 0, faces = 0;
    h.then([&] {
        auto* p = page(h);
        // The tooth's live faces, as an STL holds them.
        NUX::MESH::EDITING::editMeshNode live = *p->toothData(1, 4)->mesh; // 44
        live.getEditMesh()->compact();
        before = live.computedBoundingBoxVert(true);
        faces = live.fn();
        choose(h, u"44");
    });
    h.frames(1).then([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_4__gPlus"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        h.user().chooseFile(stl);
        EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothExportStl"));
        NUX::MESH::EDITING::editMeshNode read;
        ASSERT_TRUE(read.readStlFromFile(NUX::OS::fromUtf8(stl), true));
        // Polygons of the cut are written as triangles.
        EXPECT_GE(read.fn(), faces);
        const NUX::MESH::meshBox after = read.computedBoundingBoxVert(true);
        const point3<float> shift = (after.min + after.max) * 0.5f - (before.min + before.max) * 0.5f;
        EXPECT_NEAR(shift.length(), 1.0f, 0.02f);
        // A cancelled dialog writes nothing and says nothing.
        const std::size_t messages = h.messages().size();
        h.user().chooseFile("");
        EXPECT_FALSE(p->toothToolbox.exportToothStl(false));
        EXPECT_EQ(h.messages().size(), messages);
        // A second upper position that moves no tooth: the save is refused
        // and names it.
        upperPositions(h, 3);
        EXPECT_TRUE(h.click(W + "_gSetupMain_gSave"));
    });
    h.frames(1).then([&] {
        EXPECT_NE(h.lastMessage().find("cannot be saved"), std::string::npos) << h.lastMessage();
        EXPECT_NE(h.lastMessage().find("Upper arch: The position \"Position 1\" moves no tooth."), std::string::npos)
            << h.lastMessage();
        // Sliders: upper teeth at 128, gingiva and the rest opaque; the teeth
        // before the setup shown once their slider is above 0.
        EXPECT_TRUE(h.gui().setSliderValue(W + "_gSetupMain_gSliderTeethUpper", 128.0f));
        EXPECT_TRUE(h.gui().setSliderValue(W + "_gSetupMain_gSliderGingivaLower", 0.0f));
    });
    h.frames(2).then([&] {
        auto* p = page(h);
        const auto o = p->setupManager.mainPanel.opacities();
        EXPECT_TRUE(gwWizardContainerTeethPosition::needsTranslucentPass(o));
        EXPECT_EQ(p->toothData(0, 7)->mesh->renderStates.material.diffuse.cV().a, 128);
        EXPECT_EQ(p->toothData(1, 7)->mesh->renderStates.material.diffuse.cV().a, 255);
        EXPECT_EQ(p->jawModifiers[0]->deformedNode.renderStates.material.diffuse.cV().a, 255);
        EXPECT_EQ(p->jawModifiers[1]->deformedNode.renderStates.material.diffuse.cV().a, 0);
        drawn = h.drawnMeshes().size();
        // Tooth 11's ghost is hidden while its slider is at 0.
        EXPECT_FALSE(p->teethBefore[7].flag.cV());
        EXPECT_TRUE(h.gui().setSliderValue(W + "_gSetupMain_gSliderTeethBefore", 200.0f));
        EXPECT_TRUE(h.gui().setSliderValue(W + "_gSetupMain_gSliderTeethUpper", 255.0f));
        EXPECT_TRUE(h.gui().setSliderValue(W + "_gSetupMain_gSliderGingivaLower", 255.0f));
    });
    h.frames(2).then([&] {
        EXPECT_TRUE(page(h)->teethBefore[7].flag.cV());
        EXPECT_EQ(page(h)->teethBefore[7].renderStates.material.diffuse.cV().a, 200);
        EXPECT_GE(h.drawnMeshes().size(), drawn);
        // New answered No keeps the setup; Yes starts again with one layer.
        h.user().answer(IDNO);
        EXPECT_TRUE(h.click(W + "_gSetupMain_gNew"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_EQ(p->workingSetups[0].layers.size(), 2u);
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(W + "_gSetupMain_gNew"));
    });
    h.waitUntil([&] { return ready(h); }, "the new setup").then([&] {
        auto* p = page(h);
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
            ASSERT_EQ(p->workingSetups[jaw].layers.size(), 1u);
            EXPECT_FALSE(p->workingSetups[jaw].layers.front().isValid());
        }
        const auto o = p->setupManager.mainPanel.opacities();
        EXPECT_EQ(o, (std::array<int, 7>{255, 255, 0, 255, 255, 255, 255}));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

namespace {

// Whether some vertex of the tooth's drawn mesh shows the red of a penetration.
bool drawnRed(const toothPositionData& t)
{
    const auto& m = *t.mesh->getEditMesh();
    if (t.mesh->getVertexColorLayer() != NUX::MESH::meshInterface::VERTEX_COLOR_LAYER_1 ||
        t.mesh->renderStates.colorMaterial.mode == NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_NONE)
        return false;
    for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
        const auto& c = m.vCol(v, 1);
        if (c.r == 255 && c.g == 0 && c.b == 0)
            return true;
    }
    return false;
}

} // namespace

TEST(teethPosition, contactsFollowTheMovesInTheToolboxAndOnTheCrowns)
{
    mainWindowHarness h;
    enterSetup(h);
    matrix4<float> before(true);
    // The fixture's crowns meet their neighbours a little inside each other.
    float depth = 0;
    std::uint32_t otherJaw = 9;
    int other = -1;
    h.then([&] {
        auto* p = page(h);
        // The distance panel sits in the command column, its legend shown.
        EXPECT_NE(h.gui().getWidget(W + "_gVolumeDistance_gVolumeDistanceBox"), nullptr);
        EXPECT_TRUE(p->volumeDistance.shown.cV());
        ASSERT_TRUE(p->toothIntersection(0, 7, depth, otherJaw, other));
        EXPECT_LT(depth, 0.0f);
        EXPECT_EQ(otherJaw, 0u);
        EXPECT_TRUE(other == 6 || other == 8) << other;
        EXPECT_TRUE(drawnRed(*p->toothData(0, 7)));
        choose(h, u"11");
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        // The toolbox names both teeth and the depth, in red.
        EXPECT_TRUE(p->toothToolbox.intersectionPanel->isVisible());
        const std::string text = NUX::OS::toUtf8(p->toothToolbox.intersectionValue->getCaption());
        EXPECT_EQ(text.rfind("11 [-", 0), 0u) << text;
        EXPECT_NE(text.find(other == 6 ? "] 12" : "] 21"), std::string::npos) << text;
        EXPECT_EQ(NUX::OS::toUtf8(p->toothToolbox.intersectionCaption->getCaption()), "Penetration");
        // 11 moved 10 mm out of the arch along its buccal axis, as a typed move is.
        toothPositionData* t11 = p->toothData(0, 7);
        before = t11->transform.cV();
        const point3<float> out = t11->resetPosition.getCurrentMatrix().transformVector({1, 0, 0}).normalized();
        t11->position.transform(matrix4<float>::translation(out * 10.0f));
        t11->transform = t11->position.getCurrentMatrix();
        p->manipulator.updateManipulatorMatrixFromObj();
        p->finishMovement();
        p->recordMove();
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        float d = 0;
        std::uint32_t j = 0;
        int o = 0;
        EXPECT_FALSE(p->toothIntersection(0, 7, d, j, o)) << d << " " << o;
        EXPECT_FALSE(p->toothToolbox.intersectionPanel->isVisible());
        EXPECT_FALSE(drawnRed(*p->toothData(0, 7)));
        // The legend hidden: the teeth in their own colours.
        EXPECT_TRUE(h.click(W + "_gVolumeDistance_gShowHide"));
    });
    h.frames(2).then([&] {
        auto* p = page(h);
        EXPECT_FALSE(p->contactsColoured());
        EXPECT_EQ(p->toothData(0, 8)->mesh->getVertexColorLayer(), NUX::MESH::meshInterface::VERTEX_COLOR_LAYER_0);
        EXPECT_EQ(p->toothData(0, 8)->mesh->renderStates.colorMaterial.mode,
                  NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_NONE);
        EXPECT_TRUE(h.click(W + "_gVolumeDistance_gShowHide"));
    });
    h.frames(2).then([&] {
        EXPECT_TRUE(page(h)->contactsColoured());
        // Undone: the contact as it was, named again.
        EXPECT_TRUE(h.click(W + "_ObjPosition_gUndo"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_EQ(p->toothData(0, 7)->transform.cV(), before);
        float d = 0;
        std::uint32_t j = 0;
        int o = 0;
        EXPECT_TRUE(p->toothIntersection(0, 7, d, j, o));
        EXPECT_NEAR(d, depth, 1e-5f);
        EXPECT_EQ(o, other);
        EXPECT_TRUE(p->toothToolbox.intersectionPanel->isVisible());
        EXPECT_TRUE(drawnRed(*p->toothData(0, 7)));
        // Next: the teeth go into the case in their own colours.
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 0u);
        EXPECT_FALSE(page(h)->contactsColoured());
        EXPECT_EQ(page(h)->toothData(0, 8)->mesh->renderStates.colorMaterial.mode,
                  NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_NONE);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(teethPosition, thePlayerShowsThePositionsOfTheWorkingSetupAndStopsWhereItStarted)
{
    mainWindowHarness h;
    enterSetup(h);
    std::array<matrix4<float>, 3> poses;
    std::set<std::uint64_t> shown;
    NUX::MESH::EDITING::editMeshNode gumAtStart;
    bool gumFollowed = false;
    h.then([&] {
        // Nothing moved yet: nothing to play, and it says so.
        EXPECT_TRUE(h.click("gSetup_sAni_Play_gPlay"));
    });
    h.frames(2).then([&] {
        EXPECT_FALSE(page(h)->isPlaying());
        EXPECT_NE(h.lastMessage().find("no tooth moves"), std::string::npos) << h.lastMessage();
        EXPECT_FALSE(h.app().stateManager->busy.cV());
        choose(h, u"11");
    });
    // Position 1: 11 out by 0.5 mm; position 2: by 1 mm more.
    h.frames(1).then([&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_3__gPlus"));
    });
    h.frames(1).then([&] {
        upperPositions(h, 3);
        EXPECT_TRUE(selectPosition(h, 0, 2));
    });
    h.frames(1).then([&] { choose(h, u"11"); });
    h.frames(1).then([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_3__gPlus"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        for (std::uint64_t n = 0; n < 3; ++n)
            poses[n] = p->jawModifiers[0]->layerAt(n)->toothStates[7].getCurrentMatrix();
        EXPECT_NE(poses[0], poses[1]);
        EXPECT_NE(poses[1], poses[2]);
        gumAtStart = p->jawModifiers[0]->deformedNode;
        EXPECT_TRUE(h.click("gSetup_sAni_Play_gPlay"));
    });
    // Every position shown in turn, the tooth at its pose there.
    h.waitUntil(
        [&] {
            auto* p = page(h);
            if (!p->isPlaying())
                return true;
            const std::uint64_t n = p->playedPosition(0);
            if (n < 3) {
                shown.insert(n);
                EXPECT_EQ(p->toothData(0, 7)->transform.cV(), poses[n]) << n;
            }
            // At the initial position the gum has followed 11 back in.
            if (n == 0) {
                const auto* a = gumAtStart.getEditMesh();
                const auto* b = p->jawModifiers[0]->deformedNode.getEditMesh();
                for (NUX::ulong32 v = 0; v < a->vn() && v < b->vn(); ++v)
                    gumFollowed = gumFollowed || (a->vPos(v) - b->vPos(v)).length() > 0.05f;
            }
            EXPECT_TRUE(h.app().stateManager->busy.cV());
            return shown.size() == 3;
        },
        "every upper position played");
    h.then([&] {
        auto* p = page(h);
        EXPECT_TRUE(p->isPlaying());
        EXPECT_EQ(shown.size(), 3u);
        EXPECT_TRUE(gumFollowed);
        // The lower jaw's layer moves no tooth: it is not played.
        EXPECT_EQ(p->playedPosition(1), p->jawModifiers[1]->position);
        // The edited layers keep their poses.
        EXPECT_EQ(p->jawModifiers[0]->layerAt(1)->toothStates[7].getCurrentMatrix(), poses[1]);
        EXPECT_TRUE(h.click("gSetup_sAni_Play_gStop"));
    });
    h.frames(2).then([&] {
        auto* p = page(h);
        EXPECT_FALSE(p->isPlaying());
        EXPECT_FALSE(h.app().stateManager->busy.cV());
        EXPECT_FALSE(h.app().stateManager->animationPlaying.cV());
        // Back at the selected position, the gum as it was there.
        EXPECT_EQ(p->jawModifiers[0]->position, 2u);
        EXPECT_EQ(p->toothData(0, 7)->transform.cV(), poses[2]);
        const auto* a = gumAtStart.getEditMesh();
        const auto* b = p->jawModifiers[0]->deformedNode.getEditMesh();
        ASSERT_EQ(a->vn(), b->vn());
        float largest = 0;
        for (NUX::ulong32 v = 0; v < a->vn(); ++v)
            largest = std::max(largest, (a->vPos(v) - b->vPos(v)).length());
        EXPECT_LT(largest, 1e-4f);
        EXPECT_TRUE(p->positionTree.getTree(0)->isEnabled());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(teethPosition, thePlaneToolboxIsASidePanelSetInTheModelsBoxDrawnAndShownOnlyHere)
{
    mainWindowHarness h;
    enterSetup(h);
    NUX::GUI::widget* box = nullptr;
    h.then([&] {
        auto* p = page(h);
        gToolboxPlane& plane = h.window().toolboxPlane;
        box = h.gui().getWidget("gToolboxPlane_gPlaneBox");
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(p->planeToolbox, &plane);
        // Fourth of the side panels, and right below the tooth toolbox in the
        // command column.
        std::vector<NUX::GUI::widget*> panels;
        p->collectSidePanels(panels);
        ASSERT_EQ(panels.size(), 8u);
        EXPECT_EQ(panels[2], p->toothToolbox.toolbox);
        EXPECT_EQ(panels[3], box);
        const auto children = p->getCommand()->getChildren();
        const auto tooth = std::find(children.begin(), children.end(), p->toothToolbox.toolbox);
        ASSERT_NE(tooth, children.end());
        ASSERT_NE(tooth + 1, children.end());
        EXPECT_EQ(*(tooth + 1), box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(h.gui().getLabel("gToolboxPlane_gTitle")->getCaption(), h.app().getText(572));
        // Set at show: the box of both jaws of the first model set, the
        // centre (0, 1, 0) brought into it.
        NUX::MATH::axisAlignedBox3<float> jaws;
        for (unsigned jaw = 0; jaw < 2; ++jaw) {
            const NUX::MESH::meshBox b = h.app().getOrthoWorkSheet()->modelSets[0]->getMesh(jaw).computedBoundingBoxVert(true);
            jaws.add(b.min);
            jaws.add(b.max);
        }
        ASSERT_TRUE(plane.hasBox());
        const float lo[3] = {jaws.pMin.x, jaws.pMin.y, jaws.pMin.z}, hi[3] = {jaws.pMax.x, jaws.pMax.y, jaws.pMax.z};
        const float at[3] = {0.0f, 1.0f, 0.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(plane.position[i].minimum.cV(), lo[i]) << i;
            EXPECT_FLOAT_EQ(plane.position[i].maximum.cV(), hi[i]) << i;
            EXPECT_FLOAT_EQ(plane.position[i].getValue(), std::clamp(at[i], lo[i], hi[i])) << i;
        }
        // The ideal arch of the build's "idealarch" folder, drawn with the
        // window's scene together with the plane.
        ASSERT_EQ(plane.views[110].size(), 1u);
        ASSERT_EQ(plane.getArches().size(), 1u);
        EXPECT_GT(plane.getArches().front().fn(), 0u);
        EXPECT_GT(plane.getPlaneNode().fn(), 0u);
        const auto drawn = [&] {
            NUX::RENDERING::recordingRenderer r;
            NUX::RENDERING::renderingContext context(&r);
            p->scene.root().render(&context);
            return r.linesStartingWith("renderMesh ");
        };
        const std::vector<std::string> with = drawn();
        p->windowFlags.setFlag(gwWizardContainerTeethPosition::NO_PLANE_TOOLBOX);
        const std::vector<std::string> without = drawn();
        p->windowFlags.clearFlag(gwWizardContainerTeethPosition::NO_PLANE_TOOLBOX);
        const auto& arch = plane.getArches().front();
        EXPECT_EQ(with.size(), without.size() + 2);
        EXPECT_EQ(std::count(with.begin(), with.end(), "renderMesh 4 2"),
                  std::count(without.begin(), without.end(), "renderMesh 4 2") + 1);
        const std::string archLine = "renderMesh " + std::to_string(arch.vn()) + " " + std::to_string(arch.fn());
        EXPECT_EQ(std::count(with.begin(), with.end(), archLine), std::count(without.begin(), without.end(), archLine) + 1);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 0u);
        EXPECT_FALSE(box->isVisible());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
