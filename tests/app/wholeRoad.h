// The user's whole road in the window, on the program as kestrel builds it:
// a new case from the two scans of the demo patient, the tooth widths of both
// arches measured at the crowns' contact points, both arches separated into
// teeth (outlines, accept and cut, local axes), a virtual setup with a tooth
// moved, an attachment, a label and an IPR committed into the case, the
// stages built with the gum following and played back, aligners for every
// stage, the occlusion, two stages compared, a virtual base, the staged
// models exported as STL, the case saved and opened again with nothing lost,
// Exit. Each step checks what a user would see or find in the case; under a
// display every page is saved as a screenshot ("road_NN_page").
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
#include "engine_types/gui/listWidgets.h"
#include "framework_types/pages/gw3DComparison.h"
#include "setup/gwTimeLine.h"
#include "setup/gwWizardContainerTeethPosition.h"
#include "testing/archGenerator.h"
#include "testing/demoCase.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>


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

} // namespace detail


// Walks the road on h and runs it: `status` receives the program's exit
// status. Everything the steps capture lives until the run has ended.
inline void walk(mainWindowHarness& h, int& status)
{
    using namespace detail;
    const fs::path scans = h.folder() / "scans";
    ASSERT_TRUE(NUX::fixtures::writeDemo(scans));
    const NUX::fixtures::archPair truth = NUX::fixtures::generateArches(NUX::fixtures::demoParams());
    const NUX::fixtures::archFixture* arches[2] = {&truth.upper, &truth.lower};
    const std::string saved = h.file("treated.ortho");
    std::size_t teeth[2] = {};
    std::size_t stages = 0;

    // A new case from the two scans.
    h.user().chooseFile((scans / "upper.stl").string());
    h.user().chooseFile((scans / "lower.stl").string());
    newCaseRoad::chooseAndGoOn(h, true, true);
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the new case");
    h.frames(2).screenshot("road_01_new_case").then([&] {
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
    });

    // The widths: the page takes the upper arch first, then the lower one.
    for (unsigned int arch = 0; arch < 2; ++arch) {
        h.command("gItemMeasures").frames(2).screenshot(arch == 0 ? "road_02_widths_upper" : "road_03_widths_lower");
        h.then([&h, &arches, &teeth, arch] {
            ASSERT_EQ(h.state(), appState::teethMeasures);
            gwMeasuresTeeth* p = widthsPage(h);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->getShownArch(), arch);
            int slot = 0;
            for (const auto& [position, t] : byPosition(*arches[arch])) {
                // Two clicks, then the tooth chosen in the slot's list.
                EXPECT_TRUE(p->addPoint(gingivaJawFixture::toPoint(t->mesialContact), 0)) << t->fdi;
                EXPECT_TRUE(p->addPoint(gingivaJawFixture::toPoint(t->distalContact), 0)) << t->fdi;
                p->chooseTooth(slot, position);
                ++slot;
            }
            teeth[arch] = std::size_t(slot);
            EXPECT_TRUE(p->validateToothChoice());
            h.user().answer(IDYES);
            EXPECT_TRUE(h.click("gTMS_gNext"));
        });
        h.frames(1).waitIdle().then([&h, &arches, &teeth, arch] {
            EXPECT_EQ(h.state(), appState::work);
            const measurementTeethData& r = firstSet(h).teethMeasurements[arch];
            EXPECT_EQ(measuredCount(r), teeth[arch]);
            // Each stored width is the crown's true mesio-distal width.
            for (const auto& [position, t] : byPosition(*arches[arch])) {
                const auto& points = r.teeth[position].controlPoints;
                ASSERT_EQ(points.size(), 2u) << t->fdi;
                const NUX::MATH::point3<float> d = gingivaJawFixture::toPoint(t->mesialContact) -
                                                   gingivaJawFixture::toPoint(t->distalContact);
                EXPECT_NEAR((points[0].position - points[1].position).length(), d.length(), 0.01) << t->fdi;
            }
        });
    }

    // Both arches separated.
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        const std::string arch = jaw == 0 ? "upper" : "lower";
        separationRoad::startSeparation(h, jaw);
        h.frames(2).screenshot("road_04_outlines_" + arch);
        h.then([&h, &teeth, jaw] {
            EXPECT_EQ(separationRoad::wizard(h)->getDrawPage()->measuredTeeth().size(), teeth[jaw]);
        });
        separationRoad::toAccepted(h);
        h.frames(2).screenshot("road_05_network_" + arch);
        h.then([&] { EXPECT_TRUE(h.click(separationRoad::nextItem)); });
        h.waitUntil([&] { return h.state() == 106 && separationRoad::notBusy(h); }, "the local axes");
        h.frames(2).screenshot("road_06_axes_" + arch);
        h.then([&] { EXPECT_TRUE(h.click(separationRoad::nextItem)); });
        h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the work page");
        h.then([&h, &teeth, jaw] {
            toothSegmentationDescriptor& r = separationRoad::record(h, jaw);
            ASSERT_TRUE(r.isValid()) << jaw;
            EXPECT_EQ(r.countSegmentedTeeth(), teeth[jaw]);
            std::vector<unsigned int> cut;
            r.getSegmentedTeeth(cut);
            for (unsigned int t : cut) {
                const NUX::fixtures::exactMeshReport root =
                    NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*r.toothRoots[int(t)].getEditMesh()), false);
                EXPECT_TRUE(root.closed()) << "jaw " << jaw << " tooth " << t << ": " << root;
            }
        });
    }

    // A virtual setup: an upper tooth moved by the toolbox, an attachment on
    // it, a label on a molar, an IPR with its next neighbour; Next commits
    // it. The tooth is the one that touches its neighbour most closely (the
    // demo patient has spaces between some teeth, where no strip reaches).
    using teethPositionWindow::W;
    constexpr int molar = 2; // 16
    int moved = -1, movedFdi = 0;
    {
        const auto upper = byPosition(truth.upper);
        double closest = 1e9;
        for (std::size_t k = 0; k + 1 < upper.size(); ++k) {
            const NUX::fixtures::toothTruth& a = *upper[k].second;
            const NUX::fixtures::toothTruth& b = *upper[k + 1].second;
            for (const auto* pa : {&a.mesialContact, &a.distalContact})
                for (const auto* pb : {&b.mesialContact, &b.distalContact}) {
                    const double d = (gingivaJawFixture::toPoint(*pa) - gingivaJawFixture::toPoint(*pb)).length();
                    if (d < closest && upper[k].first != molar)
                        closest = d, moved = upper[k].first, movedFdi = a.fdi;
                }
        }
        ASSERT_GE(moved, 0);
    }
    h.then([&] {
        EXPECT_TRUE(h.enabled("gSetup_gVirtualSetup"));
        EXPECT_TRUE(h.click("gSetup_gVirtualSetup"));
    });
    h.waitUntil([&] { return teethPositionWindow::ready(h); }, "the teeth-position window");
    h.frames(2).screenshot("road_07_virtual_setup").then([&] {
        EXPECT_GE(h.drawnMeshes().size(), teeth[0] + teeth[1] + 2u);
        NUX::GUI::combobox* c = h.gui().getCombobox(W + "_gwToothToolbox_gTeethCombobox");
        ASSERT_NE(c, nullptr);
        int entry = -1;
        for (int i = 0; i < c->getItemCount(); ++i)
            entry = c->getWidgetCaption(i) == NUX::OS::fromUtf8(std::to_string(movedFdi)) ? i : entry;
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
        EXPECT_TRUE(p->onModelClicked(teethPositionWindow::buccalPick(*p, 0, moved), 0));
        ASSERT_NE(p->partManager.tab, nullptr);
        EXPECT_TRUE(p->partManager.tab->userSelect(1));
    });
    const std::string L = W + "_attachmentManager_label_";
    h.frames(1).then([&] {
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
        EXPECT_EQ(setup.layers.front().attachments.front().Index, moved);
        ASSERT_EQ(setup.labels.size(), 1u);
        EXPECT_EQ(setup.labels.front().Prefix, u"a");
        EXPECT_EQ(setup.layers.front().ipr.list.size(), 1u);
    });

    // The stages, with the default limits.
    h.then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                   "the time-line page")
        .frames(2)
        .screenshot("road_08_staging")
        .then([&] {
            h.user().answer(IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gNext"));
        })
        .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the staging")
        .then([&] {
            stages = firstSet(h).setups[0].timeLine.transitionModels.size();
            EXPECT_GT(stages, 1u);
            EXPECT_FALSE(h.drawnMeshes().empty());
            ASSERT_TRUE(h.click("gSetup_sAni_Play_gPlay"));
        });

    // Played back: the teeth and the gum move.
    h.waitUntil([&] { return h.window().getSetup()->animationControl.getT() > 0.3f; }, "the playback");
    h.screenshot("road_09_playback").then([&] {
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

    // Aligners for every model of the upper jaw: each stored shell sound.
    h.command("gShowUp").command("trayloom_gAligner").frames(2).screenshot("road_10_aligner").then([&] {
        ASSERT_EQ(h.state(), 1401u);
        auto* c = h.window().designer.getAlignerContainer();
        auto* p = c != nullptr ? dynamic_cast<NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline*>(c->page) : nullptr;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->modelCount(0), 1u + stages);
        ASSERT_TRUE(p->allModelsRadio->isEnabled());
        EXPECT_TRUE(p->allModelsRadio->userClick());
        ASSERT_TRUE(h.click("gwWizardContainerClearAligner_gNext"));
    });
    // All models: the scan and the start position keep no aligner, every
    // later model gets a closed, manifold shell.
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the aligners");
    h.frames(2).screenshot("road_11_aligners").then([&] {
        const auto& record = firstSet(h).setups[0].aligner;
        ASSERT_EQ(record.models.meshes.size(), 1u + stages);
        for (std::size_t k = 0; k < record.models.meshes.size(); ++k) {
            if (k < 2) {
                EXPECT_EQ(record.models.meshes[k].fn(), 0u) << k;
                continue;
            }
            const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[k]));
            EXPECT_TRUE(report.faces > 0 && report.closed() && report.manifold()) << "aligner " << k << ": " << report;
        }
    });

    // The occlusion of the arches, read only.
    // Every aligner stays as computed through the steps that follow.
    auto alignersKept = [&](const char* where) {
        h.then([&h, &stages, where] {
            const auto& meshes = firstSet(h).setups[0].aligner.models.meshes;
            EXPECT_EQ(meshes.size(), 1u + stages) << where;
            for (std::size_t k = 2; k < meshes.size(); ++k)
                EXPECT_GT(meshes[k].fn(), 0u) << "aligner " << k << " " << where;
        });
    };
    alignersKept("after the aligners");
    h.command("gShowUpDown").command("gItemOcclusionInspection").frames(2).screenshot("road_12_occlusion").then([&] {
        EXPECT_EQ(h.state(), appState::occlusion);
        EXPECT_GT(h.drawnMeshes().size(), 2u);
        EXPECT_TRUE(h.click("gwWizardContainerOI_gCancel"));
    });
    h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });

    alignersKept("after the occlusion");
    // Two stages of the upper arch compared.
    const std::string reference = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[0]";
    const std::string test = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[1]";
    h.command("gItem3DComparison").then([&] {
        ASSERT_EQ(h.state(), appState::comparisonLoad);
        EXPECT_TRUE(h.gui().selectItem(reference + "_gArch", 0));
        EXPECT_TRUE(h.gui().selectItem(reference + "_gStage", 0));
        EXPECT_TRUE(h.gui().selectItem(test + "_gArch", 0));
        EXPECT_TRUE(h.gui().selectItem(test + "_gStage", int(stages)));
    });
    h.command("gwWizardContainer3DComparisonLoad_gNext").frames(2).screenshot("road_13_comparison").then([&] {
        ASSERT_EQ(h.state(), appState::comparison);
        EXPECT_GT(h.window().getComparison()->getPage()->getStatistics().vertices, 0u);
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(h.window().getComparison()->getCancel()->getName())));
    });
    h.frames(1).waitIdle().then([&] { EXPECT_EQ(h.state(), appState::work); });

    alignersKept("after the comparison");
    // A virtual base under both arches.
    h.command("gItemVirtualBase").frames(2).screenshot("road_14_virtual_base").then([&] {
        EXPECT_EQ(h.state(), appState::virtualBase);
    });
    std::size_t basedSet = 0;
    h.command("virtualBase_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_TRUE(currentSet(h).hasVirtualBases);
        basedSet = h.app().getOrthoWorkSheet()->currentModelSet.cV();
    });

    alignersKept("after the virtual base");
    // The staged models exported as STL from the time-line page's tree.
    const fs::path exportFolder = h.folder() / "positions";
    fs::create_directories(exportFolder);
    h.then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                   "the time-line page again")
        .then([&] {
            h.user().chooseFile(exportFolder.string());
            ASSERT_TRUE(h.click("gwTimeLine_gVsTree_gExport0"));
        })
        .waitUntil([&] { return !timeLine(h)->getStageTree().isExporting() && h.idle(); }, "the export")
        .then([&] {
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
    alignersKept("after the export");
    h.then([&] {
            h.user().chooseFile(saved);
            EXPECT_TRUE(h.click("gItemSaveAs"));
        });

    // Saved and opened again: the widths, teeth, setup and stages are there.
    h.waitUntil([&] { return h.idle() && fs::exists(saved); }, "the save");
    h.openCase(saved).frames(2).screenshot("road_15_reopened").then([&] {
        ASSERT_EQ(h.state(), appState::work);
        for (unsigned int jaw = 0; jaw < 2; ++jaw) {
            EXPECT_EQ(measuredCount(firstSet(h).teethMeasurements[jaw]), teeth[jaw]) << jaw;
            EXPECT_EQ(separationRoad::record(h, jaw).countSegmentedTeeth(), teeth[jaw]) << jaw;
        }
        const setupDescriptor& upper = firstSet(h).setups[0];
        EXPECT_EQ(upper.virtualSetup.layers.size(), 1u);
        EXPECT_EQ(upper.virtualSetup.layers.front().attachments.size(), 1u);
        EXPECT_EQ(upper.virtualSetup.labels.size(), 1u);
        EXPECT_EQ(upper.virtualSetup.layers.front().ipr.list.size(), 1u);
        EXPECT_EQ(upper.timeLine.transitionModels.size(), stages);
        ASSERT_EQ(upper.aligner.models.meshes.size(), 1u + stages);
        for (std::size_t k = 0; k < upper.aligner.models.size(); ++k)
            EXPECT_EQ(upper.aligner.models.getFileName(k).empty(), k < 2) << "aligner " << k;
        ASSERT_LT(basedSet, h.app().getOrthoWorkSheet()->modelSets.size());
        EXPECT_TRUE(h.app().getOrthoWorkSheet()->orthoSet(basedSet)->hasVirtualBases) << "model set " << basedSet;
    });
    h.exitWithYes();
    status = h.run();
}

} // namespace wholeRoad
