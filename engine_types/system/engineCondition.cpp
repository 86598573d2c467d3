/*
 * Evaluates a conjunction of comparisons and reports it in two ways: each round passes the result
 * to drive_, while the actions run only on a transition. arm() starts this, and afterwards the
 * watcher calls reevaluate() when an observed field changes or is destroyed. The comparisons are
 * owned here, the observed fields are not.
 */
#include "engine_types/system/engineCondition.h"

#include <algorithm>
#include <iostream>

namespace NUX::SYSTEM {

engineCondition::engineCondition() : watcher_(this) {}

engineCondition::~engineCondition()
{
    for (linkerBase<dummyLinkerType>* node : observed_)
        node->removeObserver(&watcher_);
    observed_.clear();
    for (condition_base* comparison : conditions)
        delete comparison;
    conditions.clear();
}

bool engineCondition::evaluate()
{
    for (condition_base* comparison : conditions)
        if (comparison != nullptr && !comparison->evaluate())
            return false;
    return true;
}

void engineCondition::arm(std::function<void(bool)> drive)
{
    drive_ = std::move(drive);
    // isArmed() tests drive_, so an empty function is replaced to let the condition count as
    // armed.
    if (!drive_)
        drive_ = [](bool) {};
    // The unevaluated state lets a first true result run firstAction, while a first false one runs
    // neither action.
    state_ = -1;
    reevaluate();
}

// Several comparisons may share a field; one registration is enough, since a notification
// re-evaluates the whole condition.
void engineCondition::observe(linkerBase<dummyLinkerType>* node)
{
    if (std::find(observed_.begin(), observed_.end(), node) != observed_.end())
        return;
    observed_.push_back(node);
    node->addObserver(&watcher_);
}

// Actions and the driven field may change fields this condition compares;
// such a change is evaluated by one more round once the current one ends.
void engineCondition::reevaluate()
{
    if (!isArmed())
        return;
    if (evaluating_) {
        again_ = true;
        return;
    }
    evaluating_ = true;
    int rounds = 0;
    do {
        again_ = false;
        const bool result = evaluate();
        const std::int64_t previous = state_;
        // Stored before the calls below, so holds() already gives the new result inside drive_ and
        // the actions.
        state_ = result ? 1 : 0;
        drive_(result);
        if (result && previous != 1) {
            if (firstAction)
                firstAction->invoke();
        } else if (!result && previous == 1) {
            if (secondAction)
                secondAction->invoke();
        }
    } while (again_ && ++rounds < maxNotifyPasses);
    if (again_)
        std::cout << "engineCondition::reevaluate: stopped a loop of changes after " << rounds << " rounds"
                  << std::endl;
    again_ = false;
    evaluating_ = false;
}

void engineCondition::watcher::observedChanged(const void*)
{
    owner_->reevaluate();
}

void engineCondition::watcher::observedDestroyed(const void* node)
{
    auto& observed = owner_->observed_;
    observed.erase(std::remove_if(observed.begin(), observed.end(),
                                  [node](linkerBase<dummyLinkerType>* n) { return static_cast<const void*>(n) == node; }),
                   observed.end());
    // The comparisons must drop the field before reevaluate(), which would otherwise read the
    // destroyed one.
    for (condition_base* comparison : owner_->conditions)
        if (comparison != nullptr)
            comparison->forgetField(node);
    owner_->reevaluate();
}

} // namespace NUX::SYSTEM
