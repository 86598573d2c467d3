// timer: measures durations for the console timing lines
// ("win1::widgetsInit done in " followed by elapsed()).
#pragma once

#include "platform/os/osTypes.h"

#include <chrono>

namespace NUX::SYSTEM {

class timer {
public:
    timer() = default;
    timer(const timer&) = default;
    timer& operator=(const timer&) = default;
    virtual ~timer() = default;

    // Starts (or restarts) the measurement.
    void start();
    // Milliseconds since start(); 0 when the timer was never started.
    long32 elapsed() const;
    bool isStarted() const { return started_; }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point start_{};
};

} // namespace NUX::SYSTEM
