// The tooth separation as a user runs it on the demo case: the setup tab's
// command, the refused scan frame and its alignment, the first outlines on
// the arch, Next over every measured tooth, the merged network, the cut, the
// local axes, and back on the work page with the teeth drawn; saved and
// reopened, the teeth are still there. Then the wizard's rules on the same
// program: the 8-point question, undo of one outline edit, a guide move that
// changes nothing, Cancel No and Yes, re-entering 104 without a second
// merge, and a cut that fails leaving the previous separation whole.
#include "tests/app/separationRoad.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/separationContainer.h"
#include "app/win1.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/pages/gw123Align.h"
#include "platform/os/osText.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"
#include "segmentation/gwCutToothLocalOrigo.h"
#include "segmentation/toothRoots.h"
#include "testing/archGenerator.h"
#include "testing/demoCase.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace separationRoad;
using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;
namespace fs = std::filesystem;


TEST(separationRoad, theDemoCaseIsSeparatedFromTheSetupTabSavedAndReopened)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    const std::string saved = h.file("separated.ortho");
    h.then([&] {
        // The wizard exists as the program builds it and found every widget it looks up.
        separationContainer* w = wizard(h);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isWidgetsInitialised());
        for (const winInterface* page : {static_cast<const winInterface*>(w),
                                         static_cast<const winInterface*>(w->getDrawPage()),
                                         static_cast<const winInterface*>(w->getAcceptPage()),
                                         static_cast<const winInterface*>(w->getLocalOrigoPage())})
            EXPECT_TRUE(page->getMissingWidgets().empty()) << page->getMissingWidgets().front();
        // Nothing to separate before a case is open.
        EXPECT_FALSE(h.enabled("gSetup_gSeparateLower"));
    });
    h.openCase(demo).then([&] {
        ASSERT_EQ(h.state(), 0u);
        EXPECT_TRUE(h.enabled("gSetup_gSeparateUpper"));
        EXPECT_TRUE(h.enabled("gSetup_gSeparateLower"));
    });
    startLowerSeparation(h);
    std::size_t measured = 0;
    h.then([&] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        measured = page->measuredTeeth().size();
        EXPECT_GE(measured, 12u);
        EXPECT_EQ(page->currentTooth(), page->measuredTeeth().front());
        // Every measured tooth has its first outline, drawn on the arch.
        const NUX::MESH::meshBox box = record(h, lowerJaw).gingiva.size() > 0
                                           ? h.app().getOrthoWorkSheet()->orthoSet(0)->getMesh(lowerJaw)
                                                 .getEditMesh()->computeBoundingBox()
                                           : NUX::MESH::meshBox{};
        for (unsigned int t : page->measuredTeeth())
            for (const auto& p : page->outlineNodes()[t].getPoints())
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(p[c], box.min[c] - 0.01f) << "tooth " << t;
                    EXPECT_LE(p[c], box.max[c] + 0.01f) << "tooth " << t;
                }
        for (unsigned int t : page->measuredTeeth()) {
            EXPECT_GE(wizard(h)->working().userOutlines[t].controlPoints.size(), 8u) << "tooth " << t;
            EXPECT_GE(page->outlineNodes()[t].getPoints().size(), 8u) << "tooth " << t;
        }
        EXPECT_FALSE(h.drawnMeshes().empty());
        // On the first tooth Prev is off, Undo too (one record), Next on.
        EXPECT_FALSE(h.enabled(prevItem));
        EXPECT_FALSE(h.enabled("gwCutToothDrawPolyline_gUndo"));
        EXPECT_TRUE(h.enabled(nextItem));
        EXPECT_TRUE(h.enabled("gwCutToothDrawPolyline_gClear"));
    });
    // Next over every tooth: the last one commits and goes on to 104.
    h.then([&] {
        for (std::size_t k = 1; k < measured; ++k) {
            EXPECT_TRUE(h.click(nextItem)) << k;
            EXPECT_EQ(wizard(h)->getDrawPage()->currentTooth(), wizard(h)->getDrawPage()->measuredTeeth()[k]);
        }
        EXPECT_TRUE(h.enabled(prevItem));
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 104 && notBusy(h) && wizard(h)->getAcceptPage()->mergeCount() == 1; },
                "the merged network");
    h.then([&] {
        gwCutToothAcceptPolylinePage* page = wizard(h)->getAcceptPage();
        EXPECT_TRUE(page->enclosingNothing().empty());
        EXPECT_GE(page->drawnNetworkLines(), measured);
        EXPECT_EQ(wizard(h)->working().cycles.size(), measured);
        EXPECT_FALSE(h.enabled(prevItem));
        EXPECT_TRUE(h.enabled("gwCutToothAcceptPolyline_gApply"));
        EXPECT_TRUE(h.click(nextItem));
        EXPECT_FALSE(h.enabled("gwCutToothAcceptPolyline_gApply")) << "Apply stays off while the cut runs";
        EXPECT_FALSE(h.enabled(nextItem));
        EXPECT_FALSE(h.enabled(cancelItem));
    });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "the local axes");
    h.then([&] {
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        EXPECT_EQ(page->segmentedTeeth().size(), measured);
        EXPECT_EQ(wizard(h)->getAcceptPage()->lastCutResult(), gwCutToothAcceptPolyline::CUT_OK);
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] {
        toothSegmentationDescriptor& r = record(h, lowerJaw);
        EXPECT_TRUE(r.isValid());
        std::vector<unsigned int> teeth;
        r.getSegmentedTeeth(teeth);
        EXPECT_EQ(teeth.size(), measured);
        for (unsigned int t : teeth) {
            SCOPED_TRACE("tooth " + std::to_string(t));
            EXPECT_FALSE(r.localOrigo[t] == NUX::MATH::matrix4<float>::identity());
            EXPECT_TRUE(r.rotationCenters[t].isComputed());
            EXPECT_TRUE(r.dimensions[t].isValid());
            const NUX::fixtures::exactMeshReport root =
                NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*r.toothRoots[int(t)].getEditMesh()), false);
            EXPECT_TRUE(root.closed()) << root;
        }
        // The work page draws the separated teeth.
        EXPECT_GT(h.drawnMeshes().size(), 2u + measured / 2);
        EXPECT_TRUE(h.enabled("gItemSave"));
        h.user().chooseFile(saved);
        EXPECT_TRUE(h.click("gItemSaveAs"));
    });
    h.waitUntil([&] { return h.idle() && fs::exists(saved); }, "the save");
    h.openCase(saved).then([&] {
        EXPECT_EQ(h.state(), 0u);
        EXPECT_TRUE(record(h, lowerJaw).isValid());
        EXPECT_EQ(record(h, lowerJaw).countSegmentedTeeth(), measured);
        EXPECT_GT(h.drawnMeshes().size(), 2u + measured / 2);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

namespace {

std::size_t questionsAsked(mainWindowHarness& h)
{
    std::size_t n = 0;
    for (const auto& r : h.user().requests())
        n += (r.style & 0xF) == NUX::GUI::MB::YESNO ? 1 : 0;
    return n;
}

} // namespace

// The rules a user meets on the drawing page and in the wizard: one outline
// edit undone and redone, a guide move that changes nothing, the 8-point
// question, Cancel No and Yes.
TEST(separationRoad, outlineEditsUndoTheEightPointQuestionAndCancel)
{
    mainWindowHarness h;
    // A case whose teeth were never measured: nothing to offer, said, and back to 0.
    h.openCase(h.writeCase("unmeasured.ortho", roadCase{})).then([&] {
        EXPECT_TRUE(h.click("gSetup_gSeparateLower"));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle() && h.messages().size() >= 2; }, "the refusal");
    h.then([&] {
        EXPECT_EQ(h.lastMessage(), h.app().getTextUtf8(gwCutToothDrawPolyline::noMeasuredToothText));
        EXPECT_EQ(record(h, lowerJaw).countSegmentedTeeth(), 0u);
    });
    h.openCase(h.writeDemoCase());
    startLowerSeparation(h);
    h.then([&] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        const unsigned int t = page->currentTooth();
        auto& outline = wizard(h)->working().userOutlines[t];
        const auto before = outline;
        ASSERT_GE(before.controlPoints.size(), 8u);
        // One point moved: one record, Undo on; Undo brings the outline back, Redo the move.
        const auto moved = before.controlPoints[2].position + NUX::MATH::point3<float>(0.3f, 0.0f, 0.0f);
        EXPECT_TRUE(page->moveOutlinePoint(2, moved));
        EXPECT_EQ(page->undoSize.cV(), 2u);
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gUndo"));
        EXPECT_TRUE(outline == before);
        EXPECT_FALSE(h.enabled("gwCutToothDrawPolyline_gUndo"));
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gRedo"));
        EXPECT_TRUE(outline.controlPoints[2].position == moved);
        EXPECT_TRUE(h.click("gwCutToothDrawPolyline_gUndo"));
        // A guide point put back where it is runs no detection and records nothing.
        const std::size_t runs = page->detectionRuns();
        const auto guidePoint = page->guide(t).controlPoints[0].position;
        EXPECT_TRUE(page->moveGuidePoint(0, guidePoint));
        EXPECT_EQ(page->detectionRuns(), runs);
        EXPECT_EQ(page->undoSize.cV(), 1u);
        EXPECT_TRUE(outline == before);
    });
    // 8 points pass; 7 ask: No stays on the tooth with its outline, Yes
    // empties it and goes on.
    struct row {
        std::size_t points;
        int answer; // 0: no question expected
        bool movesOn;
    };
    for (const row r : {row{8, 0, true}, row{7, IDNO, false}, row{7, IDYES, true}}) {
        h.then([&h, r] {
            SCOPED_TRACE(std::to_string(r.points) + " points, answer " + std::to_string(r.answer));
            gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
            const unsigned int t = page->currentTooth();
            auto& outline = wizard(h)->working().userOutlines[t];
            outline.controlPoints.resize(r.points);
            const std::size_t asked = questionsAsked(h);
            if (r.answer != 0)
                h.user().answer(r.answer);
            EXPECT_TRUE(h.click(nextItem));
            EXPECT_EQ(questionsAsked(h), asked + (r.answer != 0 ? 1 : 0));
            EXPECT_EQ(page->currentTooth() != t, r.movesOn);
            EXPECT_EQ(outline.controlPoints.size(), r.answer == IDYES ? 0u : r.points);
            if (!r.movesOn)
                outline.controlPoints.resize(r.points + 1);
        });
    }
    // Cancel: No keeps everything, Yes resets the wizard and goes back to 0.
    h.then([&] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        const unsigned int t = page->currentTooth();
        const auto outlines = wizard(h)->working().userOutlines;
        h.user().answer(IDNO);
        EXPECT_TRUE(h.click(cancelItem));
        EXPECT_EQ(page->currentTooth(), t);
        EXPECT_TRUE(wizard(h)->working().userOutlines == outlines);
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(cancelItem));
        EXPECT_EQ(page->currentTooth(), gwCutToothDrawPolyline::noTooth);
        for (const auto& o : wizard(h)->working().userOutlines)
            EXPECT_TRUE(o.controlPoints.empty());
        EXPECT_EQ(record(h, lowerJaw).countSegmentedTeeth(), 0u);
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

// A separation done, then done again: a cut that fails leaves the previous
// teeth and outlines whole and keeps the page in 104; an accepted jaw
// re-entering 104 is not merged again; roots imported from an STL file take
// root type 1; removing them gives extruded roots and recomputed centres.
TEST(separationRoad, aFailedCutKeepsThePreviousSeparationAndRootsComeAndGo)
{
    mainWindowHarness h;
    const std::string rootsFile = h.file("roots.stl");
    NUX::MATH::matrix4<float> placed = NUX::MATH::matrix4<float>::identity();
    h.openCase(h.writeDemoCase());
    startLowerSeparation(h, &placed);
    toAccepted(h);
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "the local axes");

    // Re-entering 104 for the accepted jaw shows its network without a merge.
    std::size_t merges = 0;
    h.then([&] {
        merges = wizard(h)->getAcceptPage()->mergeCount();
        h.app().stateManager->changeTo(104u);
    });
    h.waitUntil([&] { return h.state() == 104 && notBusy(h); }, "104 again");
    h.then([&] {
        EXPECT_EQ(wizard(h)->getAcceptPage()->mergeCount(), merges);
        EXPECT_GT(wizard(h)->getAcceptPage()->drawnNetworkLines(), 0u);
        h.app().stateManager->changeTo(106u);
    });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "106 again");

    // Roots from an STL file: the demo's roots, placed as the scan was.
    std::uint8_t caseGumAlpha = 0;
    h.then([&] {
        const NUX::fixtures::archGenerator generator(NUX::fixtures::demoParams());
        NUX::fixtures::fixtureMesh roots = generator.roots(NUX::fixtures::jaw::lower).mesh;
        for (auto& v : roots.vertices) {
            const auto p = placed.transformPoint(NUX::MATH::point3<float>(float(v.x), float(v.y), float(v.z)));
            v = NUX::fixtures::vec3f{p.x, p.y, p.z};
        }
        std::string error;
        ASSERT_TRUE(NUX::fixtures::writeStl(rootsFile, roots, true, &error)) << error;
        h.user().chooseFile(rootsFile);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gItemImportRoots"));
    });
    h.waitUntil([&] { return h.state() == 1096; }, "the roots' alignment");
    h.then([&] { EXPECT_TRUE(h.click("win1Alignment_gNext")); });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h) && !wizard(h)->getLocalOrigoPage()->isWorking(); },
                "the imported roots");
    h.then([&] {
        const toothSegmentationDescriptor& w = wizard(h)->working();
        std::size_t imported = 0;
        for (unsigned int t : wizard(h)->getLocalOrigoPage()->segmentedTeeth())
            imported += w.roots[t].Type == 1 ? 1 : 0;
        EXPECT_GE(imported, wizard(h)->getLocalOrigoPage()->segmentedTeeth().size() / 2);
        // The opacity sliders: roots hidden at 0, the gingiva at 80.
        caseGumAlpha = record(h, lowerJaw).gingiva[0].renderStates.material.diffuse.cV().a;
        ASSERT_NE(caseGumAlpha, 80);
        h.gui().getSlider("gwCutToothLocalOrigo_gSliderTeeth")->userSetValue(0.0f);
        h.gui().getSlider("gwCutToothLocalOrigo_gSliderGingiva")->userSetValue(80.0f);
    });
    h.waitUntil(
        [&] {
            const auto& scene = wizard(h)->getLocalOrigoPage()->scene;
            const auto set = workSheet::CROWN_SET(lowerJaw & 1u);
            const auto* gum = scene.getModelData(NUX::COMMON::displaySG::MESH_GINGIVA, set, 0);
            if (gum == nullptr || gum->mesh->renderStates.material.diffuse.cV().a != 80)
                return false;
            for (std::size_t i = 0; i < scene.getSize(NUX::COMMON::displaySG::MESH_ROOT, set); ++i)
                if (scene.getModelData(NUX::COMMON::displaySG::MESH_ROOT, set, i)->visible.cV())
                    return false;
            return true;
        },
        "the roots hidden and the gingiva translucent");
    h.then([&] {
        // The case's own gingiva keeps its opacity: the page tints a copy.
        EXPECT_EQ(record(h, lowerJaw).gingiva[0].renderStates.material.diffuse.cV().a, caseGumAlpha);
        const toothSegmentationDescriptor& w = wizard(h)->working();
        // A root-based centre follows its root when the roots go.
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        page->selectTooth(1);
        const unsigned int t = page->currentTooth();
        ASSERT_TRUE(h.gui().selectItem("gwCutToothLocalOrigo_gComboboxRCType", 1));
        EXPECT_EQ(w.rotationCenters[t].Type, 1);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gItemDeleteRoots"));
        const toothSegmentationDescriptor& r = record(h, lowerJaw);
        const auto expected = computeRotationCenter(
            1, w.toothRoots[int(t)].getEditMesh()->computeBoundingBox(),
            r.teeth[int(t)].getEditMesh()->computeBoundingBox(), jawAxis(int(lowerJaw)), w.localOrigo[t],
            w.rotationCenters[t].Perc);
        EXPECT_TRUE(w.rotationCenters[t].RotationCenter == expected);
        for (unsigned int s : page->segmentedTeeth())
            EXPECT_EQ(w.roots[s].Type, 0);
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");

    // Separated again, with a cut that cannot find its cycles: the case keeps its teeth.
    std::vector<std::size_t> teethFaces;
    std::array<NUX::SEGMENTATION::outlinePolyline, 16> outlines;
    h.then([&] {
        const toothSegmentationDescriptor& r = record(h, lowerJaw);
        for (int t = 0; t < 16; ++t)
            teethFaces.push_back(r.teeth[t].fn());
        outlines = r.userOutlines;
    });
    startLowerSeparation(h);
    toAccepted(h);
    h.then([&] {
        wizard(h)->working().cycles.clear();
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return notBusy(h) && !wizard(h)->getAcceptPage()->isWorking(); }, "the failed cut");
    h.then([&] {
        EXPECT_EQ(h.state(), 104u);
        EXPECT_NE(wizard(h)->getAcceptPage()->lastCutResult(), gwCutToothAcceptPolyline::CUT_OK);
        const toothSegmentationDescriptor& r = record(h, lowerJaw);
        EXPECT_TRUE(r.isValid());
        EXPECT_TRUE(r.userOutlines == outlines);
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(r.teeth[t].fn(), teethFaces[std::size_t(t)]) << t;
        EXPECT_TRUE(h.enabled(nextItem));
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(cancelItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] { EXPECT_TRUE(record(h, lowerJaw).userOutlines == outlines); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

// What the user sees once the arch is cut (state 106): every cut tooth its
// own mesh in the view, in the teeth colour, the gingiva in its own; the
// teeth chart in the page's column with the cut teeth light blue and the
// other places white; the setup tab's stage lists still naming the arches
// (not blank) while the wizard is open.
TEST(separationRoad, theCutArchIsShownToothByToothWithTheChartAndTheStageLists)
{
    mainWindowHarness h;
    h.openCase(h.writeDemoCase());
    startLowerSeparation(h);
    toAccepted(h);
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "the local axes");
    h.frames(2).then([&] {
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        const std::vector<unsigned int>& cut = page->segmentedTeeth();
        ASSERT_GE(cut.size(), 12u);
        const auto drawn = h.drawnMeshes();
        const auto isDrawn = [&drawn](const NUX::MESH::EDITING::editMeshNode* m) {
            return std::find(drawn.begin(), drawn.end(), m) != drawn.end();
        };
        // Each cut tooth (crown with its root) drawn on its own, at its place on the arch.
        const toothSegmentationDescriptor& w = wizard(h)->working();
        const auto& scene = page->scene;
        std::size_t teethDrawn = 0;
        for (unsigned int t : cut) {
            SCOPED_TRACE("tooth " + std::to_string(t));
            const NUX::MESH::EDITING::editMeshNode* mesh = &w.toothRoots[int(t)];
            const auto roots = scene.getMesh(NUX::COMMON::displaySG::MESH_ROOT, workSheet::LOWER_CROWN);
            EXPECT_NE(std::find(roots.begin(), roots.end(), mesh), roots.end()) << "the tooth is not in the view";
            EXPECT_TRUE(isDrawn(mesh));
            teethDrawn += isDrawn(mesh) ? 1 : 0;
            // Where the cut crown stands: its middle lies within the tooth drawn.
            const auto crown = record(h, lowerJaw).teeth[int(t)].getEditMesh()->computeBoundingBox();
            const auto tooth = mesh->getEditMesh()->computeBoundingBox();
            for (int c = 0; c < 3; ++c) {
                const float middle = (crown.min[c] + crown.max[c]) * 0.5f;
                EXPECT_GE(middle, tooth.min[c]);
                EXPECT_LE(middle, tooth.max[c]);
            }
        }
        EXPECT_EQ(teethDrawn, cut.size());
        const auto* gum = scene.getMesh(NUX::COMMON::displaySG::MESH_GINGIVA, workSheet::LOWER_CROWN, 0);
        ASSERT_NE(gum, nullptr);
        EXPECT_TRUE(isDrawn(gum));
        // Teeth and gingiva in their own colours.
        const NUX::CORE::color gumColour = gum->getMeshMaterial()->material.diffuse.cV();
        for (unsigned int t : cut)
            EXPECT_NE(w.toothRoots[int(t)].getMeshMaterial()->material.diffuse.cV(), gumColour) << t;
        // The chart: shown inside the page's tool box, the cut teeth light blue.
        gToolboxTeeth& chart = h.window().toolboxTeeth;
        ASSERT_NE(chart.container, nullptr);
        bool shown = true, inPage = false;
        for (const NUX::GUI::widget* p = chart.container; p != nullptr; p = p->getParent()) {
            shown = shown && p->isVisible();
            inPage = inPage || p == h.gui().getWidget("gwCutToothLocalOrigo_gToolbox");
        }
        EXPECT_TRUE(shown) << "the teeth chart is hidden";
        EXPECT_TRUE(inPage) << "the teeth chart is not in the page's column";
        for (int t = 0; t < 16; ++t) {
            const bool isCut = std::find(cut.begin(), cut.end(), unsigned(t)) != cut.end();
            EXPECT_EQ(chart.getToothColor(workSheet::LOWER_CROWN, t),
                      isCut ? NUX::CORE::color(179, 209, 237, 255) : NUX::CORE::color(255, 255, 255, 255))
                << t;
        }
        for (const std::string& fault : h.layoutFaults("gwCutToothLocalOrigo_gToolbox"))
            ADD_FAILURE() << fault;
        // A crown of the chart chooses that tooth, as the list does; an uncut place nothing.
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(chart.getTooth(workSheet::LOWER_CROWN, int(cut[1]))->getName())));
        EXPECT_EQ(page->currentTooth(), cut[1]);
        EXPECT_TRUE(page->frameManipulator().isVisible());
        EXPECT_TRUE(h.click(NUX::OS::toUtf8(chart.getTooth(workSheet::UPPER_CROWN, 3)->getName())));
        EXPECT_EQ(page->currentTooth(), cut[1]);
        page->selectTooth(0);
        // The stage lists name the arches, as before the wizard.
        for (const char* list : {"gSetup_gStageUpper", "gSetup_gStageLower"}) {
            const auto* c = h.gui().getCombobox(list);
            ASSERT_NE(c, nullptr) << list;
            EXPECT_GE(c->getItemCount(), 1) << list;
            EXPECT_FALSE(c->getCaption().empty()) << list << " stands blank";
        }
        EXPECT_EQ(NUX::OS::toUtf8(h.gui().getCombobox("gSetup_gStageLower")->getCaption()), "Lower arch");
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] {
        // Off the page, the chart goes with it.
        bool shown = true;
        for (const NUX::GUI::widget* p = h.window().toolboxTeeth.container; p != nullptr; p = p->getParent())
            shown = shown && p->isVisible();
        EXPECT_FALSE(shown);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
