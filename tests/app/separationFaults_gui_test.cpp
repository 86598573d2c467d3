// The separation's failure paths as a user meets them on the demo case, from
// the setup tab's command: a new separation over staged work is asked for
// and the stages go only with a successful cut; an outline that encloses
// nothing is named and keeps the page in 104; a worker that cannot be started
// clears "BUSY", says why and loses nothing; roots imported from the case's
// root model keep the frames the user turned; teeth whose measuring failed
// are named.
#include "tests/app/separationRoad.h"

#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/separationContainer.h"
#include "engine_types/system/thread.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"
#include "segmentation/gwCutToothLocalOrigo.h"
#include "segmentation/toothRoots.h"
#include "tests/engine_types/mesh/algo/algoFixtures.h"
#include "testing/archGenerator.h"
#include "testing/demoCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace separationRoad;
using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

setupDescriptor& lowerSetup(mainWindowHarness& h) { return h.app().getOrthoWorkSheet()->orthoSet(0)->setups[lowerJaw]; }

std::size_t questionsAsked(mainWindowHarness& h)
{
    std::size_t n = 0;
    for (const auto& r : h.user().requests())
        n += (r.style & 0xF) == NUX::GUI::MB::YESNO ? 1 : 0;
    return n;
}

std::string text(mainWindowHarness& h, int id) { return h.app().getTextUtf8(std::size_t(id)); }

// Teeth of the jaw's record with a cut crown.
std::size_t cutTeeth(mainWindowHarness& h)
{
    std::size_t n = 0;
    for (int t = 0; t < 16; ++t)
        n += record(h, lowerJaw).teeth[t].fn() > 0 ? 1 : 0;
    return n;
}

// Next over every measured tooth but the last.
void toLastTooth(mainWindowHarness& h)
{
    h.then([&h] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        for (std::size_t k = 1; k < page->measuredTeeth().size(); ++k)
            EXPECT_TRUE(h.click(nextItem)) << k;
        EXPECT_EQ(page->currentTooth(), page->measuredTeeth().back());
    });
}

} // namespace

