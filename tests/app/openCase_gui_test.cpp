/*
 * Opens case files through the dialog and from a start-up path, and checks what reaches the sheet,
 * the state manager, the messages and the window. The reading runs on a worker thread, while the
 * test thread acts as the GUI thread and must keep delivering the queue until the worker is done.
 * A dialog test queues its answer first, then calls runOpen, and only then looks at the results. A
 * new state is merely requested by the open; it takes effect with the state manager's update.
 */
#include "app/openCase.h"

#include "app/orthoTabFile.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/system/guiQueue.h"
#include "tests/app/caseFileSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>

using namespace caseFiles;
using NUX::SYSTEM::guiQueue;

namespace {

// The smallest valid binary models file: one triangle above, nothing below.
std::string tabBytes()
{
    std::string b;
    // Writes the low byte first whatever the machine's byte order: 3 becomes 03 00 00 00.
    auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    u32(ORTHOTAB::magic);
    // Vertex count, then triangle count, of the upper mesh; the nine coordinates and three indices
    // that follow must match them.
    u32(3), u32(1);
    for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        u32(std::bit_cast<std::uint32_t>(c));
    u32(0), u32(1), u32(2);
    // The lower mesh has no vertices and no triangles, so no data follows its counts.
    u32(0), u32(0);
    // The length of the case id, which must equal the number of characters in the text after it.
    u32(7);
    b += "CASE007";
    for (int i = 0; i < 6; ++i)
        u32(0);
    // Pads with zeros up to the minimum size. The fields above take 103 bytes; resize would cut
    // them if the minimum were smaller.
    b.resize(ORTHOTAB::minimumSize, '\0');
    return b;
}

// The test thread plays the GUI thread: it delivers what the worker hands
// over until the worker is done.
struct openFlow : caseFixture {
    void SetUp() override
    {
        // The base set-up comes first because the folder written to below belongs to it.
        caseFixture::SetUp();
        guiQueue::setGuiThread();
        writeBytes(folder.path / "Case.OrthoTab", tabBytes());
    }
    void TearDown() override
    {
        guiQueue::resetGuiThread();
        caseFixture::TearDown();
    }
    // Runs one open to its end. A failed ASSERT leaves only this function, so the calling test
    // still goes on to its own checks.
    void runOpen()
    {
        sheet().startOpenCaseThread();
        ASSERT_TRUE(sheet().openCaseThread);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A plain join would not do, since the worker's calls for the GUI thread run only when
        // delivered here. The 20 seconds keep a stuck worker from hanging the test.
        while (!sheet().openCaseThread->isFinished() && std::chrono::steady_clock::now() < until)
            guiQueue::deliver();
        ASSERT_TRUE(sheet().openCaseThread->isFinished());
        // The worker may have queued something between the last delivery and its end.
        guiQueue::deliver();
    }
    // A case already open, which a cancelled dialog must keep.
    void openSomeCase()
    {
        // Two marker values are enough; no models are loaded.
        sheet().caseId = 77;
        sheet().patientName = u"Kept";
    }
};

} // namespace

TEST_F(openFlow, aChosenFileOpensByItsExtensionWhateverItsCase)
{
    openSomeCase();
    dialogs.answerFile(folder.file("Case.OrthoTab"));
    // Starts from a state other than 0, so that the change to 0 after update can be seen.
    app->stateManager->changeNowTo(1000u);
    runOpen();
    EXPECT_EQ(sheet().getCID(), u"CASE007");
    EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(0).fn(), 1u);
    EXPECT_TRUE(sheet().patientName.empty()); // the previous case was dropped
    ASSERT_TRUE(app->stateManager->hasPendingState());
    app->stateManager->update();
    EXPECT_EQ(static_cast<NUX::ulong32>(app->stateManager->currentState), 0u);

    const auto requests = dialogs.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().kind, NUX::GUI::DIALOG_KIND::OPEN_FILE);
    EXPECT_NE(NUX::OS::toUtf8(requests.front().filter).find("*.ortho;*.orthotab"), std::string::npos);
    EXPECT_EQ(messages(), std::vector<std::string>{"opened"});
    // Every window call came on the GUI thread, and the window ends enabled.
    for (const auto& id : window.threads())
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(window.calls().front(), "disable");
    EXPECT_EQ(window.calls().back(), "enable");
}

