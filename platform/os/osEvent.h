// Events in the sense of the Windows build: a flag that threads wait on,
// either one at a time or over a list (any or all of them).
#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace NUX::OS {

// A manual-reset event stays set until reset() and releases every waiter;
// an auto-reset event releases exactly one waiter and clears itself as that
// waiter returns. All events of the process share one lock and one condition
// variable, so a wait over several events sees them in one consistent state.
// An event must outlive every wait on it. Neither copyable nor movable.
class event {
public:
    explicit event(bool initiallySet = false, bool manualReset = true);
    ~event() = default;
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    void set();
    void reset();
    // The current state; does not consume an auto-reset event.
    bool isSet() const;
    bool manualReset() const { return manualReset_; }

    // Blocks until the event is set.
    void waitOne();
    // False when the time-out passes first; a zero time-out only tests (and,
    // for an auto-reset event, consumes) the state.
    bool waitOne(std::chrono::milliseconds timeout);

private:
    friend struct eventWaits;
    bool set_ = false;
    const bool manualReset_;
};

// waitAny's result when the time-out passed.
inline constexpr std::size_t waitTimeout = static_cast<std::size_t>(-1);

// Waits until one of the events is set and returns the lowest index among
// those set (consuming it when it is auto-reset). An empty list returns
// waitTimeout at once, since nothing could ever release it. Null entries are
// not allowed.
std::size_t waitAny(std::span<event* const> events);
std::size_t waitAny(std::span<event* const> events, std::chrono::milliseconds timeout);
inline std::size_t waitAny(std::initializer_list<event*> events)
{
    return waitAny(std::span<event* const>(events.begin(), events.size()));
}
inline std::size_t waitAny(std::initializer_list<event*> events, std::chrono::milliseconds timeout)
{
    return waitAny(std::span<event* const>(events.begin(), events.size()), timeout);
}

// Waits until all events are set at the same moment; auto-reset events are
// consumed together, only then. An empty list is satisfied at once. False
// when the time-out passes first (nothing is consumed then).
void waitAll(std::span<event* const> events);
bool waitAll(std::span<event* const> events, std::chrono::milliseconds timeout);
inline void waitAll(std::initializer_list<event*> events)
{
    waitAll(std::span<event* const>(events.begin(), events.size()));
}
inline bool waitAll(std::initializer_list<event*> events, std::chrono::milliseconds timeout)
{
    return waitAll(std::span<event* const>(events.begin(), events.size()), timeout);
}

} // namespace NUX::OS
