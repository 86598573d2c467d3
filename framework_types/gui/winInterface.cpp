/*
 * Supplies the shared behaviour of framework windows: two-step start-up, widget lookup by name,
 * and the commands that turn, magnify and project a view. init runs widgetsInit until the
 * initialised flag is set, then sets the texts. Click handlers read the command from the end of
 * the source widget's name and pass it to setView or setMagnify, which act on the scene view when
 * one is set and on the trackball otherwise. gWinInterface joins this to an engine window using
 * its parent's GUI and rendering context, and gwAppWindowInterface adds a page's state.
 */
#include "framework_types/gui/winInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/scene/cameraNodes.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/application.h"
#include "framework_types/applicationInterface.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr float pi = 3.14159265f;

// The size test must come first: the subtraction is unsigned and would wrap for a text shorter
// than the tail. For "main_gViewLeft" and "Left" it compares the 4 characters from position 14 - 4
// = 10.
bool endsWith(const NUX::wstring& text, const char16_t* tail)
{
    const NUX::wstring t(tail);
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// The cast is unchecked, so handlers that use this may only be bound to events whose source is a
// widget.
const NUX::GUI::widget* sourceOf(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    return event != nullptr ? reinterpret_cast<const NUX::GUI::widget*>(event->source) : nullptr;
}
} // namespace

// ---- winInterface

winInterface::winInterface(NUX::SYSTEM::winBase* window, NUX::CAM::trackballNode* trackball)
    : sceneController(window), window_(window), trackball_(trackball)
{
    camera_ = trackball;
}

winInterface::winInterface(const winInterface& other) = default;

// Leaves window_, the parent handles, the initialised flag and the list of misses alone, so the
// target stays tied to its own window and widgets.
winInterface& winInterface::operator=(const winInterface& other)
{
    if (this == &other)
        return *this;
    camera_ = other.camera_;
    sceneController = other.sceneController;
    flags = other.flags;
    children = other.children;
    trackball_ = other.trackball_;
    sceneView_ = other.sceneView_;
    projection_ = other.projection_;
    return *this;
}

winInterface::~winInterface() = default;

bool winInterface::init()
{
    bool ok = true;
    // The flag is set by the base widgetsInit, so an override that fails before reaching it is
    // tried again on the next init. The texts are set even after a failure.
    if (!widgetsInitialised_)
        ok = widgetsInit();
    setGuiLanguage();
    return ok;
}

void winInterface::setGuiLanguage() {}
void winInterface::resizeUpdate() {}
bool winInterface::update() { return true; }
void winInterface::draw() {}
void winInterface::show(float, float, float, float, float, float) {}
void winInterface::show() {}
bool winInterface::deInit() { return true; }
void winInterface::onNew() {}

winInterface::CAM_PROJECTION_MODE winInterface::getProjection() { return projection_; }

// Places the eye on an axis through the origin and looks back at it: the front view at distance 5
// has its eye at (0, -5, 0) with z up.
void winInterface::setViewToCameraState(CAM_VIEW_MODE mode, NUX::RENDERING::cameraState* camera, float distance)
{
    if (camera == nullptr)
        return;
    using P = NUX::MATH::point3<float>;
    static const P eyes[CAM_VIEW_COUNT] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    // Top and bottom look along z, so their up vector has to be a y direction; an up vector
    // parallel to the line of sight gives no usable view matrix.
    static const P ups[CAM_VIEW_COUNT] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}};
    // An out-of-range mode, CAM_VIEW_COUNT included, becomes the front view, so the tables are not
    // read past their ends.
    const int m = mode >= 0 && mode < CAM_VIEW_COUNT ? mode : CAM_VIEW_FRONT;
    camera->initViewMatrix(NUX::MATH::matrix4<float>::getLookAtLH(eyes[m] * distance, P{0, 0, 0}, ups[m]));
}

