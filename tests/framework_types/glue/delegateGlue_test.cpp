#include "framework_types/glue/delegateGlue.h"
#include "framework_types/glue/handlerBindings.h"

#include "engine_types/system/engineCondition.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/thread.h"
#include "framework_types/applicationInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace NUX::GLUE;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;

namespace {

struct fakeEvent {
    int type = 17;
};

// A page container whose base binds Next, Previous and Cancel once.
struct basePage {
    virtual ~basePage() = default;
    virtual void onNext(const fakeEvent*) { reached.push_back("basePage::onNext"); }
    virtual void onPrev(const fakeEvent*) { reached.push_back("basePage::onPrev"); }
    virtual void show() { reached.push_back("basePage::show"); }
    void onNothing() {}
    void bindButtons(NUX::SYSTEM::INPUT::inputEventDelegate (&out)[2])
    {
        makeInputEventDelegate<&basePage::onNext>(out[0], this);
        makeInputEventDelegate<&basePage::onPrev>(out[1], this);
    }
    std::vector<std::string> reached;
};

struct derivedPage : basePage {
    void onNext(const fakeEvent*) override { reached.push_back("derivedPage::onNext"); }
};

struct positionTree {
    std::vector<bool> exports;
    void exportToothStl(bool allTeeth) { exports.push_back(allTeeth); }
};

struct unrelatedBase {
    virtual ~unrelatedBase() = default;
    int padding[7] = {};
};
// As the second base it sits at a non-zero offset inside modifier. Treating the modifier's address
// as a manipulatorBase would therefore update the wrong memory.
struct manipulatorBase {
    virtual ~manipulatorBase() = default;
    int updates = 0;
    void updateObjMatrixFromManipulator() { ++updates; }
};
struct modifier : unrelatedBase, manipulatorBase {};

struct previewWindow {
    bool hover = false;
};

struct attachmentPanel {
    applicationInterface* application = nullptr;
};

// runs is atomic because body executes on another thread; bound is read only after the wait on its
// thread has succeeded.
struct worker {
    std::atomic<int> runs{0};
    int bound = 0;
    void body() { ++runs; }
    void boundBody(int value) { bound = value; }
};

struct countingDelegate : delegate {
    using delegate::delegate;
    static inline int alive = 0;
    // Counts up here and down in the destructor, so alive is the number of delegates made this way
    // and not yet freed.
    countingDelegate(void* o, NUX::SYSTEM::stubFunction f) : delegate(o, f) { ++alive; }
    ~countingDelegate() override { --alive; }
};

struct stateApplication : applicationInterface {
    // Supplies the state manager that the state-reading stub goes through.
    stateApplication() : applicationInterface(u"c", u"v") { stateManager = new applicationStateManagerInterface(this); }
    void* getMainWindow() override { return nullptr; }
    void createSettings() override {}
};

const fakeEvent click;

} // namespace

TEST(delegateGlue, inputBindingsReachTheOverrideAndConstantStubsPassTheirValue)
{
    derivedPage page;
    NUX::SYSTEM::INPUT::inputEventDelegate buttons[2];
    page.bindButtons(buttons);
    // The event's address travels as a plain argument value, which the stub turns back into the
    // pointer the handler expects.
    buttons[0].invoke(NUX::SYSTEM::toArgument(&click));
    buttons[1].invoke(NUX::SYSTEM::toArgument(&click));
    EXPECT_EQ(page.reached, (std::vector<std::string>{"derivedPage::onNext", "basePage::onPrev"}));

    positionTree tree;
    NUX::SYSTEM::INPUT::inputEventDelegate first, others, empty;
    // The value is fixed as a template argument and the event is not passed on, so two buttons can
    // share one member: first exports with false, others with true.
    makeInputEventDelegate(first, &tree, &constantStub<&positionTree::exportToothStl, false>);
    makeInputEventDelegate(others, &tree, &constantStub<&positionTree::exportToothStl, true>);
    // A delegate on emptyStub can be fired but reaches nothing, so the list below holds two
    // entries after three calls.
    makeInputEventDelegate(empty, &tree, &emptyStub);
    first.invoke(NUX::SYSTEM::toArgument(&click));
    others.invoke(NUX::SYSTEM::toArgument(&click));
    empty.invoke(NUX::SYSTEM::toArgument(&click));
    EXPECT_EQ(tree.exports, (std::vector<bool>{false, true}));

    modifier ipr;
    // The stub is told the full type as well as the base member, which lets it convert to the base
    // correctly before the call.
    sharedPointer<delegate> onMoved(makeDelegate(&ipr, &baseMemberStub<modifier, &manipulatorBase::updateObjMatrixFromManipulator>));
    onMoved->invoke();
    EXPECT_EQ(ipr.updates, 1);

    previewWindow preview;
    NUX::SYSTEM::INPUT::inputEventDelegate on, off;
    makeInputEventDelegate(on, &preview, &flagStub<previewWindow, &previewWindow::hover, true>);
    makeInputEventDelegate(off, &preview, &flagStub<previewWindow, &previewWindow::hover, false>);
    // The flag stubs take their value from the template too, so a zero argument in place of an
    // event is enough.
    on.invoke(0);
    EXPECT_TRUE(preview.hover);
    off.invoke(0);
    EXPECT_FALSE(preview.hover);

    stateApplication application;
    attachmentPanel panel{&application};
    sharedPointer<delegate> readState(makeDelegate(&panel, &currentStateStub<attachmentPanel>));
    // The state is set after the delegate was built, and firing the delegate must leave it at 7.
    application.stateManager->changeNowTo(NUX::ulong32(7));
    readState->invoke();
    EXPECT_EQ(application.stateManager->getCurrentStateToDword(), 7u);
}

