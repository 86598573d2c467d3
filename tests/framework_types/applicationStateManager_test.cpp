/*
 * Checks how the state manager holds a requested state until update() applies it, and how its
 * fields drive enabling rules. changeTo() passes through the virtual changeNextLoopTo(), update()
 * makes the latest request current and moves the state being left to secondState, and
 * changeNowTo() does not wait. The current state, the busy flag and the animation flag can be
 * observed, so the last test links them to dependent boolean fields. The managers are built with a
 * null application, as nothing here needs one.
 */
#include "framework_types/applicationStateManagerInterface.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/engineCondition.h"
#include "framework_types/glue/delegateGlue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using NUX::ulong32;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;

namespace {

// Notes the state the manager reports at the moment of each notification, which shows both how
// often the event fires and that the new state is already in place by then. manager is
// dereferenced unchecked, so it must be set before the first change.
struct stateObserver {
    applicationStateManagerInterface* manager = nullptr;
    std::vector<ulong32> seen;
    void onStateChanged() { seen.push_back(manager->getCurrentStateToDword()); }
};

} // namespace

TEST(applicationStateManager, requestTakesEffectOnlyAtUpdate)
{
    applicationStateManagerInterface manager(nullptr);
    stateObserver observer{&manager, {}};
    // The delegate reaches the observer by address, so the observer has to outlive the state
    // changes it is registered for.
    sharedPointer<delegate> onChange(NUX::GLUE::makeDelegate<&stateObserver::onStateChanged>(&observer));
    manager.currentState.registerEventOnChangeValue(onChange);

    manager.changeTo(ulong32(104));
    manager.changeTo(ulong32(106)); // the latest request wins
    EXPECT_EQ(manager.getCurrentStateToDword(), 0u);
    EXPECT_TRUE(observer.seen.empty());
    EXPECT_TRUE(manager.hasPendingState());

    manager.update();
    // One entry only: 104 was overwritten while still pending and was never announced.
    EXPECT_EQ(observer.seen, std::vector<ulong32>{106});
    // secondState receives the state being left: 0 after this change, 106 after the later one to
    // STATE_CANCEL.
    EXPECT_EQ(static_cast<ulong32>(manager.secondState), 0u);
    manager.update(); // nothing pending: no further change
    EXPECT_EQ(observer.seen.size(), 1u);

    manager.changeTo(applicationStateManagerInterface::STATE_CANCEL);
    manager.update();
    EXPECT_EQ(manager.getCurrentState(), applicationStateManagerInterface::STATE_CANCEL);
    EXPECT_EQ(static_cast<ulong32>(manager.secondState), 106u);
}

TEST(applicationStateManager, changeNowToAppliesAtOnceAndDropsAPendingRequest)
{
    applicationStateManagerInterface manager(nullptr);
    manager.changeTo(ulong32(5));
    manager.changeNowTo(ulong32(7));
    EXPECT_EQ(manager.getCurrentStateToDword(), 7u);
    // If the earlier request for 5 were still pending, this update would replace the 7 with it.
    manager.update();
    EXPECT_EQ(manager.getCurrentStateToDword(), 7u);

    manager.busy = true;
    manager.animationPlaying = true;
    manager.changeTo(ulong32(9));
    // reset() clears both flags and displaces the pending 9; after the next update the state is
    // 1000, the value of STATE_CANCEL.
    manager.reset();
    manager.update();
    EXPECT_EQ(manager.getCurrentStateToDword(), 1000u);
    EXPECT_FALSE(static_cast<bool>(manager.busy));
    EXPECT_FALSE(static_cast<bool>(manager.animationPlaying));
}

TEST(applicationStateManager, requestsFromWorkerThreadsApplyOnUpdate)
{
    applicationStateManagerInterface manager(nullptr);
    std::thread worker([&] { manager.changeTo(ulong32(501)); });
    // Joining first guarantees that the request has been made, so the 0 below shows it waiting for
    // update() and not a worker that has yet to run.
    worker.join();
    EXPECT_EQ(manager.getCurrentStateToDword(), 0u);
    manager.update();
    EXPECT_EQ(manager.getCurrentStateToDword(), 501u);
}

namespace {

// Notes requests without passing them to the base class, so none becomes pending. The using
// declaration keeps the base overloads visible, which the override would otherwise hide.
struct recordingManager : applicationStateManagerInterface {
    recordingManager() : applicationStateManagerInterface(nullptr) {}
    std::vector<ulong32> requests;
    void changeNextLoopTo(ulong32 state) override { requests.push_back(state); }
    using applicationStateManagerInterface::changeNextLoopTo;
};

} // namespace

