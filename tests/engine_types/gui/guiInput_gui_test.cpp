// Input routing without a window: pointer reports raise the engine's event
// numbers on the widgets under the pointer, a right click opens the pop-up
// menu whose item fires, accelerators obey their command's enabling, captions
// follow the language table, and a worker's message box is answered on the
// GUI thread.
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/system/application.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

using namespace NUX;
using namespace NUX::GUI;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {

// Records the event numbers a widget raises, in order.
struct eventLog {
    // Only the number is kept, never the event pointer, so nothing here depends on how long the
    // event object lives.
    void onEvent(const inputEvent* event) { types.push_back(event->eventType); }
    // The delegate carries this log's address, so the log has to stay where it is for as long as
    // its widgets can still raise events.
    inputEventDelegate bind() { return inputEventDelegate(this, SYSTEM::stubOf<&eventLog::onEvent>); }
    // Registers the same handler once per number. Everything lands in one vector, so the order
    // across different event types is kept too.
    void listen(widget& w, std::initializer_list<EVENT_TYPE> list)
    {
        for (EVENT_TYPE t : list) {
            inputEventDelegate d = bind();
            w.registerInputEventCallBack(t, d);
        }
    }
    int count(int type) const { return static_cast<int>(std::count(types.begin(), types.end(), type)); }
    std::vector<int> types;
};

// The page starts at 0,0, so widget positions double as pointer positions in the tests: "save"
// covers x 10 to 90 and y 10 to 34, "level" y 50 to 70, "view" x 200 to 350 and y 50 to 200. The
// values 100, 101 and 102 are text numbers for the language table, while "Both" is a literal
// caption. The menu stands outside the window and is reached by its id.
const char* panelNui = R"(<nui version="2">
  <window id="page" x="0" y="0" width="400" height="300" clientonly="true">
    <button id="save" x="10" y="10" width="80" height="24" caption="Save" shortcut="Ctrl+S"/>
    <slider id="level" x="10" y="50" width="150" height="20" min="0" max="10"/>
    <canvas id="view" x="200" y="50" width="150" height="150"/>
    <label id="title" x="10" y="100" width="100" height="20" text="100" tooltiptext="101"/>
    <combobox id="jaw" x="10" y="130" width="120" height="22">
      <item text="102"/>
      <item caption="Both"/>
    </combobox>
  </window>
  <menu id="context">
    <item id="cut" caption="Cut"/>
    <item id="paste" caption="Paste" shortcut="Ctrl+V"/>
  </menu>
</nui>)";

// Every test built on this fixture starts with the page above loaded and laid out in a fresh main
// window.
class routedPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can look
        // up widgets without checking the load again.
        ASSERT_TRUE(gui.openFromMemory(panelNui, nullptr, u"", true));
        gui.layoutAll();
    }
    // Must stay declared before gui: members are initialised in declaration order, and gui is
    // bound to the controller that main hands out.
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
};

} // namespace