TEST(delegateGlue, heapDelegatesBelongToTheirLastSharedPointer)
{
    worker w;
    {
        NUX::SYSTEM::fieldBase<int> field(0);
        // The raw delegate is wrapped in a shared pointer for the length of the call; the lambda
        // registers it with the field, whose copy then becomes the last owner.
        handOver(new countingDelegate(&w, NUX::SYSTEM::stubOf<&worker::body>),
                 [&](sharedPointer<delegate>& d) { field.registerEventOnChangeValue(d); });
        EXPECT_EQ(countingDelegate::alive, 1); // the field keeps its copy
        // Going from 0 to 3 is a change of value, so the registered delegate fires once.
        field = 3;
        EXPECT_EQ(w.runs.load(), 1);
    }
    EXPECT_EQ(countingDelegate::alive, 0); // freed with the field, the object lives on
    // Freeing the delegate neither runs the body again nor touches the worker, which the delegate
    // merely points to.
    EXPECT_EQ(w.runs.load(), 1);

    // Thread bodies, plain and with a bound value.
    {
        NUX::SYSTEM::thread t(sharedPointer<delegate>(makeDelegate<&worker::body>(&w)), false);
        EXPECT_TRUE(t.wait(5000));
    }
    // One run came from the field change and one from the thread.
    EXPECT_EQ(w.runs.load(), 2);
    {
        // The value 41 is stored with the delegate, since the thread that fires it has no argument
        // of its own to offer.
        NUX::SYSTEM::thread t(sharedPointer<delegate>(makeDelegate1<&worker::boundBody>(&w, 41)), false);
        EXPECT_TRUE(t.wait(5000));
    }
    EXPECT_EQ(w.bound, 41);
}

TEST(delegateGlue, conditionNotificationShowsThePage)
{
    derivedPage page;
    NUX::SYSTEM::fieldBase<NUX::ulong32> state(0u);
    NUX::SYSTEM::fieldBase<bool> shown(false);
    // The action runs when the condition comes true. derivedPage does not override show, so the
    // base's name is what gets recorded.
    assignDelegate(shown.getEngineCondition()->firstAction, makeDelegate<&basePage::show>(&page));
    shown.getEngineCondition()->add(&state, NUX::SYSTEM::engineCondition::EQUAL, NUX::ulong32(1800));
    shown.connectToEngineCondition();
    // The state is still 0, so connecting the condition must not show the page.
    EXPECT_TRUE(page.reached.empty());
    // Reaching 1800 satisfies the comparison and triggers the action once.
    state = 1800u;
    EXPECT_EQ(page.reached, std::vector<std::string>{"basePage::show"});
}

namespace {

// Rows in the form later binders register theirs: each probe builds the
// binding through its factory and invokes it as its receiver would.
const bool rowsRegistered = [] {
    // A row names its binder and the member reached, says how the delegate is handed over, and
    // ends with a probe that returns true when the member was reached. This probe expects the
    // override although the base did the binding.
    registerBinding({"basePage", "", "derivedPage::onNext", DELEGATE_KIND::INPUT_EVENT, HAND_OVER::INPUT_EVENT, [] {
                         derivedPage page;
                         NUX::SYSTEM::INPUT::inputEventDelegate d[2];
                         page.bindButtons(d);
                         d[0].invoke(NUX::SYSTEM::toArgument(&click));
                         return page.reached == std::vector<std::string>{"derivedPage::onNext"};
                     }});
    // No member name is given because the handler does nothing; the probe passes when the page has
    // recorded no call.
    registerBinding({"basePage", "", "", DELEGATE_KIND::INPUT_EVENT, HAND_OVER::INPUT_EVENT, [] {
                         basePage page;
                         NUX::SYSTEM::INPUT::inputEventDelegate d;
                         makeInputEventDelegate<&basePage::onNothing>(d, &page);
                         d.invoke(NUX::SYSTEM::toArgument(&click));
                         return page.reached.empty();
                     }});
    registerBinding({"worker", "delegateToWorkerBody", "worker::body", DELEGATE_KIND::PLAIN, HAND_OVER::THREAD_BODY,
                     [] {
                         worker w;
                         NUX::SYSTEM::thread t(sharedPointer<delegate>(makeDelegate<&worker::body>(&w)), false);
                         return t.wait(5000) && w.runs.load() == 1;
                     }});
    // The value only gives the initialiser a result; the registrations are what it is run for.
    return true;
}();

} // namespace

TEST(handlerBindings, everyRegisteredBindingReachesItsMember)
{
    ASSERT_TRUE(rowsRegistered);
    // The two page rows share a binder name, while the worker row counts under its own.
    EXPECT_EQ(countBindings("basePage"), 2u);
    std::vector<std::string> failures;
    EXPECT_TRUE(checkBindings(failures));
    EXPECT_TRUE(failures.empty());

    // A row whose member is not reached is reported by name.
    const std::size_t before = bindingTable().size();
    registerBinding({"brokenBinder", "", "brokenBinder::onMissing", DELEGATE_KIND::PLAIN, HAND_OVER::KEPT,
                     [] { return false; }});
    // Emptied so that the comparison below sees this run's reports only.
    failures.clear();
    EXPECT_FALSE(checkBindings(failures));
    // The report joins the row's first and third entries, and the working rows add nothing to it.
    EXPECT_EQ(failures, std::vector<std::string>{"brokenBinder -> brokenBinder::onMissing"});
    // The table is shared by the whole program, so the failing row is cut off again; left in place
    // it would fail any later check.
    bindingTable().resize(before);
}
