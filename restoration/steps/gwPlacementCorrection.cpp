/*
 * Places library crowns on the job's teeth by computation and lets the user correct them with a
 * manipulator. A placement is a matrix held in the working tooth's ToothManipulatorState; shown_
 * and handles_ run parallel to teeth_, so one index leads from a picked mesh to its tooth and
 * matrix. itsPossibleToShow lists the teeth, the first show computes placements and builds the
 * scene, and drags then write new matrices and redraw the crowns from the library's vertices. Undo
 * and redo exchange the matrices of all listed teeth at once. writeBack hands the states to the
 * job, and resetStep drops what was built.
 */
#include "restoration/steps/gwPlacementCorrection.h"

#include "restoration/job/teethLibrary.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/cad/restorationComputations.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::matrix4;
using MATH::point3;
using MESH::EDITING::editMeshNode;

namespace {

// The two types from which itsPossibleToShow demands interface, border and minimum-thickness
// meshes.
bool isCrown(const toothTreatment& t)
{
    return t.reconstructionType == TRT_COPING || t.reconstructionType == TRT_ANATOMIC_CROWN;
}

} // namespace

gwPlacementCorrection::gwPlacementCorrection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwPlacementCorrection", 504),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(504)), gate_(static_cast<GUI::widget*>(this))
{
    using SYSTEM::delegate;
    // Kept as a member because the view gets this same pointer, and unbindView compares against it
    // to see whether the view's callback is still this step's.
    pickHook_ = SYSTEM::sharedPointer<delegate>(new delegate(this, SYSTEM::stubOf<&gwPlacementCorrection::onPick>));
    changeHook_ = SYSTEM::sharedPointer<delegate>(
        new delegate(this, SYSTEM::stubOf<&gwPlacementCorrection::onManipulatorChanged>));
    endHook_ =
        SYSTEM::sharedPointer<delegate>(new delegate(this, SYSTEM::stubOf<&gwPlacementCorrection::onManipulatorEnd>));
    manipulator.changeCallback = changeHook_;
    manipulator.endCallback = endHook_;
    // Stays hidden until pickCrown connects a crown.
    manipulator.setVisible(false);
}

gwPlacementCorrection::~gwPlacementCorrection()
{
    // Comes first: the view holds plain pointers to the manipulator and the shown meshes, all
    // members that are about to go.
    unbindView();
    manipulator.disconnectFromAll();
    scene.clear();
}

bool gwPlacementCorrection::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    placeAgain_ = findWidget<GUI::button>(p + "gPlaceAgain");
    undo_ = findWidget<GUI::button>(p + "gUndo");
    redo_ = findWidget<GUI::button>(p + "gRedo");
    // Tested after all lookups and before any binding, so no button is wired when the set is
    // incomplete.
    if (!missing_.empty())
        return false;
    bindClick<&gwPlacementCorrection::onPlaceAgain>(placeAgain_, this);
    bindClick<&gwPlacementCorrection::onUndo>(undo_, this);
    bindClick<&gwPlacementCorrection::onRedo>(redo_, this);
    addCommand(placeAgain_);
    addCommand(undo_);
    addCommand(redo_);
    return true;
}

bool gwPlacementCorrection::widgetsInit()
{
    attachScene(scene, gate_);
    // Drawn with the step's scene, so only while the page shows.
    manipulator.connect(&scene.root(), false);
    return gwStepWindow::widgetsInit();
}

// Decides only whether a button is enabled; undoMove and redoMove test again, and also refuse
// while the step is busy or a drag is running.
bool gwPlacementCorrection::enabledTest(const GUI::widget* w) const
{
    if (w == static_cast<const GUI::widget*>(undo_))
        return built_ && !undoStack_.empty();
    if (w == static_cast<const GUI::widget*>(redo_))
        return built_ && !redoStack_.empty();
    return true;
}

void gwPlacementCorrection::setGuiLanguage()
{
    if (placeAgain_ != nullptr)
        placeAgain_->setCaption(text(placeAgainText), true);
    // Button and label are tested separately, since either may not have been found yet.
    if (label_ == nullptr)
        return;
    label_->setCaption(crownNumbers(), true);
}