// Works through one pointer gesture after another on the same logs. Counts are cumulative over the
// whole test, so a gesture added in the middle can shift the expectations that come after it.
TEST_F(routedPage, pointerReportsRaiseEveryEventNumberOnTheWidgetUnderThePointer)
{
    eventLog onSave, onPage, onLevel, onView;
    // The array behind a named initializer_list lives as long as the list, which is why it can be
    // handed to four listen calls.
    const std::initializer_list<EVENT_TYPE> all = {
        INPUT::MOUSE_MOVE_ENTER,   INPUT::MOUSE_MOVE,         INPUT::MOUSE_MOVE_LEAVE,    INPUT::MOUSE_LEFT_BUTTON_DOWN,
        INPUT::MOUSE_LEFT_BUTTON_UP, INPUT::MOUSE_RIGHT_BUTTON_DOWN, INPUT::MOUSE_RIGHT_BUTTON_UP,
        INPUT::MOUSE_RIGHT_CLICK,  INPUT::MOUSE_LEFT_DOUBLE_CLICK, INPUT::MOUSE_LEFT_PRESS, INPUT::MOUSE_RIGHT_PRESS,
        INPUT::MOUSE_DRAG_ENTER,   INPUT::MOUSE_DRAG,         INPUT::MOUSE_DRAG_LEAVE,    INPUT::SCENE_PICK,
        INPUT::SCENE_PICK_MOVE,    INPUT::SCENE_PICK_END,     INPUT::MOUSE_WHEEL};
    onSave.listen(*gui.getWidget("save"), all);
    onPage.listen(*gui.getWidget("page"), all);
    onLevel.listen(*gui.getWidget("level"), all);
    onView.listen(*gui.getWidget("view"), all);

    // The point 20,20 lies inside both "save" and the page, so a single report has to raise an
    // enter on each of them.
    gui.pointerMove(20, 20);
    EXPECT_EQ(onPage.count(INPUT::MOUSE_MOVE_ENTER), 1);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_MOVE_ENTER), 1);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_MOVE), 1);
    // y 45 falls in the gap between the bottom of "save" at 34 and the top of the slider at 50.
    gui.pointerMove(20, 45); // off the button, still on the page
    EXPECT_EQ(onSave.count(INPUT::MOUSE_MOVE_LEAVE), 1);
    EXPECT_EQ(onPage.count(INPUT::MOUSE_MOVE_LEAVE), 0);

    // The two presses come 200 apart in report time and count as one double click. The later
    // gestures start at 3000, 5000, 7000 and 9000, far enough apart not to pair up with an earlier
    // press.
    gui.pointerButton(20, 20, 0, true, MOD_NONE, 1000);
    gui.pointerButton(20, 20, 0, false, MOD_NONE, 1050);
    gui.pointerButton(20, 20, 0, true, MOD_NONE, 1200);
    gui.pointerButton(20, 20, 0, false, MOD_NONE, 1250);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_LEFT_BUTTON_DOWN), 2);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_LEFT_BUTTON_UP), 2);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_LEFT_DOUBLE_CLICK), 1);
    gui.pointerButton(20, 20, 1, true, MOD_NONE, 3000);
    gui.pointerButton(20, 20, 1, false, MOD_NONE, 3050);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_RIGHT_PRESS), 1);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_RIGHT_CLICK), 1);
    gui.pointerWheel(20, 20, 1);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_WHEEL), 1);

    // A press on a slider starts a value edit; dragging it raises the drags.
    gui.pointerButton(20, 60, 0, true, MOD_NONE, 5000);
    // Both moves happen while the button is held. They must give two drags, but only one enter and
    // one leave for the whole gesture.
    gui.pointerMove(40, 60);
    gui.pointerMove(60, 60);
    gui.pointerButton(60, 60, 0, false, MOD_NONE, 5100);
    EXPECT_EQ(onLevel.count(INPUT::MOUSE_LEFT_PRESS), 1);
    EXPECT_EQ(onLevel.count(INPUT::MOUSE_DRAG_ENTER), 1);
    EXPECT_EQ(onLevel.count(INPUT::MOUSE_DRAG), 2);
    EXPECT_EQ(onLevel.count(INPUT::MOUSE_DRAG_LEAVE), 1);

    // A press on a 3D view picks in the scene.
    gui.pointerButton(250, 100, 0, true, MOD_NONE, 7000);
    // Press, move and release all lie within "view", so each of the three pick events is expected
    // exactly once.
    gui.pointerMove(260, 110);
    gui.pointerButton(260, 110, 0, false, MOD_NONE, 7100);
    EXPECT_EQ(onView.count(INPUT::SCENE_PICK), 1);
    EXPECT_EQ(onView.count(INPUT::SCENE_PICK_MOVE), 1);
    EXPECT_EQ(onView.count(INPUT::SCENE_PICK_END), 1);
    EXPECT_EQ(onView.count(INPUT::MOUSE_MOVE), 0); // a 3D view raises its own moves

    // A disabled widget hears nothing.
    gui.getWidget("save")->setEnabled(false);
    // Compares the length of the whole log, not one count, so an event of any registered type
    // reaching the disabled button would show.
    const auto before = onSave.types.size();
    gui.pointerButton(20, 20, 0, true, MOD_NONE, 9000);
    gui.pointerButton(20, 20, 0, false, MOD_NONE, 9050);
    EXPECT_EQ(onSave.types.size(), before);
}

