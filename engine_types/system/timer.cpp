/*
 * Measures elapsed time on the monotonic steady clock, so changing the system's wall clock between
 * start() and elapsed() does not distort the result.
 */
#include "engine_types/system/timer.h"

#include <limits>

namespace NUX::SYSTEM {

void timer::start()
{
    start_ = std::chrono::steady_clock::now();
    started_ = true;
}

long32 timer::elapsed() const
{
    if (!started_)
        return 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    return ms > std::numeric_limits<long32>::max() ? std::numeric_limits<long32>::max() : static_cast<long32>(ms);
}

} // namespace NUX::SYSTEM
