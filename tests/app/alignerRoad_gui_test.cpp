// The aligner road in the program as kestrel builds it: on a separated case
// with a virtual setup, the setup tab's aligner command opens the aligner
// page without any stored line; the page shows the arch, proposes a trim
// line and the seed, fits the view on the arch, takes the direction from
// the view with the undercuts coloured for it, and Next computes the shell
// on a worker (BUSY meanwhile) which is stored in the setup and drawn over
// the model when the page is opened again. A trim line cut to 7 points is refused.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline;

namespace {

const std::string command = "trayloom_gAligner", next = "gwWizardContainerClearAligner_gNext";

gwClearAlignerDrawPolyline* page(mainWindowHarness& h)
{
    auto* c = h.window().designer.getAlignerContainer();
    return c != nullptr ? dynamic_cast<gwClearAlignerDrawPolyline*>(c->page) : nullptr;
}

NUX::CLEAR_ALIGNER::clearAlignerDescriptor& stored(mainWindowHarness& h)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->setups[0].aligner;
}

bool drawn(mainWindowHarness& h, const NUX::MESH::EDITING::editMeshNode* mesh)
{
    const auto meshes = h.drawnMeshes();
    return std::find(meshes.begin(), meshes.end(), mesh) != meshes.end();
}

} // namespace