// Opens the same menu twice, closing it first by a choice and then by a press elsewhere, and
// checks that only the first way fires an item.
TEST_F(routedPage, aRightClickOpensThePopUpMenuWhoseItemFiresAndClosesIt)
{
    widget* save = gui.getWidget("save");
    menu* context = gui.getMenu("context");
    // The menu is attached by its id from the markup; the right click on "save" later opens it.
    save->setPopUpMenu(u"context", true);
    eventLog onSave, onCut, onMenu;
    onSave.listen(*save, {INPUT::POPUP_MENU});
    onCut.listen(*gui.getWidget("cut"), {INPUT::MOUSE_LEFT_CLICK});
    onMenu.listen(*context, {INPUT::MENU_OPEN, INPUT::MENU_CLOSE});
    gui.layoutAll();
    EXPECT_FALSE(context->isVisible()) << "a pop-up menu is hidden until opened";

    gui.pointerButton(30, 20, 1, true, MOD_NONE, 100);
    gui.pointerButton(30, 20, 1, false, MOD_NONE, 150);
    EXPECT_EQ(onSave.count(INPUT::POPUP_MENU), 1);
    ASSERT_TRUE(context->isVisible());
    EXPECT_TRUE(context->isPopUp());
    // The menu's left edge is placed at the pointer's x, here 30.
    EXPECT_FLOAT_EQ(context->getPositionX(), 30.0f);
    // The point 35,25 is also inside "save", so this holds only if the hit test looks at open
    // pop-ups before the page.
    EXPECT_EQ(gui.widgetAt(35, 25), context) << "an open pop-up lies over the page";

    // Index 0 is "cut", the first item in the markup. The choice is reported as a left click on
    // the item's own widget.
    EXPECT_TRUE(context->userClickItem(0));
    EXPECT_EQ(onCut.count(INPUT::MOUSE_LEFT_CLICK), 1);
    EXPECT_FALSE(context->isVisible()) << "a choice closes the pop-up";
    EXPECT_TRUE(gui.getOpenPopUps().empty());

    // A press outside an open pop-up closes it without a choice.
    gui.pointerButton(30, 20, 1, true, MOD_NONE, 1000);
    gui.pointerButton(30, 20, 1, false, MOD_NONE, 1050);
    ASSERT_TRUE(context->isVisible());
    // The point 390,290 is still on the 400 by 300 page but well away from the menu. Only the
    // press is sent, so the closing cannot wait for a release.
    gui.pointerButton(390, 290, 0, true, MOD_NONE, 2000);
    EXPECT_FALSE(context->isVisible());
    EXPECT_EQ(onCut.count(INPUT::MOUSE_LEFT_CLICK), 1);
    // Totals over both rounds: two openings and two closings, whether or not an item was chosen.
    EXPECT_EQ(onMenu.count(INPUT::MENU_OPEN), 2);
    EXPECT_EQ(onMenu.count(INPUT::MENU_CLOSE), 2);
}

