// Roads over a staged case in the program as kestrel builds it: the set-up
// case staged from the setup tab (the time-line page, Next, Yes), then the
// virtual base of the stage the setup tab shows, and the case saved and
// opened again several times.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"
#include "tests/app/wholeRoad.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/listWidgets.h"
#include "platform/os/osText.h"
#include "setup/gwTimeLine.h"
#include "setup/setupDescriptor.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "tests/clear_aligner/printedPartChecks.h"
#include "virtual_base/gwWizardContainerVirtualBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

gwTimeLine* timeLine(mainWindowHarness& h)
{
    auto* container = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
    return container != nullptr ? container->page : nullptr;
}

gwWizardContainerVirtualBase* basePage(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerVirtualBase*>(
        h.window().pageOfState(gwWizardContainerVirtualBase::myStateNumber));
}

orthoWorkSheet& sheet(mainWindowHarness& h) { return *h.app().getOrthoWorkSheet(); }

NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline* alignerPage(mainWindowHarness& h)
{
    auto* c = h.window().designer.getAlignerContainer();
    return c != nullptr ? dynamic_cast<NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline*>(c->page) : nullptr;
}

// The upper arch with its scan chosen in the setup tab, then the aligner
// command: the page proposes its lines on the scan.
void alignerPageOnTheScan(mainWindowHarness& h)
{
    h.command("gShowUp").then([&] {
        NUX::GUI::combobox* c = h.window().getSetup()->modelSet.combo(0);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(h.gui().selectItem(NUX::OS::toUtf8(c->getName()), 0));
    });
    h.command("trayloom_gAligner").then([&] {
        ASSERT_EQ(h.state(), 1401u);
        ASSERT_NE(alignerPage(h), nullptr);
        ASSERT_EQ(alignerPage(h)->shownModel(), 0u) << "the scan is not shown";
    });
}

const std::string alignerNext = "gwWizardContainerClearAligner_gNext";

// Opens the set-up case and builds its stages from the setup tab; the setup
// tab then shows each jaw's last stage.
void openAndStage(mainWindowHarness& h, const std::string& path)
{
    h.openCase(path).then([&] { ASSERT_TRUE(h.click("gSetup_gBuildModels")); });
    h.waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !timeLine(h)->isBuilding(); },
                "the time-line page")
        .then([&] {
            h.user().answer(NUX::GUI::MB::IDYES);
            ASSERT_TRUE(h.click("gwWizardContainerTimeLine_gNext"));
        })
        .waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the staging")
        .then([&] {
            ASSERT_GT(sheet(h).orthoSet(0)->setups[0].timeLine.transitionModels.size(), 1u);
            ASSERT_NE(sheet(h).currentModelSet.cV(), 0u) << "the setup tab shows no stage";
        });
}

void saveAs(mainWindowHarness& h, const std::string& path)
{
    h.then([&h, path] {
        std::error_code ec;
        fs::remove(path, ec);
        h.user().chooseFile(path);
        EXPECT_TRUE(h.click("gItemSaveAs"));
    });
    h.waitUntil([&h, path] { return h.idle() && fs::exists(path); }, "the save");
}

} // namespace