void winInterface::setView(CAM_VIEW_MODE mode, bool)
{
    if (sceneView_ != nullptr) {
        static const float yaw[CAM_VIEW_COUNT] = {0.0f, pi, -pi / 2, pi / 2, 0.0f, 0.0f};
        // Angles are in radians; 1.5 stops just short of a quarter turn (about 1.571).
        static const float pitch[CAM_VIEW_COUNT] = {0.0f, 0.0f, 0.0f, 0.0f, 1.5f, -1.5f};
        const int m = mode >= 0 && mode < CAM_VIEW_COUNT ? mode : CAM_VIEW_FRONT;
        sceneView_->yaw = yaw[m];
        sceneView_->pitch = pitch[m];
    } else if (trackball_ != nullptr) {
        // Passes the trackball's current distance, so changing the view keeps the magnification.
        setViewToCameraState(mode, trackball_, trackball_->distance.cV());
    }
}

void winInterface::setMagnify(CAM_MAGNIFY_MODE mode)
{
    // The factor scales the viewing distance, so smaller means closer: from 10, zooming in gives 8
    // and zooming out gives 12.5.
    const float factor = mode == CAM_MAGNIFY_IN ? 1.0f / 1.25f : mode == CAM_MAGNIFY_OUT ? 1.25f : 1.0f;
    if (mode == CAM_MAGNIFY_FIT) {
        setTrackBallReset();
        return;
    }
    // The trackball is given the inverse of the distance factor: zooming in passes 1.25 where the
    // scene view's distance is multiplied by 0.8.
    if (sceneView_ != nullptr)
        sceneView_->distance *= factor;
    else if (trackball_ != nullptr)
        trackball_->zoom(1.0f / factor);
}

// Here the factor is a magnification, the opposite sense to the distance factor of the other
// overload: 2 halves the scene view's distance.
void winInterface::setMagnify(float factor)
{
    // Zero would divide the distance by zero and a negative factor would turn its sign.
    if (factor <= 0.0f)
        return;
    if (sceneView_ != nullptr)
        sceneView_->distance /= factor;
    else if (trackball_ != nullptr)
        trackball_->setScaleFactor(factor);
}

// Unlike setView, this resets both the scene view and the trackball when both are set. The scene
// view keeps its distance; only its angles return to the start, with a pitch of about 20 degrees.
void winInterface::setTrackBallReset()
{
    if (sceneView_ != nullptr) {
        sceneView_->yaw = 0.0f;
        sceneView_->pitch = 0.35f;
    }
    if (trackball_ != nullptr)
        trackball_->reset();
}

void winInterface::onChangeView(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    const NUX::GUI::widget* w = sourceOf(event);
    if (w == nullptr)
        return;
    // The order must match CAM_VIEW_MODE, because the index found is cast to the mode. A name
    // ending in "Left" stops at index 2, CAM_VIEW_LEFT; a name with none of these endings changes
    // nothing.
    static const char16_t* names[CAM_VIEW_COUNT] = {u"Front", u"Back", u"Left", u"Right", u"Top", u"Bottom"};
    for (int m = 0; m < CAM_VIEW_COUNT; ++m)
        if (endsWith(w->getName(), names[m])) {
            setView(static_cast<CAM_VIEW_MODE>(m), true);
            return;
        }
}

void winInterface::onChangeViewConstrain(const NUX::SYSTEM::INPUT::inputEvent* event) { onChangeView(event); }

void winInterface::onChangeProjection(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // Relies on the override of setProjection to store the new mode; if it returns without doing
    // so, the next call asks for the same mode again.
    setProjection(projection_ == CAM_PROJECTION_PARALLEL ? CAM_PROJECTION_PERSPECTIVE : CAM_PROJECTION_PARALLEL);
}

void winInterface::onChangeMagnify(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    const NUX::GUI::widget* w = sourceOf(event);
    // Whatever does not end in "Out" zooms in, including an event without a source.
    if (w != nullptr && endsWith(w->getName(), u"Out"))
        setMagnify(CAM_MAGNIFY_OUT);
    else
        setMagnify(CAM_MAGNIFY_IN);
}

