// Widget groups taller inside than outside scroll their widgets (wheel,
// clamping, what lies under the pointer), and free windows are resized by
// dragging their borders, through the same pointer reports a back end sends.
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/winMain.h"

#include <gtest/gtest.h>

#include <string>

using namespace NUX;
using namespace NUX::GUI;

namespace {

void fixedMeasure(guiController& gui)
{
    gui.setTextMeasure([](const wstring& text, const wstring&, int& width, int& height) {
        width = 8 * static_cast<int>(text.size());
        height = 16;
        return true;
    });
}

// Ten 30-pixel buttons (spacing 0, padding 0) in a 100-pixel group.
std::string scrollingGroup(const char* extra)
{
    std::string body = std::string(R"(<nui version="2"><widgetgroup id="g" x="20" y="10" width="120" height="100"
        padding="0" spacing="0" )") + extra + ">";
    for (int i = 0; i < 10; ++i)
        body += "<button id=\"b" + std::to_string(i) + "\" height=\"30\" caption=\"B\"/>";
    return body + "</widgetgroup></nui>";
}

struct borderLog : window {
    using window::window;
    void onBorderMouseMoveEnter(const inputEvent*) override { ++enters; }
    void onBorderMouseMoveLeave(const inputEvent*) override { ++leaves; }
    int enters = 0, leaves = 0;
};

void drag(guiController& gui, float x0, float y0, float x1, float y1)
{
    gui.pointerMove(x0, y0);
    gui.pointerButton(x0, y0, 0, true, 0, 1000);
    gui.pointerMove((x0 + x1) / 2, (y0 + y1) / 2);
    gui.pointerMove(x1, y1);
    gui.pointerButton(x1, y1, 0, false, 0, 1100);
}

} // namespace

TEST(groupScroll, aTallGroupKeepsRoomForItsBarAndScrollsWithTheWheel)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(scrollingGroup(""), nullptr, u"", true));
    gui.layoutAll();
    auto* g = gui.getWidgetgroup("g");
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->getContentHeight(), 300.0f);
    EXPECT_TRUE(g->isScrollbarOrArrowsVisible());
    EXPECT_FLOAT_EQ(g->getScrollMax(), 200.0f);
    // Buttons take the width left of the bar (the group resizes its widgets).
    EXPECT_FLOAT_EQ(gui.getWidget("b0")->getWidth(), 120.0f - widgetgroup::scrollBarWidth);

    EXPECT_EQ(gui.widgetAt(50, 15), gui.getWidget("b0"));
    gui.pointerWheel(50, 15, -1); // one notch towards the user: 3 lines of 16
    EXPECT_FLOAT_EQ(g->scroll.cV(), 48.0f);
    EXPECT_FLOAT_EQ(gui.getWidget("b2")->getAbsolutePos().y, 10.0f + 60.0f - 48.0f);
    EXPECT_EQ(gui.widgetAt(50, 15), gui.getWidget("b1"));
    // A widget scrolled above the group is not under a point above it.
    EXPECT_EQ(gui.widgetAt(50, 5), nullptr);

    for (int i = 0; i < 10; ++i)
        gui.pointerWheel(50, 50, -1);
    EXPECT_FLOAT_EQ(g->scroll.cV(), 200.0f); // clamped at the end
    EXPECT_EQ(gui.widgetAt(50, 105), gui.getWidget("b9"));
    gui.pointerWheel(50, 50, 1);
    EXPECT_FLOAT_EQ(g->scroll.cV(), 152.0f);
    g->setScrollValue(-40);
    EXPECT_FLOAT_EQ(g->scroll.cV(), 0.0f);

    // Growing the group until everything fits takes the bar away and the
    // scroll back to the top.
    g->setScrollValue(100);
    g->setSize(120, 400);
    gui.layoutAll();
    EXPECT_FALSE(g->isScrollbarOrArrowsVisible());
    EXPECT_FLOAT_EQ(g->scroll.cV(), 0.0f);
    EXPECT_FLOAT_EQ(gui.getWidget("b0")->getWidth(), 120.0f);
    EXPECT_FLOAT_EQ(gui.getWidget("b3")->getAbsolutePos().y, 100.0f);
}

TEST(groupScroll, aGroupWithoutItsScrollBarOrRoomToScrollDoesNotMove)
{
    for (const char* extra : {R"(scrollbar="false")", ""}) {
        SYSTEM::winMain main;
        guiController& gui = *main.getGuiController();
        fixedMeasure(gui);
        ASSERT_TRUE(gui.openFromMemory(scrollingGroup(extra), nullptr, u"", true));
        auto* g = gui.getWidgetgroup("g");
        if (std::string(extra).empty())
            g->setSize(120, 300); // exactly the content
        gui.layoutAll();
        EXPECT_FALSE(g->isScrollbarOrArrowsVisible()) << extra;
        gui.pointerWheel(50, 50, -1);
        EXPECT_FLOAT_EQ(g->scroll.cV(), 0.0f) << extra;
        EXPECT_FLOAT_EQ(gui.getWidget("b1")->getAbsolutePos().y, 40.0f) << extra;
    }
}

