// Layout pass: padding, spacing, alignment, fill, stretch, grids, wrapping,
// hidden children and window resizing, checked against pixel positions with
// a fixed text measure (8 pixels a character, 16-pixel lines).
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

#include <string>

using namespace NUX;
using namespace NUX::GUI;

namespace {

// Makes text size depend only on character count, so expected positions can be worked out by hand.
// The tests install this measure on a controller, load a descriptor string into it, run layoutAll,
// and then read widget positions and sizes back. Most compare them with a table through
// expectRects; the last compares two controllers, one loaded from what the other saved. Changes to
// sizes or to the window show up in the checks after another layoutAll.
void fixedMeasure(guiController& gui)
{
    // The second string is ignored, so nothing about the text except its length affects the
    // result.
    gui.setTextMeasure([](const wstring& text, const wstring&, int& width, int& height) {
        width = 8 * static_cast<int>(text.size());
        height = 16;
        return true;
    });
}

// Gives each test body the single root element an XML document needs, so a body may hold several
// top-level widgets side by side.
std::string descriptor(const std::string& body) { return "<nui version=\"2\">" + body + "</nui>"; }

// One expected row: x and y are absolute, not relative to the parent, so a parent's offset is
// already added in.
struct rect {
    const char* name;
    float x, y, w, h;
};

// Checks each named widget against its row. A missing widget ends only this helper, because
// ASSERT_NE returns from the function it stands in: the remaining rows go unchecked and the
// calling test carries on.
void expectRects(guiController& gui, std::initializer_list<rect> table)
{
    for (const rect& r : table) {
        widget* w = gui.getWidget(std::string(r.name));
        ASSERT_NE(w, nullptr) << r.name;
        const point3f p = w->getAbsolutePos();
        EXPECT_FLOAT_EQ(p.x, r.x) << r.name;
        EXPECT_FLOAT_EQ(p.y, r.y) << r.name;
        EXPECT_FLOAT_EQ(w->getWidth(), r.w) << r.name;
        EXPECT_FLOAT_EQ(w->getHeight(), r.h) << r.name;
    }
}

} // namespace

TEST(guiLayout, paddingSpacingAlignmentAndFillPlaceAColumn)
{
    guiController gui;
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <panel id="p" x="0" y="0" width="200" padding="10" spacing="6">
        <label id="a" caption="abcd"/>
        <button id="b" width="50" height="30"/>
        <button id="c" width="40" height="20" halign="right"/>
        <button id="d" height="20" fill="horizontal"/>
        <button id="m" width="40" height="20" halign="center"/>
        <button id="hidden" width="40" height="90" visible="false"/>
      </panel>)"), nullptr, u"", true));
    // The inner width is 200 - 2 * 10 = 180, so c starts at 10 + 180 - 40 = 150 and m at 10 + (180
    // - 40) / 2 = 80. Each y is the previous y plus height plus 6, as in 36 + 30 + 6 = 72. The
    // hidden button adds neither its 90 pixels nor a spacing: the panel ends at 124 + 20 + 10 =
    // 154.
    gui.layoutAll();
    // Label: text 32 + 4, line 16 + 4; the panel's height fits its children.
    expectRects(gui, {{"a", 10, 10, 36, 20},
                      {"b", 10, 36, 50, 30},
                      {"c", 150, 72, 40, 20},
                      {"d", 10, 98, 180, 20},
                      {"m", 80, 124, 40, 20},
                      {"p", 0, 0, 200, 154}});
}

TEST(guiLayout, stretchSharesTheFreeLengthAndRowsAlignAcross)
{
    guiController gui;
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <panel id="row" x="5" y="7" width="300" height="40" orientation="horizontal" padding="0" spacing="0">
        <button id="a" width="50" height="20"/>
        <button id="b" height="20" stretch="1"/>
        <button id="c" width="50" height="10" valign="middle"/>
        <button id="d" width="50" height="10" valign="bottom"/>
      </panel>
      <panel id="two" x="0" y="100" width="200" height="20" orientation="horizontal" padding="0" spacing="0">
        <button id="e" width="20" height="20" stretch="1"/>
        <button id="f" width="20" height="20" stretch="3"/>
      </panel>)"), nullptr, u"", true));
    // Stretch shares out only what is left after the children's own widths. In the second row 200
    // - 40 = 160 is free and splits 1 to 3, giving e 20 + 40 = 60 and f 20 + 120 = 140. Across the
    // first row, c sits at 7 + (40 - 10) / 2 = 22.
    gui.layoutAll();
    // b: its own 16 (an empty caption) + 300 - 166; c and d inside a 40-pixel row.
    expectRects(gui, {{"a", 5, 7, 50, 20},
                      {"b", 55, 7, 150, 20},
                      {"c", 205, 22, 50, 10},
                      {"d", 255, 37, 50, 10},
                      {"e", 0, 100, 60, 20},
                      {"f", 60, 100, 140, 20}});
}

