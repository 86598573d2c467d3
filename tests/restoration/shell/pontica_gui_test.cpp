// The designer's shell, headless in a framework main window: the forward and
// backward walk over the steps of both modes (a refusing page passes the walk
// on, each page asked once), the toolbar's commands (their states, the test
// before switching), the toolbar's enabling, and the step frame: the walk
// from tooth to tooth shows the page again, Next after the last tooth writes
// back and drops exactly the later results of both jaws, Prev writes nothing.
#include "restoration/shell/pontica.h"
#include "restoration/steps/stepFrame.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include "engine_types/gui/widgetKinds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using NUX::PONTICA::gwStepContainer;
using NUX::PONTICA::gwStepWindow;
using NUX::PONTICA::pontica;
using NUX::PONTICA::treatment;

namespace {

// A step page whose answer the test sets; it records every question.
struct pageAnswers {
    // States whose page answers no. Pages look here at the moment they are asked, so a test can
    // change the set after the pages are built.
    std::set<NUX::ulong32> refusing;
    // One list for all pages, in the order of asking, so it shows the path of a walk as well as
    // the number of questions.
    std::vector<NUX::ulong32> asked;
};

// Deriving from stepShowTest is what gives the shell a page it can ask; the frame step below does
// not, and so never appears in the record.
class fakeStep : public gwWizardContainer, public NUX::PONTICA::stepShowTest {
public:
    // Keeps a reference to the answers, which must therefore outlive the page.
    fakeStep(NUX::SYSTEM::winBase* parent, pageAnswers& answers, NUX::ulong32 state)
        : gwWizardContainer(parent, "fakeStep" + std::to_string(state), nullptr), answers_(answers), state_(state)
    {
    }
    bool itsPossibleToShow(bool) override
    {
        // Recorded before the answer is worked out, so a refusal counts as a question too.
        answers_.asked.push_back(state_);
        return answers_.refusing.count(state_) == 0;
    }

private:
    pageAnswers& answers_;
    NUX::ulong32 state_;
};

// A step of the frame on the prepared teeth (work types 0..2).
class frameStep : public gwStepContainer {
public:
    frameStep(NUX::SYSTEM::winBase* parent, treatment* job, NUX::ulong32 state)
        : gwStepContainer(parent, job, nullptr, "frameStep" + std::to_string(state), 9910), state_(state)
    {
    }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override
    {
        // Any step descriptor will do: the frame looks up no widget of its own.
        return std::make_unique<gwStepWindow>(this, nullptr, job, "gwMarginline", state_);
    }

private:
    NUX::ulong32 state_;
};

class ponticaShell : public frameworkGui::fixture {
protected:
    // The designer with a fake page for every step index but those in
    // `frameIndex` (a frame step there) and `empty` (no page).
    void build(const std::set<int>& empty = {}, int frameIndex = -1)
    {
        // The factories have to be in place before widgetsInit, which hands back the pages in
        // `windows`. An empty factory leaves the step without a page, and `empty` wins if it also
        // names the frame index.
        for (int i = 0; i < pontica::containerCount; ++i) {
            const NUX::ulong32 state = pontica::stateOfIndex[std::size_t(i)];
            if (empty.count(i) != 0)
                designer->setContainerFactory(i, {});
            else if (i == frameIndex)
                designer->setContainerFactory(i, [state](NUX::SYSTEM::winBase* w, treatment* j,
                                                        NUX::CAM::trackballNode*) -> gwWizardContainer* {
                    return new frameStep(w, j, state);
                });
            else
                designer->setContainerFactory(i, [this, state](NUX::SYSTEM::winBase* w, treatment*,
                                                              NUX::CAM::trackballNode*) -> gwWizardContainer* {
                    return new fakeStep(w, answers, state);
                });
        }
        tabs = gui().addTab("gTestTab", nullptr);
        // The job and the prepared flag go in as pointers, so later changes to either reach the
        // designer without building it again.
        ASSERT_TRUE(designer->widgetsInit(&app, &main, &job, nullptr, windows, tabs, nullptr, &prepared));
        // The pages arrive as raw pointers. Each goes into `owned` first, so it is freed even if
        // adding it to the main window fails.
        for (gWinInterface* c : windows) {
            owned.emplace_back(c);
            ASSERT_TRUE(main.addChildWindow(c));
        }
        designer->setGuiLanguage();
    }
    void setState(NUX::ulong32 s)
    {
        // Changes the state at once and then runs one frame, so pages and toolbar have reacted
        // when the call returns.
        app.stateManager->changeNowTo(s);
        frame();
    }

