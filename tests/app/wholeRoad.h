// The user's whole road in the window, on the program as kestrel builds it:
// a new case from the two scans of the demo patient, the tooth widths of both
// arches measured at the crowns' contact points, both arches separated into
// teeth (outlines, accept and cut, local axes), a virtual setup with a tooth
// moved, an attachment, a label and an IPR committed into the case, the
// stages built with the gum following and played back, aligners for every
// stage, the occlusion, two stages compared, a virtual base, the staged
// models exported as STL, the case saved and opened again with nothing lost,
// Exit. Each step checks what a user would see or find in the case; under a
// display every page is saved as a screenshot ("road_NN_page"). The steps
// are functions of their own: the road benchmark walks them with a clock.
#pragma once

#include "tests/app/newCaseRoad.h"
#include "tests/app/separationRoad.h"
#include "tests/app/teethPositionWindow.h"
#include "tests/clear_aligner/printedPartChecks.h"

#include "analysis/gwMeasuresTeeth.h"
#include "analysis/measurementTeethData.h"
#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/listWidgets.h"
#include "framework_types/pages/gw3DComparison.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "engine_types/scene/node.h"
#include "setup/gwTimeLine.h"
#include "setup/gwWizardContainerTeethPosition.h"
#include "virtual_base/gwWizardContainerVirtualBase.h"
#include "testing/archGenerator.h"
#include "testing/demoCase.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>


namespace wholeRoad {

namespace fs = std::filesystem;
using NUX::GUI::MB::IDYES;

namespace detail {

inline orthoModelSet& firstSet(mainWindowHarness& h) { return *h.app().getOrthoWorkSheet()->orthoSet(0); }

inline orthoModelSet& currentSet(mainWindowHarness& h)
{
    orthoWorkSheet* sheet = h.app().getOrthoWorkSheet();
    return *sheet->orthoSet(sheet->currentModelSet.cV());
}

inline gwMeasuresTeeth* widthsPage(mainWindowHarness& h)
{
    auto* c = dynamic_cast<gwWizardContainerTMS*>(h.window().pageOfState(gwWizardContainerTMS::myStateNumber));
    return c != nullptr ? c->getPage() : nullptr;
}

inline gwTimeLine* timeLine(mainWindowHarness& h)
{
    auto* container = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
    return container != nullptr ? container->page : nullptr;
}

inline std::size_t measuredCount(const measurementTeethData& r)
{
    std::vector<int> teeth;
    r.listMeasuredTeeth(teeth);
    return teeth.size();
}

// The positions (0..15) of the teeth the fixture arch holds, in order.
inline std::vector<std::pair<int, const NUX::fixtures::toothTruth*>> byPosition(const NUX::fixtures::archFixture& arch)
{
    std::vector<std::pair<int, const NUX::fixtures::toothTruth*>> teeth;
    for (const auto& t : arch.teeth)
        teeth.emplace_back(gingivaJawFixture::positionOf(t.fdi), &t);
    std::sort(teeth.begin(), teeth.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return teeth;
}

// Every mesh the view draws hangs behind the gate of a page that is shown:
// a scene left straight under the view's root is drawn over every page.
inline std::size_t ungatedDrawn(const NUX::SG::node& node)
{
    if (!node.flag.cV() || dynamic_cast<const NUX::COMMON::pageSceneGate*>(&node) != nullptr)
        return 0;
    if (const auto* shell = dynamic_cast<const NUX::SG::shellNode*>(&node); shell != nullptr && !shell->active.cV())
        return 0;
    std::size_t drawn = 0;
    if (const auto* mesh = dynamic_cast<const NUX::MESH::EDITING::editMeshNode*>(&node); mesh != nullptr && mesh->fn() > 0)
        ++drawn;
    for (int i = 0; i < node.getSlavesCount(); ++i)
        if (const auto* child = dynamic_cast<const NUX::SG::node*>(node.getSlaveAtIndex(i)))
            drawn += ungatedDrawn(*child);
    return drawn;
}

// The page saved as a screenshot (under a display), and no mesh drawn over
// it from a scene that hangs behind no page's gate.
inline mainWindowHarness& shot(mainWindowHarness& h, const std::string& name)
{
    return h.screenshot(name).then([&h, name] {
        NUX::GUI::sceneView* view = h.window().getSceneView();
        ASSERT_NE(view, nullptr) << name;
        EXPECT_EQ(ungatedDrawn(view->root()), 0u) << name << ": meshes drawn behind no page's gate";
    });
}

} // namespace detail


// What the road's steps share; it lives until the road has run.
struct road {
    road()
    {
        truth = NUX::fixtures::generateArches(NUX::fixtures::demoParams());
        arches[0] = &truth.upper;
        arches[1] = &truth.lower;
    }
    road(const road&) = delete;
    road& operator=(const road&) = delete;

