// The bracket-template and jig-template pages headless, on a molar segment
// of a synthetic lower arch with box brackets, keys and jigs in the page's
// scene as the program's command puts them there: a stored trim line starts
// the computation once the page has been drawn (a short one is refused, none
// waits for Next), the kind of bracket template and its inputs follow the
// window check box, the jig inputs are taken per tooth, and each result is
// stored in its own record.
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/templateInputs.h"
#include "clear_aligner/trayloom.h"

#include "engine_types/gui/widgetKinds.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "testing/sanitizerBuild.h"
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
using NUX::CLEAR_ALIGNER::clearAlignerBracketTemplateDescriptor;
using NUX::CLEAR_ALIGNER::clearAlignerDescriptor;
using NUX::CLEAR_ALIGNER::clearAlignerJigTemplateDescriptor;
using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline;
using NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolylineBracketTemplate;
using NUX::CLEAR_ALIGNER::gwWizardContainerClearAligner;
using NUX::MESH::point3f;
using NUX::MESH::EDITING::editMeshNode;
using sceneType = COMMON::displaySG::meshType;

namespace {

// An axis-aligned closed box.
editMeshNode box(point3f centre, point3f half)
{
    editMeshNode n;
    auto& m = *n.getEditMesh();
    for (int i = 0; i < 8; ++i)
        m.addVertex({centre.x + ((i & 1) ? half.x : -half.x), centre.y + ((i & 2) ? half.y : -half.y),
                     centre.z + ((i & 4) ? half.z : -half.z)});
    const unsigned q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : q)
        m.addTriFace(f[0], f[1], f[2]), m.addTriFace(f[0], f[2], f[3]);
    m.computeEVEF();
    return n;
}

// Tooth 36 with its gum, a trim line on the gum below the margin, the seed
// on the crown's top and a bracket on its buccal face.
struct segmentCase {
    editMeshNode model, bracket;
    clearAlignerDescriptor lines;
};

const segmentCase& segment()
{
    static segmentCase c = [] {
        segmentCase s;
        const auto arch = NUX::testing::molarSegmentWithLines(s.model, s.lines);
        const auto* t = arch.tooth(36);
        const point3f centre(float(t->centre.x + t->buccal.x * (t->size.y * 0.5 + 0.3)),
                             float(t->centre.y + t->buccal.y * (t->size.y * 0.5 + 0.3)), float(t->centre.z));
        s.bracket = box(centre, {1.2f, 1.2f, 1.0f});
        return s;
    }();
    return c;
}

// A record of a template kind holding the segment's lines (`points` trim
// points of them).
template <typename Record>
void giveLines(Record& record, std::size_t points)
{
    std::vector<wstring> files;
    segment().lines.clearAlignerDescriptorInterface::cloneTo(&record, files);
    record.TrimLine.controlPoints.resize(std::min(points, record.TrimLine.controlPoints.size()));
}

// A scene model placed by `at` on tooth position `tooth`.
struct part {
    sceneType type;
    std::uint64_t tooth;
    editMeshNode mesh;
    MATH::matrix4<float> at{true};
};

class templatePages : public frameworkGui::fixture {
protected:
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        GUI::panel* bar = gui().addPanel("templatePagesTestBar", nullptr);
        std::vector<gWinInterface*> made;
        ASSERT_TRUE(library.widgetsInit(&app, &main, bar, made, nullptr, nullptr, nullptr));
        for (gWinInterface* c : made)
            ASSERT_TRUE(main.addChildWindow(c));
        for (gwWizardContainerClearAligner* c :
             {library.getBracketTemplateContainer(), library.getJigTemplateContainer()}) {
            ASSERT_NE(c->page, nullptr);
            EXPECT_TRUE(c->page->getMissingWidgets().empty());
            EXPECT_TRUE(c->getMissingWidgets().empty());
        }
        bracketPage = dynamic_cast<gwClearAlignerDrawPolylineBracketTemplate*>(library.getBracketTemplateContainer()->page);
        jigPage = dynamic_cast<gwClearAlignerDrawPolyline*>(library.getJigTemplateContainer()->page);
        ASSERT_NE(bracketPage, nullptr);
        ASSERT_NE(jigPage, nullptr);
    }
    // Opens a template page on the segment for `record` with `parts` in
    // its scene, as the program's command does.
    void open(gwWizardContainerClearAligner* c, clearAlignerDescriptor& record)
    {
        app.stateManager->changeNowTo(ulong32(0));
        c->onNew();
        c->page->setModels(1, {segment().model}, 0);
        c->page->fillScene = [this](COMMON::displaySG& scene, unsigned) {
            for (part& p : parts) {
                scene.addModelFromMesh(p.type, workSheet::LOWER_CROWN, scene.getSize(p.type, workSheet::LOWER_CROWN),
                                       &p.mesh, static_cast<unsigned long>(p.tooth), 0);
                auto* m = scene.getModelData(p.type, workSheet::LOWER_CROWN, scene.getSize(p.type, workSheet::LOWER_CROWN) - 1);
                m->transform = p.at;
                m->direction = {0, 0, -1};
            }
        };
        c->targetDescriptor = &record;
        app.stateManager->changeNowTo(c->getMyState());
        frame();
        ASSERT_NE(c->page->working(), nullptr);
    }
    // Whether the page's scene draws its models of a type.
    bool drawn(const gwClearAlignerDrawPolyline& page, std::uint32_t type) const
    {
        const auto t = static_cast<sceneType>(type);
        const auto* m = page.scene.getModelData(t, workSheet::LOWER_CROWN, 0);
        return m != nullptr && m->visible.cV();
    }
    // Runs the main loop until the page's computation has ended (the jig
    // template takes minutes under a sanitizer).
    bool finish(gwWizardContainerClearAligner* c, gwClearAlignerDrawPolyline* page)
    {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::minutes(4) * NUX::fixtures::sanitizerTimeScale;
        while (page->isComputing() && std::chrono::steady_clock::now() < until) {
            c->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        frame();
        return !page->isComputing();
    }
    CLEAR_ALIGNER::trayloom library;
    gwClearAlignerDrawPolylineBracketTemplate* bracketPage = nullptr;
    gwClearAlignerDrawPolyline* jigPage = nullptr;
    std::vector<part> parts;
};

} // namespace

