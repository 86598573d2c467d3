// The main window's case commands headless, driven by their items with the
// dialogs answered by script: open, edit, save as, reopen and save again of
// the demo case and of a segmented case with nothing lost; a failed or
// cancelled save; the three exports; the open and save dialogs driven
// through the dialog's own file browser; the progress bar, the splash
// screen and the six-view group.
#include "app/win1.h"

#include "app/orthoTabFile.h"
#include "engine_types/gui/fileBrowser.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/io/ioFile.h"
#include "engine_types/system/guiQueue.h"
#include "tests/app/caseKeepingSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace caseKeepingSupport;
using NUX::GUI::DIALOG_KIND;
using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDOK;
using NUX::SYSTEM::guiQueue;

namespace {

struct commandsFixture : ::testing::Test {
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr)
            oldTmp = old, hadTmp = true;
        temp = folder.path / "tmp";
        fs::create_directories(temp);
        ::setenv("TMPDIR", temp.c_str(), 1);
        NUX::GUI::dialogService::install(&dialogs);
        guiQueue::setGuiThread();
        fs::create_directories(folder.path / "app");
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        ASSERT_FALSE(app->languageTables.empty());
    }
    void TearDown() override
    {
        window.reset();
        app.reset();
        guiQueue::resetGuiThread();
        NUX::GUI::dialogService::install(nullptr);
        caseSaveSession::setStepHook(nullptr);
        if (hadTmp)
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    void makeWindow()
    {
        window = std::make_unique<win1>(app.get(), NUX::wstring());
        ASSERT_TRUE(window->init());
        ASSERT_TRUE(window->getMissingWidgets().empty());
        app->stateManager->changeNowTo(appState::ready);
    }
    void frame()
    {
        guiQueue::deliver();
        window->update();
    }
    // Runs the main loop until `running` is false (the worker handed its
    // dialogs and messages to this thread meanwhile), then two more passes.
    template <typename F>
    void loopWhile(F running)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        do {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (running() && std::chrono::steady_clock::now() < until);
        frame();
        frame();
    }
    void click(const char* item)
    {
        ASSERT_TRUE(window->getGuiController()->click(item)) << item << " took no click";
    }
    // The Open command with the file answered, to the end of the opening.
    void openThroughCommand(const fs::path& file)
    {
        dialogs.answerFile(file.string());
        dialogs.answerMessageBox(IDOK);
        click("gItemOpen");
        loopWhile([&] {
            auto& thread = sheet().openCaseThread;
            return thread && thread->isStarted() && !thread->isFinished();
        });
        // The work page prepares the scene on its worker; the commands wait for it.
        loopWhile([&] { return static_cast<bool>(app->stateManager->busy); });
        ASSERT_EQ(app->stateManager->currentState.cV(), appState::work) << file;
    }
    void waitSave()
    {
        loopWhile([&] { return window->getSaveJob() != nullptr && window->getSaveJob()->isRunning(); });
        EXPECT_FALSE(static_cast<bool>(app->stateManager->busy));
    }
    std::string lastMessage() const
    {
        const auto asked = dialogs.requests();
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
            if (it->kind == DIALOG_KIND::MESSAGE_BOX)
                return NUX::OS::toUtf8(it->text);
        return {};
    }
    std::size_t fileDialogsAsked() const
    {
        std::size_t n = 0;
        for (const auto& r : dialogs.requests())
            n += r.kind != DIALOG_KIND::MESSAGE_BOX ? 1 : 0;
        return n;
    }
    std::string text(int n) const { return app->getTextUtf8(std::size_t(n)); }
    orthoWorkSheet& sheet() { return *app->getOrthoWorkSheet(); }
    // The entries of an archive, unpacked, by name.
    std::map<std::string, std::string> entriesOf(const fs::path& archive)
    {
        const fs::path out = folder.path / ("unpacked_" + std::to_string(unpackCount++));
        std::vector<NUX::wstring> files;
        EXPECT_TRUE(NUX::IO::ioFile::exportAllFromZipFile(NUX::OS::fromUtf8(archive.string()),
                                                          NUX::OS::fromUtf8(out.string()), files));
        std::map<std::string, std::string> bytes;
        for (const NUX::wstring& f : files)
            bytes[fs::path(NUX::OS::toUtf8(f)).lexically_relative(out).generic_string()] =
                slurp(NUX::OS::toUtf8(f));
        return bytes;
    }

    appTestFolder folder;
    fs::path temp;
    std::string oldTmp;
    bool hadTmp = false;
    int unpackCount = 0;
    NUX::GUI::scriptedDialogs dialogs;
    std::unique_ptr<application> app;
    std::unique_ptr<win1> window;
};

