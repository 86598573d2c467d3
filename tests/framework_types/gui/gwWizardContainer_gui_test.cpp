// The wizard container follows the workflow state: shown only in its own
// state, items enabled only towards existing neighbours and never while
// busy, Prev/Next/Cancel moving the state through the state manager.
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/frameworkDialogs.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <memory>
#include <utility>

using namespace NUX;
using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDYES;

namespace {
// Marks a neighbour that does not exist. It differs from 0, which is a real state and the one
// Cancel leads to.
constexpr NUX::ulong32 none = gwWizardContainer::noState;

// A page that counts what the container asks of it.
class countingPage : public gwAppWindowInterface {
public:
    explicit countingPage(SYSTEM::winBase* parent) : gwAppWindowInterface(parent, nullptr, CAM_MODE_TRACKBALL) {}
    void onNew() override { ++news; }
    void onCancel(const SYSTEM::INPUT::inputEvent*) override { ++cancels; }
    int news = 0, cancels = 0;
};

class wizard : public frameworkGui::fixture {
protected:
    // The base fixture comes first because the container is built on its main window. The page and
    // the states are in place before the container joins that window; if joining fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override
    {
        frameworkGui::fixture::SetUp();
        container = std::make_unique<gwWizardContainer>(&main, "wiz", nullptr);
        page = std::make_unique<countingPage>(container.get());
        container->addChild(page.get());
        container->setMyState(1097, 1098, 0, 1800);
        ASSERT_TRUE(main.addChildWindow(container.get()));
    }
    // Takes things down in the reverse order: the page was built with the container as its parent,
    // and the container with the main window of the base fixture.
    void TearDown() override
    {
        page.reset();
        container.reset();
        frameworkGui::fixture::TearDown();
    }
    // The qualified name calls the version of GUI::widget directly, without virtual dispatch.
    bool shown() const { return container->NUX::GUI::widget::isVisible(); }

    std::unique_ptr<gwWizardContainer> container;
    std::unique_ptr<countingPage> page;
};
} // namespace

TEST_F(wizard, widgetInitialisationFindsEveryWidget)
{
    EXPECT_TRUE(container->getMissingWidgets().empty());
    // The widgets have different types, so their addresses are compared as const void* in one
    // loop.
    for (const auto* w : std::initializer_list<const void*>{container->getPrev(), container->getNext(),
                                                           container->getCancel(), container->getCommand(),
                                                           container->getCommandPanel(), container->getPanelForm()})
        EXPECT_NE(w, nullptr);
    // The page sits in the command area and belongs to the container.
    EXPECT_EQ(page->owner, container.get());
    // Owner and widget parent are two different relations: the container owns the page, but the
    // page is laid out inside the command area.
    EXPECT_EQ(page->NUX::GUI::widget::getParent(), container->getCommand());
    ASSERT_NE(container->getvChild(), nullptr);
    EXPECT_EQ(container->getvChild()->size(), 1u);
    // Captions come from the English table.
    EXPECT_EQ(container->getNext()->getCaption(), u"Next >");
    EXPECT_EQ(container->getCancel()->getCaption(), u"Cancel");
}

TEST_F(wizard, showsOnlyInItsStateAndEnablesItemsByNeighbourAndBusy)
{
    auto& manager = *app.stateManager;
    // The rows run in order on the same container, so each also tests the way out of the row
    // before; the idle row after the busy one shows that the items come back. In the rows with
    // 1097, 1098 and 0, the 0 for cancel counts as an existing state and leaves Cancel enabled.
    const struct {
        NUX::ulong32 state, prev, next, cancel;
        bool busy, shown, prevOn, nextOn, cancelOn;
    } steps[] = {
        {0, 1097, 1098, 0, false, false, true, true, true},
        {1800, 1097, 1098, 0, false, true, true, true, true},
        {1800, none, 1098, 0, false, true, false, true, true},
        {1800, none, none, none, false, true, false, false, false},
        {1800, 1097, 1098, 0, true, true, false, false, false},
        {1800, 1097, 1098, 0, false, true, true, true, true},
        {1801, 1097, 1098, 0, false, false, true, true, true},
    };
    for (const auto& s : steps) {
        // changeNowTo switches at once, whereas a click on an item only asks for the change and
        // waits for the next frame.
        manager.changeNowTo(s.state);
        manager.busy = s.busy;
        container->setMyState(s.prev, s.next, s.cancel, 1800);
        EXPECT_EQ(shown(), s.shown) << s.state;
        // Enabling depends on the neighbours and on busy, not on visibility: in states 0 and 1801
        // the container is hidden, yet its items stay enabled.
        EXPECT_EQ(container->getPrev()->isEnabled(), s.prevOn) << s.state << " prev " << s.prev << " busy " << s.busy;
        EXPECT_EQ(container->getNext()->isEnabled(), s.nextOn) << s.state << " next " << s.next;
        EXPECT_EQ(container->getCancel()->isEnabled(), s.cancelOn) << s.state << " cancel " << s.cancel;
    }
    // A disabled Prev refuses the click: no state is asked for.
    manager.changeNowTo(1800);
    container->setMyPrevState(none);
    EXPECT_FALSE(gui().click("wiz_gPrev"));
    EXPECT_FALSE(manager.hasPendingState());
}

