// The list, item and stacking operations the pages call: selections by
// index or caption with and without events, child items by index, button
// groups drawn as items (kept in a saved descriptor), bringing a widget in
// front, and tool boxes and windows that come forward and move by pointer.
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"

#include <gtest/gtest.h>

using namespace NUX;
using namespace NUX::GUI;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {
// Counts the calls a registered delegate makes and keeps the source of the last one, so a test can
// tell that an event came and which widget it named.
struct changes {
    void onEvent(const inputEvent* e) { ++count, source = e->source; }
    int count = 0;
    std::uintptr_t source = 0;
};

// One descriptor serves three tests. The lists differ on purpose: the combobox ends in a disabled
// entry, "tools" asks for the item skin and has one entry with an icon, and "views" leaves the
// skin attribute out to show the default.
const char* listsNui = R"(<nui version="2">
  <combobox id="jaw" x="0" y="0">
    <item caption="Maxilla"/>
    <item caption="Mandible"/>
    <item caption="Both" enabled="false"/>
  </combobox>
  <buttongroup id="tools" x="0" y="40" skinasitem="true">
    <item caption="Clear" icon="icon:3" iconsize="32"/>
    <item caption="Undo"/>
  </buttongroup>
  <buttongroup id="views" x="0" y="90">
    <item caption="Front"/>
  </buttongroup>
  <treeview id="tree" x="200" y="0" width="200" height="200">
    <item id="upper" caption="Upper">
      <item id="t11" caption="11"/>
      <item id="t21" caption="21"/>
    </item>
  </treeview>
</nui>)";
} // namespace

// Runs the same steps on the combobox and on the button group. The cast to combobox has to succeed
// for both, so a button group must stay usable as one.
TEST(listSelection, byIndexOrCaptionWithEventsOnlyWhenAsked)
{
    guiController gui;
    ASSERT_TRUE(gui.openFromMemory(listsNui, nullptr, u"", true));
    for (const char* name : {"jaw", "tools"}) {
        auto* list = dynamic_cast<combobox*>(gui.getWidget(std::string(name)));
        ASSERT_NE(list, nullptr) << name;
        changes c;
        inputEventDelegate d(&c, SYSTEM::stubOf<&changes::onEvent>);
        list->registerInputEventCallBack(INPUT::SELECTION_CHANGE, d);
        // -1 stands for no selection, which is how both lists start.
        EXPECT_EQ(list->getItemSelect(), -1) << name;

        // With false as second argument the selection moves but the registered callback stays
        // silent.
        EXPECT_TRUE(list->setItemSelect(1, false));
        EXPECT_EQ(list->getItemSelect(), 1);
        EXPECT_EQ(c.count, 0);
        EXPECT_TRUE(list->getItemAtIndex(1)->isSelected());

        EXPECT_TRUE(list->setItemSelect(0, true));
        EXPECT_EQ(c.count, 1);
        // The event names the entry's own widget as its source, not the list the callback was
        // registered on.
        EXPECT_EQ(c.source, reinterpret_cast<std::uintptr_t>(list->getWidget(0)));
        EXPECT_FALSE(list->getItemAtIndex(1)->isSelected());

        // The caption is read from the list itself, so the line suits both: "Mandible" in one,
        // "Undo" in the other.
        EXPECT_TRUE(list->setItemSelect(list->getWidgetCaption(1), true));
        EXPECT_EQ(list->getItemSelect(), 1);
        EXPECT_EQ(c.count, 2);
        // An unknown caption, an index past the end and one below -1 are refused. The selection
        // stays at 1 and the count at 2, even where events were asked for.
        EXPECT_FALSE(list->setItemSelect(u"Nothing", true));
        EXPECT_FALSE(list->setItemSelect(7, true));
        EXPECT_FALSE(list->setItemSelect(-2, false));
        EXPECT_EQ(list->getItemSelect(), 1);
        EXPECT_EQ(c.count, 2);
        EXPECT_TRUE(list->setItemSelect(-1, true)); // clears, nothing to announce
        EXPECT_EQ(list->getItemSelect(), -1);
        EXPECT_EQ(c.count, 2);
    }
    // The program may select an entry the user cannot (disabled).
    EXPECT_TRUE(gui.getCombobox("jaw")->setItemSelect(2, false));
    EXPECT_EQ(gui.getCombobox("jaw")->getItemSelect(), 2);
}

