/*
 * Loads small GUI descriptions from memory into a real guiController, lets thirdPartyIntegration
 * rework them and checks what remains visible. The first test uses a cut-down main window and
 * compares menus as flat lists, so the order of entries counts as well as their visibility. The
 * second makes the same call on a panel that has none of those widgets.
 */
#include "app/partnerIntegration.h"

#include "engine_types/gui/guiController.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NUX::GUI::guiController;
using NUX::GUI::widgetgroup;

namespace {

// gItemAbout starts in gMenuHelp here but is expected in gFileMenu afterwards, so its place in
// this text matters to the test.
const char* const mainWindowMenus = R"(<nui version="1">
  <panel id="gMainPanel">
    <button id="gExit" icon="RES_EXIT32"/>
    <menu id="gFileMenu">
      <item id="gItemOpen" caption="Open"/>
      <separator id="separatorFile"/>
      <item id="gItemExit" caption="Exit"/>
    </menu>
    <menu id="gMenuHelp">
      <item id="gItemHelpMenu" caption="Help"/>
      <item id="gItemCheckUpdate" caption="Update"/>
      <separator id="separator20"/>
      <item id="gItemWeb" caption="Web"/>
      <separator id="separator21"/>
      <item id="gItemWeb2" caption="Web 2"/>
      <separator id="separatorHelp"/>
      <item id="gItemAbout" caption="About"/>
    </menu>
    <buttongroup id="gButtongroupExport">
      <item id="gItemExportStl"/>
      <item id="gItemExportOrthotab"/>
    </buttongroup>
  </panel>
</nui>)";

// The visible entries of a menu: widget names, "|" for a separator.
std::vector<std::string> visibleEntries(widgetgroup& group)
{
    std::vector<std::string> out;
    for (int i = 0; i < group.getWidgetsCount(); ++i) {
        const NUX::GUI::widget* w = group.getWidget(i);
        // Hidden entries drop out, so separators whose items were all hidden would show up as
        // neighbouring "|" strings.
        if (w != nullptr && w->isVisible())
            out.push_back(w->getClass() == NUX::GUI::SEPARATOR ? "|" : NUX::OS::toUtf8(w->getName()));
    }
    return out;
}

} // namespace

TEST(partnerMenus, thePartnerEditionHidesUpdateHelpWebAndTheBinaryExport)
{
    guiController gui;
    ASSERT_TRUE(gui.openFromMemory(mainWindowMenus, nullptr, u"", true));
    thirdPartyIntegration partner;
    partner.applyPartnerMenus(gui);

    for (const char* hidden : {"gItemCheckUpdate", "gItemHelpMenu", "gItemWeb", "gItemWeb2", "separator20",
                               "separator21", "gItemExportOrthotab"})
        EXPECT_FALSE(gui.getWidget(std::string(hidden))->isVisible()) << hidden;
    EXPECT_TRUE(gui.getWidget(std::string("gItemExportStl"))->isVisible());
    EXPECT_EQ(gui.getButton(std::string("gExit"))->getIcon(), u"RES_HELP32");

    auto* fileMenu = gui.getMenu(std::string("gFileMenu"));
    auto* helpMenu = gui.getMenu(std::string("gMenuHelp"));
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_NE(helpMenu, nullptr);
    // The file menu starts as Open, separator, Exit. The About entry comes in before Exit with a
    // separator of its own, which makes five entries.
    EXPECT_EQ(visibleEntries(*fileMenu),
              (std::vector<std::string>{"gItemOpen", "|", "gItemAbout", "|", "gItemExit"}));
    // What is left of the help menu has no dangling separator.
    EXPECT_TRUE(visibleEntries(*helpMenu).empty());
}

TEST(partnerMenus, missingWidgetsAreSkipped)
{
    guiController gui;
    ASSERT_TRUE(gui.openFromMemory(R"(<nui version="1"><panel id="gMainPanel"/></nui>)", nullptr, u"", true));
    // Nothing is checked after the call: the test passes when it returns normally although the
    // widgets do not exist.
    thirdPartyIntegration().applyPartnerMenus(gui);
}
