/*
 * Every state change after construction goes through apply(), whether deferred or immediate. A
 * deferred request waits in a single slot, hasPending_ with pending_, which update() empties and
 * an immediate change discards. pendingLock_ guards that slot alone, not the state fields.
 */
#include "framework_types/applicationStateManagerInterface.h"

applicationStateManagerInterface::applicationStateManagerInterface(applicationInterface* owner_)
    : owner(owner_), currentState(0), secondState(0), masterValue(new mtField<bool>(true)), busy(false),
      animationPlaying(false), flag1(false), flag2(false)
{
}

applicationStateManagerInterface::~applicationStateManagerInterface()
{
    delete masterValue;
    masterValue = nullptr;
}

applicationStateManagerInterface::APPLICATION_STATE applicationStateManagerInterface::getCurrentState()
{
    return static_cast<APPLICATION_STATE>(static_cast<NUX::ulong32>(currentState));
}

NUX::ulong32 applicationStateManagerInterface::getCurrentStateToDword() const
{
    return static_cast<NUX::ulong32>(currentState);
}

void applicationStateManagerInterface::update()
{
    NUX::ulong32 state = 0;
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        if (!hasPending_)
            return;
        hasPending_ = false;
        state = pending_;
    }
    // Runs with the lock released, because the mutex is not recursive and an observer of the state
    // field may request another state, which then waits for the following update().
    apply(state);
}

void applicationStateManagerInterface::changeNextLoopTo(NUX::ulong32 state)
{
    std::lock_guard<std::mutex> guard(pendingLock_);
    hasPending_ = true;
    // The last request wins: 5 and then 7 before one update() lead to 7 alone.
    pending_ = state;
}

void applicationStateManagerInterface::changeNextLoopTo(APPLICATION_STATE state)
{
    changeNextLoopTo(static_cast<NUX::ulong32>(state));
}

void applicationStateManagerInterface::changeNowTo(NUX::ulong32 state)
{
    {
        // A request made earlier must not undo this change at the next loop.
        std::lock_guard<std::mutex> guard(pendingLock_);
        hasPending_ = false;
    }
    apply(state);
}

void applicationStateManagerInterface::changeNowTo(APPLICATION_STATE state)
{
    changeNowTo(static_cast<NUX::ulong32>(state));
}

void applicationStateManagerInterface::reset()
{
    changeNowTo(static_cast<NUX::ulong32>(STATE_CANCEL));
    busy = false;
    animationPlaying = false;
}

bool applicationStateManagerInterface::hasPendingState() const
{
    std::lock_guard<std::mutex> guard(pendingLock_);
    return hasPending_;
}

void applicationStateManagerInterface::apply(NUX::ulong32 state)
{
    const NUX::ulong32 old = static_cast<NUX::ulong32>(currentState);
    if (old == state)
        return;
    // Set before currentState, so that its observers already find the state being left. From 0, a
    // change to 1000 stores 0 here; a second 1000 returns above and keeps it.
    secondState = old;
    currentState = state;
}