// Shows that a key either fires its accelerator or travels on to the focused window, and that the
// enabling is judged at the moment of the key press.
TEST_F(routedPage, anAcceleratorFiresOnlyWhileItsCommandIsEnabled)
{
    eventLog onSave, onPaste, onPage;
    onSave.listen(*gui.getWidget("save"), {INPUT::MOUSE_LEFT_CLICK});
    onPaste.listen(*gui.getWidget("paste"), {INPUT::MOUSE_LEFT_CLICK});
    auto keys = onPage.bind();
    window* page = gui.getWindow("page");
    page->registerAbsoluteInputEventCallBack(INPUT::KEY_DOWN, keys);
    // Gives the page the focus so that a key no accelerator takes has somewhere to arrive and be
    // counted.
    gui.setFocusWindow(page);

    // The expected numbers are running totals, not the change made by one step.
    struct step {
        bool enabled;
        bool visible;
        int clicks;   // clicks of "save" after the step
        int pageKeys; // keys the page heard after the step
    };
    // Enabled and visible, the button takes the key: 1 click, 0 page keys. Disabled and then
    // hidden, it lets the key through, so the page hears 1 and then 2 while the clicks stay at 1.
    // Restored, it takes the key again: 2 clicks, still 2 page keys.
    const step steps[] = {{true, true, 1, 0}, {false, true, 1, 1}, {true, false, 1, 2}, {true, true, 2, 2}};
    for (const step& s : steps) {
        gui.getWidget("save")->setEnabled(s.enabled);
        gui.getWidget("save")->setVisible(s.visible);
        gui.pressKey('S', MOD_CONTROL);
        EXPECT_EQ(onSave.count(INPUT::MOUSE_LEFT_CLICK), s.clicks);
        EXPECT_EQ(onPage.count(INPUT::KEY_DOWN), s.pageKeys);
    }
    // Without Ctrl the key is a plain key.
    gui.pressKey('S', MOD_NONE);
    EXPECT_EQ(onSave.count(INPUT::MOUSE_LEFT_CLICK), 2);

    // A menu item's accelerator works while its menu is closed, not while
    // the item or the menu is disabled.
    gui.pressKey('V', MOD_CONTROL);
    EXPECT_EQ(onPaste.count(INPUT::MOUSE_LEFT_CLICK), 1);
    gui.getWidget("paste")->setEnabled(false);
    gui.pressKey('V', MOD_CONTROL);
    // The item is enabled again before its menu is disabled, so the second refused press can only
    // be due to the menu.
    gui.getWidget("paste")->setEnabled(true);
    gui.getMenu("context")->setEnabled(false);
    gui.pressKey('V', MOD_CONTROL);
    EXPECT_EQ(onPaste.count(INPUT::MOUSE_LEFT_CLICK), 1);

    // A command accelerator asks its own enabling rule.
    bool allowed = false;
    int fired = 0;
    // Both lambdas refer to locals of this test, so the key must not be pressed once they are
    // gone. The first press finds the rule false and does nothing, the second finds it true, which
    // leaves fired at 1.
    gui.addAccelerator(INPUT::KEY::F1 + 4, MOD_NONE, [&] { ++fired; }, [&] { return allowed; });
    gui.pressKey(INPUT::KEY::F1 + 4);
    allowed = true;
    gui.pressKey(INPUT::KEY::F1 + 4);
    EXPECT_EQ(fired, 1);
}

// Covers the parser by itself first, then what a shortcut it cannot read does to a load.
TEST(guiShortcut, textsNameKeysAndModifiers)
{
    struct row {
        const char* text;
        bool ok;
        std::int32_t key, mods;
    };
    // Names are read without regard to case, and modifiers combine as bits. In "Ctrl++" the first
    // plus separates and the second is the key itself. An unknown modifier or a function key out
    // of range is refused.
    const row rows[] = {{"Ctrl+S", true, 'S', MOD_CONTROL},
                        {"ctrl+shift+z", true, 'Z', MOD_CONTROL | MOD_SHIFT},
                        {"F5", true, INPUT::KEY::F1 + 4, MOD_NONE},
                        {"Alt+Delete", true, INPUT::KEY::DELETE_, MOD_ALT},
                        {"Ctrl++", true, 0xBB, MOD_CONTROL},
                        {"Hyper+S", false, 0, 0},
                        {"F99", false, 0, 0},
                        {"", false, 0, 0}};
    for (const row& r : rows) {
        std::int32_t key = 0, mods = 0;
        EXPECT_EQ(guiController::parseShortcut(r.text, key, mods), r.ok) << r.text;
        // Key and modifiers are compared only after a successful parse; their content after a
        // refusal is not part of what is promised here.
        if (r.ok) {
            EXPECT_EQ(key, r.key) << r.text;
            EXPECT_EQ(mods, r.mods) << r.text;
        }
    }
    guiController gui;
    // One unreadable shortcut fails the whole load, and the count of 0 below shows that the button
    // is not left behind half built.
    EXPECT_FALSE(gui.openFromMemory(R"(<nui version="2"><button id="b" shortcut="Ctrl+Nothing"/></nui>)", nullptr,
                                    u"", true));
    EXPECT_EQ(gui.getWidgetsCount(), 0);
}