bool gwPlacementCorrection::itsPossibleToShow(bool report)
{
    // Drops whatever an earlier visit left before the teeth are listed anew.
    onNew();
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        // Other types pass without these meshes; placeJaw then hands the computation a null
        // interface for them.
        if (isCrown(t) &&
            (!hasFaces(t.CrownInterface) || !hasFaces(t.CrownBorder) || !hasFaces(t.CrownMinimumTickness))) {
            std::printf("gwPlacementCorrection::itsPossibleToShow tooth %u,%u has no interface\n", jaw, p);
            return false;
        }
        return true;
    };
    // A null job stops before listing and goes to acceptListedTeeth as false.
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

// Computes placements for one jaw in a single run. The result is false when a crown is missing
// from the library or the computation fails; with only a crown missing, the jaw's other teeth are
// still placed.
bool gwPlacementCorrection::placeJaw(std::uint32_t jaw, bool onlyUnplaced)
{
    // These arrays are indexed by tooth position, 0 to 15, and not by the index into teeth_.
    std::vector<editMeshNode*> interfaces(16, nullptr), anatomies(16, nullptr);
    std::vector<point3<float>> directions(16, point3<float>(0, 0, 0));
    std::vector<std::uint8_t> need(16, 0);
    // Given its full size at once: anatomies keeps addresses into it, which growth would
    // invalidate.
    std::vector<editMeshNode> crowns(16);
    bool any = false, allCrowns = true;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        if (teeth_[i].jaw != jaw)
            continue;
        const std::uint32_t p = teeth_[i].position;
        toothTreatment* t = workingTooth(i);
        // Any matrix other than identity counts as placed, so placements brought along from the
        // job or set by hand survive the first show.
        if (onlyUnplaced && t->ToothManipulatorState.getCurrentMatrix() != matrix4<float>::identity())
            continue;
        const editMeshNode* library = job->library.getCrown(jaw, p);
        if (library == nullptr || library->getEditMesh()->liveFn() == 0) {
            // Nothing to place: the library has no crown for this tooth.
            std::printf("gwPlacementCorrection: the library has no crown for tooth %u,%u\n", jaw, p);
            allCrowns = false;
            continue;
        }
        // The computation works on a copy: the library's crown keeps its pose.
        crowns[p] = *library;
        anatomies[p] = &crowns[p];
        need[p] = 1;
        directions[p] = t->insertionDirection;
        if (hasFaces(jobTooth(i)->CrownInterface))
            interfaces[p] = &jobTooth(i)->CrownInterface[0];
        any = true;
    }
    // Nothing to compute is still success if every tooth was already placed, but false if a
    // library crown was missing.
    if (!any)
        return allCrowns;
    CADENGINE::positionComputation place;
    place.set(interfaces, directions, anatomies, need, nullptr, nullptr, jaw);
    place.exec();
    // Leaves before any tooth is written, so a failed run keeps the old placements. The size test
    // allows indexing by position below.
    if (place.getResult() != 0 || place.getAnatomyTransform().size() < 16)
        return false;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const std::uint32_t p = teeth_[i].position;
        // need is still 0 for teeth skipped above, whether already placed or without a crown, so
        // their matrices stay as they are.
        if (teeth_[i].jaw != jaw || need[p] == 0)
            continue;
        toothTreatment* t = workingTooth(i);
        // Reset first, so the computed matrix replaces the old placement and is not combined with
        // it.
        t->ToothManipulatorState.reset();
        t->ToothManipulatorState.transform(place.getAnatomyTransform()[p]);
        std::printf("gwPlacementCorrection %u-%u deg: %g\n", jaw, p, double(place.getAnatomyAngle()[p]));
    }
    return allCrowns;
}

void gwPlacementCorrection::show()
{
    showBuiltOnce(built_, [&] {
        // Has to precede placeJaw, which treats a crown the library does not return as missing.
        if (job->library.isNull())
            job->library.loadLibrary(application(), u"default");
        bool placed = true;
        // The call stands left of &&, so the second jaw is placed even when the first one failed.
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            placed = placeJaw(jaw, true) && placed;
        // History starts after the automatic placement, so undo cannot go back behind it.
        undoStack_.clear();
        redoStack_.clear();
        refreshScene();
        frameTeeth();
        if (!placed)
            inform(placementFailedText);
    });
    // A later show finds the step built and only connects the view again.
    if (built_)
        bindView();
}

