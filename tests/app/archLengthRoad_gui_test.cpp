// The arch-length road: from the work page's command, points placed along
// the upper arch draw a curve whose length the page shows; undo and redo walk
// its history, an unchanged point adds no record, Next stores the curve in
// the first model set, and the next visit starts from it with nothing to undo.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "analysis/gwMeasuresArc.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

namespace {

gwMeasuresArc* page(mainWindowHarness& h)
{
    auto* c = dynamic_cast<gwWizardContainerArcMS*>(h.window().pageOfState(gwWizardContainerArcMS::myStateNumber));
    return c != nullptr ? c->getPage() : nullptr;
}

const NUX::MESH::EDITING::MODIFIER::polylineDescriptor& stored(mainWindowHarness& h, unsigned int arch)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->archMeasureLines[arch];
}

NUX::MATH::point3<float> vertex(mainWindowHarness& h, NUX::ulong32 v)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->getMesh(0).getEditMesh()->vPos(v);
}

} // namespace

TEST(archLengthRoad, theCurveIsMeasuredUndoneAndStored)
{
    mainWindowHarness h;
    const std::string path = h.file("separated.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    float length = 0.0f;

    h.openCase(path).then([&] {
        ASSERT_NE(page(h), nullptr) << "the program has no arch-length page";
        EXPECT_TRUE(h.enabled("gItemArcMeasures"));
    });
    h.command("gItemArcMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::arcMeasures);
        gwMeasuresArc* p = page(h);
        EXPECT_TRUE(p->getMissingWidgets().empty());
        EXPECT_EQ(h.app().getOrthoWorkSheet()->shownArches.cV(), 0u) << "both arches shown: the upper one";
        EXPECT_EQ(h.drawnMeshes().size(), 1u);
        for (const std::string& fault : h.layoutFaults(h.window().pageOfState(appState::arcMeasures)))
            ADD_FAILURE() << fault;
        EXPECT_EQ(p->undoStack.undoSize.cV(), 1u);
        EXPECT_FALSE(h.enabled("arcMeasures_gUndo"));
        ASSERT_TRUE(p->addPoint(vertex(h, 0), 0));
        EXPECT_EQ(p->undoStack.undoSize.cV(), 2u);
        ASSERT_TRUE(p->addPoint(vertex(h, 60), 0));
        ASSERT_TRUE(p->addPoint(vertex(h, 120), 0));
        // The curve passes through its points: never shorter than the chords.
        const float chords = (vertex(h, 60) - vertex(h, 0)).length() + (vertex(h, 120) - vertex(h, 60)).length();
        length = p->curveLength();
        EXPECT_GE(length, chords - 1e-3f);
        EXPECT_LT(length, chords * 1.5f);
        EXPECT_EQ(NUX::OS::toUtf8(p->getLengthLabel()->getCaption()), NUX::OS::toUtf8(gwMeasuresArc::lengthText(length)));
        // A point moved onto itself is no change.
        EXPECT_TRUE(p->movePoint(1, vertex(h, 60)));
        EXPECT_EQ(p->undoStack.undoSize.cV(), 4u);
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click("arcMeasures_gUndo"));
        EXPECT_EQ(page(h)->getCurve().controlPoints.size(), 2u);
    });
    h.frames(1).then([&] {
        EXPECT_TRUE(h.click("arcMeasures_gRedo"));
        EXPECT_FLOAT_EQ(page(h)->curveLength(), length);
    });
    h.command("gMS_gNext").then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(stored(h, 0).controlPoints.size(), 3u);
        EXPECT_TRUE(stored(h, 1).controlPoints.empty());
    });
    // Both arches shown and only the upper one has a curve: the lower one
    // comes next, empty; clearing an empty curve is no change; Cancel.
    h.command("gItemArcMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::arcMeasures);
        EXPECT_EQ(page(h)->getShownArch(), 1u);
        EXPECT_TRUE(page(h)->getCurve().controlPoints.empty());
        EXPECT_TRUE(h.click("arcMeasures_gClear"));
        EXPECT_EQ(page(h)->undoStack.undoSize.cV(), 1u);
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gMS_gCancel"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_FALSE(h.enabled("arcMeasures_gUndo")) << "Undo outside its state";
    });
    // The upper arch again: the stored curve with nothing to undo; a Clear
    // left by Cancel does not reach the case.
    h.command("gShowUp").command("gItemArcMeasures").frames(1).then([&] {
        ASSERT_EQ(h.state(), appState::arcMeasures);
        EXPECT_FLOAT_EQ(page(h)->curveLength(), length);
        EXPECT_FALSE(h.enabled("arcMeasures_gUndo"));
        EXPECT_TRUE(h.click("arcMeasures_gClear"));
        EXPECT_TRUE(page(h)->getCurve().controlPoints.empty());
        h.user().answer(NUX::GUI::MB::IDYES);
        EXPECT_TRUE(h.click("gMS_gCancel"));
    });
    h.frames(1).waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::work);
        EXPECT_EQ(stored(h, 0).controlPoints.size(), 3u) << "Cancel kept the stored curve";
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(archLengthRoad, theLengthReadsWithSixSignificantDigits)
{
    // Without an application the caption text is empty; the number is what counts.
    const std::string text = NUX::OS::toUtf8(gwMeasuresArc::lengthText(123.4567f));
    EXPECT_NE(text.find(": 123.457 mm"), std::string::npos) << text;
    EXPECT_NE(NUX::OS::toUtf8(gwMeasuresArc::lengthText(0.0f)).find(": 0 mm"), std::string::npos);
}
