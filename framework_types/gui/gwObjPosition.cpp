/*
 * Lets the user pick models in the 3D view and move them with a manipulator, keeping their poses
 * in an undo history. The page turns a pick into a pickData record and hands it to its container,
 * which owns the scene, the manipulator, the history and the model lists. A drag goes from the
 * manipulator through the change and end hooks into each model's transform, and a finished drag
 * pushes a snapshot of all poses. Undo and redo replay such snapshots through restorePoses. Models
 * come in through addModel, and the page's view must exist before scene and manipulator can be
 * attached, so draw retries that step.
 */
#include "framework_types/gui/gwObjPosition.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <algorithm>
#include <cstdio>

using NUX::MATH::axisAlignedBox3;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;

namespace {

// Counts as not busy when there is no application or no state manager, so the page also works
// without them. Picking, undo, redo and reset are all refused while this is true.
bool isBusy()
{
    applicationInterface* app = winInterface::frameworkApplication();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

using posesRecord = NUX::SYSTEM::undoRedoRecordT<gwWizardContainerObjPosition::poses>;

} // namespace

// ---- gwObjPosition

gwObjPosition::gwObjPosition(NUX::SYSTEM::winBase* parent, gwWizardContainerObjPosition* container)
    : gwAppWindowInterface(parent, nullptr, CAM_MODE_TRACKBALL), container_(container)
{
    box.setNull();
    // One delegate is kept for the page's lifetime because its pointer also serves as identity:
    // draw and the destructor compare the view's pickCallback with it to tell whether this page
    // still holds the view.
    pickHook_ = sharedPointer<delegate>(new delegate(this, NUX::SYSTEM::stubOf<&gwObjPosition::onPick>));
}

gwObjPosition::~gwObjPosition()
{
    // The callback is cleared only if it is still this page's own; a page that took the view over
    // later keeps its hook.
    if (boundView_ != nullptr && boundView_->pickCallback == pickHook_)
        boundView_->pickCallback = {};
}

bool gwObjPosition::init() { return gwAppWindowInterface::init(); }
void gwObjPosition::setGuiLanguage() {}
void gwObjPosition::draw()
{
    // The page shown takes the view's clicks and right drags (another page
    // may have had them).
    NUX::GUI::sceneView* view = getSceneView();
    if (view != nullptr && view->pickCallback != pickHook_) {
        // widgetsEngineInit returns early when the view equals boundView_, so the pointer is
        // cleared first. Without this the page would not get its pick callback back after another
        // page had replaced it.
        boundView_ = nullptr;
        widgetsEngineInit();
        if (container_ != nullptr)
            view->setManipulator(&container_->manipulator);
    }
    gwAppWindowInterface::draw();
}
void gwObjPosition::show() { gwAppWindowInterface::show(); }

void gwObjPosition::onNew()
{
    box.setNull();
    pickedPoint = point3<float>(0.0f, 0.0f, 0.0f);
}

void gwObjPosition::setTrackBallReset() { gwAppWindowInterface::setTrackBallReset(); }

bool gwObjPosition::widgetsInit()
{
    if (!gwAppWindowInterface::widgetsInit())
        return false;
    return widgetsEngineInit();
}

// Succeeds without doing anything when there is no view yet or it is already bound, so repeated
// calls are harmless. A missing view is not a failure; draw binds it once it appears.
bool gwObjPosition::widgetsEngineInit()
{
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr || view == boundView_)
        return true;
    boundView_ = view;
    view->pickCallback = pickHook_;
    active = true;
    return true;
}

void gwObjPosition::onLastMileRender() {}

void gwObjPosition::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (container_ != nullptr)
        container_->undo();
}

void gwObjPosition::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (container_ != nullptr)
        container_->redo();
}

void gwObjPosition::onKeyDown(const NUX::SYSTEM::INPUT::inputEvent*) {}

// Ignored when the container is hidden, since the view is shared and the hook can stay installed
// while the page is not shown.
void gwObjPosition::onPick(NUX::GUI::sceneView* view)
{
    if (view == nullptr || container_ == nullptr || isBusy() || !container_->NUX::GUI::window::isVisible())
        return;
    gwWizardContainerObjPosition::pickData data;
    pickedPoint = view->pickedPoint;
    data.hitPoint = view->pickedPoint;
    data.face = std::int32_t(view->pickedFace);
    // Finds the model whose mesh was hit; modelIndex is its place in the container's whole list,
    // not within its type or jaw. If no mesh matches, the type, index, group and crown keep the
    // defaults of pickData, and the click is still passed on.
    for (std::size_t i = 0; i < container_->getModels().size(); ++i) {
        objManipulatorPositionData* model = container_->getModels()[i];
        if (model->mesh == view->pickedMesh) {
            data.type = model->type;
            data.modelIndex = std::int64_t(i);
            data.group = model->groupIndex;
            data.crown = model->crownNumber;
            break;
        }
    }
    container_->onWinMouseLeftButtonClick(this, nullptr, data);
}