TEST_F(routedPage, captionsGivenAsTextNumbersFollowALanguageSwitch)
{
    std::map<int, wstring> english = {{100, u"Case"}, {101, u"The open case"}, {102, u"Upper jaw"}};
    std::map<int, wstring> german = {{100, u"Fall"}, {101, u"Der offene Fall"}, {102, u"Oberkiefer"}};
    // The text source reads this pointer at each lookup, so pointing it at the other map is all it
    // takes to change the language.
    const std::map<int, wstring>* table = &english;
    // The page was loaded before any source existed, and no applyLanguage call comes before the
    // first checks, so captions must resolve once a source is set. Returning false reports a
    // number without a text.
    gui.setTextSource([&](int number, wstring& text) {
        auto it = table->find(number);
        if (it == table->end())
            return false;
        text = it->second;
        return true;
    });
    widget* title = gui.getWidget("title");
    auto* jaw = gui.getCombobox("jaw");
    EXPECT_EQ(title->getCaption(), u"Case");
    EXPECT_EQ(title->getToolTip(), u"The open case");
    EXPECT_EQ(jaw->getWidgetCaption(0), u"Upper jaw");
    EXPECT_EQ(jaw->getWidgetCaption(1), u"Both");
    table = &german;
    gui.applyLanguage();
    EXPECT_EQ(title->getCaption(), u"Fall");
    EXPECT_EQ(title->getToolTip(), u"Der offene Fall");
    EXPECT_EQ(jaw->getWidgetCaption(0), u"Oberkiefer");
    // A caption the program sets itself is kept on the next switch.
    title->setCaption(u"Patient 7", true);
    table = &english;
    gui.applyLanguage();
    // Number 100 would give "Case" here. The combo box item below does change back, which shows
    // that the switch took place and passed over only the caption set by the program.
    EXPECT_EQ(title->getCaption(), u"Patient 7");
    EXPECT_EQ(jaw->getWidgetCaption(0), u"Upper jaw");
}

namespace {
// Answers every message box with "yes" and notes the thread that showed it.
class threadNotingBackend : public headlessBackend {
public:
    class service : public dialogService {
    public:
        int messageBox(const dialogRequest& request) override
        {
            // Both dialog kinds write this field, so it holds the thread of the latest dialog
            // shown.
            shownOn = std::this_thread::get_id();
            text = request.text;
            return MB::IDYES;
        }
        bool fileDialog(const dialogRequest&, wstring& path) override
        {
            shownOn = std::this_thread::get_id();
            path = u"/tmp/chosen.stl";
            return true;
        }
        // A default id equals no running thread, so comparing it with the GUI thread fails if no
        // dialog was ever shown.
        std::thread::id shownOn;
        wstring text;
    };
    dialogService& dialogs() override { return answers; }
    service answers;
};
} // namespace

// The test's own thread runs the main loop and so acts as the GUI thread, while a worker asks two
// questions in turn and then ends the loop.
TEST(dialogThreads, aWorkersMessageBoxAndFileDialogAreShownByTheGuiThread)
{
    SYSTEM::application app;
    auto backend = std::make_unique<threadNotingBackend>();
    // Taken before the backend is moved into the application. It is read again after the loop has
    // ended, so it relies on the application still owning the backend then.
    threadNotingBackend* notes = backend.get();
    SYSTEM::winMain main;
    int answer = 0;
    wstring chosen;
    std::thread worker;
    notes->setFrameLimit(100000);
    // The worker is started from inside a frame, so the loop is already running when the first
    // question arrives.
    notes->setFrameCallback([&](std::uint64_t frame) {
        if (frame == 1)
            worker = std::thread([&] {
                // The call gives the worker its answer as a return value, so the save dialog is
                // asked for only after the message box is done. The quit comes last, because
                // ending the loop earlier would leave nobody to answer.
                answer = SYSTEM::winBase::messageBox(u"Segmentation", u"Keep the result?", MB::YESNO);
                SYSTEM::winBase::saveDialog(chosen, u"STL|*.stl", u"Export", u"");
                app.quit();
            });
    });
    app.setBackend(std::move(backend));
    app.addWin(&main);
    const std::thread::id guiThread = std::this_thread::get_id();
    EXPECT_EQ(app.mainLoop(), 0);
    // The join comes before answer and chosen are read, since the worker writes them without a
    // lock. A thread still joinable at its destruction would also end the program.
    worker.join();
    EXPECT_EQ(answer, MB::IDYES);
    EXPECT_EQ(chosen, u"/tmp/chosen.stl");
    EXPECT_EQ(notes->answers.shownOn, guiThread);
    EXPECT_EQ(notes->answers.text, u"Keep the result?");
    // Called on the class, not on an object: the GUI thread's mark should not carry over to tests
    // that run later in the same process.
    SYSTEM::guiQueue::resetGuiThread();
}

