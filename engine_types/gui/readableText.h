// The colour of a caption drawn on a coloured background (legend bands,
// tooth buttons), chosen so that it stays readable.
#pragma once

#include "engine_types/scene/color.h"

namespace NUX::CORE {

// Dark on light backgrounds, white on dark ones (by the background's
// luminance).
inline color readableTextOn(const color& background)
{
    const int luminance = (299 * background.r + 587 * background.g + 114 * background.b) / 1000;
    return luminance > 140 ? color{20, 20, 20, 255} : color{255, 255, 255, 255};
}

} // namespace NUX::CORE
