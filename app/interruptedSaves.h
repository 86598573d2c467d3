// What saves of packed cases that were killed left behind: the private
// temporary folders ("KESTREL_TMP_<pid>_…") of processes that have ended and
// the temporaries beside the archives those saves wrote. Cleared at start.
#pragma once

#include "platform/os/osTypes.h"

#include <vector>

// Removes the leftovers in tempFolder (empty: the user's temporary folder)
// and beside the archives of interrupted saves; returns those archives'
// paths (each was left as it was before its save). A save whose process
// ended after it had put the new archive in place is cleared up too, but
// not returned: it got through.
std::vector<NUX::wstring> clearInterruptedSaves(const NUX::wstring& tempFolder = {});

// The text the start shows before the archives' paths.
inline constexpr int interruptedSaveText = 8860;
