// Headless GUI: descriptors, lookup by name, events, enabling rules, dialogs
// answered by a script and the GUI mutex shared by a worker and the main loop.
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/application.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/engineCondition.h"
#include "engine_types/system/guiQueue.h"
#include "engine_types/gui/winMain.h"
#include "platform/os/osResource.h"

#include "tests/engine_types/gui/testPanelPath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace NUX;
using namespace NUX::GUI;
using NUX::SYSTEM::INPUT::EVENT_TYPE;
namespace INPUT = NUX::SYSTEM::INPUT;

namespace {

// Runs a guiController without a display: a descriptor is loaded from a file, memory or a
// resource, widgets are looked up by prefix plus id, and user actions are injected through calls
// such as click() or pointerButton(). Events come back through delegates bound to a recorder,
// whose count and last values are compared. In the main-loop tests an application takes over a
// headless back end, whose frame callback plays the user at chosen frames until the frame limit or
// quit() ends the loop. Recorders, windows and scripts are passed by raw pointer, so they must
// outlive the calls made through them.
std::string descriptorPath()
{
    return testPanelPath();
}

// A file that cannot be opened gives an empty string here, not an error, so a failure shows only
// when the text is loaded.
std::string readDescriptor()
{
    std::ifstream in(descriptorPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records every event a widget raises to it.
struct recorder {
    // Keeps a running count over all event types but only the last event's details, so a recorder
    // bound to several types needs lastType to tell them apart. The source is the address of the
    // widget or item as an integer, which the tests compare with a cast pointer.
    void onEvent(const inputEvent* event)
    {
        ++count;
        lastType = event->eventType;
        lastSource = event->source;
        lastKey = event->getKeyCode();
    }
    // The delegate holds this recorder's address: the recorder must neither move nor die while a
    // widget can still call it.
    inputEventDelegate bind() { return inputEventDelegate(this, SYSTEM::stubOf<&recorder::onEvent>); }
    int count = 0;
    int lastType = -1;
    std::uintptr_t lastSource = 0;
    int lastKey = 0;
};

class loadedPanel : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on a loaded
    // panel.
    void SetUp() override { ASSERT_TRUE(gui.openFromFile(descriptorPath(), nullptr, "win1_", true)); }
    // GoogleTest builds a new fixture for each test, so widgets changed or added in one test do
    // not show in the next.
    guiController gui;
};

} // namespace

TEST_F(loadedPanel, widgetsAreFoundUnderThePrefixAndMissingNamesGiveNull)
{
    // Fatal on null, because the next lines dereference the same lookup.
    ASSERT_NE(gui.getButton("win1_gOpen"), nullptr);
    EXPECT_EQ(gui.getButton("win1_gOpen")->getCaption(), u"Open");
    EXPECT_EQ(gui.getButton("win1_gOpen")->getToolTip(), u"Open a case");
    EXPECT_NE(gui.getCombobox("win1_gCombobox"), nullptr);
    EXPECT_NE(gui.getTreeview("win1_gTree"), nullptr);
    EXPECT_NE(gui.getItem("win1_gTeeth"), nullptr);
    EXPECT_EQ(gui.getWidget("gOpen"), nullptr);          // bare id without the prefix
    EXPECT_EQ(gui.getWidget("win1_gMissing"), nullptr);
    // The name exists but belongs to a button; a typed getter gives null for another kind instead
    // of a wrongly cast pointer.
    EXPECT_EQ(gui.getCombobox("win1_gOpen"), nullptr);   // another kind
    EXPECT_EQ(gui.getLabel("win1_gTitle")->getIdFont(), u"sans_14");
    EXPECT_FALSE(gui.getButton("win1_gSave")->isEnabled());
    EXPECT_EQ(gui.getCombobox("win1_gCombobox")->getItemCount(), 2);
    EXPECT_EQ(gui.getCombobox("win1_gCombobox")->getSelected(), 0);
    EXPECT_EQ(gui.getItem("win1_gTeeth")->getChildItems().size(), 2u);
    // The same descriptor again with another prefix: a second, separate set.
    ASSERT_TRUE(gui.openFromFile(descriptorPath(), nullptr, "tool_", true));
    EXPECT_NE(gui.getButton("tool_gOpen"), gui.getButton("win1_gOpen"));
    // With the same prefix every name would be taken twice: nothing is added.
    const int before = gui.getWidgetsCount();
    // The load must be all or nothing: the count taken before it shows that no widget stayed
    // behind from the refused descriptor.
    EXPECT_FALSE(gui.openFromFile(descriptorPath(), nullptr, "win1_", true));
    EXPECT_EQ(gui.getWidgetsCount(), before);
}

TEST_F(loadedPanel, widgetsWithoutPositionAreLaidOutInOrder)
{
    // The fixture only loads the panel, so the layout is run explicitly before positions and sizes
    // are read.
    gui.layoutAll();
    widget* panel = gui.getPanel("win1_gMainPanel");
    EXPECT_FLOAT_EQ(panel->getPositionX(), 10.0f);
    const float title = gui.getWidget("win1_gTitle")->getAbsolutePos().y;
    const float open = gui.getWidget("win1_gOpen")->getAbsolutePos().y;
    const float save = gui.getWidget("win1_gSave")->getAbsolutePos().y;
    EXPECT_LT(title, open);
    EXPECT_GT(gui.getWidget("win1_gOpen")->getHeight(), 0.0f);
    // Y grows downwards: the lower edge of gOpen may touch the top of gSave but not pass it.
    EXPECT_LE(open + gui.getWidget("win1_gOpen")->getHeight(), save);
    // A horizontal parent puts its children side by side.
    widget* upper = gui.getWidget("win1_gUpper");
    widget* lower = gui.getWidget("win1_gLower");
    EXPECT_FLOAT_EQ(upper->getAbsolutePos().y, lower->getAbsolutePos().y);
    EXPECT_GE(lower->getAbsolutePos().x, upper->getAbsolutePos().x + upper->getWidth());
    // The panel fits its children.
    widget* view = gui.getWidget("win1_gView");
    EXPECT_GE(panel->getHeight(), view->getPositionY() + view->getHeight());
}

TEST(guiControllerLoad, faultyDescriptorsAddNothing)
{
    // Each row has one fault. In the first a valid button precedes the unknown kind, so a loader
    // that added widgets while parsing would leave a count of 1 where 0 is expected.
    const char* cases[] = {
        "<nui version=\"1\"><button id=\"a\"/><gadget id=\"b\"/></nui>",       // unknown kind
        "<nui version=\"7\"><button id=\"a\"/></nui>",                         // unsupported version
        "<nui><button id=\"a\"/></nui>",                                       // no version
        "<nui version=\"1\"><button id=\"a\"/><label id=\"a\"/></nui>",        // duplicate name
        "<nui version=\"1\"><panel id=\"a\"><item caption=\"x\"/></panel></nui>", // item outside a list
        "<nui version=\"1\"><button id=\"a\" x=\"left\"/></nui>",              // position not a number
        "<nui version=\"1\"><button id=\"a\"></nui>",                          // malformed XML
        "<layout version=\"1\"/>",                                             // wrong root
    };
    for (const char* text : cases) {
        // A new controller for each row: the rows reuse the id "a" under one prefix, so with a
        // shared controller a widget left by one row could make the next fail for the wrong
        // reason.
        guiController gui;
        EXPECT_FALSE(gui.openFromMemory(text, nullptr, u"p_", true)) << text;
        EXPECT_EQ(gui.getWidgetsCount(), 0) << text;
    }
    guiController gui;
    EXPECT_FALSE(gui.openFromFile("/nonexistent/panel.nui", nullptr, "", true));
}

TEST(guiControllerLoad, resourcesAreFoundByTheirFileNameAndAnEmptyPrefixKeepsBareIds)
{
    // The resource entry below holds only a pointer and a length into this string, so the string
    // has to stay alive and unchanged while the entry is in use.
    static const std::string text = readDescriptor();
    const OS::resourceEntry entries[] = {
        {"guiTestPanel", "NUI", reinterpret_cast<const unsigned char*>(text.data()), text.size()}};
    OS::resourceRegistration registration(entries, 1);
    guiController gui;
    // Registered as "guiTestPanel" of type "NUI" but asked for as "guiTestPanel.nui" of type
    // "nui": the lookup has to ignore the extension in the name and the case of the type.
    ASSERT_TRUE(gui.openFromResource("guiTestPanel.nui", "nui", nullptr, "", true));
    EXPECT_NE(gui.getButton("gOpen"), nullptr);
    EXPECT_FALSE(gui.openFromResource("noSuchPanel.nui", "nui", nullptr, "x_", true));
}

TEST(guiControllerLoad, hiddenLoadCreatesTheTopWidgetsHidden)
{
    guiController gui;
    ASSERT_TRUE(gui.openFromFile(descriptorPath(), nullptr, "t_", false));
    EXPECT_FALSE(gui.getWidget("t_gMainPanel")->isVisible());
    // The button's parent is what blocks the click; hiding the top widget is enough to shut off
    // everything inside it.
    EXPECT_FALSE(gui.click("t_gOpen")); // inside a hidden panel
}

TEST_F(loadedPanel, aClickReachesItsDelegateOnceAndDisabledOrHiddenWidgetsIgnoreIt)
{
    recorder open, save;
    auto openDelegate = open.bind();
    auto saveDelegate = save.bind();
    button* gOpen = gui.getButton("win1_gOpen");
    gOpen->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, openDelegate);
    // Registering the same delegate twice must not double the call; the count of 1 after the first
    // click depends on it.
    gOpen->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, openDelegate); // kept once
    gui.getButton("win1_gSave")->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, saveDelegate);

    EXPECT_TRUE(gui.click("win1_gOpen"));
    EXPECT_EQ(open.count, 1);
    EXPECT_EQ(open.lastType, INPUT::MOUSE_LEFT_CLICK);
    EXPECT_EQ(open.lastSource, reinterpret_cast<std::uintptr_t>(gOpen));
    EXPECT_EQ(gui.getLastEvaluateEventype(), INPUT::MOUSE_LEFT_CLICK);

    EXPECT_FALSE(gui.click("win1_gSave")); // disabled in the descriptor
    EXPECT_EQ(save.count, 0);
    gui.getPanel("win1_gMainPanel")->setVisible(false);
    EXPECT_FALSE(gui.click("win1_gOpen"));
    EXPECT_EQ(open.count, 1);
    // Shown again, so that the next click tests the removed delegate and not the hidden panel.
    gui.getPanel("win1_gMainPanel")->setVisible(true);

    gOpen->unRegisterInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, openDelegate);
    // Still true with no delegate left: the result says that the widget took the click, not that
    // anyone listened. An unknown name gives false.
    EXPECT_TRUE(gui.click("win1_gOpen"));
    EXPECT_EQ(open.count, 1);
    EXPECT_FALSE(gui.click("win1_gNothing"));
}

