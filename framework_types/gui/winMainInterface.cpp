/*
 * Runs the main window and the dialogs hosted inside it: about box, splash screen and console. A
 * window built as the main one joins the application's loop, loads its descriptor and binds its
 * menu items to members; any other is a hidden dialog in its host's GUI, built on its first show,
 * so its host must be set before that. The main window's update drives the state manager, the
 * enabling of commands and the hosted windows. Console text is collected in a locked list by print
 * and reaches the text box later, through winConsole::update.
 */
#include "framework_types/gui/winMainInterface.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/system/application.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/gwWizardContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int snapSavedText = 9025;
constexpr int snapFailedText = 9026;
constexpr int snapFilterText = 9027;
constexpr int fullscreenText = 9018, fullscreenMissingText = 9035;

// Captions of descriptor text numbers come from the application's table.
void installTextSource(NUX::GUI::guiController& gui)
{
    // Nothing is captured and the application is looked up on each call, so the source does not
    // depend on the window that installed it and follows a change of language.
    gui.setTextSource([](int number, NUX::wstring& out) {
        const applicationInterface* app = winInterface::frameworkApplication();
        if (app == nullptr || number < 0)
            return false;
        out = app->getText(static_cast<std::size_t>(number));
        // An empty text counts as not found, just like a negative number or a missing application.
        return !out.empty();
    });
}
} // namespace

// ---- winMainInterface

winMainInterface::winMainInterface(NUX::SYSTEM::application* application, bool mainWindow, bool resizable,
                                   const NUX::wstring& caption)
    : winInterface(nullptr, nullptr), application_(application)
{
    // The winInterface constructor received a null window, so the pointer and the controller made
    // from it are set here, where this object's window part exists.
    window_ = static_cast<NUX::SYSTEM::winBase*>(this);
    sceneController = NUX::SG::sgController(window_);
    setCaption(caption);
    setResizable(resizable);
    // A hosted window is not added to the application's loop; the main window's update calls it
    // instead.
    hosted_ = !mainWindow;
    if (mainWindow && application != nullptr)
        application->addWin(this);
    console_ = std::make_unique<console>();
}

winMainInterface::~winMainInterface()
{
    // Takes the tree apart from the leaves up: the lines leave the grid node first, then the grid
    // node leaves the scene root, which belongs to the scene view unbound further down.
    for (auto& line : gridLines_)
        line->disconnect();
    gridNode_.disconnect();
    // settings_ may point at the owned window, so it is cleared before that window is destroyed.
    // The owned window removes its dialog through its host, so it has to go while this window is
    // still whole.
    settings_ = nullptr;
    ownedSettings_.reset();
    if (ownSceneView_)
        ownSceneView_->unbind();
    // hostGui reads through host_, so the host must outlive the windows it hosts.
    if (dialog_ != nullptr && hostGui() != nullptr)
        hostGui()->removeWidget(dialog_);
}

NUX::GUI::guiController* winMainInterface::hostGui()
{
    return host_ != nullptr ? host_->getGuiController() : getGuiController();
}

// Overrides the lookup used by findWidget. A hosted window is its own window_, but its widgets
// live in the host's GUI, so the base version would search the wrong one.
NUX::GUI::guiController* winMainInterface::getGui() const
{
    return host_ != nullptr ? host_->getGuiController() : getGuiController();
}