TEST_F(wizard, prevAndNextAskForTheNeighbourAtTheNextPass)
{
    auto& manager = *app.stateManager;
    manager.changeNowTo(1800);
    ASSERT_TRUE(gui().click("wiz_gNext"));
    EXPECT_EQ(manager.currentState.cV(), 1800u) << "the change waits for the main loop";
    // The frame carries out the pending change. Its target 1098 is not the container's own state,
    // so the container hides itself.
    frame();
    EXPECT_EQ(manager.currentState.cV(), 1098u);
    EXPECT_FALSE(shown());
    // Next has led away from the wizard, so its own state is restored before Prev is tried.
    manager.changeNowTo(1800);
    ASSERT_TRUE(gui().click("wiz_gPrev"));
    frame();
    EXPECT_EQ(manager.currentState.cV(), 1097u);
}

TEST_F(wizard, cancelAsksYesNoWithNoAsDefaultAndResetsOnlyOnYes)
{
    auto& manager = *app.stateManager;
    manager.changeNowTo(1800);
    // The answer has to be set before the click, since no user is there to close the message box.
    dialogs.answerMessageBox(IDNO);
    ASSERT_TRUE(gui().click("wiz_gCancel"));
    frame();
    // Fatal on failure, because the next line reads the first request.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const int style = dialogs.requests()[0].style;
    // The low four bits of the style hold the button set, and bits 8 to 11 the default button. The
    // second button of a yes/no box is No, so a careless Enter cancels nothing.
    EXPECT_EQ(style & 0xF, NUX::GUI::MB::YESNO);
    EXPECT_EQ(style & 0xF00, frameworkDialogs::defaultButton2);
    EXPECT_FALSE(dialogs.requests()[0].text.empty());
    EXPECT_EQ(manager.currentState.cV(), 1800u);
    EXPECT_EQ(page->news, 0);
    EXPECT_TRUE(shown());

    dialogs.answerMessageBox(IDYES);
    ASSERT_TRUE(gui().click("wiz_gCancel"));
    frame();
    // Yes reaches the page as one cancel and one reset, and the state becomes 0, the cancel state
    // given in SetUp. After No neither the page nor the state had changed.
    EXPECT_EQ(page->cancels, 1);
    EXPECT_EQ(page->news, 1);
    EXPECT_EQ(manager.currentState.cV(), 0u);
    EXPECT_FALSE(shown());
}

namespace {
// Copies the neighbours at the moment it is called. Used as a listener on myState, it shows what
// any such listener would find there.
struct neighbourReader {
    void read()
    {
        seenPrev = container->getMyPrevState();
        seenNext = container->getMyNextState();
        seenCancel = container->getMyCancelState();
    }
    gwWizardContainer* container = nullptr;
    NUX::ulong32 seenPrev = 0, seenNext = 0, seenCancel = 0;
};
} // namespace

TEST_F(wizard, myStateIsWrittenLastAndCopiesShareTheDelegate)
{
    neighbourReader reader{container.get()};
    auto listener = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(&reader, SYSTEM::stubOf<&neighbourReader::read>));
    container->myState.registerEventOnChangeValue(listener);
    // The own state changes from 1800 to 1901, which fires the event. The reader finding 1900 and
    // none proves that the neighbours were stored before myState; otherwise a listener would see
    // the old ones.
    container->setMyState(1900, none, 0, 1901);
    EXPECT_EQ(reader.seenPrev, 1900u);
    EXPECT_EQ(reader.seenNext, none);
    EXPECT_EQ(reader.seenCancel, 0u);
    // The delegate points at a local of this test while the container lives until TearDown, so it
    // is removed before the reader goes out of scope.
    container->myState.removeEventOnChangeValue(listener);

    // A copy holds the same delegate; it outlives the container copied from.
    int calls = 0;
    struct counter {
        void hit() { ++*calls; }
        int* calls;
    } c{&calls};
    auto original = std::make_unique<gwWizardContainer>(nullptr, "loose", nullptr);
    original->delegateHandle =
        SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(&c, SYSTEM::stubOf<&counter::hit>));
    gwWizardContainer copy(*original);
    EXPECT_EQ(copy.delegateHandle.get(), original->delegateHandle.get());
    // With the original destroyed, the call below works only because the copy's shared pointer
    // keeps the delegate alive.
    original.reset();
    copy.delegateHandle->invoke();
    EXPECT_EQ(calls, 1);
    // Self-assignment keeps the handle.
    auto* before = copy.delegateHandle.get();
    // as_const makes the right side a const reference to the same object, so the ordinary copy
    // assignment runs on itself. An assignment that let go of its handle before taking the new one
    // would lose it here.
    copy = std::as_const(copy);
    EXPECT_EQ(copy.delegateHandle.get(), before);
    // Without pages the children list is empty, never null.
    ASSERT_NE(copy.getvChild(), nullptr);
    EXPECT_TRUE(copy.getvChild()->empty());
}