bool gwPlacementCorrection::update()
{
    // The 3D view is shared by the pages: it hands its drags to this step's
    // manipulator while the step shows.
    if (built_ && gate_.isPageShown())
        bindView();
    return gwStepWindow::update();
}

void gwPlacementCorrection::onPlaceAgain(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy() || !built_)
        return;
    releaseCrowns();
    // Taken before placeJaw overwrites the matrices, so one undo brings back all of them, hand
    // corrections included.
    recordUndo();
    // With onlyUnplaced false below, teeth the user has moved are computed afresh too.
    bool placed = true;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        placed = placeJaw(jaw, false) && placed;
    refreshScene();
    refreshCommands();
    if (!placed)
        inform(placementFailedText);
}

// One matrix per entry of teeth_, in that order. A set therefore fits only the list it was taken
// from, and resetStep empties both stacks.
gwPlacementCorrection::placements gwPlacementCorrection::currentPlacements() const
{
    placements p;
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        p.push_back(workingTooth(i)->ToothManipulatorState.getCurrentMatrix());
    return p;
}

void gwPlacementCorrection::applyPlacements(const placements& p)
{
    for (std::size_t i = 0; i < teeth_.size() && i < p.size(); ++i) {
        toothTreatment* t = workingTooth(i);
        // The stored matrix is the complete placement and not a step, so the state is reset before
        // it is applied.
        t->ToothManipulatorState.reset();
        t->ToothManipulatorState.transform(p[i]);
        placeShownCrown(i);
    }
    // The manipulator sits on the crowns where they now are.
    manipulator.updateManipulatorMatrixFromObj();
    refresh();
}

void gwPlacementCorrection::recordUndo()
{
    undoStack_.push_back(currentPlacements());
    // A new move makes the undone ones unreachable.
    redoStack_.clear();
}

bool gwPlacementCorrection::undoMove()
{
    // Refused during a drag, because onManipulatorEnd will still push the placements from the
    // drag's start.
    if (isBusy() || !built_ || undoStack_.empty() || manipulator.dragging.cV())
        return false;
    // With A and B on the undo stack and C current, this puts C on the redo stack, applies B and
    // leaves only A to undo.
    redoStack_.push_back(currentPlacements());
    applyPlacements(undoStack_.back());
    // Popped only now, since applyPlacements reads the entry by reference.
    undoStack_.pop_back();
    refreshCommands();
    return true;
}

bool gwPlacementCorrection::redoMove()
{
    if (isBusy() || !built_ || redoStack_.empty() || manipulator.dragging.cV())
        return false;
    // Pushes directly and does not call recordUndo, which would clear the redo stack that is being
    // read.
    undoStack_.push_back(currentPlacements());
    applyPlacements(redoStack_.back());
    redoStack_.pop_back();
    refreshCommands();
    return true;
}

void gwPlacementCorrection::onUndo(const SYSTEM::INPUT::inputEvent*) { undoMove(); }
void gwPlacementCorrection::onRedo(const SYSTEM::INPUT::inputEvent*) { redoMove(); }

// A plain pick makes this crown the only connected one; with control held it adds the crown, or
// takes it out if it was connected. Fails for a tooth without a library crown, whose handle is
// null.
bool gwPlacementCorrection::pickCrown(std::size_t i, std::int32_t keys)
{
    if (isBusy() || !built_ || i >= handles_.size() || !handles_[i] || manipulator.dragging.cV())
        return false;
    objManipulatorPositionData* d = handles_[i].get();
    if ((keys & GUI::MOD_CONTROL) == 0) {
        manipulator.disconnectFromAll();
        manipulator.connectToObj(d);
    } else if (manipulator.findObj(d)) {
        // The set is copied before everything is disconnected, then joined again without this
        // crown: from a, b and c, a control pick on b leaves a and c.
        std::set<objManipulatorPositionData*> keep = manipulator.getConnections();
        keep.erase(d);
        manipulator.disconnectFromAll();
        for (objManipulatorPositionData* other : keep)
            manipulator.connectToObj(other);
    } else {
        manipulator.connectToObj(d);
    }
    // Taking out the last crown hides the manipulator.
    manipulator.setVisible(manipulator.getConnectionsCount() > 0);
    refresh();
    return true;
}

void gwPlacementCorrection::releaseCrowns()
{
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    refresh();
}

