// Brackets as a user places them, headless on the program as kestrel builds
// it: the bracket-position window (state 111) from the setup tab with the
// bracket library shipped beside the executable, the automatic positioning
// of both jaws (every tooth that can carry one gets a bracket on its crown
// with a closed key, drawn), the bracket menu deleting the bracket it was
// opened on, the scene menu, a save of two bracket-less positions refused,
// Next into the case, Exit. Then the right-click menus of the teeth-position
// window on a tooth of the base layer and of a setup layer.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/separatedCase.h"
#include "tests/app/teethPositionWindow.h"

#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "setup/gwWizardContainerBracketPosition.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

const std::string B = "gwWizardContainerBracketPosition";
const std::string P = B + "_attachmentManager_bracket_";

gwWizardContainerBracketPosition* bracketPage(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerBracketPosition*>(h.window().getSetup()->getContainer(4));
}

bool bracketReady(mainWindowHarness& h)
{
    auto* p = bracketPage(h);
    return h.state() == 111 && p != nullptr && !p->isWorkerRunning() && !h.app().stateManager->busy.cV();
}

NUX::fixtures::fixtureMesh toFixture(const editMeshNode& node)
{
    const auto& m = *node.getEditMesh();
    NUX::fixtures::fixtureMesh f;
    for (std::uint32_t v = 0; v < m.vn(); ++v) f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (std::uint32_t i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i))
            continue;
        for (std::uint32_t k = 1; k + 1 < m.F2VNUM(i); ++k) f.faces.push_back({m.F2V(i, 0), m.F2V(i, k), m.F2V(i, k + 1)});
    }
    f.removeUnusedVertices();
    return f;
}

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

// Where the window shows the bracket's origin.
point3<float> shownOrigin(gwWizardContainerTeethPosition& p, std::uint32_t jaw, const bracketDescriptor& b)
{
    matrix4<float> placement;
    b.getPlacementMatrix(placement);
    const point3<float> o = placement.transformPoint({0, 0, 0});
    toothPositionData* t = p.toothData(jaw, b.Index);
    return t != nullptr ? t->transform.cV().transformPoint(o) : o;
}

bool anyBracket(const vsLayerDescriptor& layer)
{
    return std::any_of(layer.brackets.begin(), layer.brackets.end(), [](const bracketDescriptor& b) { return b.isValid(); });
}

} // namespace

