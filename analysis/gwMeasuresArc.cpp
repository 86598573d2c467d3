/*
 * Lets the user lay a curve along one dental arch by clicking points on its mesh, and shows the
 * length of the smooth line through them. Picks, drags and Clear change one curve, push a record
 * of it on the undo stack and then refresh the drawing, the label and the buttons through
 * changed(). Undo and redo hand a whole curve back through restorePolyline(). The container at the
 * end watches the program state, calls the page's show() on entry and leave() on exit, and
 * supplies the stored curves and meshes.
 */
#include "analysis/gwMeasuresArc.h"

#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/scene/color.h"
#include "engine_types/system/delegateStub.h"

#include <sstream>
#include <string>

using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
using NUX::MESH::EDITING::MODIFIER::polylineUndoRedoRecord;
using point3f = NUX::MATH::point3<float>;

namespace {

constexpr int titleText = 342;
constexpr int lengthCaptionText = 839;
constexpr int clearText = 9751, undoText = 9753, undoTipText = 9754, redoText = 9755, redoTipText = 9756,
              clearTipText = 9762;
// Spacing of the curve's samples when its length is measured (millimetres).
constexpr float sampleStep = 0.25f;

} // namespace

// ---- gwMeasuresArc

gwMeasuresArc::gwMeasuresArc(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                             gwWizardContainerArcMS& container)
    : gwDisplaySG(parent, trackball, "gwMeasuresArc", gwWizardContainerArcMS::myStateNumber), container_(container)
{
    restoreHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMeasuresArc::restorePolyline>));
    // The hook is kept as a member because leave() and update() compare the view's pickCallback
    // with it to learn whether the view still reports to this page.
    pickHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwMeasuresArc::onPicked>));
    line_.lineColor = NUX::CORE::color(255, 200, 40, 255);
    line_.connect(&linesRoot_, false);
}

gwMeasuresArc::~gwMeasuresArc()
{
    // The view must let go of the mesh and the pick hook while this page still exists. The undo
    // records follow, since they carry the restore hook that calls into the page.
    leave();
    undoStack.clear();
    line_.disconnect();
    linesRoot_.disconnect();
}

bool gwMeasuresArc::widgetsInit()
{
    const std::string p = "arcMeasures_";
    if (!loadDescriptor("arcMeasures", p))
        return false;
    missing_.clear();
    findWidget<NUX::GUI::widget>(p + "gToolbox");
    length_ = findWidget<NUX::GUI::label>(p + "gLabelLenght");
    findWidget<NUX::GUI::widget>(p + "gSeparator0");
    findWidget<NUX::GUI::widget>(p + "gWidgetgroupCommand");
    clear_ = findWidget<NUX::GUI::button>(p + "gClear");
    undo_ = findWidget<NUX::GUI::button>(p + "gUndo");
    redo_ = findWidget<NUX::GUI::button>(p + "gRedo");
    if (!reportMissing("gwMeasuresArc"))
        return false;
    bindClick<&gwMeasuresArc::onClear>(clear_, this);
    bindClick<&gwMeasuresArc::onUndoItem>(undo_, this);
    bindClick<&gwMeasuresArc::onRedoItem>(redo_, this);
    widgetLayout.setWidthSizeLayout(NUX::GUI::layout::SIZE_FILL, 0.0f, true);
    if (!gwDisplaySG::widgetsInit())
        return false;
    linesRoot_.connect(&scene.root(), false);
    // Right drags in the 3D view move the curve's points over the arch; the
    // whole drag is one undo record.
    drag_.connect(&linesRoot_, false);
    // The conditions are read when the drag asks, so a state change, a busy program or an arch
    // that has gone takes effect without attaching the drag again.
    drag_.allowed = [this] {
        const applicationInterface* app = frameworkApplication();
        return app != nullptr && app->stateManager != nullptr &&
               app->stateManager->currentState.cV() == gwWizardContainerArcMS::myStateNumber && !busy() &&
               archMesh_ != nullptr && isShownOnScreen();
    };
    // While the drag runs, only the drawing and the length follow it. The undo record is made in
    // movePoint(), which the handler below calls.
    drag_.dragged = [this](std::size_t, std::size_t) { changed(); };
    drag_.moved = [this](std::size_t, std::size_t point, const point3f& p) { movePoint(point, p); };
    onNew();
    return true;
}

