// A modal top-level window takes all input while it is shown: the widgets
// of the main panel refuse clicks until it closes.
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "tests/engine_types/gui/testPanelPath.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NUX;
using namespace NUX::GUI;

TEST(modalWindow, takesAllInputWhileShown)
{
    guiController gui;
    const std::string path = testPanelPath();
    ASSERT_TRUE(gui.openFromFile(path, nullptr, "win1_", true));
    window dialog(nullptr, &gui);
    dialog.setCaption(u"Settings", false);
    ASSERT_TRUE(dialog.connect(static_cast<widget*>(gui.getDesktop()), true));
    button ok(&gui);
    ASSERT_TRUE(ok.connect(static_cast<widget*>(&dialog), true));

    // A plain secondary window blocks nothing.
    EXPECT_EQ(gui.getModalWindow(), nullptr);
    EXPECT_TRUE(gui.getButton("win1_gOpen")->acceptsInput());

    dialog.modal = true;
    EXPECT_EQ(gui.getModalWindow(), &dialog);
    EXPECT_FALSE(gui.getButton("win1_gOpen")->acceptsInput());
    EXPECT_FALSE(gui.click("win1_gOpen"));
    EXPECT_TRUE(ok.acceptsInput());

    dialog.setVisible(false);
    EXPECT_EQ(gui.getModalWindow(), nullptr);
    EXPECT_TRUE(gui.click("win1_gOpen"));
    dialog.disconnect();
}
