// The framework's container for moving objects (teeth, arches) with the 3D
// manipulator, and its page. gwWizardContainerObjPosition holds the
// manipulator (objManipulator), the display scene of the models it moves, a
// volume-distance panel and the undo history of the movements; derived
// containers (teeth position, bracket position, articulator) fill its hooks.
// In the framework class the mouse hooks, finishMovement, partialMovement,
// finishIntersection and onResetPosition do nothing and every group is
// editable.
//
// A movement: the models are connected to the manipulator
// (connectToManipulator); each change of the manipulator moves them
// (partialMovement runs); when the drag ends, the new poses become one undo
// step (fillUndoRedoCurrentManip) and finishMovement runs. Undo and redo put
// every model of the scene back where the step had it.
//
// Widgets: gwWizardContainerObjPosition.nui under "<name>_ObjPosition_" in
// the command area: gPanel, gInfo, gShowHideManip, gSplit, gUndo, gRedo,
// gReset.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gVolumeDistance.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/objManipulator.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/undoRedoStack.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace NUX::GUI {
class button;
class label;
}

class gwWizardContainerObjPosition;

// The page of an object-position container: the 3D view's clicks go to the
// container's hooks with what they picked.
class gwObjPosition : public gwAppWindowInterface {
public:
    gwObjPosition(NUX::SYSTEM::winBase* parent, gwWizardContainerObjPosition* container);
    gwObjPosition(const gwObjPosition&) = delete;
    gwObjPosition& operator=(const gwObjPosition&) = delete;
    ~gwObjPosition() override;

    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    void onNew() override;
    void setTrackBallReset() override;
    bool widgetsInit() override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    virtual void onKeyDown(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual bool widgetsEngineInit();

    // A pick of the 3D view: the container's left-click hook with the pick.
    void onPick(NUX::GUI::sceneView* view);

    // The box of the models shown.
    NUX::MATH::axisAlignedBox3<float> box;
    NUX::SYSTEM::fieldBase<bool> active{false};
    std::string name;
    // The last pick's point.
    NUX::MATH::point3<float> pickedPoint{0.0f, 0.0f, 0.0f};

private:
    gwWizardContainerObjPosition* container_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> pickHook_;
    NUX::GUI::sceneView* boundView_ = nullptr;
};

class gwWizardContainerObjPosition : public gwWizardContainer {
public:
    using positionData = objManipulatorPositionData;
    using pickData = NUX::COMMON::displaySG::pickData;
    // One undo step: every model's transform.
    using poses = std::map<positionData*, NUX::MATH::matrix4<float>>;

    static constexpr int titleText = 9372, infoText = 9373, noSelectionText = 9374;

    gwWizardContainerObjPosition(NUX::ulong32 state, const std::string& name, NUX::SYSTEM::winBase* parent,
                                 NUX::CAM::trackballNode* trackball);
    // The scene, the history and the manipulator's connections are the
    // container's own: it is not copied.
    gwWizardContainerObjPosition(const gwWizardContainerObjPosition&) = delete;
    gwWizardContainerObjPosition& operator=(const gwWizardContainerObjPosition&) = delete;
    ~gwWizardContainerObjPosition() override;

    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // ---- hooks (public)
    virtual bool isGroupEditable(std::uint64_t) { return true; }
    virtual void finishMovement() {}
    virtual void partialMovement() {}
    // Disconnects every model and hides the manipulator.
    virtual void hideAndDisconnectAllToolbox();
    // Connects `data` (true) to the manipulator, or disconnects it (false);
    // models of a group that is not editable are refused.
    virtual void connectToManipulator(bool connect, positionData* data);
    virtual void onWinMouseLeftButtonClick(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent*, pickData) {}
    virtual void onWinMouseLeftButtonDoubleClick(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent*, pickData) {}
    virtual void onWinMouseRightButtonClick(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent*, pickData) {}
    virtual void onChangeRotationCenter(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent*) {}
    virtual void onMouseMove(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent*) {}