bool winMainInterface::widgetsInit()
{
    NUX::GUI::guiController* gui = hostGui();
    if (gui == nullptr)
        return false;
    // Installed before either kind of descriptor is opened, so text numbers can already be
    // resolved during loading.
    installTextSource(*gui);
    // The order matters: the initialised flag is set only after the dialog has loaded, so a failed
    // load is tried again on the next show.
    if (hosted_)
        return initDialog() && winInterface::widgetsInit();
    if (!gui->openFromResource(descriptorName(), "nui", nullptr, prefix(), true))
        return false;
    // Drops the misses of an earlier attempt, so the report covers this one alone.
    missing_.clear();
    const std::string p = prefix();
    view_ = findWidget<NUX::GUI::canvas>(p + "gView");
    pages_ = findWidget<NUX::GUI::panel>(p + "gPages");
    status_ = findWidget<NUX::GUI::label>(p + "gStatus");
    magnifyInItem_ = findWidget<NUX::GUI::item>(p + "gMagnifyIn");
    magnifyOutItem_ = findWidget<NUX::GUI::item>(p + "gMagnifyOut");
    trackballResetItem_ = findWidget<NUX::GUI::item>(p + "gTrackballReset");
    parallelProjItem_ = findWidget<NUX::GUI::item>(p + "gParallelProj");
    perspProjItem_ = findWidget<NUX::GUI::item>(p + "gPerspProj");
    shadingFlatItem_ = findWidget<NUX::GUI::item>(p + "gShadingFlat");
    shadingSmoothItem_ = findWidget<NUX::GUI::item>(p + "gShadingSmooth");
    showVertexColorItem_ = findWidget<NUX::GUI::item>(p + "gShowVertexColor");
    showFacesItem_ = findWidget<NUX::GUI::item>(p + "gShowFaces");
    showEdgesItem_ = findWidget<NUX::GUI::item>(p + "gShowEdges");
    showPointsItem_ = findWidget<NUX::GUI::item>(p + "gShowPoints");
    settingsItem_ = findWidget<NUX::GUI::item>(p + "gSettings");
    languageItem_ = findWidget<NUX::GUI::item>(p + "gLanguage");
    aboutItem_ = findWidget<NUX::GUI::item>(p + "gAbout");
    consoleItem_ = findWidget<NUX::GUI::item>(p + "gConsole");
    NUX::GUI::item* views[CAM_VIEW_COUNT] = {};
    // The endings Front, Back and so on are what onChangeView reads to choose the view, so
    // renaming an item changes or disables its command.
    static const char* viewNames[CAM_VIEW_COUNT] = {"gViewFront", "gViewBack", "gViewLeft",
                                                    "gViewRight", "gViewTop",  "gViewBottom"};
    for (int i = 0; i < CAM_VIEW_COUNT; ++i)
        views[i] = findWidget<NUX::GUI::item>(p + viewNames[i]);
    NUX::GUI::item* snapItem = findWidget<NUX::GUI::item>(p + "gSnap");
    fullscreenItem_ = findWidget<NUX::GUI::item>(p + "gFullscreen");
    NUX::GUI::item* exitItem = findWidget<NUX::GUI::item>(p + "gExit");
    // A single miss stops here, before any click is bound or the scene view exists. The lookups
    // above all run first, so one line names each missing widget.
    if (!reportMissing("winMainInterface"))
        return false;

    // Both items share one handler, which tells them apart by the "Out" at the end of the name.
    bindClick<&winMainInterface::onChangeMagnify>(magnifyInItem_, this);
    bindClick<&winMainInterface::onChangeMagnify>(magnifyOutItem_, this);
    bindClick<&winMainInterface::onTrackBallReset>(trackballResetItem_, this);
    bindClick<&winMainInterface::onChangeProjectionToParallel>(parallelProjItem_, this);
    bindClick<&winMainInterface::onChangeProjectionToPersp>(perspProjItem_, this);
    bindClick<&winMainInterface::onChangeMeshShadingToFlat>(shadingFlatItem_, this);
    bindClick<&winMainInterface::onChangeMeshShadingToSmooth>(shadingSmoothItem_, this);
    bindClick<&winMainInterface::onChangeRenderFlagsToShowVertexColor>(showVertexColorItem_, this);
    bindClick<&winMainInterface::onChangeRenderFlagsToShowFaces>(showFacesItem_, this);
    bindClick<&winMainInterface::onChangeRenderFlagsToShowEdge>(showEdgesItem_, this);
    bindClick<&winMainInterface::onChangeRenderFlagsToShowPoints>(showPointsItem_, this);
    // The six items share one handler too; it finds the view from the clicked item's name.
    for (NUX::GUI::item* v : views)
        bindClick<&winMainInterface::onChangeView>(v, this);
    bindClick<&winMainInterface::onExit>(exitItem, this);
    bindClick<&winMainInterface::onFullscreen>(fullscreenItem_, this);
    bindClick<&winMainInterface::onButtongroupSnap>(snapItem, this);
    bindClick<&winMainInterface::onOpenSettings>(settingsItem_, this);
    bindClick<&winMainInterface::onOpenLanguage>(languageItem_, this);
    bindClick<&winMainInterface::onOpenAbout>(aboutItem_, this);
    bindClick<&winMainInterface::onOpenConsole>(consoleItem_, this);

    // The scene view draws into the canvas found above. Handing it to setSceneView makes the view,
    // magnify and reset commands of winInterface act on it.
    ownSceneView_ = std::make_unique<NUX::GUI::sceneView>();
    ownSceneView_->bind(view_);
    setSceneView(ownSceneView_.get());
    // The grid may have been switched on or off before the widgets existed, so the stored choice
    // is applied now.
    gridNode_.flag = texteditGridVisible_;
    gridNode_.connect(&ownSceneView_->root(), false);
    updateCommandEnabling();
    return winInterface::widgetsInit();
}