void winInterface::onTrackBallReset(const NUX::SYSTEM::INPUT::inputEvent*) { setTrackBallReset(); }

bool winInterface::widgetsInit()
{
    // Overrides reach this call only once their own loading has succeeded, since the flag it sets
    // stops init from building the widgets again.
    doWidgetsInitialised();
    return true;
}

NUX::GUI::guiController* winInterface::getGui() const
{
    return window_ != nullptr ? window_->getGuiController() : nullptr;
}

applicationInterface* winInterface::frameworkApplication()
{
    // The cast gives null both when there is no application and when it is of another type, so
    // callers need one test only.
    return dynamic_cast<applicationInterface*>(NUX::SYSTEM::application::getInstance());
}

NUX::wstring winInterface::text(std::size_t number)
{
    const applicationInterface* app = frameworkApplication();
    return app != nullptr ? app->getText(number) : NUX::wstring();
}

NUX::GUI::widget* winInterface::lookUp(const std::string& name)
{
    NUX::GUI::guiController* gui = getGui();
    return gui != nullptr ? gui->getWidget(name) : nullptr;
}

// Does not empty the list, so widgetsInit must clear missing_ before a new round of lookups or
// earlier misses are reported again.
bool winInterface::reportMissing(const char* where)
{
    if (missing_.empty())
        return true;
    std::string names;
    for (const std::string& n : missing_)
        names += (names.empty() ? "" : ", ") + n;
    std::printf("%s::widgetsInit missing widgets: %s\n", where, names.c_str());
    return false;
}

// ---- gWinInterface