TEST(bracketRoad, bracketsPositionedOnBothJawsDeletedFromTheirMenuAndCommitted)
{
    mainWindowHarness h;
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    int placed[2] = {0, 0};

    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gBracketPosition")); });
    h.waitUntil([&] { return bracketReady(h); }, "the bracket-position window initialised").then([&] {
        auto* p = bracketPage(h);
        ASSERT_NE(p, nullptr);
        // Brackets only: one page in the part tool box, no undo, no tooth moves.
        ASSERT_NE(p->partManager.tab, nullptr);
        EXPECT_EQ(p->partManager.pageKinds(), (std::vector<int>{attachmentManager::BRACKETS}));
        EXPECT_FALSE(h.enabled(B + "_ObjPosition_gUndo"));
        EXPECT_FALSE(h.gui().getWidget(B + "_ObjPosition_gUndo")->isVisible());
        EXPECT_EQ(h.gui().getWidget(B + "_attachmentManager_attachment_gAdd"), nullptr);
        // The library beside the executable fills the lists.
        NUX::GUI::combobox* brands = h.gui().getCombobox(P + "gBrandList");
        ASSERT_NE(brands, nullptr);
        ASSERT_GE(brands->getItemCount(), 1);
        EXPECT_EQ(brands->getWidgetCaption(brands->getSelected()), u"Nux");
        EXPECT_TRUE(h.enabled(P + "gAdd"));
        EXPECT_TRUE(h.enabled(P + "gAutoPosition"));
        // The help box moved into this window's command column, its text
        // for brackets.
        NUX::GUI::widget* help = h.gui().getWidget("gToolboxHelp_gHelpBox");
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->getParent(), p->getCommand());
        EXPECT_EQ(h.gui().getLabel("gToolboxHelp_gDescription")->getCaption(), h.app().getText(11202));
        // Straight after the command in the main window, Ctrl+B turns add
        // mode on; the button turns it off again.
        EXPECT_TRUE(h.pressKey(66, NUX::GUI::MOD_CONTROL));
        EXPECT_TRUE(p->partManager.bracketPanel.addMode.cV());
        EXPECT_TRUE(h.click(P + "gAdd"));
        EXPECT_FALSE(p->partManager.bracketPanel.addMode.cV());
        // Add mode on and off again.
        EXPECT_TRUE(h.click(P + "gAdd"));
        EXPECT_TRUE(p->partManager.bracketPanel.addMode.cV());
        EXPECT_TRUE(h.click(P + "gAdd"));
        EXPECT_FALSE(p->partManager.bracketPanel.addMode.cV());
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click(P + "gAutoPosition"));
    });
    h.frames(1).then([&] {
        auto* p = bracketPage(h);
        EXPECT_TRUE(p->partManager.bracketPanel.autoPosPanel.panel->isVisible());
        EXPECT_TRUE(h.click(P + "autoPos_gOk"));
    });
    h.waitUntil([&] { return !h.app().stateManager->busy.cV(); }, "the positioning ended").frames(1).then([&] {
        auto* p = bracketPage(h);
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
            const vsLayerDescriptor& layer = p->workingSetups[jaw].layers.front();
            EXPECT_TRUE(layer.bracketPlacement.isSet()) << jaw;
            for (int i = 0; i < 16; ++i) {
                SCOPED_TRACE("jaw " + std::to_string(jaw) + " tooth " + std::to_string(i));
                const bracketDescriptor& b = layer.brackets[std::size_t(i)];
                toothPositionData* t = p->toothData(jaw, i);
                // Third molars never get one; every other tooth of the demo
                // arch does, the narrow lower incisors and the canines too.
                if (i == 0 || i == 15 || t == nullptr) {
                    EXPECT_FALSE(b.isValid());
                    continue;
                }
                EXPECT_TRUE(b.isValid());
                if (!b.isValid())
                    continue;
                ++placed[jaw];
                EXPECT_EQ(b.Brand, u"Nux");
                EXPECT_LE(baseGap(b, *t->mesh), 0.05f);
                bracketDescriptor key;
                key.mesh = std::make_unique<editMeshNode>();
                ASSERT_TRUE(p->partManager.bracketPanel.bracketGeometry().computeBracketKey(b, key, *t->mesh));
                const auto report = NUX::fixtures::exactCheck(toFixture(*key.mesh));
                EXPECT_TRUE(report.closed() && report.manifold()) << report;
                EXPECT_EQ(report.crossingPairs, 0u) << report;
            }
            // The user sees each of them.
            EXPECT_EQ(p->bracketModels(jaw).size(), std::size_t(placed[jaw]));
        }
        EXPECT_EQ(placed[0], 14);
        EXPECT_EQ(placed[1], 14);
        EXPECT_TRUE(p->partManager.bracketPanel.chart.panel->isVisible());
    });
    h.frames(1).then([&] {
        // The keys as a user presses them, the focus where the last click
        // left it (the auto-position panel): without attachments and labels
        // here, Ctrl+A and Ctrl+L do nothing; Ctrl+B turns add mode on and
        // leaves it on.
        auto* p = bracketPage(h);
        gBracketModifier& panel = p->partManager.bracketPanel;
        ASSERT_FALSE(panel.addMode.cV());
        for (const std::int32_t key : {65, 76}) {
            EXPECT_TRUE(h.pressKey(key, NUX::GUI::MOD_CONTROL));
            EXPECT_FALSE(panel.addMode.cV()) << key;
        }
        EXPECT_TRUE(h.pressKey(66));
        EXPECT_FALSE(panel.addMode.cV()) << "B without Ctrl";
        for (int press = 0; press < 2; ++press) {
            EXPECT_TRUE(h.pressKey(66, NUX::GUI::MOD_CONTROL));
            EXPECT_TRUE(panel.addMode.cV()) << press;
        }
        EXPECT_TRUE(h.click(P + "gAdd"));
        EXPECT_FALSE(panel.addMode.cV());
    });
    h.frames(1).then([&] {
        auto* p = bracketPage(h);

        // The panel holds one bracket, the menu opens on another: delete
        // removes the one under the menu.
        bracketDescriptor& kept = p->workingSetups[0].layers.front().brackets[4];
        bracketDescriptor& target = p->workingSetups[0].layers.front().brackets[9];
        p->selectBracket(kept);
        p->bracketMenu.showAt(100, 100, 9, 0, shownOrigin(*p, 0, target), &target);
        EXPECT_TRUE(p->bracketMenu.isOpen());
        EXPECT_FALSE(p->bracketMenu.copyItem->isVisible());
        EXPECT_FALSE(p->bracketMenu.pasteItem->isVisible());
        EXPECT_TRUE(h.enabled(B + "_bracketMenu_gDelete"));
        EXPECT_TRUE(h.click(B + "_bracketMenu_gDelete"));
    });
    h.frames(1).then([&] {
        auto* p = bracketPage(h);
        const vsLayerDescriptor& layer = p->workingSetups[0].layers.front();
        EXPECT_FALSE(layer.brackets[9].isValid());
        EXPECT_TRUE(layer.brackets[4].isValid());
        EXPECT_EQ(p->bracketModels(0).size(), std::size_t(placed[0] - 1));
        // A right click beside the teeth: the scene menu, its bracket items
        // enabled where the current layer has brackets.
        NUX::COMMON::displaySG::pickData nothing;
        nothing.hitPoint = {500.0f, 500.0f, 500.0f};
        p->openContextMenu(nothing, 50, 50);
        EXPECT_TRUE(p->sceneMenu.isOpen());
        EXPECT_TRUE(h.enabled(B + "_vsMenu_gBracketsB0"));
        EXPECT_TRUE(h.enabled(B + "_vsMenu_gClearBrackets1"));
        EXPECT_FALSE(h.gui().getWidget(B + "_vsMenu_gAttachmentsA0")->isVisible());
        EXPECT_FALSE(h.gui().getWidget(B + "_vsMenu_gResetBoth")->isVisible());
        EXPECT_TRUE(h.pressKey(27));
    });
    h.frames(1).then([&] {
        auto* p = bracketPage(h);
        EXPECT_FALSE(p->sceneMenu.isOpen());
        // Two positions of the lower jaw, neither with a bracket: the save is
        // refused and names the jaw.
        vsLayerDescriptor second = p->workingSetups[1].layers.front();
        p->workingSetups[1].layers.front().clearBrackets();
        second.clearBrackets();
        p->workingSetups[1].layers.push_back(second);
        const std::size_t before = h.messages().size();
        EXPECT_TRUE(h.click(B + "_gSetupMain_gSave"));
        const auto messages = h.messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_NE(messages.back().find(h.app().getTextUtf8(799)), std::string::npos);
        EXPECT_NE(messages.back().find(h.app().getTextUtf8(146)), std::string::npos);
        EXPECT_EQ(messages.back().find(h.app().getTextUtf8(145)), std::string::npos);
        p->workingSetups[1].layers.pop_back();
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), 0u);
        EXPECT_FALSE(h.gui().getWidget("gToolboxHelp_gHelpBox")->isVisible());
        auto* set = dynamic_cast<orthoModelSet*>(h.app().getOrthoWorkSheet()->getOriginalModelSet());
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->setups[0].virtualSetup.layers.size(), 1u);
        const vsLayerDescriptor& layer = set->setups[0].virtualSetup.layers.front();
        EXPECT_TRUE(anyBracket(layer));
        EXPECT_FALSE(layer.brackets[9].isValid());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