    // Declared ahead of `owned`: members are destroyed in reverse order, so the pages go while the
    // answers and the job they refer to still exist.
    pageAnswers answers;
    treatment job;
    std::unique_ptr<pontica> designer = std::make_unique<pontica>();
    NUX::SYSTEM::fieldBase<bool> prepared{true};
    std::vector<gWinInterface*> windows;
    std::vector<std::unique_ptr<gWinInterface>> owned;
    NUX::GUI::tab* tabs = nullptr;
};

// Stands for a link that is not set, which the tables below keep apart from 0, the state of the
// work page.
constexpr NUX::ulong32 none = pontica::noState;

} // namespace

TEST_F(ponticaShell, nextAndPreviousFollowTheTablesOfBothModes)
{
    build();
    struct row {
        int mode;
        bool next;
        NUX::ulong32 given;
        std::set<NUX::ulong32> refusing;
        NUX::ulong32 expected;
    };
    // Mode 0 walks 501, 502, 503, 504, 505, 507, 508, 509 and ends at 0. Mode 1 goes straight from
    // 503 to 509 and back the same way. A refusing page hands the walk on: from 502 with 503 and
    // 504 refusing, the answer is 505. States outside the walk, such as 500, 506 and 1087, give 0
    // in both directions.
    const std::vector<row> rows = {
        {0, true, 501, {}, 502},          {0, true, 502, {}, 503},       {0, true, 503, {}, 504},
        {1, true, 503, {}, 509},          {1, true, 503, {509}, 0},      {0, true, 504, {}, 505},
        {0, true, 505, {}, 507},          {0, true, 507, {}, 508},       {0, true, 508, {}, 509},
        {0, true, 509, {}, 0},            {0, true, 500, {}, 0},         {0, true, 506, {}, 0},
        {0, true, 1087, {}, 0},           {0, true, 502, {503, 504}, 505}, {0, true, 507, {508, 509}, 0},
        {0, false, 502, {501}, 501},      {0, false, 501, {}, 0},        {0, false, 503, {}, 502},
        {0, false, 504, {503}, 502},      {0, false, 505, {}, 504},      {0, false, 507, {}, 505},
        {0, false, 508, {}, 507},         {0, false, 509, {}, 508},      {1, false, 509, {}, 503},
        {1, false, 509, {503}, 502},      {1, false, 509, {503, 502}, 501}, {0, false, 506, {}, 0},
        {0, false, 500, {}, 0},           {0, false, 1087, {}, 0},
    };
    for (const row& r : rows) {
        // The mode is read from the job at each call, so one designer serves every row.
        job.Mode = r.mode;
        answers.refusing = r.refusing;
        const NUX::ulong32 got = r.next ? designer->getNextState(r.given) : designer->getPrevState(r.given);
        EXPECT_EQ(got, r.expected) << (r.next ? "next" : "prev") << " of " << r.given << " in mode " << r.mode;
    }
}

TEST_F(ponticaShell, aWalkPastEveryRefusingPageAsksEachOnceInOrder)
{
    build();
    // The mode stays as a new job has it, and the expected list, which includes 504 to 508, shows
    // that this is the long walk. With all seven pages refusing, the walk gives 0 instead of
    // starting over.
    answers.refusing = {502, 503, 504, 505, 507, 508, 509};
    EXPECT_EQ(designer->getNextState(501), 0u);
    EXPECT_EQ(answers.asked, (std::vector<NUX::ulong32>{502, 503, 504, 505, 507, 508, 509}));
}