// A row too short for its children: the filled title gives up length so the
// fixed edit box after it stays inside; a stretched child never goes below its
// minimum, and a row of fixed children alone is left as it is.
TEST(guiLayout, filledChildrenShrinkSoThatARowFitsItsParent)
{
    guiController gui;
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <panel id="head" x="0" y="0" width="200" height="20" orientation="horizontal" padding="0" spacing="10">
        <label id="title" caption="a title much longer than the row" fill="horizontal"/>
        <textedit id="edit" width="90" height="20"/>
      </panel>
      <panel id="mins" x="0" y="50" width="100" height="20" orientation="horizontal" padding="0" spacing="0">
        <button id="s" width="80" height="20" stretch="1" minwidth="60"/>
        <button id="t" width="50" height="20"/>
      </panel>
      <panel id="fixed" x="0" y="80" width="100" height="20" orientation="horizontal" padding="0" spacing="0">
        <button id="u" width="80" height="20"/>
        <button id="v" width="50" height="20"/>
      </panel>)"), nullptr, u"", true));
    gui.layoutAll();
    // The title's 32 characters want 32 * 8 + 4 = 260 pixels but get 200 - 10 - 90 = 100. In the
    // second row s would have to drop to 50 to fit, stops at its minimum of 60, and so t ends at
    // 110, past the 100-pixel panel. Nothing in the third row can give way, so v runs on to 130.
    expectRects(gui, {{"title", 0, 0, 100, 20},
                      {"edit", 110, 0, 90, 20},
                      {"s", 0, 50, 60, 20},
                      {"t", 60, 50, 50, 20},
                      {"u", 0, 80, 80, 20},
                      {"v", 80, 80, 50, 20}});
}

TEST(guiLayout, gridColumnsTakeTheirWidestCellAndWrappingStartsNewRows)
{
    guiController gui;
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <panel id="grid" x="0" y="0" columns="2" padding="0" spacing="4">
        <button id="g1" width="30" height="10"/>
        <button id="g2" width="50" height="20"/>
        <button id="g3" width="40" height="15" halign="right"/>
        <button id="g4" width="20" height="5" fill="both"/>
      </panel>
      <panel id="flow" x="0" y="200" width="100" orientation="horizontal" wrap="true" padding="0" spacing="0">
        <button id="w1" width="40" height="10"/>
        <button id="w2" width="40" height="10"/>
        <button id="w3" width="40" height="10"/>
      </panel>)"), nullptr, u"", true));
    // Column widths are max(30, 40) = 40 and max(50, 20) = 50, row heights 20 and 15, so the
    // second column starts at 40 + 4 = 44 and the second row at 20 + 4 = 24. g4 fills its whole 50
    // by 15 cell, while g3 already spans its column and right alignment cannot move it. In the
    // wrapped panel a third button would reach 120 of 100 pixels, so it opens a row at 200 + 10.
    gui.layoutAll();
    expectRects(gui, {{"g1", 0, 0, 30, 10},
                      {"g2", 44, 0, 50, 20},
                      {"g3", 0, 24, 40, 15},
                      {"g4", 44, 24, 50, 15},
                      {"grid", 0, 0, 94, 39},
                      {"w1", 0, 200, 40, 10},
                      {"w2", 40, 200, 40, 10},
                      {"w3", 0, 210, 40, 10}});
}

TEST(guiLayout, aFilledPageFollowsTheMainWindowWhenItIsResized)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <window id="page" x="0" y="0" fill="both" clientonly="true" padding="4">
        <button id="ok" width="80" height="24" halign="right"/>
      </window>)"), nullptr, u"", true));
    // The page has no size of its own, so its rectangle must come from the window. The button
    // keeps its distance from the right edge: 800 - 4 - 80 = 716.
    main.setSize(800, 600);
    gui.layoutAll();
    expectRects(gui, {{"page", 0, 0, 800, 600}, {"ok", 716, 4, 80, 24}});
    main.setSize(1000, 700);
    // The second pass must replace the first result rather than build on it: the button moves by
    // the 200 pixels the window gained, to 916.
    gui.layoutAll();
    expectRects(gui, {{"page", 0, 0, 1000, 700}, {"ok", 916, 4, 80, 24}});
}

