// The staging road in the program as kestrel builds it: a separated case
// with a virtual setup opens, the setup tab's build command reaches the
// time-line page, the stages are computed on its worker, playback moves
// the teeth and the gum, the positions are exported as STL, and the stages
// survive a save and a reopening.
#include "tests/app/mainWindowHarness.h"
#include "tests/app/setUpCase.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osText.h"
#include "setup/gwTimeLine.h"
#include "setup/virtualSetupModifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// True when part occurs anywhere in text, so the checks on messages don't depend on the wording
// around it. An empty part would match every text.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
// Reads the text from the running program by its number, so an expected title, message or file
// name is built from the same table the program uses and not from a copied literal.
std::string tableText(mainWindowHarness& h, int number)
{
    return NUX::OS::toUtf8(h.app().getText(std::size_t(number)));
}

const std::string buildItem = "gSetup_gBuildModels", nextItem = "gwWizardContainerTimeLine_gNext",
                  prevItem = "gwWizardContainerTimeLine_gPrev",
                  cancelItem = "gwWizardContainerTimeLine_gCancel", playButton = "gSetup_sAni_Play_gPlay",
                  stopButton = "gSetup_sAni_Play_gStop";

// The reference points into the open case's first model set. Each step calls this again instead of
// keeping the result, because the test reopens the case.
setupDescriptor& setupOf(mainWindowHarness& h, std::uint32_t jaw)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->setups[jaw];
}

// Returns null when container 7 is absent or of another type. The first step asserts that it isn't
// null; the later steps dereference it without asking again.
gwTimeLine* page(mainWindowHarness& h)
{
    auto* container = dynamic_cast<gwWizardContainerTimeLine*>(h.window().getSetup()->getContainer(7));
    return container != nullptr ? container->page : nullptr;
}

// Counts the models with Type 0. The test expects 3 of them after the staging, as many as the tree
// has positions, so the remaining models are the ones computed between positions.
std::size_t typeZero(const timeLineDescriptor& line)
{
    return std::size_t(std::count_if(line.transitionModels.begin(), line.transitionModels.end(),
                                     [](const transitionModelDescriptor& m) { return m.Type == 0; }));
}

// Compares addresses, not shapes: a copy of the mesh in the view wouldn't count as drawn.
bool drawn(mainWindowHarness& h, const NUX::MESH::EDITING::editMeshNode* mesh)
{
    const auto meshes = h.drawnMeshes();
    return std::find(meshes.begin(), meshes.end(), mesh) != meshes.end();
}

} // namespace

