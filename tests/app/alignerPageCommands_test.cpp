// The aligner page commands' preconditions: the table of what each command
// asks, refuses (with which texts) or opens, over setups that have or lack
// local axes, lines, stages, bracket keys and jigs; and the command itself
// on a case, which changes the state only when everything is there.
#include "app/alignerPageCommands.h"

#include "app/application.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/gui/dialogService.h"
#include "setup/setupDescriptor.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using NUX::CLEAR_ALIGNER::clearAlignerDescriptor;

namespace {

// Replaces both lines with default-made points, so only their number carries meaning in these
// tests, not where they lie. The aligner and both template records are passed through the same
// reference type.
void giveLines(clearAlignerDescriptor& record, std::size_t trim, std::size_t seed)
{
    record.TrimLine.controlPoints.assign(trim, {});
    record.SeedLine.controlPoints.assign(seed, {});
}

// A record with a one-triangle mesh on `tooth`.
template <typename Record>
Record objectOn(std::uint32_t tooth)
{
    Record r;
    r.ToothIndex = tooth;
    auto* mesh = r.model[0].getEditMesh();
    // A braced list is evaluated from left to right, so the vertices are added, and their indices
    // stored, in corner order.
    NUX::ulong32 v[3] = {mesh->addVertex({0, 0, 0}), mesh->addVertex({1, 0, 0}), mesh->addVertex({0, 1, 0})};
    mesh->addFace(v, 3);
    return r;
}

// A jaw ready for every page: lines everywhere, one stage of layer 0 and,
// on layer 1 (the first stage's objects come from there), a key and a jig.
void makeReady(setupDescriptor& s)
{
    giveLines(s.aligner, 8, 1);
    giveLines(s.bracketTemplate, 8, 1);
    giveLines(s.jigTemplate, 8, 1);
    // One transition is what makes the template pages find a stage; clearing this list is how a
    // row takes the stages away.
    s.timeLine.transitionModels.resize(1);
    s.timeLine.transitionModels[0].LayerIndexTo = 0;
    // Two layers are made and only the second is filled, so a check that looked at layer 0 would
    // find no key and refuse.
    s.timeLine.layerBracketKeys.assign(2, {});
    s.timeLine.layerBracketKeys[1].push_back(objectOn<layerBracketKeyDescriptor>(3));
    s.timeLine.layerBracketJigs.assign(2, {});
    s.timeLine.layerBracketJigs[1].push_back(objectOn<layerBracketJigDescriptor>(3));
}

} // namespace

