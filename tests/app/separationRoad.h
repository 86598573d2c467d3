// The steps of the separation roads that several roads share: the wizard
// and the jaw's record as the program holds them, and the road from the
// setup tab's command to the first tooth of the lower arch.
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/separationContainer.h"
#include "framework_types/pages/gw123Align.h"
#include "segmentation/gwCutToothAcceptPolylinePage.h"
#include "segmentation/gwCutToothDrawPolyline.h"

#include <gtest/gtest.h>

#include <string>

namespace separationRoad {
constexpr unsigned int lowerJaw = 1;
inline const std::string nextItem = "gwWizardContainerSeparation_gNext";
inline const std::string cancelItem = "gwWizardContainerSeparation_gCancel";
inline const std::string prevItem = "gwWizardContainerSeparation_gPrev";

inline separationContainer* wizard(mainWindowHarness& h)
{
    return dynamic_cast<separationContainer*>(h.window().getSetup()->getContainer(0));
}

inline toothSegmentationDescriptor& record(mainWindowHarness& h, unsigned int jaw)
{
    return h.app().getOrthoWorkSheet()->orthoSet(0)->setups[jaw].segmentation;
}

inline bool notBusy(mainWindowHarness& h)
{
    return !h.app().stateManager->busy.cV() && !h.app().stateManager->hasPendingState();
}

// From the work page to the first tooth of an arch (0 upper, 1 lower): the
// command, the refusal of the scan's frame, the alignment's Next, the first
// outlines. `placed` receives the alignment that put the scan into the jaw
// frame.
inline void startSeparation(mainWindowHarness& h, unsigned int jaw, NUX::MATH::matrix4<float>* placed = nullptr)
{
    const std::string command = jaw == 0 ? "gSetup_gSeparateUpper" : "gSetup_gSeparateLower";
    h.then([&h, command] {
        ASSERT_TRUE(h.enabled(command));
        EXPECT_TRUE(h.click(command));
    });
    h.waitUntil(
        [&h] {
            return h.state() == 1096 || (h.state() == 103 && notBusy(h) &&
                                         wizard(h)->getDrawPage()->currentTooth() != 0xFFFFFFFFu);
        },
        "the alignment or the first outlines");
    h.then([&h, placed] {
        if (h.state() == 1096) {
            EXPECT_NE(h.lastMessage().find("jaw frame"), std::string::npos) << h.lastMessage();
            if (placed != nullptr)
                *placed = h.window().getAlignment()->getMovMat();
            EXPECT_TRUE(h.click("win1Alignment_gNext"));
        }
    });
    h.waitUntil(
        [&h] {
            return h.state() == 103 && notBusy(h) && wizard(h)->getDrawPage()->currentTooth() != 0xFFFFFFFFu;
        },
        "the first outlines");
}

inline void startLowerSeparation(mainWindowHarness& h, NUX::MATH::matrix4<float>* placed = nullptr)
{
    startSeparation(h, lowerJaw, placed);
}

// Next over the remaining teeth (each outline long enough), to the merged network.
inline void toAccepted(mainWindowHarness& h)
{
    h.then([&h] {
        gwCutToothDrawPolyline* page = wizard(h)->getDrawPage();
        for (std::size_t k = 0; k < page->measuredTeeth().size(); ++k)
            EXPECT_TRUE(h.click(nextItem)) << k;
    });
    h.waitUntil([&h] { return h.state() == 104 && notBusy(h) && !wizard(h)->getAcceptPage()->isWorking(); },
                "the merged network");
}

} // namespace separationRoad