namespace {
// A page that counts what the main loop calls on it.
class countingPage : public window {
public:
    using window::window;
    bool init() override
    {
        ++inits;
        return true;
    }
    bool update() override
    {
        ++updates;
        return true;
    }
    void draw() override { ++draws; }
    // The inherited constructors do not know these counters; the initialisers here are what starts
    // them at zero.
    int inits = 0, updates = 0, draws = 0;
};
} // namespace

// Runs the pages by hand, one call per frame, and changes visibility between the calls to see
// which counters move.
TEST(pages, shownChildPagesAreInitialisedOnceThenUpdatedAndDrawnEveryFrame)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    // Each page passes into a shared pointer below, so the test must not delete it. The raw
    // pointers serve only for reading the counters while the controller holds the pages.
    auto* outer = new countingPage(&main, &gui);
    auto* inner = new countingPage(&main, &gui);
    ASSERT_NE(gui.addWidget(u"outer", SYSTEM::sharedPointer<widget>(outer), nullptr), nullptr);
    ASSERT_NE(gui.addWidget(u"inner", SYSTEM::sharedPointer<widget>(inner), outer), nullptr);
    inner->setVisible(false);
    // Two frames give the shown page one init but two updates and two draws.
    gui.runPages();
    gui.runPages();
    EXPECT_EQ(outer->inits, 1);
    EXPECT_EQ(outer->updates, 2);
    EXPECT_EQ(outer->draws, 2);
    EXPECT_EQ(inner->inits, 0) << "a hidden page is not run";
    // Initialising waits for the first frame in which the page is shown, here the third.
    inner->setVisible(true);
    gui.runPages();
    EXPECT_EQ(inner->inits, 1);
    EXPECT_EQ(inner->draws, 1);
    // A page inside a hidden page is hidden too.
    outer->setVisible(false);
    // The inner page's own flag is still true; its draw count stays at 1 only because its holder
    // is hidden.
    gui.runPages();
    EXPECT_EQ(inner->draws, 1);
    outer->setVisible(true);
    gui.runPages();
    EXPECT_EQ(outer->inits, 1) << "shown again, not initialised again";
    EXPECT_EQ(inner->draws, 2);
}

// Keys of a dialog: Escape closes the open pop-up menus first; in a modal
// window Enter presses its OK button and Escape its Cancel (else its Close,
// else its OK), and neither key reaches the window's own handlers; with
// no button to press the key goes on as any key.
TEST_F(routedPage, enterAndEscapeAnswerAModalWindowAndEscapeClosesMenus)
{
    const char* dialogNui = R"(<nui version="2">
  <window id="askgWindow" x="50" y="40" width="200" height="120" modal="true" caption="Ask">
    <button id="askgOk" x="10" y="80" width="80" height="24" caption="OK"/>
    <button id="askgCancel" x="100" y="80" width="80" height="24" caption="Cancel"/>
  </window>
  <window id="infogWindow" x="50" y="40" width="200" height="120" modal="true" caption="About" visible="false">
    <button id="infogOk" x="10" y="80" width="80" height="24" caption="OK"/>
  </window>
</nui>)";
    // Loads on top of the fixture's page instead of replacing it; "save" and the context menu are
    // used again further down.
    ASSERT_TRUE(gui.openFromMemory(dialogNui, nullptr, u"", true));
    window* ask = gui.getWindow("askgWindow");
    window* info = gui.getWindow("infogWindow");
    ASSERT_NE(ask, nullptr);
    ASSERT_NE(info, nullptr);
    info->setVisible(false);
    eventLog ok, cancel, infoOk, keys;
    ok.listen(*gui.getWidget("askgOk"), {INPUT::MOUSE_LEFT_CLICK});
    cancel.listen(*gui.getWidget("askgCancel"), {INPUT::MOUSE_LEFT_CLICK});
    infoOk.listen(*gui.getWidget("infogOk"), {INPUT::MOUSE_LEFT_CLICK});
    inputEventDelegate onKey = keys.bind();
    // Registered on the main window, so this log counts the keys that neither a dialog nor a
    // pop-up has kept for itself.
    main.registerInputEventCallBack(INPUT::KEY_DOWN, onKey);
    gui.layoutAll();
    ASSERT_EQ(gui.getModalWindow(), ask);

    gui.pressKey(INPUT::KEY::RETURN);
    // Nothing here hides the window when OK is clicked, so Escape still meets the same modal
    // window and goes to Cancel.
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_EQ(ok.count(INPUT::MOUSE_LEFT_CLICK), 1);
    EXPECT_EQ(cancel.count(INPUT::MOUSE_LEFT_CLICK), 1);
    EXPECT_EQ(keys.count(INPUT::KEY_DOWN), 0) << "the dialog's keys are its own";

    // A window with only OK: Escape acknowledges it too.
    ask->setVisible(false);
    // The first dialog is hidden before this one is shown, so there is a single candidate for the
    // modal window.
    info->setVisible(true);
    ASSERT_EQ(gui.getModalWindow(), info);
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_EQ(infoOk.count(INPUT::MOUSE_LEFT_CLICK), 1);

    // No dialog: Escape with a pop-up open closes it and goes no further;
    // then it is an ordinary key.
    info->setVisible(false);
    widget* save = gui.getWidget("save");
    save->setPopUpMenu(u"context", true);
    gui.pointerButton(30, 20, 1, true, MOD_NONE, 100);
    gui.pointerButton(30, 20, 1, false, MOD_NONE, 150);
    ASSERT_TRUE(gui.getMenu("context")->isVisible());
    // The pop-up uses up this Escape, so the main window's count stays at 0. The same key pressed
    // again finds nothing to close and brings it to 1.
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_FALSE(gui.getMenu("context")->isVisible());
    EXPECT_TRUE(gui.getOpenPopUps().empty());
    EXPECT_EQ(keys.count(INPUT::KEY_DOWN), 0);
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_EQ(keys.count(INPUT::KEY_DOWN), 1);
}

