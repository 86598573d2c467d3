// Attachments and 3D labels as a user places them, headless on the program
// as kestrel builds it: the teeth-position window from the setup tab, the
// part tool box beside the teeth with the shapes and glyphs shipped beside
// the executable, add mode, a click on a tooth (the part drawn on it, its
// base on the crown), delete and undo, Next into the case, Exit.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"
#include "tests/app/teethPositionWindow.h"

#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "setup/gwWizardContainerTeethPosition.h"

#include <gtest/gtest.h>

#include <algorithm>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

using teethPositionWindow::page;
using teethPositionWindow::ready;
using teethPositionWindow::W;
using teethPositionWindow::buccalPick;

const std::string A = W + "_attachmentManager_attachment_";
constexpr std::uint32_t jaw = 0;
constexpr int tooth = 9; // upper left lateral incisor (22)

// Largest distance from a base vertex of the attachment to its crown.
float baseGap(const attachmentDescriptor& a, editMeshNode& crown)
{
    matrix4<float> placement;
    a.getPlacementMatrix(placement);
    float worst = 0;
    const auto* m = a.mesh->getEditMesh();
    for (std::uint32_t v = 0; v < m->vn(); ++v) {
        if (!m->isVertSelected(v))
            continue;
        float d = 0;
        point3<float> c;
        std::uint32_t f = 0;
        crown.getClosestPoint(placement.transformPoint(m->vPos(v)), 1e30f, d, c, f);
        worst = std::max(worst, d);
    }
    return worst;
}

// The meshes the window's own 3D view draws (shown nodes with faces).
void collect(const NUX::SG::node& node, std::vector<const editMeshNode*>& out)
{
    if (!node.flag.cV())
        return;
    if (const auto* mesh = dynamic_cast<const editMeshNode*>(&node); mesh != nullptr && mesh->fn() > 0)
        out.push_back(mesh);
    for (int i = 0; i < node.getSlavesCount(); ++i)
        if (const auto* child = dynamic_cast<const NUX::SG::node*>(node.getSlaveAtIndex(i)))
            collect(*child, out);
}

std::vector<const editMeshNode*> drawnMeshes(gwWizardContainerTeethPosition& p)
{
    std::vector<const editMeshNode*> out;
    if (NUX::GUI::sceneView* view = p.getPage()->getSceneView())
        collect(view->root(), out);
    return out;
}

bool drawn(gwWizardContainerTeethPosition& p, const editMeshNode* mesh)
{
    const auto meshes = drawnMeshes(p);
    return std::find(meshes.begin(), meshes.end(), mesh) != meshes.end();
}

} // namespace