// Child indexes run from 0 to the item count less one, and both sides outside that range give
// null. "upper" holds two, so 2 and -1 are the nearest misses.
TEST(listSelection, childItemsByIndexAndTheirSelection)
{
    guiController gui;
    ASSERT_TRUE(gui.openFromMemory(listsNui, nullptr, u"", true));
    item* upper = gui.getItem("upper");
    ASSERT_NE(upper, nullptr);
    ASSERT_EQ(upper->getItemCount(), 2);
    EXPECT_EQ(upper->getChildItemAtIndex(0), gui.getItem("t11"));
    EXPECT_EQ(upper->getChildItemAtIndex(1), gui.getItem("t21"));
    EXPECT_EQ(upper->getChildItemAtIndex(2), nullptr);
    EXPECT_EQ(upper->getChildItemAtIndex(-1), nullptr);
    EXPECT_EQ(gui.getItem("t11")->getItemCount(), 0);
    EXPECT_EQ(upper->getChildItemAtIndex(1)->getParentItem(), upper);

    treeview* tree = gui.getTreeview("tree");
    // Selecting through the tree marks the child item itself and leaves its sibling unmarked.
    tree->setItemSelect(gui.getItem("t21"));
    EXPECT_TRUE(upper->getChildItemAtIndex(1)->isSelected());
    EXPECT_FALSE(upper->getChildItemAtIndex(0)->isSelected());
}

TEST(buttonGroupSkin, itemsSkinWidensForIconsAndIsSaved)
{
    guiController gui;
    // Each character counts as 8 wide and 16 high whatever the second argument says, so the widths
    // below can be worked out by hand: "Clear" is 5 x 8 = 40, "Undo" 4 x 8 = 32.
    gui.setTextMeasure([](const wstring& text, const wstring&, int& width, int& height) {
        width = 8 * static_cast<int>(text.size());
        height = 16;
        return true;
    });
    ASSERT_TRUE(gui.openFromMemory(listsNui, nullptr, u"", true));
    gui.layoutAll();
    buttongroup* tools = gui.getButtongroup("tools");
    EXPECT_TRUE(tools->isSkinAsItem());
    EXPECT_FALSE(gui.getButtongroup("views")->isSkinAsItem());
    // "Clear" 40 + 20 and its 32-pixel icon + 4, "Undo" 32 + 20, + 8;
    // as tall as the icon with its margin.
    EXPECT_FLOAT_EQ(tools->getWidth(), 60 + 36 + 52 + 8);
    // That is 32 for the icon plus 6.
    EXPECT_FLOAT_EQ(tools->getHeight(), 38);
    tools->setSkinAsItem(false);
    gui.layoutAll();
    // Drawn as plain buttons, the icon's 32 + 4 drop out, so the width goes from 156 to 120.
    EXPECT_FLOAT_EQ(tools->getWidth(), 60 + 52 + 8);
    // The skin goes back on before saving, or the reloaded group would have nothing to show for
    // it.
    tools->setSkinAsItem(true);

    IO::XML::xmlDocument saved;
    IO::XML::xmlElement root("nui");
    root.setAttribute("version", 2);
    // The desktop's children are written under a root made here, which carries the version
    // attribute the descriptors in these tests have.
    gui.getDesktop()->saveChilds(root);
    root.connect(&saved, false);
    guiController again;
    ASSERT_TRUE(again.openFromMemory(saved.writeToString(), nullptr, u"", true)) << saved.writeToString();
    EXPECT_TRUE(again.getButtongroup("tools")->isSkinAsItem());
    EXPECT_EQ(again.getButtongroup("tools")->getItemSizeIcon(0), 32); // the items keep their icons
    EXPECT_EQ(again.getButtongroup("tools")->getItemAtIndex(0)->getItemIconName(), u"icon:3");
    EXPECT_FALSE(again.getButtongroup("views")->isSkinAsItem());
}