TEST(alignerRoad, theAlignerCommandDrawsATrimLineComputesAndStoresAClosedShell)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    unsigned shown = 0;

    h.openCase(path).then([&] {
        ASSERT_EQ(h.state(), appState::work);
        ASSERT_NE(page(h), nullptr) << "the program has no aligner page";
        h.app().getOrthoWorkSheet()->shownArches = 0u;
        // A view far off and from the side, which showing the page fits.
        if (NUX::GUI::sceneView* view = page(h)->getSceneView()) {
            view->distance = 1000.0f;
            view->pitch = 0.1f;
        }
        EXPECT_TRUE(stored(h).TrimLine.controlPoints.empty());
        EXPECT_TRUE(h.enabled(command));
        // The template items are on beside it (their road is its own).
        EXPECT_TRUE(h.enabled("trayloom_gBracketTemplate"));
        EXPECT_TRUE(h.enabled("trayloom_gJigTemplate"));
    });
    h.command(command).then([&] {
        ASSERT_EQ(h.state(), 1401u);
        gwClearAlignerDrawPolyline& p = *page(h);
        const auto* w = p.working();
        ASSERT_NE(w, nullptr);
        // The arch with its undercut colours, a proposed trim line and the seed.
        EXPECT_TRUE(drawn(h, &p.trimLineMesh)) << "the page does not draw the arch";
        EXPECT_GE(w->TrimLine.controlPoints.size(), 8u);
        EXPECT_EQ(w->SeedLine.controlPoints.size(), 1u);
        EXPECT_GT(w->Direction.length(), 0.99f);
        EXPECT_FALSE(p.removeUndercutsBox()->isChecked());
        EXPECT_FLOAT_EQ(p.offsetFromModel().getValue(), 0.0f);
        // The view fitted on the arch, seen from its biting side (the upper
        // arch from below): its bounding sphere fills the view, no more.
        NUX::GUI::sceneView* view = p.getSceneView();
        ASSERT_NE(view, nullptr);
        const auto box = p.trimLineMesh.getEditMesh()->computeBoundingBox();
        const float radius = 0.5f * (box.max - box.min).length();
        const float seen = view->distance * std::tan(0.5f * view->fieldOfView * 3.14159265f / 180.0f);
        EXPECT_GE(seen, radius);
        EXPECT_LE(seen, 1.5f * radius);
        EXPECT_LT(view->pitch, -0.5f) << "the upper arch is seen from below";

        // The direction from the view: the line of sight, in the labels, with
        // the undercuts coloured for it; looking along the first direction
        // again gives its colours back.
        auto colours = [&p] {
            std::vector<std::array<int, 4>> c;
            const auto& m = *p.trimLineMesh.getEditMesh();
            for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
                const auto& k = m.vCol(v, NUX::MESH::editMesh::VERTEX_COLOR_LAYER_1);
                c.push_back({k.r, k.g, k.b, k.a});
            }
            return c;
        };
        auto differing = [](const auto& a, const auto& b) {
            std::size_t n = 0;
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
                n += a[i] != b[i];
            return n;
        };
        const auto first = w->Direction;
        const auto before = colours();
        view->yaw = 0.5f;
        view->pitch = 0.3f;
        ASSERT_TRUE(h.click(p.getName() + "_gInsDirSetCurrentDir"));
        const NUX::MESH::point3f sight = view->eyeDirection() * -1.0f;
        EXPECT_LT((w->Direction - sight).length(), 1e-5f);
        char x[32];
        std::snprintf(x, sizeof x, "X: %.2g", double(sight.x));
        EXPECT_EQ(NUX::OS::toUtf8(p.directionLabel(0)->getCaption()), x);
        const auto oblique = colours();
        EXPECT_GT(differing(oblique, before), before.size() / 20) << "the undercuts do not follow the direction";
        view->lookFrom(first * -1.0f);
        ASSERT_TRUE(h.click(p.getName() + "_gInsDirSetCurrentDir"));
        EXPECT_LT((w->Direction - first).length(), 1e-5f);
        EXPECT_LE(differing(colours(), before), before.size() / 1000);
        // The arch's own model, then one per stage.
        const auto& stages = h.app().getOrthoWorkSheet()->orthoSet(0)->setups[0].timeLine.transitionModels;
        EXPECT_EQ(p.modelCount(0), 1u + stages.size());
        EXPECT_EQ(p.allModelsRadio->isEnabled(), !stages.empty());
        shown = p.shownModel();
        EXPECT_TRUE(h.enabled(next));
        EXPECT_FALSE(h.enabled(command)) << "the aligner items work from the work page";

        // Seven points are refused, and nothing runs.
        auto full = w->TrimLine;
        auto seven = full;
        seven.controlPoints.resize(7);
        p.setTrimLine(seven);
        ASSERT_TRUE(h.click(next));
        EXPECT_EQ(h.lastMessage(), NUX::OS::toUtf8(h.app().getText(321)));
        EXPECT_FALSE(h.app().stateManager->busy.cV());
        EXPECT_EQ(p.undoSize.cV(), 2u);
        p.onUndo(nullptr);
        EXPECT_EQ(w->TrimLine.controlPoints.size(), full.controlPoints.size());
        ASSERT_TRUE(h.click(next));
        EXPECT_TRUE(h.app().stateManager->busy.cV());
        EXPECT_TRUE(p.isComputing());
    });
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the aligner computation").then([&] {
        const auto& record = stored(h);
        EXPECT_GE(record.TrimLine.controlPoints.size(), 8u) << "the line drawn is kept";
        ASSERT_GT(record.models.meshes.size(), shown);
        const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[shown]));
        EXPECT_TRUE(report.sound()) << report;
        EXPECT_EQ(report.components, 1u);
        EXPECT_TRUE(page(h)->lastFailures().empty());
        // It covers the arch from the crowns' tips (the seed) to the trim
        // line, teeth and gingiva alike (a stage's model is made of parts).
        const auto& d = record.Direction;
        const auto& m = *record.models.meshes[shown].getEditMesh();
        float low = 1e9f, high = -1e9f, line = -1e9f;
        for (NUX::ulong32 v = 0; v < m.vn(); ++v)
            low = std::min(low, m.vPos(v).dot(d)), high = std::max(high, m.vPos(v).dot(d));
        for (const auto& c : record.TrimLine.controlPoints)
            line = std::max(line, c.position.dot(d));
        EXPECT_LT(low, record.SeedLine.controlPoints.front().position.dot(d) + 0.5f);
        EXPECT_NEAR(high, line, 1.5f);
    });
    // Opened again on the same arch: the stored line and the shell drawn
    // over the model it was computed for.
    h.then([&] { h.app().getOrthoWorkSheet()->shownArches = 0u; });
    h.command(command).then([&] {
        ASSERT_EQ(h.state(), 1401u);
        gwClearAlignerDrawPolyline& p = *page(h);
        EXPECT_EQ(p.working()->TrimLine.controlPoints.size(), stored(h).TrimLine.controlPoints.size());
        ASSERT_EQ(p.shownModel(), shown);
        EXPECT_GT(p.storedShell.fn(), 0u);
        EXPECT_TRUE(drawn(h, &p.storedShell)) << "the stored shell is not drawn";
        EXPECT_EQ(p.undoSize.cV(), 1u);
        EXPECT_FALSE(h.enabled(p.getName() + "_gUndo"));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// A stage chosen in the setup tab: the page shows that stage's model and
// proposes its first trim line along that model's own teeth. Two stages of
// the same arch, the second one its copy moved 6 mm to the side, get the
// same line, moved with it.
TEST(alignerRoad, aStageShownGetsAFirstTrimLineAlongItsOwnTeeth)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    const NUX::MESH::point3f shift(6.0f, 0.0f, 0.0f);
    NUX::CLEAR_ALIGNER::clearAlignerDescriptor::polyline atRest;
    auto choose = [&h](int entry) {
        NUX::GUI::combobox* c = h.window().getSetup()->modelSet.combo(0);
        ASSERT_NE(c, nullptr);
        ASSERT_GT(c->getItemCount(), entry);
        EXPECT_TRUE(h.gui().selectItem(NUX::OS::toUtf8(c->getName()), entry));
    };

    h.openCase(path).then([&] {
        h.app().getOrthoWorkSheet()->shownArches = 0u;
        setupDescriptor& setup = h.app().getOrthoWorkSheet()->orthoSet(0)->setups[0];
        ASSERT_GT(setup.segmentation.gingiva.size(), 0u);
        setup.timeLine.transitionModels.clear();
        for (const NUX::MESH::point3f& by : {NUX::MESH::point3f(0, 0, 0), shift}) {
            transitionModelDescriptor& stage = setup.timeLine.transitionModels.emplace_back();
            stage.Type = 0;
            NUX::MESH::EDITING::editMeshNode gum = setup.segmentation.gingiva[0];
            auto& m = *gum.getEditMesh();
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                m.vPos(v) += by;
            stage.model[0] = gum;
            stage.toothMatrices.fill(NUX::MATH::matrix4<float>::translation(by));
        }
        h.window().getSetup()->modelSet.buildComboList();
        choose(1);
    });
    h.command(command).then([&] {
        ASSERT_EQ(h.state(), 1401u);
        gwClearAlignerDrawPolyline& p = *page(h);
        ASSERT_EQ(p.shownModel(), 1u) << "the first stage";
        atRest = p.working()->TrimLine;
        EXPECT_GE(atRest.controlPoints.size(), 8u);
        h.user().answer(NUX::GUI::MB::IDYES);
        ASSERT_TRUE(h.click("gwWizardContainerClearAligner_gCancel"));
    });
    h.frames(1).waitIdle().then([&] {
        ASSERT_EQ(h.state(), appState::work);
        choose(2);
    });
    h.command(command).then([&] {
        ASSERT_EQ(h.state(), 1401u);
        gwClearAlignerDrawPolyline& p = *page(h);
        ASSERT_EQ(p.shownModel(), 2u) << "the moved stage";
        const auto& moved = p.working()->TrimLine.controlPoints;
        ASSERT_EQ(moved.size(), atRest.controlPoints.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < moved.size(); ++i)
            worst = std::max(worst, (moved[i].position - (atRest.controlPoints[i].position + shift)).length());
        EXPECT_LT(worst, 0.01f) << "the line does not follow the stage's teeth";
        EXPECT_TRUE(h.enabled(next));
        h.user().answer(NUX::GUI::MB::IDYES);
        ASSERT_TRUE(h.click("gwWizardContainerClearAligner_gCancel"));
    });
    h.frames(1).waitIdle();
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// Exit while the aligners are computed: the program ends cleanly, its
// workers done before the window goes.
TEST(alignerRoad, exitWhileTheAlignerIsComputedEndsCleanly)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    h.openCase(path).then([&] { h.app().getOrthoWorkSheet()->shownArches = 0u; });
    h.command(command).then([&] {
        ASSERT_EQ(h.state(), 1401u);
        ASSERT_TRUE(h.click(next));
        EXPECT_TRUE(page(h)->isComputing());
    });
    h.frames(2).then([&] { EXPECT_TRUE(page(h)->isComputing()) << "the computation ended before Exit"; });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