void gwMeasuresArc::setGuiLanguage()
{
    // The buttons are looked up in widgetsInit(); a language change before that has nothing to
    // caption.
    if (clear_ == nullptr)
        return;
    clear_->setCaption(text(clearText), true);
    clear_->setToolTip(text(clearTipText));
    undo_->setCaption(text(undoText), true);
    undo_->setToolTip(text(undoTipText));
    redo_->setCaption(text(redoText), true);
    redo_->setToolTip(text(redoTipText));
    length_->setCaption(lengthText(curveLength()), true);
}

bool gwMeasuresArc::busy() const
{
    const applicationInterface* app = frameworkApplication();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

void gwMeasuresArc::show()
{
    // Both arches shown: the lower one when only the upper one has a curve.
    if (container_.shownArch() > 1u) {
        const polylineDescriptor* upper = container_.storedCurve(0);
        const polylineDescriptor* lower = container_.storedCurve(1);
        // With five upper points and no lower ones this picks arch 1. Two empty curves, two filled
        // ones or a missing record pick arch 0.
        const bool lowerNext = upper != nullptr && lower != nullptr && !upper->controlPoints.empty() &&
                               lower->controlPoints.empty();
        container_.setShownArch(lowerNext ? 1u : 0u);
    }
    arch_ = container_.shownArch() == 1u ? 1u : 0u;
    gwDisplaySG::show();
    onNew();
    archMesh_ = container_.archMesh(arch_);
    // A mesh without faces counts as no arch. From here on a null archMesh_ makes addPoint() and
    // the drag refuse.
    if (archMesh_ != nullptr && archMesh_->getEditMesh()->fn() == 0)
        archMesh_ = nullptr;
    if (archMesh_ != nullptr) {
        scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, archMesh_, 0, 0);
        if (NUX::GUI::sceneView* view = getSceneView()) {
            view->addPickable(archMesh_);
            view->pickCallback = pickHook_;
            view->setManipulator(&drag_);
            const auto box = archMesh_->getEditMesh()->computeBoundingBox();
            // An empty box has no centre or size to frame. With a diagonal of 64 the view radius
            // is 32 and the two drag scales are 0.25 and 1.
            if (!box.isEmpty()) {
                view->frame((box.min + box.max) * 0.5f, (box.max - box.min).length() * 0.5f);
                drag_.setScale((box.max - box.min).length() / 256.0f, (box.max - box.min).length() / 64.0f);
            }
            // Onto the biting surfaces: from below the upper arch, from above the lower one.
            view->yaw = 0.0f;
            view->pitch = arch_ == 0u ? -1.35f : 1.35f;
        }
    }
    // Without a stored curve, curve_ stays empty as onNew() left it.
    if (const polylineDescriptor* stored = container_.storedCurve(arch_))
        curve_ = *stored;
    curve_.setMeshIndexToAllCP(0);
    // The drag receives the address of the member curve_. Undo and redo assign into that same
    // object, so they need no new attach.
    drag_.attach({&curve_}, archMesh_);
    // The loaded curve is the first record: Undo waits for the first change.
    pushUndoRecord();
    changed();
}

void gwMeasuresArc::onNew()
{
    // Callers that want to keep the curve must copy it out beforehand. The closing changed()
    // blanks the drawn line and sets the length back to 0.
    curve_.clear();
    undoStack.clear();
    gwDisplaySG::onNew();
    changed();
}

