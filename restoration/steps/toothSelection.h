// The click rule of the steps that work on teeth the user chooses (the
// interface step and its like): a plain click on a tooth not chosen makes it
// the only one; Ctrl adds a tooth not chosen; a click on a chosen tooth,
// plain or with Ctrl, takes it out unless it is the only one, which stays;
// a click with any other key held does nothing.
#pragma once

#include "engine_types/gui/guiController.h"

#include <cstddef>
#include <cstdint>
#include <set>

namespace NUX::PONTICA {

// Applies a click on `tooth` with `keys` (GUI::MOD_* bits) held; false when
// the selection stays as it was.
inline bool clickSelection(std::set<std::size_t>& selection, std::size_t tooth, std::int32_t keys)
{
    if (keys != GUI::MOD_NONE && keys != GUI::MOD_CONTROL)
        return false;
    if (selection.count(tooth) == 0) {
        if (keys == GUI::MOD_NONE)
            selection.clear();
        selection.insert(tooth);
        return true;
    }
    if (selection.size() == 1)
        return false;
    selection.erase(tooth);
    return true;
}

} // namespace NUX::PONTICA