    // ---- framework operations the program calls
    bool isModelSelected(positionData* data) const { return manipulator.findObj(data); }
    NUX::ulong32 getSelectedModelsCount() const { return manipulator.getConnectionsCount(); }
    void getSelectedModels(std::set<positionData*>& out) const { out = manipulator.getConnections(); }
    void onShowHideManip(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Split: the manipulator moves one model at a time (the last connected).
    void onSplit(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onUndoClick(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onRedoClick(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onResetClick(const NUX::SYSTEM::INPUT::inputEvent* event);
    // A worker's computation (distances) ended.
    void workDoneDelegate();
    // Runs finishIntersection (the derived container's when it has one).
    void delegateFinishTestVolume() { finishIntersection(); }

    // Adds `mesh` (not owned) to the scene as a model of `group`, built by
    // buildModelData (the scene owns it); its placement now is its reset
    // position, and the history starts again. Null when the scene refuses it.
    positionData* addModel(NUX::MESH::EDITING::editMeshNode* mesh, NUX::COMMON::displaySG::meshType type,
                           workSheet::CROWN_SET jaw, std::int32_t group);
    // Removes every model from the scene and the history.
    void clearModels();
    const std::vector<positionData*>& getModels() const { return models_; }
    bool undo();
    bool redo();
    // Puts every model back at its reset position (one undo step).
    void resetPositions();

    // The page shows the manipulator, split mode, models may move, reset
    // possible, undo possible, redo possible.
    NUX::SYSTEM::fieldBase<bool> manipulatorShown{true};
    NUX::SYSTEM::fieldBase<bool> splitMode{false};
    NUX::SYSTEM::fieldBase<bool> movable{true};
    NUX::SYSTEM::fieldBase<bool> resetEnabled{false};
    NUX::SYSTEM::fieldBase<bool> undoEnabled{false};
    NUX::SYSTEM::fieldBase<bool> redoEnabled{false};
    NUX::SYSTEM::undoRedoStack history;
    objManipulator manipulator;
    // The distance panel is shown.
    NUX::SYSTEM::fieldBase<bool> distanceShown{false};
    NUX::COMMON::displaySG scene;
    NUX::COMMON::gVolumeDistance volumeDistance;
    // The models by group (a derived container's jaws, teeth...).
    std::map<std::int64_t, std::vector<positionData*>> groups;

    gwObjPosition* getPage() { return &page_; }

protected:
    // The scene's model entries: position data (a derived container's own kind).
    virtual NUX::COMMON::displaySG::modelType* buildModelData() { return new objManipulatorPositionData(); }
    // Pushes the poses of every model as one undo step.
    virtual void fillUndoRedoCurrentManip();
    virtual void finishIntersection() {}
    // Enables the commands from the selection and the history.
    virtual void updateSelection();
    // Distance of model data's pose (rotation and translation) from its
    // reset pose: the largest displacement of its box corners (mm). 0 for
    // an index out of range.
    virtual float computeDistanceFromResetPosition(std::uint64_t group, std::uint64_t index,
                                                   const NUX::MATH::matrix4<float>& pose);
    // Loads the command widgets; `showManipulatorButton` and `showSplitButton`
    // show those two buttons.
    virtual bool widgetsInit(bool showManipulatorButton, bool showSplitButton);
    // Hangs the manipulator and the scene in the page's 3D view.
    virtual bool widgetsEngineInit();
    virtual void onResetPosition() {}

    bool widgetsInit() override;
    void restorePoses(poses* snapshot);
    void onManipulatorChanged();
    void onManipulatorEnd();
    void onSelectionChanged();
    void buildSceneModel();

    std::vector<positionData*> models_;
    gwObjPosition page_;
    NUX::GUI::label* info_ = nullptr;
    NUX::GUI::button* showHide_ = nullptr;
    NUX::GUI::button* split_ = nullptr;
    NUX::GUI::button* undo_ = nullptr;
    NUX::GUI::button* redo_ = nullptr;
    NUX::GUI::button* reset_ = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> restoreHook_, changeHook_, endHook_, selectionHook_,
        historyHook_, buildHook_;
    bool engineReady_ = false;
};
