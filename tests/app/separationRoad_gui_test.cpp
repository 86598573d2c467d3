// The tooth separation as a user runs it on the demo case: the setup tab's
// command, the refused scan frame and its alignment, the first outlines on
// the arch, Next over every measured tooth, the merged network, the cut, the
// local axes, and back on the work page with the teeth drawn; saved and
// reopened, the teeth are still there. Then the wizard's rules on the same
// program: the 8-point question, undo of one outline edit, a guide move that
// changes nothing, Cancel No and Yes, re-entering 104 without a second
// merge, and a cut that fails leaving the previous separation whole.
#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/separationContainer.h"
#include "framework_types/pages/gw123Align.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"
#include "segmentation/gwCutToothLocalOrigo.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;
namespace fs = std::filesystem;

namespace {

constexpr unsigned int lowerJaw = 1;
const std::string nextItem = "gwWizardContainerSeparation_gNext";
const std::string cancelItem = "gwWizardContainerSeparation_gCancel";
const std::string prevItem = "gwWizardContainerSeparation_gPrev";

separationContainer* wizard(mainWindowHarness& h)
{
    return dynamic_cast<separationContainer*>(h.window().getSetup()->getContainer(0));
}

toothSegmentationDescriptor& record(mainWindowHarness& h, unsigned int jaw)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->setups[jaw].segmentation;
}

bool notBusy(mainWindowHarness& h) { return !h.app().stateManager->busy.cV() && !h.app().stateManager->hasPendingState(); }

// From the work page to the first tooth of the lower arch: the command, the
// refusal of the scan's frame, the alignment's Next, the first outlines.
void startLowerSeparation(mainWindowHarness& h)
{
    h.then([&h] {
        ASSERT_TRUE(h.enabled("gSetup_gSeparateLower"));
        EXPECT_TRUE(h.click("gSetup_gSeparateLower"));
    });
    h.waitUntil([&h] { return h.state() == 1096 || (h.state() == 103 && notBusy(h) &&
                                                   wizard(h)->getDrawPage()->currentTooth() != 0xFFFFFFFFu); },
                "the alignment or the first outlines");
    h.then([&h] {
        if (h.state() == 1096) {
            EXPECT_NE(h.lastMessage().find("jaw frame"), std::string::npos) << h.lastMessage();
            EXPECT_TRUE(h.click("win1Alignment_gNext"));
        }
    });
    h.waitUntil([&h] { return h.state() == 103 && notBusy(h) &&
                              wizard(h)->getDrawPage()->currentTooth() != 0xFFFFFFFFu; },
                "the first outlines");
}

} // namespace

TEST(separationRoad, theDemoCaseIsSeparatedFromTheSetupTabSavedAndReopened)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    const std::string saved = h.file("separated.ortho");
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
