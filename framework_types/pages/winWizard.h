// The generic wizard window and its steps (winWizard, wizardChild), the
// single and six-direction model views (gwView, gw6View) and the object that
// renders a crown set into a texture (gwRenderToTexture).
//
// winWizard keeps preview models: editable meshes held by value with a
// caller's handle each, a bit per model and an observable count of handles.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/toolPanels.h"
#include "framework_types/gui/winInterface.h"
#include "framework_types/workSheet.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/rendering/sgController.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class renderTargetInstance;
}
namespace NUX::GUI {
class label;
class sceneView;
}

// One step of a winWizard: what the step does on the wizard's commands.
class wizardChild {
public:
    wizardChild() = default;
    wizardChild(const wizardChild&) = default;
    wizardChild& operator=(const wizardChild&) = default;
    virtual ~wizardChild() = default;

    virtual void onNew() {}
    virtual void show() {}
    virtual void setGuiLanguage() {}
    virtual void onPrev() {}
    virtual void onNext() {}
    virtual void onCancel() {}

    std::uint64_t userData = 0;
    std::int32_t index = 0;
    NUX::SYSTEM::fieldBase<bool> prevEnabled{true}, nextEnabled{true}, cancelEnabled{true}, shown{false};
    std::int32_t prevStep = -1, nextStep = -1, cancelStep = -1;
    std::string name;
    NUX::wstring title, help;
    std::uint64_t reserved = 0;
    bool done = false;
};

class winWizard : public gwAppWindowInterface {
public:
    winWizard(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    winWizard(const winWizard&) = delete;
    winWizard& operator=(const winWizard&) = delete;
    ~winWizard() override;

    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    // Forgets the preview models.
    void onNew() override;
    // Loads the workflow list (gToolboxWorkflow) under the page.
    bool widgetsInit() override;
    void onLastMileRender() override;
    virtual bool widgetsEngineInit();
    // Evaluates whether the preview of the handle `data` is shown.
    virtual void computeEngineVisibleDelegate(void* data);

    // Grows the capacities, in this order, of the handles (to `handles`), the
    // models (to `models`) and the bits ((models + 31) / 32 words), then sets
    // the count to the number of handles held. Sizes do not change. A
    // request beyond a vector's maximum throws std::length_error
    // ("vector<T> too long") before anything changes.
    void reservePreviewModel(std::uint64_t handles, std::uint64_t models);
    // Destroys every model, frees the handles and the bits, then sets the
    // count to 0 (its listeners are told even when it was 0 already).
    void clearPreviewModel();
    // Appends a model (copied) with its handle; the count follows.
    void addPreviewModel(const NUX::MESH::EDITING::editMeshNode& model, void* handle);
    // Model i and handle i; null for an index past their number.
    NUX::MESH::EDITING::editMeshNode* getPreviewModel(std::uint64_t i)
    {
        return i < previewModels.size() ? &previewModels[static_cast<std::size_t>(i)] : nullptr;
    }
    void* getPreviewHandleModel(std::uint64_t i)
    {
        return i < previewHandles.size() ? previewHandles[static_cast<std::size_t>(i)] : nullptr;
    }

    std::array<std::uint64_t, 5> values{};
    NUX::SYSTEM::fieldBase<int> previewCount{0};
    std::vector<NUX::MESH::EDITING::editMeshNode> previewModels;
    std::vector<void*> previewHandles;
    // One bit per preview model: shown.
    std::vector<std::uint32_t> previewBits;
    std::uint64_t previewBitCount = 0;
    gToolboxWorkflow workflow;
    std::map<NUX::ulong32, wizardChild*> steps;
    std::string name;
    std::map<void*, bool> visibleHandles;

private:
    NUX::COMMON::displaySG scene_;
};

// One model seen from one view direction.
class gwView : public gwAppWindowInterface {
public:
    gwView(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    bool init() override;
    void setGuiLanguage() override;
    bool update() override;
    void draw() override;
    void show() override;
    void onNew() override;
    bool widgetsInit() override;
    void onLastMileRender() override;
    virtual bool widgetsEngineInit();

    void setModelIndex(std::uint64_t index) { modelIndex = index; }
    std::uint64_t getModelIndex() const { return modelIndex; }

    std::uint64_t frames = 0;
    std::uint64_t reserved = 0;
    std::uint64_t modelIndex = 0;

private:
    std::string name_;
};

// Six views of the plug-in's models (front, back, left, right, top, bottom):
// the camera of view i looks along direction i at the models' box. The page
// is shown while "CURRENT_STATE" is its state: its column holds the three
// captions (gw6View.nui, prefix "gw6View_": gPanel, gCaption0..2), and its
// six views (gViews, canvases gView0..5) take the place of the main
// window's 3D view ("win_gView") in the window's body meanwhile.
class gw6View : public gwAppWindowInterface, public winPlugin {
public:
    gw6View(NUX::SYSTEM::winBase* parent, NUX::ulong32 state);
    ~gw6View() override;
    bool init() override;
    void setGuiLanguage() override;
    void resizeUpdate() override;
    bool update() override;
    void draw() override;
    void show() override;
    void onNew() override;
    bool widgetsInit() override;
    virtual bool widgetsEngineInit();

