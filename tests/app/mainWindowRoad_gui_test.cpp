// The user's first roads through the program, headless on the harness: start
// empty, open cases and switch between them, see a failed open leave the
// good case and say why, a damaged case named at start refused, choose the
// arch shown, and exit.
#include "tests/app/mainWindowHarness.h"

#include "app/caseInformation.h"
#include "app/orthoWorkSheet.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using meshSet = std::set<const NUX::MESH::EDITING::editMeshNode*>;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The program's own text for a number, so a check compares with what the program holds and not
// with a copy of the wording.
std::string tableText(mainWindowHarness& h, int number) { return NUX::OS::toUtf8(h.app().getText(std::size_t(number))); }

// The arches of the open case, as the current model set holds them.
meshSet caseArches(mainWindowHarness& h, bool upper = true, bool lower = true)
{
    // The result holds node addresses, so comparing two such sets asks whether they are the same
    // nodes, not whether the shapes match.
    modelSet* set = h.app().getOrthoWorkSheet()->getCurrentModelSet();
    meshSet arches;
    if (upper)
        arches.insert(&set->getMesh(0));
    if (lower)
        arches.insert(&set->getMesh(1));
    return arches;
}

meshSet drawn(mainWindowHarness& h)
{
    // Kept in a local so that begin and end belong to one container. Turning it into a set drops
    // the order, and a mesh listed twice counts once.
    const auto meshes = h.drawnMeshes();
    return meshSet(meshes.begin(), meshes.end());
}

bool has(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST(mainWindowRoad, startsEmptyAndExitsWithStatusZero)
{
    mainWindowHarness h;
    h.waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::ready);
        EXPECT_TRUE(h.drawnMeshes().empty());
        EXPECT_EQ(h.status(), tableText(h, 8903));
        const auto commands = h.enabledCommands();
        EXPECT_TRUE(has(commands, "gItemOpen"));
        // Nothing to save, export or look at without a case.
        for (const char* none : {"gItemSave", "gItemSaveAs", "gItemExportSTL", "gShowUp", "gOpenMouth", "gGrid"})
            EXPECT_FALSE(has(commands, none)) << none;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // The closing question was asked, and answered.
    EXPECT_EQ(h.user().messages().size(), 1u);
}