TEST(alignerPagePreconditions, tableOfCommandsOverTheCase)
{
    using page = alignerPage;
    // shown is 0 for the upper arch, 1 for the lower and 2 for both. change alters setups that are
    // otherwise ready, and an empty one leaves them so. message lists the text numbers expected in
    // a refusal and stays empty when the page opens or only the question is asked.
    struct row {
        const char* name;
        page command;
        bool localAxes;
        NUX::ulong32 shown;
        std::function<void(setupDescriptor& upper, setupDescriptor& lower)> change;
        bool open;
        unsigned jaw;
        std::vector<int> message;
    };
    // Each refusal has its own text: 485 for both arches shown, 798 for no stages, 799 for no
    // usable key and 800 for no jig. A key is usable only with a mesh and a tooth below 16, which
    // is why tooth 16 and a default-made key both end in 799. Missing or short lines never refuse
    // a page.
    const std::vector<row> rows = {
        {"no local axes: only the question", page::aligner, false, 0, {}, false, 0, {}},
        {"aligner, upper shown", page::aligner, true, 0, {}, true, 0, {}},
        {"aligner, lower shown", page::aligner, true, 1, {}, true, 1, {}},
        // The aligner page draws its own lines: it opens without them.
        {"aligner, seven trim points", page::aligner, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { giveLines(u.aligner, 7, 1); }, true, 0, {}},
        {"aligner, no seed point", page::aligner, true, 1,
         [](setupDescriptor&, setupDescriptor& l) { giveLines(l.aligner, 8, 0); }, true, 1, {}},
        {"aligner, no lines at all", page::aligner, true, 1,
         [](setupDescriptor&, setupDescriptor& l) { giveLines(l.aligner, 0, 0); }, true, 1, {}},
        {"aligner, both shown, neither valid: upper", page::aligner, true, 2,
         [](setupDescriptor& u, setupDescriptor&) { giveLines(u.aligner, 3, 1); }, true, 0, {}},
        {"bracket template, both shown", page::bracketTemplate, true, 2, {}, false, 0, {485}},
        {"jig template, both shown", page::jigTemplate, true, 2, {}, false, 0, {485}},
        {"bracket template ready", page::bracketTemplate, true, 1, {}, true, 1, {}},
        // The template pages draw their lines too: they open without them.
        {"bracket template, seven trim points", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { giveLines(u.bracketTemplate, 7, 1); }, true, 0, {}},
        {"bracket template, no lines at all", page::bracketTemplate, true, 1,
         [](setupDescriptor&, setupDescriptor& l) { giveLines(l.bracketTemplate, 0, 0); }, true, 1, {}},
        {"bracket template, no stages", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { u.timeLine.transitionModels.clear(); }, false, 0, {798}},
        {"bracket template, no key", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { u.timeLine.layerBracketKeys[1].clear(); }, false, 0, {799}},
        {"bracket template, key on no tooth", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { u.timeLine.layerBracketKeys[1][0].ToothIndex = 16; }, false, 0,
         {799}},
        {"bracket template, key without mesh", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { u.timeLine.layerBracketKeys[1][0] = layerBracketKeyDescriptor(); },
         false, 0, {799}},
        {"bracket template, key on layer 0 only counts with one layer", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) {
             // Shrinking to one layer also drops the key on layer 1, so the new key on tooth 5 is
             // the only one left. It counts because there is no second layer to look at.
             u.timeLine.layerBracketKeys.resize(1);
             u.timeLine.layerBracketKeys[0].push_back(objectOn<layerBracketKeyDescriptor>(5));
         },
         true, 0, {}},
        {"bracket template, key on layer 0 of two is not the first stage's", page::bracketTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) {
             // Here layer 1 still exists but is empty. The key on layer 0 must not stand in for
             // it, so the page is refused.
             u.timeLine.layerBracketKeys[0].push_back(objectOn<layerBracketKeyDescriptor>(5));
             u.timeLine.layerBracketKeys[1].clear();
         },
         false, 0, {799}},
        {"jig template ready", page::jigTemplate, true, 0, {}, true, 0, {}},
        {"jig template, no seed point", page::jigTemplate, true, 0,
         [](setupDescriptor& u, setupDescriptor&) { giveLines(u.jigTemplate, 8, 0); }, true, 0, {}},
        {"jig template, stages and keys but no jig", page::jigTemplate, true, 1,
         [](setupDescriptor&, setupDescriptor& l) { l.timeLine.layerBracketJigs[1].clear(); }, false, 1, {800}},
        {"bracket template does not need jigs", page::bracketTemplate, true, 1,
         [](setupDescriptor&, setupDescriptor& l) { l.timeLine.layerBracketJigs.clear(); }, true, 1, {}},
    };
    // Indexed by the numeric value of the command, so the order here has to follow the order of
    // the alignerPage values.
    const NUX::ulong32 states[3] = {1401, 1501, 1601};
    for (const row& r : rows) {
        // Fresh setups for each row keep one row's change from reaching the next.
        setupDescriptor upper, lower;
        makeReady(upper);
        makeReady(lower);
        // Calling an empty std::function throws, and many rows leave change empty.
        if (r.change)
            r.change(upper, lower);
        const alignerPageDecision d = checkAlignerPage(r.command, r.localAxes, r.shown, upper, lower);
        EXPECT_EQ(d.askLocalAxes, !r.localAxes) << r.name;
        EXPECT_EQ(d.open, r.open) << r.name;
        EXPECT_EQ(d.message, r.message) << r.name;
        // Without local axes the decision is only the question, so its jaw is not compared.
        if (r.localAxes) {
            EXPECT_EQ(d.jaw, r.jaw) << r.name;
        }
        // The state is compared only for a page that opens; a refused one has no expected state in
        // the table.
        if (r.open) {
            EXPECT_EQ(d.state, states[int(r.command)]) << r.name;
        }
        // Only the aligner command with both arches shown stores a shown arch.
        EXPECT_EQ(d.storeShownArch, r.localAxes && r.command == page::aligner && r.shown == 2) << r.name;
    }
}

TEST(alignerPagePreconditions, bothArchesShownTheAlignerTakesTheOnlyValidJaw)
{
    setupDescriptor upper, lower;
    makeReady(upper);
    makeReady(lower);
    // Only the upper jaw has aligner results: the lower jaw is chosen.
    NUX::MESH::EDITING::editMeshNode shell;
    auto* mesh = shell.getEditMesh();
    NUX::ulong32 v[3] = {mesh->addVertex({0, 0, 0}), mesh->addVertex({1, 0, 0}), mesh->addVertex({0, 1, 0})};
    mesh->addFace(v, 3);
    // One face is enough for the shell to make the upper aligner valid. The assertion that follows
    // stops the test if that premise fails, since the jaw choice below rests on it.
    upper.aligner.models.add(shell, u"shell.m");
    ASSERT_TRUE(upper.aligner.isValid());
    alignerPageDecision d = checkAlignerPage(alignerPage::aligner, true, 2, upper, lower);
    EXPECT_TRUE(d.storeShownArch);
    EXPECT_EQ(d.shownArch, 1u);
    EXPECT_EQ(d.jaw, 1u);
    EXPECT_TRUE(d.open);
    // Both valid: the upper jaw.
    lower.aligner.models = upper.aligner.models;
    d = checkAlignerPage(alignerPage::aligner, true, 2, upper, lower);
    EXPECT_EQ(d.shownArch, 0u);
}