TEST_F(loadedPanel, checkAndRadioBoxesToggleAndRaiseTheirEvents)
{
    recorder checkedEvents, uncheckedEvents;
    auto on = checkedEvents.bind();
    auto off = uncheckedEvents.bind();
    checkbox* grid = gui.getCheckbox("win1_gShowGrid");
    grid->registerInputEventCallBack(INPUT::CHECKED, on);
    grid->registerInputEventCallBack(INPUT::UNCHECKED, off);
    // The descriptor starts the box checked, so the first click raises UNCHECKED and the second
    // CHECKED; each recorder ends at 1.
    ASSERT_TRUE(grid->isChecked());
    gui.click("win1_gShowGrid");
    EXPECT_FALSE(grid->isChecked());
    EXPECT_EQ(uncheckedEvents.count, 1);
    gui.click("win1_gShowGrid");
    EXPECT_TRUE(grid->isChecked());
    EXPECT_EQ(checkedEvents.count, 1);

    gui.click("win1_gLower");
    // Choosing one radio button must also clear the other, though only gLower was clicked.
    EXPECT_TRUE(gui.getRadiobutton("win1_gLower")->isChecked());
    EXPECT_FALSE(gui.getRadiobutton("win1_gUpper")->isChecked());
}

TEST_F(loadedPanel, listsTextsAndSlidersReportWhatTheUserChose)
{
    recorder selection, text, value;
    auto s = selection.bind();
    auto t = text.bind();
    auto v = value.bind();
    combobox* combo = gui.getCombobox("win1_gCombobox");
    combo->registerInputEventCallBack(INPUT::SELECTION_CHANGE, s);
    EXPECT_TRUE(gui.selectItem("win1_gCombobox", 1));
    EXPECT_EQ(combo->getSelected(), 1);
    // The event is registered on the combo box, but its source is the chosen entry, so a handler
    // can tell which one was picked.
    EXPECT_EQ(selection.lastSource, reinterpret_cast<std::uintptr_t>(combo->getWidget(1)));
    EXPECT_EQ(combo->getCaption(), u"Mandible");
    // Only indices 0 and 1 exist at this point; a refused choice must raise no event, so the count
    // stays at 1.
    EXPECT_FALSE(gui.selectItem("win1_gCombobox", 5));
    EXPECT_EQ(selection.count, 1);
    // The narrow addItem passes its number through and returns the index.
    EXPECT_EQ(combo->addItem(std::string("Both \xC3\xA9"), u"", 42, true), 2);
    // The two UTF-8 bytes C3 A9 must arrive as the one character U+00E9; widening byte by byte
    // would give two.
    EXPECT_EQ(combo->getWidgetCaption(2), u"Both \u00e9");
    EXPECT_EQ(combo->getItemAtIndex(2)->userFlags.getMask(), 42);

    textedit* patient = gui.getTextedit("win1_gPatient");
    patient->registerInputEventCallBack(INPUT::TEXT_CHANGE, t);
    // Forty characters are cut to 32 and the call still succeeds, with one TEXT_CHANGE for the
    // whole text and not one for each character.
    EXPECT_TRUE(gui.typeText("win1_gPatient", std::string(40, 'x')));
    EXPECT_EQ(patient->getCaption().size(), 32u); // maxlength
    EXPECT_EQ(text.count, 1);

    slider* opacity = gui.getSlider("win1_gOpacity");
    opacity->registerInputEventCallBack(INPUT::VALUE_CHANGE, v);
    // A value above the maximum is not refused: it is clamped, and the change is reported once.
    EXPECT_TRUE(gui.setSliderValue("win1_gOpacity", 3.0f));
    EXPECT_FLOAT_EQ(opacity->getValue(), 1.0f); // clamped to max
    EXPECT_FLOAT_EQ(opacity->getCursorPosition(), 1.0f);
    EXPECT_EQ(value.count, 1);
}