TEST(guiLayout, sizeModesAndAutosizeFollowTheContent)
{
    guiController gui;
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <widgetgroup id="group" x="0" y="0" width="500" height="500" padding="2" spacing="2">
        <label id="l" caption="xx"/>
      </widgetgroup>
      <toolbox id="box" x="600" y="0" caption="Tools" padding="2" spacing="2" autosize="true">
        <button id="t" width="30" height="30"/>
      </toolbox>)"), nullptr, u"", true));
    gui.layoutAll();
    auto* group = gui.getWidgetgroup("group");
    EXPECT_FLOAT_EQ(group->getWidth(), 500.0f);
    // A layout pass leaves the explicit 500 by 500 alone; only this call shrinks the group to its
    // content, and the new size can be read without another pass.
    group->autosize();
    // Widest child 20 + padding, line 20 + padding.
    EXPECT_FLOAT_EQ(group->getWidth(), 24.0f);
    EXPECT_FLOAT_EQ(group->getHeight(), 24.0f);
    // A tool box's tools sit under its caption bar (line 16 + 8).
    auto* box = gui.getToolbox("box");
    EXPECT_FLOAT_EQ(gui.getWidget("t")->getAbsolutePos().y, 24.0f + 2.0f);
    EXPECT_FLOAT_EQ(box->getHeight(), 24.0f + 2 + 30 + 2);
    // Minimizing leaves just the caption bar, which getRealHeight reports.
    box->setToolboxMinimized();
    EXPECT_FLOAT_EQ(box->getRealHeight(), 24.0f);
    // Fixed size through the layout record, and a minimum.
    widget* label = gui.getWidget("l");
    // The caption alone would give 16 + 4 = 20 each way, so 120 and 33 can only come from the
    // layout record. The minimum raises the height although no fixed height is set.
    label->widgetLayout.setWidthSizeLayout(layout::SIZE_FIXED, 120, true);
    label->widgetLayout.minHeight = 33;
    gui.layoutAll();
    EXPECT_FLOAT_EQ(label->getWidth(), 120.0f);
    EXPECT_FLOAT_EQ(label->getHeight(), 33.0f);
}

TEST(guiLayout, aSavedGuiLoadsBackWithTheSameWidgetsAndPlaces)
{
    guiController gui;
    fixedMeasure(gui);
    ASSERT_TRUE(gui.openFromMemory(descriptor(R"(
      <panel id="p" x="3" y="4" width="120">
        <button id="b" caption="Go" checkable="true"/>
        <textedit id="n" numeric="true" step="0.5" decimals="1" unit="mm" min="0" max="10" value="2"/>
      </panel>)"), nullptr, u"a_", true));
    IO::XML::xmlDocument saved;
    IO::XML::xmlElement root("nui");
    root.setAttribute("version", 2);
    // Loading put a_ before each id, so saving needs the same prefix to take it off again.
    // Otherwise the second load would add it twice and a lookup of a_p would find nothing.
    gui.setSavePrefix(u"a_");
    // Only the desktop's children are written, which is why the root element and its version are
    // made by hand above.
    gui.getDesktop()->saveChilds(root);
    // The root has to hang in the document before writeToString, or the text would lack the
    // widgets. It is declared after the document and is therefore destroyed first.
    root.connect(&saved, false);
    guiController copy;
    fixedMeasure(copy);
    ASSERT_TRUE(copy.openFromMemory(saved.writeToString(), nullptr, u"a_", true)) << saved.writeToString();
    // Both controllers use the same measure and get their own pass, so positions can be compared
    // exactly, without a tolerance.
    gui.layoutAll();
    copy.layoutAll();
    for (const char* name : {"a_p", "a_b", "a_n"}) {
        const widget* a = gui.getWidget(std::string(name));
        const widget* b = copy.getWidget(std::string(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(a->getClass(), b->getClass()) << name;
        EXPECT_EQ(a->getAbsolutePos().x, b->getAbsolutePos().x) << name;
        EXPECT_EQ(a->getAbsolutePos().y, b->getAbsolutePos().y) << name;
        EXPECT_EQ(a->getCaption(), b->getCaption()) << name;
    }
    // These values are checked against the descriptor's literals, since class, caption and
    // position would still match if such attributes were lost in saving.
    EXPECT_TRUE(copy.getButton("a_b")->getCheckable());
    EXPECT_EQ(copy.getTextedit("a_n")->unit, u"mm");
    EXPECT_FLOAT_EQ(copy.getTextedit("a_n")->getValue(), 2.0f);
}