TEST(alignerPageCommands, commandsAskRefuseOrOpenAndChangeTheStateOnlyWhenReady)
{
    appTestFolder folder;
    // The folder has to exist before the application is constructed on it.
    std::filesystem::create_directories(folder.path / "app");
    application app(u"kestrel", u"test", folder.path / "app");
    NUX::GUI::scriptedDialogs dialogs;
    // From here on message boxes are answered by the script instead of waiting for a user. The
    // service is handed a pointer to a local object, so it must be uninstalled before that object
    // goes away at the end of the test.
    NUX::GUI::dialogService::install(&dialogs);
    orthoWorkSheet* sheet = app.getOrthoWorkSheet();
    auto* set = dynamic_cast<orthoModelSet*>(sheet->getOriginalModelSet());
    ASSERT_NE(set, nullptr);
    // With both jaws ready, only the local axes flag and the shown arches decide what the commands
    // below do.
    makeReady(set->setups[0]);
    makeReady(set->setups[1]);

    alignerPageCommands commands(&app);
    int guesses = 0, prepared = 0;
    // 99 is no jaw, so a hook that was never called cannot pass for one called with jaw 0 or 1.
    unsigned preparedJaw = 99;
    commands.guessLocalAxes = [&] { ++guesses; };
    commands.preparePage = [&](alignerPage, unsigned jaw, clearAlignerDescriptor& record) {
        ++prepared;
        preparedJaw = jaw;
        // Comparing addresses proves that the hook gets the case's own jig template for that jaw,
        // not a copy or one of the other two records. The cast is there because the hook receives
        // the record by its base type.
        EXPECT_EQ(&record, static_cast<clearAlignerDescriptor*>(&set->setups[jaw].jigTemplate));
    };

    // Without local axes: the question (No keeps everything as it is, Yes
    // starts the guess), never a state change.
    set->flags.clearFlag(modelSet::FLAG_LOCAL_ORIGO);
    // The answer is queued first, because the box is answered while the command is still running.
    dialogs.answerMessageBox(NUX::GUI::MB::IDNO);
    commands.onAlignerGroupChanged(2);
    dialogs.answerMessageBox(NUX::GUI::MB::IDYES);
    commands.onAlignerGroupChanged(2);
    // Two questions but a single guess: the No answer must not have started one.
    EXPECT_EQ(guesses, 1);
    EXPECT_EQ(prepared, 0);
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[0].text, app.getText(336));
    EXPECT_NE(dialogs.requests()[0].style & NUX::GUI::MB::YESNO, 0);

    // Both arches shown: the jig template only shows its message.
    set->flags.setFlag(modelSet::FLAG_LOCAL_ORIGO);
    sheet->shownArches = 2;
    // Starting from state 0 means that the 1601 read at the end can only have come from the jig
    // command.
    app.stateManager->changeNowTo(0);
    dialogs.answerMessageBox(NUX::GUI::MB::IDOK);
    commands.onClearAlignerJigTemplate();
    EXPECT_EQ(dialogs.requests().back().text, app.getText(485));
    EXPECT_EQ(prepared, 0);

    // The lower arch, ready: the page is prepared and its state asked for.
    sheet->shownArches = 1;
    // No answer is queued this time, as a ready jaw should open its page without any message box.
    commands.onClearAlignerJigTemplate();
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(preparedJaw, 1u);
    EXPECT_TRUE(app.settings->showAligners().cV());
    EXPECT_TRUE(app.settings->showTeethAndArch().cV());
    // The command only requests the new state, so the manager has to run an update before the
    // current state is read.
    app.stateManager->update();
    EXPECT_EQ(app.stateManager->currentState.cV(), 1601u);

    // Other indices do nothing.
    const std::size_t asked = dialogs.requests().size();
    // Both sides of the range are tried, one past the last index and one below the first.
    // Unchanged counts of dialogs and prepared pages show that neither did anything.
    commands.onAlignerGroupChanged(3);
    commands.onAlignerGroupChanged(-1);
    EXPECT_EQ(dialogs.requests().size(), asked);
    EXPECT_EQ(prepared, 1);
    NUX::GUI::dialogService::install(nullptr);
}
