#include "platform/os/osFailure.h"

#include <algorithm>

namespace NUX::OS {

namespace {
thread_local failureNotes* innermost = nullptr;
}

failureNotes::failureNotes() : outer_(innermost) { innermost = this; }

failureNotes::~failureNotes()
{
    // Collectors end in the reverse order of their start (they are scoped).
    if (innermost == this)
        innermost = outer_;
}

void noteFailure(const std::string& reason)
{
    if (reason.empty())
        return;
    for (failureNotes* notes = innermost; notes != nullptr; notes = notes->outer_)
        if (std::find(notes->reasons_.begin(), notes->reasons_.end(), reason) == notes->reasons_.end())
            notes->reasons_.push_back(reason);
}

} // namespace NUX::OS