TEST_F(loadedPanel, treeItemsAreSelectedActivatedAndRenamed)
{
    treeview* tree = gui.getTreeview("win1_gTree");
    item* teeth = gui.getItem("win1_gTeeth");
    item* tooth = tree->findItem(u"21");
    ASSERT_NE(tooth, nullptr);
    EXPECT_TRUE(tooth->isATreeviewItem());
    recorder events, onItem;
    auto e = events.bind();
    auto i = onItem.bind();
    // Registered on the tree, these delegates hear what happens to its items; the event source
    // names the item, not the tree.
    for (EVENT_TYPE type : {INPUT::SELECTION_CHANGE, INPUT::ITEM_ACTIVATE, INPUT::ITEM_RENAME_BEGIN, INPUT::ITEM_RENAME_END})
        tree->registerInputEventCallBack(type, e);
    // The end of a rename is raised on the item as well as on the tree, so both recorders are
    // checked after it.
    tooth->registerInputEventCallBack(INPUT::ITEM_RENAME_END, i);

    EXPECT_TRUE(tree->userSelect(tooth, false));
    EXPECT_EQ(events.lastSource, reinterpret_cast<std::uintptr_t>(tooth));
    EXPECT_TRUE(tree->userSelect(teeth, false));
    // Selecting teeth has replaced tooth, which was selected just before; the list does not grow.
    EXPECT_EQ(tree->getSelectedItems(), std::vector<item*>{teeth}); // single mode
    EXPECT_TRUE(tree->userActivate(teeth));
    EXPECT_EQ(events.lastType, INPUT::ITEM_ACTIVATE);

    EXPECT_TRUE(tree->beginRename(tooth));
    EXPECT_TRUE(tree->isVisibleTextEditRename());
    EXPECT_FALSE(tree->beginRename(teeth)); // one rename at a time
    EXPECT_TRUE(tree->endRename(u"22", true));
    EXPECT_EQ(tooth->getCaption(), u"22");
    // The item shows its text through a separate label widget, so the rename has to update both
    // captions.
    EXPECT_EQ(tooth->getLabelCaption()->getCaption(), u"22");
    EXPECT_EQ(onItem.count, 1);
    EXPECT_EQ(events.lastType, INPUT::ITEM_RENAME_END);
    // An empty name and a cancelled rename keep the caption.
    tree->beginRename(tooth);
    tree->endRename(u"", true);
    EXPECT_EQ(tooth->getCaption(), u"22");
    tree->beginRename(tooth);
    // The second argument false cancels: the typed "99" is dropped and "22" stays.
    tree->endRename(u"99", false);
    EXPECT_EQ(tooth->getCaption(), u"22");
    EXPECT_FALSE(tree->endRename(u"x", true)); // nothing being renamed
    // A foreign item is refused.
    item stranger;
    EXPECT_FALSE(tree->userSelect(&stranger, false));
    // Attaching below an item of no tree gives null, so a caller must check the result before
    // using it.
    EXPECT_EQ(tree->attachItem(&stranger, u"x"), nullptr);
}

