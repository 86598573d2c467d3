/*
 * Implements a wizard window with its steps and preview models, a single-model view, a page with
 * six fixed views, and a small object that counts and announces texture drawings. The wizard
 * forwards its commands to the steps registered in its map and keeps the preview vectors, the bit
 * words and the observable count in step. The six-view page hangs the plug-in's meshes under one
 * node that all its views share. Its owner drives it through followState, which swaps the views
 * with the main window's 3D view, while update refreshes the meshes and frames the cameras on
 * their box. widgetsInit must succeed before the views exist, so later calls test their pointers.
 */
#include "framework_types/pages/winWizard.h"

#include "framework_types/applicationInterface.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/scene/transformState.h"

#include <limits>
#include <stdexcept>
#include <utility>

// ---- winWizard

winWizard::winWizard(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name_)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), name(name_)
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

winWizard::~winWizard() { scene_.clear(); }

bool winWizard::init() { return gwAppWindowInterface::init(); }

// The workflow list loads first, and its failure ends the set-up with a report. The && then runs
// the hook widgetsEngineInit before the base class, so a derived page that returns false there
// also stops the base set-up.
bool winWizard::widgetsInit()
{
    missing_.clear();
    if (!workflow.widgetInit(getGui(), frameworkApplication())) {
        missing_.push_back("gToolboxWorkflow_gList");
        return reportMissing("winWizard");
    }
    return widgetsEngineInit() && gwAppWindowInterface::widgetsInit();
}

bool winWizard::widgetsEngineInit() { return true; }

void winWizard::setGuiLanguage()
{
    // The map holds plain pointers that this class never deletes, and an entry may be null, hence
    // the test.
    for (auto& [state, step] : steps)
        if (step != nullptr)
            step->setGuiLanguage();
}

void winWizard::draw() {}
void winWizard::onLastMileRender() {}
void winWizard::show() { gwAppWindowInterface::show(); }

void winWizard::onNew()
{
    // The preview goes before the steps hear of the command, so a step's onNew already sees an
    // empty preview and may add models of its own.
    clearPreviewModel();
    for (auto& [state, step] : steps)
        if (step != nullptr)
            step->onNew();
}

void winWizard::computeEngineVisibleDelegate(void* data)
{
    // A handle asked about for the first time becomes visible; a known one keeps its stored value.
    // A derived class can override this to decide otherwise.
    const auto it = visibleHandles.find(data);
    visibleHandles[data] = it == visibleHandles.end() ? true : it->second;
}

void winWizard::reservePreviewModel(std::uint64_t handles, std::uint64_t models)
{
    // Both limits are tested before the first reserve, so an impossible request leaves every
    // capacity as it was.
    if (handles > previewHandles.max_size() || models > previewModels.max_size())
        throw std::length_error("vector<T> too long");
    previewHandles.reserve(static_cast<std::size_t>(handles));
    previewModels.reserve(static_cast<std::size_t>(models));
    // The bits are packed 32 to a word and rounded up: 32 models need (32 + 31) / 32 = 1 word, 33
    // need 2.
    previewBits.reserve(static_cast<std::size_t>((models + 31) / 32));
    previewCount = static_cast<int>(previewHandles.size());
}

void winWizard::clearPreviewModel()
{
    // The models move into a local first, so the member is already empty while their destructors
    // run.
    std::vector<NUX::MESH::EDITING::editMeshNode> models = std::move(previewModels);
    previewModels = {};
    models.clear();
    models.shrink_to_fit();
    // Swapping with an empty vector also gives back the memory, which clear() would keep. Capacity
    // reserved earlier is therefore gone and has to be requested again.
    std::vector<void*>().swap(previewHandles);
    std::vector<std::uint32_t>().swap(previewBits);
    previewBitCount = 0;
    // Listeners hear of the clearing even when there was nothing to clear.
    if (previewCount.cV() == 0)
        previewCount.touch();
    else
        previewCount = 0;
}

// Appending can reallocate the vector, which invalidates pointers obtained earlier from
// getPreviewModel; reserving enough models beforehand avoids that.
void winWizard::addPreviewModel(const NUX::MESH::EDITING::editMeshNode& model, void* handle)
{
    previewModels.push_back(model);
    previewHandles.push_back(handle);
    // A new word starts at each multiple of 32. The 33rd model arrives with previewBitCount = 32,
    // so a zero word is added and its bit 0 is set. The last word is the right one only while
    // previewBits and previewBitCount are reset together.
    if (previewBitCount % 32 == 0)
        previewBits.push_back(0);
    previewBits.back() |= 1u << (previewBitCount % 32);
    ++previewBitCount;
    // The count is set last, so its listeners find the model, the handle and the bit already in
    // place.
    previewCount = static_cast<int>(previewHandles.size());
}