    NUX::fixtures::archPair truth;
    const NUX::fixtures::archFixture* arches[2] = {};
    std::string saved;
    std::size_t teeth[2] = {};
    std::size_t stages = 0;
    // The case's model sets when it was saved.
    std::size_t modelSets = 0;
    int moved = -1, movedFdi = 0;
    NUX::ORTHOENGINE::virtualBaseComputation::virtualBaseComputationCurrentState bases;
    // Told when a step begins (true) and ends (false): the road benchmark's clock.
    std::function<void(const std::string& step, bool begins)> clock;
};

namespace detail {

// The clock's mark, taken at that point of the road; without a clock the
// road goes on frame by frame as it always did.
inline void mark(mainWindowHarness& h, road& r, const std::string& step, bool begins)
{
    if (!r.clock)
        return;
    h.then([&r, step, begins] {
        if (r.clock)
            r.clock(step, begins);
    });
}

// Every aligner stays as computed through the steps that follow.
inline void alignersKept(mainWindowHarness& h, road& r, const char* where)
{
    h.then([&h, &r, where] {
        const auto& meshes = firstSet(h).setups[0].aligner.models.meshes;
        EXPECT_EQ(meshes.size(), 1u + r.stages) << where;
        for (std::size_t k = 2; k < meshes.size(); ++k)
            EXPECT_GT(meshes[k].fn(), 0u) << "aligner " << k << " " << where;
    });
}

inline gwWizardContainerVirtualBase* virtualBasePage(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerVirtualBase*>(h.window().pageOfState(gwWizardContainerVirtualBase::myStateNumber));
}

// The bases as the case keeps them, within what its file keeps of a float.
inline void expectSameBases(const NUX::ORTHOENGINE::virtualBaseComputation::virtualBaseComputationCurrentState& a,
                            const NUX::ORTHOENGINE::virtualBaseComputation::virtualBaseComputationCurrentState& b,
                            const char* where)
{
    EXPECT_NEAR(a.baseHeight, b.baseHeight, 1e-3) << where;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(a.upValues[k], b.upValues[k], 1e-3) << where << " upper value " << k;
        EXPECT_NEAR(a.downValues[k], b.downValues[k], 1e-3) << where << " lower value " << k;
    }
    ASSERT_EQ(a.upBorder.size(), b.upBorder.size()) << where;
    ASSERT_EQ(a.downBorder.size(), b.downBorder.size()) << where;
    for (std::size_t k = 0; k < a.upBorder.size(); ++k)
        EXPECT_LT((a.upBorder[k] - b.upBorder[k]).length(), 1e-3f) << where << " upper border point " << k;
    for (std::size_t k = 0; k < a.downBorder.size(); ++k)
        EXPECT_LT((a.downBorder[k] - b.downBorder[k]).length(), 1e-3f) << where << " lower border point " << k;
}

} // namespace detail

// A new case from the two scans.
inline void newCase(mainWindowHarness& h, road& r)
{
    using namespace detail;
    const fs::path scans = h.folder() / "scans";
    ASSERT_TRUE(NUX::fixtures::writeDemo(scans));
    r.saved = h.file("treated.ortho");
    h.user().chooseFile((scans / "upper.stl").string());
    h.user().chooseFile((scans / "lower.stl").string());
    mark(h, r, "new case", true);
    newCaseRoad::chooseAndGoOn(h, true, true);
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the new case");
    mark(h, r, "new case", false);
    h.frames(2);
    detail::shot(h, "road_01_new_case").then([&] {
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
    });
}

// The widths: the page takes the upper arch first, then the lower one.
inline void widths(mainWindowHarness& h, road& r)
{
    using namespace detail;
    for (unsigned int arch = 0; arch < 2; ++arch) {
        h.command("gItemMeasures").frames(2);
        detail::shot(h, arch == 0 ? "road_02_widths_upper" : "road_03_widths_lower");
        h.then([&h, &r, arch] {
            ASSERT_EQ(h.state(), appState::teethMeasures);
            gwMeasuresTeeth* p = widthsPage(h);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->getShownArch(), arch);
            int slot = 0;
            for (const auto& [position, t] : byPosition(*r.arches[arch])) {
                // Two clicks, then the tooth chosen in the slot's list.
                EXPECT_TRUE(p->addPoint(gingivaJawFixture::toPoint(t->mesialContact), 0)) << t->fdi;
                EXPECT_TRUE(p->addPoint(gingivaJawFixture::toPoint(t->distalContact), 0)) << t->fdi;
                p->chooseTooth(slot, position);
                ++slot;
            }
            r.teeth[arch] = std::size_t(slot);
            EXPECT_TRUE(p->validateToothChoice());
            h.user().answer(IDYES);
            EXPECT_TRUE(h.click("gTMS_gNext"));
        });
        h.frames(1).waitIdle().then([&h, &r, arch] {
            EXPECT_EQ(h.state(), appState::work);
            const measurementTeethData& m = firstSet(h).teethMeasurements[arch];
            EXPECT_EQ(measuredCount(m), r.teeth[arch]);
            // Each stored width is the crown's true mesio-distal width.
            for (const auto& [position, t] : byPosition(*r.arches[arch])) {
                const auto& points = m.teeth[position].controlPoints;
                ASSERT_EQ(points.size(), 2u) << t->fdi;
                const NUX::MATH::point3<float> d = gingivaJawFixture::toPoint(t->mesialContact) -
                                                   gingivaJawFixture::toPoint(t->distalContact);
                EXPECT_NEAR((points[0].position - points[1].position).length(), d.length(), 0.01) << t->fdi;
            }
        });
    }
}