// A packed case of the fixture arches with setups, segmentation, aligners
// and an auxiliary set.
fs::path writeSegmentedPackedCase(const fs::path& folder)
{
    NUX::fixtures::archParams params;
    params.seed = 7;
    params.targetTriangles = 1500;
    const auto arches = NUX::fixtures::generateArches(params);
    NUX::fixtures::segmentedCase kind;
    kind.information.id = 21;
    kind.information.texts = {{"PatientName", "Ana"}, {"DoctorName", "Dr Who"}};
    std::string error;
    const fs::path source = folder / "segmented";
    EXPECT_FALSE(NUX::fixtures::writeSegmentedCaseFolder(source, arches, kind, &error).empty()) << error;
    const fs::path archive = folder / "segmented.ortho";
    EXPECT_TRUE(NUX::fixtures::writePackedCase(archive, source, &error)) << error;
    return archive;
}

} // namespace

TEST_F(commandsFixture, openEditSaveAsReopenAndSaveLoseNothing)
{
    makeWindow();
    const fs::path demo = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(demo, &error)) << error;
    const fs::path cases[] = {demo, writeSegmentedPackedCase(folder.path)};
    const fs::path nowhere = folder.path / "noKeptFiles";
    for (const fs::path& original : cases) {
        SCOPED_TRACE(original.filename().string());
        openThroughCommand(original);
        const auto asked = dialogs.requests();
        const auto open = asked[asked.size() - 2];
        EXPECT_EQ(open.kind, DIALOG_KIND::OPEN_FILE);
        EXPECT_NE(NUX::OS::toUtf8(open.filter).find("*.ortho"), std::string::npos);

        // Edit: the patient's name, and the upper arch moved 1 mm.
        sheet().setPatientName(u"Edited Name");
        auto& upper = sheet().getCurrentModelSet()->getMesh(0);
        for (NUX::ulong32 v = 0; v < upper.vn(); ++v)
            upper.vPos(v).x += 1.0f;
        const auto edited = snapshot(sheet(), nowhere);

        // Save as: the file asked for, the case lives there afterwards.
        const fs::path saved = folder.path / ("saved_" + original.filename().string());
        dialogs.answerFile(saved.string());
        dialogs.answerMessageBox(IDOK);
        click("gItemSaveAs");
        EXPECT_TRUE(static_cast<bool>(app->stateManager->busy));
        waitSave();
        ASSERT_TRUE(fs::is_regular_file(saved));
        EXPECT_EQ(lastMessage(), text(caseSaveJob::savedText) + "\n" + saved.string());
        EXPECT_EQ(NUX::OS::toUtf8(sheet().packedCasePath), saved.string());
        EXPECT_EQ(app->stateManager->currentState.cV(), appState::work);
        expectSameCase(snapshot(sheet(), nowhere), edited, "after the save");

        // Reopened through the command: the edited case, whole.
        openThroughCommand(saved);
        expectSameCase(snapshot(sheet(), nowhere), edited, "reopened");
        EXPECT_EQ(sheet().getPatientName(), u"Edited Name");

        // Save writes back into the case's own file without asking.
        const std::size_t dialogsBefore = fileDialogsAsked();
        const auto first = entriesOf(saved);
        dialogs.answerMessageBox(IDOK);
        click("gItemSave");
        waitSave();
        EXPECT_EQ(fileDialogsAsked(), dialogsBefore);
        EXPECT_EQ(lastMessage(), text(caseSaveJob::savedText) + "\n" + saved.string());
        // Saving the reopened case writes the same files again: nothing was
        // lost on the way.
        const auto second = entriesOf(saved);
        ASSERT_EQ(first.size(), second.size());
        for (const auto& [name, bytes] : first) {
            ASSERT_EQ(second.count(name), 1u) << name << " lost";
            EXPECT_EQ(second.at(name), bytes) << name << " changed";
        }
        EXPECT_GE(first.size(), 4u);
        EXPECT_EQ(first.count("case.xml") + first.count("info.xml"), 2u);
        EXPECT_TRUE(entriesStartingWith(temp, "KESTREL_TMP").empty());
    }
}