// The calls on h only line up steps, and h.run() at the end plays them. The lambdas capture locals
// by reference, so whatever they share has to be declared in the test body before run. A failing
// ASSERT inside a step returns from that lambda only.
TEST(stagingRoad, stagesAJawPlaysExportsAndKeepsTheStagesThroughSaveAndReopen)
{
    mainWindowHarness h;
    const std::string path = h.file("staged.ortho");
    std::string error;
    ASSERT_TRUE(writeSetUpCaseFile(path, {}, &error)) << error;
    const fs::path exportFolder = h.folder() / "positions";
    fs::create_directories(exportFolder);
    std::size_t stages = 0;
    std::string question;

    h.openCase(path).then([&] {
        ASSERT_EQ(h.state(), 0u);
        ASSERT_NE(page(h), nullptr) << "the program has no time-line page";
        EXPECT_TRUE(setupOf(h, 0).segmentation.isValid());
        // Two layers on top of the starting position give the three positions checked on the page
        // and in the export.
        EXPECT_EQ(setupOf(h, 0).virtualSetup.layers.size(), 2u);
        EXPECT_TRUE(h.enabled(buildItem));
    });
    // The build command opens the page, which prepares the jaw on its worker.
    h.then([&] { ASSERT_TRUE(h.click(buildItem)); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState; }, "the time-line page")
        .then([&] {
            // This step looks at the page while its worker still runs: Next and Cancel must stay
            // disabled until busy is cleared, which the following wait checks together with
            // isBuilding.
            EXPECT_EQ(page(h)->getContainer()->jaw.cV(), 0u);
            EXPECT_TRUE(h.app().stateManager->busy.cV());
            EXPECT_FALSE(h.enabled(nextItem));
            EXPECT_FALSE(h.enabled(cancelItem));
        })
        .waitUntil([&] { return !h.app().stateManager->busy.cV() && !page(h)->isBuilding(); },
                   "the preparation")
        .then([&] {
            gwTimeLine& p = *page(h);
            EXPECT_TRUE(h.enabled(nextItem));
            EXPECT_TRUE(h.enabled(cancelItem));
            // The first pair is the one shown, so there is nothing to go back to.
            EXPECT_FALSE(h.enabled(prevItem));
            // Three positions with a group item before each moved one; the
            // first pair is shown with the default limits.
            ASSERT_EQ(p.getStageTree().positionItems().size(), 3u);
            ASSERT_NE(p.getStageTree().getRoot(0), nullptr);
            // Three positions plus a group item before each of the two moved ones: 3 + 2 = 5.
            EXPECT_EQ(p.getStageTree().getRoot(0)->getItemCount(), 5);
            EXPECT_TRUE(p.getTransitionPanel()->isVisible());
            EXPECT_EQ(NUX::OS::toUtf8(p.getTitle()->getCaption()), tableText(h, 145) + " - Position 1");
            EXPECT_FLOAT_EQ(p.field(0).getValue(), 5.0f);
            EXPECT_FLOAT_EQ(p.field(3).getValue(), 0.3f);
            EXPECT_FALSE(h.drawnMeshes().empty()) << "the work view shows nothing";
            EXPECT_TRUE(drawn(h, &p.timeLine.transitionModels[1].model[0]));
            // A limit typed for the pair is the pair's limit.
            p.field(4).setValue(0.25f, true);
            // Field 4 was typed while pair 1 was shown, so only limit 4 of that pair changes;
            // limit 0 still has its default of 5.
            EXPECT_FLOAT_EQ(p.getModifier()->stageLimit(1, 4), 0.25f);
            EXPECT_FLOAT_EQ(p.getModifier()->stageLimit(1, 0), 5.0f);
            // The answer has to be lined up before the click, because the question comes up during
            // it. That is also why the message can be read on the next line, before a later one
            // replaces it.
            h.user().answer(NUX::GUI::MB::IDYES);
            ASSERT_TRUE(h.click(nextItem));
            question = h.lastMessage();
            EXPECT_TRUE(h.app().stateManager->busy.cV());
            EXPECT_FALSE(h.enabled(nextItem));
        })
        .waitUntil([&] { return h.state() == 0u && h.idle(); }, "the staging")
        .then([&] {
            EXPECT_TRUE(contains(question, "Position 1 - Position 2")) << question;
            EXPECT_TRUE(contains(question, tableText(h, 9601))) << question;
            const setupDescriptor& s = setupOf(h, 0);
            stages = s.timeLine.transitionModels.size();
            // Three of the models are the positions themselves, so more than three means at least
            // one stage was computed.
            EXPECT_GT(stages, 3u);
            EXPECT_EQ(typeZero(s.timeLine), 3u);
            EXPECT_EQ(s.timeLine.layerBrackets.size(), 3u);
            EXPECT_GE(s.virtualSetup.layers.front().NumberModels, 1);
            // The 0.25 typed on the page has travelled through the modifier into the case's own
            // first layer.
            EXPECT_FLOAT_EQ(s.virtualSetup.layers.front().value4, 0.25f);
            // The stage list: the scan, then every stage.
            EXPECT_EQ(h.window().getSetup()->modelSet.combo(0)->getItemCount(), int(stages) + 1);
            EXPECT_FALSE(h.drawnMeshes().empty());
        });

    // Playback: the teeth and the gum of the upper jaw move between frames.
    h.then([&] { ASSERT_TRUE(h.click(playButton)); })
        .frames(2)
        .then([&] {
            gSetup& setup = *h.window().getSetup();
            // One frame for each of the three positions, although the time line now holds more
            // models than that.
            ASSERT_EQ(setup.animation.frameCount(0), 3u);
        })
        .waitUntil([&] { return h.window().getSetup()->animationControl.getT() > 0.3f; }, "the playback")
        .then([&] {
            gSetup& setup = *h.window().getSetup();
            EXPECT_TRUE(drawn(h, &setup.animation.displayMesh(0))) << "the blended gum is not drawn";
            const auto& shown = setup.animation.displayMesh(0);
            const auto& start = setup.animation.frameAt(0, 0)->mesh;
            // The loop below pairs vertices by index, which only makes sense when both meshes have
            // the same count.
            ASSERT_EQ(shown.vn(), start.vn());
            // Keeps the largest distance of any vertex from the first frame, so gum that moves in
            // just one area is enough. The wait for t above 0.3 gives the blend time to leave that
            // frame.
            float moved = 0.0f;
            for (NUX::ulong32 v = 0; v < shown.vn(); ++v)
                moved = std::max(moved, (shown.vPos(v) - start.vPos(v)).length());
            EXPECT_GT(moved, 0.01f) << "the gum does not follow the teeth";
            ASSERT_TRUE(h.click(stopButton));
        })
        .waitIdle();

    // Back on the page, the positions are exported from its tree.
    std::uint32_t exportedJaw = 0;
    h.then([&] { ASSERT_TRUE(h.click(buildItem)); })
        .waitUntil([&] { return h.state() == gwTimeLine::myState && h.idle() && !page(h)->isBuilding(); },
                   "the page again")
        .then([&] {
            // The jaw is read from the page rather than assumed, since the exported file names
            // depend on it.
            exportedJaw = page(h)->jaw();
            h.user().chooseFile(exportFolder.string());
            ASSERT_TRUE(h.click("gwTimeLine_gVsTree_gExport0"));
        })
        .waitUntil([&] { return !page(h)->getStageTree().isExporting() && h.idle(); }, "the export")
        .then([&] {
            const auto files = page(h)->getStageTree().lastExport();
            ASSERT_EQ(files.size(), 3u);
            for (std::size_t i = 0; i < files.size(); ++i) {
                EXPECT_TRUE(files[i].written);
                // Numbering starts at 1: index 0 is the jaw's text, then "_1.stl", and the third
                // file ends in "_3.stl".
                const fs::path file = exportFolder / (tableText(h, exportedJaw == 0 ? 147 : 148) + "_" +
                                                      std::to_string(i + 1) + ".stl");
                // A new node for each file, so the face count can't come from the file read
                // before.
                NUX::MESH::EDITING::editMeshNode read;
                EXPECT_TRUE(read.readStlFromFile(NUX::OS::fromUtf8(file.string()), true)) << file;
                EXPECT_GT(read.fn(), 1000u) << file;
            }
            EXPECT_TRUE(contains(h.lastMessage(), tableText(h, 10))) << h.lastMessage();
            h.user().answer(NUX::GUI::MB::IDYES);
            ASSERT_TRUE(h.click(cancelItem));
        })
        .waitUntil([&] { return h.state() == 0u && h.idle(); }, "back on the work page");

    // Saved and opened again, the upper jaw keeps its stages.
    h.command("gItemSave").openCase(path).then([&] {
        // Saving and opening use the same path, so this setup comes from the file just written.
        // Its model count is compared with the one noted after the staging.
        const setupDescriptor& s = setupOf(h, 0);
        EXPECT_EQ(s.timeLine.transitionModels.size(), stages);
        EXPECT_EQ(typeZero(s.timeLine), 3u);
        EXPECT_GE(s.virtualSetup.layers.front().NumberModels, 1);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