TEST(applicationStateManager, changeToReachesAReplacedChangeNextLoopTo)
{
    recordingManager manager;
    manager.changeTo(ulong32(23));
    manager.changeTo(applicationStateManagerInterface::STATE_CANCEL);
    // The numeric and the enumerator form of changeTo() both end in the ulong32 override, where
    // STATE_CANCEL arrives as 1000.
    EXPECT_EQ(manager.requests, (std::vector<ulong32>{23, 1000}));
    // The base class received no request, so there is nothing to apply and the state stays 0.
    manager.update();
    EXPECT_EQ(manager.getCurrentStateToDword(), 0u);
}

namespace {

// A window's enabling rule: free (not busy, or busy while an animation
// plays) and the state in its list.
struct ruleWindow {
    applicationStateManagerInterface* manager = nullptr;
    int evaluations = 0;
    void isItemEnabled(NUX::SYSTEM::engineBase<bool>* value)
    {
        // Counting the calls lets the test confirm that values really come from this delegate.
        ++evaluations;
        const bool busy = manager->busy;
        const bool playing = manager->animationPlaying;
        const ulong32 state = manager->getCurrentStateToDword();
        // Busy alone blocks the item; busy with an animation playing does not.
        const bool free = !busy || playing;
        value->setValue(free && (state == 0 || state == 110));
    }
};

} // namespace

TEST(applicationStateManager, conditionOverTheBusFieldsFollowsTheStates)
{
    applicationStateManagerInterface manager(nullptr);
    ruleWindow window{&manager, 0};
    NUX::SYSTEM::engineBase<bool> rule;
    NUX::GLUE::assignDelegate(rule.evaluationDelegate,
                              NUX::GLUE::makeDelegate1<&ruleWindow::isItemEnabled>(&window, &rule));
    // The three fields hold different value types, so they are collected through their common
    // base.
    NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>* entries[3] = {&manager.currentState, &manager.busy,
                                                                         &manager.animationPlaying};
    // The delegate reads the manager directly, so the entries serve to tell the rule when one of
    // its inputs has changed.
    rule.addEntry(std::string("CURRENT_STATE"), entries[0]);
    rule.addEntry(std::string("BUSY"), entries[1]);
    rule.addEntry(std::string("PLAY_ANIMATION_STARTED"), entries[2]);

    NUX::SYSTEM::fieldBase<bool> itemEnabled(false);
    itemEnabled.connect(&rule, true);
    EXPECT_TRUE(static_cast<bool>(rule));
    EXPECT_TRUE(static_cast<bool>(itemEnabled));

    struct step {
        ulong32 state;
        bool busy;
        bool playing;
        bool enabled;
    };
    // The last step keeps state 110 and only raises busy, so the rule has to follow a flag without
    // any change of state.
    const step steps[] = {
        {0, true, false, false},  {0, true, true, true},     {0, false, true, true},
        {104, false, false, false}, {110, false, false, true}, {110, true, false, false},
    };
    for (const step& s : steps) {
        // The flags change at once but the state waits for update(), so the item is checked only
        // after that call.
        manager.busy = s.busy;
        manager.animationPlaying = s.playing;
        manager.changeTo(s.state);
        manager.update();
        EXPECT_EQ(static_cast<bool>(itemEnabled), s.enabled)
            << "state " << s.state << " busy " << s.busy << " playing " << s.playing;
    }
    EXPECT_GT(window.evaluations, 0);

    // A field condition: enabled while CURRENT_STATE is 0 and BUSY is false.
    NUX::SYSTEM::fieldBase<bool> openEnabled(false);
    // The list matches either value, 0 or 1000. This condition and the one on busy must both hold.
    openEnabled.getEngineCondition()->add(&manager.currentState, NUX::SYSTEM::engineCondition::EQUAL,
                                          std::vector<ulong32>{0, 1000});
    openEnabled.getEngineCondition()->add(&manager.busy, NUX::SYSTEM::engineCondition::EQUAL, false);
    openEnabled.connectToEngineCondition();
    // The last step left busy on; clearing it means the next check fails because of state 110
    // alone.
    manager.busy = false;
    EXPECT_FALSE(static_cast<bool>(openEnabled)); // state is 110
    manager.changeTo(ulong32(1000));
    EXPECT_FALSE(static_cast<bool>(openEnabled)); // not before update()
    manager.update();
    EXPECT_TRUE(static_cast<bool>(openEnabled));
    manager.busy = true;
    EXPECT_FALSE(static_cast<bool>(openEnabled));
}