void gwMeasuresArc::leave()
{
    // Runs both when the state is left and from the destructor. The null mesh set below lets a
    // second call skip the view.
    if (NUX::GUI::sceneView* view = getSceneView(); view != nullptr && archMesh_ != nullptr) {
        view->removePickable(archMesh_);
        // The callback is cleared only when it is still this page's, so a hook that someone else
        // has set stays in place.
        if (view->pickCallback == pickHook_)
            view->pickCallback = {};
    }
    archMesh_ = nullptr;
    drag_.detach();
}

bool gwMeasuresArc::update()
{
    if (isShownOnScreen()) {
        // If another user of the view has replaced the pick hook, the page takes it back while it
        // is on screen, together with the drag.
        if (NUX::GUI::sceneView* view = getSceneView();
            view != nullptr && archMesh_ != nullptr && view->pickCallback != pickHook_) {
            view->pickCallback = pickHook_;
            view->setManipulator(&drag_);
        }
        updateUndoEnabled();
    }
    return gwDisplaySG::update();
}

void gwMeasuresArc::updateUndoEnabled()
{
    if (undo_ == nullptr)
        return;
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == gwWizardContainerArcMS::myStateNumber;
    // The oldest record is the loaded curve, which has nothing before it. After loading there is
    // one record and Undo is off; the first added point makes two and turns it on.
    undo_->setEnabled(mine && !busy() && undoStack.undoSize.cV() >= 2u);
    redo_->setEnabled(mine && !busy() && undoStack.redoSize.cV() != 0u);
}

// Samples the spline every 0.25 mm and adds up the straight pieces between neighbouring samples. A
// straight 10 mm curve gives about 40 pieces of 0.25 mm. Fewer than two points, or a failed
// export, count as 0.
float gwMeasuresArc::curveLength() const
{
    if (curve_.controlPoints.size() < 2)
        return 0.0f;
    polylineDescriptor samples;
    if (!curve_.exportToSpline(samples, sampleStep, false, false))
        return 0.0f;
    float length = 0.0f;
    for (std::size_t i = 1; i < samples.controlPoints.size(); ++i)
        length += (samples.controlPoints[i].position - samples.controlPoints[i - 1].position).length();
    return length;
}

NUX::wstring gwMeasuresArc::lengthText(float length)
{
    // A length of 37.5 is written as 37.5, and 41.23456 as 41.2346.
    std::ostringstream digits; // six significant digits, as a stream writes a float
    digits << length;
    return text(lengthCaptionText) + u": " + NUX::GUI::widen(digits.str()) + u" mm";
}

void gwMeasuresArc::changed()
{
    std::vector<point3f> points;
    // The drawn line uses steps of 1 mm, coarser than those used for the length. A single point
    // has no spline, so it is passed on as it is and the first click becomes visible.
    if (curve_.controlPoints.size() >= 2) {
        polylineDescriptor samples;
        if (curve_.exportToSpline(samples, 1.0f, false, false))
            for (const auto& cp : samples.controlPoints)
                points.push_back(cp.position);
    } else {
        for (const auto& cp : curve_.controlPoints)
            points.push_back(cp.position);
    }
    line_.init(points, {}, {}, false);
    if (length_ != nullptr)
        length_->setCaption(lengthText(curveLength()), true);
    updateUndoEnabled();
}

bool gwMeasuresArc::addPoint(const point3f& p, unsigned int face)
{
    if (busy() || archMesh_ == nullptr)
        return false;
    curve_.controlPoints.emplace_back(p, face, 0u);
    // The record comes before changed(), because changed() sets the Undo button from the new stack
    // size.
    pushUndoRecord();
    changed();
    return true;
}

bool gwMeasuresArc::movePoint(std::size_t index, const point3f& p)
{
    // An index without a point makes updateControlPoint() fail, and nothing is recorded or
    // redrawn.
    if (busy() || !curve_.updateControlPoint(NUX::ulong32(index), p))
        return false;
    pushUndoRecord();
    changed();
    return true;
}

void gwMeasuresArc::onClear(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy())
        return;
    curve_.controlPoints.clear();
    // Clearing is an edit like the others, so Undo can bring the points back. Clearing an empty
    // curve adds no record, as the newest one already matches.
    pushUndoRecord();
    changed();
}

