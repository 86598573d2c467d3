// A new case from two scans as a user makes it: New, the work-type choice,
// Next, one file dialog per chosen arch, and the case on the work page with
// both scans drawn under a new case id; saved and opened again. A cancelled
// dialog, a scan that cannot be read or holds nothing, and a one-arch case.
#include "tests/app/newCaseRoad.h"

#include "app/chooseWork.h"
#include "app/newCaseFromScans.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "platform/os/osText.h"
#include "testing/demoCase.h"

#include <gtest/gtest.h>

#include <array>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using newCaseRoad::chooseAndGoOn;
using NUX::GUI::MB::IDYES;

namespace {

// The titles of the file dialogs asked so far.
std::vector<std::string> openDialogs(mainWindowHarness& h)
{
    std::vector<std::string> titles;
    // Save dialogs are recorded in the same list, so only the open-file requests are picked out,
    // in the order they were asked.
    for (const auto& r : h.user().requests())
        if (r.kind == NUX::GUI::DIALOG_KIND::OPEN_FILE)
            titles.push_back(NUX::OS::toUtf8(r.caption));
    return titles;
}

// Looks the set up anew on each call, so a step that runs after another case was opened does not
// hold on to an earlier set. It needs an open case; mesh 0 is the upper arch and mesh 1 the lower.
orthoModelSet& firstSet(mainWindowHarness& h) { return *h.app().getOrthoWorkSheet()->orthoSet(0); }

} // namespace

