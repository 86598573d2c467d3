// The aligner page headless, on a molar segment of a synthetic lower arch
// standing for every model of a jaw: its initialisation finds every widget,
// showing it loads the setup's record with the parameters' defaults, gives
// an arch without a direction one and places the seed once, edits of the
// trim line are undone and redone (only real changes count), and Next
// computes every model of the jaw on workers: a closed shell per model when
// all succeed, nothing stored and the failed job listed (numbered among the
// skipped ones) when one fails.
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "tests/clear_aligner/molarSegment.h"
#include "tests/clear_aligner/printedPartChecks.h"
#include "tests/clear_aligner/sliceLoop.h"
#include "tests/framework_types/cad/archSegment.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace NUX;
using NUX::CLEAR_ALIGNER::clearAlignerDescriptor;
using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline;
using NUX::CLEAR_ALIGNER::gwWizardContainerClearAligner;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// Tooth 36 with its gum, its trim line on the gum below the margin and the
// seed on the crown's top.
struct segmentCase {
    editMeshNode model;
    clearAlignerDescriptor record;
};

const segmentCase& segment()
{
    static segmentCase c = [] {
        segmentCase s;
        NUX::testing::molarSegmentWithLines(s.model, s.record);
        return s;
    }();
    return c;
}

class alignerPage : public frameworkGui::fixture {
protected:
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        GUI::panel* bar = gui().addPanel("alignerPageTestBar", nullptr);
        std::vector<gWinInterface*> made;
        ASSERT_TRUE(library.widgetsInit(&app, &main, bar, made, nullptr, nullptr, nullptr));
        for (gWinInterface* c : made)
            ASSERT_TRUE(main.addChildWindow(c));
        container = library.getAlignerContainer();
        page = dynamic_cast<gwClearAlignerDrawPolyline*>(container->page);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->getMissingWidgets().empty());
        ASSERT_TRUE(container->getMissingWidgets().empty());
    }
    // Opens the page on `models` of the lower jaw for `record`, as the
    // program's command does.
    void open(std::vector<editMeshNode> models, unsigned shown)
    {
        app.stateManager->changeNowTo(ulong32(0));
        container->onNew();
        page->setModels(1, std::move(models), shown);
        container->targetDescriptor = &record;
        app.stateManager->changeNowTo(gwWizardContainerClearAligner::alignerState);
        frame();
        ASSERT_NE(page->working(), nullptr);
    }
    // Runs the main loop until the computation has ended.
    bool finish()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (page->isComputing() && std::chrono::steady_clock::now() < until) {
            container->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        frame();
        return !page->isComputing();
    }
    CLEAR_ALIGNER::trayloom library;
    gwWizardContainerClearAligner* container = nullptr;
    gwClearAlignerDrawPolyline* page = nullptr;
    clearAlignerDescriptor record;
};

} // namespace

TEST_F(alignerPage, showingLoadsTheRecordGivesADirectionAndASeedOnce)
{
    open({segment().model}, 0);
    const clearAlignerDescriptor* w = page->working();
    // Defaults of a new record: the direction of the upper or lower arch
    // where no margins tell the arch's own, the seed placed, the box unchecked.
    EXPECT_FLOAT_EQ(page->thickness().getValue(), 0.5f);
    EXPECT_FLOAT_EQ(page->offsetAuxGeom().getValue(), 0.03f);
    EXPECT_FALSE(page->removeUndercutsBox()->isChecked());
    EXPECT_EQ(page->qualityBox()->getSelected(), 0);
    EXPECT_EQ(w->Direction, (point3f{0, -1, 0}));
    ASSERT_EQ(w->SeedLine.controlPoints.size(), 1u);
    EXPECT_EQ(page->seedArrow.length, std::nextafter(13.5f, 14.0f));
    EXPECT_EQ(page->directionLabel(1)->getCaption(), u"Y: -1");
    EXPECT_FALSE(page->allModelsRadio->isEnabled()) << "one model only";

    // A stored record: its values, its direction normalised, its seed kept.
    record = segment().record;
    record.Direction = {0, 0, -2};
    record.RemoveUndercuts = true;
    record.Quality = 2;
    record.Thickness = 0.8f;
    open({segment().model, segment().model}, 1);
    w = page->working();
    EXPECT_EQ(w->Direction, (point3f{0, 0, -1}));
    EXPECT_EQ(page->directionLabel(2)->getCaption(), u"Z: -1");
    EXPECT_EQ(w->SeedLine.controlPoints.front().faceIndex, record.SeedLine.controlPoints.front().faceIndex);
    EXPECT_TRUE(page->removeUndercutsBox()->isChecked());
    EXPECT_EQ(page->qualityBox()->getSelected(), 2);
    EXPECT_FLOAT_EQ(page->thickness().getValue(), 0.8f);
    EXPECT_TRUE(page->allModelsRadio->isEnabled());
    // The legend: six angles with the degree sign, largest first.
    EXPECT_EQ(page->legendLabel(0)->getCaption().substr(page->legendLabel(0)->getCaption().size() - 2), u" \u00b0");
    // Undercut colours on the shown model.
    EXPECT_EQ(page->trimLineMesh.getEditMesh()->getVertexColorLayer(), MESH::editMesh::VERTEX_COLOR_LAYER_1);
}