TEST_F(openFlow, cancellingTheDialogKeepsTheOpenCase)
{
    openSomeCase();
    dialogs.answerCancel();
    runOpen();
    EXPECT_EQ(sheet().caseId, 77);
    EXPECT_EQ(sheet().patientName, u"Kept");
    EXPECT_FALSE(app->stateManager->hasPendingState());
    EXPECT_TRUE(messages().empty());
    // Even a cancelled dialog disables the window and enables it again, with no other window call
    // between.
    EXPECT_EQ(window.calls(), (std::vector<std::string>{"disable", "enable"}));
}

TEST_F(openFlow, aFileOfAnotherKindIsIgnored)
{
    openSomeCase();
    writeBytes(folder.path / "case.ortho.bak", "x");
    // The last extension decides, so case.ortho.bak counts as .bak. The other two names are never
    // written to disk: the name alone is enough to ignore them.
    for (const char* name : {"case.ortho.bak", "upper.stl", "noextension"}) {
        dialogs.answerFile(folder.file(name));
        runOpen();
        EXPECT_EQ(sheet().patientName, u"Kept") << name;
        EXPECT_FALSE(app->stateManager->hasPendingState()) << name;
        EXPECT_TRUE(messages().empty()) << name;
        EXPECT_EQ(window.calls().back(), "enable") << name;
    }
}

TEST_F(openFlow, aFailingReaderReportsAndRequestsNoState)
{
    // The upper-case extension is accepted as a case file, so the failure comes from reading the
    // content.
    writeBytes(folder.path / "broken.ORTHO", "not a zip");
    dialogs.answerFile(folder.file("broken.ORTHO"));
    runOpen();
    EXPECT_EQ(messages(), std::vector<std::string>{"failed"});
    EXPECT_FALSE(app->stateManager->hasPendingState());
    EXPECT_EQ(window.calls().back(), "enable");
}

TEST_F(openFlow, theExtensionTestIgnoresCase)
{
    // The extension runs from the last dot of the file name and is returned in upper case. A dot
    // in a folder name does not count, and the match is exact, so .ORTHOTAB2 is no case file.
    const struct {
        const char16_t* path;
        const char16_t* extension;
        bool caseFile;
    } cases[] = {
        {u"a/b/case.ortho", u".ORTHO", true},       {u"C:\\x\\Case.Ortho", u".ORTHO", true},
        {u"x.orthoTAB", u".ORTHOTAB", true},         {u"x.ortho.bak", u".BAK", false},
        {u"folder.ortho/file", u"", false},          {u"x.orthotab2", u".ORTHOTAB2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caseFileExtension(c.path), c.extension) << NUX::OS::toUtf8(c.path);
        EXPECT_EQ(isCaseFile(c.path), c.caseFile) << NUX::OS::toUtf8(c.path);
    }
}

TEST_F(openFlow, aStartUpFileOpensOnItsOwnThread)
{
    startupCaseOpener opener(sheet());
    // True from start only says that the thread was started; whether the case opened is what wait
    // returns.
    ASSERT_TRUE(opener.start(wide(folder.path / "Case.OrthoTab")));
    EXPECT_TRUE(static_cast<bool>(app->stateManager->busy));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (opener.isRunning() && std::chrono::steady_clock::now() < until)
        guiQueue::deliver();
    EXPECT_TRUE(opener.wait());
    EXPECT_FALSE(static_cast<bool>(app->stateManager->busy));
    EXPECT_TRUE(app->stateManager->hasPendingState());

    startupCaseOpener other(sheet());
    // Starts as well, but wait then gives false, and busy must be cleared just as after a success.
    ASSERT_TRUE(other.start(wide(folder.path / "upper.stl")));
    while (other.isRunning())
        guiQueue::deliver();
    EXPECT_FALSE(other.wait());
    EXPECT_FALSE(static_cast<bool>(app->stateManager->busy));
}