namespace {
// A command that may run in states 110 and 111 while the application is idle.
struct rulePage {
    // Called by the engine through its delegate, not by the page; the result goes back through
    // setValue(). State 110 with busy false gives true, 110 with busy true gives false, and 999
    // gives false whatever busy is.
    void evaluate(SYSTEM::engineBase<bool>* engine)
    {
        engine->setValue((state.cV() == 110 || state.cV() == 111) && !busy.cV());
    }
    // Starts outside the two permitted states, so the first evaluation yields false.
    SYSTEM::fieldBase<unsigned int> state{100};
    SYSTEM::fieldBase<bool> busy{false};
};
} // namespace

TEST_F(loadedPanel, enablingAndVisibilityFollowConditionsAsTheFieldsChange)
{
    rulePage page;
    button* save = gui.getButton("win1_gSave");
    // Declared after page and so destroyed before it, while the fields it was given pointers to
    // still exist.
    SYSTEM::engineBase<bool> rule;
    save->enabled.connect(&rule, true);
    // The entries tie the rule to both fields; the loop below relies on this, as it only assigns
    // the fields and never calls evaluate().
    rule.addEntry("CURRENT_STATE", &page.state);
    rule.addEntry("BUSY", &page.busy);
    // The delegate carries two things: page as the object to call and the rule itself as the
    // argument, which is how evaluate() knows where to store its result.
    rule.evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate1(&page, SYSTEM::stubOf<&rulePage::evaluate>, SYSTEM::toArgument(&rule)));
    // Run once by hand so that the enabled flag starts from a computed value, before any field has
    // changed.
    rule.setDirty();
    rule.evaluate();

    // The widget's visible flag held by an engine condition on the same state.
    button* open = gui.getButton("win1_gOpen");
    // The constant is unsigned like the field it is compared with. The condition hides the button
    // in state 999 alone.
    open->visible.getEngineCondition()->add(&page.state, SYSTEM::engineCondition::NOT_EQUAL, 999u);
    open->visible.connectToEngineCondition();

    // The last step returns from 999 to 110, to show that both flags come back and do not stay off
    // once cleared.
    const struct {
        unsigned state;
        bool busy;
        bool enabled;
        bool visible;
    } steps[] = {{100, false, false, true}, {110, false, true, true}, {110, true, false, true},
                 {111, false, true, true},  {999, false, false, false}, {110, false, true, true}};
    recorder clicks;
    auto c = clicks.bind();
    save->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, c);
    int expectedClicks = 0;
    for (const auto& step : steps) {
        page.state = step.state;
        page.busy = step.busy;
        // Checked only after both assignments, since between them the rule can see the new state
        // with the old busy value.
        EXPECT_EQ(save->isEnabled(), step.enabled) << step.state << " " << step.busy;
        EXPECT_EQ(open->isVisible(), step.visible) << step.state;
        EXPECT_EQ(gui.click("win1_gSave"), step.enabled);
        expectedClicks += step.enabled ? 1 : 0;
    }
    // Three of the six steps enable the button, so three clicks must have arrived; a click on the
    // disabled button must not reach the delegate.
    EXPECT_EQ(clicks.count, expectedClicks);
}