// ---- gwWizardContainerObjPosition

gwWizardContainerObjPosition::gwWizardContainerObjPosition(NUX::ulong32 state, const std::string& name,
                                                           NUX::SYSTEM::winBase* parent,
                                                           NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball), page_(this, this)
{
    setMyState(state);
    addChild(&page_);
    restoreHook_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::restorePoses>));
    changeHook_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::onManipulatorChanged>));
    endHook_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::onManipulatorEnd>));
    selectionHook_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::onSelectionChanged>));
    historyHook_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::updateSelection>));
    // Shown once models are connected.
    manipulator.setVisible(false);
    manipulator.changeCallback = changeHook_;
    manipulator.endCallback = endHook_;
    manipulator.registerChangeSelectionDelegate(selectionHook_);
    // Any change the history reports refreshes the undo, redo and reset states, so code that
    // pushes or clears need not rely on its own call alone.
    history.changeDelegate = historyHook_;
    buildHook_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::buildSceneModel>));
    scene.buildDelegate = buildHook_;
}

namespace {

// The gate the scene hangs behind in the 3D view (made by widgetsEngineInit), if any.
NUX::COMMON::pageSceneGate* gateOf(NUX::COMMON::displaySG& scene)
{
    // No member holds the gate, so it is found among the masters of the scene's root. This works
    // only while the root is still connected to it; look it up before disconnecting.
    for (int i = 0; i < scene.root().getMastersCount(); ++i)
        if (auto* gate = dynamic_cast<NUX::COMMON::pageSceneGate*>(scene.root().getMasterAtIndex(i)))
            return gate;
    return nullptr;
}

} // namespace

gwWizardContainerObjPosition::~gwWizardContainerObjPosition()
{
    // Nothing may call back into a container being destroyed.
    for (auto* hook : {&restoreHook_, &changeHook_, &endHook_, &selectionHook_, &historyHook_, &buildHook_})
        if (*hook)
            (*hook)->reset();
    // The history and the manipulator hold pointers to model data, so both are emptied before the
    // scene is cleared.
    history.clear();
    manipulator.connections.clear();
    manipulator.disconnect();
    NUX::GUI::sceneView* view = page_.getSceneView();
    if (view != nullptr)
        view->setManipulator(nullptr);
    scene.clear();
    // The gate was allocated in widgetsEngineInit and is deleted here. Both of its links, to the
    // scene's root below and the view's root above, are cut first so that neither side keeps a
    // pointer to it.
    if (NUX::COMMON::pageSceneGate* gate = gateOf(scene)) {
        scene.root().disconnect();
        gate->disconnect();
        delete gate;
    }
}

bool gwWizardContainerObjPosition::widgetsInit()
{
    if (!gwWizardContainer::widgetsInit())
        return false;
    if (!widgetsInit(true, true))
        return false;
    return widgetsEngineInit();
}

