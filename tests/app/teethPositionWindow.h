// The teeth-position window as the setup tab holds it, for the roads that
// drive it: its widget prefix, the container, and whether it is ready for
// input (state 110, its worker done, not busy).
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/win1.h"
#include "attachments/attachmentModifierInterface.h"
#include "setup/gwWizardContainerTeethPosition.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace teethPositionWindow {

inline const std::string W = "gwWizardContainerTeethPosition";

inline gwWizardContainerTeethPosition* page(mainWindowHarness& h)
{
    return dynamic_cast<gwWizardContainerTeethPosition*>(h.window().getSetup()->getContainer(3));
}

inline bool ready(mainWindowHarness& h)
{
    auto* p = page(h);
    return h.state() == 110 && p != nullptr && !p->isWorkerRunning() && !h.app().stateManager->busy.cV();
}

// A click on the middle of a tooth's buccal face as the window shows it.
inline NUX::COMMON::displaySG::pickData buccalPick(gwWizardContainerTeethPosition& p, std::uint32_t jaw, int position)
{
    using NUX::MATH::matrix4;
    using NUX::MATH::point3;
    NUX::COMMON::displaySG::pickData pick;
    toothPositionData* t = p.toothData(jaw, position);
    if (t == nullptr)
        return pick;
    const auto& models = p.getModels();
    pick.modelIndex = std::find(models.begin(), models.end(), t) - models.begin();
    const NUX::MESH::meshBox b = t->mesh->computedBoundingBoxVert(true);
    const point3<float> c = (b.min + b.max) * 0.5f;
    const matrix4<float> frame = t->resetPosition.getCurrentMatrix();
    const point3<float> out = frame.transformVector({1, 0, 0});
    point3<float> hit;
    float along = 0;
    EXPECT_TRUE(attachmentGeometry::intersectLine(*t->mesh, c + out * 20.0f, out * -1.0f, hit, along));
    pick.hitPoint = t->transform.cV().transformPoint(hit);
    pick.jaw = jaw;
    return pick;
}

} // namespace teethPositionWindow