// Compares each item with the condition for its command. It runs on every update of the main
// window, and at once after a change of projection or of the settings factory.
void winMainInterface::updateCommandEnabling()
{
    const struct {
        NUX::GUI::item* item;
        bool enabled;
    } rules[] = {
        {magnifyInItem_, getMagnifyInIsEnabled()},
        {magnifyOutItem_, getMagnifyOutIsEnabled()},
        {trackballResetItem_, getTrackballResetIsEnabled()},
        {parallelProjItem_, getParallelProjIsEnabled()},
        {perspProjItem_, getPerspProjIsEnabled()},
        {shadingFlatItem_, getMeshShadingFlatIsEnabled()},
        {shadingSmoothItem_, getMeshShadingSmoothIsEnabled()},
        {showVertexColorItem_, getRenderFlagsShowVertexColorIsEnabled()},
        {showFacesItem_, getRenderFlagsShowFacesIsEnabled()},
        {showEdgesItem_, getRenderFlagsShowEdgeIsEnabled()},
        {showPointsItem_, getRenderFlagsShowPointsIsEnabled()},
        {settingsItem_, settings_ != nullptr || static_cast<bool>(settingsFactory_)},
        {languageItem_, language_ != nullptr},
        {aboutItem_, about_ != nullptr},
        {consoleItem_, consoleWindow_ != nullptr},
        {fullscreenItem_, canFullscreen()},
    };
    // Items are null until widgetsInit has found them, and this can be called earlier. Setting
    // only what differs leaves unchanged items untouched from frame to frame.
    for (const auto& rule : rules)
        if (rule.item != nullptr && rule.item->isEnabled() != rule.enabled)
            rule.item->setEnabled(rule.enabled);
    // Full screen is the back end's: without it the item says why it is off.
    if (fullscreenItem_ != nullptr) {
        // Worked out on each call, so the tip follows the language as well as the back end.
        const NUX::wstring tip = canFullscreen() ? text(fullscreenText) : text(fullscreenMissingText);
        if (fullscreenItem_->getToolTip() != tip)
            fullscreenItem_->setToolTip(tip);
    }
}

bool winMainInterface::canFullscreen() const
{
    const NUX::GUI::guiBackend* backend = application_ != nullptr ? application_->getBackend() : nullptr;
    return backend != nullptr && backend->canFullscreen();
}

bool winMainInterface::initDialog()
{
    // Not tested for null here, because widgetsInit has already returned when there is no GUI.
    NUX::GUI::guiController* gui = hostGui();
    if (!gui->openFromResource(descriptorName(), "nui", nullptr, prefix(), false))
        return false;
    // The descriptor must hold a window with the id gWindow: with the prefix "about_", the name
    // looked up is "about_gWindow".
    dialog_ = gui->getWindow(prefix() + "gWindow");
    if (dialog_ == nullptr) {
        std::printf("winMainInterface::widgetsInit %s has no window %sgWindow\n", descriptorName().c_str(),
                    prefix().c_str());
        return false;
    }
    // Modal is the default for hosted dialogs; a derived window that wants otherwise changes it
    // after this has run, as winConsole does.
    dialog_->modal = true;
    dialog_->setVisible(false);
    return true;
}

bool winMainInterface::isDialogShown() const { return dialog_ != nullptr && dialog_->isVisible(); }

// Shows a hosted window's dialog; for the main window it does nothing. The widgets are built on
// the first call, so a dialog that is never opened is never loaded.
void winMainInterface::show()
{
    if (!hosted_)
        return;
    if (!isWidgetsInitialised())
        init();
    // Still null when init could not load the descriptor.
    if (dialog_ == nullptr)
        return;
    // Centred in the host window.
    const float w = dialog_->getWidth() > 0 ? dialog_->getWidth() : 420.0f;
    const float h = dialog_->getHeight() > 0 ? dialog_->getHeight() : 260.0f;
    winMainInterface* host = host_ != nullptr ? host_ : this;
    // A 420 by 260 dialog in a 1280 by 720 host lands at (430, 230). If the dialog is larger than
    // the host, the position is held at 0 so its top left corner stays in view.
    dialog_->setPosition(std::max(0.0f, (host->getWidth() - w) / 2), std::max(0.0f, (host->getHeight() - h) / 2));
    // Done before the dialog becomes visible, so it appears with the texts of the current
    // language.
    setGuiLanguage();
    dialog_->setVisible(true);
}

