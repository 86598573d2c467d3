// The sculpt page: a model of the case sculpted with the brush tools of the
// sculpt panel (right drags on the model in the 3D view), each stroke undoable,
// and, when an antagonist is given, coloured by its distance to it with the
// distance legend. Back restores the model as it was; Next keeps the strokes.
#pragma once

#include "framework_types/gui/gSculpt.h"
#include "framework_types/gui/gVolumeDistance.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/mesh/modifier/sculptModifier.h"
#include "engine_types/system/engineBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NUX::GUI {
class toolbox;
}

class gwSculpt : public gwAppWindowInterface {
public:
    gwSculpt(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name,
             NUX::ulong32 state);
    gwSculpt(const gwSculpt&) = delete;
    gwSculpt& operator=(const gwSculpt&) = delete;
    ~gwSculpt() override;

    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    // Gives the 3D view's right drags to the brush.
    void show() override;
    // While the page is shown the brush takes the view's right drags.
    bool update() override;
    // No model, no history, the default brush.
    void onNew() override;
    // Loads gwSculpt.nui (ids gPanel, gInfo), the sculpt panel and the distance legend.
    bool widgetsInit() override;
    // Back: every stroke undone.
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Next: the strokes are kept (delegateSave).
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // Next of the container is enabled while no stroke is being drawn.
    virtual void addNextEngineParams(NUX::SYSTEM::engineBase<bool>* rule);
    virtual bool evaluateNextEngineParams(NUX::SYSTEM::engineBase<bool>* rule);
    // Keeps the strokes: the history is dropped.
    virtual void delegateSave();
    virtual void widgetsEngineInit();

    // The model to sculpt (not owned; null: none) and the one it is measured
    // against (null: no distance colouring).
    void setModel(NUX::MESH::EDITING::editMeshNode* model, NUX::MESH::EDITING::editMeshNode* antagonist);
    NUX::MESH::EDITING::editMeshNode* getModel() const { return model_; }
    NUX::GUI::toolbox* getToolbox() const;
    std::size_t getStrokeCount() const;

    NUX::COMMON::displaySG scene;
    NUX::COMMON::gVolumeDistance distance{2, 0.5f};
    gSculpt sculpt;
    NUX::MESH::EDITING::MODIFIER::sculptDescriptor descriptor;
    std::string name;
    NUX::ulong32 myState = 0;
    std::map<NUX::ulong32, std::uint64_t> strokes;

protected:
    // Before a stroke starts: a page that sculpts several meshes hands the
    // one under the ray to the panel here (the history keeps each stroke's
    // own mesh). By default the model stays.
    virtual void chooseStrokeMesh(const NUX::MESH::EDITING::ray3f& ray) { (void)ray; }
    // After a stroke, undo or redo: the changed meshes are drawn anew.
    virtual void meshesChanged();

private:
    // Hands the view's drags to the panel, so a stroke's end is reported.
    class dragForwarder : public NUX::MESH::EDITING::MANIPULATOR::manipulator {
    public:
        dragForwarder(gwSculpt& page, gSculpt& panel, const NUX::COMMON::pageSceneGate& shown)
            : page_(page), panel_(panel), shown_(shown)
        {
        }
        // A stroke starts only on the page's own view while it is shown.
        void onMouseDragEnter(int x, int y, NUX::MESH::EDITING::ray3f& ray) override
        {
            if (!shown_.isPageShown())
                return;
            page_.chooseStrokeMesh(ray);
            panel_.onMouseDragEnter(x, y, ray);
        }
        void onMouseDrag(int x, int y, NUX::MESH::EDITING::ray3f& ray) override { panel_.onMouseDrag(x, y, ray); }
        void onMouseDragLeave(int x, int y, NUX::MESH::EDITING::ray3f& ray) override { panel_.onMouseDragLeave(x, y, ray); }
        void render(NUX::RENDERING::renderingContext* context) override { panel_.render(context); }

    private:
        gwSculpt& page_;
        gSculpt& panel_;
        const NUX::COMMON::pageSceneGate& shown_;
    };
    void onStroke();
    void showInfo();
    NUX::COMMON::pageSceneGate gate_;
    dragForwarder forwarder_{*this, sculpt, gate_};
    NUX::MESH::EDITING::editMeshNode* model_ = nullptr;
    NUX::MESH::EDITING::editMeshNode* antagonist_ = nullptr;
    NUX::GUI::label* info_ = nullptr;
};

// The container of the sculpt page: it creates its page in widgetsInit.
class gwWizardContainerSculpt : public gwWizardContainer {
public:
    gwWizardContainerSculpt(NUX::SYSTEM::winBase* parent, const std::string& name, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerSculpt() override;
    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    gwSculpt* getPage() const { return page_.get(); }

protected:
    bool widgetsInit() override;
    // The page this container shows (a plain sculpt page by default).
    virtual std::unique_ptr<gwSculpt> createPage();

private:
    std::unique_ptr<gwSculpt> page_;
    std::uint64_t saved_ = 0;
};
