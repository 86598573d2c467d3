// The framework's window interfaces. winInterface is what every window of the
// program has: a camera, a scene-graph controller, two-step initialisation
// (init, then widgetsInit finding the window's widgets by name) and the
// per-frame update and draw. gWinInterface joins it with the engine's GUI
// window (pages, wizard containers, tool windows drawn inside the main
// window); gwAppWindowInterface is the page a wizard container shows.
//
// How a window is built (the pattern every window of the program follows):
//   - its widgets come from a `.nui` descriptor in resources/gui, loaded by
//     loadDescriptor under the window's name prefix ("<name>_"), with the
//     window itself as parent, and looked up again by name in widgetsInit;
//     a missing widget makes widgetsInit fail with one diagnostic line;
//   - its captions are text numbers of the language table (the descriptor's
//     `text` attributes, and getText(number) in setGuiLanguage);
//   - its commands are bound to members with input-event delegates
//     (bindClick) and enabled by conditions on the application state.
#pragma once

#include "engine_types/gui/widget.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/math/boundingVolume.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/rendering/sgController.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/flags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class cameraState;
}
namespace NUX::CAM {
class trackballNode;
}
namespace NUX::GUI {
class guiController;
class sceneView;
}
class applicationInterface;
class gwAppWindowInterface;

class winInterface {
public:
    enum CAM_PROJECTION_MODE : std::int32_t { CAM_PROJECTION_PARALLEL = 0, CAM_PROJECTION_PERSPECTIVE = 1 };
    enum CAM_VIEW_MODE : std::int32_t {
        CAM_VIEW_FRONT = 0, CAM_VIEW_BACK, CAM_VIEW_LEFT, CAM_VIEW_RIGHT, CAM_VIEW_TOP, CAM_VIEW_BOTTOM,
        CAM_VIEW_COUNT
    };
    enum CAM_MAGNIFY_MODE : std::int32_t { CAM_MAGNIFY_IN = 0, CAM_MAGNIFY_OUT = 1, CAM_MAGNIFY_FIT = 2 };

    // `window` is the engine window this interface belongs to (its own
    // winBase part); `trackball` the camera it turns (may be null).
    winInterface(NUX::SYSTEM::winBase* window, NUX::CAM::trackballNode* trackball);
    winInterface(const winInterface& other);
    winInterface& operator=(const winInterface& other);
    virtual ~winInterface();