TEST_F(commandsFixture, aFailedOrCancelledSaveLeavesTheFileAsItWas)
{
    makeWindow();
    const fs::path demo = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(demo, &error)) << error;
    openThroughCommand(demo);
    const std::string before = slurp(demo);

    // A write that fails half-way: the old archive stays, the message says so.
    caseSaveSession::setStepHook([](unsigned int step, const std::string&) {
        return step == 3 ? caseSaveSession::stepAction::fail : caseSaveSession::stepAction::proceed;
    });
    dialogs.answerMessageBox(IDOK);
    click("gItemSave");
    waitSave();
    caseSaveSession::setStepHook(nullptr);
    EXPECT_EQ(lastMessage(), text(caseSaveJob::notSavedText) + "\n" + demo.string());
    EXPECT_EQ(slurp(demo), before);
    EXPECT_TRUE(entriesStartingWith(temp, "KESTREL_TMP").empty());
    EXPECT_EQ(entriesStartingWith(folder.path, "demo.ortho").size(), 1u) << "a temporary archive was left";

    // A target that cannot be a file (a folder of that name).
    fs::create_directories(folder.path / "taken.ortho");
    dialogs.answerFile((folder.path / "taken.ortho").string());
    dialogs.answerMessageBox(IDOK);
    click("gItemSaveAs");
    waitSave();
    EXPECT_EQ(lastMessage(), text(caseSaveJob::notSavedText) + "\n" + (folder.path / "taken.ortho").string());
    EXPECT_TRUE(fs::is_directory(folder.path / "taken.ortho"));
    EXPECT_EQ(NUX::OS::toUtf8(sheet().packedCasePath), demo.string());

    // Cancelled: no file, no message, the window free again.
    const std::size_t shown = dialogs.requests().size();
    dialogs.answerCancel();
    click("gItemSaveAs");
    waitSave();
    EXPECT_EQ(dialogs.requests().size(), shown + 1);
    EXPECT_EQ(sheet().getCurrentModelSet()->getMesh(0).fn() > 0, true);
    EXPECT_TRUE(window->item("gItemOpen")->isEnabled());

    // Busy: the save commands take no click.
    app->stateManager->busy = true;
    EXPECT_FALSE(window->getGuiController()->click("gItemSave"));
    app->stateManager->busy = false;
}

