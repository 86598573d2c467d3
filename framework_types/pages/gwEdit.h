// Mesh editing pages: face selection with a rectangle and deletion (gwEdit
// with its selectionTool), hole filling (gwHoleFilling) and decimation
// (gwDeci), each on one model with undo and redo of its changes, and their
// containers. The containers are completed by the program: commitModel
// hands the edited model back to the case when Next is pressed.
#pragma once

#include "framework_types/applicationInterface.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMesh.h"
#include "engine_types/scene/node.h"
#include "engine_types/system/flags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Undo and redo of a model by whole snapshots.
class meshHistory {
public:
    // Keeps the model as it is before a change; the redo steps are dropped.
    void before(const NUX::MESH::EDITING::editMeshNode& model);
    bool undo(NUX::MESH::EDITING::editMeshNode& model);
    bool redo(NUX::MESH::EDITING::editMeshNode& model);
    void clear() { undo_.clear(), redo_.clear(); }
    std::size_t undoCount() const { return undo_.size(); }

private:
    std::vector<NUX::MESH::editMesh> undo_, redo_;
};

// The rubber band of a face selection: the rectangle between the press and
// the pointer, in normalised view coordinates (-1..1).
class selectionTool : public NUX::SG::node {
public:
    void render(NUX::RENDERING::renderingContext* context) override;
    // Selects (or with `remove`, deselects) the live faces whose centre,
    // taken through `viewProjection`, falls in the rectangle; returns their number.
    NUX::ulong32 select(NUX::MESH::EDITING::editMeshNode& model, const NUX::MATH::matrix4<float>& viewProjection,
                        bool remove) const;

    NUX::MATH::point2<float> start{0.0f, 0.0f}, end{0.0f, 0.0f};
    NUX::SYSTEM::flags<int> toolFlags;
    std::uint64_t renders = 0;
};

// The common part of the three pages: the model edited and its history.
class gwMeshEditPage : public gwAppWindowInterface {
public:
    gwMeshEditPage(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name,
                   const std::string& descriptor);
    ~gwMeshEditPage() override;
    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    void onNew() override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Loads the page's descriptor (ids gPanel, gInfo, gAction, gUndo, gRedo).
    bool widgetsInit() override;

    // The model edited (not owned; null: none).
    void setModel(NUX::MESH::EDITING::editMeshNode* model);
    NUX::MESH::EDITING::editMeshNode* getModel() const { return model_; }
    meshHistory& getHistory() { return history_; }
    // What the action button does; true when the model changed.
    virtual bool action() = 0;

    NUX::MATH::axisAlignedBox3<float> box;

protected:
    virtual void showInfo() = 0;
    void changed();
    NUX::GUI::label* info_ = nullptr;
    NUX::GUI::panel* panel_ = nullptr;
    std::string name_;

private:
    void onAction(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onUndoClick(const NUX::SYSTEM::INPUT::inputEvent* event) { onUndo(event); }
    void onRedoClick(const NUX::SYSTEM::INPUT::inputEvent* event) { onRedo(event); }
    std::string descriptor_;
    NUX::MESH::EDITING::editMeshNode* model_ = nullptr;
    meshHistory history_;
    NUX::COMMON::displaySG scene_;
    NUX::COMMON::pageSceneGate gate_;
};

class gwEdit : public gwMeshEditPage {
public:
    gwEdit(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    // Next deletes nothing more: the selection is cleared.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Deletes the selected faces (and the vertices left unused).
    bool action() override;
    selectionTool tool;

protected:
    void showInfo() override;
};

class gwHoleFilling : public gwMeshEditPage {
public:
    gwHoleFilling(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Fills every hole of the model.
    bool action() override;
    std::uint64_t holes = 0, filled = 0;

protected:
    void showInfo() override;
};

class gwDeci : public gwMeshEditPage {
public:
    gwDeci(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    bool widgetsInit() override;
    // Decimates the model to the percentage of its faces the input gives.
    bool action() override;
    gSetValue& getPercentage() { return percentage_; }

protected:
    void showInfo() override;

private:
    gSetValue percentage_;
};

// The containers: each creates its page, keeps its own next and cancel
// numbers, and on Next calls commitModel before moving on.
template <typename Page>
class gwWizardContainerMeshEdit : public gwWizardContainer {
public:
    gwWizardContainerMeshEdit(NUX::SYSTEM::winBase* parent, const std::string& name, NUX::CAM::trackballNode* trackball)
        : gwWizardContainer(parent, name, trackball)
    {
    }
    void setGuiLanguage() override { gwWizardContainer::setGuiLanguage(); }
    void show() override { gwWizardContainer::show(); }
    void onNew() override { gwWizardContainer::onNew(); }
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* e) override { gwWizardContainer::onPrev(e); }
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* e) override
    {
        if (page_ != nullptr)
            page_->onNext(e);
        if (page_ != nullptr && page_->getModel() != nullptr)
            commitModel(*page_->getModel());
        if (page_ != nullptr)
            page_->getHistory().clear();
        endNext();
        if (next_ != noState && frameworkApplication() != nullptr && frameworkApplication()->stateManager != nullptr)
            frameworkApplication()->stateManager->changeTo(next_);
    }
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* e) override { gwWizardContainer::onCancel(e); }
    // Hands the edited model to the case (the program's part).
    virtual void commitModel(NUX::MESH::EDITING::editMeshNode& model) = 0;

    void setNextState(NUX::ulong32 s) { next_ = s; }
    void setCancelState(NUX::ulong32 s) { cancel_ = s; setMyCancelState(s); }
    NUX::ulong32 getNextState() const { return next_; }
    NUX::ulong32 getCancelState() const { return cancel_; }
    Page* getPage() const { return page_.get(); }

protected:
    bool widgetsInit() override
    {
        page_ = std::make_unique<Page>(this, getTrackball(), getName() + "Page");
        page_->owner = this;
        page_->setSceneView(getSceneView());
        addChild(page_.get());
        if (!gwWizardContainer::widgetsInit())
            return false;
        page_->markInitialised();
        return page_->init();
    }

private:
    std::unique_ptr<Page> page_;
    NUX::ulong32 next_ = 0;
    NUX::ulong32 cancel_ = 0;
};

using gwWizardContainerEdit = gwWizardContainerMeshEdit<gwEdit>;
using gwWizardContainerHoleFilling = gwWizardContainerMeshEdit<gwHoleFilling>;
using gwWizardContainerDeci = gwWizardContainerMeshEdit<gwDeci>;
