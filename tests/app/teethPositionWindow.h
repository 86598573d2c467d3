// The teeth-position window as the setup tab holds it, for the roads that
// drive it: its widget prefix, the container, and whether it is ready for
// input (state 110, its worker done, not busy).
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/win1.h"
#include "setup/gwWizardContainerTeethPosition.h"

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

} // namespace teethPositionWindow