TEST_F(commandsFixture, theExportsWriteFilesThatReadBack)
{
    makeWindow();
    const fs::path demo = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(demo, &error)) << error;
    openThroughCommand(demo);
    sheet().setPatientName(u"Ana");
    modelSet* set = sheet().getCurrentModelSet();
    const NUX::ulong32 faces[2] = {set->getMesh(0).fn(), set->getMesh(1).fn()};
    const std::string upperBox = stats(set->getMesh(0));

    // The work page shows its setup tab; the export commands are on Home.
    ASSERT_TRUE(window->getGuiController()->selectItem("gTab", 0));
    frame();

    // STL: both arches into the chosen folder.
    const fs::path stlFolder = folder.path / "stl";
    fs::create_directories(stlFolder);
    dialogs.answerFile(stlFolder.string());
    dialogs.answerMessageBox(IDOK);
    ASSERT_TRUE(window->getGuiController()->selectItem("gButtongroupExport", 0));
    waitSave();
    EXPECT_EQ(lastMessage(), text(caseSaveJob::exportedText) + "\n" + stlFolder.string());
    const char* names[2] = {"upper.stl", "lower.stl"};
    for (int jaw = 0; jaw < 2; ++jaw) {
        editMeshNode back;
        ASSERT_TRUE(readModelFile(back, NUX::OS::fromUtf8((stlFolder / names[jaw]).string()))) << names[jaw];
        EXPECT_EQ(back.fn(), faces[jaw]) << names[jaw];
    }
    // Again into the same folder: asked first; No writes nothing.
    const auto written = fs::last_write_time(stlFolder / "upper.stl");
    const std::size_t shown = dialogs.requests().size();
    dialogs.answerFile(stlFolder.string());
    dialogs.answerMessageBox(IDNO);
    ASSERT_TRUE(window->getGuiController()->selectItem("gButtongroupExport", 0));
    waitSave();
    ASSERT_EQ(dialogs.requests().size(), shown + 2);
    EXPECT_EQ(NUX::OS::toUtf8(dialogs.requests().back().text), text(caseSaveJob::replaceFilesText));
    EXPECT_EQ(fs::last_write_time(stlFolder / "upper.stl"), written);

    // A packed copy: the case keeps its own file.
    const fs::path copy = folder.path / "copy.ortho";
    dialogs.answerFile(copy.string());
    dialogs.answerMessageBox(IDOK);
    ASSERT_TRUE(window->getGuiController()->selectItem("gButtongroupExport", 1));
    waitSave();
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(NUX::OS::toUtf8(sheet().packedCasePath), demo.string());

    // A binary models file (the extension added), read back where the arches are.
    const fs::path tablet = folder.path / "tablet";
    dialogs.answerFile(tablet.string());
    dialogs.answerMessageBox(IDOK);
    ASSERT_TRUE(window->getGuiController()->selectItem("gButtongroupExport", 2));
    waitSave();
    const fs::path tabletFile = folder.path / "tablet.orthotab";
    ASSERT_TRUE(fs::is_regular_file(tabletFile));
    EXPECT_GE(fs::file_size(tabletFile), ORTHOTAB::minimumSize);
    openThroughCommand(tabletFile);
    set = sheet().getCurrentModelSet();
    EXPECT_EQ(set->getMesh(0).fn(), faces[0]);
    EXPECT_EQ(set->getMesh(1).fn(), faces[1]);
    EXPECT_EQ(sheet().getPatientName(), u"Ana");
    // The frame of the file is undone on reading: the same box to 0.01 mm
    // (the file's frame squeezes one axis a hundredfold, so its float
    // coordinates carry a few micrometres of rounding).
    float lo[3], hi[3], lo2[3], hi2[3];
    std::sscanf(upperBox.c_str(), "v%*u f%*u [%f %f %f]-[%f %f %f]", &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]);
    const std::string back = stats(set->getMesh(0));
    std::sscanf(back.c_str(), "v%*u f%*u [%f %f %f]-[%f %f %f]", &lo2[0], &lo2[1], &lo2[2], &hi2[0], &hi2[1], &hi2[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lo[i], lo2[i], 1e-2f) << back;
        EXPECT_NEAR(hi[i], hi2[i], 1e-2f) << back;
    }
}

// A dialog service that answers file dialogs the way a user does in the
// dialog: the file browser shows the folder, the user picks an entry by
// name (or types one) and confirms; what the browser decides is the answer.
struct browsingDialogs : NUX::GUI::scriptedDialogs {
    fs::path folder;
    std::string choose;
    std::vector<std::string> listed;
    std::vector<NUX::GUI::fileBrowser::DECISION> decisions;
    bool confirmReplace = false;

    bool fileDialog(const NUX::GUI::dialogRequest& request, NUX::wstring& path) override
    {
        scriptedDialogs::fileDialog(request, path); // recorded
        NUX::GUI::fileBrowser browser(request.kind, request.text, request.filter);
        if (!browser.enter(folder))
            return false;
        listed.clear();
        for (const auto& entry : browser.entries())
            listed.push_back(entry.name + (entry.isFolder ? "/" : ""));
        browser.typedName() = choose;
        for (std::size_t i = 0; i < browser.entries().size(); ++i)
            if (browser.entries()[i].name == choose)
                browser.pick(i);
        auto decision = browser.decide();
        decisions.push_back(decision);
        if (decision == NUX::GUI::fileBrowser::DECISION::CONFIRM_REPLACE && confirmReplace) {
            browser.confirmReplace();
            decision = browser.decide();
            decisions.push_back(decision);
        }
        if (decision != NUX::GUI::fileBrowser::DECISION::ACCEPT)
            return false;
        path = NUX::OS::fromUtf8(browser.resolvedPath());
        return true;
    }
};