// Both arches separated (the clock's "separation": from the first outlines
// to the work page after the local axes of the lower arch).
inline void separate(mainWindowHarness& h, road& r)
{
    using namespace detail;
    mark(h, r, "separation", true);
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        const std::string arch = jaw == 0 ? "upper" : "lower";
        separationRoad::startSeparation(h, jaw);
        h.frames(2);
        detail::shot(h, "road_04_outlines_" + arch);
        h.then([&h, &r, jaw] {
            EXPECT_EQ(separationRoad::wizard(h)->getDrawPage()->measuredTeeth().size(), r.teeth[jaw]);
        });
        separationRoad::toAccepted(h);
        h.frames(2);
        detail::shot(h, "road_05_network_" + arch);
        h.then([&] { EXPECT_TRUE(h.click(separationRoad::nextItem)); });
        h.waitUntil([&] { return h.state() == 106 && separationRoad::notBusy(h); }, "the local axes");
        h.frames(2);
        detail::shot(h, "road_06_axes_" + arch);
        h.then([&] { EXPECT_TRUE(h.click(separationRoad::nextItem)); });
        h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the work page");
        h.then([&h, &r, jaw] {
            toothSegmentationDescriptor& record = separationRoad::record(h, jaw);
            ASSERT_TRUE(record.isValid()) << jaw;
            EXPECT_EQ(record.countSegmentedTeeth(), r.teeth[jaw]);
            std::vector<unsigned int> cut;
            record.getSegmentedTeeth(cut);
            for (unsigned int t : cut) {
                const NUX::fixtures::exactMeshReport root =
                    NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*record.toothRoots[int(t)].getEditMesh()), false);
                EXPECT_TRUE(root.closed()) << "jaw " << jaw << " tooth " << t << ": " << root;
            }
        });
    }
    mark(h, r, "separation", false);
}