// ---- gwView

gwView::gwView(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), name_(name)
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

bool gwView::init() { return gwAppWindowInterface::init(); }
bool gwView::widgetsInit() { return widgetsEngineInit() && gwAppWindowInterface::widgetsInit(); }
bool gwView::widgetsEngineInit() { return true; }
void gwView::setGuiLanguage() {}

bool gwView::update()
{
    ++frames;
    return gwAppWindowInterface::update();
}

void gwView::draw() {}
void gwView::show() { gwAppWindowInterface::show(); }
// A new case starts again at the first model; the frame counter keeps running.
void gwView::onNew() { modelIndex = 0; }
void gwView::onLastMileRender() {}

// ---- gw6View

gw6View::gw6View(NUX::SYSTEM::winBase* parent, NUX::ulong32 state)
    : gwAppWindowInterface(parent, nullptr, CAM_MODE_FIXED), winPlugin(CAM_VIEW_COUNT), myState(state)
{
}

gw6View::~gw6View()
{
    // The views let go of their canvases before the panel holding those canvases is removed. A
    // page whose widgetsInit failed has null entries here.
    for (auto& view : views_)
        if (view)
            view->unbind();
    // The meshes are not owned by this page, so they must leave models_ before that node is
    // destroyed.
    for (NUX::MESH::EDITING::editMeshNode* m : shownModels_)
        m->disconnect(&models_, true);
    models_.disconnect();
    // The views went into the main window's body: they leave it with the page.
    if (viewsPanel_ != nullptr && getGui() != nullptr)
        getGui()->removeWidget(viewsPanel_);
    // followState may have hidden the main 3D view; without this it would stay hidden after the
    // page is gone.
    if (mainView_ != nullptr)
        mainView_->setVisible(true);
}

bool gw6View::init() { return gwAppWindowInterface::init(); }
bool gw6View::widgetsInit() { return widgetsEngineInit() && gwAppWindowInterface::widgetsInit(); }

bool gw6View::widgetsEngineInit()
{
    const std::string p = "gw6View_";
    if (!loadDescriptor("gw6View", p))
        return false;
    // All the lookups run before reportMissing decides, so one report can cover every absent
    // widget.
    missing_.clear();
    for (std::size_t i = 0; i < captionLabels_.size(); ++i)
        captionLabels_[i] = findWidget<NUX::GUI::label>(p + "gCaption" + std::to_string(i));
    viewsPanel_ = findWidget(p + "gViews");
    NUX::GUI::canvas* canvases[CAM_VIEW_COUNT] = {};
    for (int i = 0; i < CAM_VIEW_COUNT; ++i)
        canvases[i] = findWidget<NUX::GUI::canvas>(p + "gView" + std::to_string(i));
    if (!reportMissing("gw6View"))
        return false;
    // The views stand in the main window's body, beside its 3D view.
    NUX::GUI::widget* body = getGui()->getWidget("win_gBody");
    mainView_ = getGui()->getWidget("win_gView");
    if (body != nullptr)
        NUX::COMMON::adoptWidget(body, viewsPanel_);
    // The panel starts hidden. shownState_ is still -1, so the first followState applies the real
    // state whatever it is.
    viewsPanel_->setVisible(false);
    // Angles are in radians, in CAM_VIEW_MODE order: half a turn for the second view, a quarter
    // turn either way for the next two. The last two tilt by 1.5, just short of a right angle
    // (about 1.5708).
    static const float yaw[CAM_VIEW_COUNT] = {0.0f, 3.14159265f, -1.5707963f, 1.5707963f, 0.0f, 0.0f};
    static const float pitch[CAM_VIEW_COUNT] = {0.0f, 0.0f, 0.0f, 0.0f, 1.5f, -1.5f};
    for (int i = 0; i < CAM_VIEW_COUNT; ++i) {
        views_[i] = std::make_unique<NUX::GUI::sceneView>();
        views_[i]->bind(canvases[i]);
        views_[i]->yaw = yaw[i];
        views_[i]->pitch = pitch[i];
        // All six views get the same node, so a mesh connected once to models_ appears in each of
        // them.
        models_.connect(&views_[i]->root(), false);
    }
    return true;
}