// A window dragged by its caption stays whole inside the one that holds
// it, whichever way and however far it is dragged.
TEST_F(routedPage, aDraggedWindowStaysInsideItsHolder)
{
    const char* dialogNui = R"(<nui version="2">
  <window id="dlg" x="100" y="80" width="200" height="120" movable="true" caption="Settings"/>
</nui>)";
    ASSERT_TRUE(gui.openFromMemory(dialogNui, nullptr, u"", true));
    // The dialog has no outer window in the markup, so the main window's 640 by 480 is the area it
    // must stay in.
    main.setSize(640, 480);
    gui.layoutAll();
    window* dlg = gui.getWindow("dlg");
    ASSERT_NE(dlg, nullptr);
    // Without a caption bar the grab point below would fall on the window's top edge and the drag
    // would prove nothing.
    ASSERT_GT(dlg->getCaptionBarHeight(), 0.0f);
    // Halfway down the caption bar and 50 to the right of the window's left edge.
    const float grabX = 150, grabY = 80 + dlg->getCaptionBarHeight() / 2;
    struct drag {
        float toX, toY;
        float x, y; // where the window ends
    };
    // Far right and down stops at 640 - 200 = 440 and 480 - 120 = 360, far left and up at 0,0. The
    // short drag of 40,30 meets no edge and moves the window from 100,80 to 140,110.
    const drag drags[] = {
        {grabX + 2000, grabY + 2000, 640 - 200, 480 - 120},
        {grabX - 2000, grabY - 2000, 0, 0},
        {grabX + 40, grabY + 30, 140, 110},
    };
    for (const drag& d : drags) {
        // Puts the window back under the grab point, so each row starts alike and does not depend
        // on where the last one ended.
        dlg->setPosition(100, 80);
        gui.pointerButton(grabX, grabY, 0, true, MOD_NONE, 1000);
        // A small step comes first, then the jump to the target. The end position follows the
        // total distance from the grab point, so this 10 is not added on top: the last row ends at
        // x 140, not 150.
        gui.pointerMove(grabX + 10, grabY + 10);
        gui.pointerMove(d.toX, d.toY);
        gui.pointerButton(d.toX, d.toY, 0, false, MOD_NONE, 1100);
        EXPECT_FLOAT_EQ(dlg->getPositionX(), d.x) << d.toX;
        EXPECT_FLOAT_EQ(dlg->getPositionY(), d.y) << d.toY;
    }
}