// A virtual setup: an upper tooth moved by the toolbox, an attachment on
// it, a label on a molar, an IPR with its next neighbour; Next commits
// it. The tooth is the one that touches its neighbour most closely (the
// demo patient has spaces between some teeth, where no strip reaches).
inline void virtualSetup(mainWindowHarness& h, road& r)
{
    using namespace detail;
    using teethPositionWindow::W;
    constexpr int molar = 2; // 16
    {
        const auto upper = byPosition(r.truth.upper);
        double closest = 1e9;
        for (std::size_t k = 0; k + 1 < upper.size(); ++k) {
            const NUX::fixtures::toothTruth& a = *upper[k].second;
            const NUX::fixtures::toothTruth& b = *upper[k + 1].second;
            for (const auto* pa : {&a.mesialContact, &a.distalContact})
                for (const auto* pb : {&b.mesialContact, &b.distalContact}) {
                    const double d = (gingivaJawFixture::toPoint(*pa) - gingivaJawFixture::toPoint(*pb)).length();
                    if (d < closest && upper[k].first != molar)
                        closest = d, r.moved = upper[k].first, r.movedFdi = a.fdi;
                }
        }
        ASSERT_GE(r.moved, 0);
    }
    mark(h, r, "setup window", true);
    h.then([&] {
        EXPECT_TRUE(h.enabled("gSetup_gVirtualSetup"));
        EXPECT_TRUE(h.click("gSetup_gVirtualSetup"));
    });
    h.waitUntil([&] { return teethPositionWindow::ready(h); }, "the teeth-position window");
    mark(h, r, "setup window", false);
    h.frames(2);
    detail::shot(h, "road_07_virtual_setup").then([&] {
        EXPECT_GE(h.drawnMeshes().size(), r.teeth[0] + r.teeth[1] + 2u);
        NUX::GUI::combobox* c = h.gui().getCombobox(W + "_gwToothToolbox_gTeethCombobox");
        ASSERT_NE(c, nullptr);
        int entry = -1;
        for (int i = 0; i < c->getItemCount(); ++i)
            entry = c->getWidgetCaption(i) == NUX::OS::fromUtf8(std::to_string(r.movedFdi)) ? i : entry;
        ASSERT_GT(entry, 0);
        EXPECT_TRUE(h.gui().selectItem(W + "_gwToothToolbox_gTeethCombobox", entry));
    });
    h.frames(1).then([&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(h.click(W + "_gwToothToolbox_gToothMovement_3__gPlus"));
        EXPECT_TRUE(h.click(W + "_attachmentManager_attachment_gAdd"));
    });
    h.frames(1).then([&] {
        auto* p = teethPositionWindow::page(h);
        EXPECT_TRUE(p->onModelClicked(teethPositionWindow::buccalPick(*p, 0, r.moved), 0));
        ASSERT_NE(p->partManager.tab, nullptr);
        EXPECT_TRUE(p->partManager.tab->userSelect(1));
    });
    const std::string L = W + "_attachmentManager_label_";
    h.frames(1).then([&h, L] {
        EXPECT_TRUE(h.gui().typeText(L + "gPrefix", "a"));
        EXPECT_TRUE(h.click(L + "gAdd"));
    });
    h.frames(1).then([&] {
        auto* p = teethPositionWindow::page(h);
        EXPECT_TRUE(p->onModelClicked(teethPositionWindow::buccalPick(*p, 0, molar), 0));
        // The IPR tab: the pair of the moved tooth, asked because it moved.
        h.user().answer(NUX::GUI::MB::IDOK);
        EXPECT_TRUE(p->setupManager.tabWidget->userSelect(1));
    });
    h.frames(1).then([&] { EXPECT_TRUE(h.click(W + "_gwIprToolbox_gPairNext")); });
    h.frames(1).then([&] {
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(W + "_gwIprToolbox_gDoIpr"));
    });
    h.frames(1).then([&] {
        auto* p = teethPositionWindow::page(h);
        EXPECT_EQ(p->workingSetups[0].layers.front().ipr.list.size(), 1u);
        EXPECT_TRUE(p->setupManager.tabWidget->userSelect(0));
        EXPECT_TRUE(h.enabled(W + "_ObjPosition_gUndo"));
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(p->getNext()->getName())));
    });
    h.frames(2).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        const auto& setup = firstSet(h).setups[0].virtualSetup;
        ASSERT_EQ(setup.layers.size(), 1u);
        EXPECT_TRUE(setup.everyLayerMoves());
        ASSERT_EQ(setup.layers.front().attachments.size(), 1u);
        EXPECT_EQ(setup.layers.front().attachments.front().Index, r.moved);
        ASSERT_EQ(setup.labels.size(), 1u);
        EXPECT_EQ(setup.labels.front().Prefix, u"a");
        EXPECT_EQ(setup.layers.front().ipr.list.size(), 1u);
    });
}