NUX::GUI::sceneView* gw6View::getView(CAM_VIEW_MODE mode) const
{
    return mode >= 0 && mode < CAM_VIEW_COUNT ? views_[mode].get() : nullptr;
}

void gw6View::setGuiLanguage()
{
    for (std::size_t i = 0; i < captionLabels_.size(); ++i)
        if (captionLabels_[i] != nullptr)
            captionLabels_[i]->setCaption(captions[i], true);
}

void gw6View::resizeUpdate() { gwAppWindowInterface::resizeUpdate(); }

void gw6View::followState()
{
    applicationInterface* app = frameworkApplication();
    // A missing application or state manager counts as not shown.
    const bool shown = app != nullptr && app->stateManager != nullptr && app->stateManager->currentState.cV() == myState;
    // Only a change passes, so calling this every frame is cheap and does not override visibility
    // set elsewhere in between.
    if (int(shown) == shownState_)
        return;
    shownState_ = int(shown);
    NUX::GUI::widget::setVisible(shown);
    if (viewsPanel_ != nullptr)
        viewsPanel_->setVisible(shown);
    // The main view and the panel share the window's body, so exactly one of them is visible.
    if (mainView_ != nullptr)
        mainView_->setVisible(!shown);
    if (shown)
        show();
}

void gw6View::showModels()
{
    std::vector<NUX::MESH::EDITING::editMeshNode*> now;
    for (std::size_t i = 0; i < getModelsCount(0); ++i)
        if (NUX::MESH::EDITING::editMeshNode* m = getModel(i, 0))
            now.push_back(m);
    // Pointers and their order are compared, so the node is rebuilt only when the set of meshes
    // changes, not when a mesh is edited.
    if (now == shownModels_)
        return;
    for (NUX::MESH::EDITING::editMeshNode* m : shownModels_)
        m->disconnect(&models_, true);
    shownModels_ = now;
    for (NUX::MESH::EDITING::editMeshNode* m : shownModels_)
        m->connect(&models_, false);
}

bool gw6View::update()
{
    followState();
    showModels();
    // The box is rebuilt each time from all groups, so edits and moved models are followed,
    // whereas showModels draws group 0 alone.
    box.setNull();
    for (std::size_t g = 0; g < getGroupCount(); ++g)
        for (std::size_t i = 0; i < getModelsCount(g); ++i)
            if (const NUX::MESH::EDITING::editMeshNode* m = getModel(i, g)) {
                const auto b = m->getEditMesh()->computeBoundingBox();
                box.add(NUX::MATH::point3<float>(b.min.x, b.min.y, b.min.z));
                box.add(NUX::MATH::point3<float>(b.max.x, b.max.y, b.max.z));
            }
    // Without a model the box stays null and the views keep their last framing. The radius is held
    // to at least 1, so a tiny model of radius 0.2 is framed as if it were 1.
    if (!box.isNull())
        for (auto& view : views_)
            if (view)
                view->frame(box.getCenter(), std::max(box.getRadius(), 1.0f));
    return gwAppWindowInterface::update();
}

void gw6View::draw() {}

void gw6View::show()
{
    gwAppWindowInterface::show();
    setGuiLanguage();
}

void gw6View::onNew()
{
    // The meshes leave the views before their entries delete them.
    for (NUX::MESH::EDITING::editMeshNode* m : shownModels_)
        m->disconnect(&models_, true);
    shownModels_.clear();
    clearModelsData();
    box.setNull();
}

NUX::MATH::matrix4<float> gw6View::viewMatrix(CAM_VIEW_MODE mode, float distance) const
{
    // A local camera is used, so asking for a matrix does not disturb the views on screen.
    NUX::RENDERING::cameraState camera;
    setViewToCameraState(mode, &camera, distance);
    return camera.view().cV();
}

// ---- gwRenderToTexture

bool gwRenderToTexture::init(applicationInterface* app)
{
    app_ = app;
    return app_ != nullptr;
}

void gwRenderToTexture::draw(workSheet::CROWN_SET set)
{
    // The set is remembered even without a target, but the counter and the delegate move only when
    // there is one.
    lastSet = set;
    if (target_ == nullptr)
        return;
    ++draws_;
    if (drawnDelegate)
        drawnDelegate->invoke();
}

void gwRenderToTexture::onLastMileRender() {}