gWinInterface::gWinInterface(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : winInterface(nullptr, trackball),
      NUX::GUI::window(parent, parent != nullptr ? parent->getGuiController() : nullptr)
{
    // The window part exists only now: the interface's window is this one.
    window_ = static_cast<NUX::SYSTEM::winBase*>(this);
    // The base constructor was given a null window, so the controller is made again for the real
    // one.
    sceneController = NUX::SG::sgController(window_);
    // Sharing the parent's context is what lets setProjection read the size of the parent's
    // drawing area.
    setRenderingContext(parent != nullptr ? parent->getRenderingContext() : nullptr);
}

gWinInterface::gWinInterface(const gWinInterface& other)
    : winInterface(other), NUX::GUI::window(other), prefix_(other.prefix_)
{
    // The copied base part still points at the other object's window. Assignment needs no such
    // step, as it does not touch window_.
    window_ = static_cast<NUX::SYSTEM::winBase*>(this);
}

gWinInterface& gWinInterface::operator=(const gWinInterface& other)
{
    winInterface::operator=(other);
    NUX::GUI::window::operator=(other);
    prefix_ = other.prefix_;
    return *this;
}

gWinInterface::~gWinInterface()
{
    // Must happen in this destructor, while the window part and its link to the GUI still exist.
    if (NUX::GUI::guiController* gui = NUX::GUI::widget::getGuiController())
        gui->removeWidget(this); // removes the children; the window itself is not registered
    NUX::GUI::widget::disconnect();
}

void gWinInterface::resizeUpdate()
{
    const float x = getPositionX();
    setPositionX(x);
    const float y = getPositionY();
    setPositionY(y);
}

void gWinInterface::setProjection(CAM_PROJECTION_MODE mode)
{
    // The mode is not stored either, so getProjection keeps reporting the earlier one.
    if (camera_ == nullptr)
        return;
    projection_ = mode;
    NUX::RENDERING::renderingContext* context = getRenderingContext();
    // Without a context the 1 by 1 default gives a square aspect; a 1600 by 900 viewport gives
    // about 1.78.
    float width = 1.0f, height = 1.0f;
    if (context != nullptr) {
        width = static_cast<float>(context->viewportWidth.cV());
        height = static_cast<float>(context->viewportHeight.cV());
    }
    // A drawing area without height keeps a square aspect rather than dividing by zero.
    const float aspect = height > 0.0f ? width / height : 1.0f;
    camera_->initProjectionMatrix(mode != 0, 45.0f, aspect, 0.01f, 20.0f);
}

void gWinInterface::show(float x, float y, float width, float height, float minWidth, float minHeight)
{
    setRect2D(x, y, width, height);
    // The fraction is cut off, not rounded: 200.7 becomes 200.
    widgetLayout.minWidth = static_cast<std::int32_t>(minWidth);
    widgetLayout.minHeight = static_cast<std::int32_t>(minHeight);
    // A virtual call, so a derived window's own show() runs as well.
    show();
}

void gWinInterface::show() { setVisible(true); }

bool gWinInterface::loadDescriptor(const std::string& descriptor, const std::string& prefix)
{
    NUX::GUI::guiController* gui = NUX::GUI::widget::getGuiController();
    if (gui == nullptr) {
        std::printf("gWinInterface::loadDescriptor %s: the window has no GUI\n", descriptor.c_str());
        return false;
    }
    // Set before loading, so the prefix stays changed even if the GUI refuses the descriptor.
    prefix_ = prefix;
    return gui->openFromResource(descriptor, "nui", this, prefix, true);
}

bool gWinInterface::attachTo(NUX::GUI::widget* parent)
{
    NUX::GUI::guiController* gui = NUX::GUI::widget::getGuiController();
    // With neither a parent nor a GUI to supply the desktop, the parent stays null and the result
    // is false.
    if (parent == nullptr && gui != nullptr)
        parent = gui->getDesktop();
    return parent != nullptr && NUX::GUI::widget::connect(parent, true);
}

// ---- gwAppWindowInterface

gwAppWindowInterface::gwAppWindowInterface(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                                           CAM_MODE mode)
    : gWinInterface(parent, trackball), camMode(mode)
{
    showOnlyClientArea(true);
}

gwAppWindowInterface::gwAppWindowInterface(const gwAppWindowInterface& other) = default;
gwAppWindowInterface::~gwAppWindowInterface() = default;

bool gwAppWindowInterface::init() { return gWinInterface::init(); }

bool gwAppWindowInterface::update()
{
    ++updates;
    return gWinInterface::update();
}

void gwAppWindowInterface::show() { gWinInterface::show(); }

bool gwAppWindowInterface::widgetsInit()
{
    pageReady = true;
    return gWinInterface::widgetsInit();
}

void gwAppWindowInterface::renderGraphPaper() {}
void gwAppWindowInterface::onLastMileRender() {}

bool gwAppWindowInterface::onChangeRotationCenter(int x, int y,
                                                  std::vector<NUX::MESH::EDITING::editMeshNode*> meshes,
                                                  NUX::MATH::axisAlignedBox3<float> box)
{
    // Only the first mesh is handed on; the view is framed from the box, which is passed
    // unchanged.
    return onChangeRotationCenter(x, y, meshes.empty() ? nullptr : meshes.front(), box);
}

bool gwAppWindowInterface::onChangeRotationCenter(int, int, NUX::MESH::EDITING::editMeshNode*,
                                                  NUX::MATH::axisAlignedBox3<float> box)
{
    if (box.isNull())
        return false;
    // The result tells whether the box was usable, not whether a view moved: without a scene view
    // it is still true.
    if (sceneView_ != nullptr)
        sceneView_->frame(box.getCenter(), box.getRadius());
    return true;
}

void gwAppWindowInterface::onKeyUp(const NUX::SYSTEM::INPUT::inputEvent*) {}
void gwAppWindowInterface::onUndo(const NUX::SYSTEM::INPUT::inputEvent*) {}
void gwAppWindowInterface::onRedo(const NUX::SYSTEM::INPUT::inputEvent*) {}