// The stages, with the default limits (the clock's "staging": from Build
// stages to the time-line page with its stages built); back on the work
// page Play is pressed at once.
inline void stage(mainWindowHarness& h, road& r)
{
    using namespace detail;
    mark(h, r, "staging", true);
    h.then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                   "the time-line page");
    mark(h, r, "staging", false);
    h.frames(2);
    detail::shot(h, "road_08_staging")
        .then([&] {
            h.user().answer(IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gNext"));
        })
        .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the staging")
        .then([&] {
            r.stages = firstSet(h).setups[0].timeLine.transitionModels.size();
            EXPECT_GT(r.stages, 1u);
            EXPECT_FALSE(h.drawnMeshes().empty());
            ASSERT_TRUE(h.click("gSetup_sAni_Play_gPlay"));
        });
}

// Played back (Play was pressed as the staging ended): the teeth and the
// gum move.
inline void playBack(mainWindowHarness& h, road&)
{
    h.waitUntil([&] { return h.window().getSetup()->animationControl.getT() > 0.3f; }, "the playback");
    detail::shot(h, "road_09_playback").then([&] {
        gSetup& setup = *h.window().getSetup();
        const auto& shown = setup.animation.displayMesh(0);
        const auto& start = setup.animation.frameAt(0, 0)->mesh;
        ASSERT_EQ(shown.vn(), start.vn());
        float moved = 0.0f;
        for (NUX::ulong32 v = 0; v < shown.vn(); ++v)
            moved = std::max(moved, (shown.vPos(v) - start.vPos(v)).length());
        EXPECT_GT(moved, 0.01f) << "the gum does not follow the teeth";
        ASSERT_TRUE(h.click("gSetup_sAni_Play_gStop"));
    });
    h.waitIdle();
}

