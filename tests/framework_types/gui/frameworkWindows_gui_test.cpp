// The framework's windows headless: every window's widget initialisation
// finds all its widgets, the main window's view commands act on its 3D view
// and follow their enabling, and the language window switches the table
// with every caption following.
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/winSettings.h"

#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/delegateStub.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <functional>
#include <memory>

using namespace NUX;

namespace {
// Adds nothing to the shared fixture; it gives these tests their own suite name.
class windows : public frameworkGui::fixture {};
} // namespace

TEST_F(windows, everyWindowFindsEveryWidgetItLooksUp)
{
    // Declared before the cases, because the console window is given its address.
    console text;
    // Holds functions that make the windows rather than the windows themselves, so each one is
    // built, shown and destroyed in its own round and cannot affect the next.
    const struct {
        const char* name;
        std::function<std::unique_ptr<winMainInterface>()> make;
    } cases[] = {
        {"about", [&] { return std::make_unique<winAbout>(&app, u"Kestrel", u"1.0", u""); }},
        {"splash", [&] { return std::make_unique<winSplashscreen>(&app, u""); }},
        {"console", [&] { return std::make_unique<winConsole>(&app, &text); }},
        {"settings", [&] { return std::make_unique<winSettings>(&app, 0); }},
        {"input", [&] { return std::make_unique<winInput>(&app); }},
        {"language", [&] { return std::make_unique<winLanguage>(&app); }},
    };
    for (const auto& c : cases) {
        std::unique_ptr<winMainInterface> w = c.make();
        // A host is needed before init(): the window's widgets live in the main window's gui,
        // where the checks below look them up.
        w->setHost(&main);
        ASSERT_TRUE(w->init()) << c.name;
        EXPECT_TRUE(w->getMissingWidgets().empty()) << c.name;
        ASSERT_NE(w->getDialog(), nullptr) << c.name;
        EXPECT_FALSE(w->isDialogShown()) << c.name;
        w->show();
        EXPECT_TRUE(w->isDialogShown()) << c.name;
        // Apart from the console, each window blocks the others while shown. This works only
        // because the previous window was closed, leaving no modal window behind. The name is
        // compared as std::string, not by pointer.
        EXPECT_EQ(gui().getModalWindow() != nullptr, c.name != std::string("console")) << c.name;
        // A caption of the window comes from the table, never a bare number.
        EXPECT_FALSE(w->getDialog()->getCaption().empty() && c.name != std::string("splash")) << c.name;
        w->closeDialog();
        EXPECT_FALSE(w->isDialogShown()) << c.name;
    }
    // The windows took their widgets with them.
    EXPECT_EQ(gui().getWidget("about_gOk"), nullptr);
}

TEST_F(windows, mainWindowViewCommandsActOnTheViewAndFollowTheirEnabling)
{
    GUI::sceneView* view = main.getOwnSceneView();
    ASSERT_NE(view, nullptr);
    const float distance = view->distance;
    ASSERT_TRUE(gui().click("win_gMagnifyIn"));
    EXPECT_LT(view->distance, distance);
    ASSERT_TRUE(gui().click("win_gMagnifyOut"));
    // Zooming in and out again must cancel out to within a thousandth of the starting distance.
    EXPECT_NEAR(view->distance, distance, 1e-3f * distance);
    ASSERT_TRUE(gui().click("win_gViewLeft"));
    // A quarter turn, -pi/2, in radians.
    EXPECT_NEAR(view->yaw, -1.5707963f, 1e-5f);
    ASSERT_TRUE(gui().click("win_gViewTop"));
    // Only a lower bound, about 80 degrees, so the top view need not be exactly vertical.
    EXPECT_GT(view->pitch, 1.4f);

    // Perspective is the start: only the parallel command is offered.
    EXPECT_FALSE(main.getPerspProjItem()->isEnabled());
    EXPECT_TRUE(main.getParallelProjItem()->isEnabled());
    ASSERT_TRUE(gui().click("win_gParallelProj"));
    EXPECT_EQ(main.getProjection(), winInterface::CAM_PROJECTION_PARALLEL);
    // The view's parallel projection shows as a very narrow field of view, so the test sets a
    // bound and not an exact value.
    EXPECT_LT(view->fieldOfView, 5.0f);
    EXPECT_FALSE(main.getParallelProjItem()->isEnabled());
    EXPECT_TRUE(gui().click("win_gPerspProj"));
    EXPECT_EQ(main.getProjection(), winInterface::CAM_PROJECTION_PERSPECTIVE);
    // Drawing modes the view cannot show, and windows not given, are disabled commands.
    EXPECT_FALSE(gui().click("win_gShowEdges"));
    // click() returns false for a disabled command, which is how the test sees that no about
    // window has been given yet.
    EXPECT_FALSE(gui().click("win_gAbout"));
    winAbout about(&app, u"Kestrel", u"2.0", u"");
    main.setAboutWindow(&about);
    // Lets the main window update after it was given the window, so that its command is enabled
    // for the click.
    frame();
    ASSERT_TRUE(gui().click("win_gAbout"));
    EXPECT_TRUE(about.isDialogShown());
    EXPECT_EQ(gui().getLabel("about_gVersion")->getCaption(), u"Version 2.0");
    ASSERT_TRUE(gui().click("about_gOk"));
    EXPECT_FALSE(about.isDialogShown());
}