// Staged work, an outline enclosing nothing, and workers that cannot start.
TEST(separationFaults, stagedWorkIsAskedForAndNothingIsLostWhenAStepCannotGoOn)
{
    mainWindowHarness h;
    h.openCase(h.writeDemoCase());
    h.then([&] {
        // The lower arch has aligners built on its separation.
        lowerSetup(h).aligner.models.add(NUX::MESH::EDITING::editMeshNode(), u"lowerjaw_clear_aligner_1.stl");
        ASSERT_TRUE(wizard(h)->hasStagedWork(lowerJaw));
    });
    startLowerSeparation(h);
    h.then([&] {
        // The tooth chart and Prev move between measured teeth only; an
        // unmeasured position is said to be so.
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        const std::vector<unsigned int> m = page->measuredTeeth();
        ASSERT_GE(m.size(), 3u);
        for (unsigned int t = 0; t < 16; ++t) {
            if (std::find(m.begin(), m.end(), t) != m.end())
                continue;
            page->onToothChartClick(t);
            const std::string crown = std::to_string(wizard(h)->caseData()->crownNumber(lowerJaw, t));
            EXPECT_EQ(h.lastMessage(), text(h, gwCutToothDrawPolyline::toothText) + " " + crown + " - " +
                                           text(h, gwCutToothDrawPolyline::notMeasuredText));
            EXPECT_EQ(page->currentTooth(), m[0]);
            break;
        }
        page->onToothChartClick(m[2]);
        EXPECT_EQ(page->currentTooth(), m[2]);
        EXPECT_TRUE(h.click(prevItem));
        EXPECT_EQ(page->currentTooth(), m[1]);
        page->onToothChartClick(m[0]);
        EXPECT_EQ(page->currentTooth(), m[0]);
        EXPECT_FALSE(h.enabled(prevItem));
    });
    toLastTooth(h);
    std::array<NUX::SEGMENTATION::outlinePolyline, 16> before;
    unsigned int empty = 0;
    h.then([&] {
        before = record(h, lowerJaw).userOutlines;
        // No: nothing is committed, the last tooth stays current.
        const std::size_t asked = questionsAsked(h);
        h.user().answer(IDNO);
        EXPECT_TRUE(h.click(nextItem));
        EXPECT_EQ(questionsAsked(h), asked + 1);
        EXPECT_EQ(h.lastMessage(), text(h, gwCutToothDrawPolyline::discardStagesText));
        EXPECT_EQ(h.state(), 103u);
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        EXPECT_EQ(page->currentTooth(), page->measuredTeeth().back());
        EXPECT_TRUE(record(h, lowerJaw).userOutlines == before);
        // One outline drawn as eight points on one spot: it encloses nothing.
        empty = page->measuredTeeth()[1];
        auto& o = wizard(h)->working().userOutlines[empty];
        ASSERT_FALSE(o.controlPoints.empty());
        const auto spot = o.controlPoints.front();
        o.controlPoints.assign(8, spot);
        // Yes: the outlines go to the accept page.
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 104 && notBusy(h) && wizard(h)->getAcceptPage()->mergeCount() == 1; },
                "the merged network");
    const auto emptyMessage = [&] {
        const std::string crown = std::to_string(wizard(h)->caseData()->crownNumber(lowerJaw, empty));
        const std::string m = h.lastMessage();
        return m.find(text(h, gwCutToothAcceptPolylinePage::enclosingNothingText)) == 0 &&
               m.find(crown) != std::string::npos;
    };
    h.then([&] {
        gwCutToothAcceptPolylinePage* page = wizard(h)->getAcceptPage();
        EXPECT_EQ(page->enclosingNothing(), std::vector<unsigned int>{empty});
        EXPECT_TRUE(emptyMessage()) << h.lastMessage();
        // Next says it again and cuts nothing.
        const std::size_t said = h.messages().size();
        EXPECT_TRUE(h.click(nextItem));
        EXPECT_EQ(h.messages().size(), said + 1);
        EXPECT_TRUE(emptyMessage()) << h.lastMessage();
        EXPECT_FALSE(page->isWorking());
        EXPECT_TRUE(notBusy(h));
    });
    h.frames(3).then([&] {
        EXPECT_EQ(h.state(), 104u);
        EXPECT_EQ(cutTeeth(h), 0u);
        EXPECT_EQ(lowerSetup(h).aligner.models.size(), 1u);
        // Cancel, Yes: the case's outlines are as they were before the commit.
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(cancelItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] {
        EXPECT_TRUE(record(h, lowerJaw).userOutlines == before);
        EXPECT_EQ(lowerSetup(h).aligner.models.size(), 1u);
    });

    // Again, with every outline sound; the cut's worker cannot be started once.
    startLowerSeparation(h);
    toLastTooth(h);
    h.then([&] {
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 104 && notBusy(h) && !wizard(h)->getAcceptPage()->isWorking(); },
                "the merged network");
    h.then([&] {
        EXPECT_TRUE(wizard(h)->getAcceptPage()->enclosingNothing().empty());
        NUX::SYSTEM::thread::refuseStarts(1);
        EXPECT_TRUE(h.click(nextItem));
        NUX::SYSTEM::thread::refuseStarts(0);
        EXPECT_TRUE(notBusy(h));
        EXPECT_FALSE(wizard(h)->getAcceptPage()->isWorking());
        EXPECT_EQ(h.lastMessage(), text(h, gwCutToothAcceptPolylinePage::startFailedText));
    });
    h.frames(3).then([&] {
        EXPECT_EQ(h.state(), 104u);
        EXPECT_TRUE(record(h, lowerJaw).userOutlines == before) << "the outlines of a cut that never ran stay out";
        EXPECT_EQ(cutTeeth(h), 0u);
        EXPECT_EQ(lowerSetup(h).aligner.models.size(), 1u);
        EXPECT_TRUE(h.enabled(nextItem));
        EXPECT_TRUE(h.enabled("gwCutToothAcceptPolyline_gApply"));
        // Apply's merge cannot start either: said, and the network stays.
        const std::size_t lines = wizard(h)->getAcceptPage()->drawnNetworkLines();
        NUX::SYSTEM::thread::refuseStarts(1);
        EXPECT_TRUE(h.click("gwCutToothAcceptPolyline_gApply"));
        NUX::SYSTEM::thread::refuseStarts(0);
        EXPECT_TRUE(notBusy(h));
        EXPECT_EQ(h.lastMessage(), text(h, gwCutToothAcceptPolylinePage::startFailedText));
        EXPECT_EQ(wizard(h)->getAcceptPage()->drawnNetworkLines(), lines);
        EXPECT_FALSE(wizard(h)->working().cycles.empty());
        // Now the cut runs: the stages go with it.
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "the local axes");
    h.then([&] {
        EXPECT_GT(cutTeeth(h), 0u);
        EXPECT_EQ(lowerSetup(h).aligner.models.size(), 0u);
        EXPECT_FALSE(wizard(h)->hasStagedWork(lowerJaw));
        // The store's worker cannot be started: said, the page keeps its teeth.
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        const matrix4f frame = wizard(h)->working().localOrigo[page->segmentedTeeth().front()];
        NUX::SYSTEM::thread::refuseStarts(1);
        EXPECT_TRUE(h.click(nextItem));
        NUX::SYSTEM::thread::refuseStarts(0);
        EXPECT_TRUE(notBusy(h));
        EXPECT_EQ(h.lastMessage(), text(h, gwCutToothLocalOrigo::startFailedText));
        EXPECT_TRUE(wizard(h)->working().localOrigo[page->segmentedTeeth().front()] == frame);
        EXPECT_GT(h.drawnMeshes().size(), page->segmentedTeeth().size());
    });
    h.frames(3).then([&] {
        EXPECT_EQ(h.state(), 106u);
        EXPECT_TRUE(h.enabled(nextItem));
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] { EXPECT_TRUE(record(h, lowerJaw).isValid()); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

// Roots from the case's own root model: the question, the alignment, the
// split; a frame the user turned stays, the others take their defaults; a
// root split that cannot start keeps the roots there were. Then a tooth whose
// measuring fails is named when the separation is stored.
TEST(separationFaults, rootImportKeepsTheUserFramesAndUnmeasuredTeethAreNamed)
{
    mainWindowHarness h;
    matrix4f placed = matrix4f::identity();
    h.openCase(h.writeDemoCase());
    startLowerSeparation(h, &placed);
    toAccepted(h);
    h.then([&] { EXPECT_TRUE(h.click(nextItem)); });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h); }, "the local axes");

    unsigned int turned = 0;
    matrix4f turnedFrame;
    std::size_t auxFaces = 0;
    h.then([&] {
        // The case holds the demo's roots as its root model, placed as the scan was.
        const NUX::fixtures::archGenerator generator(NUX::fixtures::demoParams());
        NUX::fixtures::fixtureMesh roots = generator.roots(NUX::fixtures::jaw::lower).mesh;
        for (auto& v : roots.vertices) {
            const auto p = placed.transformPoint(NUX::MATH::point3<float>(float(v.x), float(v.y), float(v.z)));
            v = NUX::fixtures::vec3f{p.x, p.y, p.z};
        }
        auto& aux = h.app().getOrthoWorkSheet()->getAuxMesh(modelSet::AUX_ROOT, workSheet::LOWER_CROWN);
        *aux.getEditMesh() = algoFixtures::fromFixture(roots);
        auxFaces = aux.fn();
        ASSERT_GT(auxFaces, 0u);
        // The user turns one tooth's frame by 10 degrees about its long axis.
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        page->selectTooth(2);
        turned = page->currentTooth();
        ASSERT_NE(turned, gwCutToothLocalOrigo::noTooth);
        const float a = 10.0f * 3.14159265f / 180.0f;
        matrix4f turn = matrix4f::identity();
        turn(0, 0) = std::cos(a), turn(0, 2) = -std::sin(a), turn(2, 0) = std::sin(a), turn(2, 2) = std::cos(a);
        turnedFrame = turn * wizard(h)->working().localOrigo[turned];
        page->onLocalOrigoManipulated(turnedFrame);
        ASSERT_TRUE(wizard(h)->working().localOrigo[turned] == turnedFrame);
        // Import, Yes to the case's root model.
        const std::size_t asked = questionsAsked(h);
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gItemImportRoots"));
        EXPECT_EQ(questionsAsked(h), asked + 1);
        EXPECT_EQ(h.lastMessage(), text(h, gwCutToothLocalOrigo::rootModelQuestionText));
    });
    h.waitUntil([&] { return h.state() == 1096; }, "the roots' alignment");
    h.then([&] { EXPECT_TRUE(h.click("win1Alignment_gNext")); });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h) && !wizard(h)->getLocalOrigoPage()->isWorking(); },
                "the imported roots");
    std::array<int, 16> rootTypes{};
    h.then([&] {
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        const toothSegmentationDescriptor& w = wizard(h)->working();
        EXPECT_TRUE(w.localOrigo[turned] == turnedFrame) << "the import replaced the frame the user set";
        std::size_t imported = 0;
        for (unsigned int t : page->segmentedTeeth()) {
            imported += w.roots[t].Type == 1 ? 1 : 0;
            EXPECT_GT(w.toothRoots[int(t)].fn(), 0u) << t;
            // The record's one model slot holds the imported root.
            EXPECT_EQ(w.roots[t].Type == 1, w.roots[t].isValid()) << t;
        }
        EXPECT_GE(imported, page->segmentedTeeth().size() / 2);
        for (int t = 0; t < 16; ++t)
            rootTypes[std::size_t(t)] = w.roots[t].Type;
        // The case's root model stays whole.
        EXPECT_EQ(h.app().getOrthoWorkSheet()->getAuxMesh(modelSet::AUX_ROOT, workSheet::LOWER_CROWN).fn(), auxFaces);
        // Compute-default then puts every frame back to its default.
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gComputeDefault"));
        EXPECT_FALSE(w.localOrigo[turned] == turnedFrame);
        // A second import whose split cannot start: said, the roots stay.
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gItemImportRoots"));
    });
    h.waitUntil([&] { return h.state() == 1096; }, "the roots' alignment again");
    h.then([&] {
        NUX::SYSTEM::thread::refuseStarts(1);
        EXPECT_TRUE(h.click("win1Alignment_gNext"));
    });
    h.waitUntil([&] { return h.state() == 106 && notBusy(h) && h.lastMessage() ==
                                 text(h, gwCutToothLocalOrigo::startFailedText); },
                "the refused split");
    h.then([&] {
        NUX::SYSTEM::thread::refuseStarts(0);
        const toothSegmentationDescriptor& w = wizard(h)->working();
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(w.roots[t].Type, rootTypes[std::size_t(t)]) << t;
            if (w.roots[t].Type == 1) {
                EXPECT_GT(w.roots[t].rootModel.size() > 0 ? w.roots[t].rootModel[0].fn() : 0u, 0u) << t;
            }
        }
        // Apply-to-all: every tooth takes the controls' length, percentage
        // and type, and its centre follows (on the root at 30 %).
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        ASSERT_EQ(page->currentTooth(), gwCutToothLocalOrigo::noTooth);
        page->rootLength().setValue(9.0f, false);
        page->rotationCenterPerc().setValue(30.0f, false);
        ASSERT_TRUE(h.gui().selectItem("gwCutToothLocalOrigo_gComboboxRCType", 1));
        EXPECT_TRUE(h.click("gwCutToothLocalOrigo_gApplyToAll"));
        const toothSegmentationDescriptor& r = record(h, lowerJaw);
        for (unsigned int t : page->segmentedTeeth()) {
            SCOPED_TRACE("tooth " + std::to_string(t));
            EXPECT_EQ(w.roots[t].Length, 9.0f);
            EXPECT_EQ(w.rotationCenters[t].Perc, 30.0f);
            EXPECT_EQ(w.rotationCenters[t].Type, 1);
            const auto expected = computeRotationCenter(
                1, w.toothRoots[int(t)].getEditMesh()->computeBoundingBox(),
                r.teeth[int(t)].getEditMesh()->computeBoundingBox(), jawAxis(int(lowerJaw)), w.localOrigo[t], 30.0f);
            EXPECT_TRUE(w.rotationCenters[t].RotationCenter == expected);
        }
        // A tooth whose frame has collapsed cannot be measured: named at the store.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                wizard(h)->working().localOrigo[turned](r, c) = 0.0f;
        EXPECT_TRUE(h.click(nextItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] {
        gwCutToothLocalOrigo* page = wizard(h)->getLocalOrigoPage();
        EXPECT_EQ(page->unmeasuredTeeth(), std::vector<unsigned int>{turned});
        bool named = false;
        const std::string crown = std::to_string(wizard(h)->caseData()->crownNumber(lowerJaw, turned));
        for (const std::string& m : h.messages())
            named = named || (m.find(text(h, gwCutToothLocalOrigo::measuringFailedText)) == 0 &&
                              m.find(crown) != std::string::npos);
        EXPECT_TRUE(named) << h.lastMessage();
        const toothSegmentationDescriptor& r = record(h, lowerJaw);
        for (unsigned int t : page->segmentedTeeth())
            EXPECT_EQ(r.dimensions[t].isValid(), t != turned) << t;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

// The first outlines' worker cannot be started when the user asks for a
// separation: said, BUSY cleared, the wizard left for the work page with the
// case as it was; the next click on the command starts anew and proposes.
TEST(separationFaults, aFirstOutlinePassThatCannotStartLeavesTheWizardCleanly)
{
    mainWindowHarness h;
    h.openCase(h.writeDemoCase());
    std::array<NUX::SEGMENTATION::outlinePolyline, 16> before;
    std::size_t drawn = 0;
    h.then([&] {
        before = record(h, lowerJaw).userOutlines;
        drawn = h.drawnMeshes().size();
        ASSERT_GT(drawn, 0u);
        NUX::SYSTEM::thread::refuseStarts(1);
        EXPECT_TRUE(h.click("gSetup_gSeparateLower"));
    });
    h.waitUntil([&] { return h.lastMessage() == text(h, gwCutToothDrawPolyline::startFailedText); },
                "the refused first outlines said");
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.then([&] {
        NUX::SYSTEM::thread::refuseStarts(0);
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        EXPECT_FALSE(page->isWorking());
        EXPECT_EQ(page->currentTooth(), gwCutToothDrawPolyline::noTooth);
        EXPECT_TRUE(notBusy(h));
        EXPECT_TRUE(record(h, lowerJaw).userOutlines == before) << "a separation that never started changed the case";
        EXPECT_EQ(cutTeeth(h), 0u);
        // What the user sees: the work page's arches and the commands back.
        EXPECT_EQ(h.drawnMeshes().size(), drawn);
        EXPECT_TRUE(h.enabled("gSetup_gSeparateLower"));
        EXPECT_TRUE(h.enabled("gSetup_gSeparateUpper"));
        EXPECT_FALSE(wizard(h)->NUX::GUI::window::visible.cV()) << "the wizard is still on screen";
        EXPECT_FALSE(wizard(h)->getDrawPage()->isShownOnScreen());
    });
    // Again: this time the worker starts and proposes the outlines.
    startLowerSeparation(h);
    h.then([&] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        const unsigned int first = page->measuredTeeth().front();
        EXPECT_EQ(page->currentTooth(), first);
        EXPECT_GE(wizard(h)->working().userOutlines[first].controlPoints.size(), 8u);
        h.user().answer(IDYES);
        EXPECT_TRUE(h.click(cancelItem));
    });
    h.waitUntil([&] { return h.state() == 0 && h.idle(); }, "the work page");
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