// Aligners for every model of the upper jaw: each stored shell sound (the
// clock's "aligners": from Next on the aligner page to the work page).
inline void aligners(mainWindowHarness& h, road& r)
{
    using namespace detail;
    h.command("gShowUp").command("trayloom_gAligner").frames(2);
    detail::shot(h, "road_10_aligner").then([&] {
        ASSERT_EQ(h.state(), 1401u);
        auto* c = h.window().designer.getAlignerContainer();
        auto* p = c != nullptr ? dynamic_cast<NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline*>(c->page) : nullptr;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->modelCount(0), 1u + r.stages);
        // The upper arch seen from its biting side: in the jaw frame the
        // separation gave, the eye stands below it (y is the vertical).
        ASSERT_NE(p->getSceneView(), nullptr);
        EXPECT_LT(p->getSceneView()->eyeDirection().y, -0.5f) << "the arch is not seen from its biting side";
        ASSERT_TRUE(p->allModelsRadio->isEnabled());
        EXPECT_TRUE(p->allModelsRadio->userClick());
        if (r.clock)
            r.clock("aligners", true);
        ASSERT_TRUE(h.click("gwWizardContainerClearAligner_gNext"));
    });
    // All models: the scan and the start position keep no aligner, every
    // later model gets a closed, manifold shell.
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the aligners");
    mark(h, r, "aligners", false);
    h.frames(2);
    detail::shot(h, "road_11_aligners").then([&] {
        const auto& record = firstSet(h).setups[0].aligner;
        ASSERT_EQ(record.models.meshes.size(), 1u + r.stages);
        for (std::size_t k = 0; k < record.models.meshes.size(); ++k) {
            if (k < 2) {
                EXPECT_EQ(record.models.meshes[k].fn(), 0u) << k;
                continue;
            }
            // (No crossing count: this check does not ask for it.)
            const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[k]), false);
            EXPECT_TRUE(report.faces > 0 && report.closed() && report.manifold()) << "aligner " << k << ": " << report;
        }
    });
    alignersKept(h, r, "after the aligners");
}

// The occlusion of the arches, read only.
inline void occlusion(mainWindowHarness& h, road& r)
{
    using namespace detail;
    h.command("gShowUpDown");
    mark(h, r, "occlusion", true);
    h.command("gItemOcclusionInspection");
    mark(h, r, "occlusion", false);
    h.frames(2);
    detail::shot(h, "road_12_occlusion").then([&] {
        EXPECT_EQ(h.state(), appState::occlusion);
        EXPECT_GT(h.drawnMeshes().size(), 2u);
        EXPECT_TRUE(h.click("gwWizardContainerOI_gCancel"));
    });
    h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });
    alignersKept(h, r, "after the occlusion");
}

// Two stages of the upper arch compared.
inline void compare(mainWindowHarness& h, road& r)
{
    using namespace detail;
    const std::string reference = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[0]";
    const std::string test = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[1]";
    h.command("gItem3DComparison").then([&h, &r, reference, test] {
        ASSERT_EQ(h.state(), appState::comparisonLoad);
        EXPECT_TRUE(h.gui().selectItem(reference + "_gArch", 0));
        EXPECT_TRUE(h.gui().selectItem(reference + "_gStage", 0));
        EXPECT_TRUE(h.gui().selectItem(test + "_gArch", 0));
        EXPECT_TRUE(h.gui().selectItem(test + "_gStage", int(r.stages)));
    });
    mark(h, r, "comparison", true);
    h.command("gwWizardContainer3DComparisonLoad_gNext");
    mark(h, r, "comparison", false);
    h.frames(2);
    detail::shot(h, "road_13_comparison").then([&] {
        ASSERT_EQ(h.state(), appState::comparison);
        NUX::COMMON::gw3DComparison* page = h.window().getComparison()->getPage();
        EXPECT_GT(page->getStatistics().vertices, 0u);
        const auto drawn = h.drawnMeshes();
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), &page->test), drawn.end()) << "the compared model is not drawn";
        // Nothing of another page (the work page's stages, gum and aligners,
        // the setup window's teeth) over the coloured model.
        for (const auto* mesh : drawn)
            EXPECT_TRUE(mesh == &page->test || mesh == &page->reference) << "a mesh of another page is drawn";
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(h.window().getComparison()->getCancel()->getName())));
    });
    h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });
    alignersKept(h, r, "after the comparison");
}