TEST_F(commandsFixture, theOpenAndSaveDialogsListAndResolveThroughTheFileBrowser)
{
    browsingDialogs browsing;
    NUX::GUI::dialogService::install(&browsing);
    makeWindow();
    const fs::path cases = folder.path / "cases";
    fs::create_directories(cases / "older");
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(cases / "demo.ortho", &error)) << error;
    for (const char* other : {"scan.stl", "notes.txt"})
        std::ofstream(cases / other) << "x";
    browsing.folder = cases;

    // A name that is not there: the browser refuses, nothing opens.
    browsing.choose = "missing.ortho";
    click("gItemOpen");
    loopWhile([&] {
        auto& thread = sheet().openCaseThread;
        return thread && thread->isStarted() && !thread->isFinished();
    });
    ASSERT_EQ(browsing.decisions.size(), 1u);
    EXPECT_EQ(browsing.decisions[0], NUX::GUI::fileBrowser::DECISION::REFUSE);
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::ready);
    // The open dialog lists the folders and the case files only.
    EXPECT_EQ(browsing.listed, (std::vector<std::string>{"older/", "demo.ortho"}));

    // Picking the case opens it.
    browsing.choose = "demo.ortho";
    browsing.answerMessageBox(IDOK);
    click("gItemOpen");
    loopWhile([&] {
        auto& thread = sheet().openCaseThread;
        return thread && thread->isStarted() && !thread->isFinished();
    });
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::work);
    EXPECT_GT(sheet().getOriginalModelSet()->getMesh(0).fn(), 1000u);

    // Save as a typed name: the browser adds the extension.
    browsing.choose = "copy";
    browsing.answerMessageBox(IDOK);
    click("gItemSaveAs");
    waitSave();
    EXPECT_TRUE(fs::is_regular_file(cases / "copy.ortho"));
    EXPECT_EQ(NUX::OS::toUtf8(sheet().packedCasePath), (cases / "copy.ortho").string());
    // Save as over an existing file needs the replacement confirmed.
    browsing.choose = "demo.ortho";
    browsing.decisions.clear();
    const std::string before = slurp(cases / "demo.ortho");
    click("gItemSaveAs");
    waitSave();
    ASSERT_EQ(browsing.decisions.size(), 1u);
    EXPECT_EQ(browsing.decisions[0], NUX::GUI::fileBrowser::DECISION::CONFIRM_REPLACE);
    EXPECT_EQ(slurp(cases / "demo.ortho"), before);
    NUX::GUI::dialogService::install(&dialogs);
}

TEST_F(commandsFixture, theProgressBarFollowsTheProgressAndTheSplashClosesAtInit)
{
    window = std::make_unique<win1>(app.get(), NUX::wstring());
    winSplashscreen splash(app.get(), NUX::wstring());
    splash.setHost(window.get());
    ASSERT_TRUE(splash.init());
    splash.show();
    app->setSplashScreen(&splash);
    ASSERT_TRUE(splash.isDialogShown());
    ASSERT_TRUE(window->init());
    EXPECT_FALSE(splash.isDialogShown());
    EXPECT_EQ(app->getSplashScreen(), nullptr);

    NUX::GUI::progressbar* bar = window->getProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    // Reports from a worker reach the bar on the GUI thread.
    std::thread([&] { app->stateManager->progress.setValue(40.0f); }).join();
    EXPECT_FALSE(bar->isVisible());
    frame();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FLOAT_EQ(bar->value.cV(), 40.0f);
    std::thread([&] { app->stateManager->progress.setValue(100.0f); }).join();
    frame();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FLOAT_EQ(bar->value.cV(), 100.0f);
}

TEST_F(commandsFixture, theSixViewGroupChoosesItsEntryAndTogglesBack)
{
    makeWindow();
    auto* group = dynamic_cast<NUX::GUI::buttongroup*>(window->getGuiController()->getWidget("gButtongroup6View"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isSkinAsItem());
    EXPECT_EQ(group->getWidgetsCount(), 2);
    app->stateManager->changeNowTo(appState::work);
    frame();
    // A model set without local axes: the six views say why they cannot
    // open, and the state stays.
    dialogs.answerMessageBox(IDOK);
    EXPECT_TRUE(window->getGuiController()->selectItem("gButtongroup6View", 0));
    frame();
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::work);
    ASSERT_FALSE(dialogs.requests().empty());
    EXPECT_EQ(dialogs.requests().back().text, app->getText(8905));
    // From the six views, a choice returns to the work page.
    app->stateManager->changeNowTo(appState::sixViews);
    frame();
    window->on6ViewGroup(nullptr);
    frame();
    EXPECT_EQ(app->stateManager->currentState.cV(), appState::work);
}