TEST(bracketRoad, theToothMenuOfTheTeethPositionWindowFollowsTheLayer)
{
    using teethPositionWindow::page;
    using teethPositionWindow::ready;
    using teethPositionWindow::W;
    mainWindowHarness h;
    const std::string archive = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(separatedCase::write(archive, {}, &error)) << error;
    const auto pickOn = [](gwWizardContainerTeethPosition& p, std::uint32_t jaw, int tooth) {
        NUX::COMMON::displaySG::pickData pick;
        toothPositionData* t = p.toothData(jaw, tooth);
        const auto& models = p.getModels();
        pick.modelIndex = std::find(models.begin(), models.end(), t) - models.begin();
        const NUX::MESH::meshBox b = t->mesh->computedBoundingBoxVert(true);
        pick.hitPoint = t->transform.cV().transformPoint((b.min + b.max) * 0.5f);
        return pick;
    };
    h.openCase(archive).then([&] { EXPECT_TRUE(h.click("gSetup_gVirtualSetup")); });
    h.waitUntil([&] { return ready(h); }, "the teeth-position window initialised").then([&] {
        auto* p = page(h);
        // On the setup layer: the first tooth has no previous neighbour.
        p->openContextMenu(pickOn(*p, 0, 1), 60, 60);
        ASSERT_TRUE(p->toothMenu.isOpen());
        EXPECT_TRUE(h.enabled(W + "_toothMenu_gReset"));
        EXPECT_TRUE(h.enabled(W + "_toothMenu_gIprNext"));
        EXPECT_EQ(h.enabled(W + "_toothMenu_gIprPrev"), p->toothData(0, 0) != nullptr);
        // Nothing has been copied yet: no copy to place.
        EXPECT_FALSE(h.enabled(W + "_toothMenu_gPlaceCopy"));
        EXPECT_TRUE(h.enabled(W + "_toothMenu_gExport"));
        EXPECT_TRUE(h.pressKey(27));
        // The scene menu while only the lower arch is shown.
        h.app().getOrthoWorkSheet()->shownArches = 1u;
        NUX::COMMON::displaySG::pickData nothing;
        nothing.hitPoint = {500.0f, 500.0f, 500.0f};
        p->openContextMenu(nothing, 50, 50);
        EXPECT_FALSE(h.enabled(W + "_vsMenu_gHeader0"));
        EXPECT_TRUE(h.enabled(W + "_vsMenu_gHeader1"));
        EXPECT_FALSE(h.gui().getWidget(W + "_vsMenu_gBracketsA0")->isVisible());
        EXPECT_TRUE(h.pressKey(27));
        h.app().getOrthoWorkSheet()->shownArches = 2u;
        // The base layer: every editing item off, the exports on.
        p->selectPosition(0, 0);
    });
    h.frames(1).then([&] {
        auto* p = page(h);
        p->openContextMenu(pickOn(*p, 0, 7), 60, 60);
        ASSERT_TRUE(p->toothMenu.isOpen());
        for (const char* id : {"gReset", "gExtraction", "gPlaceCopy", "gAttachmentA", "gAttachmentB", "gIprPrev",
                               "gIprNext", "gIprRemove"})
            EXPECT_FALSE(h.enabled(W + "_toothMenu_" + id)) << id;
        EXPECT_TRUE(h.enabled(W + "_toothMenu_gExport"));
        EXPECT_TRUE(h.enabled(W + "_toothMenu_gExportRoot"));
        EXPECT_TRUE(h.pressKey(27));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