namespace {
// A main window whose button asks questions through the dialogs.
class dialogWindow : public SYSTEM::winMain {
public:
    // The widgets have to exist before the script clicks at frame 1, so they are loaded and wired
    // here. The empty prefix keeps the bare id gOpen.
    bool init() override
    {
        gui().openFromFile(descriptorPath(), nullptr, "", true);
        auto d = inputEventDelegate(this, SYSTEM::stubOf<&dialogWindow::onOpen>);
        gui().getButton("gOpen")->registerInputEventCallBack(INPUT::MOUSE_LEFT_CLICK, d);
        return true;
    }
    // Both dialogs return their answer directly, so the second question can depend on the first.
    // After No, the fields opened and path keep what an earlier Yes left in them.
    void onOpen(const inputEvent*)
    {
        answer = SYSTEM::winBase::messageBox("Case", "Discard the changes?", MB::YESNO | MB::ICONQUESTION);
        if (answer == MB::IDYES)
            opened = SYSTEM::winBase::openDialog(path, u"Case|*.ortho", u"Open a case", u"");
    }
    guiController& gui() { return *getGuiController(); }
    int answer = 0;
    bool opened = false;
    wstring path;
};
} // namespace

namespace {
// A main window whose user answers No to the closing question (up to a
// limit, so that a loop that keeps asking still ends and the test fails).
class reluctantWindow : public SYSTEM::winMain {
public:
    bool init() override { return true; }
    void windowIsClosing(bool& cancel) override
    {
        ++asked;
        // Calls 1 to 19 refuse to close and the 20th gives in.
        cancel = asked < 20;
    }
    int asked = 0;
};

// Headless, with a close button: pressed, it ends frames until the back end
// is told the window stayed open.
class closeButtonBackend : public headlessBackend {
public:
    // A pressed button looks to the loop like a back end that has no further frame, which is what
    // makes it ask the window.
    bool beginFrame() override { return headlessBackend::beginFrame() && !pressed; }
    // Clearing the flag is what lets frames start again; if it stayed set, beginFrame() would keep
    // returning false. Whether the loop can really go on is left to the base class.
    bool keepOpen() override
    {
        pressed = false;
        return headlessBackend::keepOpen();
    }
    bool pressed = false;
};
} // namespace