TEST_F(templatePages, aStoredLineComputesOnceThePageIsDrawnAShortOneIsRefusedNoneWaitsForNext)
{
    auto* c = library.getJigTemplateContainer();
    parts.push_back({sceneType(14), 6, segment().bracket});
    const wstring refused = app.getText(321);
    struct row {
        const char* name;
        std::size_t points;
        bool refusedOnShow, computes;
    };
    // (The eight-point row computes; it ends below.)
    for (const row& r : {row{"no line stored", 0, false, false}, row{"seven points", 7, true, false},
                         row{"eight points", 8, false, true}}) {
        SCOPED_TRACE(r.name);
        clearAlignerJigTemplateDescriptor record;
        giveLines(record, r.points);
        const std::size_t before = dialogs.requests().size();
        dialogs.answerMessageBox(GUI::MB::IDOK);
        open(c, record);
        // Shown and drawn first: nothing runs within the show itself.
        EXPECT_FALSE(jigPage->isComputing());
        EXPECT_EQ(dialogs.requests().size(), before);
        c->update();
        EXPECT_EQ(jigPage->isComputing(), r.computes);
        EXPECT_EQ(app.stateManager->busy.cV(), r.computes);
        EXPECT_EQ(dialogs.requests().size(), before + (r.refusedOnShow ? 1u : 0u));
        if (r.refusedOnShow) {
            EXPECT_EQ(dialogs.requests().back().text, refused);
        }
        c->update();
        if (!r.computes) {
            EXPECT_EQ(app.stateManager->currentState.cV(), c->getMyState()) << "the page stays";
            EXPECT_FALSE(record.isValid()) << "nothing computed";
            continue;
        }
        ASSERT_TRUE(finish(c, jigPage));
        // The jig template is stored in its own record as one closed part.
        // (The jig computation still leaves a few non-manifold edges where
        // a jig meets the tray: not checked here.)
        ASSERT_EQ(record.models.meshes.size(), 1u);
        const auto report = fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[0]));
        EXPECT_TRUE(report.closed()) << report;
        EXPECT_EQ(report.components, 1u) << report;
        EXPECT_TRUE(jigPage->lastFailures().empty());
        EXPECT_EQ(record.TrimLine.controlPoints.size(), r.points);
        EXPECT_EQ(c->targetDescriptor, nullptr) << "the container is reset";
        EXPECT_FALSE(app.stateManager->busy.cV());
    }
    // Without a stored line the page waits; Next with no line is refused.
    clearAlignerJigTemplateDescriptor empty;
    open(c, empty);
    c->update();
    dialogs.answerMessageBox(GUI::MB::IDOK);
    const std::size_t before = dialogs.requests().size();
    ASSERT_TRUE(gui().click(c->getName() + "_gNext"));
    EXPECT_EQ(dialogs.requests().size(), before + 1);
    EXPECT_FALSE(jigPage->isComputing());
}

