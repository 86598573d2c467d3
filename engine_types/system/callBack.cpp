/*
 * Collects progress numbers from worker threads and shows them on the GUI thread. Reports change
 * the private counters under lock_, then sendInterprocessMessage() either publishes directly or
 * queues publish(), which copies the counters to the public fields and calls the delegate. The
 * lock is released before each publish, because publish() takes it again.
 */
#include "engine_types/system/callBack.h"

#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"

#include <bit>
#include <iostream>

namespace NUX::SYSTEM {

namespace {

// Holds the call-back's mutex for a scope; `acquired` tells whether it did.
class scopedWait {
public:
    // A negative timeout waits without limit. After a timeout the scope goes on without the lock,
    // so callers that pass a bound must check acquired().
    scopedWait(mutex& m, long32 timeoutMs)
        : m_(m), acquired_(m.wait(timeoutMs < 0 ? mutex::infinite : static_cast<ulong32>(timeoutMs)) ==
                           mutex::waitObject)
    {
    }
    ~scopedWait()
    {
        if (acquired_)
            m_.release();
    }
    scopedWait(const scopedWait&) = delete;
    scopedWait& operator=(const scopedWait&) = delete;
    bool acquired() const { return acquired_; }

private:
    mutex& m_;
    bool acquired_;
};

} // namespace

callBack::callBack() : lock_(true) {}

callBack::callBack(const callBack& other)
    : value(other.value), loopStart(other.loopStart), loopFraction(other.loopFraction),
      progressDelegate(other.progressDelegate), lock_(other.lock_)
{
    // Locking changes the mutex, hence the cast on a const source. Holding it keeps the copied
    // counters consistent with each other.
    scopedWait guard(const_cast<mutex&>(other.lock_), mutex::infinite);
    loopSteps_ = other.loopSteps_;
    loopIndex_ = other.loopIndex_;
    progress_ = other.progress_;
    accessMode_ = other.accessMode_;
    reports_ = other.reports_;
    timeoutMs_ = other.timeoutMs_;
    loopStartValue_ = other.loopStartValue_;
}

callBack& callBack::operator=(const callBack& other)
{
    if (&other == this)
        return *this;
    value = other.value;
    loopStart = other.loopStart;
    loopFraction = other.loopFraction;
    progressDelegate = other.progressDelegate;
    lock_ = other.lock_;
    scopedWait guard(lock_, mutex::infinite);
    loopSteps_ = other.loopSteps_;
    loopIndex_ = other.loopIndex_;
    progress_ = other.progress_;
    accessMode_ = other.accessMode_;
    reports_ = other.reports_;
    timeoutMs_ = other.timeoutMs_;
    loopStartValue_ = other.loopStartValue_;
    return *this;
}

callBack::~callBack()
{
    // Queued publishes hold a raw pointer to this object, so they must not outlive it.
    guiQueue::cancel(this);
}

bool callBack::incrementOf(float step)
{
    // getAccessMode() has released the lock again by the time the report takes it. timeoutMs_
    // applies in synchronised mode only.
    if (getAccessMode() == ACCESS_SYNCHRONISED)
        return syncIncrementOf(step, timeoutMs_);
    return report(true, step, mutex::infinite);
}

bool callBack::setValue(float newValue)
{
    if (getAccessMode() == ACCESS_SYNCHRONISED)
        return syncSetValue(newValue, timeoutMs_);
    return report(false, newValue, mutex::infinite);
}

bool callBack::syncIncrementOf(float step, long32 timeoutMs)
{
    return report(true, step, timeoutMs);
}

bool callBack::syncSetValue(float newValue, long32 timeoutMs)
{
    return report(false, newValue, timeoutMs);
}

// Direct reports still take the lock (without a bound) so that the numbers
// stay whole when several workers report; the timeout only matters in
// synchronised mode.
bool callBack::report(bool increment, float amount, long32 timeoutMs)
{
    {
        scopedWait guard(lock_, timeoutMs);
        // On a timeout no counter changes and nothing is published.
        if (!guard.acquired()) {
            std::cout << "callBack::syncSetValue: timed out waiting for the progress lock" << std::endl;
            return false;
        }
        progress_ = increment ? progress_ + amount : amount;
        // Only increments advance the loop, and never past its last step: after startLoopValue(4),
        // two increments give index 2 and a published fraction of 2 / 4 = 0.5. Further ones still
        // add to progress_.
        if (increment && loopSteps_ > 0 && loopIndex_ < loopSteps_)
            ++loopIndex_;
        ++reports_;
    }
    sendInterprocessMessage();
    return true;
}

void callBack::startLoopValue(ulong32 steps)
{
    {
        scopedWait guard(lock_, mutex::infinite);
        loopSteps_ = steps;
        loopIndex_ = 0;
        // Keeps the float's bit pattern in an integer field; publish() turns it back with the
        // reverse cast.
        loopStartValue_ = std::bit_cast<std::int32_t>(static_cast<float>(progress_));
    }
    sendInterprocessMessage();
}

void callBack::stopLoopValue(float newValue)
{
    {
        scopedWait guard(lock_, mutex::infinite);
        progress_ = newValue;
        // Must come before loopSteps_ is zeroed, or the index would end at 0 instead of the last
        // step.
        loopIndex_ = static_cast<std::int32_t>(loopSteps_);
        loopSteps_ = 0;
    }
    sendInterprocessMessage();
}

void callBack::sendInterprocessMessage()
{
    if (guiQueue::isGuiThread()) {
        publish();
        return;
    }
    // The values are read when the queued call runs, not now. If two workers each add 0.25 from 0
    // before that, the first publish already shows 0.5.
    guiQueue::post(this, [this] { publish(); });
}

void callBack::publish()
{
    float current, start, fraction;
    {
        scopedWait guard(lock_, mutex::infinite);
        current = static_cast<float>(progress_);
        start = std::bit_cast<float>(loopStartValue_);
        // With no loop running the fraction is 1, which also avoids dividing by zero.
        fraction = loopSteps_ > 0 ? static_cast<float>(loopIndex_) / static_cast<float>(loopSteps_) : 1.0f;
    }
    // The fields are set and the delegate is called outside the lock, so a handler can report or
    // read progress without holding up the workers.
    value = current;
    loopStart = start;
    loopFraction = fraction;
    if (progressDelegate)
        progressDelegate->invoke(toArgument(this));
}

void callBack::setAccessMode(CALLBACK_ACCESS_MODE mode)
{
    scopedWait guard(lock_, mutex::infinite);
    accessMode_ = mode;
}

callBack::CALLBACK_ACCESS_MODE callBack::getAccessMode() const
{
    scopedWait guard(const_cast<mutex&>(lock_), mutex::infinite);
    return static_cast<CALLBACK_ACCESS_MODE>(accessMode_);
}

float callBack::currentValue() const
{
    scopedWait guard(const_cast<mutex&>(lock_), mutex::infinite);
    return static_cast<float>(progress_);
}

} // namespace NUX::SYSTEM