TEST(attachmentRoad, attachmentAddedOnAToothDeletedUndoneAndCommitted)
{
    mainWindowHarness h;
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    std::size_t meshesBefore = 0;
    attachmentDescriptor placed;

    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gVirtualSetup")); });
    h.waitUntil([&] { return ready(h); }, "the teeth-position window initialised").then([&] {
        auto* p = page(h);
        ASSERT_NE(p, nullptr);
        // The part tool box is in the window, its shapes from the folder
        // beside the executable, add enabled on the setup layer.
        ASSERT_NE(p->partManager.toolbox, nullptr);
        EXPECT_TRUE(p->partManager.toolbox->isVisible());
        NUX::GUI::combobox* shapes = h.gui().getCombobox(A + "gCombobox");
        ASSERT_NE(shapes, nullptr);
        EXPECT_GE(shapes->getItemCount(), 1);
        EXPECT_TRUE(h.enabled(A + "gAdd"));
        EXPECT_FALSE(h.enabled(A + "gDel"));
        // The main window's help box heads the window's command column,
        // below the menu bar, with this window's texts.
        NUX::GUI::widget* help = h.gui().getWidget("gToolboxHelp_gHelpBox");
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->getParent(), p->getCommand());
        EXPECT_EQ(h.gui().getLabel("gToolboxHelp_gTitle")->getCaption(), h.app().getText(11200));
        EXPECT_EQ(h.gui().getLabel("gToolboxHelp_gDescription")->getCaption(), h.app().getText(11201));
        // The main window's teeth chart at the foot of the column: each
        // crown's tip tells how far its tooth has moved.
        gToolboxTeeth& chart = h.window().toolboxTeeth;
        ASSERT_NE(chart.container, nullptr);
        EXPECT_TRUE(chart.container->isVisible());
        EXPECT_EQ(chart.container->getParent(), p->getCommand());
        EXPECT_EQ(chart.getTooth(workSheet::UPPER_CROWN, tooth)->getToolTip(), u"0 mm");
        toothPositionData* moved = p->toothData(jaw, tooth);
        const auto before = moved->transform.cV();
        moved->transform = matrix4<float>::translation({1.5f, 0.0f, 0.0f}) * before;
        p->commitJawPoses(jaw);
        EXPECT_EQ(chart.getTooth(workSheet::UPPER_CROWN, tooth)->getToolTip(), u"1.5 mm");
        moved->transform = before;
        p->commitJawPoses(jaw);
        EXPECT_EQ(chart.getTooth(workSheet::UPPER_CROWN, tooth)->getToolTip(), u"0 mm");
        meshesBefore = drawnMeshes(*p).size();
        EXPECT_TRUE(drawn(*p, p->toothData(jaw, tooth)->mesh));
        // The teeth are drawn once: the window's, not the case's beneath.
        EXPECT_FALSE(drawn(*p, &p->setups(jaw)->segmentation.teeth[tooth]));
        // The keys straight after the command in the main window: each
        // brings its page to the front in add mode (the other page's add
        // mode ends); Ctrl+B (no brackets here) changes nothing.
        attachmentManager& parts = p->partManager;
        const auto pageShown = [&] { return parts.pageKinds()[std::size_t(parts.tab->selectedTab.cV())]; };
        struct keyRow {
            std::int32_t key;
            int page;
            bool attachmentAdd, labelAdd;
        } keys[] = {{76, attachmentManager::LABELS, false, true},
                    {65, attachmentManager::ATTACHMENTS, true, false},
                    {66, attachmentManager::ATTACHMENTS, true, false}};
        for (const keyRow& k : keys) {
            SCOPED_TRACE(k.key);
            EXPECT_TRUE(h.pressKey(k.key, NUX::GUI::MOD_CONTROL));
            EXPECT_EQ(pageShown(), k.page);
            EXPECT_EQ(parts.attachmentPanel.addMode.cV(), k.attachmentAdd);
            EXPECT_EQ(parts.labelPanel.addMode.cV(), k.labelAdd);
        }
        // While a text field has the focus the keys are its own.
        h.gui().setFocus(parts.labelPanel.prefixEdit);
        EXPECT_TRUE(h.pressKey(76, NUX::GUI::MOD_CONTROL));
        EXPECT_EQ(pageShown(), attachmentManager::ATTACHMENTS);
        EXPECT_FALSE(parts.labelPanel.addMode.cV());
        h.gui().setFocus(nullptr);
        // Add mode off again from its button.
        EXPECT_TRUE(h.click(A + "gAdd"));
        EXPECT_FALSE(parts.attachmentPanel.addMode.cV());
        EXPECT_FALSE(parts.labelPanel.addMode.cV());
        EXPECT_TRUE(h.click(A + "gAdd"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_TRUE(p->partManager.attachmentPanel.addMode.cV());
        EXPECT_TRUE(p->onModelClicked(buccalPick(*p, jaw, tooth), 0));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        const auto& list = p->workingSetups[jaw].layers.front().attachments;
        ASSERT_EQ(list.size(), 1u);
        const attachmentDescriptor& a = list.front();
        EXPECT_EQ(a.Index, tooth);
        EXPECT_EQ(a.IndexGroup, int(jaw));
        EXPECT_LE(baseGap(a, *p->toothData(jaw, tooth)->mesh), 0.05f);
        EXPECT_FALSE(p->partManager.attachmentPanel.addMode.cV());
        // The user sees it: one more mesh drawn, delete and undo enabled.
        ASSERT_EQ(p->partModels(jaw).size(), 1u);
        EXPECT_TRUE(drawn(*p, p->partModels(jaw).front()->mesh));
        EXPECT_EQ(drawnMeshes(*p).size(), meshesBefore + 1);
        EXPECT_TRUE(h.enabled(A + "gDel"));
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gUndo"));
        placed = a;
        EXPECT_TRUE(h.click(A + "gDel"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        EXPECT_TRUE(p->workingSetups[jaw].layers.front().attachments.empty());
        EXPECT_EQ(drawnMeshes(*p).size(), meshesBefore);
        EXPECT_TRUE(h.click(W + "_ObjPosition_gUndo"));
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        const auto& list = p->workingSetups[jaw].layers.front().attachments;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list.front().isEqual(placed));
        EXPECT_EQ(drawnMeshes(*p).size(), meshesBefore + 1);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 0u);
        auto* set = dynamic_cast<orthoModelSet*>(h.app().getOrthoWorkSheet()->getOriginalModelSet());
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->setups[jaw].virtualSetup.layers.size(), 1u);
        const auto& list = set->setups[jaw].virtualSetup.layers.front().attachments;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list.front().isEqual(placed));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

TEST(attachmentRoad, labelTypedOnAMolarShownAndCommitted)
{
    mainWindowHarness h;
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    const std::string L = W + "_attachmentManager_label_";
    constexpr int molar = 2; // upper right first molar (16)

    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gVirtualSetup")); });
    h.waitUntil([&] { return ready(h); }, "the teeth-position window initialised").then([&] {
        auto* p = page(h);
        // The label page is the second tab of the part tool box.
        ASSERT_NE(p->partManager.tab, nullptr);
        EXPECT_EQ(p->partManager.tab->getTabCount(), 2);
        EXPECT_TRUE(p->partManager.tab->userSelect(1));
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.gui().typeText(L + "gPrefix", "a"));
        EXPECT_TRUE(h.enabled(L + "gAdd"));
        EXPECT_TRUE(h.click(L + "gAdd"));
    });
    h.frames(1).then([&] { EXPECT_TRUE(page(h)->onModelClicked(buccalPick(*page(h), jaw, molar), 0)); });
    // The stage number hidden: the letter alone stays on the crown.
    h.frames(1).then([&] { EXPECT_TRUE(h.click(L + "gHideNumbers")); });
    h.frames(1).then([&] {
        auto* p = page(h);
        const auto& labels = p->workingSetups[jaw].labels;
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels.front().Prefix, u"a");
        EXPECT_TRUE(labels.front().HideNumbers);
        EXPECT_EQ(labels.front().Index, molar);
        EXPECT_LE(baseGap(labels.front(), *p->toothData(jaw, molar)->mesh), 0.05f);
        ASSERT_EQ(p->labelModels(jaw).size(), 1u);
        EXPECT_TRUE(drawn(*p, p->labelModels(jaw).front()->mesh));
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 0u);
        auto* set = dynamic_cast<orthoModelSet*>(h.app().getOrthoWorkSheet()->getOriginalModelSet());
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->setups[jaw].virtualSetup.labels.size(), 1u);
        EXPECT_EQ(set->setups[jaw].virtualSetup.labels.front().Prefix, u"a");
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