// The panels overlap from (50,50) to (110,110), so (60,60) lies in both and the hit test tells
// which one is in front. At first that is "b", the later child.
TEST(stacking, aWidgetComesInFrontOfItsSiblings)
{
    guiController gui;
    ASSERT_TRUE(gui.openFromMemory(R"(<nui version="2">
      <panel id="p" x="0" y="0" width="200" height="200">
        <panel id="a" x="10" y="10" width="100" height="100"/>
        <panel id="b" x="50" y="50" width="100" height="100"/>
      </panel></nui>)", nullptr, u"", true));
    widget* a = gui.getWidget("a");
    EXPECT_EQ(gui.widgetAt(60, 60), gui.getWidget("b"));
    ASSERT_TRUE(a->gotoInFirstPlane());
    // The order of the children is the stacking order: the last one is in front.
    EXPECT_EQ(gui.getWidget("p")->getChildren().back(), a);
    EXPECT_EQ(gui.widgetAt(60, 60), a);
    EXPECT_TRUE(a->gotoInFirstPlane()); // already in front: stays
    // Coming forward moves the child within the list; it must not be entered a second time.
    EXPECT_EQ(gui.getWidget("p")->getChildren().size(), 2u);
    EXPECT_FALSE(gui.getDesktop()->gotoInFirstPlane()); // no parent
}

TEST(stacking, aPressBringsFreeBoxesAndWindowsForwardAndCaptionsDragBoxes)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    ASSERT_TRUE(gui.openFromMemory(R"(<nui version="2">
      <toolbox id="box" x="10" y="10" width="150" height="120" caption="Tools"/>
      <window id="win" x="60" y="60" width="150" height="120" caption="View"/>
      <toolbox id="pinned" x="300" y="10" width="100" height="100" caption="Pinned" fixed="true"/>
    </nui>)", nullptr, u"", true));
    gui.layoutAll();
    toolbox* box = gui.getToolbox("box");
    ASSERT_NE(box, nullptr);
    // Looks the last child up at each call, since every press may reorder the list.
    const auto front = [&] { return gui.getDesktop()->getChildren().back(); };

    // The box spans x 10 to 160 and the window starts at x 60, so at x 20 only the box is hit,
    // although the window is in front at this time.
    gui.pointerButton(20, 70, 0, true, 0, 100); // the box's body, under the window
    gui.pointerButton(20, 70, 0, false, 0, 150);
    EXPECT_EQ(front(), static_cast<widget*>(box));
    // The box ends at (160,130), so this point belongs to the window alone.
    gui.pointerButton(200, 150, 0, true, 0, 1000);
    gui.pointerButton(200, 150, 0, false, 0, 1050);
    EXPECT_EQ(front(), static_cast<widget*>(gui.getWindow("win")));

    // Dragging the box's caption bar moves it; its body does not.
    gui.pointerButton(30, 15, 0, true, 0, 2000);
    // From the press at (30,15) to the last move at (70,45) the pointer goes 40 right and 30 down,
    // which takes the box from (10,10) to (50,40).
    gui.pointerMove(50, 35);
    gui.pointerMove(70, 45);
    gui.pointerButton(70, 45, 0, false, 0, 2100);
    EXPECT_FLOAT_EQ(box->getPositionX(), 50.0f);
    EXPECT_FLOAT_EQ(box->getPositionY(), 40.0f);
    EXPECT_FALSE(box->isDragging());
    // The box's top is at y 40 now, so y 120 is 80 down, well inside the body. The pointer moves
    // 30 to the right and the box must stay at x 50.
    gui.pointerButton(60, 120, 0, true, 0, 3000);
    gui.pointerMove(90, 140);
    gui.pointerButton(90, 140, 0, false, 0, 3100);
    EXPECT_FLOAT_EQ(box->getPositionX(), 50.0f);

    // A fixed box stays where it is.
    toolbox* pinned = gui.getToolbox("pinned");
    // The press is 5 below the top edge, just as in the drag that moved the other box, so only the
    // fixed attribute can hold this one back.
    gui.pointerButton(320, 15, 0, true, 0, 4000);
    gui.pointerMove(350, 60);
    gui.pointerButton(350, 60, 0, false, 0, 4100);
    EXPECT_FLOAT_EQ(pinned->getPositionX(), 300.0f);
    EXPECT_FLOAT_EQ(pinned->getPositionY(), 10.0f);
}
