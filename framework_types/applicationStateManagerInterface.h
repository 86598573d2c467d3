// The workflow state machine of the application: the bus every page and
// command observes. Its current-state field holds the state the program is
// in, "BUSY" says a long computation runs and "PLAY_ANIMATION_STARTED" that an
// animation plays. A state request (changeTo / changeNextLoopTo) is stored and
// takes effect at the next update(), which the main window's draw calls on
// every frame; changeNowTo sets it at once. Requests may come from any thread;
// update() belongs to the GUI thread.
#pragma once

#include "engine_types/system/callBack.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <mutex>

class applicationInterface;

class applicationStateManagerInterface {
public:
    // The framework's state numbers; the system also uses plain numbers of
    // the same width.
    enum APPLICATION_STATE : NUX::ulong32 {
        STATE_READY = 0,
        STATE_CANCEL = 1000,
        STATE_NONE = 2147483647, // marks a missing neighbour state
    };

    template <typename T>
    using mtField = NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;

    explicit applicationStateManagerInterface(applicationInterface* owner);
    // Owns its master value; the system never copies a state manager.
    applicationStateManagerInterface(const applicationStateManagerInterface&) = delete;
    applicationStateManagerInterface& operator=(const applicationStateManagerInterface&) = delete;
    virtual ~applicationStateManagerInterface();

    virtual APPLICATION_STATE getCurrentState();
    virtual NUX::ulong32 getCurrentStateToDword() const;
    // Applies the pending request, if any: the second-state field takes the
    // state being left, then the current-state field the requested one
    // (notifying its observers). A request equal to the current state
    // changes nothing.
    virtual void update();
    virtual void changeNextLoopTo(NUX::ulong32 state);
    virtual void changeNextLoopTo(APPLICATION_STATE state);
    void changeTo(NUX::ulong32 state) { changeNextLoopTo(state); }
    void changeTo(APPLICATION_STATE state) { changeNextLoopTo(state); }
    virtual void changeNowTo(NUX::ulong32 state);
    virtual void changeNowTo(APPLICATION_STATE state);
    // Drops any pending request, sets the start page's state (1000, so that
    // the next request for 0 enters the work page anew), clears BUSY and the
    // animation flag.
    virtual void reset();

    // True while a request waits for the next update().
    bool hasPendingState() const;

    applicationInterface* owner = nullptr;
    mtField<NUX::ulong32> currentState;     // "CURRENT_STATE"
    mtField<NUX::ulong32> secondState;      // the state left by the last change
    mtField<bool>* masterValue = nullptr;   // owned; widgets' enable fields follow it as slaves
    mtField<bool> busy;                     // "BUSY"
    mtField<bool> animationPlaying;         // "PLAY_ANIMATION_STARTED"
    NUX::SYSTEM::callBack progress;         // progress sink of case loaders
    mtField<bool> flag1;
    mtField<bool> flag2;
    std::int32_t value1 = 0;

private:
    void apply(NUX::ulong32 state);

    mutable std::mutex pendingLock_;
    bool hasPending_ = false;
    NUX::ulong32 pending_ = 0;
};