TEST_F(ponticaShell, commandsSetTheirStatesAndAskOnlyWhereTheTableSays)
{
    build();
    struct row {
        void (pontica::*command)(const NUX::SYSTEM::INPUT::inputEvent*);
        int index;
        NUX::ulong32 prev, next, cancel;
        bool asks;
    };
    // Each row holds the command, its page index, the links expected on the page and whether the
    // page is asked. The first page and the last two are shown without a question. The first
    // design step, index 2, has no previous state, although a walk back from it would give 0.
    const std::vector<row> rows = {
        {&pontica::onChooseWork, 0, none, 0, 0, false},      {&pontica::onMarginline, 2, none, 502, 0, true},
        {&pontica::onInsertionDirection, 3, 501, 503, 0, true}, {&pontica::onInterface, 4, 502, 504, 0, true},
        {&pontica::onPlacementCorrection, 5, 503, 505, 0, true}, {&pontica::onAdaption, 6, 504, 507, 0, true},
        {&pontica::onShrinking, 7, 505, 508, 0, true},       {&pontica::onConnection, 8, 507, 509, 0, false},
        {&pontica::onMerging, 9, 508, 0, 0, false},
    };
    for (const row& r : rows) {
        const NUX::ulong32 state = pontica::stateOfIndex[std::size_t(r.index)];
        // Refusing is tried on the pages that are not asked as well: connection must open even
        // though its page would have said no.
        for (const bool refuse : {true, false}) {
            // Back to the work page first and the record cleared after it, so that only questions
            // raised by the command are counted.
            setState(0);
            answers.asked.clear();
            answers.refusing = refuse ? std::set<NUX::ulong32>{state} : std::set<NUX::ulong32>{};
            (designer.get()->*r.command)(nullptr);
            frame();
            gwWizardContainer* c = designer->getContainer(r.index);
            // The links are checked in both rounds: the command sets them on the page even when
            // the page refuses and the shell stays where it was.
            EXPECT_EQ(c->getMyPrevState(), r.prev) << state;
            EXPECT_EQ(c->getMyNextState(), r.next) << state;
            EXPECT_EQ(c->getMyCancelState(), r.cancel) << state;
            EXPECT_EQ(c->getMyState(), state);
            EXPECT_EQ(answers.asked.size(), r.asks ? 1u : 0u) << state;
            // A refusal matters only where the page is asked; then the state remains 0, otherwise
            // it becomes that of the page.
            EXPECT_EQ(app.stateManager->currentState.cV(), refuse && r.asks ? 0u : state) << state;
        }
    }
}

TEST_F(ponticaShell, theToolbarWorksOnlyOnTheWorkPageWhenTheCaseHasPreparedTeeth)
{
    // Index 4 gets no page, so its toolbar item must stay off even in the row that enables the
    // others.
    build({4});
    NUX::GUI::item* margin = designer->getItem(2);
    NUX::GUI::item* interfaceItem = designer->getItem(4);
    ASSERT_NE(margin, nullptr);
    ASSERT_NE(interfaceItem, nullptr);
    // build() added the tab last, so its index is the count less one.
    EXPECT_EQ(designer->getTabIndex(), tabs->getTabCount() - 1);
    struct row {
        NUX::ulong32 state;
        bool busy, prepared, enabled;
    };
    // Columns are state, busy, prepared and the expected result. The item is on in the first row
    // alone; each later row breaks at least one of the three conditions.
    for (const row& r : std::vector<row>{{0, false, true, true},
                                         {0, true, true, false},
                                         {0, false, false, false},
                                         {501, false, true, false},
                                         {1000, false, true, false}}) {
        setState(r.state);
        app.stateManager->busy = r.busy;
        prepared = r.prepared;
        // setState() has already run a frame, but with the flags of the row before. This second
        // frame makes the toolbar take in the new ones.
        frame();
        EXPECT_EQ(margin->enabled.cV(), r.enabled) << r.state << " busy " << r.busy << " prepared " << r.prepared;
        EXPECT_FALSE(interfaceItem->enabled.cV()) << "a step without its page stays off";
    }
    EXPECT_NE(interfaceItem->getToolTip().find(app.getText(pontica::notBuiltText)), NUX::wstring::npos);
    // Compared as a whole, unlike the tooltip above: an item with a page carries its text and
    // nothing added.
    EXPECT_EQ(margin->getToolTip(), app.getText(54));
}

// What Next after the last tooth of the step of a state drops, of
// interface, adaption, shrink, connector, merged job.
struct cascadeRow {
    NUX::ulong32 state;
    // True means the result is gone after the step. The order is that of the checks at the end of
    // the test.
    std::array<bool, 5> drops;
};

class ponticaFrame : public ponticaShell, public ::testing::WithParamInterface<cascadeRow> {};

// Judges a model by its file names alone: one name that is not empty is enough, and slots left
// behind with empty names count as nothing. An empty mesh will therefore do as test data.
bool holds(const modelDataBase& m)
{
    for (const NUX::wstring& f : m.fileNames)
        if (!f.empty())
            return true;
    return false;
}

