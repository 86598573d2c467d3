// The framework's polyline editing pages. gwEditWithPolyline edits one
// polyline of control points on the models of the main 3D view: in the add
// mode a click on a model adds a point (between the two neighbours whose
// segment passes nearest), a right drag that starts on a point moves it, in
// the remove mode a click near a point removes it; every finished edit is
// one undo step (Undo / Redo / Clear in the page). gw2DEditWithPolyline does
// the same in a plane: the points are kept on the plane of its sel2DModifier
// (a section through the models). Each has its container
// (gwWizardContainerEditWithPolyline, gwWizardContainer2DEditWithPolyline),
// which holds the models the page works on as a winPlugin.
//
// Widgets: gwEditWithPolyline.nui under "<name>_" in the container's command
// area: gPanel, gTitle, gInfo (the point count), gAdd, gMove, gRemove (the
// edit modes), gUndo, gRedo, gClear.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gwWizardContainer.h"

#include "engine_types/math/plane3.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/math/boundingVolume.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/undoRedoStack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class button;
class label;
class panel;
}

class gwEditWithPolyline : public gwAppWindowInterface {
public:
    using polyline = NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
    using ray = NUX::MESH::EDITING::ray3f;
    enum EDIT_MODE : int { EDIT_ADD = 0, EDIT_MOVE = 1, EDIT_REMOVE = 2 };

    static constexpr int titleText = 9359, infoText = 9360, noPointText = 9361;

    gwEditWithPolyline(NUX::SYSTEM::winBase* parent, const std::string& name, bool closed = false);
    // The page owns its widgets, its undo history and the modifier's handles.
    gwEditWithPolyline(const gwEditWithPolyline&) = delete;
    gwEditWithPolyline& operator=(const gwEditWithPolyline&) = delete;
    ~gwEditWithPolyline() override;

    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    // An empty polyline, no history, the add mode.
    void onNew() override;
    bool widgetsInit() override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // The page's widgets are laid out again.
    void invalidate() override;

    // The models the points lie on (not owned); they become pick targets of
    // the page's 3D view.
    void setMeshes(const std::vector<NUX::MESH::EDITING::editMeshNode*>& meshes);
    // Replaces the line edited (the history starts again from it).
    void setPolyline(const polyline& line);
    const polyline& getPolyline() const;
    std::size_t getPointCount() const { return getPolyline().controlPoints.size(); }

    // The edits a click, a drag or a button makes, for callers and tests.
    // Each finished edit is one undo step; false when nothing changed.
    bool addPointAt(const ray& r);
    bool movePointTo(std::size_t index, const ray& r);
    bool removePoint(std::size_t index);
    // The point nearest the ray within the pick radius, -1 when none.
    int pointNear(const ray& r) const;
    bool undo();
    bool redo();
    void clearPoints();

