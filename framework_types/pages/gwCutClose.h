// Cut and close: pages that cut a model of the display scene and close the
// opening, so the model stays a closed surface. The plane page cuts away
// what lies in front of a plane (the plane tool sets it) and caps the cut
// flat; the polyline page cuts out the surface inside a closed line picked on
// the model and fills the hole. Every cut can be undone on the page.
#pragma once

#include "framework_types/gui/gToolboxPlane.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/system/mutex.h"
#include "engine_types/system/undoRedoStack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::COMMON {

class gwCutCloseInterface : public gwDisplaySG {
public:
    gwCutCloseInterface(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name, ulong32 state);

    // Forgets the cuts' history.
    void onNew() override;
    bool widgetsInit() override;

    // The mesh types the page draws, and those a cut works on.
    virtual void makeMaskRender(std::vector<displaySG::meshType>& types) const;
    virtual void makeMaskForJob(std::vector<displaySG::meshType>& types) const;
    // Mesh `index` of the job's types in the current crown set; null past the end.
    virtual MESH::EDITING::editMeshNode* getMeshForJob(std::uint64_t index) const;

    // Undoes the last cut (the mesh gets back what it held); false when none.
    bool undoCut();
    std::size_t getCutCount() const { return history_.size(); }
    // The result of the last cut: faces of the cut model and whether it is closed.
    std::uint64_t lastFaceCount = 0;
    bool lastClosed = false;

protected:
    // Keeps the mesh as it is before a cut changes it.
    void remember(MESH::EDITING::editMeshNode* mesh);
    void remember(MESH::EDITING::editMeshNode* mesh, MESH::editMesh before);
    void showResult(GUI::label* info, bool done);

private:
    struct snapshot {
        MESH::EDITING::editMeshNode* node;
        MESH::editMesh mesh;
    };
    std::vector<snapshot> history_;
};

class gwCutClosePlane : public gwCutCloseInterface {
public:
    gwCutClosePlane(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name, ulong32 state);
    ~gwCutClosePlane() override;

    void setGuiLanguage() override;
    void draw() override;
    // Puts the plane in the middle of the models' box.
    void show() override;
    void onNew() override;
    // Loads gwCutClosePlane.nui (ids gPanel, gInfo, gCut, gUndo) and the plane tool.
    bool widgetsInit() override;
    // Next keeps the cuts: their history is dropped.
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;
    void onShowIndexChange(unsigned int index, workSheet::CROWN_SET set) override;

    // Cuts every job mesh of the current crown set by the plane; the info line
    // tells the result.
    virtual void delegateJob();
    // Cuts `mesh` by the plane and closes it; `faces` gets the faces of the
    // result. False (mesh unchanged) when the plane keeps nothing of it.
    virtual bool computeCut(MESH::EDITING::editMeshNode* mesh, std::vector<unsigned int>& faces);
    virtual bool widgetsEngineInit();

    // The cut plane: what lies on the side its normal points to is removed.
    MATH::plane3<float> getPlane() const;
    gToolboxPlane& getPlaneTool() { return planeTool_; }

    MATH::point3<float> centre{0.0f, 0.0f, 0.0f};
    MATH::matrix4<float> placement{true};
    MESH::EDITING::MANIPULATOR::globalManipulator manipulator;
    MATH::plane3<float> plane{MATH::point3<float>(0.0f, 0.0f, 1.0f), 0.0f};

private:
    void onCut(const SYSTEM::INPUT::inputEvent* event);
    void onUndoCut(const SYSTEM::INPUT::inputEvent* event);
    void placePlane();
    gToolboxPlane planeTool_;
    GUI::label* info_ = nullptr;
    GUI::button* cut_ = nullptr;
    GUI::button* undo_ = nullptr;
    bool planeShown_ = false;
};

class gwCutClosePolyline : public gwCutCloseInterface {
public:
    gwCutClosePolyline(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name, ulong32 state);
    ~gwCutClosePolyline() override;

    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    // While the page is shown it takes the 3D view's picks.
    bool update() override;
    void onNew() override;
    // Loads gwCutClosePolyline.nui (ids gPanel, gInfo, gCut, gUndo, gClear).
    bool widgetsInit() override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;
    void onShowIndexChange(unsigned int index, workSheet::CROWN_SET set) override;
    // Undo and redo of the line's points.
    void onUndo(const SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const SYSTEM::INPUT::inputEvent* event) override;

    // Cuts the surface inside the line out of the first job mesh and fills
    // the hole; the info line tells the result.
    virtual void delegateJob();
    virtual bool widgetsEngineInit();

    // Appends a point of the line (on the model); undoable.
    void addPoint(const MATH::point3<float>& p, unsigned int face);
    // Cuts out of `mesh` the surface enclosed by the closed line (the faces
    // the line runs over and those inside them, on the side of the model the
    // line was drawn on) and fills the opening. False (mesh unchanged) with
    // fewer than three points, when the line encloses no face, or when it
    // does not close on the surface (the enclosed part would be most of it).
    bool cutInside(MESH::EDITING::editMeshNode* mesh);
    const MESH::EDITING::MODIFIER::polylineDescriptor& getPolyline() const { return polyline; }

    SYSTEM::mutex lock;
    wstring lastError;
    SYSTEM::undoRedoStack undoRedo;
    MESH::EDITING::MODIFIER::polylineDescriptor polyline;
    MESH::EDITING::MODIFIER::polylineControlPointPositionModifier modifier;

private:
    void onCut(const SYSTEM::INPUT::inputEvent* event);
    void onUndoCut(const SYSTEM::INPUT::inputEvent* event);
    void onClear(const SYSTEM::INPUT::inputEvent* event);
    void onPicked();
    void restorePolyline(void* polyline);
    void pushPolyline();
    void beginEdit();
    void refreshLine();
    MESH::EDITING::polylineNode lineNode_;
    GUI::label* info_ = nullptr;
    GUI::button* cut_ = nullptr;
    GUI::button* undo_ = nullptr;
    GUI::button* clear_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_;
};

// The container of a cut-and-close page: it creates its page in widgetsInit.
class gwWizardContainerCutCloseInterface : public gwWizardContainer {
public:
    gwWizardContainerCutCloseInterface(SYSTEM::winBase* parent, const std::string& name, CAM::trackballNode* trackball);
    ~gwWizardContainerCutCloseInterface() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    gwCutCloseInterface* getPage() const { return page_.get(); }

protected:
    // Creates the page (kept), then builds the container's widgets.
    bool widgetsInitWith(std::unique_ptr<gwCutCloseInterface> page, int titleText);
    std::uint64_t cuts = 0;
    std::string pageName;

private:
    std::unique_ptr<gwCutCloseInterface> page_;
};

class gwWizardContainerCutClosePlane : public gwWizardContainerCutCloseInterface {
public:
    using gwWizardContainerCutCloseInterface::gwWizardContainerCutCloseInterface;
    gwCutClosePlane* getPlanePage() const { return static_cast<gwCutClosePlane*>(getPage()); }

protected:
    bool widgetsInit() override;
};

class gwWizardContainerCutClosePolyline : public gwWizardContainerCutCloseInterface {
public:
    using gwWizardContainerCutCloseInterface::gwWizardContainerCutCloseInterface;
    gwCutClosePolyline* getPolylinePage() const { return static_cast<gwCutClosePolyline*>(getPage()); }

protected:
    bool widgetsInit() override;
};

} // namespace NUX::COMMON
