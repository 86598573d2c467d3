#include "framework_types/pages/winWizard.h"

#include "framework_types/applicationInterface.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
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
    for (auto& [state, step] : steps)
        if (step != nullptr)
            step->setGuiLanguage();
}

void winWizard::draw() {}
void winWizard::onLastMileRender() {}
void winWizard::show() { gwAppWindowInterface::show(); }

void winWizard::onNew()
{
    clearPreviewModel();
    for (auto& [state, step] : steps)
        if (step != nullptr)
            step->onNew();
}

void winWizard::computeEngineVisibleDelegate(void* data)
{
    const auto it = visibleHandles.find(data);
    visibleHandles[data] = it == visibleHandles.end() ? true : it->second;
}

void winWizard::reservePreviewModel(std::uint64_t handles, std::uint64_t models)
{
    if (handles > previewHandles.max_size() || models > previewModels.max_size())
        throw std::length_error("vector<T> too long");
    previewHandles.reserve(static_cast<std::size_t>(handles));
    previewModels.reserve(static_cast<std::size_t>(models));
    previewBits.reserve(static_cast<std::size_t>((models + 31) / 32));
    previewCount = static_cast<int>(previewHandles.size());
}

void winWizard::clearPreviewModel()
{
    std::vector<NUX::MESH::EDITING::editMeshNode> models = std::move(previewModels);
    previewModels = {};
    models.clear();
    models.shrink_to_fit();
    std::vector<void*>().swap(previewHandles);
    std::vector<std::uint32_t>().swap(previewBits);
    previewBitCount = 0;
    // Listeners hear of the clearing even when there was nothing to clear.
    if (previewCount.cV() == 0)
        previewCount.touch();
    else
        previewCount = 0;
}

void winWizard::addPreviewModel(const NUX::MESH::EDITING::editMeshNode& model, void* handle)
{
    previewModels.push_back(model);
    previewHandles.push_back(handle);
    if (previewBitCount % 32 == 0)
        previewBits.push_back(0);
    previewBits.back() |= 1u << (previewBitCount % 32);
    ++previewBitCount;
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
void gwView::onNew() { modelIndex = 0; }
void gwView::onLastMileRender() {}

// ---- gw6View

gw6View::gw6View(NUX::SYSTEM::winBase* parent, NUX::ulong32 state)
    : gwAppWindowInterface(parent, nullptr, CAM_MODE_FIXED), winPlugin(CAM_VIEW_COUNT), myState(state)
{
}

bool gw6View::init() { return gwAppWindowInterface::init(); }
bool gw6View::widgetsInit() { return widgetsEngineInit() && gwAppWindowInterface::widgetsInit(); }
bool gw6View::widgetsEngineInit() { return true; }
void gw6View::setGuiLanguage() {}
void gw6View::resizeUpdate() { gwAppWindowInterface::resizeUpdate(); }

bool gw6View::update()
{
    box.setNull();
    for (std::size_t g = 0; g < getGroupCount(); ++g)
        for (std::size_t i = 0; i < getModelsCount(g); ++i)
            if (const NUX::MESH::EDITING::editMeshNode* m = getModel(i, g)) {
                const auto b = m->getEditMesh()->computeBoundingBox();
                box.add(NUX::MATH::point3<float>(b.min.x, b.min.y, b.min.z));
                box.add(NUX::MATH::point3<float>(b.max.x, b.max.y, b.max.z));
            }
    return gwAppWindowInterface::update();
}

void gw6View::draw() {}
void gw6View::show() { gwAppWindowInterface::show(); }

void gw6View::onNew()
{
    clearModelsData();
    box.setNull();
}

NUX::MATH::matrix4<float> gw6View::viewMatrix(CAM_VIEW_MODE mode, float distance) const
{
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
    lastSet = set;
    if (target_ == nullptr)
        return;
    ++draws_;
    if (drawnDelegate)
        drawnDelegate->invoke();
}

void gwRenderToTexture::onLastMileRender() {}