    // Builds the widgets once (widgetsInit), then sets the texts.
    virtual bool init();
    // Sets every caption that the descriptor does not give as a text number.
    virtual void setGuiLanguage();
    virtual void resizeUpdate();
    virtual bool update();
    virtual void draw();
    virtual void show(float x, float y, float width, float height, float minWidth, float minHeight);
    virtual void show();
    virtual bool deInit();
    // Back to the state of a new case.
    virtual void onNew();
    virtual void setProjection(CAM_PROJECTION_MODE mode) = 0;
    virtual CAM_PROJECTION_MODE getProjection();
    virtual void setView(CAM_VIEW_MODE mode, bool animate);
    virtual void setMagnify(CAM_MAGNIFY_MODE mode);
    virtual void setMagnify(float factor);
    virtual void setTrackBallReset();
    // Handlers of the view commands; the source widget's name ends with the
    // view ("...Front", "...Left"...) or magnification ("...In", "...Out").
    virtual void onChangeView(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeViewConstrain(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeProjection(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeMagnify(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onTrackBallReset(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual int getGuiTopHeight() { return 0; }
    virtual int getGuiBottomHeight() { return 0; }
    // Finds the window's widgets by name; false (with a diagnostic naming
    // the first missing one) when the descriptor lacks one.
    virtual bool widgetsInit();

    void setParentHwnd(NUX::osHandle handle) { parentHwnd_ = handle; }
    void setParentHinstance(NUX::osHandle handle) { parentInstance_ = handle; }
    // Points `camera` at the view direction, `distance` from the centre.
    static void setViewToCameraState(CAM_VIEW_MODE mode, NUX::RENDERING::cameraState* camera, float distance);

    // ---- helpers for derived windows
    NUX::SYSTEM::winBase* getWinBase() const { return window_; }
    NUX::CAM::trackballNode* getTrackball() const { return trackball_; }
    NUX::RENDERING::cameraState* getCamera() const { return camera_; }
    void setCamera(NUX::RENDERING::cameraState* camera) { camera_ = camera; }
    // The 3D view the view commands act on (null: none; not owned).
    void setSceneView(NUX::GUI::sceneView* view) { sceneView_ = view; }
    NUX::GUI::sceneView* getSceneView() const { return sceneView_; }
    // The GUI the window's widgets are found in.
    virtual NUX::GUI::guiController* getGui() const;
    // The process's application (null when it is not a framework one).
    static applicationInterface* frameworkApplication();
    // Text `number` of the current language (empty without an application).
    static NUX::wstring text(std::size_t number);
    bool isWidgetsInitialised() const { return widgetsInitialised_; }
    // Names of the widgets looked up by widgetsInit and not found.
    const std::vector<std::string>& getMissingWidgets() const { return missing_; }

    NUX::SG::sgController sceneController;
    NUX::SYSTEM::flags<int> flags;
    // Child windows the window drives (pages, containers); not owned.
    std::vector<void*> children;

protected:
    // Looks `prefix + id` up and records a miss; the widget or null.
    template <typename T = NUX::GUI::widget>
    T* findWidget(const std::string& name)
    {
        T* w = dynamic_cast<T*>(lookUp(name));
        if (w == nullptr)
            missing_.push_back(name);
        return w;
    }
    NUX::GUI::widget* lookUp(const std::string& name);
    // Binds the click of `w` to a member (virtual members reach the override).
    template <auto Member, typename C>
    static void bindClick(NUX::GUI::widget* w, C* object)
    {
        if (w == nullptr)
            return;
        NUX::SYSTEM::INPUT::inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
        w->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    // A diagnostic line for the misses; true when there were none.
    bool reportMissing(const char* where);
    virtual void doWidgetsInitialised() { widgetsInitialised_ = true; }

    NUX::RENDERING::cameraState* camera_ = nullptr;
    NUX::SYSTEM::winBase* window_ = nullptr;
    NUX::CAM::trackballNode* trackball_ = nullptr;
    NUX::GUI::sceneView* sceneView_ = nullptr;
    NUX::osHandle parentHwnd_ = nullptr;
    NUX::osHandle parentInstance_ = nullptr;
    CAM_PROJECTION_MODE projection_ = CAM_PROJECTION_PERSPECTIVE;
    bool widgetsInitialised_ = false;
    std::vector<std::string> missing_;
};

// A framework window drawn inside another window. Children of a window
// share their parent's GUI controller and find their widgets in it.
class gWinInterface : public winInterface, public NUX::GUI::window {
public:
    gWinInterface(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    gWinInterface(const gWinInterface& other);
    gWinInterface& operator=(const gWinInterface& other);
    // Takes the widgets of its descriptor out of the GUI.
    ~gWinInterface() override;

    // One operation for both halves: the main loop (winBase side) and the
    // framework (winInterface side) reach the same body.
    bool init() override { return winInterface::init(); }
    bool update() override { return winInterface::update(); }
    void draw() override { winInterface::draw(); }
    void refresh() override { NUX::GUI::window::refresh(); }
    // Sets the position again, so the engine lays the window out anew.
    void resizeUpdate() override;
    // No camera: nothing. Otherwise the camera's projection for the drawing
    // area of the window's rendering context (45 degrees, near 0.01, far 20).
    void setProjection(CAM_PROJECTION_MODE mode) override;
    void show(float x, float y, float width, float height, float minWidth, float minHeight) override;
    void show() override;
    virtual const std::vector<gwAppWindowInterface*>* getvChild() const { return nullptr; }
    virtual bool isGwAppWindowInterface() const { return false; }

    // Loads `descriptor` (embedded resource name, "gwWizardContainer" for
    // gwWizardContainer.nui) with this window as parent and `prefix` before
    // every id. False when the GUI refused it (nothing added).
    bool loadDescriptor(const std::string& descriptor, const std::string& prefix);
    // Attaches the window under `parent` in the widget tree (the desktop when null).
    bool attachTo(NUX::GUI::widget* parent);
    const std::string& getPrefix() const { return prefix_; }

protected:
    std::string prefix_;
};

// A page of a wizard container: the work area shown while the container's
// state is current, with its own mesh node and the container's buttons.
class gwAppWindowInterface : public gWinInterface {
public:
    enum CAM_MODE : std::int32_t { CAM_MODE_TRACKBALL = 0, CAM_MODE_FIXED = 1 };

    gwAppWindowInterface(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, CAM_MODE mode);
    gwAppWindowInterface(const gwAppWindowInterface& other);
    gwAppWindowInterface& operator=(const gwAppWindowInterface& other) = default;
    ~gwAppWindowInterface() override;

    bool init() override;
    bool update() override;
    void show() override;
    bool widgetsInit() override;
    bool isGwAppWindowInterface() const override { return true; }
    virtual void onPrev(const NUX::SYSTEM::INPUT::inputEvent*) {}
    virtual void onNext(const NUX::SYSTEM::INPUT::inputEvent*) {}
    virtual void onCancel(const NUX::SYSTEM::INPUT::inputEvent*) {}
    virtual void renderGraphPaper();
    virtual void onLastMileRender();
    // Centres the view on the models' box; false when the box is empty.
    virtual bool onChangeRotationCenter(int x, int y, std::vector<NUX::MESH::EDITING::editMeshNode*> meshes,
                                        NUX::MATH::axisAlignedBox3<float> box);
    virtual bool onChangeRotationCenter(int x, int y, NUX::MESH::EDITING::editMeshNode* mesh,
                                        NUX::MATH::axisAlignedBox3<float> box);
    virtual void onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event);

    // The page's owning container (set by the container that creates it).
    void* owner = nullptr;
    NUX::SYSTEM::fieldBase<bool> graphPaperVisible{false};
    NUX::SYSTEM::fieldBase<bool> pageReady{false};
    CAM_MODE camMode = CAM_MODE_TRACKBALL;
    NUX::MESH::EDITING::editMeshNode pageMesh;
    std::uint64_t updates = 0;
};
