// callBack: the progress sink of long operations. An operation reports
// through incrementOf / setValue (and startLoopValue / stopLoopValue around a
// loop of steps); the call-back publishes the progress in its fields and
// invokes its progress delegate with itself as the caller's argument. Reports
// made on a worker thread are handed to the GUI thread (coalesced, delivered
// when the main loop drains), so the fields and the delegate are only ever
// touched there. In synchronised access mode the reports take the
// call-back's mutex with a timeout and fail when it cannot be had.
#pragma once

#include "engine_types/system/fieldBase.h"
#include "engine_types/system/mutex.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <cstdint>

namespace NUX::SYSTEM {

class callBack {
public:
    enum CALLBACK_ACCESS_MODE : std::int32_t {
        ACCESS_DIRECT = 0,       // reports do not wait for the mutex
        ACCESS_SYNCHRONISED = 1, // reports take the mutex, up to the timeout
    };

    callBack();
    callBack(const callBack& other);
    callBack& operator=(const callBack& other);
    virtual ~callBack();

    // Adds `step` to the progress; true when the report was made.
    virtual bool incrementOf(float step);
    virtual bool setValue(float value);
    // A loop of `steps` increments starts from the current value.
    virtual void startLoopValue(ulong32 steps);
    // The loop ends with the progress at `value`.
    virtual void stopLoopValue(float value);

private:
    virtual bool syncIncrementOf(float step, long32 timeoutMs);
    virtual bool syncSetValue(float value, long32 timeoutMs);
    // Publishes the latest state on the GUI thread (at once when called there).
    virtual void sendInterprocessMessage();

public:
    void setAccessMode(CALLBACK_ACCESS_MODE mode);
    CALLBACK_ACCESS_MODE getAccessMode() const;
    // Latest reported progress, readable from any thread.
    float currentValue() const;

    fieldBase<float> value;        // the progress
    fieldBase<float> loopStart;    // the progress when the running loop began
    fieldBase<float> loopFraction; // 0..1 through the running loop
    sharedPointer<delegate> progressDelegate;

private:
    bool report(bool increment, float amount, long32 timeoutMs);
    void publish();

    std::int64_t loopSteps_ = 0;
    std::int32_t loopIndex_ = 0;
    mutex lock_;
    double progress_ = 0.0;
    std::int32_t accessMode_ = ACCESS_DIRECT;
    std::int64_t reports_ = 0;
    std::int32_t timeoutMs_ = 1000;
    std::int32_t loopStartValue_ = 0; // bit pattern of the loop's start value
};

} // namespace NUX::SYSTEM