TEST_F(alignerPage, trimLineEditsAreUndoneAndRedoneOnlyRealChangesCount)
{
    record = segment().record;
    open({segment().model}, 0);
    const std::string p = page->getName() + "_";
    EXPECT_EQ(page->undoSize.cV(), 1u);
    EXPECT_FALSE(gui().getWidget(p + "gUndo")->isEnabled()) << "one record: nothing to undo";
    EXPECT_FALSE(gui().getWidget(p + "gRedo")->isEnabled());
    const auto line = page->working()->TrimLine;
    page->setTrimLine(line);
    EXPECT_EQ(page->undoSize.cV(), 1u) << "the same line is no change";
    auto moved = line;
    moved.controlPoints[3].position.z += 0.5f;
    page->setTrimLine(moved);
    EXPECT_EQ(page->undoSize.cV(), 2u);
    EXPECT_TRUE(gui().getWidget(p + "gUndo")->isEnabled());
    ASSERT_TRUE(gui().click(p + "gUndo"));
    EXPECT_EQ(page->working()->TrimLine.controlPoints[3].position, line.controlPoints[3].position);
    EXPECT_TRUE(gui().getWidget(p + "gRedo")->isEnabled());
    ASSERT_TRUE(gui().click(p + "gRedo"));
    EXPECT_EQ(page->working()->TrimLine.controlPoints[3].position, moved.controlPoints[3].position);
    ASSERT_TRUE(gui().click(p + "gClear"));
    EXPECT_TRUE(page->working()->TrimLine.controlPoints.empty());
    EXPECT_EQ(page->undoSize.cV(), 3u);
    ASSERT_TRUE(gui().click(p + "gClear"));
    EXPECT_EQ(page->undoSize.cV(), 3u) << "clearing an empty line is no change";
}

TEST_F(alignerPage, everyModelOfTheJawGetsAClosedShellAndAFailedJobStoresNothing)
{
    record = segment().record;
    const editMeshNode& m = segment().model;
    open({m, m, m}, 0);
    page->allModelsRadio->setChecked(true);
    page->currentModelRadio->setChecked(false);
    frame();
    page->firstModelCheckbox->setChecked(true);
    page->secondModelCheckbox->setChecked(true);
    page->onNext(nullptr);
    EXPECT_TRUE(app.stateManager->busy.cV());
    ASSERT_TRUE(finish());
    EXPECT_FALSE(app.stateManager->busy.cV());
    EXPECT_TRUE(page->lastFailures().empty());
    ASSERT_EQ(record.models.meshes.size(), 3u);
    for (const editMeshNode& shell : record.models.meshes) {
        const auto report = fixtures::exactCheck(NUX::testing::asStl(shell));
        EXPECT_TRUE(report.sound()) << report;
        EXPECT_EQ(report.components, 1u) << report;
    }
    EXPECT_EQ(container->targetDescriptor, nullptr) << "the container is reset at the end";
    const std::size_t firstShellFaces = record.models.meshes[0].fn();

    // Positions 0 and 1 left out, position 2 without a mesh: its job fails,
    // is reported as job 2, and nothing of the run is stored.
    open({m, m, editMeshNode(), m}, 0);
    page->allModelsRadio->setChecked(true);
    page->currentModelRadio->setChecked(false);
    frame();
    dialogs.answerMessageBox(GUI::MB::IDOK);
    page->onNext(nullptr);
    ASSERT_TRUE(finish());
    ASSERT_EQ(page->lastFailures().size(), 1u);
    EXPECT_EQ(page->lastFailures()[0].job, 2u);
    EXPECT_EQ(page->lastFailures()[0].text, 771);
    ASSERT_FALSE(dialogs.requests().empty());
    EXPECT_EQ(dialogs.requests().back().text.substr(0, 4), u"2 - ");
    ASSERT_EQ(record.models.meshes.size(), 3u) << "the earlier shells stay";
    EXPECT_EQ(record.models.meshes[0].fn(), firstShellFaces);
    EXPECT_FALSE(app.stateManager->busy.cV());
}

TEST_F(alignerPage, theSeedIsPickedByHandAndGoesWithTheLines)
{
    record = segment().record;
    open({segment().model}, 0);
    const std::string p = page->getName() + "_";
    ASSERT_TRUE(gui().getWidget(p + "gPickSeed")->isEnabled());
    ASSERT_TRUE(gui().click(p + "gPickSeed"));
    EXPECT_TRUE(page->seedPicking) << "the next click places the seed";
    // A face of the model at its point; a face it lacks changes nothing.
    const auto& m = *page->trimLineMesh.getEditMesh();
    const unsigned face = m.fn() / 2;
    const point3f at = m.vPos(m.F2V(face, 0));
    EXPECT_FALSE(page->placeSeed(m.fn(), at));
    ASSERT_TRUE(page->placeSeed(face, at));
    const auto& seed = page->working()->SeedLine.controlPoints;
    ASSERT_EQ(seed.size(), 1u);
    EXPECT_EQ(seed[0].faceIndex, face);
    EXPECT_EQ(seed[0].position, at);
    // The arrow follows it: 15 back along the direction (0, 0, -1).
    EXPECT_FLOAT_EQ(page->seedArrow.position.z, at.z + 15.0f);
    EXPECT_EQ(page->undoSize.cV(), 1u) << "the seed is not a trim-line edit";
    app.stateManager->busy = true;
    EXPECT_FALSE(gui().getWidget(p + "gPickSeed")->isEnabled()) << "not while busy";
    app.stateManager->busy = false;
    // Next copies it into the record with the trim line.
    page->onNext(nullptr);
    ASSERT_EQ(record.SeedLine.controlPoints.size(), 1u);
    EXPECT_EQ(record.SeedLine.controlPoints[0].faceIndex, face);
    ASSERT_TRUE(finish());
}