void winMainInterface::show(float x, float y, float width, float height, float, float)
{
    if (!hosted_) {
        setRect2D(x, y, width, height);
        return;
    }
    // Has to come before the rectangle: the first show creates the dialog, and each show centres
    // it, which would undo a position set earlier.
    show();
    if (dialog_ != nullptr)
        dialog_->setRect2D(x, y, width, height);
}

// Only hides the dialog. Its widgets stay in the GUI, so the next show needs no loading.
void winMainInterface::closeDialog()
{
    if (dialog_ != nullptr)
        dialog_->setVisible(false);
}

void winMainInterface::onCloseDialog(const NUX::SYSTEM::INPUT::inputEvent*) { closeDialog(); }

bool winMainInterface::update()
{
    applicationInterface* app = frameworkApplication();
    if (!hosted_) {
        // The state manager goes first, so the items are enabled by the state reached in this same
        // update.
        if (app != nullptr && app->stateManager != nullptr)
            app->stateManager->update();
        updateCommandEnabling();
        // Hosted windows are not main-loop windows: the main one drives them.
        for (winMainInterface* w : {about_, settings_, language_, consoleWindow_})
            if (w != nullptr && w != this && w->isWidgetsInitialised())
                w->update();
    }
    return winInterface::update();
}

void winMainInterface::draw() { winInterface::draw(); }

bool winMainInterface::deInit()
{
    NUX::SYSTEM::winMain::deInit();
    return winInterface::deInit();
}

void winMainInterface::resize(int width, int height)
{
    // The engine takes in the new size first, so the child windows lay themselves out against it.
    NUX::SYSTEM::winMain::resize(width, height);
    updateSize();
}

void winMainInterface::maximized() { NUX::SYSTEM::winMain::maximized(); }

void winMainInterface::setGuiLanguage()
{
    // Goes through the host's GUI, so a hosted window refreshes the captions of the GUI it shares.
    // Child windows then add the texts that they set in code.
    if (NUX::GUI::guiController* gui = hostGui())
        gui->applyLanguage();
    for (gWinInterface* child : childWindows_)
        child->setGuiLanguage();
}

void winMainInterface::setProjection(CAM_PROJECTION_MODE mode)
{
    projection_ = mode;
    if (ownSceneView_) {
        // The scene view projects in perspective: a parallel view is a very
        // narrow angle seen from far enough to keep the same framing.
        const float wide = 40.0f, narrow = 2.0f;
        const float target = mode == CAM_PROJECTION_PARALLEL ? narrow : wide;
        const float current = ownSceneView_->fieldOfView;
        // Both targets are fixed constants, so this exact comparison makes a repeated call leave
        // the distance alone.
        if (current != target) {
            // Pi / 360 halves the angle and turns degrees into radians in one step. The visible
            // height at the centre is proportional to distance times the tangent of the half
            // angle, so going from 40 to 2 degrees multiplies the distance by tan 20 / tan 1,
            // about 20.9: 10 becomes roughly 209. Going back divides by the same amount.
            const float toRad = 3.14159265f / 360.0f;
            ownSceneView_->distance *= std::tan(current * toRad) / std::tan(target * toRad);
            ownSceneView_->fieldOfView = target;
        }
    }
    // Separate from the scene view: a camera set on this window gets a true parallel or
    // perspective matrix, with a square aspect when the window has no height.
    if (camera_ != nullptr)
        camera_->initProjectionMatrix(mode != 0, 45.0f, getHeight() > 0 ? getWidth() / getHeight() : 1.0f, 0.01f,
                                      20.0f);
    updateCommandEnabling();
}