TEST(mainWindowRoad, opensTheDemoThenASecondCaseAndShowsOnlyThatOne)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    roadCase second;
    second.seed = 7;
    const std::string other = h.writeCase("second.ortho", second);
    meshSet demoArches;
    std::size_t demoFaces = 0;
    std::uint64_t readsBefore = 0;

    // caseInformationReads() is a running count, so only its growth says anything; the start value
    // is taken in a step right before the open.
    h.then([&] { readsBefore = caseInformationReads(); });
    h.openCase(demo).then([&] {
        EXPECT_EQ(caseInformationReads() - readsBefore, 1u) << "the case information is read once";
        std::printf("Open click to the demo case drawn: %.0f ms\n", h.lastOpenMilliseconds());
        ::testing::Test::RecordProperty("openDemoMilliseconds", int(h.lastOpenMilliseconds()));
        EXPECT_EQ(h.state(), appState::work);
        demoArches = caseArches(h);
        EXPECT_EQ(drawn(h), demoArches) << "both arches of the demo, and nothing else";
        demoFaces = h.drawnFaces();
        EXPECT_GT(demoFaces, 1000u);
        const auto box = h.caseBox();
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.patient, "Demo patient");
        EXPECT_EQ(box.doctor, "Demo clinic");
        EXPECT_EQ(box.caseId, "CASE000001");
        // The status line may carry more around text 60, while the last message must be exactly
        // that text.
        EXPECT_TRUE(contains(h.status(), tableText(h, 60))) << h.status();
        EXPECT_EQ(h.lastMessage(), tableText(h, 60));
        const auto commands = h.enabledCommands();
        for (const char* command : {"gItemOpen", "gItemSave", "gItemSaveAs", "gItemExportSTL", "gShowUp", "gGrid"})
            EXPECT_TRUE(has(commands, command)) << command;
    });
    h.openCase(other).then([&] {
        EXPECT_EQ(h.state(), appState::work);
        const meshSet now = drawn(h);
        EXPECT_EQ(now, caseArches(h));
        // The node comparison above would also hold if the new case sat in the same nodes with old
        // geometry. The face count tells that apart, which is why the second case must differ from
        // the demo in its number of faces.
        EXPECT_NE(h.drawnFaces(), demoFaces) << "the demo's arches are still drawn";
        const auto box = h.caseBox();
        EXPECT_EQ(box.patient, "Second patient");
        EXPECT_EQ(box.caseId, "CASE000002");
        EXPECT_TRUE(contains(h.status(), "second.ortho")) << h.status();
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(mainWindowRoad, aFailedOpenLeavesTheGoodCaseShownAndSaysWhy)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    struct badCase {
        std::string file, reason;
    };
    // The lambdas below keep references to elements of this vector, so every push_back must come
    // before the first step is added: a later one could move the elements.
    std::vector<badCase> bad;
    bad.push_back({h.writeFile("notazip.ortho", "this is no archive"), "Not a zip archive"});
    {
        roadCase c;
        // A binary STL file takes 84 bytes plus 50 per triangle. (20000 - 84) / 50 is 398.32, not
        // a whole number, so no triangle count in the header can fit this size.
        c.spoil = [](const fs::path& folder) { fs::resize_file(folder / "upper.stl", 20000); };
        bad.push_back({h.writeCase("truncated.ortho", c), "triangle count does not match the file size"});
    }
    {
        roadCase c;
        c.spoil = [](const fs::path& folder) { fs::remove(folder / "upper.stl"); };
        bad.push_back({h.writeCase("noupper.ortho", c), "cannot read upper.stl"});
    }
    {
        roadCase c;
        // The stream replaces the whole info.xml with a tag that is never closed, which is not
        // well-formed XML.
        c.spoil = [](const fs::path& folder) { std::ofstream(folder / "info.xml") << "<INFO PatientName=\"x\""; };
        bad.push_back({h.writeCase("badinfo.ortho", c), "info.xml holds no case information"});
    }

    // From the empty start a failed open shows nothing and offers no save.
    h.openCase(bad[0].file).then([&] {
        EXPECT_EQ(h.state(), appState::ready);
        EXPECT_TRUE(h.drawnMeshes().empty());
        EXPECT_FALSE(h.enabled("gItemSave"));
        EXPECT_TRUE(contains(h.lastMessage(), bad[0].reason)) << h.lastMessage();
    });
    meshSet demoArches;
    h.openCase(demo).then([&] { demoArches = drawn(h); EXPECT_EQ(demoArches.size(), 2u); });
    // All four bad files are tried in a row over the open demo, the first of them for the second
    // time. demoArches was filled by the step before, so each round also shows that the earlier
    // failures left the same nodes in place.
    for (const badCase& b : bad)
        h.openCase(b.file).then([&h, &b, &demoArches] {
            SCOPED_TRACE(b.file);
            EXPECT_EQ(h.state(), appState::work);
            EXPECT_EQ(drawn(h), demoArches) << "the good case is no longer drawn";
            EXPECT_EQ(h.caseBox().patient, "Demo patient");
            EXPECT_TRUE(h.enabled("gItemSave"));
            const std::string message = h.lastMessage();
            // The message has to carry both the general text 3 and the file's own reason; the
            // status line is checked for the reason alone.
            EXPECT_TRUE(contains(message, tableText(h, 3))) << message;
            EXPECT_TRUE(contains(message, b.reason)) << message;
            EXPECT_TRUE(contains(h.status(), b.reason)) << h.status();
        });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(mainWindowRoad, aCaseNamedAtStartOpensOrIsRefusedWithItsReason)
{
    appTestFolder files;
    const fs::path good = files.path / "demo.ortho";
    // The static writers are used because the path has to be in the options before a harness
    // exists. The folder is declared outside both blocks, so it outlives both runs.
    mainWindowHarness::writeDemoCaseFile(good);
    roadCase damaged;
    damaged.spoil = [](const fs::path& folder) { std::ofstream(folder / "info.xml") << "<INFO><broken></INFO>"; };
    const fs::path bad = files.path / "damaged.ortho";
    mainWindowHarness::writeCaseFile(bad, damaged);

    {
        mainWindowHarness::options named;
        named.arguments = {good.string()};
        mainWindowHarness h(named);
        // No open step here: waiting until idle is enough, as the case comes from the arguments.
        h.waitIdle().then([&] {
            EXPECT_EQ(h.state(), appState::work);
            EXPECT_EQ(drawn(h), caseArches(h));
            EXPECT_EQ(h.caseBox().patient, "Demo patient");
        });
        h.exitWithYes();
        EXPECT_EQ(h.run(), 0);
    }
    {
        mainWindowHarness::options named;
        named.arguments = {bad.string()};
        mainWindowHarness h(named);
        h.waitIdle().then([&] {
            EXPECT_EQ(h.state(), appState::ready);
            EXPECT_TRUE(h.drawnMeshes().empty());
            EXPECT_TRUE(contains(h.lastMessage(), "info.xml holds no case information")) << h.lastMessage();
            EXPECT_TRUE(contains(h.status(), "info.xml")) << h.status();
        });
        h.exitWithYes();
        // The user leaves the same way as in the first block, yet the run must still report the
        // refused case through its status.
        EXPECT_EQ(h.run(), kestrelProgram::startupCaseFailed);
    }
}

TEST(mainWindowRoad, showUpperLowerAndBothDrawThoseArches)
{
    mainWindowHarness h;
    h.openCase(h.writeDemoCase());
    h.command("gShowUp").then([&] {
        EXPECT_EQ(drawn(h), caseArches(h, true, false));
        EXPECT_TRUE(h.window().item("gShowUp")->selected.cV());
    });
    h.command("gShowDown").then([&] {
        EXPECT_EQ(drawn(h), caseArches(h, false, true));
        EXPECT_TRUE(h.window().item("gShowDown")->selected.cV());
        // Choosing one arch must also release the other's button.
        EXPECT_FALSE(h.window().item("gShowUp")->selected.cV());
    });
    h.command("gShowUpDown").then([&] { EXPECT_EQ(drawn(h), caseArches(h)); });
    // The mouse on the toolbar does the same as the engine's click.
    h.then([&] { EXPECT_TRUE(h.clickAt("gShowUp")); }).frames(1).waitIdle().then([&] {
        EXPECT_EQ(drawn(h), caseArches(h, true, false));
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(mainWindowRoad, aTerminationRequestEndsTheRunWithItsStatus)
{
    mainWindowHarness h;
    // The stop is asked for on the program object inside this process, where the display test
    // sends a real SIGTERM to a child. No exit step follows, so the run has to end by itself.
    h.openCase(h.writeDemoCase()).then([&] { h.program().requestStop(SIGTERM); });
    EXPECT_EQ(h.run(), kestrelProgram::signalBase + SIGTERM);
}

TEST(mainWindowRoad, theSetupTabHoldsEveryControlInsideTheWindowAt1280)
{
    // At 1280 px the tab's controls do not fit on one row: they wrap, and
    // the tab grows to hold the rows, so that none lies beyond the window's
    // edge or under the view toolbar.
    mainWindowHarness h;
    h.openCase(h.writeDemoCase()).frames(3).then([&] {
        const NUX::GUI::widget* group = h.gui().getWidget("gSetup_gSetupGroup");
        const NUX::GUI::widget* tabs = h.gui().getWidget("gTab");
        // A failed ASSERT returns from this lambda only, so the exit step added after it is still
        // there to end the run.
        ASSERT_NE(group, nullptr);
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(group->isVisible());
        const float right = static_cast<float>(h.window().getWidth());
        // The tab's lower edge, its top plus its height, so a row that the tab has not grown for
        // is caught.
        const float bottom = tabs->getAbsolutePos().y + tabs->getHeight();
        int rows = 0;
        // Starts below zero so that a first row at y 0 counts: 0 is more than -1 + 0.5.
        float lastY = -1;
        for (const NUX::GUI::widget* c : group->getChildren()) {
            if (!c->isVisible() || c->getWidth() <= 0)
                continue;
            const auto p = c->getAbsolutePos();
            const std::string name = NUX::OS::toUtf8(c->getName());
            EXPECT_LE(p.x + c->getWidth(), right + 0.5f) << name;
            EXPECT_LE(p.y + c->getHeight(), bottom + 0.5f) << name;
            // A control more than half a pixel below the last counted row starts a new one: y
            // values 4, 4, 30, 30 give two rows. This relies on the children coming from top to
            // bottom; one that lies higher is not counted.
            if (p.y > lastY + 0.5f) {
                ++rows;
                lastY = p.y;
            }
        }
        EXPECT_GE(rows, 2);
        for (const std::string& fault : h.layoutFaults("gSetup_gSetupGroup"))
            ADD_FAILURE() << fault;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