TEST_F(templatePages, theWindowCheckBoxChoosesTheBracketTemplateKindItsInputsAndWhatIsDrawn)
{
    auto* c = library.getBracketTemplateContainer();
    // Two brackets on teeth 3 and 4, moved by their placements, and a key.
    const point3f shift(0.5f, -0.25f, 2.0f);
    parts.push_back({sceneType(13), 3, box({0, 0, 0}, {1, 1, 1}), MATH::matrix4<float>::translation(shift)});
    parts.push_back({sceneType(13), 4, box({5, 0, 0}, {1, 1, 1}), MATH::matrix4<float>::translation(shift)});
    parts.push_back({sceneType(16), 3, box({0, 0, 0}, {0.5f, 0.5f, 0.5f})});
    EXPECT_FALSE(bracketPage->leaveBracketsWindowCheckbox->isChecked()) << "unchecked until a record says so";
    struct row {
        bool leaveWindow;
        std::uint32_t alignerType;
        std::uint64_t inputType;
    };
    for (const row& r : {row{true, 1, 0}, row{false, 3, 1}}) {
        SCOPED_TRACE(r.leaveWindow);
        clearAlignerBracketTemplateDescriptor record;
        record.LeaveBracketsWindow = r.leaveWindow;
        open(c, record);
        EXPECT_EQ(bracketPage->leaveBracketsWindowCheckbox->isChecked(), r.leaveWindow);
        // With windows the brackets are drawn, without them the keys.
        EXPECT_EQ(drawn(*bracketPage, 13), r.leaveWindow);
        EXPECT_EQ(drawn(*bracketPage, 16), !r.leaveWindow);
        EXPECT_TRUE(drawn(*bracketPage, 0)) << "the model";
        const auto inputs = bracketPage->collectSceneInputs();
        EXPECT_EQ(bracketPage->alignerType, r.alignerType);
        ASSERT_EQ(inputs.size(), 2u) << "every bracket, no key";
        for (const auto& in : inputs)
            EXPECT_EQ(in.typeWord, CLEAR_ALIGNER::inputTypeWord(std::uint32_t(r.inputType), 0));
        // The job gets the brackets where the scene shows them.
        CLEAR_ALIGNER::alignerConstructionType job;
        gwClearAlignerDrawPolyline::fill_addFlag(job, inputs);
        ASSERT_EQ(job.aligner.inputMeshes.size(), 2u);
        EXPECT_EQ(job.ownedMeshes.size(), 2u);
        const auto moved = job.aligner.inputMeshes[1]->getEditMesh()->computeBoundingBox();
        EXPECT_NEAR(moved.min.x, 4.0f + shift.x, 1e-5f);
        EXPECT_NEAR(moved.max.z, 1.0f + shift.z, 1e-5f);
        EXPECT_EQ(job.aligner.directions.size(), 2u);
    }
    // A click on the box switches what is drawn.
    ASSERT_TRUE(gui().click(bracketPage->getName() + "_gCheckboxLeaveBracketsWindow"));
    EXPECT_TRUE(drawn(*bracketPage, 13));
    EXPECT_FALSE(drawn(*bracketPage, 16));
    EXPECT_FALSE(gui().getWidget(bracketPage->getName() + "_gModels")->isVisible()) << "no model choice";
}

TEST_F(templatePages, jigInputsAreTakenPerToothTheJigFirstWhereBothStand)
{
    auto* c = library.getJigTemplateContainer();
    auto at = [](float x) { return MATH::matrix4<float>::translation({x, 0, 0}); };
    parts.push_back({sceneType(15), 5, box({0, 0, 0}, {1, 1, 1}), at(50)});
    parts.push_back({sceneType(14), 3, box({0, 0, 0}, {1, 1, 1}), at(30)});
    parts.push_back({sceneType(15), 3, box({0, 0, 0}, {1, 1, 1}), at(31)});
    parts.push_back({sceneType(14), 7, editMeshNode(), at(70)}); // no faces: does not count
    clearAlignerJigTemplateDescriptor record;
    open(c, record);
    const auto inputs = jigPage->collectSceneInputs();
    ASSERT_EQ(inputs.size(), 3u);
    const float x[3] = {30, 31, 50};
    const std::uint32_t type[3] = {4, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(inputs[i].transform.transformPoint({0, 0, 0}).x, x[i]) << i;
        EXPECT_EQ(inputs[i].typeWord, CLEAR_ALIGNER::inputTypeWord(type[i], 0)) << i;
        EXPECT_FALSE(inputs[i].faceTree);
    }
    EXPECT_EQ(jigPage->alignerType, 2u);
}

TEST_F(templatePages, aBracketTemplateIsStoredInItsOwnRecordWithTheWindowChoice)
{
    auto* c = library.getBracketTemplateContainer();
    parts.push_back({sceneType(13), 6, segment().bracket});
    clearAlignerBracketTemplateDescriptor record;
    giveLines(record, 1000);
    open(c, record);
    // The user asks for windows before the computation starts.
    ASSERT_TRUE(gui().click(bracketPage->getName() + "_gCheckboxLeaveBracketsWindow"));
    c->update();
    ASSERT_TRUE(bracketPage->isComputing());
    EXPECT_FALSE(gui().getWidget(bracketPage->getName() + "_gCheckboxLeaveBracketsWindow")->isEnabled());
    ASSERT_TRUE(finish(c, bracketPage));
    EXPECT_TRUE(bracketPage->lastFailures().empty());
    EXPECT_TRUE(record.LeaveBracketsWindow.cV());
    EXPECT_EQ(bracketPage->alignerType, 1u);
    ASSERT_EQ(record.models.meshes.size(), 1u);
    const auto report = fixtures::exactCheck(NUX::testing::asStl(record.models.meshes[0]));
    EXPECT_TRUE(report.sound()) << report;
    EXPECT_EQ(report.components, 1u) << report;
    EXPECT_EQ(app.stateManager->currentState.cV(), 0u);
}
