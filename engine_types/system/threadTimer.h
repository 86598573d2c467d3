// threadTimer: calls its tick delegate every period on its own thread until
// stopped. The GUI controller and menus use one for timed work (tool-tip and
// pop-up closing); a tick must take the GUI mutex before it touches widgets.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"
#include "engine_types/system/thread.h"

#include <memory>

namespace NUX::SYSTEM {

namespace detail {
struct timerState;
}

class threadTimer {
public:
    threadTimer();
    // A copy shares the tick delegate and the period; it is not running.
    threadTimer(const threadTimer& other);
    threadTimer& operator=(const threadTimer& other);
    // Stops the ticking thread and waits for it.
    virtual ~threadTimer();

    // Starts ticking every `periodMs` (at least 1 ms); false when running.
    bool start(ulong32 periodMs);
    // Stops and waits for a tick in progress to end. Safe when not running;
    // must not be called from the tick itself.
    void stop();
    bool isRunning() const;
    ulong32 getPeriod() const { return period_; }

    sharedPointer<delegate> tickDelegate;

protected:
    // One tick: invokes the tick delegate without arguments.
    virtual void tick();

private:
    void loop();
    ulong32 period_ = 0;
    std::unique_ptr<thread> thread_;
    std::shared_ptr<detail::timerState> state_;
};

} // namespace NUX::SYSTEM