TEST_P(ponticaFrame, walksTheTeethThenDropsTheLaterResultsOfBothJaws)
{
    const auto [state, drops] = GetParam();
    // Turns the state of the row back into a page index, since factories are set by index and not
    // by state.
    int index = -1;
    for (int i = 0; i < pontica::containerCount; ++i)
        if (pontica::stateOfIndex[std::size_t(i)] == state)
            index = i;
    build({}, index);
    // Every fake page refuses, so Next after the last tooth finds no later page and ends at 0. The
    // frame step is no fake page and is not touched by its own state being in the set.
    answers.refusing = {502, 503, 504, 505, 507, 508, 509};
    NUX::MESH::EDITING::editMeshNode mesh;
    // Two jaws with two teeth each give the step four teeth, and every result a step could drop is
    // filled in beforehand.
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        for (std::uint64_t p : {3u, 4u}) {
            NUX::PONTICA::toothTreatment* t = job.tooth(jaw, p);
            t->reconstructionType = 0;
            t->CrownInterface.add(mesh, u"interface.nxm");
            t->CrownAdapted.add(mesh, u"adapted.nxm");
            t->CrownShrink.add(mesh, u"shrink.nxm");
        }
        job.connector(jaw, 3)->mesh.add(mesh, u"connector.nxm");
        job.mergedJob(jaw, 3)->mesh.add(mesh, u"merged.nxm");
    }
    auto* c = dynamic_cast<frameStep*>(designer->getContainer(index));
    ASSERT_NE(c, nullptr);
    setState(state);
    gwStepWindow* w = c->getWindow();
    ASSERT_EQ(w->getTeeth().size(), 4u);
    EXPECT_EQ(w->shownCount(), 1u);

    // Prev on the first tooth leaves the step and writes nothing back.
    w->workingTooth(0)->insertionDirection = {1, 0, 0};
    c->onPrev(nullptr);
    frame();
    EXPECT_EQ(job.tooth(0, 3)->insertionDirection, (NUX::MATH::point3<float>(0, 0, 0)));
    EXPECT_TRUE(holds(job.tooth(0, 3)->CrownInterface));

    setState(state);
    // Taken after coming back to the step, so the checks below count only the pages shown by Next.
    const std::uint64_t shown = w->shownCount();
    // Three times Next goes from tooth 0 to tooth 3 without leaving the step; the fourth, further
    // down, ends it.
    for (std::size_t i = 0; i + 1 < 4; ++i) {
        c->onNext(nullptr);
        frame();
        EXPECT_EQ(w->getCurrentTooth(), i + 1);
        EXPECT_EQ(w->shownCount(), shown + i + 1) << "asking for the current state shows the page again";
    }
    // The last of the four teeth is position 4 of jaw 1, where the job is checked after the step
    // ends.
    w->workingTooth(3)->insertionDirection = {0, 0, 1};
    c->onNext(nullptr);
    frame();
    EXPECT_EQ(app.stateManager->currentState.cV(), 0u) << "no later page has work";
    EXPECT_EQ(job.tooth(1, 4)->insertionDirection, (NUX::MATH::point3<float>(0, 0, 1))) << "written back";
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        const NUX::PONTICA::toothTreatment* t = job.tooth(jaw, 3);
        // Unequal is the right test here: a result must be present exactly when the row says it is
        // not dropped, so both a missing deletion and one too many fail.
        EXPECT_NE(holds(t->CrownInterface), drops[0]) << jaw;
        EXPECT_NE(holds(t->CrownAdapted), drops[1]) << jaw;
        EXPECT_NE(holds(t->CrownShrink), drops[2]) << jaw;
        EXPECT_NE(holds(job.connector(jaw, 3)->mesh), drops[3]) << jaw;
        EXPECT_NE(holds(job.mergedJob(jaw, 3)->mesh), drops[4]) << jaw;
    }
}

// Each row keeps one result more than the row before: 502 drops all five, 503 keeps the interface,
// and 508 loses nothing but the merged job.
INSTANTIATE_TEST_SUITE_P(states, ponticaFrame,
                         ::testing::Values(cascadeRow{502, {true, true, true, true, true}},
                                           cascadeRow{503, {false, true, true, true, true}},
                                           cascadeRow{505, {false, false, true, true, true}},
                                           cascadeRow{507, {false, false, false, true, true}},
                                           cascadeRow{508, {false, false, false, false, true}}));