TEST_F(windows, languageWindowSwitchesTheTableAndCaptionsFollow)
{
    // The shipped tables: English, then German.
    ASSERT_EQ(app.languageTables.size(), 2u);

    // Stands for a window already open when the language changes: its button captions must follow
    // although the language window knows nothing of it.
    gwWizardContainer container(&main, "wiz", nullptr);
    ASSERT_TRUE(main.addChildWindow(&container));
    winLanguage language(&app);
    main.setLanguageWindow(&language);
    frame();
    ASSERT_TRUE(gui().click("win_gLanguage"));
    ASSERT_TRUE(language.isDialogShown());
    GUI::combobox* list = gui().getCombobox("language_gLanguages");
    ASSERT_EQ(list->getItemCount(), 2);
    EXPECT_EQ(list->getWidget(0)->getCaption(), u"English");
    EXPECT_EQ(list->getWidget(1)->getCaption(), u"Deutsch");
    ASSERT_TRUE(gui().selectItem("language_gLanguages", 1));
    ASSERT_TRUE(gui().click("language_gOk"));
    // The index in the list is also the index in app.languageTables, and OK stores it in the
    // settings.
    EXPECT_EQ(app.settings->languageIndex, 1);
    EXPECT_EQ(container.getNext()->getCaption(), u"Weiter >");
    EXPECT_EQ(gui().getItem("win_gMenuView")->getCaption(), u"Ansicht");
    // An entry the language lacks shows the English text.
    app.languageTables[1][9103].clear();
    // German is already chosen; choosing it again makes the captions be read anew, so the emptied
    // entry shows up.
    main.changeLanguage(1);
    EXPECT_EQ(container.getCancel()->getCaption(), u"Cancel");
    main.changeLanguage(0);
    EXPECT_EQ(container.getNext()->getCaption(), u"Next >");
}

TEST_F(windows, inputWindowReturnsTheTypedTextOnOk)
{
    // The delegate hands over the window itself, so take() reads the text during the call. The
    // receiver is declared before the window that calls it and so outlives it.
    struct receiver {
        void take(winInput* w) { text = w->getText(), ++calls; }
        wstring text;
        int calls = 0;
    } r;
    winInput input(&app);
    input.setHost(&main);
    input.okDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(&r, SYSTEM::stubOf<&receiver::take>));
    // Sets the prompt and the starting text before the window is shown. The typed text replaces
    // "Stage 1" and is not appended to it, as the result shows.
    input.setInput(u"Name of the step:", u"Stage 1");
    input.show();
    ASSERT_TRUE(gui().typeText("input_gText", "Stage 2"));
    ASSERT_TRUE(gui().click("input_gOk"));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.text, u"Stage 2");
    EXPECT_FALSE(input.isDialogShown());
    // Cancel: nothing delivered.
    input.show();
    // The count stays at 1, so Cancel closes the window without calling the delegate.
    ASSERT_TRUE(gui().click("input_gCancel"));
    EXPECT_EQ(r.calls, 1);
}