// A virtual base under both arches, standing along the case's vertical:
// the arches went through the separation's alignment, so that is y.
inline void virtualBase(mainWindowHarness& h, road& r)
{
    using namespace detail;
    mark(h, r, "virtual base", true);
    h.command("gItemVirtualBase");
    mark(h, r, "virtual base", false);
    h.frames(2);
    detail::shot(h, "road_14_virtual_base").then([&] {
        EXPECT_EQ(h.state(), appState::virtualBase);
        gwWizardContainerVirtualBase* page = virtualBasePage(h);
        ASSERT_NE(page, nullptr);
        const NUX::ORTHOENGINE::virtualBaseComputation* c = page->computation();
        ASSERT_NE(c, nullptr);
        const NUX::MATH::point3<float> up = c->caseFrame().transformVector({0, 0, 1});
        EXPECT_EQ(up, NUX::MATH::point3<float>(0, 1, 0));
        for (unsigned jaw = 0; jaw < 2; ++jaw) {
            // Away from the crowns: up for the upper jaw, down for the lower.
            const NUX::MATH::point3<float> away = jaw == 0 ? up : -up;
            float archFar = -1e30f, baseFar = -1e30f;
            const auto& arch = *currentSet(h).getMesh(jaw).getEditMesh();
            for (NUX::ulong32 v = 0; v < arch.vn(); ++v)
                archFar = std::max(archFar, arch.vPos(v).dot(away));
            const auto& base = *c->baseMeshes[jaw]->getEditMesh();
            for (NUX::ulong32 v = 0; v < base.vn(); ++v)
                baseFar = std::max(baseFar, c->caseFrame().transformVector(base.vPos(v)).dot(away));
            EXPECT_GT(baseFar, archFar + 1.0f) << "jaw " << jaw << ": the base does not stand beyond the gum";
            // The shown stage closed over and its base: one closed model.
            NUX::MESH::EDITING::editMeshNode model;
            std::string why;
            ASSERT_TRUE(c->buildClosedModel(jaw, model, &why)) << jaw << ": " << why;
            const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*model.getEditMesh()), false);
            EXPECT_TRUE(report.closed() && report.manifold()) << "jaw " << jaw << ": " << report;
        }
        // The view orbits about the case's vertical: the arches stand over
        // their bases on screen, not seen from under a base.
        ASSERT_NE(page->getSceneView(), nullptr);
        EXPECT_EQ(page->getSceneView()->vertical, up);
    });
    h.command("virtualBase_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::work);
        // The case keeps them with its first model set, whichever set is shown.
        ASSERT_TRUE(firstSet(h).hasVirtualBases);
        r.bases = firstSet(h).virtualBases;
    });
    alignersKept(h, r, "after the virtual base");
}

// The staged models exported as STL from the time-line page's tree.
inline void exportStages(mainWindowHarness& h, road& r)
{
    using namespace detail;
    const fs::path exportFolder = h.folder() / "positions";
    fs::create_directories(exportFolder);
    h.then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                   "the time-line page again")
        .then([&h, &r, exportFolder] {
            if (r.clock)
                r.clock("export", true);
            h.user().chooseFile(exportFolder.string());
            ASSERT_TRUE(h.click("gwTimeLine_gVsTree_gExport0"));
        })
        .waitUntil([&] { return !timeLine(h)->getStageTree().isExporting() && h.idle(); }, "the export")
        .then([&h, &r, exportFolder] {
            if (r.clock)
                r.clock("export", false);
            const auto files = timeLine(h)->getStageTree().lastExport();
            EXPECT_GE(files.size(), 2u);
            for (const auto& f : files)
                EXPECT_TRUE(f.written);
            std::size_t read = 0;
            for (const auto& entry : fs::directory_iterator(exportFolder)) {
                NUX::MESH::EDITING::editMeshNode mesh;
                EXPECT_TRUE(mesh.readStlFromFile(NUX::OS::fromUtf8(entry.path().string()), true)) << entry.path();
                EXPECT_GT(mesh.fn(), 1000u) << entry.path();
                ++read;
            }
            EXPECT_EQ(read, files.size());
            h.user().answer(IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gCancel"));
        })
        .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "back on the work page");
    alignersKept(h, r, "after the export");
}