TEST(headlessMainLoop, aRefusedCloseIsAskedOnceAndTheLoopGoesOnOrEnds)
{
    // The close button at frame 2, answered No: the frames go on to the
    // limit; there the back end cannot go on, the window is asked once more
    // and the loop ends although the answer is No again.
    SYSTEM::application app;
    auto backend = std::make_unique<closeButtonBackend>();
    // Ownership moves to the application below, so the raw pointer is kept for use in the callback
    // and the final checks.
    closeButtonBackend* closing = backend.get();
    closing->setFrameLimit(10);
    closing->setFrameCallback([&](std::uint64_t frame) {
        if (frame == 2)
            closing->pressed = true;
    });
    reluctantWindow main;
    app.setBackend(std::move(backend));
    ASSERT_TRUE(app.addWin(&main));
    EXPECT_EQ(app.mainLoop(), 0);
    EXPECT_EQ(main.asked, 2) << "the closing question was asked on every frame";
    // Both answers were No, so the window is still open although the loop has ended.
    EXPECT_FALSE(main.isClosed());
    // The refused close at frame 2 does not cut the run short: the frames still reach the limit of
    // 10.
    EXPECT_EQ(closing->getFrameCount(), 10u);
}

TEST(headlessMainLoop, messageBoxAndFileDialogAreAnsweredByTheScript)
{
    SYSTEM::application app;
    auto backend = std::make_unique<headlessBackend>();
    headlessBackend* headless = backend.get();
    // Answers are handed out in the order queued: Yes and the file go to the click at frame 1, No
    // to the click at frame 3.
    headless->script.answerMessageBox(MB::IDYES);
    headless->script.answerFile("/cases/d\xC3\xBCrer.ortho");
    headless->script.answerMessageBox(MB::IDNO);
    dialogWindow main;
    headless->setFrameLimit(5);
    headless->setFrameCallback([&](std::uint64_t frame) {
        if (frame == 1 || frame == 3)
            main.gui().click("gOpen");
    });
    app.setBackend(std::move(backend));
    ASSERT_TRUE(app.addWin(&main));
    EXPECT_EQ(app.mainLoop(), 0);
    EXPECT_TRUE(main.isInitialised());
    EXPECT_EQ(main.answer, MB::IDNO); // the second click got the third answer
    // Still true from the first click: the second answer was No, so no file dialog was opened to
    // change it.
    EXPECT_TRUE(main.opened);
    EXPECT_EQ(main.path, u"/cases/d\u00fcrer.ortho");
    const auto requests = headless->script.requests();
    // Two clicks but three requests: message box, file dialog, message box. A fourth would mean
    // that No had also opened the file dialog.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, DIALOG_KIND::MESSAGE_BOX);
    EXPECT_EQ(requests[0].text, u"Discard the changes?");
    EXPECT_EQ(requests[1].kind, DIALOG_KIND::OPEN_FILE);
    EXPECT_EQ(requests[1].filter, u"Case|*.ortho");
    EXPECT_EQ(headless->script.pendingAnswers(), 0u);
    SYSTEM::guiQueue::resetGuiThread();
}