    // Command handlers.
    void onAddMode(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onMoveMode(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onRemoveMode(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onClear(const NUX::SYSTEM::INPUT::inputEvent* event);
    // A pick in the 3D view: adds or removes by the edit mode.
    void onPick(NUX::GUI::sceneView* view);

    NUX::MESH::EDITING::MODIFIER::polylineControlPointPositionModifierManager& getModifier() { return modifier; }
    NUX::SYSTEM::undoRedoStack& getUndoStack() { return *history_; }

    // The page takes clicks and drags in the view while it is shown.
    NUX::SYSTEM::fieldBase<bool> editing{false};
    NUX::MESH::EDITING::MODIFIER::polylineControlPointPositionModifierManager modifier;
    // Mirrors of the history's sizes ("UNDO_SIZE", "REDO_SIZE").
    NUX::SYSTEM::fieldBase<unsigned int> undoSize{0u};
    NUX::SYSTEM::fieldBase<unsigned int> redoSize{0u};
    NUX::SYSTEM::fieldBase<int> editMode{EDIT_ADD};

protected:
    // A ray toward a point seen in the view: from the camera when the page
    // has been drawn, else straight down the surface normal.
    ray rayTowards(const NUX::MATH::point3<float>& point, const NUX::MATH::point3<float>& normal) const;
    void refresh() override;
    void bindView();
    void unbindView();
    void onHistoryChanged();
    // The modifier moved a point (a drag) or restored the line (undo).
    void onLineChanged();
    void evaluateRule(NUX::SYSTEM::engineBase<bool>* rule);

    std::string name_;
    std::unique_ptr<NUX::SYSTEM::undoRedoStack> history_;
    std::vector<NUX::MESH::EDITING::editMeshNode*> meshes_;
    NUX::GUI::sceneView* boundView_ = nullptr;
    NUX::GUI::label* title_ = nullptr;
    NUX::GUI::label* info_ = nullptr;
    NUX::GUI::button* add_ = nullptr;
    NUX::GUI::button* move_ = nullptr;
    NUX::GUI::button* remove_ = nullptr;
    NUX::GUI::button* undo_ = nullptr;
    NUX::GUI::button* redo_ = nullptr;
    NUX::GUI::button* clear_ = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> historyHook_, pickHook_, lineHook_;
    // The line between the points, drawn in the view.
    NUX::MESH::EDITING::polylineNode lineNode_;
    NUX::SYSTEM::engineBase<bool> undoRule_, redoRule_, clearRule_;
};

// The container of a polyline page: Back / Next / Cancel around it, and the
// models it works on (its winPlugin part). endWork does nothing here.
class gwWizardContainerEditWithPolyline : public gwWizardContainer, public winPlugin {
public:
    gwWizardContainerEditWithPolyline(NUX::SYSTEM::winBase* parent, const std::string& name,
                                      NUX::CAM::trackballNode* trackball);
    gwWizardContainerEditWithPolyline(const gwWizardContainerEditWithPolyline&) = delete;
    gwWizardContainerEditWithPolyline& operator=(const gwWizardContainerEditWithPolyline&) = delete;
    ~gwWizardContainerEditWithPolyline() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    virtual void endWork() {}

    // Shares `after` (unless it is the handle itself) and stores `next`.
    void setNextState(NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& after, NUX::ulong32 next);
    // A delegate that does nothing becomes the run-after-next delegate.
    void setNextState(NUX::ulong32 next);
    void setCancelState(NUX::ulong32 cancel);
    NUX::ulong32 getNextState() const { return nextNumber_; }
    NUX::ulong32 getCancelState() const { return cancelNumber_; }
    // Invokes the run-after-next delegate; nothing when there is none.
    void runAfterNextDelegate();
    const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& getRunAfterNext() const { return runAfterNext_; }

protected:
    bool widgetsInit() override;
    void doNothing() {}

    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> runAfterNext_;
    NUX::ulong32 nextNumber_ = gwWizardContainer::noState;
    NUX::ulong32 cancelNumber_ = 0;
};

// The plane a 2D polyline lies in: a flat rectangle in that plane over the
// models' box is the surface the page's points are put on, so every point of
// the line lies in the plane.
class sel2DModifier {
public:
    sel2DModifier();
    sel2DModifier(const sel2DModifier& other);
    sel2DModifier& operator=(const sel2DModifier& other);
    virtual ~sel2DModifier();

    // Sets the plane and builds its rectangle over `box` (its extent seen
    // along the plane's normal, with a margin). False (nothing changed) when
    // the normal is zero or the box empty.
    bool setPlane(const NUX::MATH::plane3<float>& plane, const NUX::MATH::axisAlignedBox3<float>& box);
    // `p` moved onto the plane.
    NUX::MATH::point3<float> project(const NUX::MATH::point3<float>& p) const;
    // Whether every point of `line` lies within `tolerance` of the plane.
    bool isOnPlane(const NUX::MESH::EDITING::MODIFIER::polylineDescriptor& line, float tolerance) const;
    // The rectangle the points go on (null before setPlane).
    NUX::MESH::EDITING::editMeshNode* getSurface();

    // Set once a plane is given.
    NUX::SYSTEM::fieldBase<bool> active{false};
    NUX::MATH::plane3<float> plane;
    std::vector<NUX::MESH::EDITING::editMeshNode> sectionMeshes;
};

// The polyline page in a plane: gwEditWithPolyline with its points on the
// plane of its sel2DModifier.
class gw2DEditWithPolyline : public gwEditWithPolyline {
public:
    gw2DEditWithPolyline(NUX::SYSTEM::winBase* parent, const std::string& name, bool closed = false);
    ~gw2DEditWithPolyline() override;

    void onNew() override;
    void invalidate() override;
    // The plane of the line over the models' box; the line starts again.
    bool setPlane(const NUX::MATH::plane3<float>& plane, const NUX::MATH::axisAlignedBox3<float>& box);

    sel2DModifier selection;
    // Set while the plane is shown in the view.
    NUX::SYSTEM::fieldBase<bool> planeShown{true};
};

class gwWizardContainer2DEditWithPolyline : public gwWizardContainer, public winPlugin {
public:
    gwWizardContainer2DEditWithPolyline(NUX::SYSTEM::winBase* parent, const std::string& name,
                                        NUX::CAM::trackballNode* trackball);
    gwWizardContainer2DEditWithPolyline(const gwWizardContainer2DEditWithPolyline&) = delete;
    gwWizardContainer2DEditWithPolyline& operator=(const gwWizardContainer2DEditWithPolyline&) = delete;
    ~gwWizardContainer2DEditWithPolyline() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    virtual void endWork() {}

    void setNextState(NUX::ulong32 next);
    void setCancelState(NUX::ulong32 cancel);
    NUX::ulong32 getNextState() const { return nextNumber_; }
    NUX::ulong32 getCancelState() const { return cancelNumber_; }

protected:
    bool widgetsInit() override;

    NUX::ulong32 nextNumber_ = gwWizardContainer::noState;
    NUX::ulong32 cancelNumber_ = 0;
};