// The stage shown in the setup tab holds its gingiva with the teeth cut
// out; the virtual base page stands the bases under that stage closed over
// (its teeth in the gum), so that the arch with its base is one closed
// model and exports as such. On the stage's gingiva alone the closed models
// failed ("the arch has no single open border") and so did the export. The
// case is the road's: new from the demo scans (open along the gum's
// border, where a base joins), separated, set up and staged.
TEST(stagedCaseRoad, theVirtualBaseOfAShownStageStandsUnderTheStageClosedOver)
{
    mainWindowHarness::options o;
    o.waitLimit = std::chrono::minutes(6);
    mainWindowHarness h(o);
    wholeRoad::road r;
    const std::string exported = h.file("staged.stl");
    std::size_t told = 0;
    wholeRoad::newCase(h, r);
    wholeRoad::widths(h, r);
    wholeRoad::separate(h, r);
    wholeRoad::virtualSetup(h, r);
    wholeRoad::stage(h, r);
    h.waitIdle().then([&] { h.click("gSetup_sAni_Play_gStop"); }).waitIdle();
    h.command("gItemVirtualBase").then([&] {
        ASSERT_EQ(h.state(), appState::virtualBase);
        gwWizardContainerVirtualBase* page = basePage(h);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->computation(), nullptr);
        ASSERT_NE(sheet(h).currentModelSet.cV(), 0u) << "the setup tab shows no stage";
        const orthoModelSet& shown = *sheet(h).orthoSet(sheet(h).currentModelSet.cV());
        for (unsigned jaw = 0; jaw < 2; ++jaw) {
            SCOPED_TRACE(jaw);
            const auto& gum = shown.getMesh(jaw);
            ASSERT_GE(gum.tag, 0) << "the jaw shows no stage";
            // The page shows the stage: its gingiva and its teeth.
            const auto* arch = page->computation()->arch(jaw);
            ASSERT_NE(arch, nullptr);
            EXPECT_GT(arch->fn(), gum.fn()) << "the stage's teeth are not on the page";
            NUX::MESH::EDITING::editMeshNode model;
            std::string why;
            ASSERT_TRUE(page->computation()->buildClosedModel(jaw, model, &why)) << why;
            const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*model.getEditMesh()), false);
            EXPECT_TRUE(report.closed() && report.manifold() && report.misorientedEdges == 0) << report;
        }
        told = h.messages().size();
        h.user().chooseFile(exported);
        EXPECT_TRUE(h.click("virtualBasePage_gExportSTL"));
    });
    h.frames(1).then([&] {
        EXPECT_EQ(h.messages().size(), told) << "the export failed: " << h.lastMessage();
        for (const char* name : {"staged_up.stl", "staged_down.stl"}) {
            NUX::MESH::EDITING::editMeshNode read;
            ASSERT_TRUE(read.readStlFromFile(NUX::OS::fromUtf8(h.file(name)), true)) << name;
            const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*read.getEditMesh()), false);
            EXPECT_TRUE(report.closed() && report.manifold() && report.misorientedEdges == 0) << name << report;
        }
    });
    h.command("virtualBase_gNext").then([&] { EXPECT_EQ(h.state(), appState::work); });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// The setup tab shows a stage through a model set appended to the case.