// Loads the widgets under a prefix built from the container's name, so several containers can
// coexist. It fails when the GUI, the command area, the resource or a required widget is absent.
// The two flags only hide buttons; the widgets must exist either way.
bool gwWizardContainerObjPosition::widgetsInit(bool showManipulatorButton, bool showSplitButton)
{
    const std::string p = getName() + "_ObjPosition_";
    NUX::GUI::guiController* gui = getGui();
    if (gui == nullptr || getCommand() == nullptr ||
        !gui->openFromResource("gwWizardContainerObjPosition", "nui", getCommand(), p, true))
        return false;
    missing_.clear();
    // The result is not kept; the lookup only makes a missing panel count in reportMissing.
    findWidget<NUX::GUI::panel>(p + "gPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    showHide_ = findWidget<NUX::GUI::button>(p + "gShowHideManip");
    split_ = findWidget<NUX::GUI::button>(p + "gSplit");
    undo_ = findWidget<NUX::GUI::button>(p + "gUndo");
    redo_ = findWidget<NUX::GUI::button>(p + "gRedo");
    reset_ = findWidget<NUX::GUI::button>(p + "gReset");
    if (!reportMissing("gwWizardContainerObjPosition"))
        return false;
    bindClick<&gwWizardContainerObjPosition::onShowHideManip>(showHide_, this);
    bindClick<&gwWizardContainerObjPosition::onSplit>(split_, this);
    bindClick<&gwWizardContainerObjPosition::onUndoClick>(undo_, this);
    bindClick<&gwWizardContainerObjPosition::onRedoClick>(redo_, this);
    bindClick<&gwWizardContainerObjPosition::onResetClick>(reset_, this);
    showHide_->setVisible(showManipulatorButton);
    split_->setVisible(showSplitButton);
    updateSelection();
    return true;
}

// Builds the chain view root, gate, scene root, manipulator. Since the manipulator hangs under the
// scene root, it is hidden by the gate together with the models. With no view it returns true but
// leaves engineReady_ false, which makes draw call it again.
bool gwWizardContainerObjPosition::widgetsEngineInit()
{
    NUX::GUI::sceneView* view = page_.getSceneView();
    if (view == nullptr)
        return true; // no 3D view yet: the models are moved by calls only
    // Looked up before the root is disconnected below, so a repeated call reuses the existing gate
    // instead of allocating a second one.
    NUX::COMMON::pageSceneGate* gate = gateOf(scene);
    if (!scene.init(&page_, 0))
        return false;
    // Between the view and the scene: the models are drawn only while the
    // page is shown (the 3D view is the program's, shared by every page).
    if (gate == nullptr)
        gate = new NUX::COMMON::pageSceneGate(static_cast<const NUX::GUI::widget*>(&page_));
    scene.root().disconnect();
    gate->disconnect();
    scene.root().connect(gate, false);
    gate->connect(&view->root(), false);
    manipulator.connect(&scene.root(), false);
    view->setManipulator(&manipulator);
    engineReady_ = true;
    return true;
}

void gwWizardContainerObjPosition::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    setTitle(winInterface::text(titleText));
    updateSelection();
}

void gwWizardContainerObjPosition::draw()
{
    if (!engineReady_ && page_.getSceneView() != nullptr)
        widgetsEngineInit();
    gwWizardContainer::draw();
}

void gwWizardContainerObjPosition::show() { gwWizardContainer::show(); }

void gwWizardContainerObjPosition::onNew()
{
    gwWizardContainer::onNew();
    hideAndDisconnectAllToolbox();
    clearModels();
    volumeDistance.onNew();
    updateSelection();
}

void gwWizardContainerObjPosition::onPrev(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    hideAndDisconnectAllToolbox();
    gwWizardContainer::onPrev(event);
}

void gwWizardContainerObjPosition::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    hideAndDisconnectAllToolbox();
    gwWizardContainer::onNext(event);
}

void gwWizardContainerObjPosition::onCancel(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    gwWizardContainer::onCancel(event);
}

// Empties the selection and hides the manipulator, but leaves the models, their poses and the
// history untouched.
void gwWizardContainerObjPosition::hideAndDisconnectAllToolbox()
{
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
}

void gwWizardContainerObjPosition::connectToManipulator(bool connect, positionData* data)
{
    if (data == nullptr)
        return;
    if (!connect) {
        if (!manipulator.findObj(data))
            return;
        // This must be a copy, because disconnectFromAll empties the manipulator's own set. One
        // model is released by disconnecting all and connecting the others again.
        std::set<positionData*> keep = manipulator.getConnections();
        keep.erase(data);
        manipulator.disconnectFromAll();
        for (positionData* other : keep)
            manipulator.connectToObj(other);
        return;
    }
    // Going through int64 keeps the sign of a negative group: -1 becomes the largest uint64 value,
    // and casting that back to int64, as computeDistanceFromResetPosition does, gives -1 again.
    if (!movable.cV() || !isGroupEditable(std::uint64_t(std::int64_t(data->groupIndex))))
        return;
    // In split mode at most one model is connected, so the previous one is released before the new
    // one is taken.
    if (splitMode.cV())
        manipulator.disconnectFromAll();
    manipulator.connectToObj(data);
}

// Called through scene.buildDelegate; it leaves a new data object in builtModel for the scene,
// which is how the scene's models come to be positionData that addModel can cast to.
void gwWizardContainerObjPosition::buildSceneModel() { scene.builtModel = buildModelData(); }

