// The steps of the new-case roads that several roads share: New, the
// work-type choice with the arch boxes set as asked, and Next on to the
// scans' file dialogs (scripted by the caller).
#pragma once

#include "tests/app/mainWindowHarness.h"

#include "app/chooseWork.h"
#include "app/win1.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace newCaseRoad {

inline std::string nameOf(const NUX::GUI::widget* w) { return NUX::OS::toUtf8(w->getName()); }

inline void chooseAndGoOn(mainWindowHarness& h, bool upper, bool lower)
{
    h.command("gItemNew").then([&h, upper, lower] {
        ASSERT_EQ(h.state(), appState::chooseWork);
        gwWizardContainerOrthoChooseWork* choose = h.window().getChooseWork();
        EXPECT_TRUE(h.enabled(nameOf(choose->getNext()))) << "Next leads to the scans";
        const std::pair<int, bool> boxes[] = {{workTypeChoice::UPPER, upper}, {workTypeChoice::LOWER, lower}};
        for (const auto& [box, wanted] : boxes) {
            if (choose->getBox(box)->isChecked() != wanted) {
                EXPECT_TRUE(h.click(nameOf(choose->getBox(box))));
            }
        }
        EXPECT_TRUE(h.click(nameOf(choose->getNext())));
    });
}

} // namespace newCaseRoad