void winMainInterface::onTrackBallShowHide(const NUX::SYSTEM::INPUT::inputEvent*) {}
void winMainInterface::onChangeMeshShadingToFlat(const NUX::SYSTEM::INPUT::inputEvent*) {}
void winMainInterface::onChangeMeshShadingToSmooth(const NUX::SYSTEM::INPUT::inputEvent*) {}
void winMainInterface::onChangeRenderFlagsToShowVertexColor(const NUX::SYSTEM::INPUT::inputEvent*) {}
void winMainInterface::onChangeRenderFlagsToShowFaces(const NUX::SYSTEM::INPUT::inputEvent*) {}
void winMainInterface::onChangeRenderFlagsToShowEdge(const NUX::SYSTEM::INPUT::inputEvent*) {}
void winMainInterface::onChangeRenderFlagsToShowPoints(const NUX::SYSTEM::INPUT::inputEvent*) {}

void winMainInterface::onChangeProjectionToParallel(const NUX::SYSTEM::INPUT::inputEvent*)
{
    setProjection(CAM_PROJECTION_PARALLEL);
}

void winMainInterface::onChangeProjectionToPersp(const NUX::SYSTEM::INPUT::inputEvent*)
{
    setProjection(CAM_PROJECTION_PERSPECTIVE);
}

void winMainInterface::gotoMainGuiInFirstPlane()
{
    // The console is left out on purpose of the list, so it stays open if it is shown.
    for (auto* w : {about_, settings_, language_})
        if (w != nullptr)
            w->closeDialog();
}

void winMainInterface::changeLanguage(int index)
{
    applicationInterface* app = frameworkApplication();
    // The index must name a loaded table; anything else leaves the present language in force. The
    // negative test comes before the cast, which would turn -1 into a huge number.
    if (app == nullptr || app->settings == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= app->languageTables.size()) {
        std::printf("winMainInterface::changeLanguage no language %d\n", index);
        return;
    }
    // Stored before the texts are set, because the calls below read them in the new language.
    app->settings->languageIndex = index;
    setGuiLanguage();
    // Hosted windows are not among the child windows that setGuiLanguage visits, so each is told
    // here.
    for (auto* w : {about_, settings_, language_, consoleWindow_})
        if (w != nullptr && w != this)
            w->setGuiLanguage();
}

void winMainInterface::onSnap()
{
    NUX::wstring path;
    // A cancelled dialog ends the command without a message.
    if (!NUX::SYSTEM::winBase::saveDialog(path, text(snapFilterText) + u"|*.png", text(9012), u"snapshot.png"))
        return;
    NUX::GUI::guiBackend* backend = application_ != nullptr ? application_->getBackend() : nullptr;
    // A missing back end counts as a failed save, so the user is told in either case.
    const bool saved = backend != nullptr && backend->saveScreenshot(NUX::GUI::narrow(path));
    applicationInterface* app = frameworkApplication();
    NUX::SYSTEM::winBase::messageBox(app != nullptr ? NUX::wstring(app->getCaption()) : NUX::wstring(),
                                     text(saved ? snapSavedText : snapFailedText),
                                     saved ? NUX::GUI::MB::ICONINFORMATION : NUX::GUI::MB::ICONWARNING);
}

void winMainInterface::onSnapToClipboard() { std::printf("winMainInterface::onSnapToClipboard no clipboard for images\n"); }

bool winMainInterface::snap(NUX::TEXTURE::img*) { return false; }

bool winMainInterface::onSnapToMail(NUX::IO::ioTexture::FORMAT_TYPE, const std::string&, const std::string&)
{
    std::printf("winMainInterface::onSnapToMail no mail client is set up\n");
    return false;
}

bool winMainInterface::onPrintSnap() { return false; }

void winMainInterface::onExit(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The job is saved first, before the window closes and the application is asked to quit.
    saveJob();
    closeWindow();
    if (application_ != nullptr)
        application_->quit();
}

void winMainInterface::updateSize()
{
    for (gWinInterface* child : childWindows_)
        child->resizeUpdate();
}

void winMainInterface::switchSnapShot(int index) { snapShot_ = index; }

void winMainInterface::hideAll()
{
    for (gWinInterface* child : childWindows_)
        child->NUX::GUI::widget::setVisible(false);
}

void winMainInterface::onButtongroupSnap(const NUX::SYSTEM::INPUT::inputEvent*) { onSnap(); }