// Saved and opened again, the case holds that set: the stage lists show the
// stages through it again instead of appending one more set at every
// opening (so a case grew by a set of meshes at every save). A case saved
// with sets piled up that way still opens, with all of them, and grows no
// further.
TEST(stagedCaseRoad, savingAndReopeningAStagedCaseAppendsNoModelSet)
{
    mainWindowHarness h;
    const std::string path = h.file("staged.ortho");
    const std::string saved = h.file("saved.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    std::size_t sets = 0;
    openAndStage(h, path);
    h.then([&] {
        sets = sheet(h).modelSets.size();
        EXPECT_EQ(sets, 2u) << "the case and the set that shows the stages";
    });
    // Save, reopen, save, reopen: the count holds and the stage is shown.
    for (int round = 0; round < 2; ++round) {
        saveAs(h, saved);
        h.openCase(saved).then([&h, &sets, round] {
            SCOPED_TRACE(round);
            ASSERT_EQ(h.state(), appState::work);
            EXPECT_EQ(sheet(h).modelSets.size(), sets);
            const std::size_t current = sheet(h).currentModelSet.cV();
            ASSERT_LT(current, sheet(h).modelSets.size());
            const auto& stages = sheet(h).orthoSet(0)->setups[0].timeLine.transitionModels;
            const auto& shown = sheet(h).orthoSet(current)->getMesh(0);
            ASSERT_EQ(shown.tag, int(stages.size()) - 1) << "the last stage is shown";
            EXPECT_EQ(shown.fn(), stages.back().model[0].fn());
        });
    }
    // A case left with four sets by earlier saves: it opens with the four,
    // a stage chosen in the setup tab takes the last, and it stays four.
    h.then([&] {
        sheet(h).appendModelSet({});
        sheet(h).appendModelSet({});
        EXPECT_EQ(sheet(h).modelSets.size(), sets + 2);
    });
    saveAs(h, saved);
    for (int round = 0; round < 2; ++round) {
        h.openCase(saved).then([&h, &sets, round] {
            SCOPED_TRACE(round);
            ASSERT_EQ(h.state(), appState::work);
            EXPECT_EQ(sheet(h).modelSets.size(), sets + 2);
            EXPECT_EQ(sheet(h).currentModelSet.cV(), sets + 1) << "the stage is not shown through the last set";
            EXPECT_GT(sheet(h).orthoSet(0)->getMesh(0).fn(), 0u);
        });
        saveAs(h, saved);
    }
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// Aligners for every stage of a staged jaw from the lines drawn on its
// scan: each stage's job carries the lines onto its own model (the stage's
// gingiva with its teeth), and each stored shell is one sound solid cut
// along the line: it covers the model from the crowns' tips towards the
// line and ends near it (a wrap the line does not cut is a closed double
// layer round the whole model, which passes every check of soundness).
TEST(stagedCaseRoad, everyStageGetsAShellCutAlongTheLineDrawnOnTheScan)
{
    mainWindowHarness::options o;
    o.waitLimit = std::chrono::minutes(6);
    mainWindowHarness h(o);
    const std::string path = h.file("staged.ortho");
    setUpCase kind;
    kind.layers = 1;
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, kind, &error)) << error;
    std::size_t models = 0;
    openAndStage(h, path);
    alignerPageOnTheScan(h);
    h.then([&] {
        auto& p = *alignerPage(h);
        models = p.modelCount(0);
        ASSERT_GE(models, 4u) << "the scan, the start and at least two stages";
        p.slots = 4;
        ASSERT_TRUE(p.allModelsRadio->userClick());
        ASSERT_TRUE(h.click(alignerNext));
    });
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the aligners").then([&] {
        auto& p = *alignerPage(h);
        for (const auto& f : p.lastFailures())
            ADD_FAILURE() << "job " << f.job << " failed: " << f.reason;
        const auto& record = sheet(h).orthoSet(0)->setups[0].aligner;
        ASSERT_EQ(record.models.meshes.size(), models);
        const auto& d = record.Direction;
        float line = -1e30f;
        for (const auto& c : record.TrimLine.controlPoints)
            line = std::max(line, c.position.dot(d));
        const float seed = record.SeedLine.controlPoints.front().position.dot(d);
        // The scan and the start keep no aligner; every stage has one.
        for (std::size_t k = 2; k < models; ++k) {
            SCOPED_TRACE(k);
            const auto& shell = record.models.meshes[k];
            ASSERT_GT(shell.fn(), 0u);
            const auto report = NUX::fixtures::exactCheck(NUX::testing::asStl(shell));
            EXPECT_TRUE(report.sound()) << report;
            EXPECT_EQ(report.components, 1u) << report;
            const auto& m = *shell.getEditMesh();
            float low = 1e30f, high = -1e30f;
            for (NUX::ulong32 v = 0; v < m.vn(); ++v)
                low = std::min(low, m.vPos(v).dot(d)), high = std::max(high, m.vPos(v).dot(d));
            float modelEnd = -1e30f;
            const auto& model = *p.model(0, k).getEditMesh();
            for (NUX::ulong32 v = 0; v < model.vn(); ++v)
                modelEnd = std::max(modelEnd, model.vPos(v).dot(d));
            ASSERT_GT(modelEnd, line + 3.0f) << "the stage's model ends at the line";
            EXPECT_LT(low, seed + 0.5f) << "the shell does not cover the crowns";
            // Cut along the line, not round the whole model (12 mm past the
            // line) nor down a gap between two teeth that moved apart to
            // where the volume ends (2.4 mm past it).
            EXPECT_LT(high, line + 0.3f) << "the shell is not cut along the line";
        }
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

// A trim line that cuts nothing (all its points at one place on the gum):
// the wrap stays closed round the whole model. The job fails and says so
// (the outline encloses no part of the arch); nothing is stored.
TEST(stagedCaseRoad, aTrimLineThatCutsNothingFailsItsJobAndStoresNothing)
{
    mainWindowHarness::options o;
    o.waitLimit = std::chrono::minutes(4);
    mainWindowHarness h(o);
    const std::string path = h.file("staged.ortho");
    setUpCase kind;
    kind.layers = 1;
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, kind, &error)) << error;
    openAndStage(h, path);
    alignerPageOnTheScan(h);
    h.then([&] {
        auto& p = *alignerPage(h);
        auto line = p.working()->TrimLine;
        ASSERT_GE(line.controlPoints.size(), 8u);
        line.controlPoints.assign(8, line.controlPoints.front());
        p.setTrimLine(line);
        ASSERT_TRUE(h.click(alignerNext));
        EXPECT_TRUE(p.isComputing());
    });
    h.waitUntil([&] { return h.idle() && !alignerPage(h)->isComputing(); }, "the aligner").then([&] {
        auto& p = *alignerPage(h);
        ASSERT_EQ(p.lastFailures().size(), 1u);
        EXPECT_EQ(p.lastFailures().front().text, 330);
        EXPECT_NE(p.lastFailures().front().reason.find("does not cut"), std::string::npos)
            << p.lastFailures().front().reason;
        EXPECT_EQ(h.lastMessage(), "0 - " + NUX::OS::toUtf8(h.app().getText(330)) + "\n");
        const auto& record = sheet(h).orthoSet(0)->setups[0].aligner;
        for (std::size_t k = 0; k < record.models.meshes.size(); ++k)
            EXPECT_EQ(record.models.meshes[k].fn(), 0u) << k;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