    // The camera of view `mode` at `distance` from the models' centre.
    NUX::MATH::matrix4<float> viewMatrix(CAM_VIEW_MODE mode, float distance) const;

    NUX::ulong32 myState = 0;
    std::array<NUX::wstring, 3> captions;
    NUX::MATH::axisAlignedBox3<float> box;

    // The view of direction `mode` (null before widgetsInit).
    NUX::GUI::sceneView* getView(CAM_VIEW_MODE mode) const;
    // The meshes the views draw now.
    std::size_t getShownModelCount() const { return shownModels_.size(); }
    // Shows the page and its views exactly while its state is current (its
    // owner calls it every frame: a hidden page gets no update of its own).
    void followState();

private:
    void showModels();
    std::array<std::unique_ptr<NUX::GUI::sceneView>, CAM_VIEW_COUNT> views_;
    NUX::SG::node models_;
    std::vector<NUX::MESH::EDITING::editMeshNode*> shownModels_;
    std::array<NUX::GUI::label*, 3> captionLabels_{};
    NUX::GUI::widget* viewsPanel_ = nullptr;
    NUX::GUI::widget* mainView_ = nullptr;
    int shownState_ = -1;
};

// Renders a crown set of the case into a render target at a resolution
// (thumbnails, reports): the render target instance and the scene are given
// by the caller; draw asks the renderer for the set and calls the delegate.
class gwRenderToTexture {
public:
    gwRenderToTexture(const gwRenderToTexture&) = delete;
    gwRenderToTexture& operator=(const gwRenderToTexture&) = delete;
    virtual ~gwRenderToTexture() = default;

    // False without an application.
    virtual bool init(applicationInterface* app);
    // Draws `set` into the render target (nothing without one); the
    // delegate is invoked after each drawing.
    virtual void draw(workSheet::CROWN_SET set);
    virtual void setRenderTargetInstance(NUX::RENDERING::renderTargetInstance* target) { target_ = target; }
    virtual void onLastMileRender();

    float getResolutionWidth() const { return width; }
    float getResolutionHeight() const { return height; }
    NUX::RENDERING::renderTargetInstance* getRenderTargetInstance() const { return target_; }
    std::uint64_t getDrawCount() const { return draws_; }

    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> drawnDelegate;
    NUX::SYSTEM::fieldBase<NUX::CORE::color> background{NUX::CORE::color(255, 255, 255, 255)};
    std::string name, fileName, folder;
    float width = 512.0f, height = 512.0f;
    NUX::SG::sgController sceneController;
    workSheet::CROWN_SET lastSet = workSheet::UPPER_CROWN;

private:
    applicationInterface* app_ = nullptr;
    NUX::RENDERING::renderTargetInstance* target_ = nullptr;
    std::uint64_t draws_ = 0;
};
