// The main window's GUI heights around the 3D view: the tab panel and the
// menu bar above it, the status line below it, each sum truncated to whole
// pixels.
#include "app/win1.h"

#include "app/application.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/system/guiQueue.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

// Sets the heights of the three bars directly, then reads the window's two sums back as whole
// pixels, with no main loop running.
TEST(mainWindowHeights, sumsAreTruncatedNotRounded)
{
    // Declared first, so it outlives both the application and the window.
    NUX::GUI::scriptedDialogs dialogs;
    NUX::GUI::dialogService::install(&dialogs);
    appTestFolder folder;
    std::filesystem::create_directories(folder.path / "app");
    application app(u"kestrel", u"test", folder.path / "app");
    {
        win1 window(&app, u"");
        ASSERT_TRUE(window.init());
        NUX::GUI::guiController* gui = window.getGui();
        ASSERT_NE(gui, nullptr);
        NUX::GUI::widget* tabPanel = gui->getWidget("gTabPanel");
        NUX::GUI::widget* menuBar = gui->getWidget("win_gMenuBar");
        NUX::GUI::widget* status = gui->getWidget("win_gStatus");
        ASSERT_NE(tabPanel, nullptr);
        ASSERT_NE(menuBar, nullptr);
        ASSERT_NE(status, nullptr);
        struct row {
            float tab, menu, status;
            int top, bottom;
        };
        // 20.6 + 30.6 = 51.2 gives 51, where truncating each height first would give 50; 0.4 + 0.4
        // = 0.8 gives 0, where rounding would give 1. Below the view, 0.99 gives 0 and 1.5 gives
        // 1.
        for (const row& r : {row{20.6f, 30.6f, 0.99f, 51, 0}, row{24.0f, 22.0f, 18.0f, 46, 18},
                             row{0.4f, 0.4f, 1.5f, 0, 1}}) {
            tabPanel->setHeight(r.tab);
            menuBar->setHeight(r.menu);
            status->setHeight(r.status);
            EXPECT_EQ(window.getGuiTopHeight(), r.top) << r.tab << " + " << r.menu;
            EXPECT_EQ(window.getGuiBottomHeight(), r.bottom) << r.status;
        }
    }
    // The service holds a pointer to a local, so it is cleared once the window is gone and before
    // that local ends.
    NUX::GUI::dialogService::install(nullptr);
}