// Adds a mesh at the end of its type and jaw and registers its data in models_ and groups. Returns
// null when the scene refuses the mesh or the data is of another type. The returned pointer is
// also held by the lists and the history, so it must not be used after clearModels.
gwWizardContainerObjPosition::positionData* gwWizardContainerObjPosition::addModel(
    NUX::MESH::EDITING::editMeshNode* mesh, NUX::COMMON::displaySG::meshType type, workSheet::CROWN_SET jaw,
    std::int32_t group)
{
    // The count before adding is also the index of the new model: with 2 present, the new one is
    // at index 2.
    const std::size_t before = scene.getSize(type, jaw);
    scene.builtModel = nullptr;
    if (!scene.addModelFromMesh(type, jaw, before, mesh, 0, 0))
        return nullptr;
    auto* data = dynamic_cast<positionData*>(scene.getModelData(type, jaw, before));
    if (data == nullptr) {
        std::printf("gwWizardContainerObjPosition::addModel the scene built no position data\n");
        scene.clear(type, jaw);
        return nullptr;
    }
    data->groupIndex = group;
    // A box already supplied by the scene is kept. For an empty mesh the box stays null, and
    // computeDistanceFromResetPosition then reports 0 for that model.
    if (data->box.isNull()) {
        const NUX::MESH::meshBox b = mesh->computedBoundingBoxVert(true);
        if (!b.isEmpty())
            data->box = axisAlignedBox3<float>(b.min, b.max);
    }
    // The pose the model has on arrival becomes its reset pose, and the current position and the
    // start of the next movement begin equal to it.
    data->resetPosition.reset();
    data->resetPosition.transform(data->transform.cV());
    data->position = data->resetPosition;
    data->movementStart = data->resetPosition;
    models_.push_back(data);
    groups[group].push_back(data);
    // The first step of the history is the poses before any movement.
    history.clear();
    fillUndoRedoCurrentManip();
    updateSelection();
    return data;
}

// Drops the raw pointers in the manipulator, the history and both lists before the scene's models
// are cleared; clearing the scene first would leave them dangling for a while.
void gwWizardContainerObjPosition::clearModels()
{
    manipulator.disconnectFromAll();
    history.clear();
    models_.clear();
    groups.clear();
    scene.clear();
    updateSelection();
}

// Despite the name, it records the poses of all models, not only the connected ones, so one step
// restores the whole arrangement. The same hook serves undo and redo because both simply apply a
// stored snapshot.
void gwWizardContainerObjPosition::fillUndoRedoCurrentManip()
{
    poses snapshot;
    for (positionData* model : models_)
        snapshot[model] = model->transform.cV();
    history.push(new posesRecord(snapshot, restoreHook_, restoreHook_));
}

// Applies a snapshot without pushing a new one, since it runs from inside the history's own undo
// or redo.
void gwWizardContainerObjPosition::restorePoses(poses* snapshot)
{
    if (snapshot == nullptr)
        return;
    for (const auto& [model, pose] : *snapshot) {
        // The pointer is only compared, not followed, until it is known to be in the current list;
        // poses of unknown models are skipped.
        if (std::find(models_.begin(), models_.end(), model) == models_.end())
            continue;
        model->transform = pose;
        // position is an accumulated transform, so it is reset before the pose is applied;
        // otherwise the pose would be added to the old movement.
        model->position.reset();
        model->position.transform(pose);
    }
    manipulator.updateManipulatorMatrixFromObj();
    finishMovement();
    updateSelection();
}

bool gwWizardContainerObjPosition::undo() { return !isBusy() && history.undo(); }
bool gwWizardContainerObjPosition::redo() { return !isBusy() && history.redo(); }

// Returns every model to the pose it was added with, connected or not. The result is pushed as a
// new step, so a reset can itself be undone.
void gwWizardContainerObjPosition::resetPositions()
{
    if (isBusy() || models_.empty())
        return;
    for (positionData* model : models_) {
        const matrix4<float> m = model->resetPosition.getCurrentMatrix();
        model->transform = m;
        model->position = model->resetPosition;
    }
    manipulator.updateManipulatorMatrixFromObj();
    fillUndoRedoCurrentManip();
    onResetPosition();
    updateSelection();
}

// Runs during a drag: the poses are written first so that partialMovement sees the current ones.
// No history step is made here; that waits for onManipulatorEnd, making a whole drag one step.
void gwWizardContainerObjPosition::onManipulatorChanged()
{
    if (!movable.cV())
        return;
    manipulator.updateObjMatrixFromManipulator();
    partialMovement();
}

void gwWizardContainerObjPosition::onManipulatorEnd()
{
    // A press and release without movement must not add an identical step to the history.
    if (!manipulator.moved)
        return;
    // The pose reached becomes the start of the next movement, and this happens before
    // finishMovement is called.
    for (positionData* model : manipulator.getConnections())
        model->movementStart = model->position;
    manipulator.updateManipulatorMatrixFromObj();
    fillUndoRedoCurrentManip();
    finishMovement();
    updateSelection();
}

