#include "setup/setupAnimation.h"

#include "setup/setupDescriptor.h"

#include <algorithm>
#include <cmath>

void setupAnimation::loadJaw(const setupDescriptor& setup, std::uint32_t jaw)
{
    if (jaw > 1)
        return;
    frames_[jaw].clear();
    for (const transitionModelDescriptor& stage : setup.timeLine.transitionModels) {
        frame f;
        f.toothMatrices = stage.toothMatrices;
        f.layerTo = stage.LayerIndexTo == ~std::uint64_t(0) ? 0 : stage.LayerIndexTo;
        f.gingiva = stage.model.size() > 0 ? &stage.model[0] : nullptr;
        frames_[jaw].push_back(f);
    }
    current_[jaw] = 0;
    shown_[jaw] = ~std::size_t(0);
    show(jaw, 0);
}

void setupAnimation::reset()
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        frames_[jaw].clear();
        current_[jaw] = 0;
        shown_[jaw] = ~std::size_t(0);
        display_[jaw].clear();
    }
}

void setupAnimation::setT(float t)
{
    t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (frames_[jaw].empty())
            continue;
        const std::size_t last = frames_[jaw].size() - 1;
        show(jaw, std::min(last, static_cast<std::size_t>(std::lround(t * float(last)))));
    }
}

void setupAnimation::show(std::uint32_t jaw, std::size_t index)
{
    if (index >= frames_[jaw].size())
        return;
    current_[jaw] = index;
    if (shown_[jaw] == index)
        return;
    shown_[jaw] = index;
    const frame& f = frames_[jaw][index];
    if (f.gingiva != nullptr)
        display_[jaw] = *f.gingiva;
    else
        display_[jaw].clear();
}