void winMainInterface::onFullscreen(const NUX::SYSTEM::INPUT::inputEvent*)
{
    NUX::GUI::guiBackend* backend = application_ != nullptr ? application_->getBackend() : nullptr;
    // Asks for the opposite of the present state. fullscreen_ changes only after the back end
    // agrees, so a refusal leaves the flag and the check mark as they were.
    if (backend == nullptr || !backend->setFullscreen(!fullscreen_)) {
        std::printf("winMainInterface::onFullscreen the window cannot change to %s\n",
                    fullscreen_ ? "a window" : "full screen");
        return;
    }
    fullscreen_ = !fullscreen_;
    if (fullscreenItem_ != nullptr && fullscreenItem_->getCheckable())
        fullscreenItem_->setChecked(fullscreen_);
}

void winMainInterface::setTexteditGridVisible(bool visible)
{
    texteditGridVisible_ = visible;
    gridNode_.flag = visible;
    // Lines are built only the first time the grid is shown without a placement; one set earlier
    // is kept.
    if (visible && gridLines_.empty())
        setGridPlacement(NUX::MATH::point3<float>(0.0f, 0.0f, 0.0f), 100.0f, 5.0f);
}

// Rebuilds the grid as two sets of parallel lines in the plane of across and up, centred on the
// given point. The old lines are removed first, so rejected sizes leave the grid empty.
void winMainInterface::setGridPlacement(const NUX::MATH::point3<float>& centre, float size, float spacing,
                                        const NUX::MATH::point3<float>& across, const NUX::MATH::point3<float>& up)
{
    using point = NUX::MATH::point3<float>;
    for (auto& line : gridLines_)
        line->disconnect();
    gridLines_.clear();
    // Written as !(x > 0) so that a NaN is refused along with zero and negative values. The ratio
    // limit keeps the grid to at most 401 lines in each direction.
    if (!(size > 0.0f) || !(spacing > 0.0f) || size / spacing > 400.0f)
        return;
    // Rounds to whole squares: 100 at 5 gives 20 squares, so 21 lines each way and 42 nodes. A
    // size of 98 also rounds to 20 squares.
    const int lines = static_cast<int>(std::floor(size / spacing + 0.5f));
    // Taken from the rounded count, not from size, so the outer lines close the last squares: 98
    // at 5 spans -50 to 50.
    const float half = lines * spacing / 2.0f;
    for (int i = 0; i <= lines; ++i) {
        const float at = -half + i * spacing;
        // Every fifth line (each 25 mm at 5 mm squares) is brighter.
        const NUX::CORE::color colour = i % 5 == 0 ? NUX::CORE::color(150, 160, 185) : NUX::CORE::color(80, 88, 110);
        // The first pass draws a line running along up, shifted by at along across; the second
        // swaps the two directions.
        for (int along = 0; along < 2; ++along) {
            auto line = std::make_unique<NUX::MESH::EDITING::polylineNode>();
            line->lineColor = colour;
            const point a = along == 0 ? centre + across * at - up * half : centre - across * half + up * at;
            const point b = along == 0 ? centre + across * at + up * half : centre + across * half + up * at;
            line->init({a, b}, {}, {}, false);
            line->connect(&gridNode_, false);
            // gridLines_ owns the node while the tree only links to it, which is why lines are
            // disconnected before the list is cleared.
            gridLines_.push_back(std::move(line));
        }
    }
}

void winMainInterface::updateColorThemeFromDisk()
{
    // The skin's colours are the GUI's own table; nothing is read from disk
    // beyond the settings file, so the current skin is simply applied again.
    if (hostGui() != nullptr)
        hostGui()->setSkin(hostGui()->getSkin());
}

// Takes in a page or container that the caller owns and must keep alive while it is listed here.
// It fails for a null or repeated child, and before widgetsInit has found the pages panel.
bool winMainInterface::addChildWindow(gWinInterface* child)
{
    if (child == nullptr || pages_ == nullptr ||
        std::find(childWindows_.begin(), childWindows_.end(), child) != childWindows_.end())
        return false;
    // Attached before it is listed, so a refused child leaves both lists unchanged.
    if (!child->attachTo(pages_))
        return false;
    childWindows_.push_back(child);
    children.push_back(child);
    child->setSceneView(getSceneView());
    child->markInitialised();
    // A false here means only that the child's own init failed; it stays attached and listed.
    return child->init();
}

void winMainInterface::openHosted(winMainInterface* window)
{
    if (window == nullptr)
        return;
    // The host must be known before show, whose first call loads the dialog into the host's GUI.
    window->setHost(this);
    window->show();
}

void winMainInterface::setSettingsWindowFactory(windowFactory make)
{
    settingsFactory_ = std::move(make);
    updateCommandEnabling();
}