void gwPlacementCorrection::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_)
        return;
    // shown_ and handles_ share their index, so the position of the picked mesh is what pickCrown
    // needs.
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i].get() == view->pickedMesh) {
            pickCrown(i, view->pickedModifiers);
            return;
        }
}

void gwPlacementCorrection::onManipulatorChanged()
{
    if (!built_ || manipulator.getConnectionsCount() == 0)
        return;
    // While moved is still false, this drag has not changed a tooth yet, so these are the
    // placements undo has to return to.
    if (!manipulator.moved)
        dragStart_ = currentPlacements();
    // Carries the manipulator's movement into the connected handles; the loop below then copies
    // each handle's matrix to its tooth.
    manipulator.updateObjMatrixFromManipulator();
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        objManipulatorPositionData* d = handles_[i].get();
        // Crowns that are not connected keep their placement.
        if (d == nullptr || !manipulator.findObj(d))
            continue;
        toothTreatment* t = workingTooth(i);
        t->ToothManipulatorState.reset();
        t->ToothManipulatorState.transform(d->transform.cV());
        placeShownCrown(i);
    }
    refresh();
}

void gwPlacementCorrection::onManipulatorEnd()
{
    // Pressing and releasing without movement leaves no undo step.
    if (!built_ || !manipulator.moved)
        return;
    // The whole drag is one step of undo.
    undoStack_.push_back(dragStart_);
    redoStack_.clear();
    // Brings the manipulator back in line with the crowns, so the next drag starts from where they
    // are now.
    manipulator.updateManipulatorMatrixFromObj();
    refreshCommands();
}

void gwPlacementCorrection::bindView()
{
    GUI::sceneView* view = getSceneView();
    if (view == nullptr)
        return;
    // Meshes are registered only when the view changes, so calling this on each update does not
    // add them again.
    if (view != boundView_) {
        unbindView();
        boundView_ = view;
        for (const auto& m : shown_)
            if (m->getEditMesh()->liveFn() > 0)
                view->addPickable(m.get());
    }
    // Set on every call, even for the same view, because another page may have put its own in
    // their place.
    view->pickCallback = pickHook_;
    view->setManipulator(&manipulator);
}

void gwPlacementCorrection::unbindView()
{
    if (boundView_ == nullptr)
        return;
    // Callback and manipulator are taken back only if they are still this step's; what another
    // page has set since stays.
    if (boundView_->pickCallback == pickHook_)
        boundView_->pickCallback = {};
    if (boundView_->getManipulator() == &manipulator)
        boundView_->setManipulator(nullptr);
    // Needs shown_ intact, so callers unbind before they clear it.
    for (const auto& m : shown_)
        boundView_->removePickable(m.get());
    boundView_ = nullptr;
}

void gwPlacementCorrection::placeShownCrown(std::size_t i)
{
    if (i >= shown_.size() || job == nullptr)
        return;
    const editMeshNode* library = job->library.getCrown(teeth_[i].jaw, teeth_[i].position);
    if (library == nullptr)
        return;
    const matrix4<float> m = workingTooth(i)->ToothManipulatorState.getCurrentMatrix();
    const MESH::editMesh& from = *library->getEditMesh();
    MESH::editMesh& e = *shown_[i]->getEditMesh();
    // Starts from the library's vertices each time and not from the drawn ones, so moves do not
    // add up: applying a shift of 2 twice still draws the crown at 2. The double bound covers
    // meshes of unequal vertex count.
    for (ulong32 v = 0; v < e.vn() && v < from.vn(); ++v)
        e.vPos(v) = m.transformPoint(from.vPos(v));
    e.computeNormals(true);
    shown_[i]->invalidateRenderData();
    if (i < handles_.size() && handles_[i]) {
        // Handle and tooth have to carry the same matrix, also after undo or redo, or the next
        // drag would start from an old place.
        handles_[i]->transform = m;
        handles_[i]->position.reset();
        handles_[i]->position.transform(m);
    }
}

