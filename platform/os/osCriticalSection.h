// Critical sections of the Windows build: re-entrant by the owning thread,
// with timed attempts. The engine builds its own mutex classes on this.
#pragma once

#include <mutex>

namespace NUX::OS {

using criticalSection = std::recursive_timed_mutex;

} // namespace NUX::OS
