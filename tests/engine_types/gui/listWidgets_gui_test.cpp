// Menus with submenus: an item turned into a submenu opens it beside itself
// instead of raising a click; turned back, it is a plain choice again.
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/system/delegateStub.h"

#include <gtest/gtest.h>

using namespace NUX;
using namespace NUX::GUI;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {
struct clicks {
    void onEvent(const inputEvent*) { ++count; }
    int count = 0;
};
} // namespace

TEST(menu, itemsOpenTheirSubmenusAndTurnBackIntoChoices)
{
    guiController gui;
    menu top(&gui), sub(&gui);
    top.addItem(u"Open");
    top.addItem(u"Recent");
    sub.addItem(u"case 1");
    clicks c;
    inputEventDelegate d(&c, SYSTEM::stubOf<&clicks::onEvent>);
    top.registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, d);
    top.show(10, 20);

    ASSERT_TRUE(top.convertItemToSubmenu(1, &sub));
    EXPECT_FALSE(sub.isVisible());
    EXPECT_EQ(top.getSubmenu(top.getWidget(1)), &sub);
    EXPECT_FALSE(top.convertItemToSubmenu(0, &top)); // not into itself
    EXPECT_FALSE(top.convertItemToSubmenu(5, &sub)); // no such item
    EXPECT_FALSE(top.convertItemToSubmenu(0, static_cast<menu*>(nullptr)));
    EXPECT_FALSE(top.convertItemToSubmenu(0, wstring(u"noSuchMenu")));

    ASSERT_TRUE(top.userClickItem(1));
    EXPECT_TRUE(sub.isVisible());
    EXPECT_EQ(c.count, 0);    // opening a submenu is not a choice
    EXPECT_TRUE(top.isVisible());

    ASSERT_TRUE(top.convertSubmenuToItem(1));
    EXPECT_FALSE(top.convertSubmenuToItem(1));
    EXPECT_EQ(top.getSubmenu(top.getWidget(1)), nullptr);
    top.userClickItem(1);
    EXPECT_EQ(c.count, 1);

    // Removing the item forgets its submenu.
    ASSERT_TRUE(top.convertItemToSubmenu(0, &sub));
    const widget* first = top.getWidget(0);
    ASSERT_TRUE(top.removeWidget(0));
    EXPECT_EQ(top.getSubmenu(first), nullptr);
}

namespace {
// Records whether the pop-up menus were closed when the choice acted.
struct askingCommand {
    void onEvent(const inputEvent*)
    {
        ++count;
        openPopUps = gui->getOpenPopUps().size();
        menuShown = shown->isVisible();
    }
    guiController* gui = nullptr;
    const menu* shown = nullptr;
    int count = 0;
    std::size_t openPopUps = 99;
    bool menuShown = true;
};
} // namespace

TEST(menu, aChoiceActsOnlyOnceItsPopUpAndTheMenusThatOpenedItAreClosed)
{
    // A command that asks something (a message box) runs its own frames: a
    // pop-up still open over its question would take the pointer from it.
    guiController gui;
    menu top(&gui), sub(&gui);
    top.addItem(u"File");
    sub.addItem(u"Save snapshot");
    sub.addItem(u"Exit");
    ASSERT_TRUE(top.convertItemToSubmenu(0, &sub));
    top.showPopUp(0, 0);
    ASSERT_TRUE(top.userClickItem(0));
    ASSERT_TRUE(sub.isVisible());

    askingCommand onRow{&gui, &sub}, onMenu{&gui, &sub};
    inputEventDelegate row(&onRow, SYSTEM::stubOf<&askingCommand::onEvent>);
    inputEventDelegate whole(&onMenu, SYSTEM::stubOf<&askingCommand::onEvent>);
    sub.getWidget(1)->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, row);
    sub.registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, whole);
    EXPECT_TRUE(sub.userClickItem(1));
    for (const askingCommand* c : {&onRow, &onMenu}) {
        EXPECT_EQ(c->count, 1);
        EXPECT_FALSE(c->menuShown);
        EXPECT_EQ(c->openPopUps, 0u);
    }

    // A disabled choice does nothing and leaves the menu open.
    top.showPopUp(0, 0);
    top.userClickItem(0);
    sub.getWidget(1)->setEnabled(false);
    EXPECT_FALSE(sub.userClickItem(1));
    EXPECT_EQ(onRow.count, 1);
    EXPECT_TRUE(sub.isVisible());
}