void gwPlacementCorrection::refreshScene()
{
    // unbindView sets boundView_ to null, so the view is remembered here to know whether to bind
    // again at the end.
    GUI::sceneView* view = boundView_;
    unbindView();
    // The manipulator refers to the handles, so it lets go of them before handles_ is cleared.
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    scene.clear();
    shown_.clear();
    handles_.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(teeth_[i].jaw);
        toothTreatment* j = jobTooth(i);
        if (hasFaces(j->CrownInterface))
            scene.addModelFromMesh(COMMON::displaySG::MESH_PREPARATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_PREPARATION, jaw), &j->CrownInterface[0], 0, 0,
                                   false);
        // One crown entry and one handle entry are stored for every tooth, even without a library
        // crown, when they are an empty mesh and a null; otherwise the indices would drift away
        // from teeth_.
        auto crown = std::make_unique<editMeshNode>();
        if (const editMeshNode* library = job->library.getCrown(teeth_[i].jaw, teeth_[i].position)) {
            *crown = *library;
            // The placement is worked into the vertices below, so a transform kept on the node
            // would move the crown a second time.
            crown->setTransformMatrix(matrix4<float>::identity());
            // Drawn where the placement puts it.
            const matrix4<float> m = workingTooth(i)->ToothManipulatorState.getCurrentMatrix();
            MESH::editMesh& e = *crown->getEditMesh();
            for (ulong32 v = 0; v < e.vn(); ++v)
                e.vPos(v) = m.transformPoint(e.vPos(v));
            crown->getEditMesh()->computeNormals(true);
            crown->invalidateRenderData();
            scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, jaw,
                                   scene.getSize(COMMON::displaySG::MESH_RESTORATION, jaw), crown.get(), 0, 0, false);
            // The manipulator moves the crown as the library has it, by its placement.
            auto handle = std::make_unique<objManipulatorPositionData>();
            // Measured on the library's unmoved crown, because the handle carries the placement
            // separately in its transform.
            const MESH::meshBox b = library->getEditMesh()->computeBoundingBox();
            handle->box.setNull();
            handle->box.add(b.min);
            handle->box.add(b.max);
            handle->groupIndex = std::int32_t(teeth_[i].jaw);
            handle->transform = m;
            handle->position.reset();
            handle->position.transform(m);
            handles_.push_back(std::move(handle));
        } else {
            handles_.push_back(nullptr);
        }
        shown_.push_back(std::move(crown));
    }
    // Bound again so that the new meshes become pickable; a step that was not bound stays that
    // way.
    if (view != nullptr)
        bindView();
    refresh();
}

void gwPlacementCorrection::frameTeeth()
{
    if (getSceneView() == nullptr || shown_.empty())
        return;
    MESH::meshBox box;
    for (const auto& m : shown_) {
        // Teeth without a library crown have an empty mesh and must not affect the framing.
        if (m->getEditMesh()->liveFn() == 0)
            continue;
        const MESH::meshBox b = m->getEditMesh()->computeBoundingBox();
        addBox(box, b);
    }
    frameBox(box, 0.6f);
}

void gwPlacementCorrection::onNext(const SYSTEM::INPUT::inputEvent* event) { nextFromLastTooth(event); }

void gwPlacementCorrection::onPrev(const SYSTEM::INPUT::inputEvent* event) { prevFromFirstTooth(event); }

// Only the two placement states travel. No mesh changes, so the file list is left alone.
void gwPlacementCorrection::writeBack(std::vector<wstring>&)
{
    // Candidates take their placement; every other tooth's states are reset.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            toothTreatment* w = workingTreatment.tooth(jaw, p);
            toothTreatment* j = job->tooth(jaw, p);
            // Decided by the job's tooth, not by its working copy.
            if (handlesTooth(*j)) {
                j->ToothManipulatorState = w->ToothManipulatorState;
                j->ToothLocalOrigoState = w->ToothLocalOrigoState;
            } else {
                j->ToothManipulatorState.reset();
                j->ToothLocalOrigoState.reset();
            }
        }
}

void gwPlacementCorrection::resetStep()
{
    // Runs while shown_ still holds the meshes to be removed from the view.
    unbindView();
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    // Makes the next show compute placements and build the scene again.
    built_ = false;
    undoStack_.clear();
    redoStack_.clear();
    scene.clear();
    shown_.clear();
    handles_.clear();
    // A reset may come before the widgets have been found.
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerPlacementCorrection::gwWizardContainerPlacementCorrection(SYSTEM::winBase* parent, treatment* job_,
                                                                           CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerPlacementCorrection", gwPlacementCorrection::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerPlacementCorrection::createWindow()
{
    // The window works on the same job as its container.
    return std::make_unique<gwPlacementCorrection>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