TEST(scriptedDialogs, aRequestWithoutAnswerIsCancelled)
{
    scriptedDialogs script;
    dialogService::install(&script);
    wstring path = u"kept";
    // Nothing has been queued yet, so the box must come back as cancelled instead of waiting for a
    // user.
    EXPECT_EQ(SYSTEM::winBase::messageBox("c", "t", MB::OKCANCEL), MB::IDCANCEL);
    script.answerCancel();
    EXPECT_FALSE(SYSTEM::winBase::saveDialog(path, u"", u"Save", u""));
    // The one queued cancel was used by the save dialog, so this request again meets an empty
    // queue.
    EXPECT_FALSE(SYSTEM::winBase::browseFolders(path, u"Folder", u""));
    EXPECT_EQ(path, u"kept");
    // The service was given the address of a local object; it is taken out before that object
    // dies.
    dialogService::install(nullptr);
}

TEST(headlessMainLoop, aWorkerHoldingTheGuiMutexNeitherDeadlocksNorRaces)
{
    SYSTEM::application app;
    auto backend = std::make_unique<headlessBackend>();
    headlessBackend* headless = backend.get();
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    ASSERT_TRUE(gui.openFromFile(descriptorPath(), nullptr, "", true));
    // The pointers are fetched before the thread starts, so the worker never searches the widget
    // list itself.
    progressbar* bar = gui.getProgressbar("gProgress");
    label* title = gui.getLabel("gTitle");

    // Both counters are used by the two threads outside the GUI mutex, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> workerPasses{0};
    std::thread worker([&] {
        for (int i = 0; !stop; ++i) {
            gui.waitGuiMutex(SYSTEM::mutex::infinite);
            bar->setValue(static_cast<float>(i % 100));
            title->setCaption(i, false);
            gui.waitGuiMutex(SYSTEM::mutex::infinite); // recursive: taken twice, released twice
            gui.releaseGuiMutex();
            // Each wait needs its own release; with only one, the worker would still own the mutex
            // and the main thread would wait for it without end.
            gui.releaseGuiMutex();
            ++workerPasses;
            std::this_thread::yield();
        }
    });
    int seen = 0;
    headless->setFrameLimit(200000); // a safety net; the test quits itself
    headless->setFrameCallback([&](std::uint64_t) {
        gui.waitGuiMutex(SYSTEM::mutex::infinite);
        // The worker writes whole numbers only: anything else but the
        // descriptor's caption would be a torn write.
        const bool number = title->getCaption2Int(-1) >= 0;
        EXPECT_TRUE(number || title->getCaption() == u"Case");
        seen += number ? 1 : 0;
        gui.releaseGuiMutex();
        // A frame takes time on the desktop; give the worker its turn.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Both limits must be passed, so neither thread can end the test before the other has made
        // progress.
        if (workerPasses > 50 && headless->getFrameCount() > 20)
            app.quit();
    });
    app.setBackend(std::move(backend));
    app.addWin(&main);
    // Not an ASSERT: returning from here with the worker unjoined would terminate the program in
    // the thread's destructor.
    EXPECT_EQ(app.mainLoop(), 0);
    stop = true;
    // The worker uses the widgets and the flags by reference, so it has to finish before this
    // function's locals go away.
    worker.join();
    // Headless there is no native window; the module handle is the program's.
    EXPECT_EQ(app.getHwnd(), nullptr);
    EXPECT_NE(app.getHInstance(), nullptr);
    EXPECT_EQ(app.getHInstance(), app.getHInstance());
    // At least one frame must have read a number written by the worker; otherwise the two threads
    // never met on the caption.
    EXPECT_GT(seen, 0);
    EXPECT_GT(workerPasses.load(), 0);
    SYSTEM::guiQueue::resetGuiThread();
}