TEST(newCaseRoad, twoScansMakeACaseThatIsDrawnSavedAndOpenedAgain)
{
    // The calls on h below only queue steps, which h.run() at the end carries out. Whatever the
    // lambdas capture by reference must therefore be declared at this level and not in a shorter
    // scope.
    mainWindowHarness h;
    const fs::path scans = h.folder() / "scans";
    ASSERT_TRUE(NUX::fixtures::writeDemo(scans));
    const std::string saved = h.file("new.ortho");
    // Filled by the first step and compared after the saved file has been opened again.
    std::size_t faces[2] = {};
    std::string caseId;

    // Answers are used up in the order they are queued, and the upper arch is asked for first.
    h.user().chooseFile((scans / "upper.stl").string());
    h.user().chooseFile((scans / "lower.stl").string());
    chooseAndGoOn(h, true, true);
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the new case on the work page").then([&] {
        // Both dialogs were asked, with their arch's title.
        EXPECT_EQ(openDialogs(h), (std::vector<std::string>{h.app().getTextUtf8(newCaseFromScans::upperTitleText),
                                                            h.app().getTextUtf8(newCaseFromScans::lowerTitleText)}));
        for (unsigned jaw = 0; jaw < 2; ++jaw) {
            faces[jaw] = firstSet(h).getMesh(jaw).fn();
            EXPECT_GT(faces[jaw], 1000u) << jaw;
        }
        EXPECT_EQ(h.drawnMeshes().size(), 2u);
        // Kept to show that opening the saved file brings back the same id and does not make a new
        // one.
        caseId = h.caseBox().caseId;
        EXPECT_FALSE(caseId.empty());
        EXPECT_NE(h.status().find("upper.stl"), std::string::npos) << h.status();
        EXPECT_NE(h.status().find("lower.stl"), std::string::npos) << h.status();
        EXPECT_TRUE(h.enabled("gSetup_gSeparateUpper"));
        h.user().chooseFile(saved);
        EXPECT_TRUE(h.click("gItemSaveAs"));
    });
    // Both conditions are needed: the program may still be idle before the save has begun, and the
    // file may exist while it is still being written.
    h.waitUntil([&] { return h.idle() && fs::exists(saved); }, "the save");
    h.openCase(saved).then([&] {
        EXPECT_EQ(h.state(), appState::work);
        for (unsigned jaw = 0; jaw < 2; ++jaw)
            EXPECT_EQ(firstSet(h).getMesh(jaw).fn(), faces[jaw]) << jaw;
        EXPECT_EQ(h.caseBox().caseId, caseId);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // Each dialog and question on the way had a scripted answer.
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}

// What goes wrong leaves the open case as it was and says why.
TEST(newCaseRoad, aCancelledDialogOrABadScanKeepsTheOpenCase)
{
    mainWindowHarness h;
    const fs::path scans = h.folder() / "scans";
    ASSERT_TRUE(NUX::fixtures::writeDemo(scans));
    // A binary STL is an 80-byte header, a 4-byte little-endian triangle count and the triangles.
    // Here the count says 16 and no triangle follows. The explicit length 4 is needed because the
    // text holds zero bytes.
    const std::string truncated = h.writeFile("truncated.stl", std::string(84, '\0').replace(80, 4, "\x10\0\0\0", 4));
    // The same 84 bytes with a count of 0: well formed, but without a triangle.
    const std::string empty = h.writeFile("empty.stl", std::string(84, '\0'));
    std::size_t demoFaces = 0;

    h.openCase(h.writeDemoCase()).then([&] { demoFaces = firstSet(h).getMesh(0).fn(); });
    struct attempt {
        std::vector<std::string> files; // "" cancels
        int messageText;                // 0: no message
    };
    // The first attempt queues a single answer, since cancelling the upper dialog must end the
    // road before the lower one is asked.
    const attempt attempts[] = {
        {{""}, 0},
        {{(scans / "upper.stl").string(), ""}, 0},
        {{truncated, (scans / "lower.stl").string()}, newCaseFromScans::unreadableText},
        {{(scans / "upper.stl").string(), empty}, newCaseFromScans::emptyText},
    };
    // The steps run after the loop: each attempt's count lives as long as the road.
    std::array<std::size_t, std::size(attempts)> counts{};
    for (std::size_t k = 0; k < std::size(attempts); ++k) {
        const attempt& a = attempts[k];
        std::size_t& before = counts[k];
        h.then([&h, &a, &before] {
            // Read inside the step, not in the loop, because messages pile up over the attempts:
            // the one from the third attempt is already counted when the fourth begins.
            before = h.messages().size();
            for (const std::string& f : a.files)
                h.user().chooseFile(f);
        });
        chooseAndGoOn(h, true, true);
        h.waitUntil([&h] { return h.state() == appState::work && h.idle(); }, "back on the open case");
        h.frames(2).then([&h, &a, &before, &demoFaces] {
            // No answer may be left over. For the truncated upper scan this shows that the lower
            // dialog was still asked before the fault was reported.
            EXPECT_FALSE(h.user().hasPendingAnswers());
            EXPECT_EQ(firstSet(h).getMesh(0).fn(), demoFaces) << "the open case was replaced";
            EXPECT_EQ(h.drawnMeshes().size(), 2u);
            if (a.messageText == 0) {
                EXPECT_EQ(h.messages().size(), before);
            } else {
                ASSERT_EQ(h.messages().size(), before + 1);
                EXPECT_NE(h.lastMessage().find(NUX::OS::toUtf8(h.app().getText(std::size_t(a.messageText)))),
                          std::string::npos)
                    << h.lastMessage();
                // The message must name the file at fault: for emptyText that is files[1], the
                // lower scan, and for unreadableText files[0], the upper one.
                EXPECT_NE(h.lastMessage().find(a.files[a.messageText == newCaseFromScans::emptyText ? 1 : 0]),
                          std::string::npos)
                    << h.lastMessage();
            }
        });
    }
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}

TEST(newCaseRoad, aLowerArchAloneAsksForOneScan)
{
    mainWindowHarness h;
    const fs::path scans = h.folder() / "scans";
    ASSERT_TRUE(NUX::fixtures::writeDemo(scans));
    // Only one answer is queued, so a dialog for the upper arch would take the lower scan and show
    // up in the titles below.
    h.user().chooseFile((scans / "lower.stl").string());
    chooseAndGoOn(h, false, true);
    h.waitUntil([&] { return h.state() == appState::work && h.idle(); }, "the new case").then([&] {
        EXPECT_EQ(openDialogs(h), std::vector<std::string>{h.app().getTextUtf8(newCaseFromScans::lowerTitleText)});
        // The set still has a mesh for the arch that was not chosen, but with no faces. The lower
        // scan stays at index 1 and does not move up.
        EXPECT_EQ(firstSet(h).getMesh(0).fn(), 0u);
        EXPECT_GT(firstSet(h).getMesh(1).fn(), 1000u);
        EXPECT_EQ(h.drawnMeshes().size(), 1u);
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