void gwMeasuresArc::pushUndoRecord()
{
    if (busy())
        return;
    // Only the count and the positions are compared; a point dropped exactly where it was adds no
    // undo step. If the top is not a polyline record, the cast gives null and the new record is
    // pushed at once.
    if (auto* top = dynamic_cast<polylineUndoRedoRecord*>(undoStack.top())) {
        const auto& kept = top->getPolyline()->controlPoints;
        bool same = kept.size() == curve_.controlPoints.size();
        for (std::size_t i = 0; same && i < kept.size(); ++i)
            same = kept[i].position == curve_.controlPoints[i].position;
        if (same)
            return;
    }
    undoStack.push(new polylineUndoRedoRecord(curve_, restoreHook_, restoreHook_));
}

void gwMeasuresArc::restorePolyline(polylineDescriptor* polyline)
{
    if (polyline == nullptr)
        return;
    // Replaces the curve without pushing a record, since a push here would alter the history while
    // it is being stepped through.
    curve_ = *polyline;
    changed();
}

void gwMeasuresArc::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!busy())
        undoStack.undo();
    updateUndoEnabled();
}

void gwMeasuresArc::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!busy())
        undoStack.redo();
    updateUndoEnabled();
}

void gwMeasuresArc::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The copy must come before onNew(), which empties curve_. Without a record for the arch the
    // curve is dropped.
    if (polylineDescriptor* stored = container_.storedCurve(arch_))
        *stored = curve_;
    onNew();
}

void gwMeasuresArc::onPicked()
{
    NUX::GUI::sceneView* view = getSceneView();
    // The view can report picks on other meshes; only hits on this arch, with the page on screen,
    // become points.
    if (view == nullptr || archMesh_ == nullptr || view->pickedMesh != archMesh_ || !isShownOnScreen())
        return;
    addPoint(view->pickedPoint, view->pickedFace);
}

// ---- gwWizardContainerArcMS

gwWizardContainerArcMS::gwWizardContainerArcMS(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, "gMS", trackball)
{
    setMyState(noState, 0, 0, myStateNumber);
}

// The rule's delegate points at this object, so it goes before the members do.
gwWizardContainerArcMS::~gwWizardContainerArcMS() { stateRule_.evaluationDelegate = {}; }

bool gwWizardContainerArcMS::widgetsInit()
{
    // The page keeps a reference to this container and is owned by it, so it cannot outlive what
    // it refers to.
    page_ = std::make_unique<gwMeasuresArc>(static_cast<gwWizardContainer*>(this), getTrackball(), *this);
    page_->owner = static_cast<gwWizardContainer*>(this);
    page_->setSceneView(getSceneView());
    if (!widgetsInitWithPage(*page_, titleText))
        return false;
    setCommandWidthMinMax(360.0f, 400.0f);
    showWizardPanel(true);
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwWizardContainerArcMS::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // The first evaluation is forced, so a state that is already current loads the page now.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return true;
}

void gwWizardContainerArcMS::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    const applicationInterface* app = frameworkApplication();
    const bool mine = app != nullptr && app->stateManager != nullptr &&
                      app->stateManager->currentState.cV() == getMyState();
    rule->setValue(mine);
    // loaded_ pairs the calls: one show() on entry, one leave() on exit, and nothing for repeated
    // evaluations in between.
    if (mine && !loaded_) {
        show();
    } else if (!mine && loaded_) {
        loaded_ = false;
        if (page_ != nullptr)
            page_->leave();
    }
}

void gwWizardContainerArcMS::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    refreshGui();
}

void gwWizardContainerArcMS::show()
{
    // Raised before the page loads, so the rule cannot start a second load from within this one.
    loaded_ = true;
    gwWizardContainer::show();
    if (page_ != nullptr)
        page_->show();
    refreshGui();
}

void gwWizardContainerArcMS::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    // The framework's Next hands over to the page, which stores the curve.
    gwWizardContainer::onNext(event);
}