// Saved as (the clock's "save": from Save as to the file written and the
// program idle).
inline void save(mainWindowHarness& h, road& r)
{
    using namespace detail;
    mark(h, r, "save", true);
    h.then([&] {
        r.modelSets = h.app().getOrthoWorkSheet()->modelSets.size();
        h.user().chooseFile(r.saved);
        EXPECT_TRUE(h.click("gItemSaveAs"));
    });
    h.waitUntil([&] { return h.idle() && fs::exists(r.saved); }, "the save");
    mark(h, r, "save", false);
}

// Opened again: the widths, teeth, setup, stages, aligners and bases are
// there, and the virtual base page shows the bases that were saved (the
// clock's "reopen": from Open to the case drawn and the program idle).
inline void reopen(mainWindowHarness& h, road& r)
{
    using namespace detail;
    mark(h, r, "reopen", true);
    h.openCase(r.saved);
    mark(h, r, "reopen", false);
    h.frames(2);
    detail::shot(h, "road_15_reopened").then([&] {
        ASSERT_EQ(h.state(), appState::work);
        // The set that shows the stages is the saved one, not one more.
        EXPECT_EQ(h.app().getOrthoWorkSheet()->modelSets.size(), r.modelSets);
        for (unsigned int jaw = 0; jaw < 2; ++jaw) {
            EXPECT_EQ(measuredCount(firstSet(h).teethMeasurements[jaw]), r.teeth[jaw]) << jaw;
            EXPECT_EQ(separationRoad::record(h, jaw).countSegmentedTeeth(), r.teeth[jaw]) << jaw;
        }
        const setupDescriptor& upper = firstSet(h).setups[0];
        EXPECT_EQ(upper.virtualSetup.layers.size(), 1u);
        EXPECT_EQ(upper.virtualSetup.layers.front().attachments.size(), 1u);
        EXPECT_EQ(upper.virtualSetup.labels.size(), 1u);
        EXPECT_EQ(upper.virtualSetup.layers.front().ipr.list.size(), 1u);
        EXPECT_EQ(upper.timeLine.transitionModels.size(), r.stages);
        ASSERT_EQ(upper.aligner.models.meshes.size(), 1u + r.stages);
        for (std::size_t k = 0; k < upper.aligner.models.size(); ++k)
            EXPECT_EQ(upper.aligner.models.getFileName(k).empty(), k < 2) << "aligner " << k;
        ASSERT_TRUE(firstSet(h).hasVirtualBases);
        expectSameBases(firstSet(h).virtualBases, r.bases, "in the reopened case");
    });
    h.command("gItemVirtualBase").frames(2);
    detail::shot(h, "road_16_virtual_base_reopened").then([&] {
        ASSERT_EQ(h.state(), appState::virtualBase);
        gwWizardContainerVirtualBase* page = virtualBasePage(h);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->computation(), nullptr);
        expectSameBases(page->computation()->currentState(), r.bases, "on the reopened virtual base page");
        const auto drawn = h.drawnMeshes();
        for (unsigned jaw = 0; jaw < 2; ++jaw)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), page->computation()->baseMeshes[jaw]), drawn.end()) << jaw;
    });
    h.command("virtualBase_gNext").then([&] { EXPECT_EQ(h.state(), appState::work); });
}

// Walks the road on h and runs it: `status` receives the program's exit
// status. Everything the steps capture lives in `r` until the run has ended.
inline void walk(mainWindowHarness& h, int& status)
{
    road r;
    newCase(h, r);
    widths(h, r);
    separate(h, r);
    virtualSetup(h, r);
    stage(h, r);
    playBack(h, r);
    aligners(h, r);
    occlusion(h, r);
    compare(h, r);
    virtualBase(h, r);
    exportStages(h, r);
    save(h, r);
    reopen(h, r);
    h.exitWithYes();
    status = h.run();
}

} // namespace wholeRoad