void gwWizardContainerObjPosition::onSelectionChanged()
{
    manipulator.setVisible(manipulatorShown.cV() && manipulator.getConnectionsCount() > 0);
    updateSelection();
}

void gwWizardContainerObjPosition::updateSelection()
{
    const bool busy = isBusy();
    // The lowest entry is the set of poses before any movement, so there must be one above it.
    // After addModel the size is 1 and undo is off; after one drag it is 2 and undo is on.
    undoEnabled = !busy && history.undoSize.cV() >= 2;
    redoEnabled = !busy && history.redoSize.cV() > 0;
    bool moved = false;
    // Compares the matrices exactly, so even a tiny difference from the reset pose enables the
    // reset button.
    for (positionData* model : models_)
        moved = moved || model->transform.cV() != model->resetPosition.getCurrentMatrix();
    resetEnabled = !busy && moved;
    // The states above are computed even before the widgets exist, as this also runs from addModel
    // and the history; only the display part is skipped then.
    if (undo_ != nullptr) {
        undo_->setEnabled(undoEnabled.cV());
        redo_->setEnabled(redoEnabled.cV());
        reset_->setEnabled(resetEnabled.cV());
        showHide_->setChecked(manipulatorShown.cV());
        split_->setChecked(splitMode.cV());
    }
    if (info_ != nullptr) {
        const NUX::ulong32 n = manipulator.getConnectionsCount();
        info_->setCaption(n == 0 ? winInterface::text(noSelectionText)
                                 : winInterface::text(infoText) + u" " + NUX::GUI::widen(std::to_string(n)),
                          true);
    }
}

// Returns how far the given pose carries the model's box from its reset pose, as the largest shift
// of its eight corners. With rotation the corners shift by different amounts, and for affine poses
// no point inside the box shifts further than the worst corner. A pure shift by (3, 4, 0) gives 5.
// An unknown group, an index out of range or a null box gives 0, which is indistinguishable from
// no movement.
float gwWizardContainerObjPosition::computeDistanceFromResetPosition(std::uint64_t group, std::uint64_t index,
                                                                     const matrix4<float>& pose)
{
    const auto it = groups.find(std::int64_t(group));
    if (it == groups.end() || index >= it->second.size())
        return 0.0f;
    const positionData* model = it->second[std::size_t(index)];
    if (model->box.isNull())
        return 0.0f;
    const matrix4<float> reset = model->resetPosition.getCurrentMatrix();
    float largest = 0.0f;
    // The three low bits choose minimum or maximum per axis: corner 5 is binary 101, so it takes
    // pMax.x, pMin.y and pMax.z.
    for (int corner = 0; corner < 8; ++corner) {
        const point3<float> c((corner & 1) ? model->box.pMax.x : model->box.pMin.x,
                              (corner & 2) ? model->box.pMax.y : model->box.pMin.y,
                              (corner & 4) ? model->box.pMax.z : model->box.pMin.z);
        largest = std::max(largest, (pose.transformPoint(c) - reset.transformPoint(c)).length());
    }
    return largest;
}

void gwWizardContainerObjPosition::onShowHideManip(const NUX::SYSTEM::INPUT::inputEvent*)
{
    manipulatorShown = !manipulatorShown.cV();
    // Reused to apply the new setting, so the manipulator still stays hidden when nothing is
    // connected.
    onSelectionChanged();
}

void gwWizardContainerObjPosition::onSplit(const NUX::SYSTEM::INPUT::inputEvent*)
{
    splitMode = !splitMode.cV();
    if (splitMode.cV() && manipulator.getConnectionsCount() > 1) {
        // Read before the disconnect empties the set. The set is ordered by pointer, so this is
        // its highest entry, not necessarily the model connected most recently.
        positionData* last = *manipulator.getConnections().rbegin();
        manipulator.disconnectFromAll();
        manipulator.connectToObj(last);
    }
    updateSelection();
}

void gwWizardContainerObjPosition::onUndoClick(const NUX::SYSTEM::INPUT::inputEvent*) { undo(); }
void gwWizardContainerObjPosition::onRedoClick(const NUX::SYSTEM::INPUT::inputEvent*) { redo(); }
void gwWizardContainerObjPosition::onResetClick(const NUX::SYSTEM::INPUT::inputEvent*) { resetPositions(); }

void gwWizardContainerObjPosition::workDoneDelegate() { finishIntersection(); }