TEST(windowBorder, draggingABorderResizesAFreeWindowWithinItsMinimum)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(R"(<nui version="2">
      <window id="tool" x="100" y="50" width="200" height="150" caption="Tool" padding="4">
        <button id="inside" fill="horizontal" caption="Fit"/>
      </window>
      <window id="fixed" x="400" y="50" width="100" height="100" caption="Fixed" movable="false"/>
      <window id="page" x="0" y="300" width="300" height="100" clientonly="true"/>
    </nui>)", nullptr, u"", true));
    gui.layoutAll();
    window* tool = gui.getWindow("tool");
    ASSERT_NE(tool, nullptr);

    struct row {
        float x0, y0, x1, y1;
        float x, y, w, h;
    };
    const row rows[] = {
        {299, 120, 339, 120, 100, 50, 240, 150},   // right edge
        {200, 199, 200, 229, 100, 50, 200, 180},   // bottom edge
        {101, 120, 81, 120, 80, 50, 220, 150},     // left edge: the right edge stays
        {299, 199, 319, 219, 100, 50, 220, 170},   // corner
        {299, 120, 100, 120, 100, 50, 80, 150},    // never below the minimum width
        {101, 51, 101, 181, 100, 50 + 150 - 48, 200, 48}, // top edge, to the minimum height (caption bar + 24)
    };
    for (const row& r : rows) {
        tool->setRect2D(100, 50, 200, 150);
        gui.layoutAll();
        drag(gui, r.x0, r.y0, r.x1, r.y1);
        gui.layoutAll();
        EXPECT_FLOAT_EQ(tool->getPositionX(), r.x) << r.x0 << "," << r.y0;
        EXPECT_FLOAT_EQ(tool->getPositionY(), r.y) << r.x0 << "," << r.y0;
        EXPECT_FLOAT_EQ(tool->getWidth(), r.w) << r.x0 << "," << r.y0;
        EXPECT_FLOAT_EQ(tool->getHeight(), r.h) << r.x0 << "," << r.y0;
        EXPECT_FALSE(tool->isResizing());
        // The content follows the new size.
        EXPECT_FLOAT_EQ(gui.getWidget("inside")->getWidth(), r.w - 8.0f);
    }

    // The caption bar still moves the window; inside it nothing resizes.
    tool->setRect2D(100, 50, 200, 150);
    gui.layoutAll();
    drag(gui, 150, 60, 170, 80);
    EXPECT_FLOAT_EQ(tool->getPositionX(), 120.0f);
    EXPECT_FLOAT_EQ(tool->getPositionY(), 70.0f);
    EXPECT_FLOAT_EQ(tool->getWidth(), 200.0f);

    // A fixed window and a page have no border to drag.
    for (const char* name : {"fixed", "page"}) {
        window* w = gui.getWindow(name);
        const point3f p = w->getAbsolutePos();
        EXPECT_EQ(w->borderAt(p.x + w->getWidth() - 1, p.y + 50), 0) << name;
        const float width = w->getWidth();
        drag(gui, p.x + w->getWidth() - 1, p.y + 50, p.x + w->getWidth() + 40, p.y + 50);
        EXPECT_FLOAT_EQ(w->getWidth(), width) << name;
    }
}

TEST(windowBorder, thePointerCrossingABorderEntersAndLeavesIt)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    fixedMeasure(gui);
    auto* made = new borderLog(nullptr, &gui);
    ASSERT_NE(gui.addWidget(u"tool", SYSTEM::sharedPointer<widget>(made), nullptr), nullptr);
    borderLog& tool = *made;
    static_cast<widget&>(tool).setCaption(u"Tool", false);
    tool.setRect2D(100, 50, 200, 150);
    gui.layoutAll();

    gui.pointerMove(150, 120); // inside
    EXPECT_EQ(tool.enters, 0);
    gui.pointerMove(298, 120); // right border
    EXPECT_EQ(tool.enters, 1);
    EXPECT_EQ(gui.getBorderWindow(), &tool);
    EXPECT_EQ(gui.getBorderEdges(), window::EDGE_RIGHT);
    gui.pointerMove(299, 198);
    EXPECT_EQ(gui.getBorderEdges(), window::EDGE_RIGHT | window::EDGE_BOTTOM);
    EXPECT_EQ(tool.enters, 1); // still the same border
    gui.pointerMove(350, 120); // outside
    EXPECT_EQ(tool.leaves, 1);
    EXPECT_EQ(gui.getBorderWindow(), nullptr);
    EXPECT_EQ(gui.getBorderEdges(), 0);
}