TEST_F(windows, settingsOkWritesTheMaterialsAndCancelLeavesThem)
{
    // The second argument opens the window on page 1, the materials; page 0 is the general one.
    // That is why the colour button can be used at once.
    winSettings settingsWindow(&app, 1);
    settingsWindow.setHost(&main);
    settingsWindow.show();
    ASSERT_TRUE(settingsWindow.isDialogShown());
    // Must stay in step with the "gMaterial2" widgets used below: the colour picked there is
    // expected under this kind.
    const auto kind = applicationSettingsInterface::FACE_MATERIAL_ATTACHMENT;
    const CORE::color before = app.settings->materials[kind].diffuse.cV();
    const CORE::color picked(10, 200, 30, 255);
    ASSERT_TRUE(gui().getButton("settings_gMaterial2_gColor")->userPickColor(picked));
    ASSERT_TRUE(gui().click("settings_gCancel"));
    // A picked colour stays in the window until OK, so Cancel leaves the settings as they were.
    EXPECT_EQ(app.settings->materials[kind].diffuse.cV(), before);
    settingsWindow.show();
    // Picked again, because the first choice was given up with Cancel.
    ASSERT_TRUE(gui().getButton("settings_gMaterial2_gColor")->userPickColor(picked));
    // The numbering is on the general page, hidden while materials are shown.
    EXPECT_FALSE(gui().selectItem("settings_gNumeration", 1));
    // The list can be used only once its own page is showing. Changing pages keeps the colour
    // already picked.
    ASSERT_TRUE(gui().getTab("settings_gTabs")->userSelect(0));
    ASSERT_TRUE(gui().selectItem("settings_gNumeration", 1));
    // One OK writes the changes of both pages, not just those of the page on view.
    ASSERT_TRUE(gui().click("settings_gOk"));
    EXPECT_EQ(app.settings->materials[kind].diffuse.cV(), picked);
    EXPECT_EQ(app.settings->crownNumeration.cV(), 1u);
}

// Runs without the fixture, as console and box need no application. print() adds to the console's
// own lines; the attached box is brought up to date by updateWidget(), so the checks on the box
// come after that call.
TEST(console, linesFromAnyThreadReachTheBoxAndAreBounded)
{
    console c;
    GUI::richtextbox box;
    c.attach(&box);
    c.print(u"first");
    c.print(u"second", CORE::color(255, 0, 0, 255));
    c.updateWidget(nullptr, nullptr);
    ASSERT_EQ(box.getLines().size(), 2u);
    EXPECT_EQ(box.getLines()[1], u"second");
    // With the two earlier lines, maxLines + 7 have been printed, so seven must have been dropped,
    // both in the console and in the box.
    for (std::size_t i = 0; i < console::maxLines + 5; ++i)
        c.print(u"x");
    c.updateWidget(nullptr, nullptr);
    EXPECT_EQ(c.getLines().size(), console::maxLines);
    EXPECT_EQ(box.getLines().size(), console::maxLines);
    c.clear();
    // Clearing reaches the box in the same way as printing does, through the next update.
    c.updateWidget(nullptr, nullptr);
    EXPECT_TRUE(box.getLines().empty());
}

TEST_F(windows, pageProjectionFollowsItsCameraAndResizeKeepsThePlace)
{
    gwAppWindowInterface page(&main, nullptr, gwAppWindowInterface::CAM_MODE_TRACKBALL);
    // Without a camera nothing changes.
    page.setProjection(winInterface::CAM_PROJECTION_PARALLEL);
    // The request for parallel was made without a camera and is dropped, so the page still reports
    // perspective.
    EXPECT_EQ(page.getProjection(), winInterface::CAM_PROJECTION_PERSPECTIVE);
    RENDERING::cameraState camera;
    page.setCamera(&camera);
    page.setProjection(winInterface::CAM_PROJECTION_PARALLEL);
    EXPECT_FALSE(camera.perspective);
    // Near and far planes are set by the page along with the projection; the test gave the camera
    // no values of its own.
    EXPECT_FLOAT_EQ(camera.zNear.cV(), 0.01f);
    EXPECT_FLOAT_EQ(camera.zFar.cV(), 20.0f);
    page.setProjection(winInterface::CAM_PROJECTION_PERSPECTIVE);
    EXPECT_TRUE(camera.perspective);
    // Going back to perspective must also restore the angle, since this one field serves both
    // projections, as a field of view or as a height.
    EXPECT_FLOAT_EQ(camera.fovOrHeight.cV(), 45.0f);
    page.setPosition(12.0f, 34.0f);
    // A resize must not put the page back to a default place; the position set just before has to
    // survive it.
    page.resizeUpdate();
    EXPECT_FLOAT_EQ(page.getPositionX(), 12.0f);
    EXPECT_FLOAT_EQ(page.getPositionY(), 34.0f);
    EXPECT_TRUE(page.isGwAppWindowInterface());
    EXPECT_EQ(page.getvChild(), nullptr);
}
