// The virtual base page (state 20): both arches with their bases in the 3D
// view, the outline corners, outline arrows, border arrows and height arrows
// dragged there with the right mouse button, undo and redo, the jaws linked
// or not, and the arch-with-base models exported as STL or OBJ. Next keeps
// the bases in the case; Cancel drops the edits.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "virtual_base/virtualBaseComputation.h"

#include <array>
#include <memory>

class gwVirtualBase : public NUX::COMMON::gwDisplaySG {
public:
    gwVirtualBase(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    gwVirtualBase(const gwVirtualBase&) = delete;
    gwVirtualBase& operator=(const gwVirtualBase&) = delete;

    bool init() override;
    void draw() override {}
    // Its scene draws the page's arches and bases (in place of the work
    // page's). Loads gwVirtualBase.nui (ids gPanel, gInfo, gHelp, gLinked, gUndo,
    // gRedo, gExportSTL, gExportOBJ).
    bool widgetsInit() override;
    void setGuiLanguage() override;

    // The values and commands shown for the computation (none: all off).
    void showComputation(NUX::ORTHOENGINE::virtualBaseComputation* c);

    NUX::GUI::label* info = nullptr;
    NUX::GUI::label* help = nullptr;
    NUX::GUI::checkbox* linked = nullptr;
    NUX::GUI::button* undo = nullptr;
    NUX::GUI::button* redo = nullptr;
    NUX::GUI::button* exportStl = nullptr;
    NUX::GUI::button* exportObj = nullptr;
    // Set by the container.
    class gwWizardContainerVirtualBase* container = nullptr;

private:
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* e) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* e) override;
    void onLinked(const NUX::SYSTEM::INPUT::inputEvent* e);
    void onExportStl(const NUX::SYSTEM::INPUT::inputEvent* e);
    void onExportObj(const NUX::SYSTEM::INPUT::inputEvent* e);
    std::string name_;
};

class gwWizardContainerVirtualBase : public gwWizardContainer {
public:
    using baseState = NUX::ORTHOENGINE::virtualBaseComputation::virtualBaseComputationCurrentState;
    static constexpr state myStateNumber = 20;

    gwWizardContainerVirtualBase(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerVirtualBase() override;

    void setGuiLanguage() override;
    bool update() override;
    // Drops the computation and its scene.
    void onNew() override;
    // Next keeps the bases in the case.
    void endNext() override;

    // The case's arch of a jaw (0 upper, 1 lower), null when it has none.
    virtual NUX::MESH::EDITING::editMeshNode* archMesh(unsigned jaw) = 0;
    // The bases the case keeps, null when it has none; keepBases stores them.
    virtual const baseState* storedBases() = 0;
    virtual void keepBases(const baseState& bases) = 0;

    gwVirtualBase* getPage() const { return page_.get(); }
    NUX::ORTHOENGINE::virtualBaseComputation* computation() const { return computation_.get(); }
    NUX::COMMON::displaySG& getScene() { return page_->scene; }
    // Builds the computation from the case's arches and the bases it keeps.
    bool start();
    // Writes the closed models next to `path` (its stem + "_up" / "_down");
    // false with a message to the user when they cannot be written.
    bool exportTo(const NUX::wstring& path, bool obj);
    void refresh() override;
    // A left click on an arch or a base picked in the 3D view: a second one
    // at the same place within 0.4 s is a double click, which adds or
    // removes a border point there (the view's pick carries no double click).
    void onPicked();

protected:
    bool widgetsInit() override;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    void stop();

    std::unique_ptr<gwVirtualBase> page_;
    std::unique_ptr<NUX::ORTHOENGINE::virtualBaseComputation> computation_;
    std::array<NUX::MESH::EDITING::editMeshNode, 2> arches_;
    NUX::SYSTEM::engineBase<bool> stateRule_;
    unsigned int shownChanges_ = ~0u;
    bool active_ = false;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> pickHook_;
    double lastPickSeconds_ = -1.0;
    NUX::MATH::point3<float> lastPick_{0.0f, 0.0f, 0.0f};
};