void winMainInterface::onOpenSettings(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (settingsFactory_) {
        // The old window goes before the new one loads its descriptor, so
        // their widget names never meet in the GUI.
        if (settings_ == ownedSettings_.get())
            settings_ = nullptr;
        ownedSettings_.reset();
        ownedSettings_ = settingsFactory_();
        // If the factory makes nothing, no window opens.
        if (ownedSettings_ == nullptr)
            return;
        settings_ = ownedSettings_.get();
    }
    openHosted(settings_);
}
void winMainInterface::onOpenLanguage(const NUX::SYSTEM::INPUT::inputEvent*) { openHosted(language_); }
void winMainInterface::onOpenAbout(const NUX::SYSTEM::INPUT::inputEvent*) { openHosted(about_); }
void winMainInterface::onOpenConsole(const NUX::SYSTEM::INPUT::inputEvent*) { openHosted(consoleWindow_); }

// ---- winAbout

winAbout::winAbout(applicationInterface* app, const NUX::wstring& name_, const NUX::wstring& version_,
                   const NUX::wstring& text_)
    : winMainInterface(app, false, false, name_), name(name_), version(version_), text(text_)
{
}

bool winAbout::init() { return winMainInterface::init(); }

bool winAbout::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    missing_.clear();
    NUX::GUI::button* ok = findWidget<NUX::GUI::button>(prefix() + "gOk");
    // The results are not kept: these lookups only record a miss, and setGuiLanguage finds the
    // widgets again by name.
    findWidget<NUX::GUI::label>(prefix() + "gName");
    findWidget<NUX::GUI::label>(prefix() + "gVersion");
    findWidget<NUX::GUI::richtextbox>(prefix() + "gText");
    if (!reportMissing("winAbout"))
        return false;
    bindClick<&winAbout::onCloseDialog>(ok, this);
    return true;
}

void winAbout::setGuiLanguage()
{
    // The base call applies the language to the whole GUI, so the captions below are set after it
    // and have the last word.
    winMainInterface::setGuiLanguage();
    NUX::GUI::guiController* gui = hostGui();
    if (gui == nullptr)
        return;
    // The lookups can give null, since a change of language may arrive before the dialog has been
    // loaded.
    if (NUX::GUI::label* l = gui->getLabel(prefix() + "gName"))
        l->setCaption(name, true);
    if (NUX::GUI::label* l = gui->getLabel(prefix() + "gVersion"))
        l->setCaption(winInterface::text(9121) + u" " + version, true);
    if (NUX::GUI::richtextbox* t = gui->getRichtextbox(prefix() + "gText"))
        t->setCaption(text.empty() ? winInterface::text(9123) : text, true);
}

// The base version has two more parameters for a minimum size; it does not use them, and the size
// itself is passed.
void winAbout::show(float x, float y, float width, float height)
{
    winMainInterface::show(x, y, width, height, width, height);
    shown = true;
}

void winAbout::windowIsClosing(bool& cancel)
{
    // Closing the about box only hides it.
    cancel = true;
    closeDialog();
    shown = false;
}

// ---- winSplashscreen

winSplashscreen::winSplashscreen(applicationInterface* app, const NUX::wstring& message_)
    : winMainInterface(app, false, false, NUX::wstring()), message(message_)
{
}

bool winSplashscreen::init() { return winMainInterface::init(); }

bool winSplashscreen::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    missing_.clear();
    // Looked up only so that a miss is reported; setMessage and show fetch the widgets by name.
    findWidget<NUX::GUI::label>(prefix() + "gMessage");
    findWidget<NUX::GUI::progressbar>(prefix() + "gProgress");
    if (!reportMissing("winSplashscreen"))
        return false;
    if (dialog_ != nullptr)
        dialog_->showOnlyClientArea(true);
    return true;
}

void winSplashscreen::setGuiLanguage()
{
    winMainInterface::setGuiLanguage();
    // Passing the stored message back looks up the standard text again in the new language when
    // the message is empty.
    setMessage(message);
}

void winSplashscreen::setMessage(const NUX::wstring& text)
{
    // Kept even when there is no label yet, so a message set before the first show appears once
    // the dialog is built.
    message = text;
    if (NUX::GUI::guiController* gui = hostGui())
        if (NUX::GUI::label* l = gui->getLabel(prefix() + "gMessage"))
            l->setCaption(message.empty() ? winInterface::text(9130) : message, true);
}