TEST(headlessMainLoop, keysGoToTheMainWindowAndTheFocusWindowOnly)
{
    SYSTEM::winMain main;
    guiController& gui = *main.getGuiController();
    window* page = gui.addWindow("page", nullptr);
    window* other = gui.addWindow("other", nullptr);
    // The windows lie side by side with a gap: x 50 falls in page (0 to 200) and x 350 in other
    // (300 to 500).
    page->setRect2D(0, 0, 200, 200);
    other->setRect2D(300, 0, 200, 200);
    recorder onMain, onPage, onOther;
    auto m = onMain.bind();
    auto p = onPage.bind();
    auto o = onOther.bind();
    main.registerAbsoluteInputEventCallBack(INPUT::KEY_UP, m);
    page->registerAbsoluteInputEventCallBack(INPUT::KEY_UP, p);
    other->registerAbsoluteInputEventCallBack(INPUT::KEY_UP, o);
    // No window has the focus yet: only the main window hears the key.
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_EQ(onMain.count, 1);
    EXPECT_EQ(onMain.lastKey, 27);
    EXPECT_EQ(onPage.count + onOther.count, 0);
    // A click makes the window under the pointer the focus window.
    gui.pointerButton(50, 50, 0, true, MOD_NONE, 1000);
    gui.pointerButton(50, 50, 0, false, MOD_NONE, 1010);
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_EQ(onPage.count, 1);
    EXPECT_EQ(onOther.count, 0);
    gui.pointerButton(350, 50, 0, true, MOD_NONE, 3000);
    gui.pointerButton(350, 50, 0, false, MOD_NONE, 3010);
    gui.pressKey(INPUT::KEY::ESCAPE);
    // The focus has moved, not spread: page keeps its old count while other gets the key.
    EXPECT_EQ(onPage.count, 1);
    EXPECT_EQ(onOther.count, 1);
    // A hidden focus window hears nothing.
    other->setVisible(false);
    gui.pressKey(INPUT::KEY::ESCAPE);
    EXPECT_EQ(onOther.count, 1);
    // The main window heard all four presses: without a focus window, with page, with other, and
    // with other hidden.
    EXPECT_EQ(onMain.count, 4);
}