void winSplashscreen::show()
{
    // Runs first because the progress bar does not exist until the first show has loaded the
    // dialog.
    winMainInterface::show();
    if (NUX::GUI::guiController* gui = hostGui())
        if (NUX::GUI::progressbar* bar = gui->getProgressbar(prefix() + "gProgress"))
            bar->startLoopValue(40);
}

void winSplashscreen::windowIsClosing(bool& cancel)
{
    cancel = true;
    // Stops the loop that show started before the dialog is hidden; the next show starts it again.
    if (NUX::GUI::guiController* gui = hostGui())
        if (NUX::GUI::progressbar* bar = gui->getProgressbar(prefix() + "gProgress"))
            bar->stopLoopValue(100.0f);
    closeDialog();
}

// ---- console

console::console() : textColor(NUX::CORE::color(220, 220, 220, 255)) {}

console::~console() = default;

void console::print(const NUX::wstring& text) { print(text, textColor.cV()); }

// Only adds to the list and does not touch the text box, which updateWidget fills. The mutex
// guards the list and the cleared flag that both use.
void console::print(const NUX::wstring& text, const NUX::CORE::color& color)
{
    mutex_.wait();
    lines_.push_back({text, color});
    // shown_ counts lines from the front, so dropping the oldest would put it one off: with the
    // list full and fully shown, the new line would be skipped. The flag makes updateWidget start
    // over.
    if (lines_.size() > maxLines) {
        lines_.pop_front();
        cleared_ = true; // the box is rebuilt from the kept lines
    }
    mutex_.release();
}

void console::clear()
{
    mutex_.wait();
    lines_.clear();
    // The box itself is emptied by the next updateWidget.
    cleared_ = true;
    mutex_.release();
}

// Makes the next update empty the box and write the kept lines into it, including those printed
// before it existed. The box is not owned; null stops the output while print goes on collecting.
void console::attach(NUX::GUI::richtextbox* box)
{
    box_ = box;
    shown_ = 0;
    cleared_ = true;
}

// Returns a copy taken under the lock, so the caller can walk through it while more lines are
// printed.
std::vector<console::line> console::getLines() const
{
    mutex_.wait();
    std::vector<line> out(lines_.begin(), lines_.end());
    mutex_.release();
    return out;
}

void console::updateWidget(NUX::RENDERING::renderingContext*, NUX::SYSTEM::updateContext*)
{
    // Returns before cleared_ is read, so a pending rebuild waits until a box is attached.
    if (box_ == nullptr)
        return;
    mutex_.wait();
    if (cleared_) {
        box_->clearCaption();
        shown_ = 0;
        cleared_ = false;
    }
    std::size_t i = 0;
    for (const line& l : lines_) {
        // Skips what the box already has: with 3 lines shown and 5 kept, only the last two are
        // appended.
        if (i++ < shown_)
            continue;
        box_->appendBreakLine(l.text);
    }
    // Set before the mutex is released, so a line printed right afterwards counts as new.
    shown_ = lines_.size();
    mutex_.release();
}

void console::setScrollValue(float value) { scroll_ = std::clamp(value, 0.0f, 1.0f); }

// ---- winConsole

winConsole::winConsole(applicationInterface* app, console* target)
    : winMainInterface(app, false, true, NUX::wstring()), console_(target)
{
}

bool winConsole::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    missing_.clear();
    auto* box = findWidget<NUX::GUI::richtextbox>(prefix() + "gText");
    auto* clear = findWidget<NUX::GUI::button>(prefix() + "gClear");
    auto* close = findWidget<NUX::GUI::button>(prefix() + "gClose");
    if (!reportMissing("winConsole"))
        return false;
    if (dialog_ != nullptr)
        dialog_->modal = false; // the console stays open beside the work
    bindClick<&winConsole::onClear>(clear, this);
    bindClick<&winConsole::onCloseDialog>(close, this);
    // Attached only after each lookup has succeeded, so the console does not write to an
    // incomplete window.
    if (console_ != nullptr)
        console_->attach(box);
    return true;
}

// Called from the main window's update once this window has been built, and it moves newly printed
// lines into the box even while the dialog is hidden.
bool winConsole::update()
{
    if (console_ != nullptr)
        console_->updateWidget(nullptr, nullptr);
    return true;
}

void winConsole::onClear(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (console_ != nullptr)
        console_->clear();
}
